#pragma once
// The desktop program's start-up and the objects that live for its run: the
// splash window while the data files load, the boxes of a failed start
// (message 58 for a second instance; for a damaged data file, which file and
// the offer to fetch the data again from the update server, then a second
// try), then the controller, the remote and the main window. The splash is
// gone before any box opens. After a data update from the Update menu the
// data files load again and a new main window takes over.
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
  // Loads the data files again and replaces the main window (after a data update).
  void reloadData();

 private:
  void createWindow(const DesktopOptions& options);
  // The translated text of a data-file failure: the file's path, that it is
  // damaged, what to do, and the file's name with the loader's code.
  QString damagedFileText(const app::StartupResult& failed) const;
  // The offer after a damaged data file; true when the update installed files.
  bool fetchDamagedDataFile();
  bool startAfterDataUpdate(const DesktopOptions& options);

  DesktopOptions options_;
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
