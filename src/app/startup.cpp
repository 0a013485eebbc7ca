/*
 * Runs the start-up steps in a fixed order and returns at the first failure with a text and
 * caption for the user. The language is chosen first because the later messages and results need
 * it; the instance guard comes before the cleaning of temporary files and the loading of data. The
 * guard is a local object until the end, where success moves it into the result; a failure return
 * destroys it instead. The loaders and the layout check come from the caller, and only their
 * result codes are looked at here.
 */
#include "app/startup.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "app/atomic_file.h"
#include "app/registry_note.h"
#include "app/settings.h"
#include "app/text_codec.h"

namespace rct::app {
namespace {

constexpr int kAlreadyRunningMessage = 58;
constexpr std::string_view kAlreadyRunningCaption = "Error";
constexpr std::string_view kFileErrorCaption = "File Error";
constexpr std::string_view kFileErrorPrefix = "Error founded:";

// Leaves ok false and the guard empty; the file path and code are added by the two lambdas in
// RunStartup.
StartupResult Failure(std::string text, std::string_view caption, int language) {
  StartupResult result;
  result.text = std::move(text);
  result.caption = std::string(caption);
  result.currentLanguage = language;
  return result;
}

}  // namespace

StartupResult RunStartup(const AppPaths& paths, LanguageTables& language, DataLoaders& loaders,
                         const StartupOptions& options) {
  if (options.writeRegistryNote) RegistryNote::Write(paths.Folder(), options.registryFolder);

  const Settings settings(paths);
  const int current = language.UseLanguageOfSettings();

  std::unique_ptr<InstanceGuard> guard;
  if (options.takeInstanceGuard) {
    std::error_code lockError;
    guard = InstanceGuard::AcquireWaiting(options.instanceName, options.instanceLockFolder,
                                          options.instanceWait, lockError);
    // Must be tested before the empty guard: without an error, an empty guard means that another
    // instance holds it.
    if (lockError) {
      // Nobody holds the guard: the lock file itself is the trouble.
      return Failure(
          "The lock file " +
              InstanceGuard::LockFileFor(options.instanceName, options.instanceLockFolder)
                  .string() +
              " cannot be opened: " + lockError.message(),
          kAlreadyRunningCaption, current);
    }
    if (!guard) {
      return Failure(
          text::FromAnsi(language.MessageText(kAlreadyRunningMessage), settings.CodePage()),
          kAlreadyRunningCaption, current);
    }
  }

  // Only the holder of the guard clears what killed writers left behind: in
  // the folders the program writes (the user's, for an installed program;
  // never the factory files).
  if (guard) {
    // The empty name stands for the application folder itself; the other two are looked up through
    // Writable.
    for (const std::string_view folder : {"", "data", "Update"})
      RemoveStaleTempFiles(folder.empty() ? paths.Folder() : paths.Writable(folder));
    // When both folders are the same, the loop has already cleared it.
    if (paths.ConfigFolder() != paths.Folder()) RemoveStaleTempFiles(paths.ConfigFolder());
  }

  const auto fileError = [&](std::string_view file) {
    StartupResult failure =
        Failure(std::string(kFileErrorPrefix) + std::string(file), kFileErrorCaption, current);
    failure.failedFile = paths.Resolve("data\\" + std::string(file));
    return failure;
  };
  // With code 3, remote.db gives "Error founded:remote.db:3"; fileError leaves out the number and
  // keeps failureCode at 0.
  const auto fileErrorWithCode = [&](std::string_view file, int code) {
    StartupResult failure =
        Failure(std::string(kFileErrorPrefix) + std::string(file) + ":" + std::to_string(code),
                kFileErrorCaption, current);
    failure.failedFile = paths.Resolve("data\\" + std::string(file));
    failure.failureCode = code;
    return failure;
  };

  // With an error code, exists returns false instead of throwing, so a path that cannot be
  // examined is treated like a missing file.
  std::error_code ignored;
  // A damaged message file would leave every text of the program blank.
  if (const std::filesystem::path messages = paths.Resolve(kMessageFile);
      std::filesystem::exists(messages, ignored)) {
    std::error_code error;
    const std::optional<std::string> bytes = ReadFileBytes(messages, error);
    // The span only points into bytes, which must stay alive while it is checked. A failed read
    // gives an empty span and is caught by the test of bytes first.
    const auto span =
        bytes ? std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size())
              : std::span<const std::uint8_t>();
    if (!bytes || !MessageFileShortfall(span).empty()) return fileError("Language.ini");
  }
  if (loaders.LoadProtocolLibrary(paths.Resolve("data\\sys02.lib")) != 0) {
    return fileError("sys02.lib");
  }
  if (loaders.LoadKeyData(paths.Resolve("data\\keysData.rif")) != 0) {
    return fileError("keysData.rif");
  }
  if (const int r = loaders.LoadRemoteIndex(paths.Resolve("data\\remote.db")); r != 0) {
    return fileErrorWithCode("remote.db", r);
  }
  if (const int r = loaders.LoadCatalogue(paths.Resolve("data\\Catalogue.dat")); r != 0) {
    return fileErrorWithCode("Catalogue.dat", r);
  }

  if (options.checkKeyLayout) {
    // A starting name for the error text, used when the check fails without naming a template.
    std::string file = "*.rk";
    if (const int r = options.checkKeyLayout(paths.Resolve("data"), file); r != 0) {
      return fileErrorWithCode(file, r);
    }
  }

  StartupResult result;
  result.ok = true;
  // A write problem does not stop the start: ok stays true and the caller gets the reason as a
  // warning.
  if (const std::string problem = paths.WriteProblem(); !problem.empty()) {
    result.warning = problem;
  }
  result.currentLanguage = current;
  // From here the caller owns the guard and must keep it while the program runs; it is null when
  // the options skipped it.
  result.guard = std::move(guard);
  return result;
}

}  // namespace rct::app
