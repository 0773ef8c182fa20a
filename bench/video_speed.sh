#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How fast `brandolis render` writes an MP4 with the defaults (the automatic
# scale), against: the same at --scale 1 (every pixel drawn, the old
# default), the way to the same file through a pipe into the ffmpeg program
# with the same settings (x264 veryfast at CRF 18, AAC at 192 kb/s,
# faststart), and ffmpeg's own showcqt visualiser into the same encoder
# settings: 60 s of audio (BRANDOLIS_BENCH_SECONDS) at 1920x1080 and 30 fps.
# And the floor: the same frames, drawn once beforehand into a y4m file (5.6 GB
# at 60 s, in TMPDIR), encoded by the ffmpeg program with render's settings
# (a fixed keyframe every 2 s, a look ahead on one slice per 128 pixels of the
# shorter side, up to the processors): what x264 alone takes on this picture,
# which no render into it can beat.
# They run in turn, three times each; the medians are the figures, with each
# one's peak memory.
# Usage: bench/video_speed.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
host=$build/host/brandolis
seconds=${BRANDOLIS_BENCH_SECONDS:-60}
[ -x "$host" ] || { echo "no brandolis in $build/host; build it first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "the pipe needs the ffmpeg program" >&2; exit 1; }
echo "$(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) processors for this run (taskset narrows them)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Pink noise, loud enough to keep the fire high, as a 16-bit stereo WAV file.
ffmpeg -v error -f lavfi -i "anoisesrc=color=pink:amplitude=0.5:sample_rate=44100:duration=$seconds" \
  -ac 2 -c:a pcm_s16le "$work/audio.wav"
picture=(--size 1920x1080 --fps 30)
"$host" render "$work/audio.wav" "${picture[@]}" -o "$work/frames.y4m"

one_command() { "$host" render "$work/audio.wav" "${picture[@]}" -o "$work/one.mp4"; }
scale_1() { "$host" render "$work/audio.wav" "${picture[@]}" --scale 1 -o "$work/scale_1.mp4"; }
showcqt() {
  ffmpeg -v error -y -i "$work/audio.wav" -filter_complex "[0:a]showcqt=s=1920x1080:r=30,format=yuv420p[v]" \
    -map "[v]" -map 0:a -c:v libx264 -preset veryfast -crf 18 -c:a aac -b:a 192k "$work/showcqt.mp4"
}
pipe() {
  "$host" render "$work/audio.wav" "${picture[@]}" -o - |
    ffmpeg -v error -y -f yuv4mpegpipe -i - -i "$work/audio.wav" -map 0:v -map 1:a \
      -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -movflags +faststart "$work/pipe.mp4"
}

lookahead=$(( $(nproc) < 1080 / 128 ? $(nproc) : 1080 / 128 ))
frames_only() {
  ffmpeg -v error -y -i "$work/frames.y4m" -i "$work/audio.wav" -map 0:v -map 1:a -c:v libx264 -preset veryfast \
    -crf 18 -g 60 -keyint_min 60 -sc_threshold 0 -flags +cgop \
    -x264-params "lookahead-threads=$lookahead" -c:a aac -b:a 192k -movflags +faststart \
    "$work/frames_only.mp4"
}

ways=(one_command scale_1 pipe frames_only showcqt)
declare -A times peak
for run in 1 2 3; do
  for way in "${ways[@]}"; do
    export -f "$way"
    export host work lookahead
    start=$(date +%s%N)
    # GNU time's peak is the largest process's: for the pipe, the larger end.
    kb=$( { /usr/bin/time -f '%M' bash -c "picture=(${picture[*]}); $way" >/dev/null; } 2>&1 | tail -n 1)
    end=$(date +%s%N)
    times[$way]+="$((end - start)) "
    peak[$way]=$kb
    awk -v way="$way" -v run="$run" -v ns="$((end - start))" 'BEGIN { printf "run %d, %s: %.2f s\n", run, way, ns / 1e9 }'
  done
done
printf '\n%-12s %10s %12s %10s %8s %10s\n' "way" "median s" "x real time" "frames/s" "MB" "peak MB"
for way in "${ways[@]}"; do
  median=$(tr ' ' '\n' <<<"${times[$way]}" | grep . | sort -n | sed -n 2p)
  file=$work/one.mp4
  case $way in pipe) file=$work/pipe.mp4 ;; showcqt) file=$work/showcqt.mp4 ;; frames_only) file=$work/frames_only.mp4 ;; scale_1) file=$work/scale_1.mp4 ;; esac
  awk -v way="$way" -v s="$seconds" -v ns="$median" -v bytes="$(stat -c %s "$file")" -v kb="${peak[$way]}" 'BEGIN {
    printf "%-12s %10.2f %12.2f %10.1f %8.1f %10.0f\n", way, ns / 1e9, s / (ns / 1e9), s * 30 / (ns / 1e9), bytes / 1e6, kb / 1024 }'
done
