#!/usr/bin/env bash
# The Debian package as a user gets it: lintian finds nothing but the warnings
# accepted below; installed system-wide, the program, pkg-config, man (and
# GStreamer, when the package holds its element) find everything without help;
# removed, it leaves nothing. Installing needs root; whatever happens, the
# package is removed again before this script ends.
set -euo pipefail
deb=$(realpath "$1") version=$2
say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }
fail() { echo "check_deb: $*" >&2; exit 1; }

# Lintian tags we accept, each with its reason. None at present.
accepted_tags=()

say "lintian $(basename "$deb")"
status=0
report=$(lintian --tag-display-limit 0 "$deb" 2>&1) || status=$?
report=$(grep -v '^running with root privileges' <<<"$report" || true)
[ -z "$report" ] || echo "$report" >&2
while read -r severity _ tag _; do
  case $severity in E: | W:) ;; *) continue ;; esac
  if [[ " ${accepted_tags[*]} " != *" $tag "* ]]; then status=1; fi
done <<<"$report"
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings not accepted here"

if [ "$(id -u)" -ne 0 ]; then
  say "not root: the install and removal checks are skipped"
  exit 0
fi

# Two runs on one machine would install and remove each other's package.
mkdir -p /run/lock
exec 9>/run/lock/brandolis-package-check.lock
flock 9
if dpkg-query -W -f='${db:Status-Status}' brandolis 2>/dev/null | grep -qvx 'not-installed'; then
  fail "a brandolis package is installed already; this check installs its own and removes it, so remove that one first (dpkg -r brandolis)"
fi

# dpkg -r, waiting (up to five minutes) while another apt or dpkg run holds
# dpkg's lock, as apt-get does with DPkg::Lock::Timeout.
remove_package() {
  local output
  for _ in $(seq 60); do
    output=$(dpkg -r brandolis 2>&1) && return 0
    grep -q 'lock' <<<"$output" || break
    sleep 5
  done
  echo "$output" >&2
  return 1
}

scratch=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then remove_package || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# What the package ships, and which of those paths the machine already has
# (shared directories such as /usr/bin): after removal exactly those remain.
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^\.\?$')
present_before=()
for path in "${paths[@]}"; do [ -e "$path" ] && present_before+=("$path"); done

say "installing $(basename "$deb")"
installed=1
# Minimal images tell dpkg to leave out manual pages and documentation; ours
# are part of what is checked.
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -qq \
  -o DPkg::Options::=--path-include=/usr/share/man/man1/brandolis.1.gz \
  -o DPkg::Options::=--path-include='/usr/share/doc/brandolis/*' \
  install -y --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; fail "apt-get cannot install it"; }

# A clean environment: nothing but the system's own search paths.
clean=(env -i PATH=/usr/bin:/bin HOME="$scratch" LANG=C.UTF-8)
cd "$scratch"
[ "$("${clean[@]}" sh -c 'command -v brandolis')" = /usr/bin/brandolis ] || fail "brandolis is not on the PATH"
[ "$("${clean[@]}" brandolis --version)" = "brandolis $version" ] || fail "brandolis --version does not print $version"
info=$("${clean[@]}" brandolis info)
for line in 'module *\/usr\/lib\/brandolis\/brandolis\.so' 'displayName *Brandolis' 'version *0'; do
  grep -q "^$line$" <<<"$info" || fail "brandolis info lacks /$line/:"$'\n'"$info"
done

plugindir=$("${clean[@]}" pkg-config --variable=plugindir brandolis)
[ "$(realpath "$plugindir")" = /usr/lib/brandolis ] || fail "pkg-config names $plugindir as the plugin directory"
[ "$("${clean[@]}" pkg-config --modversion brandolis)" = "$version" ] || fail "brandolis.pc has another version"
printf '#include <brandolis/brandolis.h>\nint main(void) { return BRANDOLIS_FRAME_DATA_MIN_SIZE == 1540 ? 0 : 1; }\n' >host.c
# shellcheck disable=SC2046
"${clean[@]}" cc -std=c99 -Wall -Werror $("${clean[@]}" pkg-config --cflags brandolis) host.c -o host
./host || fail "the installed header gives another FrameData size"

page=$("${clean[@]}" MANWIDTH=80 man -P cat brandolis 2>&1) || fail "man brandolis: $page"
for text in 'brandolis - draw the Brandolis fire' "brandolis $version" 'EXIT STATUS' 'Red(0-255)=255'; do
  grep -qF "$text" <<<"$page" || fail "man brandolis lacks \"$text\""
done

if printf '%s\n' "${paths[@]}" | grep -q '/gstreamer-1\.0/'; then
  # A registry of this check's own: nothing is left in root's home.
  element=$("${clean[@]}" GST_REGISTRY="$scratch/registry.bin" gst-inspect-1.0 brandolis) ||
    fail "gst-inspect-1.0 does not find the element"
  grep -Eq "^ *Version +$version\$" <<<"$element" || fail "the element reports another version:"$'\n'"$element"
  say "gst-inspect-1.0 finds the element, version $version"
fi

say "removing it"
remove_package
installed=0
[ "$(dpkg-query -W -f='${db:Status-Status}' brandolis 2>/dev/null || true)" != installed ] || fail "brandolis is still installed"
for path in "${paths[@]}"; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  [[ " ${present_before[*]} " == *" $path "* ]] || fail "$path is left after removal"
done
leftovers=$(find /var/lib/dpkg/info -maxdepth 1 -name 'brandolis.*')
[ -z "$leftovers" ] || fail "dpkg still keeps $leftovers"
say "installed, used and removed: nothing left"
