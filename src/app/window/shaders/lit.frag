in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec2 v_uv;
out vec4 frag;
uniform vec4 u_color;
uniform int u_lit;
uniform int u_has_texture;
uniform sampler2D u_texture;
void main() {
    vec4 base = u_color * v_color;
#ifndef LIT_UNTEXTURED
    if (u_has_texture == 1) base *= texture(u_texture, v_uv);
#endif
    if (u_lit == 0) { frag = base; return; }
    vec3 lit = base.rgb * lighting_light(normalize(v_normal), v_world);
    frag = vec4(lighting_fog(lit, v_world), base.a);
}
