// A lit surface that mirrors the scene's reflection cubemaps ("_CubeHDR" sharp,
// "_CubeBlurHDR" rough, both encoded): water, paint, metal. The reflection grows toward
// grazing angles.
in vec3 v_world;
in vec3 v_normal;
in vec3 v_view;
in vec4 v_color;
in vec2 v_uv;
out vec4 frag;
uniform vec4 u_color;
uniform float u_reflectivity;
uniform float u_roughness;
uniform samplerCube u_cube_hdr;
uniform samplerCube u_cube_blur;
vec3 decode(vec4 e) { return e.rgb * e.a * 8.0; }
void main() {
    vec3 n = normalize(v_normal);
    vec3 to_eye = normalize(u_eye - v_world);
    if (dot(n, to_eye) < 0.0) n = -n;
    vec3 r = reflect(-to_eye, n);
    vec3 env = mix(decode(texture(u_cube_hdr, r)), decode(texture(u_cube_blur, r)), u_roughness);
    float fresnel = u_reflectivity + (1.0 - u_reflectivity) * pow(1.0 - max(dot(n, to_eye), 0.0), 5.0);
    float sun = max(dot(n, -u_sun_direction), 0.0);
    vec3 base = u_color.rgb * v_color.rgb * (u_ambient + u_sun_color * sun);
    frag = vec4(mix(base, env, clamp(fresnel, 0.0, 1.0)), u_color.a);
}
