#!/usr/bin/env bash
# Builds the release configuration and runs the game: a window when there is a display,
# otherwise the headless demo. Extra arguments go to dinohunt.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target dinohunt
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  set -- --headless --frames 600
fi
exec build/release/dinohunt --data data "$@"
