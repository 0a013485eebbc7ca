/*
 * Records the application folder as one value of an ini file in a configuration folder. Write asks
 * DefaultFolder for the place only when the caller names none, creates that folder, then stores
 * the trimmed path.
 */
#include "app/registry_note.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "app/ini_file.h"

namespace rct::app {

std::filesystem::path RegistryNote::DefaultFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
    return config;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".config";
  }
  return {};
}

bool RegistryNote::Write(const std::filesystem::path& applicationFolder,
                         const std::filesystem::path& configFolder) {
  const std::filesystem::path folder = configFolder.empty() ? DefaultFolder() : configFolder;
  // Empty here means that neither environment variable is set; going on would give a file path
  // relative to the working directory.
  if (folder.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;

  std::string text = applicationFolder.string();
  // Without its trailing separator, except for the root folder, which would
  // otherwise become an empty text.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return !WriteIniValue(folder / kRegistryNoteFile, kRegistryNoteSection, kRegistryNoteKey, text);
}

}  // namespace rct::app
