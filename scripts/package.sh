#!/usr/bin/env bash
# Builds the Debian package nuvik-irc_<version>_<arch>.deb: a release build
# in build/package installed under /usr, packed by CPack. Install it with
# `sudo apt install ./build/package/nuvik-irc_*.deb`, remove it with
# `sudo apt remove nuvik-irc`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build/package
echo "package: building $build (release, prefix /usr)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DNUVIK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null
echo "package: packing"
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb=$(ls "$build"/nuvik-irc_*.deb)
echo "package: $deb ($(du -h "$deb" | cut -f1))"
