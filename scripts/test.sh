#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: a normal build, then the same tests
# under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, and a short run of every fuzz target.
#   scripts/test.sh           everything (what CI runs)
#   scripts/test.sh --quick   the normal build and its tests only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
configure() { cmake -S . -B "$1" -G Ninja -Wno-dev "${@:2}" >/dev/null; }
run_ctest() {
  # A virtual display for the tests that need a real window system; the rest use offscreen.
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$1" --output-on-failure \
    --timeout 600 -j "$jobs" "${@:2}"
}

echo "== normal build"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
cmake --build build --target format-check || echo "warning: formatting differs (ninja -C build format)"
run_ctest build
[ "${1:-}" = "--quick" ] && exit 0

echo "== Debian package"
scripts/check_package.sh build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DTELVISTA_SANITIZE=address
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build-asan

echo "== ThreadSanitizer (threaded tests)"
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVISTA_SANITIZE=thread
cmake --build build-tsan --target tsan_tests
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/sanitizers/tsan.supp" \
  run_ctest build-tsan -E '_NOT_BUILT$'

echo "== fuzz targets (bounded)"
scripts/fuzz.sh 20
echo "== all tests passed"
