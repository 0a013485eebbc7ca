#include "ui/desktop_program.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "editor/key_layout_check.h"
#include "ui/art/art.h"
#include "ui/dialogs/splash_window.h"
#include "ui/editor_api.h"
#include "ui/editor_controller.h"
#include "ui/main_window.h"
#include "ui/notices.h"
#include "ui/online/update_window.h"
#include "ui/translation/form_translator.h"

namespace rct::ui {

namespace {
constexpr const char* kApplicationTitle = "Remote Control Tools";
// A data file is damaged (%s = its path); the offer to fetch the data again.
constexpr int kMsgDamagedDataFile = 70;
constexpr int kMsgFetchDataAgain = 71;
}  // namespace

DesktopProgram::DesktopProgram(app::AppPaths paths)
    : context_(std::make_unique<context::AppContext>(std::move(paths))),
      notices_(std::make_unique<Notices>(context_->Language())) {}

DesktopProgram::~DesktopProgram() {
  // The window first: it stops a running transfer and learning.
  window_.reset();
  controller_.reset();
}

bool DesktopProgram::start(const DesktopOptions& options) {
  if (options.prepareNotices) options.prepareNotices(*notices_);
  std::unique_ptr<SplashWindow> splash;
  if (options.showSplash) {
    splash = std::make_unique<SplashWindow>(context_->Paths());
    splash->showNow();
  }
  app::StartupOptions startupOptions = options.startup;
  if (!startupOptions.checkKeyLayout) startupOptions.checkKeyLayout = editor::CheckKeyLayout;
  startup_ = context_->Start(startupOptions);
  if (!startup_.ok) {
    // The splash stays on top of everything: it goes before any box.
    splash.reset();
    if (startup_.failedFile.empty()) {
      notices_->showText(editor::NoticeKind::kError, QString::fromStdString(startup_.text),
                         QString::fromStdString(startup_.caption));
      return false;
    }
    // A damaged data file: which one, and the offer to fetch it again.
    if (!fetchDamagedDataFile()) return false;
    return startAfterDataUpdate(options);
  }
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  QApplication::setWindowIcon(art::AppIcon());
  translator_ = std::make_unique<Translator>(context_->Language());
  createWindow(options);
  splash.reset();
  window_->show();
  return true;
}

void DesktopProgram::createWindow(const DesktopOptions& options) {
  controller_ = std::make_unique<EditorController>(*context_, *notices_);
  controller_->openDevice(options.device);
  window_ = std::make_unique<MainWindow>(*controller_, *translator_);
  window_->setAutoUpdate(options.autoUpdate);
  options_ = options;
  // After a data update the program goes on with the new data set.
  QObject::connect(window_.get(), &MainWindow::dataUpdated, window_.get(), [this] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { reloadData(); }, Qt::QueuedConnection);
  });
}

QString DesktopProgram::damagedFileText(const app::StartupResult& failed) const {
  if (failed.failedFile.empty()) return QString::fromStdString(failed.text);
  // The file's name and the loader's code, as the fixed text gave them.
  QString code = QString::fromStdString(failed.failedFile.filename().string());
  if (failed.failureCode != 0) code += QStringLiteral(":%1").arg(failed.failureCode);
  QString text = notices_->message(kMsgDamagedDataFile);
  const QString file = QString::fromStdString(failed.failedFile.string());
  const qsizetype at = text.indexOf(QStringLiteral("%s"));
  if (at >= 0) text.replace(at, 2, file);
  return text + QStringLiteral(" (") + code + QLatin1Char(')');
}

bool DesktopProgram::fetchDamagedDataFile() {
  const QString text =
      damagedFileText(startup_) + QStringLiteral("\n\n") + notices_->message(kMsgFetchDataAgain);
  if (!notices_->askAfterError(text, QString::fromStdString(startup_.caption))) return false;
  // Fetched whatever date the settings record for the installed copy.
  const std::string name = startup_.failedFile.filename().string();
  context_->Settings().WriteString("updateinfo", name, "");
  Translator translator(context_->Language());
  return RunDataUpdateWindow(context_->Paths(), translator, nullptr) ==
         online::DataUpdateOutcome::kInstalled;
}

bool DesktopProgram::startAfterDataUpdate(const DesktopOptions& options) {
  // Once: a file still damaged after the update ends the program.
  DesktopOptions again = options;
  again.showSplash = false;
  startup_ = context_->Start(again.startup);
  if (!startup_.ok) {
    notices_->showText(editor::NoticeKind::kError, damagedFileText(startup_),
                       QString::fromStdString(startup_.caption));
    return false;
  }
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  QApplication::setWindowIcon(art::AppIcon());
  translator_ = std::make_unique<Translator>(context_->Language());
  createWindow(again);
  window_->show();
  if (!startup_.warning.empty()) {
    // The program runs, but nothing the user does would be kept: say why now,
    // not at the first failing save.
    const QString text = translator_->windowText(
        "frmCat", "WriteProblemText",
        QStringLiteral("Your settings, history and learned keys cannot be saved on this "
                       "computer: %1"));
    notices_->showText(editor::NoticeKind::kError,
                       text.arg(QString::fromStdString(startup_.warning)),
                       QString::fromLatin1(kApplicationTitle), window_.get());
  }
  return true;
}

void DesktopProgram::reloadData() {
  if (!window_) return;
  // The window and the editor go; the data files load again as at start-up
  // (the instance guard of the first start stays held); the new window goes
  // on with the remote the user was editing, programmed or not.
  // Closing the only window must not end the program meanwhile.
  const bool quitOnClose = QGuiApplication::quitOnLastWindowClosed();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  const auto kept = controller_->Editor().Remote();
  window_.reset();
  controller_.reset();
  notices_->setOwner(nullptr);
  app::StartupOptions reload = options_.startup;
  reload.takeInstanceGuard = false;
  reload.writeRegistryNote = false;
  app::StartupResult loaded = context_->Start(reload);
  if (!loaded.ok) {
    QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);
    notices_->showText(editor::NoticeKind::kError, damagedFileText(loaded),
                       QString::fromStdString(loaded.caption));
    QCoreApplication::quit();
    return;
  }
  createWindow(options_);
  controller_->adoptRemote(kept.header, kept.slotKeys, kept.historyPosition);
  window_->setReadBackOnShow(false);
  window_->show();
  QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);
}

QString DesktopProgram::deviceNote() const {
  if (!controller_) return {};
  if (controller_->fellBack()) {
    return QStringLiteral(
        "No remote is plugged in: rctools runs against the simulated remote (its memory is "
        "kept in sim-remote.bin in the application folder).");
  }
  if (controller_->simulated()) return QStringLiteral("rctools runs against the simulated remote.");
  return controller_->permissionFix();
}

int RunDesktopProgram(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool noDisplay = (platform == nullptr || *platform == '\0') &&
                         (display == nullptr || *display == '\0') &&
                         (wayland == nullptr || *wayland == '\0');
  if (noDisplay) {
    std::fprintf(stderr,
                 "rctools: there is no display to open the window on.\n"
                 "Use the command-line program beside it instead, for example:\n"
                 "  rctools-cli info              what the data set holds\n"
                 "  rctools-cli slots show        the remote's four slots\n"
                 "  rctools-cli help              every command\n"
                 "(or run the window under a virtual display: xvfb-run rctools)\n");
    return 2;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  DesktopProgram program(app::AppPaths::FromEnvironment());
  if (!program.start()) return 0;
  if (const QString note = program.deviceNote(); !note.isEmpty())
    std::fprintf(stderr, "rctools: %s\n", note.toUtf8().constData());
  return QApplication::exec();
}

}  // namespace rct::ui
