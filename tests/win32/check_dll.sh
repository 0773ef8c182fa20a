#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# brandolis.dll must export exactly QueryModule, undecorated, and import only
# DLLs that every Windows installation has: no MinGW runtime.
set -euo pipefail
dll=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
headers=$("$objdump" -p "$dll")

grep -q '^Magic.*010b' <<<"$headers" || { echo "$dll is not a 32-bit PE image" >&2; exit 1; }

# The names in the export table's name pointer table, one per line.
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
               on && /^[ \t]*\[ *[0-9]+\]/ {print $NF; next}
               on {on = 0}' <<<"$headers" | sort)
if [ "$exports" != "QueryModule" ]; then
  echo "expected $dll to export only QueryModule, found:" >&2
  echo "${exports:-(nothing)}" >&2
  exit 1
fi

imports=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$headers" | sort -u)
allowed='^(KERNEL32|USER32|ADVAPI32|MSVCRT|UCRTBASE|API-MS-WIN-CRT-[A-Z0-9-]+|NTDLL)\.DLL$'
status=0
for name in $imports; do
  if ! grep -Eq "$allowed" <<<"$name"; then
    echo "$dll imports $name, which is not a system DLL" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1
echo "exports: $exports; imports: $(echo $imports)"
