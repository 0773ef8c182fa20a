#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The plugin must export exactly one dynamic symbol, QueryModule, and need no
# library beyond the C and C++ runtimes.
set -euo pipefail
plugin=$1
exports=$(nm -D --defined-only "$plugin" | awk '{print $NF}' | sort)
if [ "$exports" != "QueryModule" ]; then
  echo "expected only QueryModule to be exported from $plugin, found:" >&2
  echo "$exports" >&2
  exit 1
fi
needed=$(readelf -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in $needed; do
  case "$lib" in
    libc.so.*|libm.so.*|libstdc++.so.*|libgcc_s.so.*|ld-linux*.so.*) ;;
    *) echo "$plugin needs $lib, beyond the C and C++ runtimes" >&2; exit 1 ;;
  esac
done
echo "exports: $exports; needs: $(echo $needed)"
