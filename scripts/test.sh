#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every test: the format check, the unit,
# integration and window tests in the asan build (address + undefined
# sanitizers, warnings as errors), the threaded suites (device, editor,
# online, windows) in the tsan build (thread sanitizer), then the Debian package
# (scripts/package), then a short smoke run of every fuzz target from its
# seed corpus, two targets at a time. Each phase's wall and CPU time is
# printed at the end.
#   RCT_FUZZ_SECONDS  seconds per fuzz target (default 5; 0 skips fuzzing)
#   RCT_FUZZ_JOBS     fuzz targets run at a time (default 2)
#   RCT_PACKAGE       0 skips building and checking the Debian package
#   RCT_TSAN          0 skips the thread sanitizer run
set -euo pipefail
cd "$(dirname "$0")/.."

# phase <name> <command>...: runs the command and notes its times.
phases=()
phase() {
  local name=$1 start=$SECONDS times
  shift
  times=$( { TIMEFORMAT='%U %S'; time "$@" 1>&3 2>&4; } 2>&1) || return
  phases+=("$(printf '%-14s %5d s wall %7.0f s CPU' "$name" $((SECONDS - start)) \
    "$(awk '{print $1 + $2}' <<<"$times")")")
}
exec 3>&1 4>&2

phase setup bash scripts/setup-debian.sh
phase format bash scripts/format.sh --check

# ccache (when installed) may reuse compiles of another clone of the repository.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset asan >/dev/null
phase asan-build cmake --build --preset asan -j "$jobs"
phase asan-tests ctest --preset asan -j "$jobs"

# The threaded suites under the thread sanitizer (RCT_TSAN=0 skips them).
if [ "${RCT_TSAN:-1}" != "0" ]; then
  cmake --preset tsan >/dev/null
  phase tsan-build cmake --build --preset tsan -j "$jobs"
  phase tsan-tests ctest --preset tsan -j "$jobs"
fi

# The Debian package, checked by lintian (RCT_PACKAGE=0 skips it).
if [ "${RCT_PACKAGE:-1}" != "0" ]; then
  phase package bash scripts/package
fi

if [ "${RCT_FUZZ_SECONDS:-5}" != "0" ]; then
  cmake --preset fuzz >/dev/null
  phase fuzz-build cmake --build --preset fuzz -j "$jobs"
  phase fuzz-run bash scripts/fuzz-smoke.sh build-fuzz "${RCT_FUZZ_SECONDS:-5}"
fi

printf '%s\n' "${phases[@]}"
