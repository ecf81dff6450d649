out vec2 v_ndc;
void main() {
    // Wound clockwise on the screen, as the renderer's meshes are, so back-face culling keeps it.
    vec2 p = vec2((gl_VertexID == 2) ? 3.0 : -1.0, (gl_VertexID == 1) ? 3.0 : -1.0);
    v_ndc = p;
    gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: behind everything drawn
}
