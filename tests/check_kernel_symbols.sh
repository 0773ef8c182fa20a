#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Objects compiled with wider instruction sets than the rest of the module may
# share nothing with it but their declared entry points. A weak or vague symbol
# (an inline function, a template instance, a static data member) could be the
# copy the linker keeps for every file, and would then run wider instructions
# on CPUs that lack them; any other global would be a door into such code that
# the dispatch does not guard.
#
# usage: check_kernel_symbols.sh ENTRY_POINT... -- OBJECT...
# An entry point is a function's qualified name, e.g. brandolis::propagateFrameAvx2.
set -euo pipefail

allowed=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do allowed+=("$1"); shift; done
[ "${1:-}" = "--" ] || { echo "usage: $0 ENTRY_POINT... -- OBJECT..." >&2; exit 2; }
shift
[ $# -gt 0 ] || { echo "no objects to check" >&2; exit 2; }

failures=0
for object in "$@"; do
  while IFS= read -r line; do
    type=${line%% *}
    name=${line#* }
    case "$type" in
      W|w|V|v|u)
        # The exception tables' pointer to the C++ runtime's personality
        # routine: data the compiler emits the same in every file, no code.
        [ "$name" = DW.ref.__gxx_personality_v0 ] && continue
        echo "$(basename "$object"): weak or vague symbol ($type) $name" >&2
        failures=$((failures + 1)) ;;
      [A-TX-Z])
        # 32-bit x86 code reaches its data through these; the compiler makes
        # the same few instructions in every file whatever the target.
        case "$name" in __x86.get_pc_thunk.*) continue ;; esac
        function=${name%%(*}
        ok=0
        for entry in "${allowed[@]}"; do [ "$function" = "$entry" ] && ok=1; done
        if [ $ok -eq 0 ]; then
          echo "$(basename "$object"): global symbol ($type) $name is no declared entry point" >&2
          failures=$((failures + 1))
        fi ;;
    esac
  done < <(nm -C --defined-only "$object" | sed -E 's/^[0-9a-fA-F]* *//')
  echo "$(basename "$object"): $(nm -C --defined-only --extern-only "$object" | sed -E 's/^[0-9a-fA-F]* *[A-Za-z] //' | tr '\n' ';')"
done
if [ $failures -gt 0 ]; then
  echo "$failures symbol(s) shared beyond the declared entry points" >&2
  exit 1
fi
