#!/usr/bin/env bash
# Writers of the own database side by side: `mydb import` next to
# `slots mydb-add`, and two imports at once, in rounds. Every command that
# says it added an entry must leave it in the database.
#   cli_import_writers.sh <rctools-cli> <staged data folder> [rounds]
set -euo pipefail
cli=$1
data=$2
rounds=${3:-12}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir "$home/data" "$home/in"
cp "$data"/* "$home/data/"
rm -f "$home/data/MyDatabase.dat"
export RCTOOLS_HOME=$home RCTOOLS_DEVICE=simulated XDG_RUNTIME_DIR=$home

# One .ir file per import, each with codes of its own (no duplicates).
irfile() {  # irfile <path> <n>
  local hex
  hex=$(printf '%02X' "$1")
  printf 'Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\nprotocol: NEC\naddress: %s 00 00 00\ncommand: 01 00 00 00\n#\nname: Mute\ntype: parsed\nprotocol: NEC\naddress: %s 00 00 00\ncommand: 02 00 00 00\n' \
    "$hex" "$hex" >"$2"
}

"$cli" slots set TV 1005 >/dev/null
expected=0
for ((r = 1; r <= rounds; r++)); do
  irfile $((3 * r)) "$home/in/a$r.ir"
  irfile $((3 * r + 1)) "$home/in/b$r.ir"
  irfile $((3 * r + 2)) "$home/in/c$r.ir"
  "$cli" mydb import "$home/in/a$r.ir" --brand A --type TV --yes >"$home/a.log" 2>&1 &
  a=$!
  "$cli" mydb import "$home/in/b$r.ir" --brand B --type TV --yes >"$home/b.log" 2>&1 &
  b=$!
  "$cli" slots mydb-add --slot TV --device TV --brand Own --model "M$r" --yes >"$home/m.log" 2>&1 &
  m=$!
  "$cli" mydb import "$home/in/c$r.ir" --brand C --type TV --yes >"$home/c.log" 2>&1 || true
  wait "$a" || true
  wait "$b" || true
  wait "$m" || true
  for log in a b c; do
    if grep -q '1 remotes added' "$home/$log.log"; then expected=$((expected + 1)); fi
  done
  if ! grep -qi 'already running\|error\|fail' "$home/m.log"; then expected=$((expected + 1)); fi
done

count=$("$cli" mydb list | grep -cE '^[0-9]+ +TV ' || true)
echo "entries: $count, reported added: $expected"
test "$expected" -ge $((rounds * 3))
test "$count" -eq "$expected"
