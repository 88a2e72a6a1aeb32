#!/usr/bin/env bash
# The live wall: telvista-host's window showing live channels, against ffmpeg decoding and
# scaling the same streams in real time, in the same run: CPU of the whole process, pictures
# painted per pane, pictures dropped, and the delay from the server's sending to the screen.
# The streams are camera-like recordings (bench/content/make_content.sh: noisy pictures, x264
# veryfast High profile, GOP 50); replay_servers serves them as DVR servers on 127.0.0.1
# ports 9100-9115 at their own pace (channel k starts k x 0.37 s into its recording, so that
# key frames do not all come at once), so that no live encoder competes with the host for the
# processor, and ffmpeg reads the same files.
# Cases: d1 (16 x D1 2 Mbit/s), 9x1080p and 16x1080p (4 Mbit/s); four recordings of each
# kind (20 s encoded, repeated to 100 s: encoding is slow on the shared machine), each served
# to every fourth channel from its own starting point. Each case runs quiet and with a
# competing busy process on one core (the busy process runs during both the host and ffmpeg).
# Usage: bench/control/run.sh [build folder] [seconds] [case...] [--quiet-only|--busy-only]
#   (default: build, 60, all three cases, both). Starts a virtual display of its own when there
#   is none. The recordings are cached by make_content.sh; everything else made is removed.
#   --steps-only: one run per case with two busy processes during the middle of the window,
#   drawn as a figure of the load steps, pictures a second and delay (live-steps-CASE.png in
#   KEEP_SAMPLES, or here).
# The machine is shared: each run prints the load average and how busy the two cores were
# with other programs while it ran.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build seconds=60 cases=() modes=(quiet busy)
for a in "$@"; do
  case $a in
    --quiet-only) modes=(quiet) ;;
    --busy-only) modes=(busy) ;;
    --steps-only) modes=(steps) ;;
    d1 | 9x1080p | 16x1080p) cases+=("$a") ;;
    [0-9]*) seconds=$a ;;
    *) build=$a ;;
  esac
done
[[ ${#cases[@]} -gt 0 ]] || cases=(d1 9x1080p 16x1080p)
step=0.37
file_seconds=100 # warm-up, settling, the window and the start offsets fit in one pass
((seconds + 35 <= file_seconds)) || { echo "at most $((file_seconds - 35)) s"; exit 2; }
ninja -C "$build" live_wall_bench replay_servers telvista-install tkl-mkmedia Telvista \
  plot_samples >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/live-wall-bench-XXXXXX")
server_pid= x_pid= busy_pid=
cleanup() {
  for pid in $server_pid $x_pid $busy_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# CPU seconds (user + system) of a command, with its wall time, and how busy the machine's
# cores were meanwhile with everything else.
measure() {
  /usr/bin/python3 - "$@" <<'PY'
import os, resource, subprocess, sys, time
def stat():
    with open("/proc/stat") as f:
        v = [int(x) for x in f.readline().split()[1:]]
    return sum(v), v[3] + v[4]
load = open("/proc/loadavg").read().split()[0]
t0, (all0, idle0) = time.monotonic(), stat()
rc = subprocess.call(sys.argv[1:])
wall, (all1, idle1) = time.monotonic() - t0, stat()
u = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = u.ru_utime + u.ru_stime
hz, cores = os.sysconf("SC_CLK_TCK"), os.cpu_count()
busy = ((all1 - all0) - (idle1 - idle0)) / hz
others = max(0.0, busy - cpu)
print(f"  whole process: wall {wall:.1f} s, CPU {cpu:.1f} s ({100*cpu/wall:.0f} % of one core), "
      f"peak resident {u.ru_maxrss/1024:.0f} MB, exit {rc}")
print(f"  machine: load average {load} at the start; other programs kept "
      f"{100*others/(wall*cores):.0f} % of the {cores} cores busy")
PY
}

if [ -z "${DISPLAY:-}" ]; then
  # A display of our own, started apart so that its server is not measured with the host.
  display=:$((100 + $$ % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  x_pid=$!
  export DISPLAY=$display
fi

# A recording of `file_seconds`: 20 s of make_content.sh's content repeated (cached beside it).
recording() {
  local piece long
  piece=$(bench/content/make_content.sh --build "$build" --channel "$2" "$1" 20)
  long=${piece%_20s_*}_${file_seconds}s_joined20s_ch$2.Mp4
  if [[ ! -s $long || ! -s ${long%.Mp4}.ts ]]; then
    # The concat demuxer keeps the key frame that begins each repetition (-stream_loop loses it).
    for _ in $(seq 1 $((file_seconds / 20))); do echo "file '${piece%.Mp4}.ts'"; done \
      >"$work/pieces.txt"
    ffmpeg -v error -y -f concat -safe 0 -i "$work/pieces.txt" -t "$file_seconds" -c copy \
      -f mpegts "$work/long.ts"
    "$build/tools/mediasource/tkl-mkmedia" -o "$work/long.Mp4" --input "$work/long.ts" >/dev/null
    tail -c +1025 "$work/long.Mp4" >"${long%.Mp4}.ts"
    mv "$work/long.Mp4" "$long"
  fi
  echo "$long"
}

summary=$work/summary.txt
: >"$summary"
for case in "${cases[@]}"; do
  case $case in
    d1) kind=d1 panes=16 ;;
    9x1080p) kind=1080p panes=9 ;;
    16x1080p) kind=1080p panes=16 ;;
  esac
  distinct=4
  echo "== $case: recordings ($kind, ${file_seconds} s, $distinct distinct)"
  files=()
  for k in $(seq 1 "$distinct"); do files+=("$(recording "$kind" "$k")"); done
  for mode in "${modes[@]}"; do
    label="$case, $mode"
    export TELVISTA_PREFIX=$work/prefix-$case-$mode
    "$build/tools/installer/telvista-install" --demo-ini >/dev/null
    ini=$TELVISTA_PREFIX/drive_c/Windows/System32/Brennix/Telvista/Telvista.ini
    sed -i "s/^WindowNumber=16\r$/WindowNumber=$panes\r/" "$ini"
    busy_pid=
    if [[ $mode == busy ]]; then
      taskset -c 0 sh -c 'while :; do :; done' &
      busy_pid=$!
    fi
    # steps: two busy processes from 15 s into the window until 20 s before its end, inside
    # the measured run, to show the load steps going up and coming down (figure below).
    steps=()
    [[ $mode != steps ]] || steps=(--busy-from 15 --busy-until $((seconds - 20)) --busy-cores 2)
    timing=$work/timing-$case-$mode.txt
    "$build/bench/control/replay_servers" --seconds-per-file "$file_seconds" --password 579 \
      --run-seconds $((seconds + 120)) --channels "$panes" --start-step "$step" \
      --timing "$timing" "${files[@]}" 2>"$work/servers.log" &
    server_pid=$!
    # The links do not try again: the servers must listen before the host connects.
    for _ in $(seq 1 600); do
      grep -q "serving" "$work/servers.log" && break
      kill -0 "$server_pid" 2>/dev/null || { cat "$work/servers.log"; exit 1; }
      sleep 0.1
    done
    grep -q "serving" "$work/servers.log" || { echo "the servers did not start"; exit 1; }

    echo "== telvista-host: $label, ${seconds} s"
    measure "$build/bench/control/live_wall_bench" --seconds "$seconds" --panes "$panes" \
      --timing "$timing" --seconds-per-file "$file_seconds" --samples "$work/samples-$case-$mode.csv" \
      "${steps[@]}" "${files[@]}" | tee "$work/host.txt"
    [[ -z ${KEEP_SAMPLES:-} ]] || cp "$work/samples-$case-$mode.csv" "$KEEP_SAMPLES/"
    if [[ $mode == steps ]]; then
      figure=${KEEP_SAMPLES:-.}/live-steps-$case.png
      "$build/bench/control/plot_samples" "$work/samples-$case-$mode.csv" "$figure" \
        "$case: two busy processes from 15 s to $((seconds - 20)) s" && echo "figure: $figure"
    fi
    if ! grep -q "exit 0" "$work/host.txt"; then
      echo "-- the servers said:"; cat "$work/servers.log"
      echo "-- the event log:"
      iconv -f GBK "$TELVISTA_PREFIX"/drive_c/Windows/System32/Brennix/Telvista/SysLogs/*.log | tail -20
    fi
    kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    server_pid=

    pane=$(sed -n 's/.* panes of \([0-9]*x[0-9]*\)$/\1/p' "$work/host.txt")
    echo "== ffmpeg: the same $panes streams decoded, scaled to $pane and converted to 32-bit RGB in real time (-re), ${seconds} s"
    inputs=() outputs=()
    for k in $(seq 0 $((panes - 1))); do
      ts=${files[$((k % distinct))]%.Mp4}.ts
      inputs+=(-re -t "$seconds" -i "$ts")  # from the start: the same work as from the offset
      outputs+=(-map "$k:v" -vf "scale=${pane/x/:},format=bgra" -f null -)
    done
    measure ffmpeg -hide_banner -loglevel error -nostdin "${inputs[@]}" "${outputs[@]}" |
      tee "$work/ffmpeg.txt"
    if [[ -n $busy_pid ]]; then kill "$busy_pid"; wait "$busy_pid" 2>/dev/null || true; fi
    busy_pid=

    host_cpu=$(sed -n 's/.*whole process: wall [0-9.]* s, CPU \([0-9.]*\) s.*/\1/p' "$work/host.txt")
    ff_cpu=$(sed -n 's/.*whole process: wall [0-9.]* s, CPU \([0-9.]*\) s.*/\1/p' "$work/ffmpeg.txt")
    ff_wall=$(sed -n 's/.*whole process: wall \([0-9.]*\) s.*/\1/p' "$work/ffmpeg.txt")
    window_cpu=$(sed -n 's/^host CPU: \([0-9.]*\) s.*/\1/p' "$work/host.txt")
    rates=$(sed -n 's/.*per pane: smallest \([0-9.]*\), median \([0-9.]*\)/\1 \2/p' "$work/host.txt")
    notpainted=$(sed -n 's/^pictures sent in the window: \([0-9]*\), painted [0-9]*, dropped \([0-9]*\) (\([0-9.]*\) %)/\2 of \1 (\3 %)/p' "$work/host.txt")
    libdrop=$(sed -n 's/.*shown [0-9]*, dropped \([0-9]*\) .*/\1/p' "$work/host.txt")
    e2e=$(sed -n 's/.*last 30 s: all panes \([0-9]*\) ms.*/\1/p' "$work/host.txt")
    others=$(grep -o "kept [0-9]* %" "$work/host.txt" | head -1)
    printf '%-18s host CPU %5s s (window %5s s) | ffmpeg %5s s in %5s s wall | window/ffmpeg %s | pictures/s per pane smallest %s median %s | sent and not painted %s | dropped by the library %s | largest delay %s ms | others %s\n' \
      "$label" "$host_cpu" "$window_cpu" "$ff_cpu" "$ff_wall" \
      "$(awk -v a="$window_cpu" -v b="$ff_cpu" 'BEGIN { printf "%.2f", a / b }')" ${rates:-? ?} "${notpainted:-?}" \
      "${libdrop:-?}" "${e2e:-?}" "${others#kept }" >>"$summary"
  done
done
echo "== summary (host CPU: the whole run of live_wall_bench, start-up and warm-up included;"
echo "   window: the ${seconds} s measured, compared with ffmpeg on the same streams for ${seconds} s)"
cat "$summary"
