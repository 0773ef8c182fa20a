#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whether the element keeps the sound on time when it cannot draw every
# frame: playbin plays a song (6 s of pink noise, BRANDOLIS_BENCH_SECONDS)
# with the element as its visualisation at 7680x4320 and 240 fps
# (BRANDOLIS_BENCH_PICTURE), both sinks keeping to the clock. The sound has
# kept up when the song ends after its own length; the element's last QoS
# message tells the frames pushed and left out. Extra arguments go to the
# element, e.g. scale=1. Usage: bench/gst_overload.sh [BUILD_DIR] [PROPERTY=VALUE...]
set -euo pipefail
build=$(realpath "${1:-build}")
shift || true
seconds=${BRANDOLIS_BENCH_SECONDS:-6}
picture=${BRANDOLIS_BENCH_PICTURE:-width=7680,height=4320,framerate=240/1}
[ -f "$build/gst/libgstbrandolis.so" ] || { echo "no element in $build/gst; build it first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH=$build/gst GST_REGISTRY=$work/registry.bin

gst-launch-1.0 -q audiotestsrc wave=pink-noise samplesperbuffer=4410 num-buffers=$((seconds * 10)) \
  ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! wavenc ! filesink location="$work/audio.wav"
gst-inspect-1.0 brandolis >/dev/null  # the registry is built outside the timing

start=$(date +%s%N)
gst-launch-1.0 -m playbin uri="file://$work/audio.wav" flags=audio+vis vis-plugin="brandolis $*" \
  audio-sink="fakesink sync=true" \
  video-sink="capsfilter caps=video/x-raw,$picture ! fakesink sync=true qos=true" >"$work/messages.txt"
end=$(date +%s%N)
last=$(grep '"brandolis[0-9]*" (qos)' "$work/messages.txt" | tail -1 || true)
pushed=$(sed -n 's/.*processed=(guint64)\([0-9]*\).*/\1/p' <<<"$last")
dropped=$(sed -n 's/.*dropped=(guint64)\([0-9]*\).*/\1/p' <<<"$last")
awk -v s="$seconds" -v ns="$((end - start))" -v pushed="${pushed:-all}" -v dropped="${dropped:-0}" -v picture="$picture" 'BEGIN {
  printf "%d s of sound at %s played in %.2f s (%.1f%% over); frames pushed: %s, left out: %s\n",
    s, picture, ns / 1e9, (ns / 1e9 / s - 1) * 100, pushed, dropped }'
