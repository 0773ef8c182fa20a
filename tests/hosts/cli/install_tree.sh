#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` into a scratch prefix: the installed program finds the
# installed plugin by itself, brandolis.pc names the plugin directory, and the
# installed header is all a host needs to compile.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

test -x "$prefix/bin/brandolis"
test -f "$prefix/include/brandolis/brandolis.h"
test -f "$prefix/share/man/man1/brandolis.1"
plugin=$(find "$prefix" -name brandolis.so)
[ "$(dirname "$plugin")" = "$(dirname "$(find "$prefix" -path '*/lib*/brandolis/brandolis.so')")" ]
pc=$(find "$prefix" -name brandolis.pc)
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
plugindir=$(pkg-config --variable=plugindir brandolis)
[ "$(realpath "$plugindir")" = "$(realpath "$(dirname "$plugin")")" ] || {
  echo "brandolis.pc names $plugindir, the plugin is in $(dirname "$plugin")"; exit 1; }

info=$("$prefix/bin/brandolis" info)
grep -q "^module *$(realpath "$plugin")$" <<<"$info" || { echo "$info"; exit 1; }
grep -q '^displayName *Brandolis$' <<<"$info"

printf '#include <brandolis/brandolis.h>\nint main(void) { return BRANDOLIS_FRAME_DATA_MIN_SIZE == 1540 ? 0 : 1; }\n' >"$prefix/host.c"
cc -std=c99 -Wall -Werror $(pkg-config --cflags brandolis) "$prefix/host.c" -o "$prefix/host"
"$prefix/host"
echo "installed tree in order"
