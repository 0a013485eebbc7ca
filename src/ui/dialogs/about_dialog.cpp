#include "ui/dialogs/about_dialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStringList>

#include "app/version_info.h"
#include "online/server_settings.h"
#include "ui/art/art.h"
#include "ui/translation/form_translator.h"

namespace rct::ui {

namespace {
constexpr int kLabelGap = 4;

QUrl WebUrlOf(const std::string& web, const std::string& serverAddress) {
  QUrl url(QString::fromStdString(web.empty() ? serverAddress : web).trimmed());
  if (web.empty()) {
    // The maker's page lives on the update server's host.
    QUrl page;
    page.setScheme(url.scheme().isEmpty() ? QStringLiteral("http") : url.scheme());
    page.setHost(url.host());
    if (url.port() > 0) page.setPort(url.port());
    return page;
  }
  if (url.scheme().isEmpty()) url = QUrl(QStringLiteral("http://") + QString::fromStdString(web));
  return url;
}
}  // namespace

QString DataDateText(const QString& date) {
  const QStringList parts = date.split(QLatin1Char('-'));
  if (parts.size() != 3) return date;
  return parts[2] + QLatin1Char('/') + parts[1] + QLatin1Char('/') + parts[0];
}

AboutDialog::AboutDialog(const app::Settings& settings, Translator& translator, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FrmAbout"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("Image1"));
  picture_->setScaledContents(true);

  auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
  };
  title_ = label("Label1", QStringLiteral("Programmable Remote Control / Catalogue"));
  QFont bold = title_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  title_->setFont(bold);
  const app::VersionInfo version = app::ProgramVersion();
  version_ =
      label("Label2", version.text.empty()
                          ? QString()
                          : QStringLiteral("Version ") +
                                QString::fromLatin1(version.text.data(),
                                                    static_cast<qsizetype>(version.text.size())));
  dateCaption_ = label("Label3", QStringLiteral("Data update to:"));
  date_ = label(
      "Label4",
      DataDateText(QString::fromStdString(settings.UpdateDate("keysData.rif", kDefaultDataDate))));

  const online::ServerSettings server = online::ServerSettings::Read(settings);
  webUrl_ = WebUrlOf(server.makerWeb, server.address);
  web_ = label("Label5", webUrl_.toString());
  web_->setCursor(Qt::PointingHandCursor);
  web_->setAccessibleName(QStringLiteral("Web site"));
  web_->installEventFilter(this);
  if (!server.makerEmail.empty()) {
    mailUrl_ = QUrl(QStringLiteral("mailto:") + QString::fromStdString(server.makerEmail));
  }
  mail_ = label("Label6", QString::fromStdString(server.makerEmail));
  mail_->setCursor(Qt::PointingHandCursor);
  mail_->setAccessibleName(QStringLiteral("E-mail"));
  mail_->installEventFilter(this);
  licence_ = label(
      "Label7", QStringLiteral("Free software under the licence ") + QString::fromLatin1(kLicence));
  for (QLabel* link : {web_, mail_}) {
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, QColor(0x1d, 0x4f, 0x80));
    link->setPalette(palette);
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
  }

  translator.translate(this, "FrmAbout");
  setFixedSize(kClientWidth, kClientHeight);
  picture_->setPixmap(art::Load(app::AppPaths(settings.File().parent_path()), art::Picture::kAbout,
                                {kClientWidth, kClientHeight}, devicePixelRatioF()));
  placeLabels();
}

void AboutDialog::placeLabels() {
  picture_->setGeometry(rect());
  for (QLabel* l : {title_, version_, dateCaption_, date_, web_, mail_, licence_}) l->adjustSize();
  title_->move(24, 36);
  version_->move(title_->x() + title_->width() + kLabelGap,
                 title_->y() + title_->height() - version_->height());
  dateCaption_->move(24, 92);
  date_->move(dateCaption_->x() + dateCaption_->width() + kLabelGap, dateCaption_->y());
  web_->move(24, 128);
  mail_->move(24, 152);
  licence_->move(24, 186);
}

void AboutDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  placeLabels();
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const QUrl url = watched == web_ ? webUrl_ : watched == mail_ ? mailUrl_ : QUrl();
    if (url.isValid() && !url.isEmpty()) {
      Q_EMIT linkOpened(url);
      QDesktopServices::openUrl(url);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace rct::ui
