#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A clean Debian 12 root, as debootstrap --variant=minbase makes it from the
# machine's own Debian mirror, kept as CACHE/bookworm-minbase.tar so that only
# the first run pays for it. Prints the tarball's path. Needs root.
set -euo pipefail
cache=$1
release=bookworm
tarball=$cache/$release-minbase.tar
if [ -s "$tarball" ]; then
  printf '%s\n' "$tarball"
  exit 0
fi

# The mirrors apt already uses for Debian's packages of this release, with
# its updates and security suites, whatever the form of its sources.
sources=$(apt-get indextargets --format '$(ORIGIN) $(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
  awk -v release="$release" '$1 == "Debian" && $4 == "main" &&
    ($3 == release || $3 == release "-updates" || $3 == release "-security") { print $2, $3 }' | sort -u)
mirror=$(awk -v release="$release" '$2 == release { print $1; exit }' <<<"$sources")
[ -n "$mirror" ] || { echo "clean_root: apt has no Debian $release mirror configured" >&2; exit 1; }

mkdir -p "$cache"
root=$(mktemp -d "$cache/root.XXXXXX")
trap 'rm -rf "$root"' EXIT
echo "clean_root: debootstrap --variant=minbase $release from $mirror" >&2
started=$SECONDS
debootstrap --variant=minbase "$release" "$root" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
  tail -n 30 "$cache/debootstrap.log" >&2
  echo "clean_root: debootstrap failed; its log is $cache/debootstrap.log" >&2
  exit 1
}
while read -r uri suite; do
  printf 'deb %s %s main\n' "$uri" "$suite"
done <<<"$sources" >"$root/etc/apt/sources.list"
# mktemp's mode would keep everyone but root out of the root's "/".
chmod 755 "$root"
# Services are not started in a root that is only unpacked into.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# Minimal roots keep no downloaded packages: the cache beside the tarball does.
rm -f "$root"/var/cache/apt/archives/*.deb
tar -C "$root" --numeric-owner -cf "$tarball.part" .
mv "$tarball.part" "$tarball"
echo "clean_root: made in $((SECONDS - started)) s" >&2
printf '%s\n' "$tarball"
