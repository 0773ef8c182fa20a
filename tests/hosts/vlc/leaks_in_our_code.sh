#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a program built with AddressSanitizer that plays through libvlc and
# fails on each leak in our own code. VLC unloads its own plugins before the
# leak checker looks, so what they keep to the end (option strings, module
# descriptions) cannot be named; our plugin stays mapped in a sanitized build,
# so a leak is ours when any frame of its stack lies in our source folders.
# Memory errors and undefined behaviour end the program as ever.
#   leaks_in_our_code.sh SOURCE_ROOT LOG PROGRAM [ARGS...]
set -uo pipefail
root=$1 log=$2
shift 2
export LSAN_OPTIONS="exitcode=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$@" >"$log" 2>&1
status=$?
awk -v ours="$root/(hosts|fire|module|settings)/" '
  function close_report() {
    if (inside) { total++; if (mine) { found++; printf "%s\n", report } }
    inside = 0
  }
  /^(Direct|Indirect) leak of/ { close_report(); report = $0 "\n"; inside = 1; mine = 0; next }
  inside && /^    #[0-9]+ / { report = report $0 "\n"; if ($0 ~ ours) mine = 1; next }
  inside { close_report() }
  END {
    close_report()
    printf "LeakSanitizer: %d leaks in our code, %d inside VLC and its plugins\n", found, total - found
    exit found > 0
  }' "$log"
leaks=$?
[ "$status" -eq 0 ] || { echo "the program failed (exit $status); its output is in $log"; tail -20 "$log"; exit 1; }
exit $leaks
