#pragma once
// What the window tests share: a temporary application folder made from the
// staged data set of the build, a private XDG_RUNTIME_DIR for the instance
// lock, the desktop program started in-process against the simulated remote
// with every message box recorded and answered, and small helpers to find
// widgets by object name and wait for the window.

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <memory>

#include "ui/desktop_program.h"
#include "ui/notices.h"

namespace rct::ui::test {

// The staged application folder of the build (RCT_APP_DIR).
std::filesystem::path StagedAppFolder();

// Sets XDG_RUNTIME_DIR (and HOME's config folder) to private temporary
// folders for this test process. Call once before anything starts.
void UsePrivateRuntimeFolders();

class AppFolder {
 public:
  AppFolder();  // copies data/ and help/ of the staged folder
  std::filesystem::path path() const { return dir_.path().toStdString(); }
  std::filesystem::path data() const { return path() / "data"; }
  bool ok() const { return ok_; }

 private:
  QTemporaryDir dir_;
  bool ok_ = false;
};

// A started program whose message boxes are answered by `answers` (Yes when
// it runs out) and recorded.
struct RunningProgram {
  std::unique_ptr<DesktopProgram> program;
  std::deque<bool> answers;
  bool started = false;

  MainWindow* window() const { return program->window(); }
  EditorController* controller() const { return program->controller(); }
  const std::vector<ShownNotice>& shown() const { return program->notices().shown(); }
};

std::unique_ptr<RunningProgram> StartProgram(const AppFolder& folder, DesktopOptions options = {});

// Waits until the remote was read at start-up (the progress window closed
// itself and four slots exist). False after `timeoutMs`.
bool WaitForSlots(RunningProgram& running, int timeoutMs = 20000);

template <class T>
T* Find(QWidget* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace rct::ui::test
