# The Debian package, made from a tree that `cmake --install` put under DESTDIR.
# shellcheck shell=bash

# elf_files DIR: the ELF objects under DIR, one per line, in a fixed order.
elf_files() {
  local file
  find "$1" -type f -print0 | LC_ALL=C sort -z | while IFS= read -r -d '' file; do
    if head -c 4 "$file" | cmp -s - <(printf '\177ELF'); then printf '%s\n' "$file"; fi
  done
}

# installed_size DIR: what dpkg counts for Installed-Size, in KiB: each file
# rounded up, one for every other entry. Unlike du, it does not depend on the
# file system the tree lies on.
installed_size() {
  find "$1" -mindepth 1 -path "$1/DEBIAN" -prune -o -printf '%y %s\n' |
    awk '{ total += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print total }'
}

# assemble_deb STAGE VERSION PACKAGING DEB: adds the documentation and the
# control files to the installed tree STAGE and builds DEB from it. PACKAGING
# holds changelog, copyright and control.in. Dates come from SOURCE_DATE_EPOCH.
assemble_deb() {
  local stage=$1 version=$2 packaging=$3 deb=$4
  local doc=$stage/usr/share/doc/brandolis
  install -d "$doc" "$stage/DEBIAN"
  gzip -9n <"$packaging/changelog" >"$doc/changelog.gz"
  install -m 644 "$packaging/copyright" "$doc/copyright"
  gzip -9n "$stage/usr/share/man/man1/brandolis.1"

  # Permissions as Debian's own tools leave them: only programs are executable;
  # a plugin is loaded, never run.
  find "$stage" -type d -exec chmod 755 {} +
  find "$stage" -type f -exec chmod 644 {} +
  chmod 755 "$stage"/usr/bin/*
  local elf=()
  mapfile -t elf < <(elf_files "$stage")
  strip --remove-section=.comment --remove-section=.note --strip-unneeded "${elf[@]}"

  # The dependencies are those of the libraries the binaries link. dpkg-shlibdeps
  # wants to run inside a source package; it reads only the package's name.
  local shlibs
  shlibs=$(mktemp -d)
  mkdir "$shlibs/debian"
  printf 'Source: brandolis\n\nPackage: brandolis\nArchitecture: any\n' >"$shlibs/debian/control"
  local depends
  depends=$(cd "$shlibs" && dpkg-shlibdeps -O "${elf[@]}" | sed -n 's/^shlibs:Depends=//p')
  rm -rf "$shlibs"
  [ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; return 1; }

  sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$(dpkg --print-architecture)/" \
    -e "s/@INSTALLED_SIZE@/$(installed_size "$stage")/" -e "s/@DEPENDS@/$depends/" \
    "$packaging/control.in" >"$stage/DEBIAN/control"
  # The description ends with the GStreamer element when the tree built one.
  if [ -n "$(find "$stage" -path '*/gstreamer-1.0/*' -type f)" ]; then
    printf ' %s\n' . 'The GStreamer element brandolis, also in this package, draws the fire to' \
      'the audio of a pipeline; gst-inspect-1.0 brandolis tells its properties.' >>"$stage/DEBIAN/control"
  fi
  (cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
  chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$stage" "$deb" >/dev/null
}
