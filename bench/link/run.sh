#!/usr/bin/env bash
# Builds dvr-sim and link-bench and runs the link benchmark: 16 links each receiving and
# recording a 4 Mbit/s stream from dvr-sim on loopback for 60 s, against bare receivers of
# the same streams in the same run; then the same links with every core kept busy, with the
# receive buffer the links ask for (at least 1 MiB), with the settings' 32 KB alone, and with
# a recording writer that stalls 2 s every 10 s. Extra arguments go to link-bench
# (--links, --seconds, --bitrate, --base-port, --buffsize-kb).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target link-bench dvr-sim
bench=("$build/bench/link/link-bench" --dvr-sim "$build/tools/dvr_sim/dvr-sim" --links 16
  --seconds 60 --bitrate 4000000)
"${bench[@]}" "$@"
echo
"${bench[@]}" --under-load 1 "$@"
