#include "app/app_paths.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "app/ini_file.h"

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

}  // namespace

AppPaths::AppPaths(std::filesystem::path folder) : folder_(Normalised(std::move(folder))) {}

AppPaths AppPaths::FromEnvironment() {
  if (const char* home = std::getenv("RCTOOLS_HOME"); home != nullptr && *home != '\0') {
    return AppPaths(home);
  }
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && executable.has_parent_path()) return AppPaths(executable.parent_path());
  return AppPaths(std::filesystem::current_path(error));
}

std::filesystem::path AppPaths::Resolve(std::string_view relative) const {
  std::filesystem::path result = folder_;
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

}  // namespace rct::app
