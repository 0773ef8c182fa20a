#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists the source files of the tree (as git tracks it) whose first lines lack
# "SPDX-License-Identifier: MIT": code, build files, scripts and their
# templates. Data, documents and the Debian packaging (debian/copyright names
# its licence for all of it) are left out. Code of another project kept in the
# tree (the folders named below) keeps its own licence and
# must name it by an SPDX line. Exits 1 when it lists any.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

is_source() {
  case $1 in
    debian/* | tests/data/* | fuzz/corpus/* | */package-lock.json | LICENSE | *.md | *.png | *.gif | *.txt.in) return 1 ;;
    *.cpp | *.h | *.c | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.sh | *.mjs | *.js | *.html | *.css | *.in | *.map | *.dict) return 0 ;;
  esac
  # Scripts without an extension: anything that starts with #!.
  [ "$(head -c 2 "$1")" = '#!' ]
}

# Folders of another project's code, each under its own licence.
is_vendored() {
  case $1 in
    hosts/web/kissfft/*) return 0 ;;
  esac
  return 1
}

missing=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  is_source "$file" || continue
  if is_vendored "$file"; then
    head -n 8 "$file" | grep -q 'SPDX-License-Identifier: ' || { printf '%s\n' "$file"; missing=1; }
    continue
  fi
  if ! head -n 5 "$file" | grep -q 'SPDX-License-Identifier: MIT'; then
    printf '%s\n' "$file"
    missing=1
  fi
done < <(git ls-files -z)
exit "$missing"
