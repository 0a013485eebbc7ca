#include "writer_guard.h"

#include <ostream>

#include "app/language.h"

namespace rct::cli {

namespace {
constexpr int kAlreadyRunningMessage = 58;
}  // namespace

app::StartupOptions CommandStartup(bool writer) {
  app::StartupOptions options;
  options.takeInstanceGuard = writer;
  options.instanceWait = kWriterWait;
  options.writeRegistryNote = false;
  return options;
}

std::unique_ptr<app::InstanceGuard> TakeWriterGuard(const app::AppPaths& paths, Io& io) {
  const app::StartupOptions options = CommandStartup(true);
  auto guard = app::InstanceGuard::AcquireWaiting(options.instanceName, options.instanceLockFolder,
                                                  kWriterWait);
  if (!guard) {
    app::LanguageTables language(paths);
    language.UseLanguageOfSettings();
    io.err << "rctools-cli: " << language.MessageTextUtf8(kAlreadyRunningMessage) << "\n";
  }
  return guard;
}

}  // namespace rct::cli
