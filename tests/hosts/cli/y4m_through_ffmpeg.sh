#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The y4m stream as a real consumer reads it: ffmpeg's decode of the last frame
# must match the PNG of that frame, within what 4:2:0 chroma costs at the
# flames' edges.
set -euo pipefail
host=$1
for tool in ffmpeg compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(--size 96x64 --fps 10 --seconds 2)
"$host" render "${args[@]}" -o - >"$work/stream.y4m"
"$host" render "${args[@]}" -o "$work/expected.png" --frame 19
ffmpeg -loglevel error -i "$work/stream.y4m" -vf 'select=eq(n\,19)' -frames:v 1 -pix_fmt rgb24 "$work/decoded.png"
# compare prints "absolute (normalised)" and exits 1 when the images differ at all.
error=$(compare -metric RMSE "$work/expected.png" "$work/decoded.png" null: 2>&1 || true)
normalised=$(sed -E 's/.*\(([0-9.e+-]+)\).*/\1/' <<<"$error")
echo "RMSE of ffmpeg's decode against the PNG: $error"
awk -v e="$normalised" 'BEGIN { exit !(e < 0.03) }' || { echo "too far apart"; exit 1; }
