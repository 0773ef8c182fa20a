#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU time per frame of VLC with the fire at 1280x720 and 30 fps against
# VLC's own visual spectrum at the same size, side by side in one run, over
# 20 s (BRANDOLIS_BENCH_SECONDS) of loud pink noise.
# Usage: bench/vlc_visualisation.sh [BUILD_DIR]; the build needs -DBRANDOLIS_BENCHMARKS=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
seconds=${BRANDOLIS_BENCH_SECONDS:-20}
bench=$build/bench/brandolis_vlc_bench
[ -x "$bench" ] || { echo "no $bench: configure with -DBRANDOLIS_BENCHMARKS=ON and build brandolis_vlc_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -f lavfi -i "anoisesrc=color=pink:amplitude=0.5:duration=$seconds" -ac 2 -ar 44100 "$work/noise.wav"
# VLC probes for a Wayland display, which wants a runtime directory.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
TMPDIR=$work "$bench" "$build/vlc" "$build/module/brandolis.so" "$work/noise.wav" "$seconds"
