#!/usr/bin/env bash
# Screenshots of the playback dialog under Xvfb: Quad with four recordings playing and Nine
# with nine. Usage: tests/player/screenshots.sh [build folder] [output folder]
set -euo pipefail
build=${1:-build}
out=${2:-/tmp}
ninja -C "$build" pelvora-screenshots >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/player/pelvora-screenshots" "$out"
