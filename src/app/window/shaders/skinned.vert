// Bends a skinned mesh by its skeleton into world space, once a frame: its two outputs are
// captured into a buffer (nothing is rasterised) that every pass of the frame then draws with
// the plain lit vertex stage. A joint is the three rows of its affine matrix (the object's
// world matrix times the joint's, times its inverse bind). Vertices come grouped by how many
// joints pull them, heaviest first, so a group reads only the u_influences it uses.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 4) in uvec4 a_joints;
layout(location = 5) in vec4 a_weights;
uniform vec4 u_joint_rows[144];
uniform int u_influences;
out vec3 s_position;
out vec3 s_normal;
void main() {
    int j = int(a_joints.x) * 3;
    vec4 r0 = a_weights.x * u_joint_rows[j];
    vec4 r1 = a_weights.x * u_joint_rows[j + 1];
    vec4 r2 = a_weights.x * u_joint_rows[j + 2];
    for (int k = 1; k < u_influences; ++k) {
        j = int(a_joints[k]) * 3;
        r0 += a_weights[k] * u_joint_rows[j];
        r1 += a_weights[k] * u_joint_rows[j + 1];
        r2 += a_weights[k] * u_joint_rows[j + 2];
    }
    vec4 p = vec4(a_position, 1.0);
    s_position = vec3(dot(r0, p), dot(r1, p), dot(r2, p));
    s_normal = vec3(dot(r0.xyz, a_normal), dot(r1.xyz, a_normal), dot(r2.xyz, a_normal));
}
