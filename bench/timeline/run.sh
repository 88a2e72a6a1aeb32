#!/usr/bin/env bash
# The timeline view's figures, each beside its reference in the same run:
#  1. nine D1 channels (camera-like content, two 30-minute files each, channels starting up to
#     a minute apart) synchronized at 1x for SECONDS from 00:25:00, so that every channel
#     crosses from its first file into its second: how far the panes' pictures are behind the
#     clock, and CPU; then ffmpeg decoding the same nine files at their own pace (-re) for as
#     long, in parallel;
#  2. the same at 4x (SECONDS of the day's clock, a quarter of that in wall time);
#  3. a click on the timeline (a seek) until all nine panes show the new time, 20 times;
#  4. the index of a day of 16 channels x 48 files of 30 minutes (CIF, each file of its own),
#     without and with the times cache; with DROP_CACHES=1 (root) the page cache is dropped
#     before each round without the times cache, so that the probe reads from the disk.
# The machine is shared: figures move with the load of others (see `uptime` printed first).
# Usage: bench/timeline/run.sh [build folder] [seconds]   (default: build, 600).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${1:-build}
seconds=${2:-600}
work=${TIMELINE_BENCH_DIR:-/tmp/timeline-bench}
ninja -C "$build" timeline-bench tkl-mkmedia telvista-prefix >/dev/null
bench=$root/$build/bench/timeline/timeline-bench
uptime

echo "== a day of nine D1 channels (two 30-minute files each)"
bench/timeline/make_day.sh --build "$build" --kind d1 --channels 9 --files 2 "$work/d1" >/dev/null
export TELVISTA_PREFIX=$work/d1

echo "== 1x for $seconds s from 00:25:00"
"$bench" sync 20261212 9 00:25:00 "$seconds" 1

echo "== ffmpeg -re decoding the same nine files from the same place for $seconds s"
TIMEFORMAT="wall %R s, CPU %U s user + %S s system"
time {
  for c in $(seq 1 9); do
    content=$(bench/content/make_content.sh --build "$build" --channel "$c" d1 1800)
    offset=$(((c - 1) * 7 % 60))
    ffmpeg -hide_banner -nostats -loglevel error -re -stream_loop 1 -ss $((1500 - offset)) \
      -t "$seconds" -i "${content%.Mp4}.ts" -map 0:v -f null - &
  done
  wait
}

echo "== 4x for $seconds s of the clock from 00:20:00"
"$bench" sync 20261212 9 00:20:00 "$seconds" 4

echo "== click to all nine panes"
"$bench" click 20261212 9 20

echo "== index of 16 channels x 48 files"
bench/timeline/make_day.sh --build "$build" --kind cif --channels 16 --files 48 --sparse \
  "$work/day16" >/dev/null
TELVISTA_PREFIX=$work/day16 "$bench" index 20261212 5
