#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tree's layers keep their direction, so that every arrow runs from the
# hosts to the interface and none back:
# - the module (module/, fire/, settings/) includes nothing of hosts/, and
#   settings/ nothing of fire/ (the settings file is read without the fire);
# - include/ includes only the C library, so a host needs nothing of ours to
#   compile against it;
# - a file of hosts/NAME/ or tests/hosts/NAME/ includes, compiles or adds to
#   its include path only what lies in its own folders, in hosts/common/ or in
#   include/, and links no library another host builds; hosts/common/ uses no
#   host at all; and a host's own code reaches the module only through
#   include/, never through fire/, settings/ or module/ (tests may, as the
#   module's tests do; and the page's wasm program may use the profile reader
#   it is linked with).
# Each breach is reported as FILE:LINE and the rule it breaks.
# Usage: check_layering.sh ROOT
set -euo pipefail
root=$(realpath "$1")
cd "$root"

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

# The C library's headers: all that the interface may include.
c_library='assert|complex|ctype|errno|fenv|float|inttypes|iso646|limits|locale|math|setjmp|signal|stdalign|stdarg|stdatomic|stdbool|stddef|stdint|stdio|stdlib|stdnoreturn|string|tgmath|threads|time|uchar|wchar|wctype'

# The lines of a file that name another folder of the tree: its include
# directives, or in a CMakeLists.txt every line but a comment.
references() {
  if [[ $1 == */CMakeLists.txt ]]; then
    grep -nE "(^|[^a-z_])$2/" "$1" | grep -vE '^[0-9]+:\s*#' || true
  else
    grep -nE "^\s*#\s*include\s*[<\"](\.\./)*$2/" "$1" || true
  fi
}

# The module's own folders: nothing of a host, and settings/ nothing of the fire.
module_checked=0
for dir in module fire settings; do
  while IFS= read -r -d '' file; do
    module_checked=$((module_checked + 1))
    while IFS=: read -r line text; do
      fail "$file:$line: the module knows no host: $text"
    done < <(references "$file" hosts)
    [ "$dir" = settings ] || continue
    while IFS=: read -r line text; do
      fail "$file:$line: settings/ is read without the fire, so it uses nothing of fire/: $text"
    done < <(references "$file" fire)
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name 'CMakeLists.txt' \) -print0)
done

# The interface: the C library only.
interface_checked=0
while IFS= read -r -d '' file; do
  interface_checked=$((interface_checked + 1))
  while IFS=: read -r line text; do
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<($c_library)\.h\> ]] && continue
    fail "$file:$line: include/ includes only the C library: $text"
  done < <(grep -nE '^\s*#\s*include' "$file" || true)
done < <(find include -type f -print0)

# Each host: its own folders, the shared library and include/.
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
      done < <(grep -noE '(^|[^a-z_])hosts/[a-z0-9_]+' "$file" | sed -E 's|^([0-9]+):.*hosts/([a-z0-9_]+)$|\1:\2|')
      # Libraries of another host, linked.
      if [[ $file == */CMakeLists.txt ]]; then
        links=$(tr '\n' ' ' <"$file" | grep -oE 'target_link_libraries\([^)]*\)' || true)
        for other in "${hosts[@]}"; do
          [ "$other" = "$host" ] || [ "$other" = common ] && continue
          for target in ${targets_of[$other]}; do
            grep -qw -- "$target" <<<"$links" || continue
            # The first line that names the library, outside a comment.
            line=$(grep -nw -- "$target" "$file" | grep -vE '^[0-9]+:\s*#' | head -1 | cut -d: -f1)
            fail "$file:${line:-1}: $host links $target, which $other builds"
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
  echo "$failures files or lines break the layering" >&2
  exit 1
fi
echo "module: $module_checked files of module/ fire/ settings/ use no host, and settings/ no fire/"
echo "interface: $interface_checked files of include/ include only the C library"
echo "host folders: ${hosts[*]}; $checked files checked, each uses only its own host, hosts/common/ and include/"
