#!/usr/bin/env bash
# Trick play through the media library, one player per recording on a headless window of a
# Nine pane's size (pelvora-trick-bench), beside ffmpeg in the same run, on camera-like D1
# recordings of 30 minutes (bench/content/make_content.sh, nine channels of their own noise):
#  1. nine panes at 9x for SECONDS: the position rate of the slowest pane and CPU, against nine
#     ffmpeg processes decoding the same stretch (9 x SECONDS of video) as fast as they can;
#     and the same with two frame threads in every pane (TELVISTA_FILE_DECODE_THREADS=2), the
#     measure of one thread a pane when many play;
#  2. one pane at 64x (key frames only) for SECONDS, against ffmpeg decoding only the key
#     frames of the same stretch (-skip_frame nokey);
#  3. nine panes backwards at 1x for SECONDS, with the peak memory, against nine ffmpeg
#     processes decoding the stretch forwards at their own pace (-re).
# Usage: bench/player/trick.sh [build folder] [seconds]   (default: build, 30).
# The machine is shared: `uptime` is printed first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-30}
ninja -C "$build" pelvora-trick-bench tkl-mkmedia >/dev/null
bench=$build/bench/player/pelvora-trick-bench
files=()
for ch in 1 2 3 4 5 6 7 8 9; do
  files+=("$(bench/content/make_content.sh --build "$build" --channel "$ch" d1 1800)")
done
uptime
TIMEFORMAT="ffmpeg: wall %R s, CPU %U s user + %S s system"
ff() { ffmpeg -hide_banner -nostats -loglevel fatal -skip_initial_bytes 1024 "$@" -f null -; }

span=$((seconds * 9))
echo "== 1. nine panes at 9x for $seconds s, from 60 s"
"$bench" forward 9 "$seconds" 60 "${files[@]}"
echo "-- the same with two frame threads in every pane (the choice for one pane alone)"
TELVISTA_FILE_DECODE_THREADS=2 "$bench" forward 9 "$seconds" 60 "${files[@]}"
echo "-- nine ffmpeg decoding $span s of each as fast as they can (-threads 1)"
time {
  for f in "${files[@]}"; do ff -threads 1 -ss 60 -t "$span" -i "$f" -map 0:v & done
  wait
}

# 64x runs through the recording in 28 s: at most 27 s, so that the pane never reaches the end.
s64=$((seconds < 27 ? seconds : 27))
span=$((s64 * 64))
echo "== 2. one pane at 64x for $s64 s, from 10 s"
"$bench" forward 64 "$s64" 10 "${files[0]}"
echo "-- ffmpeg decoding the key frames of $span s (-skip_frame nokey)"
time ff -threads 1 -skip_frame nokey -ss 10 -t "$span" -i "${files[0]}" -map 0:v

echo "== 3. nine panes backwards at 1x for $seconds s, from $((seconds + 90)) s"
"$bench" backward 1 "$seconds" $((seconds + 90)) "${files[@]}"
echo "-- nine ffmpeg decoding $seconds s forwards at their own pace (-re)"
time {
  for f in "${files[@]}"; do ff -re -threads 1 -ss 90 -t "$seconds" -i "$f" -map 0:v & done
  wait
}
