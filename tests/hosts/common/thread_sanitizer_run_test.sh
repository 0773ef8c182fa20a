#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The ThreadSanitizer runner's own check, on a fixture built with the
# sanitizer and the GLib and GStreamer wrappers: a data race written by hand
# fails the run and is shown, so the runner cannot quietly stop catching
# ours; an event read on one thread and freed on another, ordered by
# GStreamer's reference count alone (once a false alarm in the element's
# tests), passes.
#   thread_sanitizer_run_test.sh SOURCE_ROOT FIXTURE
set -uo pipefail
root=$1 fixture=$2
runner=$(cd "$(dirname "$0")" && pwd)/thread_sanitizer_run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# The fixture is in tests/hosts/: with tests/ as the source root, the runner
# takes its code for ours.
#   check MODE STATUS PATTERN...: the runner ends with STATUS, saying each.
check() {
  local mode=$1 want_status=$2 out status pattern
  shift 2
  out=$("$runner" "$root/tests" "$work/$mode.log" "$fixture" "$mode")
  status=$?
  for pattern in "$@"; do
    grep -qE "$pattern" <<<"$out" || { status="$status, not saying /$pattern/"; break; }
  done
  if [ "$status" != "$want_status" ]; then
    echo "runner on the fixture's $mode: exit $status; wanted exit $want_status"
    echo "$out" | tail -30
    failed=1
  else
    echo "runner on the fixture's $mode: $(tail -1 <<<"$out")"
  fi
}
check race 1 'data race .*thread_sanitizer_fixture\.cpp' '[1-9][0-9]* reports in our code'
check freed-by-replace 0 ' 0 reports in our code'
check freed-by-push 0 ' 0 reports in our code'
exit $failed
