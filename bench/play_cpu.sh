#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What `brandolis play` costs on a machine without a GPU: the CPU of play (and
# of the X server drawing for it) under Xvfb at 640x480, 1280x720 and
# 1920x1080, with the renderer play chooses by itself against SDL's OpenGL
# renderer on Mesa's llvmpipe. The built-in beat, SDL's silent audio driver,
# BRANDOLIS_BENCH_SECONDS (5) measured after a second's warm-up; one run.
# Usage: bench/play_cpu.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
host=$build/host/brandolis
seconds=${BRANDOLIS_BENCH_SECONDS:-5}
[ -x "$host" ] || { echo "no program at $host; build it first" >&2; exit 1; }
work=$(mktemp -d)
cleanup() {
  [ -n "${play_pid:-}" ] && kill "$play_pid" 2>/dev/null
  [ -n "${display_pid:-}" ] && kill "$display_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
display_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=dummy

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }  # user + system

# measure SIZE RENDERER: prints play's and the X server's share of one core, in %, and play's frame rate.
measure() {
  local renderer=$2 play_before x_before play_after x_after
  BRANDOLIS_PLAY_VERBOSE=1 BRANDOLIS_PLAY_TRACE="$work/trace" SDL_RENDER_DRIVER=$renderer \
    "$host" play --size "$1" 2>"$work/play.err" &
  play_pid=$!
  sleep 1
  play_before=$(cpu_ticks "$play_pid")
  x_before=$(cpu_ticks "$display_pid")
  local frames_before
  frames_before=$(wc -l <"$work/trace")
  sleep "$seconds"
  play_after=$(cpu_ticks "$play_pid")
  x_after=$(cpu_ticks "$display_pid")
  local frames_after
  frames_after=$(wc -l <"$work/trace")
  kill "$play_pid"
  wait "$play_pid" 2>/dev/null || true
  play_pid=
  local used
  used=$(sed -n 's/^brandolis: renderer \([^,]*\),.*/\1/p' "$work/play.err")
  awk -v p=$((play_after - play_before)) -v x=$((x_after - x_before)) -v t="$ticks" -v s="$seconds" \
    -v f=$((frames_after - frames_before)) -v used="$used" \
    'BEGIN { printf "%5.1f %% %6.1f %% %6.1f fps  (%s)", 100 * p / t / s, 100 * x / t / s, f / s, used }'
}

printf '%-10s | %-40s | %-40s\n' size "play's own choice: play, X server, rate" "OpenGL (llvmpipe): play, X server, rate"
for size in 640x480 1280x720 1920x1080; do
  printf '%-10s | %-40s | %-40s\n' "$size" "$(measure "$size" "")" "$(measure "$size" opengl)"
done
