#!/usr/bin/env bash
# The plugin must export exactly one dynamic symbol: QueryModule.
set -euo pipefail
plugin=$1
exports=$(nm -D --defined-only "$plugin" | awk '{print $NF}' | sort)
if [ "$exports" != "QueryModule" ]; then
  echo "expected only QueryModule to be exported from $plugin, found:" >&2
  echo "$exports" >&2
  exit 1
fi
echo "exports: $exports"
