#include "app/startup.h"

#include <cstdint>
#include <string_view>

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
    guard = InstanceGuard::AcquireWaiting(options.instanceName, options.instanceLockFolder,
                                          options.instanceWait);
    if (!guard) {
      return Failure(
          text::FromAnsi(language.MessageText(kAlreadyRunningMessage), settings.CodePage()),
          kAlreadyRunningCaption, current);
    }
  }

  // Only the holder of the guard clears what killed writers left behind.
  if (guard) {
    for (const std::string_view folder : {"", "data", "Update"})
      RemoveStaleTempFiles(folder.empty() ? paths.Folder() : paths.Resolve(folder));
  }

  const auto fileError = [&](std::string_view file) {
    StartupResult failure =
        Failure(std::string(kFileErrorPrefix) + std::string(file), kFileErrorCaption, current);
    failure.failedFile = paths.Resolve("data\\" + std::string(file));
    return failure;
  };
  const auto fileErrorWithCode = [&](std::string_view file, int code) {
    StartupResult failure =
        Failure(std::string(kFileErrorPrefix) + std::string(file) + ":" + std::to_string(code),
                kFileErrorCaption, current);
    failure.failedFile = paths.Resolve("data\\" + std::string(file));
    failure.failureCode = code;
    return failure;
  };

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

  StartupResult result;
  result.ok = true;
  result.currentLanguage = current;
  result.guard = std::move(guard);
  return result;
}

}  // namespace rct::app
