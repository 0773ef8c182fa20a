#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `brandolis play` of a short clip, built with ThreadSanitizer: SDL's audio
# thread takes the samples from the playback feed while the frames read the
# window being heard. In a virtual X display with SDL's silent audio driver,
# whose thread calls the feed as a sound card would.
#   play_feed_under_tsan.sh SOURCE_ROOT PROGRAM
set -euo pipefail
root=$1 host=$2
command -v xvfb-run >/dev/null || { echo "skipped: xvfb-run is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two seconds of stereo noise as a 16-bit WAV file.
le() { local value=$1 bytes=$2 i; for ((i = 0; i < bytes; i++)); do printf "\\x$(printf %02x $(((value >> (8 * i)) & 255)))"; done; }
data=$((44100 * 2 * 4))
{
  printf 'RIFF'; le $((36 + data)) 4; printf 'WAVEfmt '; le 16 4; le 1 2; le 2 2; le 44100 4; le $((44100 * 4)) 4
  le 4 2; le 16 2; printf 'data'; le "$data" 4; head -c "$data" /dev/urandom
} >"$work/noise.wav"

timeout 120 "$root/tests/hosts/common/thread_sanitizer_run.sh" "$root" "$work/play.log" \
  xvfb-run -a -s "-screen 0 640x480x24" env SDL_AUDIODRIVER=dummy "$host" play "$work/noise.wav" --size 160x120
