#!/usr/bin/env bash
# Media library benchmarks, each beside the ffmpeg command on the same input in the same run:
#  (a) file-mode decoding of a 60 s camera-like D1 recording (704x576, 25 fps, 2 Mbit/s,
#      noisy pictures: bench/content/make_content.sh), H.264 and H.265, as fast as possible
#      into a 352x288 headless window, against
#      ffmpeg -threads 1 -i same.ts -vf scale=352:288 -f null -
#      (a') the same on the flat test picture of tkl-mkmedia;
#  (b) 16 live camera-like D1 streams at real-time rate into 16 headless 176x144 windows for
#      30 s: CPU used and frames dropped, against 16 ffmpeg processes decoding the same
#      streams at their native rate (-re) and scaling to 176x144; (b') the flat picture.
# Usage: bench/media/run.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
ninja -C "$build" tkl-mkmedia media_file_decode_bench media_live_streams_bench >/dev/null
mk="$build/tools/mediasource/tkl-mkmedia"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds (user + system) of a command and its children.
cpu_of() {
  local t0 t1 me=$BASHPID
  t0=$(awk '{print $14+$15+$16+$17}' /proc/$me/stat)
  "$@"
  t1=$(awk '{print $14+$15+$16+$17}' /proc/$me/stat)
  echo "$t0 $t1" | awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($2-$1)/hz}'
}

echo "== making media in $work"
"$mk" -o "$work/d1_60s.mp4" -s 60 --size 704x576 --bitrate 2000 --gop 50
tail -c +1025 "$work/d1_60s.mp4" > "$work/d1_60s.ts"
for ch in $(seq 1 16); do
  "$mk" -o "$work/live_$ch.mp4" -s 31 --size 704x576 --bitrate 2000 --gop 50 --channel "$ch" &
  (( ch % 2 == 0 )) && wait
done
wait
for ch in $(seq 1 16); do tail -c +1025 "$work/live_$ch.mp4" > "$work/live_$ch.ts"; done

best() { printf '%s\n' "$@" | sort -g | head -n1; }
# File decode of RECORDING (its body BODY) into 352x288, best of 3 runs each, alternating.
file_decode() {
  local label=$1 recording=$2 body=$3 run ours start end cpu
  local our_walls=() ff_walls=() our_cpus=() ff_cpus=()
  for run in 1 2 3; do
    ours=$("$build/bench/media/media_file_decode_bench" "$recording")
    echo "TKL_Player: $ours"
    our_walls+=("$(echo "$ours" | sed -n 's/.*wall=\([0-9.]*\).*/\1/p')")
    our_cpus+=("$(echo "$ours" | sed -n 's/.*cpu=\([0-9.]*\).*/\1/p')")
    start=$(date +%s.%N)
    cpu=$(cpu_of ffmpeg -hide_banner -loglevel error -threads 1 -i "$body" \
      -vf scale=352:288 -f null -)
    end=$(date +%s.%N)
    ff_walls+=("$(echo "$start $end" | awk '{printf "%.3f", $2-$1}')")
    ff_cpus+=("$cpu")
    echo "ffmpeg:     wall=${ff_walls[-1]} cpu=$cpu"
  done
  echo "$(best "${our_walls[@]}") $(best "${ff_walls[@]}") $(best "${our_cpus[@]}") $(best "${ff_cpus[@]}")" |
    awk -v l="$label" '{printf "%s best wall: TKL_Player %.3f s, ffmpeg %.3f s; time ratio = %.2f (goal <= 1.2); CPU ratio = %.2f\n", l, $1, $2, $1/$2, $3/$4}'
}

# Camera-like content (noisy pictures, bench/content/make_content.sh) first, H.264 and H.265;
# the flat test picture of tkl-mkmedia as the second figure.
for kind in d1 d1-h265; do
  recording=$(bench/content/make_content.sh --build "$build" "$kind" 60)
  echo "== (a) 60 s camera-like $kind file decode into 352x288 (best of 3 runs each, alternating)"
  file_decode "(a) camera-like $kind" "$recording" "${recording%.*}.ts"
done
echo "== (a') 60 s flat-picture D1 file decode into 352x288"
file_decode "(a') flat d1" "$work/d1_60s.mp4" "$work/d1_60s.ts"

# 16 live D1 streams at real-time rate into 176x144, against 16 ffmpeg -re: NAME FILES...
live16() {
  local label=$1 ours ff_cpu our_cpu
  shift
  local recordings=("$@")
  ours=$("$build/bench/media/media_live_streams_bench" 30 "${recordings[@]}")
  echo "TKL_Player: $ours"
  run_ffmpeg16() {
    local r
    for r in "${recordings[@]}"; do
      ffmpeg -hide_banner -loglevel error -threads 1 -re -t 30 -skip_initial_bytes 1024 -i "$r" \
        -vf scale=176:144 -f null - &
    done
    wait
  }
  ff_cpu=$(cpu_of run_ffmpeg16)
  echo "ffmpeg x16: cpu=$ff_cpu"
  our_cpu=$(echo "$ours" | sed -n 's/.*cpu=\([0-9.]*\).*/\1/p')
  echo "$our_cpu $ff_cpu" | awk -v l="$label" '{printf "%s CPU ratio TKL_Player / ffmpeg = %.2f (goal <= 1.3)\n", l, $1/$2}'
  echo "$ours" | sed -n "s/.*dropped=\([0-9]*\).*/$label frames dropped: \1 (goal 0)/p"
}
camera=()
for ch in $(seq 1 16); do
  camera+=("$(bench/content/make_content.sh --build "$build" --channel "$ch" d1 31)")
done
echo "== (b) 16 live camera-like D1 streams, real time, 30 s, into 176x144"
live16 "(b) camera-like" "${camera[@]}"
echo "== (b') 16 live flat-picture D1 streams"
live16 "(b') flat" "$work"/live_{1..16}.mp4
