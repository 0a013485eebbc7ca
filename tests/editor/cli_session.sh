#!/usr/bin/env bash
# A scripted rctools-cli session on the simulated remote, in a fresh
# application folder: a key learned (the demo signal) as the first command,
# two slots set (a code number, a model search), the image programmed, then,
# with the kept edit gone, the slots read back.
#   cli_session.sh <rctools-cli> <staged data folder>
set -euo pipefail
cli=$1
data=$2

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir "$home/data"
cp "$data"/* "$home/data/"
export RCTOOLS_HOME=$home RCTOOLS_DEVICE=simulated

"$cli" slots learn --key 1 --slot AUX --timeout 10
"$cli" slots set TV 1005
"$cli" slots set SAT elWron
"$cli" program | grep -E '^programmed [0-9]+ bytes'
rm "$home/edited-remote.dat"
"$cli" slots identify | tee "$home/identified.txt"
grep -E '^TV +code "1005" .*coded keys [1-9]' "$home/identified.txt"
grep -E '^SAT +code "[0-9]+" .*model "elWron".*coded keys [1-9]' "$home/identified.txt"
grep -E '^AUX .*coded keys 1,' "$home/identified.txt"
