#!/usr/bin/env bash
# Installs a built rctools .deb with apt-get (which also pulls in the
# dependencies it declares), starts the desktop program the way the menu
# does — the Exec line of the installed desktop entry, offscreen, as a user
# with an empty home — and removes the package again.
#   check-installed-deb.sh <package.deb>
# Needs root. A system that already has an rctools package installed is left
# alone: the check is skipped rather than replacing the user's copy.
set -euo pipefail
deb=$(realpath "${1:?usage: check-installed-deb.sh <package.deb>}")
app_id=io.github.rctools.rctools
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" != 0 ]; then
  echo "skipped the install check: it needs root"
  exit 0
fi
if dpkg-query -W -f '${Status}' rctools 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped the install check: an rctools package is already installed"
  exit 0
fi

work=$(mktemp -d)
cleanup() {
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq rctools >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get could not install $deb"
}

entry=/usr/share/applications/$app_id.desktop
[ -f "$entry" ] || fail "the package installs no menu entry ($entry)"
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n 1)
[ -n "$exec_line" ] || fail "the menu entry has no Exec line"
# Field codes (%f, %U, ...) stand for files the menu passes; it passes none here.
read -r -a command <<<"${exec_line//%[fFuUick]/}"
command -v "${command[0]}" >/dev/null || fail "the menu entry's command ${command[0]} is not on PATH"

home=$work/home
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
set +e
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/runtime" \
  QT_QPA_PLATFORM=offscreen RCTOOLS_DEVICE=simulated \
  timeout 10 "${command[@]}" >"$work/run.log" 2>&1
rc=$?
set -e
# Still running when the time-out ends it (124) is what a started program does.
if [ "$rc" -ne 124 ] && [ "$rc" -ne 0 ]; then
  cat "$work/run.log" >&2
  fail "the installed program stopped with $rc when started from the menu entry"
fi
[ -d "$home/.local/share/rctools" ] || fail "the installed program made no user folder"
echo "installed from $deb, started from the menu entry: ok"
