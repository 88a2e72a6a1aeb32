#!/usr/bin/env bash
# Screenshots of the timeline view under Xvfb, on a day of camera-like recordings laid out by
# bench/timeline/make_day.sh. Usage: tests/timeline/timeline_screenshots.sh [build] [output]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build=${1:-build}
out=${2:-/tmp}
prefix=${TIMELINE_SHOTS_PREFIX:-/tmp/timeline-shots-prefix}
"$root/bench/timeline/make_day.sh" --build "$build" --channels 12 --gaps --kind cif "$prefix" >/dev/null
ninja -C "$build" timeline-screenshots >/dev/null
TELVISTA_PREFIX="$prefix" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/timeline/timeline-screenshots" "$out"
