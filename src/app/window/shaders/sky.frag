in vec3 v_direction;
out vec4 frag;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform vec3 u_to_sun;
// Cosines of the sun disc's outer and inner edge angles from its centre.
uniform vec2 u_sun_edges;
// The renderer's tiling noise; clouds drift with u_time (seconds).
uniform sampler2D u_detail;
uniform float u_time;
uniform float u_cloud_cover;
void main() {
    vec3 dir = normalize(v_direction);
    vec3 horizon = mix(u_sky, vec3(1.0), 0.45);
    vec3 colour = dir.y >= 0.0 ? mix(horizon, u_sky, pow(dir.y, 0.6))
                               : mix(horizon * 0.8 + u_ground * 0.2, u_ground, min(1.0, -dir.y * 6.0));
    vec3 sun = normalize(u_to_sun);
    float d = dot(dir, sun);
    float disc = smoothstep(u_sun_edges.x, u_sun_edges.y, d);
    float glow = max(d, 0.0);
    glow *= glow;
    glow *= glow;
    glow *= glow;
    glow *= glow;
    glow *= glow * 0.35;  // d to the 32nd: a halo round the sun
    colour += vec3(1.0, 0.95, 0.8) * (glow + disc * (dir.y > -0.02 ? 1.0 : 0.0));
    if (dir.y > 0.0) {
        // A cloud layer: the noise projected onto a plane above, thinning toward the horizon.
        vec2 p = dir.xz / (dir.y + 0.12) * 0.45 + vec2(u_time * 0.004, u_time * 0.0015);
        vec4 n = texture(u_detail, p);
        float density = smoothstep(1.0 - u_cloud_cover, 1.0 - u_cloud_cover + 0.25, n.b * 0.6 + n.g * 0.3 + n.r * 0.1);
        density *= smoothstep(0.0, 0.25, dir.y);
        vec3 cloud = mix(vec3(1.0), horizon * 0.85, 0.35 * n.r) + vec3(1.0, 0.95, 0.85) * glow;
        colour = mix(colour, cloud, density * 0.85);
    }
    // Toward the horizon the sky takes the fog's colour, as the far ground does.
    if (u_fog_mode != 0) colour = mix(colour, u_fog_color, 0.8 * (1.0 - smoothstep(0.0, 0.2, abs(dir.y))));
    frag = vec4(min(colour, vec3(1.0)), 1.0);
}
