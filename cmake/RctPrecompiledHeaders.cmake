# Precompiled headers: the standard headers nearly every file includes, and
# GoogleTest for the test suites and Qt for the windows, are parsed once per
# build instead of once per file (a cold asan build spends a few seconds of
# every test file in the GoogleTest headers, and more in Qt's).
#
# Three headers, each built once and reused by every target of its kind:
#   rct_pch_std       the standard headers: libraries, tools
#   rct_testsupport   standard + GoogleTest/GoogleMock: the test suites
#   rct_ui            standard + Qt Widgets: the windows and their tests
#
# GCC only: clang refuses a header precompiled under other macro definitions
# (the fuzz build is clang). A header reused under other options is refused
# with -Winvalid-pch, which -Werror turns into an error, so a mismatch shows.
# ccache runs with CCACHE_SLOPPINESS=pch_defines,time_macros (CMakeLists.txt),
# without which it would compile every such file uncached.
option(RCT_PCH "Precompile the heavy common headers (GCC)" ON)
set(RCT_PCH_ENABLED OFF)
if(RCT_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(RCT_PCH_ENABLED ON)
endif()

set(RCT_PCH_STD_HEADERS
  <algorithm> <array> <chrono> <cstddef> <cstdint> <cstdlib> <cstring> <filesystem>
  <functional> <limits> <map> <memory> <optional> <span> <string> <string_view>
  <system_error> <utility> <vector>)

if(RCT_PCH_ENABLED)
  file(WRITE "${PROJECT_BINARY_DIR}/rct_pch_std.cpp" "// holds the precompiled standard headers\n")
  add_library(rct_pch_std OBJECT "${PROJECT_BINARY_DIR}/rct_pch_std.cpp")
  target_precompile_headers(rct_pch_std PRIVATE ${RCT_PCH_STD_HEADERS})
  rct_warnings(rct_pch_std)
endif()

# rct_use_pch(<target> std|test|ui): <target> reuses that kind's header.
function(rct_use_pch target kind)
  if(NOT RCT_PCH_ENABLED)
    return()
  endif()
  if(kind STREQUAL "std")
    target_precompile_headers(${target} REUSE_FROM rct_pch_std)
  elseif(kind STREQUAL "test")
    target_precompile_headers(${target} REUSE_FROM rct_testsupport)
  elseif(kind STREQUAL "ui")
    target_precompile_headers(${target} REUSE_FROM rct_ui)
  else()
    message(FATAL_ERROR "rct_use_pch: unknown kind ${kind}")
  endif()
endfunction()
