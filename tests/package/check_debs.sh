#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages as built, before anything installs them: lintian, with
# the pedantic and experimental tags, finds nothing that debian/'s overrides
# do not accept with a reason; every ELF file of a binary package is stripped
# and its -dbgsym package holds the debugging information under the same
# build-id, with the symbols a debugger needs.
set -euo pipefail
changes=$(realpath "$1")
dist=$(dirname "$changes")
say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }
fail() { echo "check_debs: $*" >&2; exit 1; }

say "lintian --pedantic $(basename "$changes")"
status=0
report=$(lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
  --fail-on error,warning,info,pedantic,experimental "$changes" 2>&1) || status=$?
report=$(grep -v '^running with root privileges' <<<"$report" || true)
[ -z "$report" ] || echo "$report" >&2
[ "$status" -eq 0 ] || fail "lintian reports tags that debian/ does not accept (exit status $status)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
checked=()
for deb in "$dist"/*.deb; do
  package=$(dpkg-deb -f "$deb" Package)
  case $package in *-dbgsym) continue ;; esac
  mkdir "$scratch/$package"
  dpkg-deb -x "$deb" "$scratch/$package"
  while IFS= read -r -d '' file; do
    head -c 4 "$file" | cmp -s - <(printf '\177ELF') || continue
    name=${file#"$scratch/$package"}
    checked+=("$(basename "$name")")
    ! readelf -S "$file" | grep -Eq '\.(debug_info|symtab) ' || fail "$package's $name is not stripped"
    id=$(readelf -n "$file" | sed -n 's/^ *Build ID: *//p')
    [ -n "$id" ] || fail "$package's $name has no build-id"
    dbgsym=$dist/$(basename "$deb" | sed "s/^${package}_/${package}-dbgsym_/")
    [ -f "$dbgsym" ] || fail "$package has no $(basename "$dbgsym")"
    grep -qw "$id" <<<"$(dpkg-deb -f "$dbgsym" Build-Ids)" || fail "$(basename "$dbgsym") does not list the build-id $id of $name"
    debug=usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    mkdir -p "$scratch/dbgsym-$package"
    dpkg-deb -x "$dbgsym" "$scratch/dbgsym-$package"
    [ -f "$scratch/dbgsym-$package/$debug" ] || fail "$(basename "$dbgsym") has no /$debug for $name"
    [ "$(readelf -n "$scratch/dbgsym-$package/$debug" 2>/dev/null | sed -n 's/^ *Build ID: *//p')" = "$id" ] ||
      fail "/$debug carries another build-id than $name"
    sections=$(readelf -S "$scratch/dbgsym-$package/$debug" 2>/dev/null)
    for section in .debug_info .debug_line .symtab; do
      grep -q " $section " <<<"$sections" || fail "/$debug, for $name, has no $section"
    done
    say "$name: build-id $id, symbols in $(basename "$dbgsym")"
  done < <(find "$scratch/$package" -type f -print0 | LC_ALL=C sort -z)
done
for expected in brandolis.so brandolis libgstbrandolis.so libbrandolis_plugin.so; do
  [[ " ${checked[*]} " == *" $expected "* ]] || fail "no package holds $expected"
done
