// The reflection probe's passes over an image, one full-view triangle each, by PROBE_MODE
// (each mode is a program of its own: the software driver runs every branch of a shader):
//   0 copy (pass 1 turns the image half a turn, as the blurred face needs)
//   1 encode: packs a high-dynamic-range colour into 8-bit channels, rgb scaled by a shared
//     multiplier kept in alpha (colour = rgb × a × 8); encode pass 1 (linear colour space)
//     stores the square root
//   2 blur along one axis (pass 0 across, pass 1 down) by a kernel of u_reads filtered
//     reads, each at an offset in texels with a weight: one blur step, or several folded
//   3 shadow: darkens the ground right below the probe on its downward face
//   4 a face's point-wise steps at once: the shadow (u_shade), the encode into location 0
//     and the plain colour into location 1
//   5 the copy of an encoded image, read from its source before encoding: the four texels
//     a filtered read takes are encoded (and rounded to 8 bits) before they are blended.
// The image read may be one region of an atlas (u_source_rect, in texture units); its reads
// are clamped to that region's edge texels as a texture's own edge clamps them.
in vec2 v_uv;
layout(location = 0) out vec4 frag;
layout(location = 1) out vec4 frag_plain;
uniform sampler2D u_main;
#ifndef PROBE_MODE
#define PROBE_MODE 0
#endif
uniform int u_pass;
uniform int u_encode_pass;
uniform int u_shade;
uniform vec4 u_source_rect;
uniform vec2 u_source_texels;
// Mode 5: texel (x, y) of the image lies at (x, y) + u_fetch_offset of the texture; reads
// stay within texels u_fetch_box.xy to u_fetch_box.zw of the image.
uniform vec2 u_fetch_offset;
uniform vec4 u_fetch_box;
const int kMaxReads = 64;
uniform int u_reads;
uniform float u_read_offsets[kMaxReads];
uniform float u_read_weights[kMaxReads];

vec4 read(vec2 uv) {
    vec2 edge = 0.5 / u_source_texels;
    return texture(u_main, u_source_rect.xy + clamp(uv, edge, 1.0 - edge) * u_source_rect.zw);
}

vec4 encode_hdr(vec3 colour) {
    vec3 c = max(colour, vec3(0.0));
    if (u_encode_pass == 1) c = sqrt(c);
    c /= 8.0;
    float m = clamp(max(max(c.r, c.g), max(c.b, 1e-6)), 0.0, 1.0);
    m = ceil(m * 255.0) / 255.0;
    return vec4(clamp(c / m, 0.0, 1.0), m);
}

float shade(vec2 uv) { return mix(0.35, 1.0, smoothstep(0.05, 0.45, length(uv - vec2(0.5)))); }

vec4 kernel_blur(vec2 uv) {
    vec2 axis = (u_pass == 0 ? vec2(1.0, 0.0) : vec2(0.0, 1.0)) / u_source_texels;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < u_reads; ++i) sum += read(uv + axis * u_read_offsets[i]) * u_read_weights[i];
    return sum;
}

vec4 encoded_texel(ivec2 texel) {
    ivec2 at = clamp(texel, ivec2(u_fetch_box.xy), ivec2(u_fetch_box.zw)) + ivec2(u_fetch_offset);
    return floor(encode_hdr(texelFetch(u_main, at, 0).rgb) * 255.0 + 0.5) / 255.0;
}

vec4 encoded_bilinear(vec2 uv) {
    vec2 t = uv * u_source_texels - 0.5;
    vec2 corner = floor(t);
    vec2 f = t - corner;
    ivec2 c = ivec2(corner);
    vec4 bottom = mix(encoded_texel(c), encoded_texel(c + ivec2(1, 0)), f.x);
    vec4 top = mix(encoded_texel(c + ivec2(0, 1)), encoded_texel(c + ivec2(1, 1)), f.x);
    return mix(bottom, top, f.y);
}

void main() {
    frag_plain = vec4(0.0);
    vec2 turned = u_pass == 1 ? vec2(1.0) - v_uv : v_uv;
    if (PROBE_MODE == 0) {
        frag = read(turned);
    } else if (PROBE_MODE == 1) {
        frag = encode_hdr(read(v_uv).rgb);
    } else if (PROBE_MODE == 2) {
        frag = kernel_blur(v_uv);
    } else if (PROBE_MODE == 3) {
        vec4 c = read(v_uv);
        frag = vec4(c.rgb * shade(v_uv), c.a);
    } else if (PROBE_MODE == 4) {
        vec4 c = read(v_uv);
        if (u_shade == 1) c.rgb *= shade(v_uv);
        frag = encode_hdr(c.rgb);
        frag_plain = c;
    } else {
        frag = encoded_bilinear(turned);
    }
}
