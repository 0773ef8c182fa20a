#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` into a scratch prefix: the element lands in
# <prefix>/<libdir>/gstreamer-1.0, finds the installed module by itself, and
# draws with it.
set -euo pipefail
build=$1
preload=${2:-}  # the sanitizers' runtimes, for a sanitized plugin
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 is missing (gstreamer1.0-tools)"; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

plugin=$(find "$prefix" -name libgstbrandolis.so)
module=$(find "$prefix" -name brandolis.so)
[ "$(basename "$(dirname "$plugin")")" = gstreamer-1.0 ] || { echo "the element is in $plugin"; exit 1; }
source "$(dirname "$0")/plugin_folder.sh"
hermetic_plugins "$prefix/system-plugins" coreelements:libgstreamer1.0-0 audiotestsrc:gstreamer1.0-plugins-base \
  audioconvert:gstreamer1.0-plugins-base
export GST_PLUGIN_PATH=$(dirname "$plugin") GST_REGISTRY=$prefix/registry.bin GST_REGISTRY_FORK=no
if [ -n "$preload" ]; then
  export LD_PRELOAD=$preload ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
fi
# Read whole before searching: grep -q leaving early would end gst-inspect-1.0
# with SIGPIPE, which pipefail takes for a failure.
inspected=$(gst-inspect-1.0 brandolis)
grep -q "String. Default: \"$(realpath "$module")\"" <<<"$inspected" || {
  echo "the installed element does not default to the installed module $module"; exit 1; }
gst-launch-1.0 -q audiotestsrc num-buffers=10 ! audioconvert ! brandolis ! fakesink
echo "installed element in order"
