#include "ui/slots/slot_strip.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include "ui/editor_controller.h"
#include "ui/widgets/vt_sp_button.h"

namespace rct::ui {

namespace {

// Component names of the four slots.
constexpr const char* kCaptionNames[] = {"Label3", "Label6", "Label11", "Label14"};
constexpr const char* kBrandNames[] = {"Label7", "Label4", "Label9", "Label12"};
constexpr const char* kModelNames[] = {"Label8", "Label5", "Label10", "Label13"};
constexpr const char* kFieldNames[] = {"Edit1", "Edit2", "Edit3", "Edit4"};
constexpr const char* kButtonNames[] = {"VtSpBton1", "VtSpBton3", "VtSpBton4", "VtSpBton5"};
constexpr const char* kPopupNames[] = {"N11", "N21", "N31", "N41"};
constexpr VtSpButton::Symbol kSymbols[] = {VtSpButton::Symbol::Tv, VtSpButton::Symbol::Vcr,
                                           VtSpButton::Symbol::Sat, VtSpButton::Symbol::Aux};

QColor CodeColour(editor::LabelColour colour) {
  switch (colour) {
    case editor::LabelColour::kGreen:
      return QColor(0, 128, 0);
    case editor::LabelColour::kBlue:
      return QColor(0, 0, 224);
    case editor::LabelColour::kRed:
      return QColor(224, 0, 0);
    case editor::LabelColour::kWindow:
      break;
  }
  return QColor(Qt::black);
}

void SetTextColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
  QPalette p = w->palette();
  if (p.color(role) == colour) return;
  p.setColor(role, colour);
  w->setPalette(p);
}

}  // namespace

SlotStrip::SlotStrip(EditorController& controller, QWidget* panel)
    : QObject(panel), controller_(controller) {
  for (int s = 0; s < kSlots; ++s) {
    const auto i = static_cast<std::size_t>(s);
    const int x = kLeft + s * kPitch;
    const QString device = controller.deviceName(s);

    auto* caption = new QLabel(device, panel);
    caption->setObjectName(QString::fromLatin1(kCaptionNames[i]));
    caption->setGeometry(x, 96, kWidth, 18);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    SetTextColour(caption, QPalette::WindowText, QColor(255, 220, 0));
    captions_[i] = caption;

    auto* brand = new QLabel(panel);
    brand->setObjectName(QString::fromLatin1(kBrandNames[i]));
    brand->setGeometry(x, 115, kWidth, 17);
    brand->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetTextColour(brand, QPalette::WindowText, Qt::white);
    brands_[i] = brand;

    auto* model = new QLabel(panel);
    model->setObjectName(QString::fromLatin1(kModelNames[i]));
    model->setGeometry(x, 133, kWidth, 17);
    model->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetTextColour(model, QPalette::WindowText, Qt::white);
    models_[i] = model;

    auto* field = new QLineEdit(panel);
    field->setObjectName(QString::fromLatin1(kFieldNames[i]));
    field->setGeometry(x, kCodeFieldTop, kWidth, 24);
    field->setProperty("Tag", s);
    field->setMaxLength(16);
    field->setAccessibleName(device + tr(" code number"));
    field->installEventFilter(this);
    field->setToolTip(tr("Type a code number, or TEST for the test codes"));
    // textEdited comes only from the user: text set by the program is not a change.
    connect(field, &QLineEdit::textEdited, this,
            [this, s](const QString& text) { controller_.codeFieldChanged(s, text); });
    codeFields_[i] = field;

    auto* button = new VtSpButton(device, kSymbols[i], panel);
    button->setObjectName(QString::fromLatin1(kButtonNames[i]));
    button->setGeometry(x, kButtonTop, kWidth, kButtonHeight);
    button->setProperty("Tag", s);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(device);
    connect(button, &VtSpButton::clicked, this, [this, s] { controller_.slotButtonClicked(s); });
    buttons_[i] = button;

    auto* item = new QAction(QStringLiteral("-->") + device, panel);
    item->setObjectName(QString::fromLatin1(kPopupNames[i]));
    item->setProperty("Tag", s);
    connect(item, &QAction::triggered, this, [this, s] { Q_EMIT popupChosen(s); });
    popupItems_[i] = item;
  }
  refresh();
}

bool SlotStrip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
    for (int s = 0; s < kSlots; ++s) {
      if (watched == codeFields_[static_cast<std::size_t>(s)]) controller_.codeFieldEntered(s);
    }
  }
  return QObject::eventFilter(watched, event);
}

void SlotStrip::refresh() {
  const editor::RemoteEditor& editor = controller_.Editor();
  for (int s = 0; s < kSlots; ++s) {
    const auto i = static_cast<std::size_t>(s);
    const editor::SlotView& view = editor.View(s);
    const bool exists = editor.SlotExists(s);
    // Right-aligned labels cut a long text on the left; it ends in "..."
    // instead, and the whole text is the tool tip.
    for (auto [label, text] :
         {std::pair{brands_[i], view.brandLabel}, std::pair{models_[i], view.modelLabel}}) {
      const QString whole = QString::fromStdString(text);
      label->setText(
          label->fontMetrics().elidedText(whole, Qt::ElideRight, label->contentsRect().width()));
      label->setToolTip(whole);
    }
    QLineEdit* field = codeFields_[i];
    const QString code = QString::fromStdString(view.codeText);
    if (field->text() != code) {
      const QSignalBlocker guard(field);
      field->setText(code);
    }
    SetTextColour(field, QPalette::Text, CodeColour(view.codeColour));
    SetTextColour(field, QPalette::Base,
                  s == editor.CurrentSlot() ? QColor(255, 255, 128) : QColor(Qt::white));
    field->setEnabled(exists);
    buttons_[i]->setEnabled(exists);
    popupItems_[i]->setVisible(exists);
    popupItems_[i]->setEnabled(exists);
    QString tip = controller_.deviceName(s);
    if (exists && !view.deviceType.empty())
      tip += QStringLiteral(": ") + QString::fromStdString(view.deviceType);
    if (exists) {
      tip += tr("\n%1, %2 coded keys, %3 learned keys")
                 .arg(QString::fromLatin1(editor::SlotSourceName(view.source).data()))
                 .arg(view.codedKeys)
                 .arg(view.learnedKeys);
    }
    buttons_[i]->setToolTip(tip);
    buttons_[i]->setChecked(s == editor.CurrentSlot());
  }
}

void SlotStrip::setButtonTop(int top) {
  for (int s = 0; s < kSlots; ++s) {
    VtSpButton* b = buttons_[static_cast<std::size_t>(s)];
    b->move(b->x(), top);
  }
}

void SlotStrip::setFieldsVisible(bool visible) {
  for (QLineEdit* f : codeFields_) f->setVisible(visible);
}

void SlotStrip::setLabelsVisible(bool visible) {
  for (int s = 0; s < kSlots; ++s) {
    const auto i = static_cast<std::size_t>(s);
    captions_[i]->setVisible(visible);
    brands_[i]->setVisible(visible);
    models_[i]->setVisible(visible);
  }
}

void SlotStrip::setButtonsVisible(bool visible) {
  for (VtSpButton* b : buttons_) b->setVisible(visible);
}

}  // namespace rct::ui
