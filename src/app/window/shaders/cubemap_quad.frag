// Copies an image onto a cube face. Pass 1 takes the blurred image, which the cube view
// shows turned half a turn.
in vec2 v_uv;
out vec4 frag;
uniform sampler2D u_main;
uniform int u_pass;
void main() {
    vec2 uv = u_pass == 1 ? vec2(1.0) - v_uv : v_uv;
    frag = texture(u_main, uv);
}
