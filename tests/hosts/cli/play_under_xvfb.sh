#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `brandolis play` in a virtual X display with SDL's silent audio driver: a
# screenshot taken while it runs must show fire, and it must end by itself;
# ended by a signal, it must leave nothing in the temporary directory.
set -euo pipefail
host=$1
for tool in xvfb-run xauth import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/session.sh" <<'SESSION'
set -u
host=$1 work=$2
SDL_AUDIODRIVER=dummy "$host" play --size 320x240 --frames 360 >"$work/play.log" 2>&1 &
play=$!
seen=0
for _ in $(seq 1 40); do
  sleep 0.25
  kill -0 "$play" 2>/dev/null || break
  import -window root "$work/shot.png" 2>/dev/null || continue
  brightest=$(convert "$work/shot.png" -format '%[fx:int(255*maxima.r)]' info:)
  if [ "$brightest" -ge 128 ]; then seen=1; break; fi
done
wait "$play"
status=$?
echo "play exited with $status; brightest red in the last screenshot: ${brightest:-none}"
[ "$status" -eq 0 ] || { cat "$work/play.log"; exit 1; }
[ "$seen" -eq 1 ] || { echo "the window never showed fire"; exit 1; }

# SIGINT and SIGTERM are a quit, the others end play at once: either way its
# settings directory goes. Job control gives play the signals' default
# actions, which a script's background job would otherwise not have for
# SIGINT and SIGQUIT.
set -m
ulimit -c 0
for signal in INT TERM HUP QUIT; do
  tmp=$work/tmp-$signal
  mkdir "$tmp"
  TMPDIR=$tmp SDL_AUDIODRIVER=dummy "$host" play --size 160x120 >"$work/play-$signal.log" 2>&1 &
  play=$!
  for _ in $(seq 1 100); do
    [ -z "$(ls -A "$tmp")" ] || break
    sleep 0.05
  done
  [ -n "$(ls -A "$tmp")" ] || { echo "play made no settings directory"; cat "$work/play-$signal.log"; exit 1; }
  kill -"$signal" "$play"
  wait "$play"
  status=$?
  left=$(ls -A "$tmp")
  echo "SIG$signal: play exited with $status${left:+, leaving $left}"
  [ -z "$left" ] || exit 1
done
SESSION

timeout 60 xvfb-run -a -s "-screen 0 640x480x24" bash "$work/session.sh" "$host" "$work"
