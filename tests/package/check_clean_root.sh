#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The binary packages in DIST on a clean Debian 12 root: unpacks the cached
# root (clean_root.sh makes it) into a scratch directory and runs
# in_clean_root.sh there, in a mount namespace of its own, so that its /proc
# and the package cache bound into it go away with it. Downloaded packages
# are kept in CACHE/archives for the next run. Needs root.
set -euo pipefail
dist=$(realpath "$1") version=$2 release_date=$3 cache=$4
here=$(cd "$(dirname "$0")" && pwd)
tarball=$("$here/clean_root.sh" "$cache")
mkdir -p "$cache/archives/partial"

scratch=$(mktemp -d "$cache/check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
mkdir "$root"
tar -C "$root" --numeric-owner -xf "$tarball"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
mkdir "$root/srv/debs"
cp "$dist"/*.deb "$here/fire_host.c" "$here/in_clean_root.sh" "$root/srv/debs/"

triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
unshare --mount --propagation private --fork -- bash -euc '
  mount -t proc proc "$1/proc"
  mount --bind "$2" "$1/var/cache/apt/archives"
  exec chroot "$1" /bin/bash /srv/debs/in_clean_root.sh /srv/debs "${@:3}"
' _ "$root" "$cache/archives" "$version" "$release_date" "$triplet"
