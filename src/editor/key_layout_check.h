#pragma once
// The start-up check of the key layout template: the editor cannot work
// without one, so a missing or damaged template stops the start like a
// damaged data file (app::StartupOptions::checkKeyLayout).

#include <filesystem>
#include <string>

namespace rct::editor {

// 0 when the first template of `dataFolder` loads; else the key layout's
// result code (device::KeyLayoutLoad), with `file` naming the template that
// failed (the first "*.rk" file of the folder, when none could be listed).
int CheckKeyLayout(const std::filesystem::path& dataFolder, std::string& file);

}  // namespace rct::editor
