#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page and the program's usage text tell the same options: each
# command's options in the page's synopsis are those its usage lists, each has
# its entry under OPTIONS, and the ranges, sizes and defaults the usage states
# for an option the page's entry states too.
# Usage: man_page_options.sh MAN_PAGE PROGRAM
set -euo pipefail
man=$1
program=$2
usage=$("$program" --help)

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

# The page's text without roff's escapes for a minus and a dash.
plain() { sed -E 's/\\-/-/g; s/\\\(en/-/g; s/\\f[BIRP]//g'; }

# The options of a command in the usage: its lines run from one naming the
# command to the next line naming another.
usage_options() {
  awk -v cmd="$1" '/^ *brandolis [a-z-]+/ { mine = ($2 == cmd) } mine' <<<"$usage" |
    grep -oE '(^|[[ |])--?[a-z][a-z-]*' | sed -E 's/^[[ |]//' | sort -u
}
man_synopsis_options() {
  sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$man" | plain |
    awk -v cmd="$1" '/^\.B brandolis / { mine = ($3 == cmd) } mine' |
    grep -oE '(^|[[ ])--?[a-z][a-z-]*' | sed -E 's/^[[ ]//' | sort -u
}
# The entry of an option under OPTIONS: from its .TP to the next.
man_entry() {
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$man" | plain |
    awk -v opt="$1" '
      /^\.TP/ { getline; mine = 0; n = split($0, w, /[ ,"]+/); for (i = 1; i <= n; i++) if (w[i] == opt) mine = 1 }
      mine'
}

for command in render play info; do
  in_usage=$(usage_options "$command")
  in_man=$(man_synopsis_options "$command")
  while read -r option; do
    [ -n "$option" ] || continue
    fail "$command $option: in the usage, not in the manual page's synopsis"
  done < <(comm -23 <(echo "$in_usage") <(echo "$in_man"))
  while read -r option; do
    [ -n "$option" ] || continue
    fail "$command $option: in the manual page's synopsis, not in the usage"
  done < <(comm -13 <(echo "$in_usage") <(echo "$in_man"))
  for option in $in_man; do
    [ -n "$(man_entry "$option")" ] || fail "$command $option: no entry under the manual page's OPTIONS"
  done
done

# What the usage says of an option, "--NAME ARG: ..." up to the next such
# description, and the ranges (A to B), sizes (WxH) and defaults in it.
described=$(tr '\n' ' ' <<<"$usage" | sed -E 's/ +/ /g' |
  grep -oE -- '--[a-z-]+( [A-Z]+)?( \([a-z]+\))?:([^-]|-[^-])*' || true)
while IFS= read -r description; do
  [ -n "$description" ] || continue
  option=${description%%[ :]*}
  entry=$(man_entry "$option" | tr '\n' ' ')
  while IFS= read -r value; do
    [ -n "$value" ] || continue
    grep -qF -- "$value" <<<"$entry" ||
      fail "$option: the usage says \"$value\", the manual page's entry does not"
  done < <(grep -oE -- '[-+]?[0-9]+ to [-+]?[0-9]+|[0-9]+x[0-9]+' <<<"$description" || true)
  # A default the usage states in words ("the display's refresh unless given").
  while IFS= read -r default; do
    [ -n "$default" ] || continue
    grep -qF -- "$default" <<<"$entry" ||
      fail "$option: the usage's default is \"$default\", the manual page's entry does not say so"
  done < <(grep -oE -- '[^;(,:]*unless given' <<<"$description" | sed -E 's/^ +//; s/ *unless given$//' || true)
done <<<"$described"

[ "$failures" -eq 0 ] || exit 1
echo "render, play and info: the manual page and the usage tell the same options"
