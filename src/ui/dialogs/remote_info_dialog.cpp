#include "ui/dialogs/remote_info_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/text_codec.h"
#include "ui/editor_api.h"
#include "ui/translation/form_translator.h"

namespace rct::ui {

namespace {
// `text` in the code page, cut to at most `width` bytes without splitting a
// character.
std::string Stored(const QString& text, const std::string& codePage, std::size_t width) {
  QString part = text;
  std::string bytes = app::text::ToAnsi(part.toStdString(), codePage);
  while (bytes.size() > width && !part.isEmpty()) {
    part.chop(1);
    bytes = app::text::ToAnsi(part.toStdString(), codePage);
  }
  return bytes;
}
}  // namespace

RemoteInfoDialog::RemoteInfoDialog(Translator& translator, std::string codePage, QWidget* parent)
    : QDialog(parent), translator_(translator), codePage_(std::move(codePage)) {
  setObjectName(QStringLiteral("frmInputBrand"));
  setWindowTitle(QStringLiteral("Remote control Info."));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Input your remote control infomation"), this);
  group->setObjectName(QStringLiteral("GroupBox1"));
  auto* grid = new QVBoxLayout(group);
  auto* deviceLabel = new QLabel(QStringLiteral("Remote control device"), group);
  deviceLabel->setObjectName(QStringLiteral("Label1"));
  device_ = new QComboBox(group);
  device_->setObjectName(QStringLiteral("iptcmbDev"));
  deviceLabel->setBuddy(device_);
  auto* brandLabel = new QLabel(QStringLiteral("Remote control brand"), group);
  brandLabel->setObjectName(QStringLiteral("Label2"));
  brand_ = new QLineEdit(group);
  brand_->setObjectName(QStringLiteral("iptedtBrand"));
  brand_->setMaxLength(kEditLength);
  brandLabel->setBuddy(brand_);
  auto* modelLabel = new QLabel(QStringLiteral("Remote control model"), group);
  modelLabel->setObjectName(QStringLiteral("Label3"));
  model_ = new QLineEdit(group);
  model_->setObjectName(QStringLiteral("iptedtModel"));
  model_->setMaxLength(kEditLength);
  modelLabel->setBuddy(model_);
  for (QWidget* w : {static_cast<QWidget*>(deviceLabel), static_cast<QWidget*>(device_),
                     static_cast<QWidget*>(brandLabel), static_cast<QWidget*>(brand_),
                     static_cast<QWidget*>(modelLabel), static_cast<QWidget*>(model_)}) {
    grid->addWidget(w);
  }
  layout->addWidget(group);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setObjectName(QStringLiteral("BitBtn1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("BitBtn2"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &RemoteInfoDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &RemoteInfoDialog::reject);

  translator_.translate(this, "frmInputBrand");
  // The design's client size, or more when the fonts need it (high DPI,
  // larger system fonts, longer translations); fixed either way.
  setFixedSize(sizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));
}

void RemoteInfoDialog::setDeviceTypes(const QStringList& names) {
  device_->clear();
  device_->addItems(names);
  device_->setCurrentIndex(-1);
}

void RemoteInfoDialog::selectDeviceType(const QString& name) {
  const int index = device_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) device_->setCurrentIndex(index);
}

void RemoteInfoDialog::setBrand(const QString& brand) {
  brand_->setText(brand);
}
void RemoteInfoDialog::setModel(const QString& model) {
  model_->setText(model);
}

QString RemoteInfoDialog::deviceType() const {
  return device_->currentIndex() >= 0 ? device_->currentText() : QString();
}
QString RemoteInfoDialog::brand() const {
  return brand_->text();
}
QString RemoteInfoDialog::model() const {
  return model_->text();
}

editor::RemoteInfo RemoteInfoDialog::info() const {
  return {Stored(deviceType(), codePage_, kStoredDeviceType),
          Stored(brand(), codePage_, kStoredBrand), Stored(model(), codePage_, kStoredModel)};
}

void RemoteInfoDialog::accept() {
  // Checked on the full texts: a brand of blanks is refused even when the
  // stored part would be cut.
  const editor::RemoteInfo typed{deviceType().toStdString(), brand().toStdString(),
                                 model().toStdString()};
  if (const std::optional<editor::Notice> notice = editor::CheckRemoteInfo(typed)) {
    Q_EMIT refused(notice->message);
    QMessageBox::information(this, translator_.message(notice->captionMessage),
                             translator_.message(notice->message));
    return;
  }
  QDialog::accept();
}

}  // namespace rct::ui
