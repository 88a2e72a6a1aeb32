#!/usr/bin/env bash
# Export of a 30-minute D1 recording (camera-like content, ~450 MB: noisy testsrc2, x264
# veryfast High profile, GOP 50, 2 Mbit/s, AAC) to MP4, against `ffmpeg -i same.ts -c copy
# out.mp4` on the same input in the same run, alternating, three rounds each; medians of
# wall-clock and CPU seconds. The export is shown whole (MP4 + SHA-256 record, flushed to
# the drive), without the flush, and as the bare remux (fast start included).
# Usage: bench/export/run.sh [build folder] [seconds]   (defaults: build, 1800)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-1800}
ninja -C "$build" export_bench tkl-mkmedia >/dev/null
bench=$PWD/$build/bench/export/export_bench
rec=$(bench/content/make_content.sh --audio --build "$build" d1 "$seconds")
ts=${rec%.Mp4}.ts
echo "input: $rec ($(stat -c %s "$rec") bytes; its body $ts for ffmpeg)"

work=$(mktemp -d "${TMPDIR:-/tmp}/export-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
median3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
# Wall and CPU seconds of a command (children included).
timed() { /usr/bin/time -f "%e %U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%.3f %.3f\n", $1, $2 + $3}'; }

declare -A wall cpu
run() {
  local name=$1; shift
  rm -f "$work"/out*
  read -r w c < <(timed "$@")
  wall[$name]+="$w "
  cpu[$name]+="$c "
}
# Warm the page cache with both inputs first, so that no variant pays for the first read.
cat "$rec" "$ts" >/dev/null
for round in 1 2 3; do
  run ffmpeg ffmpeg -v error -nostdin -y -i "$ts" -c copy "$work/out.mp4"
  run ffmpeg-faststart ffmpeg -v error -nostdin -y -i "$ts" -c copy -movflags +faststart "$work/out.mp4"
  run remux-only "$bench" "$rec" "$work/out.mp4" remux-only
  run no-sync "$bench" "$rec" "$work/out.mp4" no-sync
  run full "$bench" "$rec" "$work/out.mp4" full
done
ref_w=$(median3 ${wall[ffmpeg]})
ref_c=$(median3 ${cpu[ffmpeg]})
printf '%-18s %9s %9s %12s %12s\n' variant "wall s" "cpu s" "wall/ffmpeg" "cpu/ffmpeg"
for name in ffmpeg ffmpeg-faststart remux-only no-sync full; do
  w=$(median3 ${wall[$name]}); c=$(median3 ${cpu[$name]})
  printf '%-18s %9s %9s %12.2f %12.2f\n' "$name" "$w" "$c" "$(echo "$w / $ref_w" | bc -l)" \
    "$(echo "$c / $ref_c" | bc -l)"
done
echo "(medians of 3 alternating rounds; the machine is shared by several agents on 2 cores)"
