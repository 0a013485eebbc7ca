#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the release, stages build/app/ and runs
# the program on it. Extra arguments go to rctools-cli (default: info).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ "$#" -eq 0 ]; then set -- info; fi
exec build/app/rctools-cli "$@"
