/*
 * Gives commands their start-up options and takes the single-instance guard for a writing verb,
 * telling on io.err why it could not be had.
 */
#include "writer_guard.h"

#include <ostream>

#include "app/language.h"
#include "editor/key_layout_check.h"

namespace rct::cli {

namespace {
constexpr int kAlreadyRunningMessage = 58;
}  // namespace

app::StartupOptions CommandStartup(bool writer) {
  app::StartupOptions options;
  options.takeInstanceGuard = writer;
  options.instanceWait = kWriterWait;
  options.writeRegistryNote = false;
  options.checkKeyLayout = editor::CheckKeyLayout;
  return options;
}

std::unique_ptr<app::InstanceGuard> TakeWriterGuard(const app::AppPaths& paths, Io& io) {
  const app::StartupOptions options = CommandStartup(true);
  std::error_code error;
  auto guard = app::InstanceGuard::AcquireWaiting(options.instanceName, options.instanceLockFolder,
                                                  kWriterWait, error);
  // Two failures are told apart: an error means the lock file could not be opened, while a null
  // guard without an error means another writer kept it for the whole wait.
  if (error) {
    io.err << "rctools-cli: the lock file "
           << app::InstanceGuard::LockFileFor(options.instanceName, options.instanceLockFolder)
                  .string()
           << " cannot be opened: " << error.message() << "\n";
  } else if (!guard) {
    // The language tables are loaded just for this message, so a successful start does not pay for
    // them.
    app::LanguageTables language(paths);
    language.UseLanguageOfSettings();
    io.err << "rctools-cli: " << language.MessageTextUtf8(kAlreadyRunningMessage) << "\n";
  }
  return guard;
}

}  // namespace rct::cli
