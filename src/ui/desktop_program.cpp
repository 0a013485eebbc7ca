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
#include "ui/translation/form_translator.h"

namespace rct::ui {

namespace {
constexpr const char* kApplicationTitle = "Remote Control Tools";
}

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
    // A second instance closes the splash before its message; a data-file
    // failure leaves it behind the box until the program ends.
    if (startup_.caption == "Error") splash.reset();
    notices_->showText(editor::NoticeKind::kError, QString::fromStdString(startup_.text),
                       QString::fromStdString(startup_.caption));
    return false;
  }
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  QApplication::setWindowIcon(art::AppIcon());
  translator_ = std::make_unique<Translator>(context_->Language());
  controller_ = std::make_unique<EditorController>(*context_, *notices_);
  controller_->openDevice(options.device);
  window_ = std::make_unique<MainWindow>(*controller_, *translator_);
  window_->setAutoUpdate(options.autoUpdate);
  splash.reset();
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
