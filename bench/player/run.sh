#!/usr/bin/env bash
# Nine D1 recordings (704 x 576, 25 fps) playing together at 1.0x in the playback dialog's
# Nine layout for 60 s under Xvfb: CPU and frames behind schedule or never drawn; beside it,
# in the same run, ffmpeg decoding the same nine files at their own pace (-re) for 60 s.
# Usage: bench/player/run.sh [build folder] [seconds]   (default: build, 60).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-60}
ninja -C "$build" pelvora-nine-bench >/dev/null
bench=$PWD/$build/bench/player/pelvora-nine-bench

work=$(mktemp -d "${TMPDIR:-/tmp}/player-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== nine D1 recordings of $((seconds + 5)) s"
mapfile -t files < <(QT_QPA_PLATFORM=offscreen "$bench" make "$work/prefix" $((seconds + 5)))
du -ch "${files[@]}" | tail -n1

echo "== Pelvora, Nine layout, play together at 1.0x for $seconds s (Xvfb)"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$bench" play "$work/prefix" "$seconds"

echo "== ffmpeg decoding the same nine files at their own pace for $seconds s"
TIMEFORMAT="wall %R s, CPU %U s user + %S s system"
time {
  for f in "${files[@]}"; do
    ffmpeg -hide_banner -nostats -loglevel error -re -skip_initial_bytes 1024 -t "$seconds" \
      -i "$f" -map 0:v -f null - &
  done
  wait
}
echo "== ffmpeg decoding the same nine files as fast as it can (one after the other)"
time {
  for f in "${files[@]}"; do
    ffmpeg -hide_banner -nostats -loglevel error -skip_initial_bytes 1024 -t "$seconds" \
      -i "$f" -map 0:v -f null -
  done
}
