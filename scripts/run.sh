#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the release, stages build/app/ and starts
# the desktop program rctools on it. Without a remote plugged in it runs
# against the simulated remote and says so. Without a display it says how to
# use the command-line program instead and runs `rctools-cli info`.
# Arguments, when given, go to rctools-cli instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ "$#" -gt 0 ]; then exec build/app/rctools-cli "$@"; fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec build/app/rctools
fi
build/app/rctools || true
exec build/app/rctools-cli info
