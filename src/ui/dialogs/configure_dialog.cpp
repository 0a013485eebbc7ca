/*
 * Builds a small fixed-size form over the application's settings and turns it back into a settings
 * record. The constructor creates the controls, has the translator replace their texts, then fills
 * them from a single read of the settings; values() makes the same trip in reverse. accept() hands
 * that record to the settings and closes the dialog if the write succeeds. Which fields can be
 * edited depends on the connection choice and the automatic search tick, and updateEnabling()
 * works that out afresh on each toggle.
 */
#include "ui/dialogs/configure_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/text_codec.h"
#include "ui/translation/form_translator.h"

namespace rct::ui {

namespace {
constexpr int kProxyServerMessage = 46;
constexpr int kProxyPortMessage = 47;

QString FromSettings(const std::string& bytes, const std::string& codePage) {
  return QString::fromStdString(app::text::FromAnsi(bytes, codePage));
}
// The inverse of FromSettings: toStdString gives UTF-8, which ToAnsi turns back into the given
// code page. Both directions must use the same code page, or an untouched field could be saved
// with different bytes.
std::string ToSettings(const QString& text, const std::string& codePage) {
  return app::text::ToAnsi(text.toStdString(), codePage);
}
}  // namespace

// The settings are kept by reference and used again by values() and accept(), so they must outlive
// the dialog. The controls have the dialog or one of its group boxes as parent and are deleted
// with it.
ConfigureDialog::ConfigureDialog(const app::Settings& settings, Translator& translator,
                                 QWidget* parent)
    : QDialog(parent), settings_(settings), translator_(translator) {
  setObjectName(QStringLiteral("FrmConfigure"));
  setWindowTitle(QStringLiteral("Configuration parameters"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);

  auto* emailRow = new QHBoxLayout;
  auto* emailLabel = new QLabel(QStringLiteral("Email"), this);
  emailLabel->setObjectName(QStringLiteral("Label1"));
  email_ = new QLineEdit(this);
  email_->setObjectName(QStringLiteral("Edit1"));
  emailLabel->setBuddy(email_);
  emailRow->addWidget(emailLabel);
  emailRow->addWidget(email_, 1);
  layout->addLayout(emailRow);

  auto* connection = new QGroupBox(QStringLiteral("Internet connection"), this);
  connection->setObjectName(QStringLiteral("GroupBox1"));
  auto* connectionGrid = new QGridLayout(connection);
  direct_ = new QRadioButton(QStringLiteral("Direct"), connection);
  direct_->setObjectName(QStringLiteral("RadioButton1"));
  proxy_ = new QRadioButton(QStringLiteral("Proxy"), connection);
  proxy_->setObjectName(QStringLiteral("RadioButton2"));
  proxyServerLabel_ = new QLabel(QStringLiteral("Proxy server"), connection);
  proxyServerLabel_->setObjectName(QStringLiteral("Label2"));
  proxyServer_ = new QLineEdit(connection);
  proxyServer_->setObjectName(QStringLiteral("Edit2"));
  proxyServerLabel_->setBuddy(proxyServer_);
  proxyPortLabel_ = new QLabel(QStringLiteral("Proxy port"), connection);
  proxyPortLabel_->setObjectName(QStringLiteral("Label3"));
  proxyPort_ = new QLineEdit(connection);
  proxyPort_->setObjectName(QStringLiteral("Edit3"));
  proxyPortLabel_->setBuddy(proxyPort_);
  connectionGrid->addWidget(direct_, 0, 0);
  connectionGrid->addWidget(proxy_, 0, 1);
  connectionGrid->addWidget(proxyServerLabel_, 1, 0);
  connectionGrid->addWidget(proxyServer_, 1, 1);
  connectionGrid->addWidget(proxyPortLabel_, 2, 0);
  connectionGrid->addWidget(proxyPort_, 2, 1);
  layout->addWidget(connection);

  auto* languageGroup = new QGroupBox(QStringLiteral("Language"), this);
  languageGroup->setObjectName(QStringLiteral("GroupBox2"));
  auto* languageLayout = new QVBoxLayout(languageGroup);
  language_ = new QComboBox(languageGroup);
  language_->setObjectName(QStringLiteral("ComboBox1"));
  language_->setAccessibleName(QStringLiteral("Language"));
  languageLayout->addWidget(language_);
  layout->addWidget(languageGroup);

  auto* ignoredGroup = new QGroupBox(QStringLiteral("Characters ignored in search"), this);
  ignoredGroup->setObjectName(QStringLiteral("GroupBox3"));
  auto* ignoredLayout = new QVBoxLayout(ignoredGroup);
  ignored_ = new QLineEdit(ignoredGroup);
  ignored_->setObjectName(QStringLiteral("Edit4"));
  ignored_->setAccessibleName(QStringLiteral("Characters ignored in search"));
  ignoredLayout->addWidget(ignored_);
  layout->addWidget(ignoredGroup);

  auto* autoGroup = new QGroupBox(QStringLiteral("Automatic search"), this);
  autoGroup->setObjectName(QStringLiteral("GroupBox4"));
  auto* autoLayout = new QHBoxLayout(autoGroup);
  autoSearch_ = new QCheckBox(QStringLiteral("Enabled"), autoGroup);
  autoSearch_->setObjectName(QStringLiteral("CheckBox1"));
  auto* delayLabel = new QLabel(QStringLiteral("Delay"), autoGroup);
  delayLabel->setObjectName(QStringLiteral("Label4"));
  delay_ = new QSlider(Qt::Horizontal, autoGroup);
  delay_->setObjectName(QStringLiteral("TrackBar1"));
  // The range has to be in place before the stored delay is loaded, because a slider clamps its
  // value: a stored 15 would show as 10, and Ok would then save 10.
  delay_->setRange(0, kMaxDelay);
  delay_->setTickPosition(QSlider::NoTicks);
  delay_->setAccessibleName(QStringLiteral("Delay"));
  delayLabel->setBuddy(delay_);
  autoLayout->addWidget(autoSearch_);
  autoLayout->addWidget(delayLabel);
  autoLayout->addWidget(delay_, 1);
  layout->addWidget(autoGroup);

  auto* typeGroup = new QGroupBox(QStringLiteral("Search by type"), this);
  typeGroup->setObjectName(QStringLiteral("GroupBox5"));
  auto* typeLayout = new QHBoxLayout(typeGroup);
  searchByType_ = new QCheckBox(QStringLiteral("Enabled"), typeGroup);
  searchByType_->setObjectName(QStringLiteral("CheckBox2"));
  typeLayout->addWidget(searchByType_);
  layout->addWidget(typeGroup);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("BitBtn1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("BitBtn2"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &ConfigureDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &ConfigureDialog::reject);

  // Comes before the language names are added, the fields are filled and the two proxy labels get
  // their messages, so those later steps have the last word. It also comes before sizeHint() is
  // asked, so the final size is measured with the translated texts.
  translator_.translate(this, "FrmConfigure");

  language_->addItems(translator_.languageNames());
  const app::ConfigValues current = settings_.ReadConfigValues();
  const std::string codePage = settings_.CodePage();
  email_->setText(FromSettings(current.email, codePage));
  // Both buttons are set so that one of them is checked whichever way the setting goes; as
  // siblings they exclude each other afterwards, which lets values() read direct_ alone.
  direct_->setChecked(current.direct);
  proxy_->setChecked(!current.direct);
  proxyServer_->setText(FromSettings(current.proxyServer, codePage));
  proxyPort_->setText(FromSettings(current.proxyPortText, codePage));
  // Languages are numbered from 1 and combo box rows from 0, so language 3 selects row 2. If only
  // two names are listed, 2 < 2 fails and -1 leaves the box without a selection.
  language_->setCurrentIndex(
      translator_.language() - 1 < language_->count() ? translator_.language() - 1 : -1);
  ignored_->setText(FromSettings(current.ignored, codePage));
  autoSearch_->setChecked(current.autoSearch);
  delay_->setValue(current.autoTime);
  searchByType_->setChecked(current.searchByType);
  proxyServerLabel_->setText(translator_.message(kProxyServerMessage));
  proxyPortLabel_->setText(translator_.message(kProxyPortMessage));

  // Connected only after loading, so filling the form does not trigger updateEnabling(); the
  // direct call below sets the first state. Without it the proxy fields would be open for a direct
  // connection until something is toggled.
  connect(direct_, &QRadioButton::toggled, this, &ConfigureDialog::updateEnabling);
  connect(proxy_, &QRadioButton::toggled, this, &ConfigureDialog::updateEnabling);
  connect(autoSearch_, &QCheckBox::toggled, this, &ConfigureDialog::updateEnabling);
  updateEnabling();

  // The design's client size, or more when the fonts need it (high DPI,
  // larger system fonts, longer translations); fixed either way.
  setFixedSize(sizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));
}

// Derives each enabled state from the current checks, so it can run at any time and more than
// once; a switch between the two radio buttons calls it twice. Disabled fields keep their text,
// and values() still reads them, so a proxy address survives a change to direct.
void ConfigureDialog::updateEnabling() {
  const bool proxy = proxy_->isChecked();
  proxyServer_->setEnabled(proxy);
  proxyPort_->setEnabled(proxy);
  proxyServerLabel_->setEnabled(proxy);
  proxyPortLabel_->setEnabled(proxy);
  delay_->setEnabled(autoSearch_->isChecked());
}

app::ConfigValues ConfigureDialog::values() const {
  const std::string codePage = settings_.CodePage();
  app::ConfigValues values;
  values.email = ToSettings(email_->text(), codePage);
  values.direct = direct_->isChecked();
  values.proxyServer = ToSettings(proxyServer_->text(), codePage);
  values.proxyPortText = ToSettings(proxyPort_->text(), codePage);
  // Reverses the shift made when loading: row 2 is language 3, and a box with no selection (-1)
  // gives 0.
  values.lang = language_->currentIndex() + 1;
  values.ignored = ToSettings(ignored_->text(), codePage);
  values.autoSearch = autoSearch_->isChecked();
  values.autoTime = delay_->value();
  values.searchByType = searchByType_->isChecked();
  return values;
}

void ConfigureDialog::accept() {
  // Replaced at each attempt, so a successful retry clears an earlier error.
  writeError_ = settings_.WriteConfigValues(values());
  if (writeError_) {
    QMessageBox::warning(this, windowTitle(),
                         tr("The settings could not be saved in %1: %2")
                             .arg(QString::fromStdString(settings_.File().string()),
                                  QString::fromStdString(writeError_.message())));
    // Leaving without QDialog::accept() keeps the dialog open with everything the user typed, so
    // Ok can be tried again or the changes dropped with Cancel.
    return;
  }
  QDialog::accept();
}

}  // namespace rct::ui
