#!/usr/bin/env bash
# Builds the program and starts the live view on its built-in default: a demo prefix whose 16
# windows point at dvr-sim on 127.0.0.1 ports 9100-9115.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
host=$(find build -name telvista-host -type f -perm -u+x 2>/dev/null | head -n1)
if [ -z "$host" ]; then
  echo "The live-view host (telvista-host) is not built yet; the foundation is in place:"
  echo "  build/tools/prefix_tool/telvista-prefix list"
  exit 1
fi
exec "$host" "$@"
