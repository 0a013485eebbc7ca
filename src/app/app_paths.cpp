#include "app/app_paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "app/ini_file.h"
#include "app/settings.h"

namespace rct::app {
namespace {

std::filesystem::path Normalised(std::filesystem::path folder) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (!error) folder = std::move(absolute);
  folder = folder.lexically_normal();
  // "/opt/rct/" -> "/opt/rct"; the root folder stays "/".
  if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) {
    folder = folder.parent_path();
  }
  return folder;
}

// The entry of `folder` named `name`: exact spelling first, else the first (in
// name order, so the choice is stable) that differs only in letter case.
std::optional<std::string> FindEntry(const std::filesystem::path& folder, const std::string& name) {
  std::error_code error;
  if (std::filesystem::symlink_status(folder / name, error).type() !=
          std::filesystem::file_type::not_found &&
      !error) {
    return name;
  }
  std::optional<std::string> best;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::string candidate = it->path().filename().string();
    if (EqualsNoCase(candidate, name) && (!best || candidate < *best)) best = std::move(candidate);
  }
  return best;
}

// `relative` below `base`, component by component (see Resolve).
std::filesystem::path ResolveBelow(const std::filesystem::path& base, std::string_view relative) {
  std::filesystem::path result = base;
  bool existing = true;  // below a missing folder nothing can match
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string component(relative.substr(start, end - start));
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (existing && component != "..") {
      if (std::optional<std::string> found = FindEntry(result, component)) {
        result /= *found;
        continue;
      }
      existing = false;
    }
    result /= component;
  }
  return result;
}

// True when `relative` names config.ini at the top of the folder.
bool IsConfigFile(std::string_view relative) {
  while (!relative.empty() && (relative.front() == '\\' || relative.front() == '/')) {
    relative.remove_prefix(1);
  }
  if (relative.rfind(".\\", 0) == 0 || relative.rfind("./", 0) == 0) relative.remove_prefix(2);
  return EqualsNoCase(relative, kConfigFileName);
}

// $name when it is set to an absolute path, else $HOME/`fallback`.
std::filesystem::path XdgFolder(const char* name, const char* fallback) {
  if (const char* value = std::getenv(name); value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  const std::filesystem::path base = home != nullptr && *home != '\0'
                                         ? std::filesystem::path(home)
                                         : std::filesystem::temp_directory_path();
  return base / fallback;
}

bool IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

AppPaths::AppPaths(std::filesystem::path folder) : folder_(Normalised(std::move(folder))) {
  factory_ = folder_;
  config_ = folder_;
}

AppPaths AppPaths::Installed(std::filesystem::path factory, std::filesystem::path userData,
                             std::filesystem::path config) {
  AppPaths paths;
  paths.folder_ = Normalised(std::move(userData));
  paths.factory_ = Normalised(std::move(factory));
  paths.config_ = Normalised(std::move(config));
  paths.portable_ = false;
  return paths;
}

AppPaths AppPaths::FromEnvironment() {
  if (const char* home = std::getenv("RCTOOLS_HOME"); home != nullptr && *home != '\0') {
    return AppPaths(home);
  }
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && executable.has_parent_path()) return ForExecutable(executable.parent_path());
  return AppPaths(std::filesystem::current_path(error));
}

AppPaths AppPaths::ForExecutable(const std::filesystem::path& executableFolder) {
  const std::filesystem::path folder = Normalised(executableFolder);
  // <prefix>/bin beside <prefix>/share/rctools/data: the installed layout,
  // whoever runs it (root may write to /usr/bin, but must not scatter files
  // there).
  const std::filesystem::path share = (folder / RCT_FACTORY_FROM_BIN).lexically_normal();
  std::filesystem::path factory;
  if (IsFolder(ResolveBelow(share, "data"))) {
    factory = share;
  } else if (::access(folder.c_str(), W_OK) == 0) {
    return AppPaths(folder);
  } else {
    factory = folder;  // a read-only portable folder: its files are the factory's
  }
  AppPaths paths = Installed(factory, XdgFolder("XDG_DATA_HOME", ".local/share") / "rctools",
                             XdgFolder("XDG_CONFIG_HOME", ".config") / "rctools");
  for (const std::filesystem::path& made : {paths.Writable("data"), paths.config_}) {
    std::error_code error;
    std::filesystem::create_directories(made, error);
    if (error && !paths.folderError_) {
      paths.failedFolder_ = made;
      paths.folderError_ = error;
    }
  }
  return paths;
}

std::string AppPaths::WriteProblem() const {
  if (folderError_) {
    return failedFolder_.string() + ": cannot be created: " + folderError_.message();
  }
  for (const std::filesystem::path& folder : {folder_, Writable("data"), config_}) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) continue;  // made when first written
    if (::access(folder.c_str(), W_OK) != 0) {
      return folder.string() + ": " + std::error_code(errno, std::generic_category()).message();
    }
  }
  return {};
}

std::filesystem::path AppPaths::Resolve(std::string_view relative) const {
  if (IsConfigFile(relative)) return ResolveBelow(config_, relative);
  const std::filesystem::path own = ResolveBelow(folder_, relative);
  if (portable_) return own;
  std::error_code error;
  const auto ownStatus = std::filesystem::symlink_status(own, error);
  if (std::filesystem::exists(ownStatus) && !std::filesystem::is_directory(ownStatus)) return own;
  const std::filesystem::path factory = ResolveBelow(factory_, relative);
  if (std::filesystem::exists(std::filesystem::symlink_status(factory, error))) return factory;
  return own;
}

std::filesystem::path AppPaths::Writable(std::string_view relative) const {
  return ResolveBelow(IsConfigFile(relative) ? config_ : folder_, relative);
}

}  // namespace rct::app
