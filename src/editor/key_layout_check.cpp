/*
 * Finds a template name to report and then test-loads the layout into a scratch record, so no
 * caller's remote is changed. `file` is filled before the load is tried, even when it then
 * succeeds.
 */
#include "editor/key_layout_check.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/ini_file.h"
#include "device/current_remote.h"
#include "device/key_layout.h"

namespace rct::editor {

int CheckKeyLayout(const std::filesystem::path& dataFolder, std::string& file) {
  const device::TKeyTitleList templates = device::ListTemplates(dataFolder);
  if (!templates.empty()) {
    file = templates.front().fileName;
  } else {
    // A template cut short within its header is not listed: name it anyway.
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dataFolder, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.size() > 3 && app::EqualsNoCase(name.substr(name.size() - 3), ".rk")) {
        names.push_back(name);
      }
    }
    // Directory order is unspecified, so the smallest name keeps the answer stable; with no match
    // `file` keeps the caller's value.
    if (!names.empty()) file = *std::min_element(names.begin(), names.end());
  }
  const auto scratch = std::make_unique<device::TCurrCodeInfo>();
  return static_cast<int>(device::LoadKeyLayout(*scratch, dataFolder));
}

}  // namespace rct::editor
