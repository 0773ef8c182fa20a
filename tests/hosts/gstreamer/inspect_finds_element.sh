#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# gst-inspect-1.0 finds the element through GST_PLUGIN_PATH pointing at the
# build, and explains it: its type, class and origin, its pads with their
# limits, and both properties.
set -euo pipefail
plugin_dir=$1
module=$2
preload=${3:-}  # the sanitizers' runtimes, for a sanitized plugin
command -v gst-inspect-1.0 >/dev/null || { echo "gst-inspect-1.0 is missing (gstreamer1.0-tools)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/plugin_folder.sh"
hermetic_plugins "$work/plugins"  # the element alone
export GST_PLUGIN_PATH=$plugin_dir GST_REGISTRY=$work/registry.bin GST_REGISTRY_FORK=no
if [ -n "$preload" ]; then
  # gst-inspect-1.0 and the system's plugins are not ours to leak-check.
  export LD_PRELOAD=$preload ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
fi

out=$(gst-inspect-1.0 brandolis)
expect() { grep -qE "$1" <<<"$out" || { echo "gst-inspect-1.0 brandolis does not say: $1"; echo "$out"; exit 1; }; }
expect '^ +Klass +Visualization$'
expect '^ +Filename +'"$plugin_dir"'/libgstbrandolis.so$'
expect '^ +\+----GstBrandolis$'
expect 'String. Default: "brandolis0"'
expect '^ +Origin URL +[a-z]+://'
expect 'format: \{ \(string\)F32LE, \(string\)S16LE \}'
expect 'channels: \[ 1, 8 \]'
expect 'format: BGRx'
expect 'width: \[ 1, 7680 \]'
expect 'height: \[ 1, 4320 \]'
expect '^  module +: Path of the Brandolis module'
expect 'String. Default: "'"$(realpath "$module")"'"'
expect '^  settings +: Path of a settings file'
echo "gst-inspect-1.0 finds and explains brandolis"
