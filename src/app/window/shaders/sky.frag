in vec2 v_ndc;
out vec4 frag;
uniform mat4 u_inverse_view_projection;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform vec3 u_sun_direction;
uniform float u_sun_size;
void main() {
    vec4 near = u_inverse_view_projection * vec4(v_ndc, -1.0, 1.0);
    vec4 far = u_inverse_view_projection * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
    vec3 horizon = mix(u_sky, vec3(1.0), 0.45);
    vec3 colour = dir.y >= 0.0 ? mix(horizon, u_sky, pow(dir.y, 0.6))
                               : mix(horizon * 0.8 + u_ground * 0.2, u_ground, min(1.0, -dir.y * 6.0));
    float d = dot(dir, normalize(u_sun_direction));
    float angle = acos(clamp(d, -1.0, 1.0));
    float disc = 1.0 - smoothstep(u_sun_size * 0.85, u_sun_size, angle);
    float glow = pow(max(d, 0.0), 48.0) * 0.35;
    colour += vec3(1.0, 0.95, 0.8) * (glow + disc * (dir.y > -0.02 ? 1.0 : 0.0));
    frag = vec4(min(colour, vec3(1.0)), 1.0);
}
