#pragma once
// The ordered start-up of the program, without windows: language choice,
// single-instance guard, then the four data files in their fixed order.
//
//   registry note -> language (config.ini [Config] lang) -> instance guard
//   -> data\Language.ini -> data\sys02.lib -> data\keysData.rif -> data\remote.db
//   -> data\Catalogue.dat -> the key layout template (when a check is given)
//
// A message file that is there but holds no messages of language 1 is a file
// error like a damaged data file (a missing one leaves every text at its
// fixed English fallback, as before).
// Each step runs only when the previous one succeeded. The first failure ends
// start-up with the text and caption the user must see.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/app_paths.h"
#include "app/instance_guard.h"
#include "app/language.h"

namespace rct::app {

// The four data-file loaders, supplied by the layer that owns the tables they
// fill. Each returns the loader's result code: 0 = loaded.
class DataLoaders {
 public:
  virtual ~DataLoaders() = default;
  virtual int LoadProtocolLibrary(const std::filesystem::path& file) = 0;
  virtual int LoadKeyData(const std::filesystem::path& file) = 0;
  virtual int LoadRemoteIndex(const std::filesystem::path& file) = 0;
  virtual int LoadCatalogue(const std::filesystem::path& file) = 0;
};

struct StartupOptions {
  // The command-line program skips the guard for read-only commands.
  bool takeInstanceGuard = true;
  std::string instanceName = "VantroIR";
  // How long a start waits for another holder of the guard to finish before
  // it gives up with message 58 (the window gives up at once; a command-line
  // writer waits for the one before it).
  std::chrono::milliseconds instanceWait{0};
  bool writeRegistryNote = true;
  // Where the guard's lock file and the registry note go; empty means the
  // standard places (InstanceGuard::DefaultFolder, RegistryNote::DefaultFolder).
  std::filesystem::path instanceLockFolder;
  std::filesystem::path registryFolder;
  // The check of the key layout template, from the layer that reads
  // templates: 0 when the first template of the data folder loads, else its
  // result code with `file` naming the template. Runs after the four data
  // files when set.
  std::function<int(const std::filesystem::path& dataFolder, std::string& file)> checkKeyLayout;
};

struct [[nodiscard]] StartupResult {
  bool ok = false;
  std::string text;     // message for the user when !ok, UTF-8
  std::string caption;  // "Error" (second instance) or "File Error"
  // A data file that failed: its path and the loader's result code (0 when
  // the loader gives none, as for sys02.lib and keysData.rif).
  std::filesystem::path failedFile;
  int failureCode = 0;
  int currentLanguage = 1;
  std::unique_ptr<InstanceGuard> guard;  // held while the program runs
  // When ok: why the program's files cannot be saved (a folder that cannot
  // be created or written, with the cause), for a warning; empty otherwise.
  std::string warning;
};

// Runs the start-up sequence above over an application folder.
// `language` receives the current language chosen from the settings.
// Each loader is called with the path of its file resolved in `paths`.
StartupResult RunStartup(const AppPaths& paths, LanguageTables& language, DataLoaders& loaders,
                         const StartupOptions& options = {});

}  // namespace rct::app
