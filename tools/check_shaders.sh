#!/usr/bin/env bash
# Compiles every shader of the window renderer under both profiles it ships for: desktop
# GLSL 3.30 core and GLSL ES 3.00 (the phone build). The shader files carry no version
# line; each profile's line and precisions come from shaders/profile_*.glsl, and every fragment
# shader follows the shared lighting.glsl, as in the game: once with every lighting part and
# once with the parts a view can leave out left out. A shader with variants picked by a
# `#define` (the probe's passes, by PROBE_MODE) is compiled once per variant.
set -euo pipefail
cd "$(dirname "$0")/.."
shaders=src/app/window/shaders
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lean=$'#define LIGHTING_NO_POINT_LIGHTS\n#define LIGHTING_NO_SHADOWS\n#define LIGHTING_FOG_MODE 2\n'
failed=0
for profile in desktop es; do
  for shader in "$shaders"/*.vert "$shaders"/*.frag; do
    name=$(basename "$shader")
    stage=${name##*.}
    library=()
    lightings=(full)
    if [ "$stage" = frag ]; then
      library=("$shaders/lighting.glsl")
      lightings=(full lean)
    fi
    modes=("")
    [ "$name" = cubemap_pass.frag ] && modes=(0 1 2 3 4 5)
    for lighting in "${lightings[@]}"; do
      for mode in "${modes[@]}"; do
        file="$work/$profile-$lighting-$mode-$name"
        {
          cat "$shaders/profile_$profile.glsl"
          [ -n "$mode" ] && echo "#define PROBE_MODE $mode"
          [ "$lighting" = lean ] && printf '%s' "$lean"
          cat "${library[@]}" "$shader"
        } > "$file"
        if ! out=$(glslangValidator -S "$stage" "$file" 2>&1); then
          echo "shaders: $name ($lighting lighting${mode:+, variant $mode}) does not compile for the $profile profile:"
          echo "$out" | grep -v "^$work" || true
          failed=1
        fi
      done
    done
  done
done
[ "$failed" -eq 0 ] && echo "shaders: every shader compiles for desktop GL 3.3 and GL ES 3.0"
exit "$failed"
