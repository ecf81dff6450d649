in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec3 v_shadow;
out vec4 frag;
// The vertices carry the layers blended by height and slope (rgb) and where earth patches
// may show (a); the pixels add what changes within a metre: the patches' ragged edges and
// the grain, from one lookup of the tiling noise (r fine grain, g medium).
uniform sampler2D u_detail;
uniform vec3 u_patch_color;
uniform float u_patch_amount;
uniform float u_detail_scale;
void main() {
    vec4 grain = texture(u_detail, v_world.xz / u_detail_scale);
    float patches = smoothstep(1.0 - u_patch_amount, 1.15 - u_patch_amount, v_color.a + (grain.g - 0.5) * 0.35);
    vec3 colour = mix(v_color.rgb, u_patch_color, patches) * (0.8 + 0.4 * grain.r);
    frag = vec4(lighting_fog(colour * lighting_light_at(normalize(v_normal), v_world, v_shadow), v_world), 1.0);
}
