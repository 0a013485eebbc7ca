#!/usr/bin/env bash
# Formats every C++ source of the repository with the pinned clang-format-14
# and the repository's .clang-format.
#   format.sh           rewrite the files in place
#   format.sh --check   change nothing; list the files that differ and fail
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^fuzz/corpus/' |
  while read -r f; do [ -f "$f" ] && echo "$f"; done)
if [ "${1:-}" = "--check" ]; then
  # One clang-format per half of the files (not one per file: starting it
  # 400 times took most of a minute); each differing line is reported as
  # "<file>:<line>:<col>: error: code should be clang-formatted".
  report=$(printf '%s\0' "${files[@]}" |
    xargs -0 -n $(((${#files[@]} + 1) / 2)) -P 2 "$formatter" --dry-run --Werror 2>&1) || true
  mapfile -t bad < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u)
  if ((${#bad[@]})); then
    printf 'needs formatting: %s\n' "${bad[@]}"
    echo "run scripts/format.sh to fix" >&2
    exit 1
  fi
  if grep -q . <<<"$report"; then
    # Anything else clang-format said (a file it cannot read, say) fails too.
    printf '%s\n' "$report" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files clean"
else
  "$formatter" -i "${files[@]}"
fi
