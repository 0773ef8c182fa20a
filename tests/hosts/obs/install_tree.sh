#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` of a build configured for prefix /usr, into a scratch
# DESTDIR: the plugin lands where OBS looks for plugins, its locale where OBS
# looks for its data, and the installed plugin finds the installed module by
# itself and burns in OBS (one test of the test host, run against it).
set -euo pipefail
build=$1
test_host=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" >/dev/null

triplet=$(gcc -print-multiarch)
plugin=$root/usr/lib/$triplet/obs-plugins/brandolis-obs.so
data=$root/usr/share/obs/obs-plugins/brandolis-obs
module=$root/usr/lib/$triplet/brandolis/brandolis.so
for file in "$plugin" "$data/locale/en-US.ini" "$module"; do
  [ -f "$file" ] || { echo "not installed: ${file#"$root"}; the tree holds:"; find "$root" -type f | sed "s|^$root||"; exit 1; }
done
if ! BRANDOLIS_OBS_TEST_PLUGIN=$plugin BRANDOLIS_OBS_TEST_DATA=$data \
  "$(dirname "$0")/under_xvfb.sh" "$test_host" --gtest_filter='FireSource.TwoSourcesBurnTwoFires' >"$root/run.log" 2>&1; then
  cat "$root/run.log"
  exit 1
fi
grep -qF "module $module" "$root/run.log" || {
  cat "$root/run.log"; echo "the installed plugin did not take the installed module $module"; exit 1; }
echo "installed: ${plugin#"$root"}, ${data#"$root"}/locale/en-US.ini; it burns with ${module#"$root"}"
