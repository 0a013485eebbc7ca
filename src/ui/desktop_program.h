#pragma once
// The desktop program's start-up and the objects that live for its run: the
// splash window while the data files load, the fixed error boxes of a failed
// start ("Error founded:..." with caption "File Error", message 58 for a
// second instance), then the controller, the remote and the main window.
// main() runs it; the window tests start it the same way in-process.

#include <QString>
#include <functional>
#include <memory>

#include "app/app_paths.h"
#include "app/startup.h"
#include "ui/editor_api.h"

namespace rct::context {
class AppContext;
}

namespace rct::ui {

class EditorController;
class MainWindow;
class Notices;
class Translator;

struct DesktopOptions {
  app::StartupOptions startup;
  editor::RemoteDeviceOptions device;
  bool showSplash = true;
  // The automatic check for new data on the update server.
  bool autoUpdate = true;
  // Called with the notices before anything is shown (tests answer boxes).
  std::function<void(Notices&)> prepareNotices;
};

class DesktopProgram {
 public:
  explicit DesktopProgram(app::AppPaths paths);
  ~DesktopProgram();
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

  // The start-up sequence up to a shown main window. False when it was
  // refused; the user has seen the box then (startupResult() holds its text).
  bool start(const DesktopOptions& options = {});

  const app::StartupResult& startupResult() const { return startup_; }
  Notices& notices() { return *notices_; }
  EditorController* controller() { return controller_.get(); }
  MainWindow* window() { return window_.get(); }
  context::AppContext& context() { return *context_; }
  Translator* translator() { return translator_.get(); }
  // What the program says about the remote it uses (simulated, permission).
  QString deviceNote() const;

 private:
  std::unique_ptr<context::AppContext> context_;
  std::unique_ptr<Notices> notices_;
  app::StartupResult startup_;
  std::unique_ptr<Translator> translator_;
  std::unique_ptr<EditorController> controller_;
  std::unique_ptr<MainWindow> window_;
};

// The program's main(): checks for a display, runs the program, returns its exit code.
int RunDesktopProgram(int argc, char** argv);

}  // namespace rct::ui
