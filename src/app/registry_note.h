#pragma once
// The note that tells other software where the program is installed: the
// application folder (without a trailing separator) as key `path` of section
// `SOFTWARE\vudiror` in "vudiror.ini" in $XDG_CONFIG_HOME (else ~/.config).
// Written at every start; never read by the program. A failure is not shown.

#include <filesystem>

namespace rct::app {

inline constexpr const char* kRegistryNoteFile = "vudiror.ini";
inline constexpr const char* kRegistryNoteSection = "SOFTWARE\\vudiror";
inline constexpr const char* kRegistryNoteKey = "path";

class RegistryNote {
 public:
  // $XDG_CONFIG_HOME, else $HOME/.config; empty when neither is set.
  static std::filesystem::path DefaultFolder();

  // Writes `applicationFolder` into the note in `configFolder` (created when
  // missing; empty means DefaultFolder()). Returns whether it was written;
  // callers at start-up ignore the answer.
  static bool Write(const std::filesystem::path& applicationFolder,
                    const std::filesystem::path& configFolder = {});
};

}  // namespace rct::app
