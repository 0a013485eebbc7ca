/*
 * Packs the version macros set by the build into one value.
 */
#include "app/version_info.h"

namespace rct::app {

VersionInfo ProgramVersion() {
  return VersionInfo{RCT_VERSION_MAJOR, RCT_VERSION_MINOR, RCT_VERSION_PATCH, RCT_VERSION};
}

}  // namespace rct::app
