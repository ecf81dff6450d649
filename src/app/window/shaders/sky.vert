out vec3 v_direction;
uniform mat4 u_inverse_view_projection;
void main() {
    // Wound clockwise on the screen, as the renderer's meshes are, so back-face culling keeps it.
    vec2 p = vec2((gl_VertexID == 2) ? 3.0 : -1.0, (gl_VertexID == 1) ? 3.0 : -1.0);
    // The view ray through each corner: points on the far plane follow the screen linearly,
    // so the rays interpolate and each pixel only normalises its own.
    vec4 near = u_inverse_view_projection * vec4(p, -1.0, 1.0);
    vec4 far = u_inverse_view_projection * vec4(p, 1.0, 1.0);
    v_direction = far.xyz / far.w - near.xyz / near.w;
    gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: behind everything drawn
}
