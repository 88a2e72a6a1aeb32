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
# Each output is checked and removed, and everything written back, before the next
# measurement, so that every run starts with only the source in the page cache. Five rounds
# in turn; the medians and the speed of each against cp's close the run.
ms_of() { sed -n 's/^[a-z]*: \([0-9.]*\) ms.*/\1/p'; }
check() { cmp -s "$src" "$1" || { echo "$1 differs from the source"; exit 1; }; rm -f "$1"; sync; }
cps=(); copies=(); clips=()
for round in 1 2 3 4 5; do
  sync
  c=$(timed cp "$src" "$work/cp/ref.mp4")
  cps+=("$(awk -v s="$c" 'BEGIN{print s * 1000}')")
  check "$work/cp/ref.mp4"
  copies+=("$("$bench" copy "$work/p2" 'D:\rec.Mp4' 'E:\copy.mp4' | ms_of)")
  check "$work/p2/drive_e/copy.mp4"
  clips+=("$("$bench" clip "$work/p2" 'D:\rec.Mp4' 'E:\clip.mp4' | ms_of)")
  check "$work/p2/drive_e/clip.mp4"
  echo "round $round: cp ${cps[-1]} ms, copy ${copies[-1]} ms, clip ${clips[-1]} ms"
done
median5() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
cp_ms=$(median5 "${cps[@]}"); copy_ms=$(median5 "${copies[@]}"); clip_ms=$(median5 "${clips[@]}")
awk -v a="$cp_ms" -v b="$copy_ms" -v c="$clip_ms" 'BEGIN {
  printf "medians: cp %.0f ms (%.0f MB/s), copy %.0f ms (%.2f of cp speed), clip %.0f ms (%.2f of cp speed)\n",
         a, 500000 / a, b, a / b, c, a / c }'
