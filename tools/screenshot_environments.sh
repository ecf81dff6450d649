#!/usr/bin/env bash
# Saves a still of each environment with dinosaurs in view, as the window draws it (the
# offscreen software driver when there is no display): the jungle's raptor pack (level 3),
# the canyon's ten-dinosaur hunt (level 10) and the snow valley's T-rexes and raptors
# (level 7). Usage: tools/screenshot_environments.sh [OUT_DIR] (default build/screenshots);
# DINOHUNT names the game binary (default build/release/dinohunt).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
binary=${DINOHUNT:-build/release/dinohunt}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# name, level index, the dinosaur the view turns to
for shot in "jungle 2 Raptor1" "canyon 9 Raptor9" "snow 6 Trex4"; do
  read -r name level target <<<"$shot"
  cat > "$work/$name.txt" <<SCRIPT
pref int Level $level
pref int UnlockLevels $level
load 2
frames 5
press UI/InfoPanel/StartButton
frames 20
aim Level/Levels/Level$level/Dinos/$target
frames 2
screenshot $out/$name.png
SCRIPT
  "$binary" --headless --script "$work/$name.txt" --prefs "$work/$name.db" --data data >"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log"; exit 1; }
  echo "saved $out/$name.png"
done
