#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layering check catches a breach of each of its rules: a copy of the
# tree's layered folders passes it, and the same copy with one forbidden line
# added fails it, naming the file, the line and the rule.
# Usage: check_layering_test.sh ROOT CHECK
set -euo pipefail
root=$(realpath "$1")
check=$(realpath "$2")
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT

(cd "$root" && tar -cf - --exclude=node_modules module fire settings include hosts tests/hosts) | tar -xf - -C "$copy"

failures=0
if ! out=$("$check" "$copy" 2>&1); then
  echo "the tree's own copy fails the check:" >&2
  echo "$out" >&2
  failures=$((failures + 1))
fi

# file | the line added to it | what the report must say of that line
cases=(
  'module/query_module.cpp|#include "hosts/common/host_error.h"|the module knows no host'
  'fire/CMakeLists.txt|target_include_directories(brandolis_core PRIVATE ${PROJECT_SOURCE_DIR}/hosts/common)|the module knows no host'
  'settings/colour_settings.cpp|#include "fire/fire_state.h"|settings/ is read without the fire'
  'include/brandolis/brandolis.h|#include <string>|include/ includes only the C library'
  'include/brandolis/brandolis.h|#include "settings/colour_settings.h"|include/ includes only the C library'
  'hosts/vlc/filter.cpp|#include "hosts/cli/arguments.h"|vlc uses hosts/cli/'
  'tests/hosts/vlc/CMakeLists.txt|target_include_directories(x PRIVATE ${PROJECT_SOURCE_DIR}/hosts/obs)|vlc uses hosts/obs/'
  'hosts/common/area_scale.cpp|#include "hosts/gstreamer/element.h"|the shared library uses hosts/gstreamer/'
  'hosts/gstreamer/element.cpp|#include "fire/fire_state.h"|a host reaches the module only through include/'
  'hosts/obs/CMakeLists.txt|target_link_libraries(brandolis-obs PRIVATE brandolis_host_lib)|obs links brandolis_host_lib, which cli builds'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file added expected <<<"$entry"
  cp "$copy/$file" "$copy/$file.orig"
  printf '%s\n' "$added" >>"$copy/$file"
  line=$(wc -l <"$copy/$file")
  if out=$("$check" "$copy" 2>&1); then
    echo "not caught: '$added' in $file" >&2
    failures=$((failures + 1))
  elif ! grep -qF -- "$file:$line: $expected" <<<"$out"; then
    echo "'$added' in $file is not reported as $file:$line: $expected; the check said:" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  fi
  mv "$copy/$file.orig" "$copy/$file"
done

[ "$failures" -eq 0 ] || exit 1
echo "${#cases[@]} breaches each reported with their file and line; the tree's copy passes"
