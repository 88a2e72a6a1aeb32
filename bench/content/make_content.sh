#!/usr/bin/env bash
# Camera-like content for the benchmarks: noisy moving pictures (testsrc2 with temporal noise,
# far harder to decode than our flat test picture), encoded by FFmpeg the way cameras encode
# (x264 veryfast, High profile, CABAC, deblocking, a fixed GOP; or x265), wrapped as recordings
# by `tkl-mkmedia --input` without re-encoding. Files are cached: a second call returns at once.
#
# Usage: bench/content/make_content.sh [options] KIND SECONDS
#   KIND     d1 | 1080p | cif          H.264 High profile (2 Mbit/s D1, 4 Mbit/s 1080p, 512 kbit/s CIF)
#            d1-h265 | 1080p-h265      H.265 (x265 ultrafast; same rates)
#            d1-flat | cif-flat        the flat test picture of tkl-mkmedia (the second figure)
#   SECONDS  length; beyond 60 s a 60 s piece is repeated with continuous time stamps
# Options:
#   --channel N   channel number; each channel gets noise of its own (1)
#   --gop N       key frame interval in frames (50)
#   --audio       add AAC sound
#   --out DIR     folder of the cache (${TELVISTA_BENCH_CONTENT:-~/.cache/telvista-bench})
#   --build DIR   build folder holding tkl-mkmedia (build)
# Prints the path of the recording (header + MPEG-TS); its body alone is beside it as .ts.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
channel=1 gop=50 audio=0 build="$root/build"
out="${TELVISTA_BENCH_CONTENT:-$HOME/.cache/telvista-bench}"
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --channel) channel=$2; shift 2 ;;
    --gop) gop=$2; shift 2 ;;
    --audio) audio=1; shift ;;
    --out) out=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "make_content: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -eq 2 ]] || { sed -n '2,19p' "$0" >&2; exit 2; }
kind=$1 seconds=$2
mk="$build/tools/mediasource/tkl-mkmedia"
[[ -x $mk ]] || ninja -C "$build" tkl-mkmedia >/dev/null
mkdir -p "$out"

case $kind in
  cif | cif-flat) size=352x288 rate=512k ;;
  d1 | d1-h265 | d1-flat) size=704x576 rate=2M ;;
  1080p | 1080p-h265) size=1920x1080 rate=4M ;;
  *) echo "make_content: unknown kind $kind" >&2; exit 2 ;;
esac
# Content longer than one piece is named apart from what earlier versions of this script
# joined with -stream_loop (a key frame missing at every join), so that it is made again.
name="${kind}_${seconds}s_g${gop}_ch${channel}$([[ $audio == 1 ]] && echo _aac || true)"
((seconds <= 60)) || [[ $kind == *-flat ]] || name+="_whole"
rec="$out/$name.Mp4"
if [[ -s $rec && -s $out/$name.ts ]]; then echo "$rec"; exit 0; fi

tmp=$(mktemp -d "$out/.make.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

if [[ $kind == *-flat ]]; then
  kbps=${rate%[kM]}; [[ $rate == *M ]] && kbps=$((kbps * 1000))
  "$mk" -o "$tmp/r.Mp4" -s "$seconds" --size "$size" --bitrate "$kbps" --gop "$gop" \
    --channel "$channel" $([[ $audio == 1 ]] && echo --audio aac)
  mv "$tmp/r.Mp4" "$rec"
  tail -c +1025 "$rec" > "$out/$name.ts"
  echo "$rec"
  exit 0
fi

if [[ $kind == *-h265 ]]; then
  video=(-c:v libx265 -preset ultrafast -b:v "$rate" -maxrate "$rate" -bufsize "$rate"
    -x265-params "keyint=$gop:min-keyint=$gop:scenecut=0:open-gop=0:log-level=error")
else
  video=(-c:v libx264 -preset veryfast -profile:v high -b:v "$rate" -maxrate "$rate"
    -bufsize "$rate" -g "$gop" -keyint_min "$gop" -sc_threshold 0)
fi
piece=$((seconds < 60 ? seconds : 60))
sound=()
[[ $audio == 1 ]] && sound=(-f lavfi -i "sine=frequency=$((300 + 40 * channel)):sample_rate=16000")
ffmpeg -v error -y -f lavfi -i "testsrc2=size=$size:rate=25" "${sound[@]}" -t "$piece" \
  -vf "noise=alls=12:allf=t:all_seed=$channel" -pix_fmt yuv420p "${video[@]}" \
  $([[ $audio == 1 ]] && echo "-c:a aac -b:a 32k") -f mpegts "$tmp/piece.ts"
if ((seconds > piece)); then
  # The concat demuxer, not -stream_loop: looping a copied stream loses the key frame that
  # begins each repetition (a GOP that cannot be decoded every $piece s).
  for _ in $(seq 1 $(((seconds + piece - 1) / piece))); do echo "file '$tmp/piece.ts'"; done \
    >"$tmp/pieces.txt"
  ffmpeg -v error -y -f concat -safe 0 -i "$tmp/pieces.txt" -t "$seconds" -c copy \
    -f mpegts "$tmp/long.ts"
  mv "$tmp/long.ts" "$tmp/piece.ts"
fi
"$mk" -o "$tmp/r.Mp4" --input "$tmp/piece.ts"
tail -c +1025 "$tmp/r.Mp4" > "$tmp/r.ts"
mv "$tmp/r.ts" "$out/$name.ts"
mv "$tmp/r.Mp4" "$rec"
echo "$rec"
