#!/usr/bin/env bash
# Builds the program and starts the live view on its built-in default: the prefix made ready
# (data folder, modules, registration) with a Telvista.ini whose 16 windows point at dvr-sim
# on 127.0.0.1 ports 9100-9115, dvr-sim with 16 channels, and telvista-host.
#   scripts/run.sh          the live view in a window (needs a display)
#   scripts/run.sh --tour   a scripted tour under a virtual display, saving screenshots
# The prefix is $TELVISTA_PREFIX, else $XDG_DATA_HOME/telvista, else ~/.local/share/telvista.
# An existing Telvista.ini is kept: only a prefix without one gets the demo settings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build

prefix=${TELVISTA_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/telvista}
export TELVISTA_PREFIX=$prefix
ini="$prefix/drive_c/Windows/System32/Brennix/Telvista/Telvista.ini"
install_args=()
[ -f "$ini" ] || install_args+=(--demo-ini)
build/tools/installer/telvista-install --prefix "$prefix" "${install_args[@]}"

if [ "${1:-}" = "--tour" ]; then
  exec build/tools/tour/telvista-tour --prefix "$prefix" "${@:2}"
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available to show the live view."
  echo "Run the scripted tour under a virtual display instead; it connects all 16 windows,"
  echo "records for 30 seconds, opens playback, plays the newest recording and saves"
  echo "screenshots:"
  echo "    scripts/run.sh --tour"
  exit 1
fi

# dvr-sim runs as long as the host does (at most a day) and stops with it.
build/tools/dvr_sim/dvr-sim --channels 16 --base-port 9100 --password 579 --run-seconds 86400 \
  --log "$prefix/dvr-sim.log" >/dev/null 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
build/tools/telvista_host/telvista-host "$@"
