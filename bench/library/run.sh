#!/usr/bin/env bash
# The recording library's benchmarks, each beside its reference in the same run:
#   Newest and a whole-month Search on a store of four fixed drives, a year of day folders,
#   16 channels of half-hour files (280,320 empty files), against `find` over the same store;
#   background copy and clip of a 500 MB recording against `cp`.
# Usage: bench/library/run.sh [build folder]   (default: build). Everything made is removed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
ninja -C "$build" library_bench >/dev/null
bench=$PWD/$build/bench/library/library_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/library-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
TIMEFORMAT=%R

median3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
timed() { { time "$@" >/dev/null; } 2>&1; }

echo "== store"
s=$(timed "$bench" make-store "$work/prefix")
echo "made in ${s}s"
stores=("$work"/prefix/drive_{d,e,f,g}/NexrecFile)
echo "directories in the store: $(find "${stores[@]}" -type d | wc -l)"

echo "== Newest (the newest day, 2023-12-31)"
"$bench" newest "$work/prefix" 21
t=(); for i in 1 2 3; do t+=("$(timed find "${stores[@]}" -iname '*.mp4')"); done
echo "find over the whole store (every directory read): median $(median3 "${t[@]}")s"
t=(); for i in 1 2 3; do t+=("$(timed find "${stores[@]}" -maxdepth 1 -name '2???????' -type d)"); done
echo "find listing the day folders only: median $(median3 "${t[@]}")s"

echo "== whole-month Search (2023-03, all channels)"
"$bench" month "$work/prefix" 2023 3 5
t=(); for i in 1 2 3; do t+=("$(timed find "${stores[@]}" -path '*/202303??/*' -iname '*.mp4')"); done
echo "find over the whole store for March: median $(median3 "${t[@]}")s"
month_dirs=("$work"/prefix/drive_?/NexrecFile/202303??)
t=(); for i in 1 2 3; do t+=("$(timed find "${month_dirs[@]}" -maxdepth 1 -iname '*.mp4')"); done
echo "find over March's day folders only: median $(median3 "${t[@]}")s"
t=(); for i in 1 2 3; do
  t+=("$(timed find "${month_dirs[@]}" -maxdepth 1 -iname '*.mp4' -printf '%s %p\n')")
done
echo "find over March's day folders with sizes (as the list shows): median $(median3 "${t[@]}")s"
rm -rf "$work/prefix"

echo "== copy and clip of a 500 MB recording"
mkdir -p "$work/cp"
"$bench" make-prefix "$work/p2"
src="$work/p2/drive_d/rec.Mp4"
head -c 500000000 /dev/urandom >"$src"
sync
# Written back before each measurement, so that no run pays for another's dirty pages.
for round in 1 2 3; do
  rm -f "$work/cp/ref.mp4" "$work"/p2/drive_e/*.mp4
  sync
  c=$(timed cp "$src" "$work/cp/ref.mp4")
  echo "round $round: cp ${c}s ($(awk -v s="$c" 'BEGIN{printf "%.0f", 500/s}') MB/s)"
  sync
  "$bench" copy "$work/p2" 'D:\rec.Mp4' 'E:\copy.mp4'
  sync
  "$bench" clip "$work/p2" 'D:\rec.Mp4' 'E:\clip.mp4'
  cmp -s "$src" "$work/p2/drive_e/copy.mp4" && cmp -s "$src" "$work/p2/drive_e/clip.mp4" \
    || { echo "copy or clip differs from the source"; exit 1; }
done
