#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command with OBS's core on a display of its own: a private Xvfb on a
# free display number, Mesa's software OpenGL, and a private HOME, since
# libobs keeps its configuration there.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb is missing (xvfb)"; exit 77; }
scratch=$(mktemp -d)
fifo=$scratch/display
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$fifo" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
read -r -t 20 number <"$fifo" || { echo "Xvfb did not start:"; cat "$scratch/xvfb.log"; exit 1; }
export DISPLAY=:$number HOME=$scratch LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=x11
# libobs, Mesa and the X libraries keep blocks until exit that are theirs,
# not ours; memory errors still end the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
status=0
"$@" || status=$?
exit "$status"
