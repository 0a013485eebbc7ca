#!/usr/bin/env bash
# Checks the udev rule files: with `udevadm verify` where this udev has it
# (systemd 253 and later), else with check-udev-rules.py beside this script.
#   usage: check-udev-rules.sh <rules-file>...
set -euo pipefail
here=$(dirname "$0")
if command -v udevadm >/dev/null && udevadm verify --help >/dev/null 2>&1; then
  exec udevadm verify "$@"
fi
exec python3 "$here/check-udev-rules.py" "$@"
