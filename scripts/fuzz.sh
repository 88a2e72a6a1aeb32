#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and AddressSanitizer and runs each for a bounded
# time: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTELVISTA_SANITIZE=address -DTELVISTA_FUZZ=ON -DTELVISTA_WERROR=OFF >/dev/null
targets=$(cmake --build build-fuzz --target help | sed -n 's/^\([a-z_]*_fuzz\): .*/\1/p')
cmake --build build-fuzz --target $targets
for t in $targets; do
  exe=$(find build-fuzz -name "$t" -type f -perm -u+x | head -n1)
  corpus=build-fuzz/corpus/$t
  mkdir -p "$corpus"
  # Checked-in seeds (tests/fuzz/seeds/<target>/) are read as well; new inputs go to $corpus.
  seeds=()
  [ -d "tests/fuzz/seeds/$t" ] && seeds=("tests/fuzz/seeds/$t")
  echo "fuzzing $t for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 | tail -n 12
done
