#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The GIF's per-frame palettes: ours (median cut, no dithering) against
# libavfilter's palettegen and paletteuse with a palette of its own for every
# frame (stats_mode=single, new=1), dithered as it does by default and not at
# all. Each GIF is measured by its size and by its PSNR against the true
# colours of every frame (render's PNG of that frame). A fire with the
# default colours and one of a custom colour, over a picture and without.
# Usage: bench/gif_palettes.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
host=$build/host/brandolis
[ -x "$host" ] || { echo "no brandolis in $build/host; build it first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "the comparison needs the ffmpeg program" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=${BRANDOLIS_BENCH_FRAMES:-60}
fps=25
seconds=$(awk -v f="$frames" -v r="$fps" 'BEGIN { print f / r }')

# A picture for the background: a smooth gradient with many colours.
ffmpeg -v error -f lavfi -i "gradients=s=320x240:n=3:seed=7" -frames:v 1 "$work/picture.png"

psnr_of() {  # GIF, the folder of true frames: the mean PSNR over all frames
  ffmpeg -v info -i "$1" -framerate $fps -i "$2/%04d.png" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}

printf '%-22s %-22s %10s %10s\n' "fire" "palette" "bytes" "PSNR dB"
for variant in default colour background; do
  extra=()
  case $variant in
    colour) extra=(--colour 40,160,255) ;;
    background) extra=(--background "$work/picture.png") ;;
  esac
  args=(--size 320x240 --fps $fps --seconds "$seconds" "${extra[@]}")
  truth=$work/$variant
  mkdir -p "$truth"
  for ((k = 0; k < frames; k++)); do
    "$host" render "${args[@]}" --frame $k -o "$truth/$(printf %04d $k).png"
  done
  "$host" render "${args[@]}" -o "$work/ours.gif"
  printf '%-22s %-22s %10d %10s\n' "$variant" "ours (median cut)" "$(stat -c %s "$work/ours.gif")" \
    "$(psnr_of "$work/ours.gif" "$truth")"
  for dither in sierra2_4a none; do
    ffmpeg -v error -y -framerate $fps -i "$truth/%04d.png" \
      -lavfi "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=$dither" \
      "$work/lavfi.gif"
    printf '%-22s %-22s %10d %10s\n' "$variant" "libavfilter $dither" "$(stat -c %s "$work/lavfi.gif")" \
      "$(psnr_of "$work/lavfi.gif" "$truth")"
  done
done
