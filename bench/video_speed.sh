#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How fast `brandolis render` writes an MP4 with the defaults, against the way
# to the same file through a pipe into the ffmpeg program with the same
# settings (x264 veryfast at CRF 18, AAC at 192 kb/s, faststart): 60 s of
# audio (BRANDOLIS_BENCH_SECONDS) at 1920x1080 and 30 fps. The two run in
# turn, three times each; the medians are the figures.
# Usage: bench/video_speed.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
host=$build/host/brandolis
seconds=${BRANDOLIS_BENCH_SECONDS:-60}
[ -x "$host" ] || { echo "no brandolis in $build/host; build it first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "the pipe needs the ffmpeg program" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Pink noise, loud enough to keep the fire high, as a 16-bit stereo WAV file.
ffmpeg -v error -f lavfi -i "anoisesrc=color=pink:amplitude=0.5:sample_rate=44100:duration=$seconds" \
  -ac 2 -c:a pcm_s16le "$work/audio.wav"
picture=(--size 1920x1080 --fps 30)

one_command() { "$host" render "$work/audio.wav" "${picture[@]}" -o "$work/one.mp4"; }
pipe() {
  "$host" render "$work/audio.wav" "${picture[@]}" -o - |
    ffmpeg -v error -y -f yuv4mpegpipe -i - -i "$work/audio.wav" -map 0:v -map 1:a \
      -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -movflags +faststart "$work/pipe.mp4"
}

declare -A times
for run in 1 2 3; do
  for way in one_command pipe; do
    start=$(date +%s%N)
    "$way"
    end=$(date +%s%N)
    times[$way]+="$((end - start)) "
    awk -v way="$way" -v run="$run" -v ns="$((end - start))" 'BEGIN { printf "run %d, %s: %.2f s\n", run, way, ns / 1e9 }'
  done
done
printf '\n%-12s %10s %12s %10s %8s\n' "way" "median s" "x real time" "frames/s" "MB"
for way in one_command pipe; do
  median=$(tr ' ' '\n' <<<"${times[$way]}" | grep . | sort -n | sed -n 2p)
  file=$work/one.mp4
  [ "$way" = pipe ] && file=$work/pipe.mp4
  awk -v way="$way" -v s="$seconds" -v ns="$median" -v bytes="$(stat -c %s "$file")" 'BEGIN {
    printf "%-12s %10.2f %12.2f %10.1f %8.1f\n", way, ns / 1e9, s / (ns / 1e9), s * 30 / (ns / 1e9), bytes / 1e6 }'
done
