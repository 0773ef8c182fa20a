#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs inside a clean Debian 12 root (check_clean_root.sh puts it there): the
# binary packages in DEBS installed as a user installs them, used, purged.
# The module alone pulls in nothing; a host built with pkg-config against
# brandolis-dev loads it from plugindir and draws; the program renders a GIF
# and its manual page reads; GStreamer finds the element, which draws in a
# pipeline; VLC's plugin cache lists the visualisation; purged, the packages
# and what they pulled in leave not one file.
set -euo pipefail
# RELEASE_DATE is the changelog's, as YYYY-MM-DD; TRIPLET the multiarch one.
debs=$1 version=$2 release_date=$3 triplet=$4
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin
say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }
fail() { echo "in_clean_root: $*" >&2; exit 1; }
# apt-get, its output shown only when it fails.
apt() {
  apt-get -o DPkg::Lock::Timeout=300 -o Dpkg::Use-Pty=0 -q "$@" >/tmp/apt.log 2>&1 ||
    { cat /tmp/apt.log >&2; fail "apt-get $* fails"; }
}
installed() { dpkg-query -W -f='${db:Status-Status} ${Package}\n' | awk '$1 == "installed" { print $2 }' | sort; }
ours=(brandolis-module brandolis-dev brandolis gstreamer1.0-brandolis obs-brandolis vlc-plugin-brandolis)
# The binary package NAME of this version, whatever its Debian revision.
deb_of() {
  local found=("$debs/${1}_$version-"*"_$(dpkg --print-architecture).deb")
  [ -f "${found[0]}" ] || fail "no $1 package of version $version in $debs"
  printf '%s\n' "${found[0]}"
}
plugindir=/usr/lib/$triplet/brandolis

apt update

# What each package pulls into this root beyond itself and the module, with
# the installed size of those packages as the archive states it.
say "what each package pulls in (without recommends)"
for package in "${ours[@]}"; do
  files=("$(deb_of brandolis-module)")
  [ "$package" = brandolis-module ] || files+=("$(deb_of "$package")")
  apt install -s --no-install-recommends "${files[@]}"
  mapfile -t pulled < <(awk '/^Inst / { print $2 }' /tmp/apt.log | grep -vx -e brandolis-module -e "$package" | sort)
  size=0
  if [ "${#pulled[@]}" -gt 0 ]; then
    size=$(apt-cache show --no-all-versions "${pulled[@]}" | awk '/^Installed-Size:/ { total += $2 } END { print total }')
  fi
  apt install -s "${files[@]}"
  recommended=$(awk '/^Inst / { print $2 }' /tmp/apt.log | grep -cvx -e brandolis-module -e "$package" || true)
  printf '  %-24s %3d packages, %6d KiB (%d with recommends): %s\n' \
    "$package" "${#pulled[@]}" "$size" "$recommended" "${pulled[*]:-nothing}" >&2
  if [ "$package" = brandolis-module ] && [ "${#pulled[@]}" -ne 0 ]; then
    fail "brandolis-module pulls in ${pulled[*]}; it needs only libc6, libstdc++6 and libgcc-s1"
  fi
done

say "installing brandolis-module alone"
before=$(installed)
apt install -y --no-install-recommends "$(deb_of brandolis-module)"
added=$(comm -13 <(printf '%s\n' "$before") <(installed))
[ "$added" = brandolis-module ] || fail "installing brandolis-module installed"$'\n'"$added"
for library in libc6 libstdc++6 libgcc-s1; do
  grep -qx "$library" <<<"$before" || fail "$library was not in the clean root"
done
[ -f "$plugindir/brandolis.so" ] || fail "brandolis-module has no $plugindir/brandolis.so"
apt purge -y brandolis-module

# The checks' own tools, before the snapshot that the purge is compared with.
say "installing the checks' tools"
apt install -y --no-install-recommends gcc libc6-dev pkgconf man-db \
  gstreamer1.0-tools gstreamer1.0-plugins-base libvlc-bin
# Every path but the ones that change by themselves: caches, logs, package
# state (checked on its own below), the checks' own files and the user's home.
snapshot() {
  find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /run -o -path /srv -o -path /root -o -path /home \
    -o -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg \) -prune -o -print |
    LC_ALL=C sort
}
useradd --create-home --shell /bin/bash fireuser
snapshot >/tmp/before-install

say "installing ${ours[*]}"
files=()
for package in "${ours[@]}"; do files+=("$(deb_of "$package")"); done
apt install -y --no-install-recommends "${files[@]}"
for package in "${ours[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$package")" = installed ] || fail "$package is not installed"
done

# As a user runs them: a clean environment and an unprivileged account.
as_user() { runuser -u fireuser -- env -i PATH=/usr/bin:/bin HOME=/home/fireuser LANG=C.UTF-8 "$@"; }
cp "$debs/fire_host.c" /home/fireuser/ && chown fireuser: /home/fireuser/fire_host.c
cd /home/fireuser

say "a host of our own, built against brandolis-dev"
[ "$(as_user pkg-config --variable=prefix brandolis)" = /usr ] || fail "brandolis.pc's prefix is not /usr"
[ "$(as_user pkg-config --variable=plugindir brandolis)" = "$plugindir" ] ||
  fail "pkg-config names $(as_user pkg-config --variable=plugindir brandolis) as the plugin directory, not $plugindir"
[ "$(as_user pkg-config --modversion brandolis)" = "$version" ] || fail "brandolis.pc has another version"
# shellcheck disable=SC2046
as_user sh -c 'cc -std=c99 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags brandolis) fire_host.c -o fire_host -ldl' ||
  fail "the host does not build against the installed header"
drawn=$(as_user ./fire_host "$(as_user pkg-config --variable=plugindir brandolis)") || fail "the host cannot draw: $drawn"
say "fire_host: $drawn"

say "the program"
[ "$(as_user sh -c 'command -v brandolis')" = /usr/bin/brandolis ] || fail "brandolis is not on the PATH"
[ "$(as_user brandolis --version)" = "brandolis $version" ] || fail "brandolis --version does not print $version"
info=$(as_user brandolis info)
grep -Eq "^module +$plugindir/brandolis\.so\$" <<<"$info" || fail "brandolis info does not name the installed module:"$'\n'"$info"
as_user brandolis render -o fire.gif --size 80x60 --fps 10 --seconds 1 >/dev/null 2>render.log ||
  fail "brandolis render fails: $(cat render.log)"
[ "$(head -c 6 fire.gif)" = GIF89a ] || fail "brandolis render wrote no GIF"
say "brandolis render: a GIF of $(stat -c %s fire.gif) bytes"
page=$(as_user MANWIDTH=80 man -P cat brandolis 2>&1) || fail "man brandolis: $page"
for text in 'brandolis - draw the Brandolis fire' "brandolis $version" "$release_date" 'EXIT STATUS' \
  'gstreamer1.0-brandolis' "$plugindir"; do
  grep -qF -- "$text" <<<"$page" || fail "man brandolis lacks \"$text\""
done

say "the GStreamer element"
element=$(as_user gst-inspect-1.0 brandolis) || fail "gst-inspect-1.0 does not find the element"
grep -Eq "^ *Version +$version\$" <<<"$element" || fail "the element reports another version:"$'\n'"$element"
grep -Eq '^ *License +MIT/X11$' <<<"$element" || fail "the element's licence is not MIT/X11"
# GStreamer finds its plugins from where the loader found libgstreamer, which
# on a merged /usr is /lib as often as /usr/lib: the same file either way.
default=$(sed -n '/^  module /,/^  [a-z]/s/.*String\. Default: "\(.*\)"$/\1/p' <<<"$element")
[ "$(realpath -e "$default" 2>/dev/null)" = "$plugindir/brandolis.so" ] ||
  fail "the element defaults to $default, not the installed module $plugindir/brandolis.so"
# Each buffer fakesink takes is one frame of 64x48 pixels, 4 bytes each.
frames=$(as_user gst-launch-1.0 -v audiotestsrc num-buffers=20 ! audioconvert ! brandolis ! \
  video/x-raw,width=64,height=48 ! fakesink silent=false 2>&1 | grep -c 'chain .*(12288 bytes' || true)
[ "$frames" -gt 0 ] || fail "the pipeline gives no frames of 64x48"
say "gst-launch-1.0: $frames frames of 64x48"

say "the OBS source"
obs_plugin=/usr/lib/$triplet/obs-plugins/brandolis-obs.so
[ -f "$obs_plugin" ] || fail "obs-brandolis puts no plugin at $obs_plugin, where OBS looks"
[ -f /usr/share/obs/obs-plugins/brandolis-obs/locale/en-US.ini ] || fail "obs-brandolis lacks its locale text"
unresolved=$(ldd "$obs_plugin" | grep 'not found' || true)
[ -z "$unresolved" ] || fail "the OBS plugin's libraries are not all installed:"$'\n'"$unresolved"
say "$obs_plugin: every library it needs is installed"

say "the VLC visualisation"
vlc_plugins=/usr/lib/$triplet/vlc/plugins
vlc_plugin=$vlc_plugins/visualization/libbrandolis_plugin.so
[ -f "$vlc_plugin" ] || fail "vlc-plugin-brandolis puts no plugin at $vlc_plugin, where VLC looks"
unresolved=$(ldd "$vlc_plugin" | grep 'not found' || true)
[ -z "$unresolved" ] || fail "the VLC plugin's libraries are not all installed:"$'\n'"$unresolved"
# VLC's own trigger ran vlc-cache-gen over its plugins as the package went in.
grep -qa libbrandolis_plugin.so "$vlc_plugins/plugins.dat" || fail "VLC's plugin cache does not list $vlc_plugin"
say "$vlc_plugin: in VLC's plugin cache, every library it needs installed"

say "purging ${ours[*]} and what they pulled in"
cd /
# The snapshot sees what the packages put there, or its comparison shows nothing.
snapshot >/tmp/installed
grep -qx "$plugindir/brandolis.so" /tmp/installed || fail "the snapshot of the root misses $plugindir/brandolis.so"
# What ours pulled in goes too, also where a package installed for the checks
# merely recommends it (GLib recommends shared-mime-info, which FFmpeg's
# libraries pull in through librsvg): apt keeps recommended packages otherwise.
apt -o APT::AutoRemove::RecommendsImportant=false -o APT::AutoRemove::SuggestsImportant=false \
  purge -y --autoremove "${ours[@]}"
left=$(installed | grep -E '^(brandolis|gstreamer1\.0-brandolis|obs-brandolis|vlc-plugin-brandolis)' || true)
[ -z "$left" ] || fail "still installed: $left"
leftovers=$(find /var/lib/dpkg/info -maxdepth 1 \( -name 'brandolis*' -o -name 'gstreamer1.0-brandolis*' -o -name 'obs-brandolis*' -o -name 'vlc-plugin-brandolis*' \))
[ -z "$leftovers" ] || fail "dpkg still keeps $leftovers"
snapshot >/tmp/after-purge
diff /tmp/before-install /tmp/after-purge >/tmp/left.diff || fail "the purge leaves a root that differs:"$'\n'"$(cat /tmp/left.diff)"
! grep -qa libbrandolis_plugin.so "$vlc_plugins/plugins.dat" 2>/dev/null || fail "VLC's plugin cache still lists the plugin"
say "installed, used and purged: nothing left"
