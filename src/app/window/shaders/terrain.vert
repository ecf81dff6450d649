// The terrain's vertices, as lit.vert's plus where each falls in the sun's shadow map: the
// map's coordinates change linearly across a triangle, so the pixels take them interpolated
// instead of each multiplying by the map's matrix.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
uniform mat4 u_shadow_matrix;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec3 v_shadow;
void main() {
    vec4 world = u_model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_normal = u_normal_matrix * a_normal;
    v_color = a_color;
    v_shadow = (u_shadow_matrix * world).xyz;
    gl_Position = u_view_projection * world;
}
