#!/usr/bin/env bash
# Sixteen camera windows against ffmpeg, in the same run, for H.264 and then H.265: CIF
# camera-like pictures (testsrc2 with sensor noise, GOP 50, 512 kbit/s) served by camera-sim
# (GStreamer's RTSP server) on 127.0.0.1 from a file, each window its own RTSP session.
#   - telvista-host with 16 camera windows for N seconds: time from 全部连接 to a picture in
#     all 16 panes, CPU of the whole process, pictures lost;
#   - ffmpeg reading the same 16 URLs (RTSP over TCP) and decoding them for N seconds.
# Usage: bench/camera/run.sh [build folder] [seconds]   (default: build, 60). Starts a
# virtual display of its own when there is none. Everything made is removed, except the
# screenshots of the wall, whose place is printed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-60}
file_seconds=$((seconds + 40))  # connecting, settling and the reference run, without a loop
ninja -C "$build" camera_wall_bench telvista-install Telvista >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/camera-bench-XXXXXX")
shots=${TMPDIR:-/tmp}/camera-bench-shots
mkdir -p "$shots"
sim_pid= x_pid=
cleanup() {
  for pid in $sim_pid $x_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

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

if [ -z "${DISPLAY:-}" ]; then
  display=:$((100 + $$ % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  x_pid=$!
  export DISPLAY=$display
fi

content="testsrc2=size=352x288:rate=25,noise=alls=12:allf=t"
echo "making ${file_seconds} s of CIF camera pictures in H.264 and H.265"
ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i "$content" -t "$file_seconds" \
  -c:v libx264 -preset veryfast -profile:v high -g 50 -b:v 512k -pix_fmt yuv420p "$work/cif264.mp4"
ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i "$content" -t "$file_seconds" \
  -c:v libx265 -preset veryfast -x265-params keyint=50:min-keyint=50:log-level=error -b:v 512k \
  -pix_fmt yuv420p -tag:v hvc1 "$work/cif265.mp4"

for codec in h264 h265; do
  pkill_sim() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; sim_pid=; }
  /usr/bin/python3 tools/camera_sim/camera_sim.py --port 0 --file "$work/cif${codec#h}.mp4" \
    --file-codec "$codec" --seconds $((3 * seconds + 120)) >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 300); do grep -q "camera-sim: port" "$work/sim.log" && break; sleep 0.1; done
  port=$(sed -n 's/camera-sim: port //p' "$work/sim.log")
  [ -n "$port" ] || { cat "$work/sim.log"; exit 1; }
  url=rtsp://127.0.0.1:$port/file

  export TELVISTA_PREFIX=$work/prefix-$codec
  "$build/tools/installer/telvista-install" >/dev/null
  echo "== telvista-host: 16 camera windows, CIF ${codec^^} 25 fps, ${seconds} s"
  measure "$build/bench/camera/camera_wall_bench" --url-base "$url" --seconds "$seconds" \
    --screenshot "$shots/wall-$codec.png" | tee "$work/host.txt"
  if ! grep -q "exit 0" "$work/host.txt"; then
    iconv -f GBK "$TELVISTA_PREFIX"/drive_c/Windows/System32/Brennix/Telvista/SysLogs/*.log | tail -20
  fi
  echo "== ffmpeg: the same 16 URLs read and decoded, ${seconds} s"
  inputs=() outputs=()
  for k in $(seq 0 15); do
    inputs+=(-rtsp_transport tcp -t "$seconds" -i "$url")
    outputs+=(-map "$k:v" -f null -)
  done
  measure ffmpeg -hide_banner -loglevel error -nostdin "${inputs[@]}" "${outputs[@]}"
  pane=224x160
  echo "== ffmpeg: the same, decoded, scaled to the pane size ($pane) and made 32-bit RGB, as the wall does"
  outputs=()
  for k in $(seq 0 15); do outputs+=(-map "$k:v" -vf "scale=$pane,format=bgra" -f null -); done
  measure ffmpeg -hide_banner -loglevel error -nostdin "${inputs[@]}" "${outputs[@]}"
  pkill_sim
done
echo "screenshots of the wall: $shots"
