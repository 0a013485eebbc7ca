#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds, each from a scratch
# copy of its seed corpus (fuzz/corpus/<name>/), and fails on the first crash.
# The random seed is fixed (RCT_FUZZ_SEED, default 1) so that a failing run can
# be repeated exactly; longer runs with other seeds belong on a developer's
# machine, and what they find becomes a seed or a test.
#   usage: fuzz-smoke.sh <build-dir> [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz-smoke.sh <build-dir> [seconds]}
seconds=${2:-30}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

count=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer"); name=${name#fuzz_}
  mkdir -p "$scratch/$name"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$scratch/$name/"; fi
  echo "fuzz $name: ${seconds}s"
  "$fuzzer" -seed="${RCT_FUZZ_SEED:-1}" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$scratch/" \
      "$scratch/$name" >"$scratch/$name.log" 2>&1 || {
    tail -n 40 "$scratch/$name.log"
    echo "fuzz $name: FAILED" >&2
    exit 1
  }
  count=$((count + 1))
done
echo "fuzz: $count targets ran clean"
