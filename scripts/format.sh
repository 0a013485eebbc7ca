#!/usr/bin/env bash
# Formats every C++ source of the repository with the pinned clang-format-14
# and the repository's .clang-format.
#   format.sh           rewrite the files in place
#   format.sh --check   change nothing; list the files that differ and fail
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^fuzz/corpus/')
if [ "${1:-}" = "--check" ]; then
  bad=0
  for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    if ! "$formatter" --dry-run --Werror "$f" >/dev/null 2>&1; then
      echo "needs formatting: $f"; bad=1
    fi
  done
  if [ "$bad" -ne 0 ]; then echo "run scripts/format.sh to fix" >&2; exit 1; fi
  echo "format: ${#files[@]} files clean"
else
  "$formatter" -i "${files[@]}"
fi
