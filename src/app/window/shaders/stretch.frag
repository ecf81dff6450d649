// The scene drawn smaller, filtered up to the frame. Kept to one plain lookup: a software
// driver copies such a draw through its fast path for simple textured pixels.
in vec2 v_uv;
out vec4 frag;
uniform sampler2D u_scene;
void main() {
    frag = texture(u_scene, v_uv);
}
