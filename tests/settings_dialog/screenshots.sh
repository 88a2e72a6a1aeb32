#!/bin/sh
# Renders the settings dialog's three tabs under a virtual X display:
#   tests/settings_dialog/screenshots.sh <build folder> [output folder, default /tmp/settings_dialog_shots]
set -e
build=${1:?usage: $0 <build folder> [output folder]}
out=${2:-/tmp/settings_dialog_shots}
ninja -C "$build" settings_dialog_shots
QT_QPA_PLATFORM=xcb xvfb-run -a "$build/tests/settings_dialog/settings_dialog_shots" "$out"
