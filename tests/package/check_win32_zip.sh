#!/usr/bin/env bash
# The zip for Windows hosts as a user unpacks it: its three files, matching
# checksums, a README with the settings keys, and a DLL that exports only
# QueryModule, imports only KERNEL32 and msvcrt, is an optimised build without
# symbols, and draws the worked examples under Wine through the Windows test
# host. CROSS is a cross build directory holding that test host and the
# stage's own (unstripped -O2) DLL to compare with.
set -euo pipefail
zip=$(realpath "$1") version=$2 cross=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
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
expected=$(printf './%s\n' "$folder" "$folder/README.txt" "$folder/SHA256SUMS.txt" "$folder/brandolis.dll")
[ "$files" = "$expected" ] || fail "the zip holds"$'\n'"$files"$'\n'"expected"$'\n'"$expected"
cd "$scratch/unpacked/$folder"

[ "$(cut -d' ' -f3 SHA256SUMS.txt | LC_ALL=C sort | tr '\n' ' ')" = "README.txt brandolis.dll " ] ||
  fail "SHA256SUMS.txt does not list the DLL and the README"
sha256sum --strict --quiet -c SHA256SUMS.txt || fail "checksums do not match"

# Notepad on older Windows shows a file without carriage returns as one line.
[ "$(grep -c $'\r$' README.txt)" = "$(wc -l <README.txt)" ] || fail "README.txt lacks Windows line ends"
for text in "Version $version" '[Brandolis]' 'Red(0-255)=' 'Green(0-255)=' 'Blue(0-255)=' brandolis.dll; do
  grep -qF "$text" README.txt || fail "README.txt does not mention $text"
done

"$here/../win32/check_dll.sh" brandolis.dll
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
timeout --kill-after=10 180 wineboot -i </dev/null >/dev/null 2>&1
cd "$run"
timeout --kill-after=10 300 wine brandolis_win32_tests.exe --gtest_filter='FireExamplesTest.*:RecordTest.*' \
  --gtest_brief=1 </dev/null || fail "the zip's DLL fails the Windows test host"
say "the zip's DLL draws the worked examples under Wine"
