#!/usr/bin/env bash
# Keeps the layers apart: game code sees only the platform's public headers, and nothing
# in the platform knows the game or the front ends. Prints each offending line; exits 1 on any.
set -euo pipefail
cd "$(dirname "$0")/.."
game='src/(level|weapons|dinosaurs|menu|ads|effects)'
status=0
if grep -rnE '#include "platform/.*internal/' src --include='*.h' --include='*.cpp' | grep -E "^$game/"; then
  echo "include check: game code includes a platform internal header (above)" >&2
  status=1
fi
if grep -rnE '#include "(level|weapons|dinosaurs|menu|ads|effects|app)/' src/platform --include='*.h' --include='*.cpp'; then
  echo "include check: platform code includes a game or front-end header (above)" >&2
  status=1
fi
exit $status
