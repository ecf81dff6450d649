#!/usr/bin/env bash
# Compiles every shader of the window renderer under both profiles it ships for: desktop
# GLSL 3.30 core and GLSL ES 3.00 (the phone build). The shader files carry no version
# line; each profile's line and precisions come from shaders/profile_*.glsl, and every fragment
# shader follows the shared lighting.glsl, as in the game. A shader with variants picked by a
# `#define` (the probe's passes, by PROBE_MODE) is compiled once per variant.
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
    library=()
    [ "$stage" = frag ] && library=("$shaders/lighting.glsl")
    variants=("")
    [ "$name" = cubemap_pass.frag ] && variants=(0 1 2 3 4 5)
    for variant in "${variants[@]}"; do
      {
        cat "$shaders/profile_$profile.glsl"
        [ -n "$variant" ] && echo "#define PROBE_MODE $variant"
        cat "${library[@]}" "$shader"
      } > "$work/$profile-$name"
      if ! out=$(glslangValidator -S "$stage" "$work/$profile-$name" 2>&1); then
        echo "shaders: $name${variant:+ (variant $variant)} does not compile for the $profile profile:"
        echo "$out" | grep -v "^$work" || true
        failed=1
      fi
    done
  done
done
[ "$failed" -eq 0 ] && echo "shaders: every shader compiles for desktop GL 3.3 and GL ES 3.0"
exit "$failed"
