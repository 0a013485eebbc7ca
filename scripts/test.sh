#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every test: the format check, the unit
# and integration tests in the asan build (address + undefined sanitizers,
# warnings as errors), then a short smoke run of every fuzz target from its
# seed corpus, two targets at a time.
#   RCT_FUZZ_SECONDS  seconds per fuzz target (default 20; 0 skips fuzzing)
#   RCT_FUZZ_JOBS     fuzz targets run at a time (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
bash scripts/format.sh --check

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

if [ "${RCT_FUZZ_SECONDS:-20}" != "0" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash scripts/fuzz-smoke.sh build-fuzz "${RCT_FUZZ_SECONDS:-20}"
fi
