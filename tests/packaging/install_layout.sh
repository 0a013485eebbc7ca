#!/usr/bin/env bash
# Installs the build into a temporary root (DESTDIR, prefix /usr), checks the
# layout and the desktop metadata, and runs the installed programs with HOME
# and the XDG folders in a temporary folder: they must read the installed
# data and write only below $XDG_DATA_HOME and $XDG_CONFIG_HOME.
#   install_layout.sh <build-dir> <source-dir>
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr
share=$usr/share/rctools
app_id=io.github.rctools.rctools

[ -x "$usr/bin/rctools-cli" ] || fail "bin/rctools-cli missing"
for f in sys02.lib remote.db Catalogue.dat keysData.rif Language.ini Language.sil; do
  [ -f "$share/data/$f" ] || fail "share/rctools/data/$f missing"
done
ls "$share"/data/*.rk >/dev/null 2>&1 || fail "no key layout template in share/rctools/data"
[ -f "$share/help/rctools-help.html" ] || fail "the user guide is missing"
[ -f "$usr/lib/udev/rules.d/70-rctools.rules" ] || fail "the udev rule is missing"
[ -f "$usr/share/doc/rctools/copyright" ] || fail "the copyright file is missing"

desktop-file-validate "$source/packaging/$app_id.desktop"
appstreamcli validate --no-net "$build/packaging/$app_id.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$build/packaging/$app_id.metainfo.xml"
if [ -f "$usr/share/applications/$app_id.desktop" ]; then
  desktop-file-validate "$usr/share/applications/$app_id.desktop"
  appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml" >/dev/null
  [ -f "$usr/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "the icon is missing"
fi

# A user of the installed programs.
home=$work/home
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$home XDG_DATA_HOME=$home/data-home XDG_CONFIG_HOME=$home/config-home
export XDG_RUNTIME_DIR=$work/runtime RCTOOLS_DEVICE=simulated
unset RCTOOLS_HOME
snapshot() { (cd "$root" && find . -printf '%p %s %T@\n' | sort); }
before=$(snapshot)

"$usr/bin/rctools-cli" info >"$work/info.txt" || { cat "$work/info.txt"; fail "rctools-cli info failed"; }
grep -q "^protocols: *[1-9]" "$work/info.txt" || fail "the installed data was not read"
# Something written: remotes imported into the own database.
"$usr/bin/rctools-cli" mydb import "$source/data/catalogue/generic" --yes >/dev/null ||
  fail "mydb import failed"
"$usr/bin/rctools-cli" mydb list | grep -q "entries" || fail "mydb list failed"
[ -f "$XDG_DATA_HOME/rctools/data/MyDatabase.dat" ] ||
  fail "the own database is not in \$XDG_DATA_HOME/rctools/data"

# The desktop program, once it is built: started offscreen, it keeps running
# until the time-out ends it.
if [ -x "$usr/bin/rctools" ]; then
  set +e
  QT_QPA_PLATFORM=offscreen timeout 10 "$usr/bin/rctools"
  rc=$?
  set -e
  [ "$rc" -eq 0 ] || [ "$rc" -eq 124 ] || fail "the installed rctools failed to start ($rc)"
fi

[ "$before" = "$(snapshot)" ] || fail "the installed tree was changed"
stray=$(cd "$home" && find . -type f ! -path './data-home/*' ! -path './config-home/*')
[ -z "$stray" ] || fail "written outside the XDG folders: $stray"
echo "installed layout ok"
