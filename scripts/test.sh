#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every test: the format check, the unit,
# integration and window tests in the asan build (address + undefined
# sanitizers, warnings as errors), then the Debian package (scripts/package),
# then a short smoke run of every fuzz target from its seed corpus, two
# targets at a time.
#   RCT_FUZZ_SECONDS  seconds per fuzz target (default 15; 0 skips fuzzing)
#   RCT_FUZZ_JOBS     fuzz targets run at a time (default 2)
#   RCT_PACKAGE       0 skips building and checking the Debian package
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
bash scripts/format.sh --check

# ccache (when installed) may reuse compiles of another clone of the repository.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The Debian package, checked by lintian (RCT_PACKAGE=0 skips it).
if [ "${RCT_PACKAGE:-1}" != "0" ]; then
  bash scripts/package
fi

if [ "${RCT_FUZZ_SECONDS:-15}" != "0" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash scripts/fuzz-smoke.sh build-fuzz "${RCT_FUZZ_SECONDS:-15}"
fi
