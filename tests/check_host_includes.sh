#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each host stays in its own folder: a file of hosts/NAME/ or tests/hosts/NAME/
# includes, compiles or adds to its include path only what lies in its own
# folders, in hosts/common/ or in include/, and links no library another host
# builds; hosts/common/ uses no host at all; and a host's own code reaches the
# module only through include/, never through fire/, settings/ or module/
# (tests may, as the module's tests do; and the page's wasm program may use the
# profile reader it is linked with).
# Usage: check_host_includes.sh ROOT
set -euo pipefail
root=$(realpath "$1")
cd "$root"

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

checked=0
hosts=()
declare -A targets_of  # the libraries and programs each host's CMakeLists.txt builds
for dir in hosts/*/; do
  host=$(basename "$dir")
  hosts+=("$host")
  targets_of[$host]=$(grep -ohE 'add_(library|executable)\([A-Za-z0-9_]+' "$dir/CMakeLists.txt" 2>/dev/null |
    sed 's/.*(//' | tr '\n' ' ')
done

for host in "${hosts[@]}"; do
  for dir in "hosts/$host" "tests/hosts/$host"; do
    [ -d "$dir" ] || continue
    while IFS= read -r -d '' file; do
      checked=$((checked + 1))
      # The folders under hosts/ a file names: in includes, sources and include paths.
      while IFS=: read -r line named; do
        [ "$named" = "$host" ] || [ "$named" = common ] && continue
        if [ "$host" = common ]; then
          fail "$file:$line: the shared library uses hosts/$named/; nothing of one host belongs in hosts/common/"
        else
          fail "$file:$line: $host uses hosts/$named/ (only hosts/$host/, hosts/common/ and include/ are its own)"
        fi
      done < <(grep -noE '(^|[^a-z_])hosts/[a-z0-9_]+/' "$file" | sed -E 's|^([0-9]+):.*hosts/([a-z0-9_]+)/$|\1:\2|')
      # Libraries of another host, linked.
      if [[ $file == */CMakeLists.txt ]]; then
        links=$(tr '\n' ' ' <"$file" | grep -oE 'target_link_libraries\([^)]*\)' || true)
        for other in "${hosts[@]}"; do
          [ "$other" = "$host" ] || [ "$other" = common ] && continue
          for target in ${targets_of[$other]}; do
            grep -qw -- "$target" <<<"$links" && fail "$file: $host links $target, which $other builds"
          done
        done
      fi
      # The module's insides, from a host's own code.
      if [[ $file == hosts/* && $file != hosts/*/tests/* ]]; then
        while IFS=: read -r line text; do
          # The page's wasm program is linked with the module's code, and reads a
          # settings file back with the module's own profile reader, so that the
          # colour it shows is the one the module reads.
          [[ $file == hosts/web/src/* && $text =~ \"settings/profile/ ]] && continue
          fail "$file:$line: a host reaches the module only through include/: $text"
        done < <(grep -nE '^\s*#\s*include\s*"(fire|settings|module)/' "$file" || true)
      fi
    done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name 'CMakeLists.txt' \) \
      -not -path '*/node_modules/*' -print0)
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures files or lines go beyond their host's own folders" >&2
  exit 1
fi
echo "host folders: ${hosts[*]}; $checked files checked, each uses only its own host, hosts/common/ and include/"
