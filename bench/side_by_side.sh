#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The drawFrame benchmark of this tree and of another commit, side by side in
# one run: both built the same way, then run in turns on one CPU, round after
# round, so that a slow spell of a shared machine falls on both alike. Prints,
# for every size and path, the fastest and the median nanoseconds per frame of
# each build (over short runs, three a round: on a busy machine other work
# only ever adds time, so the fastest run is the steadiest figure) and their
# ratios, with the floors, the bytes the fire keeps and the cycles per cell of
# this tree's build.
#
# usage: bench/side_by_side.sh [--rounds N] [--cpu N] [--filter REGEX] [--base-dir DIR] BASE_REV
#   BASE_REV    the commit to compare with, e.g. main
#   --base-dir  where its work tree and build go (default: beside this tree, never inside it)
#   --rounds    turns of each build (default 7); --cpu the CPU to pin to (default 0)
#   --filter    the benchmarks to run (default every drawFrame and floor at 320x240, 640x480, 1920x1080, 3840x2160)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=7 cpu=0 filter='(drawFrame:[a-z0-9]+|memset|zeros|memcpy)/(320x240|640x480|1920x1080|3840x2160)$'
base_dir="$(dirname "$root")/$(basename "$root")-base"
while [ $# -gt 1 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --base-dir) base_dir=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { sed -n '9,14p' "$0" >&2; exit 2; }
base_rev=$1
case "$(realpath -m "$base_dir")/" in "$root"/*) echo "the base's tree must lie outside this one" >&2; exit 2 ;; esac

if [ -d "$base_dir/.git" ] || [ -f "$base_dir/.git" ]; then
  git -C "$base_dir" checkout -q --detach "$(git -C "$root" rev-parse "$base_rev")"
else
  git -C "$root" worktree add -q --detach "$base_dir" "$base_rev"
fi
build() {
  cmake -S "$1" -B "$1/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRANDOLIS_BENCHMARKS=ON \
    -DBRANDOLIS_TESTS=OFF -DBRANDOLIS_HOST=OFF -DBRANDOLIS_GSTREAMER=OFF -DBRANDOLIS_CROSS_CHECKS=OFF >/dev/null
  cmake --build "$1/build-bench" --target brandolis_bench >/dev/null
}
echo "building $base_rev in $base_dir/build-bench and this tree in $root/build-bench" >&2
build "$base_dir"
build "$root"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for round in $(seq "$rounds"); do
  for which in base new; do
    tree=$root
    [ $which = base ] && tree=$base_dir
    echo "round $round of $rounds: $which" >&2
    taskset -c "$cpu" "$tree/build-bench/bench/brandolis_bench" --benchmark_filter="$filter" \
      --benchmark_min_time=0.02 --benchmark_repetitions=3 --benchmark_out="$out/$which-$round.json" --benchmark_out_format=json >/dev/null 2>&1
  done
done

python3 - "$out" "$rounds" "$base_rev" <<'PY'
import json, statistics, sys
out, rounds, base_rev = sys.argv[1], int(sys.argv[2]), sys.argv[3]
runs = {"base": {}, "new": {}}
counters = {}
context = None
for which in runs:
    for r in range(1, rounds + 1):
        data = json.load(open(f"{out}/{which}-{r}.json"))
        context = context or data["context"]
        for b in data["benchmarks"]:
            if b.get("error_occurred") or b.get("run_type") == "aggregate":
                continue
            runs[which].setdefault(b["name"], []).append(b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]])
            if which == "new":
                old = counters.get(b["name"], (None, None))[1]
                cycles = b.get("cycles_per_cell")
                counters[b["name"]] = (b.get("state_bytes"), min(c for c in (old, cycles) if c is not None) if cycles or old else None)
median = {w: {n: statistics.median(v) for n, v in runs[w].items()} for w in runs}
fastest = {w: {n: min(v) for n, v in runs[w].items()} for w in runs}
print(f"on {context.get('cpu', '?')}, pinned to one CPU, {rounds} rounds of each build in turn, three runs each; "
      "fastest run (min) and median, ns per frame; x zeros: the new build's fastest over the fastest streamed zeros")
print(f"{'area':<10} {'path':<10} {'base min':>10} {'new min':>10} {'new/base':>9} {'base med':>10} {'new med':>10} "
      f"{'new/base':>9} {'x zeros':>8} {'state bytes':>12} {'cycles/cell':>11}")
sizes = []
for name in median["new"]:
    size = name.split("/")[-1]
    if size not in sizes:
        sizes.append(size)
for size in sizes:
    zeros = fastest["new"].get(f"zeros/{size}")
    def row(name, label, extra=""):
        bmin, nmin = fastest["base"].get(name, 0), fastest["new"][name]
        bmed, nmed = median["base"].get(name, 0), median["new"][name]
        print(f"{size:<10} {label:<10} {bmin:>10.0f} {nmin:>10.0f} {(nmin / bmin if bmin else 0):>9.2f} "
              f"{bmed:>10.0f} {nmed:>10.0f} {(nmed / bmed if bmed else 0):>9.2f}{extra}")
    for name in median["new"]:
        if not name.endswith("/" + size) or not name.startswith("drawFrame:"):
            continue
        path = name.split(":")[1].split("/")[0]
        state, cycles = counters.get(name, (None, None))
        row(name, path, f" {(fastest['new'][name] / zeros if zeros else 0):>8.2f} {state or 0:>12.0f} {cycles or 0:>11.2f}")
    for floor in ("memset", "zeros", "memcpy"):
        if f"{floor}/{size}" in median["new"]:
            row(f"{floor}/{size}", floor)
PY
