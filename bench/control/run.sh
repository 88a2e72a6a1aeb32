#!/usr/bin/env bash
# The live wall: telvista-host's window showing 16 live D1 channels from dvr-sim (on
# 127.0.0.1 ports 9100-9115) for 60 s, against ffmpeg decoding the same 16 streams in real
# time in the same run: CPU and memory of the whole process, pictures dropped.
# Usage: bench/control/run.sh [build folder] [seconds]   (default: build, 60). Runs under
# xvfb-run when there is no display. Everything made is removed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-60}
size=704x576
bitrate=2000000
ninja -C "$build" live_wall_bench telvista-install dvr-sim tkl-mkmedia Telvista >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/live-wall-bench-XXXXXX")
sim_pid= x_pid=
cleanup() {
  for pid in $sim_pid $x_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# CPU seconds (user + system) and peak resident memory of a command, with its wall time.
measure() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
t = time.monotonic()
rc = subprocess.call(sys.argv[1:])
wall = time.monotonic() - t
u = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = u.ru_utime + u.ru_stime
print(f"  whole process: wall {wall:.1f} s, CPU {cpu:.1f} s ({100*cpu/wall:.0f} % of one core), "
      f"peak resident {u.ru_maxrss/1024:.0f} MB, exit {rc}")
PY
}

export TELVISTA_PREFIX=$work/prefix
"$build/tools/installer/telvista-install" --demo-ini >/dev/null
"$build/tools/dvr_sim/dvr-sim" --channels 16 --base-port 9100 --password 579 \
  --size "$size" --bitrate "$bitrate" --run-seconds $((seconds + 120)) >/dev/null 2>&1 &
sim_pid=$!
sleep 2

echo "== telvista-host: 16 live channels of $size, $((bitrate / 1000)) kbit/s, 25 fps, ${seconds} s"
if [ -z "${DISPLAY:-}" ]; then
  # A display of our own, started apart so that its server is not measured with the host.
  display=:$((100 + $$ % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  x_pid=$!
  export DISPLAY=$display
  sleep 1
fi
measure "$build/bench/control/live_wall_bench" --seconds "$seconds"
kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true
sim_pid=

echo "== ffmpeg: the same 16 streams decoded in real time (-re), ${seconds} s"
inputs=() outputs=()
for k in $(seq 1 16); do
  "$build/tools/mediasource/tkl-mkmedia" -o "$work/ch$k.mp4" -s "$seconds" --channel "$k" \
    --size "$size" --bitrate $((bitrate / 1000)) >/dev/null
  tail -c +1025 "$work/ch$k.mp4" >"$work/ch$k.ts"  # the transport stream behind the header
  inputs+=(-re -i "$work/ch$k.ts")
  outputs+=(-map "$((k - 1)):v")
done
echo "decode only:"
measure ffmpeg -hide_banner -loglevel error -nostdin "${inputs[@]}" "${outputs[@]}" -f null -
pane=224x160
echo "decode, scale to the pane size ($pane) and convert to 32-bit RGB, as the wall does:"
scaled=()
for k in $(seq 0 15); do scaled+=(-map "$k:v" -vf "scale=$pane,format=bgra" -f null -); done
measure ffmpeg -hide_banner -loglevel error -nostdin "${inputs[@]}" "${scaled[@]}"
