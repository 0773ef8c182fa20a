#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` into a scratch prefix: the plugin lands in
# <prefix>/<libdir>/vlc/plugins/visualization, VLC's own cache generator
# lists it, and a player draws with it and the installed module it finds by
# itself.
# Usage: install_tree.sh BUILD_DIR TEST_PROGRAM [PRELOAD]
set -euo pipefail
build=$1
tests=$2
preload=${3:-}  # the sanitizers' runtimes, for a sanitized plugin
cache_gen=$(pkg-config --variable=libdir vlc-plugin 2>/dev/null)/vlc/vlc-cache-gen
[ -x "$cache_gen" ] || { echo "vlc-cache-gen is missing (libvlc-bin)"; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

plugin=$(find "$prefix" -name libbrandolis_plugin.so)
[ -n "$plugin" ] || { echo "no libbrandolis_plugin.so under $prefix"; exit 1; }
plugins=$(dirname "$(dirname "$plugin")")
[[ $plugin == */vlc/plugins/visualization/libbrandolis_plugin.so ]] || { echo "the plugin is in $plugin"; exit 1; }
if [ -n "$preload" ]; then
  # vlc-cache-gen with the sanitizers' runtimes preloaded does not end: the
  # cache is the ordinary build's to check, the player runs either way.
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
else
  "$cache_gen" "$plugins"
  grep -qa "libbrandolis_plugin.so" "$plugins/plugins.dat" || { echo "vlc-cache-gen did not list the plugin"; exit 1; }
  grep -qa "Brandolis fire" "$plugins/plugins.dat" || { echo "the cache does not name the fire"; exit 1; }
fi
BRANDOLIS_VLC_PLUGIN_DIR=$plugins "$tests" --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Installed*'
echo "installed plugin in order"
