#!/usr/bin/env bash
# The live wall: telvista-host's window showing 16 live D1 channels for 60 s, against ffmpeg
# decoding the same 16 streams in real time, in the same run: CPU and memory of the whole
# process, pictures dropped. The streams are 16 recordings of the test picture (one a
# channel, 704x576, 25 fps, 2 Mbit/s) made first; replay_servers serves them as DVR servers
# on 127.0.0.1 ports 9100-9115 at their own pace, so that no live encoder competes with the
# host for the processor, and ffmpeg reads the same files.
# Usage: bench/control/run.sh [build folder] [seconds]   (default: build, 60). Starts a
# virtual display of its own when there is none. Everything made is removed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-60}
size=704x576
kbps=2000
file_seconds=$((seconds + 15))  # the warm-up and the window, without starting a file again
ninja -C "$build" live_wall_bench replay_servers telvista-install tkl-mkmedia Telvista >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/live-wall-bench-XXXXXX")
server_pid= x_pid=
cleanup() {
  for pid in $server_pid $x_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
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

echo "making 16 recordings of ${file_seconds} s ($size, 25 fps, $kbps kbit/s)"
files=()
for k in $(seq 1 16); do
  "$build/tools/mediasource/tkl-mkmedia" -o "$work/ch$k.mp4" -s "$file_seconds" --channel "$k" \
    --size "$size" --bitrate "$kbps" >/dev/null
  files+=("$work/ch$k.mp4")
done

export TELVISTA_PREFIX=$work/prefix
"$build/tools/installer/telvista-install" --demo-ini >/dev/null
"$build/bench/control/replay_servers" --seconds-per-file "$file_seconds" --password 579 \
  --run-seconds $((seconds + 120)) "${files[@]}" 2>"$work/servers.log" &
server_pid=$!
if [ -z "${DISPLAY:-}" ]; then
  # A display of our own, started apart so that its server is not measured with the host.
  display=:$((100 + $$ % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  x_pid=$!
  export DISPLAY=$display
fi
# The links do not try again: the servers must listen before the host connects.
for _ in $(seq 1 600); do
  grep -q "serving" "$work/servers.log" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/servers.log"; exit 1; }
  sleep 0.1
done
grep -q "serving" "$work/servers.log" || { echo "the servers did not start"; exit 1; }

echo "== telvista-host: 16 live channels of $size, $kbps kbit/s, 25 fps, ${seconds} s"
measure "$build/bench/control/live_wall_bench" --seconds "$seconds" | tee "$work/host.txt"
if ! grep -q "exit 0" "$work/host.txt"; then
  echo "-- the servers said:"; cat "$work/servers.log"
  echo "-- the event log:"; iconv -f GBK "$TELVISTA_PREFIX"/drive_c/Windows/System32/Brennix/Telvista/SysLogs/*.log | tail -20
fi
kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
server_pid=

echo "== ffmpeg: the same 16 streams decoded in real time (-re), ${seconds} s"
inputs=()
for k in $(seq 1 16); do
  tail -c +1025 "$work/ch$k.mp4" >"$work/ch$k.ts"  # the transport stream behind the header
  inputs+=(-re -t "$seconds" -i "$work/ch$k.ts")
done
echo "decode only:"
plain=()
for k in $(seq 0 15); do plain+=(-map "$k:v" -f null -); done
measure ffmpeg -hide_banner -loglevel error -nostdin "${inputs[@]}" "${plain[@]}"
pane=224x160
echo "decode, scale to the pane size ($pane) and convert to 32-bit RGB, as the wall does:"
scaled=()
for k in $(seq 0 15); do scaled+=(-map "$k:v" -vf "scale=$pane,format=bgra" -f null -); done
measure ffmpeg -hide_banner -loglevel error -nostdin "${inputs[@]}" "${scaled[@]}"
