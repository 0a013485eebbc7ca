#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds, each from a scratch
# copy of its seed corpus (fuzz/corpus/<name>/), two targets at a time, and
# fails when any of them crashes. A target first runs every seed, however long
# that takes, then mutates them until its seconds are up; each target's line
# gives both counts. The random seed is fixed (RCT_FUZZ_SEED,
# default 1) so that a failing run can be repeated exactly; longer runs with
# other seeds belong on a developer's machine, and what they find becomes a
# seed or a test.
#   usage: fuzz-smoke.sh <build-dir> [seconds] [targets at a time]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz-smoke.sh <build-dir> [seconds] [targets at a time]}
seconds=${2:-5}
parallel=${3:-${RCT_FUZZ_JOBS:-2}}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One target: its corpus copied, its run logged; the exit code is the fuzzer's.
run_one() {
  local fuzzer=$1 name
  name=$(basename "$fuzzer"); name=${name#fuzz_}
  mkdir -p "$scratch/$name"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$scratch/$name/"; fi
  if ! "$fuzzer" -seed="${RCT_FUZZ_SEED:-1}" -max_total_time="$seconds" -print_final_stats=0 \
      -artifact_prefix="$scratch/$name-" "$scratch/$name" >"$scratch/$name.log" 2>&1; then
    tail -n 40 "$scratch/$name.log"
    echo "fuzz $name: FAILED" >&2
    return 1
  fi
  local seeds runs
  seeds=$(sed -n 's/^#\([0-9]*\)[[:space:]]*INITED.*/\1/p' "$scratch/$name.log" | head -n 1)
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$scratch/$name.log" | tail -n 1)
  echo "fuzz $name: ${runs:-?} runs, ${seeds:-?} of them on the seeds"
}

count=0
failed=0
running=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  if ((running >= parallel)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "$fuzzer" &
  running=$((running + 1))
  count=$((count + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
if ((failed)); then
  echo "fuzz: a target failed (see above)" >&2
  exit 1
fi
echo "fuzz: $count targets ran clean"
