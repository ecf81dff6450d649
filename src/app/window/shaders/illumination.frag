// A lit surface that glows: "_IllumColor" × "_IllumAmount" added on top of its lit colour.
in vec3 v_world;
in vec3 v_normal;
in vec3 v_view;
in vec4 v_color;
in vec2 v_uv;
out vec4 frag;
uniform vec4 u_color;
uniform vec4 u_illum_color;
uniform float u_illum_amount;
void main() {
    vec3 n = normalize(v_normal);
    float sun = max(dot(n, -u_sun_direction), 0.0);
    vec3 lit = u_color.rgb * v_color.rgb * (u_ambient + u_sun_color * sun);
    frag = vec4(lit + u_illum_color.rgb * u_illum_amount * 0.5, 1.0);
}
