#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Where a 1080p video's time goes: `brandolis render` of 20 s of pink noise
# (BRANDOLIS_BENCH_SECONDS) at 1920x1080, 30 fps, into an MP4 with the
# defaults (extra arguments are added, e.g. --scale 1), sampled by perf at
# 999 Hz. Prints, for each thread that was busy, its CPU seconds and what
# they went on: the drawing thread (the module's drawFrame, the levels), the
# threads that make pictures (the upscale, libswscale's conversion), the
# encoding thread (x264's calls, the AAC encoder, the muxer) and x264's own.
# Usage: bench/render_profile.sh [BUILD_DIR] [RENDER_ARGS...]
set -euo pipefail
build=$(realpath "${1:-build}")
shift || true
host=$build/host/brandolis
seconds=${BRANDOLIS_BENCH_SECONDS:-20}
[ -x "$host" ] || { echo "no brandolis in $build/host; build it first" >&2; exit 1; }
command -v perf >/dev/null || { echo "needs perf (linux-perf)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -f lavfi -i "anoisesrc=color=pink:amplitude=0.5:sample_rate=44100:duration=$seconds" \
  -ac 2 -c:a pcm_s16le "$work/audio.wav"

start=$(date +%s%N)
perf record -q -F 999 -o "$work/perf.data" -- \
  "$host" render "$work/audio.wav" --size 1920x1080 --fps 30 -o "$work/out.mp4" "$@" 2>/dev/null
end=$(date +%s%N)
frames=$((seconds * 30))
awk -v ns="$((end - start))" -v frames="$frames" 'BEGIN {
  printf "%.2f s for %d frames: %.2f ms a frame\n\n", ns / 1e9, frames, ns / 1e6 / frames }'

# One line a sample: thread, symbol, library.
perf script -i "$work/perf.data" -F tid,ip,sym,dso 2>/dev/null |
  awk '{ sym = $3; sub(/\+0x[0-9a-f]+$/, "", sym); lib = $NF; gsub(/[()]/, "", lib); sub(/.*\//, "", lib)
         if (sym == "[unknown]") sym = "(" lib ")"; print $1 "\t" sym }' >"$work/samples"
# Threads by their samples, then each one's four busiest symbols.
cut -f1 "$work/samples" | sort | uniq -c | sort -rn | awk '$1 >= 200 { print $2, $1 }' |
  while read -r thread count; do
    awk -v t="$thread" -v n="$count" -v frames="$frames" 'BEGIN {
      printf "thread %s: %.2f s of CPU, %.2f ms a frame\n", t, n / 999, n / 999 * 1000 / frames }'
    awk -F '\t' -v t="$thread" '$1 == t { print $2 }' "$work/samples" | sort | uniq -c | sort -rn | head -n 4 |
      awk -v n="$count" '{ c = $1; $1 = ""; printf "    %5.1f%% %s\n", 100 * c / n, $0 }'
  done
