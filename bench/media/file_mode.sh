#!/usr/bin/env bash
# File mode on camera-like recordings (bench/content/make_content.sh), each figure beside
# FFmpeg's libraries on the same file in the same run (media_file_mode_bench):
#  1. random seeks, D1 and 1080p: time from the command to the picture, median and max;
#  2. stepping back from a group's last picture at once after the seek and after a short
#     pause (the group below is decoded meanwhile), and through whole groups (frames decoded);
#  3. opening a 30-minute D1 and 1080p recording, cold (the page cache dropped, where
#     permitted: root) and warm: first picture, index complete, bytes read;
#  4. the first picture of a recording of more than 2 GiB (D1, 8300 s), cold and warm.
# Usage: bench/media/file_mode.sh [build folder] [seeks]   (default: build, 200)
# The machine is shared: `uptime` is printed first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seeks=${2:-200}
ninja -C "$build" media_file_mode_bench tkl-mkmedia >/dev/null
bench=$build/bench/media/media_file_mode_bench
content() { bench/content/make_content.sh --build "$build" "$@"; }
drop() {
  sync
  if { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; then echo "page cache dropped"; else
    echo "page cache as it was (dropping needs root)"; fi
}
uptime

for kind in d1 1080p; do
  f=$(content "$kind" 60)
  echo "== $kind, 60 s: $seeks random seeks"
  "$bench" seek "$f" "$seeks"
  echo "== $kind: stepping back through 20 groups"
  "$bench" stepback "$f" 20
done

for recording in "d1 1800" "1080p 1800" "d1 8300"; do
  # shellcheck disable=SC2086
  f=$(content $recording)
  echo "== open ${recording% *}, ${recording#* } s ($(du -h "$f" | cut -f1)), cold: $(drop)"
  "$bench" open "$f"
  echo "-- ffmpeg, cold: $(drop)"
  "$bench" ffmpeg first "$f"
  echo "== the same, warm"
  "$bench" open "$f"
  "$bench" ffmpeg first "$f"
  "$bench" ffmpeg all "$f"
done
