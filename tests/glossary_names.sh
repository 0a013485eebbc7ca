#!/usr/bin/env bash
# Every type name kept from the file formats' vocabulary (T and a capital:
# TCurrCodeInfo, TWaveSpit, ...) declared under src/ or tools/ is explained in
# the glossary of docs/architecture.md.
#   glossary_names.sh <source dir>
set -euo pipefail
cd "$1"
missing=0
for name in $(grep -rhoE '\b(struct|class|using|enum) +T[A-Z][A-Za-z0-9_]+' src tools |
                awk '{print $NF}' | sort -u); do
  if ! grep -qF "\`$name\`" docs/architecture.md; then
    echo "not in the glossary of docs/architecture.md: $name"
    missing=1
  fi
done
exit "$missing"
