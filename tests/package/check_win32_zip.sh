#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The zip for Windows hosts as a user unpacks it: its four files, matching
# checksums, a README with the settings keys, the MIT licence, the texts with
# Windows line ends, and a DLL with a version resource that exports only
# QueryModule, imports only KERNEL32 and msvcrt, is an optimised build without
# symbols, and draws the worked examples under Wine through the Windows test
# host. CROSS is a cross build directory holding that test host and the
# stage's own (unstripped -O2) DLL to compare with.
set -euo pipefail
zip=$(realpath "$1") version=$2 cross=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
windres=${WINDRES:-i686-w64-mingw32-windres}
say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }
fail() { echo "check_win32_zip: $*" >&2; exit 1; }

# Wine headless in a prefix of this check's own, which the trap's wineserver
# -k names (never another run's).
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
unzip -q "$zip" -d "$scratch/unpacked"
folder=brandolis-$version-win32
files=$(cd "$scratch/unpacked" && find . -mindepth 1 | LC_ALL=C sort)
expected=$(printf './%s\n' "$folder" "$folder/LICENSE.txt" "$folder/README.txt" "$folder/SHA256SUMS.txt" "$folder/brandolis.dll")
[ "$files" = "$expected" ] || fail "the zip holds"$'\n'"$files"$'\n'"expected"$'\n'"$expected"
cd "$scratch/unpacked/$folder"

[ "$(cut -d' ' -f3 SHA256SUMS.txt | tr -d '\r' | LC_ALL=C sort | tr '\n' ' ')" = "LICENSE.txt README.txt brandolis.dll " ] ||
  fail "SHA256SUMS.txt does not list the DLL, the README and the licence"
sha256sum --strict --quiet -c SHA256SUMS.txt || fail "checksums do not match"

# Notepad on older Windows shows a file without carriage returns as one line.
for text in README.txt LICENSE.txt SHA256SUMS.txt; do
  [ "$(grep -c $'\r$' "$text")" = "$(wc -l <"$text")" ] || fail "$text lacks Windows line ends"
done
grep -q '^MIT License'$'\r''$' LICENSE.txt || fail "LICENSE.txt is not the MIT licence"
for text in "Version $version" '[Brandolis]' 'Red(0-255)=' 'Green(0-255)=' 'Blue(0-255)=' brandolis.dll; do
  grep -qF "$text" README.txt || fail "README.txt does not mention $text"
done

"$here/../win32/check_dll.sh" brandolis.dll
# What Explorer's Details tab shows: the version as numbers and as text.
resource=$("$windres" -i brandolis.dll -O rc 2>&1) || fail "the DLL's resources cannot be read: $resource"
IFS=. read -r major minor patch <<<"$version"
grep -q "^ FILEVERSION $major, $minor, $patch, 0$" <<<"$resource" || fail "the DLL's version resource lacks FILEVERSION $version:"$'\n'"$resource"
for value in "\"FileVersion\", \"$version\"" "\"ProductName\", \"Brandolis\"" '"OriginalFilename", "brandolis.dll"'; do
  grep -qF "VALUE $value" <<<"$resource" || fail "the DLL's version resource lacks $value"
done
headers=$("$objdump" -p brandolis.dll)
imports=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$headers" | sort -u | tr '\n' ' ')
[ "$imports" = "KERNEL32.DLL MSVCRT.DLL " ] || fail "the DLL imports $imports"

# Optimised and stripped: no symbols or debugging sections, and about the code
# size of the stage's -O2 build (an unoptimised build has five times as much).
grep -q 'symbols stripped' <<<"$headers" || fail "the DLL keeps its symbol table"
! "$objdump" -h brandolis.dll | grep -q '\.debug' || fail "the DLL has debugging sections"
text_size() { echo $((16#$("$objdump" -h "$1" | awk '$2 == ".text" {print $3}'))); }
ours=$(text_size brandolis.dll) stage=$(text_size "$cross/module/brandolis.dll")
[ "$ours" -le $((stage * 5 / 4)) ] || fail "the DLL has $ours bytes of code, the stage's -O2 build $stage"
say "brandolis.dll: $ours bytes of code (the stage's -O2 build: $stage)"

# The worked examples and the record, drawn by the zip's DLL: the test host
# loads the brandolis.dll beside it.
run=$scratch/run
mkdir "$run"
cp "$cross/tests/win32/brandolis_win32_tests.exe" brandolis.dll "$run/"
source "$here/../win32/wine_prefix.sh"
start_wine_prefix
cd "$run"
timeout --kill-after=10 300 wine brandolis_win32_tests.exe --gtest_filter='FireExamplesTest.*:RecordTest.*' \
  --gtest_brief=1 </dev/null || fail "the zip's DLL fails the Windows test host"
say "the zip's DLL draws the worked examples under Wine"
