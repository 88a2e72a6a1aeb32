#!/usr/bin/env bash
# Builds the Debian package from an existing build folder and checks it: its control data
# and contents, lintian without errors, and the installed tree run from an unpacked copy
# (telvista-install into a fresh prefix, then telvista-host --version).
#   scripts/check_package.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$PWD/$build"/telvista_*_amd64.deb)
echo "package: $deb"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Architecture|Depends):'
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/telvista ./usr/bin/telvista-host ./usr/bin/pelvora \
  ./usr/lib/telvista/modules/Telvista.ocx ./usr/lib/telvista/modules/Pelvora.dll \
  ./usr/share/applications/telvista.desktop ./usr/share/metainfo/org.telvista.Telvista.metainfo.xml; do
  grep -q " $f\$" <<<"$contents" || { echo "missing from the package: $f"; exit 1; }
done
appstreamcli validate --no-net packaging/org.telvista.Telvista.metainfo.xml
lintian --fail-on error "$deb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
env -u DISPLAY "$work/root/usr/bin/telvista-install" --prefix "$work/prefix"
env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/telvista-host" --version
echo "package checked"
