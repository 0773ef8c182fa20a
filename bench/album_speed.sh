#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How much an album gains from rendering several songs at once: 8 songs
# (BRANDOLIS_BENCH_SONGS) of 60 s (BRANDOLIS_BENCH_SECONDS) of pink noise at
# 1920x1080 and 30 fps into MP4s, once with -j 1 (one after another) and once
# with the default -j, each with the peak of the memory all its processes
# hold together (their resident sets summed, every 0.2 s).
# Usage: bench/album_speed.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
host=$build/host/brandolis
songs=${BRANDOLIS_BENCH_SONGS:-8}
seconds=${BRANDOLIS_BENCH_SECONDS:-60}
[ -x "$host" ] || { echo "no brandolis in $build/host; build it first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "the songs are made with the ffmpeg program" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=()
for i in $(seq 1 "$songs"); do
  ffmpeg -v error -f lavfi -i "anoisesrc=color=pink:amplitude=0.5:sample_rate=44100:duration=$seconds:seed=$i" \
    -ac 2 -c:a pcm_s16le "$work/song$i.wav"
  inputs+=("$work/song$i.wav")
done

# The resident set of a process and all its descendants, in kB.
tree_rss() {
  local pid=$1 total=0 child
  total=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
    total=$((total + $(tree_rss "$child")))
  done
  echo "$total"
}

# album NAME [OPTIONS]: prints the seconds it took and the peak in MB.
album() {
  local name=$1 peak=0 now start end
  shift
  rm -rf "$work/out"
  start=$(date +%s%N)
  "$host" render "${inputs[@]}" -o "$work/out/" --size 1920x1080 --fps 30 "$@" 2>"$work/$name.log" &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    now=$(tree_rss "$pid")
    [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.2
  done
  wait "$pid"
  end=$(date +%s%N)
  awk -v name="$name" -v ns="$((end - start))" -v kb="$peak" -v songs="$songs" -v s="$seconds" 'BEGIN {
    printf "%-16s %10.1f %14.2f %10.0f\n", name, ns / 1e9, songs * s / (ns / 1e9), kb / 1024 }'
  tail -n 1 "$work/$name.log" >&2
}

echo "$(nproc) cores; $songs songs of $seconds s at 1920x1080, 30 fps"
printf '%-16s %10s %14s %10s\n' "album" "seconds" "x real time" "peak MB"
album "-j 1" -j 1
album "default -j" 
