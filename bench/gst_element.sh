#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How many times faster than real time the GStreamer element draws: 60 s of
# audio (BRANDOLIS_BENCH_SECONDS) decoded from a WAV file, through the
# element at 1280x720 and 25 fps, into fakesink, at the element's default
# scale or BRANDOLIS_BENCH_SCALE. Three runs; the median is the figure.
# Usage: bench/gst_element.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${BRANDOLIS_BENCH_SECONDS:-60}
scale=${BRANDOLIS_BENCH_SCALE:+scale=$BRANDOLIS_BENCH_SCALE}
[ -f "$build/gst/libgstbrandolis.so" ] || { echo "no element in $build/gst; build it first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH=$build/gst GST_REGISTRY=$work/registry.bin

# Pink noise, loud enough to keep the fire high, as a 16-bit stereo WAV file.
gst-launch-1.0 -q audiotestsrc wave=pink-noise samplesperbuffer=22050 num-buffers=$((seconds * 2)) \
  ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! wavenc ! filesink location="$work/audio.wav"
gst-inspect-1.0 brandolis >/dev/null  # the registry is built outside the timing

pipeline=(filesrc location="$work/audio.wav" ! decodebin ! audioconvert ! brandolis $scale
  ! video/x-raw,width=1280,height=720,framerate=25/1 ! fakesink sync=false)
times=()
for run in 1 2 3; do
  start=$(date +%s%N)
  gst-launch-1.0 -q "${pipeline[@]}" >/dev/null
  end=$(date +%s%N)
  times+=($((end - start)))
  awk -v run="$run" -v ns="${times[-1]}" 'BEGIN { printf "run %d: %.2f s\n", run, ns / 1e9 }'
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
awk -v s="$seconds" -v ns="$median" 'BEGIN {
  printf "%d s of audio, %d frames of 1280x720, in %.2f s (median): %.1fx real time, %.0f frames/s\n",
    s, s * 25, ns / 1e9, s / (ns / 1e9), s * 25 / (ns / 1e9) }'
