#!/usr/bin/env bash
# A scripted rctools-cli session on the simulated remote, in a fresh
# application folder: a key learned (the demo signal) as the first command,
# slots set by two writers at once, the catalogue searched, the image
# programmed (also with learned.dat blocked; its progress a bar on a terminal
# and lines per stage in a file), the history restored, edits
# undone and redone, then, with the kept edit gone, the slots read back (the
# learned key with its own name). Along the way the rules of
# the command line: read-only verbs rewrite nothing, a writer waits for the
# one before it and then gives up with message 58, an ambiguous model text
# lists the models, render refuses missing and out-of-range parameters,
# batch lines too deep or too long are refused one by one, a batch's exit
# code tells a malformed line from an unidentified signal, and an
# unreachable update server is an error (never "up to date").
#   cli_session.sh <rctools-cli> <staged data folder>
set -euo pipefail
cli=$1
data=$2

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir "$home/data"
cp "$data"/* "$home/data/"
# The single-instance guard's lock file lives in the runtime folder: this
# session's own, so that other sessions do not meet it.
export RCTOOLS_HOME=$home RCTOOLS_DEVICE=simulated XDG_RUNTIME_DIR=$home

fails() {  # fails <expected text> <command>...: exit code not 0, text in its output
  local want=$1 out
  shift
  if out=$("$@" 2>&1); then
    echo "expected a failure: $*" >&2
    return 1
  fi
  grep -qF -- "$want" <<<"$out" || { echo "no '$want' in: $out" >&2; return 1; }
}

# In a fresh folder slots show only looks: no guard (another writer holds
# it here), no remote read, nothing written.
flock "$home/VantroIR.lock" sleep 2 &
holder=$!
sleep 0.3
"$cli" slots show | grep -F "no remote is being edited yet"
test ! -e "$home/edited-remote.dat"
wait "$holder"

"$cli" slots learn --key 1 --slot AUX --timeout 10
"$cli" slots name --key 1 --slot AUX Mine >/dev/null

# The simulated remote learns only the key presses given to it.
fails "only the key presses" "$cli" device learn --timeout 1
"$cli" device learn --simulate "PID0001 4 8" --simulate random --timeout 10 | tee "$home/learn.txt"
grep -E '^simulated key press: PID0001 NEC1 4 8' "$home/learn.txt"
grep -E '^signal 2: ' "$home/learn.txt"
fails "no protocol PID9999" "$cli" device learn --simulate "PID9999 1"

# Two writers at once: both changes are kept.
"$cli" slots set TV 1005 >"$home/tv.txt" 2>&1 &
tv=$!
"$cli" slots set VCR 1001 >/dev/null
wait "$tv"
"$cli" slots show | tee "$home/shown.txt"
grep -E '^TV +code "1005"' "$home/shown.txt"
grep -E '^VCR/DVD +code "1001"' "$home/shown.txt"

# Read-only verbs leave the kept remote alone.
before=$(stat -c '%i %Y' "$home/edited-remote.dat")
"$cli" slots show --keys TV >/dev/null
"$cli" history list >/dev/null
test "$(stat -c '%i %Y' "$home/edited-remote.dat")" = "$before"

# The catalogue finds a code number from a model's name.
"$cli" catalogue types | grep -x SAT >/dev/null
"$cli" catalogue brands --search elw | grep -x elWron >/dev/null
"$cli" catalogue models --search elWron | grep -E '^ +[0-9]+ +SAT +elWron +elWron$'
"$cli" catalogue xref 1005 | grep -E '^Self +1005$'
fails "models match" "$cli" slots set SAT RM
"$cli" slots set SAT elWron

# A writer waits a few seconds for another, then gives up with message 58.
flock "$home/VantroIR.lock" sleep 8 &
holder=$!
sleep 0.5
fails "already running" "$cli" slots set SAT elWron
wait "$holder"

# learned.dat cannot be written: the remote is programmed, the command fails.
mkdir "$home/data/learned.dat"
fails "not saved" "$cli" program
rmdir "$home/data/learned.dat"
"$cli" program | grep -E '^programmed [0-9]+ bytes'
# The same remote programmed again is stored in the history once. Its
# progress, written into a file, is one line per stage and no bar.
"$cli" program >/dev/null 2>"$home/progress.txt"
test "$("$cli" history list | wc -l)" -eq 1
grep -x 'transfer: 100%' "$home/progress.txt"
if grep -q $'\r' "$home/progress.txt"; then exit 1; fi
test "$(grep -c '^transfer: ' "$home/progress.txt")" -le 4
# On a terminal the bar is drawn in place.
script -qec "$cli program" /dev/null >"$home/terminal.txt"
grep -qF $'\r[########################################] 100%' "$home/terminal.txt"
if grep -q '^transfer: ' "$home/terminal.txt"; then exit 1; fi
"$cli" slots set TV ""
# AUX holds a learned key: restoring asks first.
fails "learned keys" "$cli" history restore 0
"$cli" history restore 0 --yes | grep -E '^TV +code "1005"'

# Undo and redo over the kept remote: back to the emptied TV slot and forward.
"$cli" slots undo | grep -E '^TV +code "" '
"$cli" slots redo | grep -E '^TV +code "1005"'
"$cli" slots code --key 2 --slot TV PID0001 4 9 >/dev/null
"$cli" slots show --keys TV | grep -E '^ +2 .*PID0001 4 9 0$'
"$cli" slots undo >/dev/null
"$cli" slots redo >/dev/null
fails "nothing to redo" "$cli" slots redo
"$cli" slots undo >/dev/null

# Only learned codes are uploaded (message 23 for a catalogue slot).
fails "learned" "$cli" upload --slot TV

rm "$home/edited-remote.dat"
"$cli" slots identify | tee "$home/identified.txt"
grep -E '^TV +code "1005" .*coded keys [1-9]' "$home/identified.txt"
grep -E '^SAT +code "[0-9]+" .*model "elWron".*coded keys [1-9]' "$home/identified.txt"
grep -E '^AUX .*origin learned codes, coded keys 1, learned keys 1' "$home/identified.txt"
# The learned key kept its own name through the read-back.
"$cli" slots show --keys AUX | grep -E '^ +1 .*Mine'

# Protocols and render's parameter check.
"$cli" protocols --json | grep '"pid": "PID0001"' >/dev/null
"$cli" protocols | grep -E '^PID0001 .*F:8b\(0\.\.255\).*; storable$'
fails "missing F" "$cli" render PID0001 1 2
fails "out of range 0..255" "$cli" render PID0001 1 2 256

# Batch lines nested too deeply or too long get an error line each, and the
# lines after them their answers.
batch=$({
  printf '%*s\n' 100000 '' | tr ' ' '['
  head -c 3000000 /dev/zero | tr '\0' 1
  echo
  echo '{"id":3,"durations":[9000,-4500,560]}'
} | "$cli" identify --batch) && status=0 || status=$?
test "$status" -eq 3
test "$(wc -l <<<"$batch")" -eq 3
grep -F '{"id":null,"line":1,"error":"nested deeper than' <<<"$batch"
grep -F '{"id":null,"line":2,"error":"longer than' <<<"$batch"
grep -F '{"id":3,"carrier":null,"candidates":' <<<"$batch"
# Exit codes of a batch, for both verbs: 0 every line identified, 1 some
# signal not identified, 3 some line malformed (also beside an unidentified one).
known=$("$cli" render PID0001 4 251 8 --json | sed 's/^{/{"id":1,/')
unknown='{"id":2,"durations":[300,-300,300]}'
malformed='{"id":3,"durations":"none"}'
while read -r verb lines want; do
  status=0
  for l in ${lines//,/ }; do printf '%s\n' "${!l}"; done | "$cli" "$verb" --batch >/dev/null ||
    status=$?
  test "$status" -eq "$want" || { echo "$verb --batch ($lines): exit $status, not $want" >&2; exit 1; }
done <<'LINES'
identify known 0
identify known,unknown 1
identify unknown,malformed 3
learn known 0
learn unknown 1
learn known,malformed 3
LINES

# No update server here: both update verbs say so and fail, and never that
# the data are up to date.
printf '[Server]\naddress=http://127.0.0.1:9\n' >>"$home/config.ini"
fails "could not be reached" "$cli" update check
fails "could not be reached" "$cli" update run
if "$cli" update run 2>&1 | grep -F "up to date"; then exit 1; fi
