#!/usr/bin/env bash
# Builds the program and starts the live view on its built-in default: the prefix made ready
# (data folder, modules, registration) with a Telvista.ini whose 16 windows point at dvr-sim
# on 127.0.0.1 ports 9100-9115, dvr-sim with 16 channels, and telvista-host.
#   scripts/run.sh          the live view in a window (needs a display)
#   scripts/run.sh --tour   a scripted tour under a virtual display, saving screenshots;
#                           options of telvista-tour may follow (--record-seconds N,
#                           --play-seconds N, --shots DIR)
# The prefix is $TELVISTA_PREFIX, else $XDG_DATA_HOME/telvista, else ~/.local/share/telvista.
# An existing Telvista.ini is kept: only a prefix without one gets the demo settings.
set -euo pipefail
cd "$(dirname "$0")/.."

tour=0
if [ "${1:-}" = "--tour" ]; then
  tour=1
  shift
fi
if [ $tour = 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available to show the live view."
  echo "Run the scripted tour under a virtual display instead; it connects all 16 windows,"
  echo "records for 30 seconds, opens playback, plays the newest recording and saves"
  echo "screenshots:"
  echo "    scripts/run.sh --tour"
  exit 1
fi

scripts/setup.sh
cmake -S . -B build -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target telvista-install telvista-host dvr-sim telvista-tour pelvora \
  telvista-prefix

prefix=${TELVISTA_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/telvista}
export TELVISTA_PREFIX=$prefix
ini="$prefix/drive_c/Windows/System32/Brennix/Telvista/Telvista.ini"
install_args=()
[ -f "$ini" ] || install_args+=(--demo-ini)
build/tools/installer/telvista-install --prefix "$prefix" "${install_args[@]}"

# Both programs run in the data folder, so that both event logs are its SysLogs: the live
# view's by its own rule, playback's (loaded by the live view) relative to the current folder.
root=$PWD
cd "$(build/tools/prefix_tool/telvista-prefix path 'C:\Windows\System32\Brennix\Telvista')"

if [ $tour = 1 ]; then
  exec "$root/build/tools/tour/telvista-tour" --prefix "$prefix" "$@"
fi

# dvr-sim asks for the password the windows send (the demo settings keep the default).
password=$(sed -n 's/^ServerPwd=//p' "$ini" | head -n 1 | tr -d '\r')
# dvr-sim runs as long as the host does (at most a day) and stops with it; its events go to
# dvr-sim.log in the prefix.
"$root/build/tools/dvr_sim/dvr-sim" --channels 16 --base-port 9100 --password "$password" \
  --run-seconds 86400 >"$prefix/dvr-sim.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
# It says so once all its channels serve (at most 10 s).
for i in $(seq 100); do
  grep -q 'channel(s) on' "$prefix/dvr-sim.log" && break
  if ! kill -0 $sim 2>/dev/null || [ "$i" = 100 ]; then
    echo "dvr-sim did not start:"
    cat "$prefix/dvr-sim.log"
    exit 1
  fi
  sleep 0.1
done
"$root/build/tools/telvista_host/telvista-host" "$@"
