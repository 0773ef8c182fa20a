#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C++ file of ours as clang-format lays it out with the tree's
# .clang-format: lists the files it would change, with the command that
# formats them. Code kept from another project is left as it came.
# Usage: check_format.sh ROOT [CLANG_FORMAT]
set -euo pipefail
root=$(realpath "$1")
format=${2:-clang-format}
cd "$root"
# Without the formatter the check cannot be made: skipped (77), saying so.
command -v "$format" >/dev/null || { echo "skipped: $format is missing (apt-get install clang-format)"; exit 77; }
[ -f .clang-format ] || { echo "$root has no .clang-format" >&2; exit 1; }

files=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  case $file in
    hosts/web/kissfft/*) continue ;;
  esac
  files+=("$file")
done < <(git ls-files -z -- 'include/*' 'module/*' 'fire/*' 'settings/*' 'hosts/*' 'tests/*' 'bench/*' 'fuzz/*' |
  grep -zE '\.(c|cc|cpp|h|hpp)$')

unformatted=()
for file in "${files[@]}"; do
  "$format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted as .clang-format says (${#unformatted[@]} of ${#files[@]} files):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "format them with:" >&2
  echo "  $format -i ${unformatted[*]}" >&2
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
