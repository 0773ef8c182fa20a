#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU time per frame of the OBS source at 1920x1080 (scale 1 and the default
# scale) against OBS's own Color Source, in OBS's core on a private Xvfb.
# Usage: bench/obs_source.sh [BUILD_DIR]; the build needs -DBRANDOLIS_BENCHMARKS=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
bench=$build/bench/brandolis_obs_bench
[ -x "$bench" ] || { echo "no $bench: configure with -DBRANDOLIS_BENCHMARKS=ON and build brandolis_obs_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Pink noise, loud enough to keep the fire high.
ffmpeg -loglevel error -f lavfi -i "anoisesrc=color=pink:amplitude=0.5:duration=20" -ac 2 -ar 48000 "$work/noise.wav"
libdir=$(pkg-config --variable=libdir libobs)
prefix=$(pkg-config --variable=prefix libobs)
"$root/tests/hosts/obs/under_xvfb.sh" "$bench" "$build/obs/brandolis-obs.so" "$root/hosts/obs/data" \
  "$libdir/obs-plugins" "$prefix/share/obs/obs-plugins" "$work/noise.wav"
