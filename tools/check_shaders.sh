#!/usr/bin/env bash
# Compiles every shader of the window renderer under both profiles it ships for: desktop
# GLSL 3.30 core and GLSL ES 3.00 (the phone build). The shader files carry no version
# line; each profile's line and precisions come from shaders/profile_*.glsl, and every fragment
# shader follows the shared lighting.glsl, as in the game: once with every lighting part and
# once with the parts a view can leave out left out.
set -euo pipefail
cd "$(dirname "$0")/.."
shaders=src/app/window/shaders
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for profile in desktop es; do
  for shader in "$shaders"/*.vert "$shaders"/*.frag; do
    name=$(basename "$shader")
    stage=${name##*.}
    variants=(full)
    [ "$stage" = frag ] && variants=(full lean)
    for variant in "${variants[@]}"; do
      library=()
      [ "$stage" = frag ] && library=("$shaders/lighting.glsl")
      switches=""
      [ "$variant" = lean ] &&
        switches=$'#define LIGHTING_NO_POINT_LIGHTS\n#define LIGHTING_NO_SHADOWS\n#define LIGHTING_FOG_MODE 2\n'
      { cat "$shaders/profile_$profile.glsl"; printf '%s' "$switches"; cat "${library[@]}" "$shader"; } > "$work/$profile-$variant-$name"
      if ! out=$(glslangValidator -S "$stage" "$work/$profile-$variant-$name" 2>&1); then
        echo "shaders: $name ($variant lighting) does not compile for the $profile profile:"
        echo "$out" | grep -v "^$work" || true
        failed=1
      fi
    done
  done
done
[ "$failed" -eq 0 ] && echo "shaders: every shader compiles for desktop GL 3.3 and GL ES 3.0"
exit "$failed"
