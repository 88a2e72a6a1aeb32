#!/usr/bin/env bash
# Lays out a day of recordings in a prefix for the timeline benchmark and screenshots:
# channels 1..N, each with files of SECONDS laid end to end from 00:00 (shifted by a few
# seconds per channel, so channels start at different wall times), on drive C: (channels
# 1-8) and a second fixed drive D: (9-16). Every file of a channel is a symbolic link to the
# channel's camera-like content (bench/content/make_content.sh), so a day of 16 x 48 files
# of 30 minutes costs 16 contents.
#
# Usage: bench/timeline/make_day.sh [options] PREFIX
#   --date YYYYMMDD      day folder (20261212)
#   --channels N         channels 1..N (16)
#   --files M            files per channel (48)
#   --seconds S          length of each file (1800)
#   --kind KIND          content kind of make_content.sh (cif)
#   --gaps               leave some files out (a different pattern per channel), for pictures
#   --sparse             every file a copy of its own, of the content's size, holding only the
#                        content's first and last MiB (the rest a hole): for measuring the
#                        index, which reads only the two ends, on files that share no pages
#   --build DIR          build folder (build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
date=20261212 channels=16 files=48 seconds=1800 kind=cif gaps=0 sparse=0 build="$root/build"
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --date) date=$2; shift 2 ;;
    --channels) channels=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --kind) kind=$2; shift 2 ;;
    --gaps) gaps=1; shift ;;
    --sparse) sparse=1; shift ;;
    --build) build=$2; shift 2 ;;
    *) echo "make_day: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -eq 1 ]] || { sed -n '2,20p' "$0" >&2; exit 2; }
prefix=$(realpath -m "$1")
tool="$build/tools/prefix_tool/telvista-prefix"
[[ -x $tool ]] || ninja -C "$build" telvista-prefix >/dev/null
export TELVISTA_PREFIX="$prefix"
[[ -d $prefix/drive_c ]] || "$tool" init "$prefix" >/dev/null
"$tool" map D "$prefix/drive_d" fixed >/dev/null

for ((c = 1; c <= channels; c++)); do
  content=$("$root/bench/content/make_content.sh" --build "$build" --channel "$c" "$kind" "$seconds")
  drive=drive_c
  ((c > 8)) && drive=drive_d
  folder="$prefix/$drive/NexrecFile/$date"
  mkdir -p "$folder"
  offset=$(( (c - 1) * 7 % 60 ))
  for ((k = 0; k < files; k++)); do
    if ((gaps)) && (( (k * 3 + c) % 7 == 0 || (c % 4 == 0 && k % 3 == 1) )); then continue; fi
    start=$((k * seconds + offset))
    ((start >= 86400)) && break
    name=$(printf "%02d%02d%02d%02d.Mp4" "$c" $((start / 3600)) $((start / 60 % 60)) $((start % 60)))
    if ((sparse)); then
      size=$(stat -c %s "$content")
      rm -f "$folder/$name"
      head -c 1048576 "$content" > "$folder/$name"
      truncate -s "$size" "$folder/$name"
      tail -c 1048576 "$content" | dd of="$folder/$name" bs=1M seek=$((size - 1048576)) \
        oflag=seek_bytes conv=notrunc status=none
    else
      ln -sfn "$content" "$folder/$name"
    fi
  done
done
echo "$prefix"
