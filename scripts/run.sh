#!/usr/bin/env bash
# Builds the bridge (release build in build/release) and starts nuvik-irc with
# the arguments given:
#   bash scripts/run.sh                      the server of the settings, else irc.libera.chat
#   bash scripts/run.sh --server HOST[:PORT] another server for this run
#   bash scripts/run.sh --demo               a private IRC server (ngircd) on 127.0.0.1
# Installs the Debian packages it needs first when any is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
   { [ -z "${QT_QPA_PLATFORM:-}" ] || [[ "${QT_QPA_PLATFORM}" == xcb* || "${QT_QPA_PLATFORM}" == wayland* ]]; }; then
  echo "run.sh: no display to show the window on (DISPLAY is not set); run it in a desktop session, or without one as: xvfb-run -a bash scripts/run.sh $*" >&2
  exit 1
fi

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVIK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target nuvik-irc nuvik
exec "$build/nuvik-irc" "$@"
