#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The format check on a small tree with the project's .clang-format: a file
# laid out otherwise is named with the command that fixes it, code kept from
# another project is not, and the tree passes once that command has run.
# Usage: check_format_test.sh ROOT [CLANG_FORMAT]
set -euo pipefail
root=$(realpath "$1")
format=${2:-clang-format}
check=$root/tests/check_format.sh
command -v "$format" >/dev/null || { echo "skipped: $format is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q .
cp "$root/.clang-format" .
mkdir -p fire hosts/cli hosts/web/kissfft
printf '// SPDX-License-Identifier: MIT\nint tidy(int a) { return a + 1; }\n' >fire/tidy.cpp
printf '// SPDX-License-Identifier: MIT\nint  untidy( int a ){return a+1;}\n' >hosts/cli/untidy.cpp
printf 'int  kept( int a ){return a+1;}\n' >hosts/web/kissfft/kept.c
git add -A

if "$check" "$work" "$format" >out.txt 2>&1; then
  echo "FAIL: the check passed a tree with an unformatted file" >&2
  cat out.txt >&2
  exit 1
fi
grep -q '^  hosts/cli/untidy.cpp$' out.txt || { echo "FAIL: the unformatted file is not named" >&2; cat out.txt >&2; exit 1; }
if grep -q 'tidy.cpp\|kept.c' <(grep -v untidy out.txt); then
  echo "FAIL: a formatted or kept file is named" >&2
  cat out.txt >&2
  exit 1
fi
fix=$(grep -A1 '^format them with:' out.txt | tail -1)
eval "$fix"
"$check" "$work" "$format" >/dev/null || { echo "FAIL: the printed command did not make the tree pass" >&2; exit 1; }
echo "the check names the unformatted file, and its command fixes it"
