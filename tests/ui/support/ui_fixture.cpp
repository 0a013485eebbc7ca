#include "support/ui_fixture.h"

#include <QDir>
#include <QStandardPaths>
#include <cstdlib>

#include "ui/editor_controller.h"
#include "ui/main_window.h"
#include "ui/transfer/progress_window.h"

namespace rct::ui::test {

namespace fs = std::filesystem;

fs::path StagedAppFolder() {
  return fs::path(RCT_APP_DIR);
}

void UsePrivateRuntimeFolders() {
  static QTemporaryDir runtime;
  static QTemporaryDir config;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("RCTOOLS_DEVICE", "simulated");
}

AppFolder::AppFolder() {
  std::error_code error;
  for (const char* sub : {"data", "help"}) {
    const fs::path from = StagedAppFolder() / sub;
    if (!fs::exists(from)) continue;
    fs::copy(from, path() / sub, fs::copy_options::recursive, error);
    if (error) return;
  }
  ok_ = fs::exists(data() / "sys02.lib");
}

std::unique_ptr<RunningProgram> StartProgram(const AppFolder& folder, DesktopOptions options) {
  auto running = std::make_unique<RunningProgram>();
  running->program = std::make_unique<DesktopProgram>(app::AppPaths(folder.path()));
  RunningProgram* r = running.get();
  options.showSplash = false;
  options.autoUpdate = false;
  options.device.replyTimeoutMs = 50;
  options.device.fallBackToSimulated = true;
  options.prepareNotices = [r](Notices& notices) {
    notices.setHandler([r](const ShownNotice&) {
      if (r->answers.empty()) return true;
      const bool answer = r->answers.front();
      r->answers.pop_front();
      return answer;
    });
  };
  running->started = running->program->start(options);
  return running;
}

bool WaitForSlots(RunningProgram& running, int timeoutMs) {
  return QTest::qWaitFor(
      [&] {
        return running.controller()->Editor().SlotsInUse() == 4 &&
               !running.window()->progressWindow()->isVisible();
      },
      timeoutMs);
}

}  // namespace rct::ui::test
