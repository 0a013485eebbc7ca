#pragma once
// The program's version, as the build set it (the CMake project version).

#include <string_view>

namespace rct::app {

struct VersionInfo {
  int major = 0;
  int minor = 0;
  int patch = 0;
  std::string_view text;  // "major.minor.patch"
};

VersionInfo ProgramVersion();

}  // namespace rct::app
