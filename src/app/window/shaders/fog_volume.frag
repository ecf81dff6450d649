// A volume of drifting fog: marches the view ray through the unit box of the volume's
// mesh, from where it enters (or the eye) to where it leaves or meets the scene, summing
// the density of a scrolling 3D noise. The noise is 64 slices of 64 × 64 stacked in one
// image; "_FogScaleBias" xyz scrolls it (world units), w scales it (tiles per unit / 64).
in vec3 v_world;
in vec3 v_normal;
in vec3 v_view;
in vec4 v_color;
in vec2 v_uv;
out vec4 frag;
uniform mat4 u_model_inverse;
uniform mat4 u_view;
uniform sampler2D u_noise;
uniform sampler2D u_depth;
uniform int u_has_depth;
uniform vec4 u_viewport;  // origin and size: a view may be one region of its target
uniform float u_near;
uniform float u_far;
uniform vec4 u_scale_bias;
uniform float u_density;
uniform vec4 u_volume_color;
uniform float u_height_start;
uniform float u_height_width;
uniform int u_height_based;
uniform int u_steps;
const float kSlices = 64.0;

float fog_noise(vec3 q) {
    q = fract(q);
    float z = q.z * kSlices - 0.5;
    float s0 = mod(floor(z), kSlices);
    float s1 = mod(s0 + 1.0, kSlices);
    float y = clamp(q.y, 0.5 / kSlices, 1.0 - 0.5 / kSlices);
    float a = texture(u_noise, vec2(q.x, (s0 + y) / kSlices)).r;
    float b = texture(u_noise, vec2(q.x, (s1 + y) / kSlices)).r;
    return mix(a, b, fract(z));
}

float scene_limit(float frag_depth) {
    if (u_has_depth == 0) return 1e9;
    float d = texture(u_depth, (gl_FragCoord.xy - u_viewport.xy) / u_viewport.zw).r * 2.0 - 1.0;
    float scene_depth = 2.0 * u_near * u_far / (u_far + u_near - d * (u_far - u_near));
    return scene_depth / max(frag_depth, 1e-4);
}

void main() {
    vec3 o = (u_model_inverse * vec4(u_eye, 1.0)).xyz;
    vec3 d = (u_model_inverse * vec4(v_world - u_eye, 0.0)).xyz;
    vec3 inv = 1.0 / (abs(d) + vec3(1e-6)) * sign(d + vec3(1e-9));
    vec3 t0 = (vec3(-0.5) - o) * inv;
    vec3 t1 = (vec3(0.5) - o) * inv;
    vec3 tmin = min(t0, t1), tmax = max(t0, t1);
    float enter = max(max(max(tmin.x, tmin.y), tmin.z), 0.0);
    float leave = min(min(min(tmax.x, tmax.y), tmax.z), scene_limit(v_view.z));
    if (leave <= enter) discard;
    vec3 ray = v_world - u_eye;
    float length_along = (leave - enter) * length(ray);
    float ds = length_along / float(u_steps);
    float optical = 0.0;
    for (int i = 0; i < 32; ++i) {
        if (i >= u_steps) break;
        vec3 p = u_eye + ray * mix(enter, leave, (float(i) + 0.5) / float(u_steps));
        float n = fog_noise((p - u_scale_bias.xyz) * (u_scale_bias.w * kSlices));
        float amount = u_density * 25.0 * (0.4 + 1.2 * n);
        if (u_height_based == 1) amount *= 1.0 - clamp((p.y - u_height_start) / max(u_height_width, 1e-3), 0.0, 1.0);
        optical += amount * ds;
    }
    frag = vec4(u_volume_color.rgb, (1.0 - exp(-optical)) * u_volume_color.a);
}
