// The light every lit surface shares, compiled before each fragment shader: the sun with
// its shadow map, up to four point lights, and distance fog. A software driver runs every
// branch for every pixel, so a view's program leaves out what it does not need:
// LIGHTING_NO_POINT_LIGHTS, LIGHTING_NO_SHADOWS and LIGHTING_FOG_MODE (the fog's formula
// fixed, u_fog_mode unread) are defined before this text when so.
uniform vec3 u_ambient;
uniform vec3 u_sun_direction;
uniform vec3 u_sun_color;
uniform int u_point_count;
uniform vec3 u_point_position[4];
uniform vec3 u_point_color[4];
uniform float u_point_range[4];
uniform vec3 u_eye;
// 0 without a shadow map; else the share of sunlight a shadow takes (the light's strength).
uniform float u_shadow_strength;
uniform sampler2DShadow u_shadow_map;
// World to the map's texture coordinates and depth.
uniform mat4 u_shadow_matrix;
// 0 no fog, 1 linear (u_fog_range: start, end), 2 exponential, 3 exponential squared.
uniform int u_fog_mode;
uniform vec3 u_fog_color;
uniform float u_fog_density;
uniform vec2 u_fog_range;

// 1 in full sun, less in shadow, at `p` in the shadow map (texture coordinates and depth). One
// comparison filtered over the four nearest texels softens the edges; the shadow fades out
// toward the border of the map's box.
float lighting_sunlit(vec3 p) {
#ifdef LIGHTING_NO_SHADOWS
    return 1.0;
#else
    if (u_shadow_strength <= 0.0) return 1.0;
    vec2 edge = abs(p.xy - 0.5) * 2.0;
    float border = max(edge.x, edge.y);
    if (border >= 1.0 || p.z >= 1.0) return 1.0;
    float lit = mix(texture(u_shadow_map, p), 1.0, smoothstep(0.8, 1.0, border));
    return 1.0 - u_shadow_strength * (1.0 - lit);
#endif
}

// Ambient, sun and point lights on a surface with unit normal `n` at `world`, which falls at
// `shadow` in the sun's shadow map.
vec3 lighting_light_at(vec3 n, vec3 world, vec3 shadow) {
    float facing = dot(n, -u_sun_direction);
    float direct = max(facing, 0.0);
    if (direct > 0.0) direct *= lighting_sunlit(shadow);
    // A little wrapped light keeps the side away from the sun readable.
    vec3 light = u_ambient + u_sun_color * (direct * 0.8 + 0.1 + 0.1 * facing);
#ifndef LIGHTING_NO_POINT_LIGHTS
    for (int i = 0; i < u_point_count; ++i) {
        vec3 to = u_point_position[i] - world;
        float d = length(to);
        float fall = clamp(1.0 - d / max(u_point_range[i], 0.001), 0.0, 1.0);
        light += u_point_color[i] * max(dot(n, to / max(d, 0.0001)), 0.0) * fall * fall;
    }
#endif
    return light;
}

vec3 lighting_light(vec3 n, vec3 world) {
#ifdef LIGHTING_NO_SHADOWS
    return lighting_light_at(n, world, vec3(0.0));
#else
    return lighting_light_at(n, world, (u_shadow_matrix * vec4(world, 1.0)).xyz);
#endif
}

// How much of the fog colour covers something `d` metres away.
float lighting_fog_amount(float d) {
#ifdef LIGHTING_FOG_MODE
    const int mode = LIGHTING_FOG_MODE;
#else
    int mode = u_fog_mode;
#endif
    if (mode == 0) return 0.0;
    if (mode == 1) return clamp((d - u_fog_range.x) / max(u_fog_range.y - u_fog_range.x, 0.001), 0.0, 1.0);
    float x = u_fog_density * d;
    return 1.0 - exp(mode == 2 ? -x : -x * x);
}

vec3 lighting_fog(vec3 colour, vec3 world) {
#if defined(LIGHTING_FOG_MODE) && LIGHTING_FOG_MODE == 0
    return colour;
#else
    return mix(colour, u_fog_color, lighting_fog_amount(length(world - u_eye)));
#endif
}
