# SPDX-License-Identifier: MIT
# The zip for Windows hosts: the DLL, a README for Windows users, the licence, checksums.
# shellcheck shell=bash

# assemble_win32_zip DLL VERSION TREE WORK ZIP: writes ZIP, holding one folder
# brandolis-VERSION-win32 with DLL, README.txt (from TREE's
# packaging/README-win32.txt), LICENSE.txt (TREE's LICENSE) and SHA256SUMS.txt,
# the texts with Windows line ends. The entries are in a fixed order, with
# SOURCE_DATE_EPOCH as their time and no owner or extra fields.
assemble_win32_zip() {
  local dll=$1 version=$2 tree=$3 work=$4 zip=$5
  local name=brandolis-$version-win32
  local folder=$work/$name
  rm -rf "$work"
  mkdir -p "$folder"
  install -m 644 "$dll" "$folder/brandolis.dll"
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$tree/packaging/README-win32.txt" >"$folder/README.txt"
  sed -e 's/$/\r/' "$tree/LICENSE" >"$folder/LICENSE.txt"
  (cd "$folder" && sha256sum LICENSE.txt README.txt brandolis.dll | sed -e 's/$/\r/' >SHA256SUMS.txt)
  chmod 644 "$folder"/*
  find "$work" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  rm -f "$zip"
  # zip stores local times: TZ=UTC makes them the same everywhere.
  (cd "$work" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -9 -q "$zip" -@)
}
