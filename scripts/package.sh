#!/usr/bin/env bash
# Builds the Debian package telvista_<version>_amd64.deb into build-package/ (a Release build
# of its own) and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-package -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-package
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/telvista_*_amd64.deb
