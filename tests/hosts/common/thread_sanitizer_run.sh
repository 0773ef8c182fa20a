#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a program built with ThreadSanitizer and fails on each race in our own
# code. The system's libraries (GLib, GStreamer, Mesa) are not built with the
# sanitizer: their lock-free queues, thread pools and reference counts order
# what they hand between threads in ways it cannot see, so it also reports
# races wholly inside them. A report counts as ours when either access was
# made by our code (the innermost frame past the sanitizer's own is in one of
# our source folders); the others are counted and left to those libraries.
# Where a program can, it makes those libraries' locks and reference counts
# visible to the sanitizer (tests/hosts/gstreamer/thread_sanitizer_glib.cpp);
# thread_sanitizer_run_test.sh proves a race of ours is still caught.
# A program that exits 77 (skipped, saying why) makes the runner exit 77.
#   thread_sanitizer_run.sh SOURCE_ROOT LOG PROGRAM [ARGS...]
set -uo pipefail
root=$1 log=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
export G_SLICE=always-malloc  # GLib's slice allocator recycles blocks out of the sanitizer's sight
# GStreamer's own lock order (state, stream and object locks) is its design,
# not a deadlock of ours.
export TSAN_OPTIONS="halt_on_error=0 exitcode=0 detect_deadlocks=0 suppressions=$here/thread_sanitizer.supp${TSAN_OPTIONS:+ $TSAN_OPTIONS}"
"$@" >"$log" 2>&1
status=$?
awk -v ours="$root/(hosts|fire|module|settings)/" '
  /^WARNING: ThreadSanitizer:/ { report = $0 "\n"; inside = 1; access = 0; mine = 0; next }
  !inside { next }
  { report = report $0 "\n" }
  /^  .*(write|read|Write|Read) of size/ { access = 1; top = 1; next }
  /^  [A-Z]/ { access = 0 }
  access && top && /^    #[0-9]+ / {
    # The sanitizer'"'"'s own frames, and the wrappers that only tell it what a
    # library call means, are not where the access was made.
    if ($0 ~ /libtsan\.so|thread_sanitizer_glib\.cpp/) next
    top = 0
    if ($0 ~ ours) mine = 1
  }
  /^SUMMARY: ThreadSanitizer/ {
    inside = 0; total++
    if (mine) { found++; printf "%s\n", report }
  }
  END {
    printf "ThreadSanitizer: %d reports in our code, %d inside the system'"'"'s libraries\n", found, total - found
    exit found > 0
  }' "$log"
races=$?
[ "$status" -eq 77 ] && { echo "the program skipped: $(tail -3 "$log")"; exit 77; }
[ "$status" -eq 0 ] || { echo "the program failed (exit $status); its output is in $log"; tail -20 "$log"; exit 1; }
exit $races
