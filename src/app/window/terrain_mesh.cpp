/*
 * Turns a terrain collider's triangles into a render mesh whose vertex colours carry the
 * material's layers. layers_of reads the material into a TerrainLayers and limits some of the
 * values; build_terrain_mesh then works out a height weight and a slope weight at each vertex,
 * nudges both with the tiling noise, and mixes the layer colours by them. The noise is sampled
 * from world x and z alone, so vertices at the same position get the same nudge.
 */
#include "app/window/terrain_mesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/common.hpp>

#include "platform/engine/physics/physics.h"
#include "platform/engine/render/render.h"

namespace app {

namespace {

engine::vec3 rgb(const engine::Color& c) { return {c.r, c.g, c.b}; }

float smoothstep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

/// A channel of the tiling noise at world (x, z), one tile covering `tile` metres, 0..1.
float noise_at(const Image8& noise, float x, float z, float tile, int channel) {
    const float fx = x / tile * static_cast<float>(noise.width), fz = z / tile * static_cast<float>(noise.height);
    const int x0 = static_cast<int>(std::floor(fx)), z0 = static_cast<int>(std::floor(fz));
    const float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    auto texel = [&](int px, int pz) {
        // C++ keeps the sign of the left operand in %, so the second remainder brings negative
        // coordinates into range: with a width of 256, -1 becomes 255.
        px = (px % noise.width + noise.width) % noise.width;
        pz = (pz % noise.height + noise.height) % noise.height;
        const std::size_t i =
            (static_cast<std::size_t>(pz) * static_cast<std::size_t>(noise.width) + static_cast<std::size_t>(px)) * 4;
        return static_cast<float>(noise.rgba[i + static_cast<std::size_t>(channel)]) / 255.0f;
    };
    const float top = texel(x0, z0) + (texel(x0 + 1, z0) - texel(x0, z0)) * tx;
    const float bottom = texel(x0, z0 + 1) + (texel(x0 + 1, z0 + 1) - texel(x0, z0 + 1)) * tx;
    return top + (bottom - top) * tz;
}

}  // namespace

TerrainLayers layers_of(const engine::Material* material) {
    TerrainLayers l;
    if (!material) return l;
    auto color = [material](const char* name, engine::vec3 fallback) {
        return rgb(material->get_color(name, {fallback.r, fallback.g, fallback.b, 1.0f}));
    };
    l.ground = color("_GroundColor", l.ground);
    l.patch = color("_PatchColor", l.patch);
    l.rock = color("_RockColor", l.rock);
    l.peak = color("_PeakColor", l.peak);
    l.patch_amount = std::clamp(material->get_float("_PatchAmount", l.patch_amount), 0.0f, 1.0f);
    l.rock_slope = material->get_float("_RockSlope", l.rock_slope);
    l.peak_height = material->get_float("_PeakHeight", l.peak_height);
    // The lower limit keeps the two edges of the height blend apart, which smoothstep divides by.
    l.peak_blend = std::max(material->get_float("_PeakBlend", l.peak_blend), 0.01f);
    l.detail_scale = std::max(material->get_float("_DetailScale", l.detail_scale), 0.01f);
    return l;
}

std::shared_ptr<const engine::Mesh> build_terrain_mesh(const engine::TerrainCollider& terrain, const TerrainLayers& l,
                                                       const Image8& noise) {
    std::vector<engine::vec3> corners;
    std::vector<int> indices;
    terrain.append_triangles(corners, indices);
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->vertices = std::move(corners);
    mesh->uvs.assign(mesh->vertices.size(), engine::vec2(0.0f));
    mesh->indices.reserve(indices.size());
    for (int i : indices) mesh->indices.push_back(static_cast<std::uint32_t>(i));
    mesh->recalculate_normals();
    mesh->colors.reserve(mesh->vertices.size());
    for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
        engine::vec3& n = mesh->normals[i];
        // Normals are turned upward so that 1 - n.y runs from 0 on flat ground to 1 on a vertical
        // face, whatever the triangles' winding.
        if (n.y < 0.0f) n = -n;
        const engine::vec3 p = mesh->vertices[i];
        const float wobble = noise_at(noise, p.x, p.z, 90.0f, 3) - 0.5f;
        // The wobble lies within -0.5..0.5, so it shifts the peak line by at most peak_blend
        // either way.
        const float high = smoothstep(-l.peak_blend, l.peak_blend, p.y - l.peak_height + wobble * l.peak_blend * 2.0f);
        const float rock = smoothstep(l.rock_slope - 0.06f, l.rock_slope + 0.06f, 1.0f - n.y + wobble * 0.1f);
        const engine::vec3 stone = l.rock * (0.85f + 0.3f * noise_at(noise, p.x, p.z, 60.0f, 1));
        // Rock is mixed in last, so a steep face shows stone above the peak line too.
        const engine::vec3 c = glm::mix(glm::mix(l.ground, l.peak, high), stone, rock);
        const float patches = (1.0f - rock) * (1.0f - high) * noise_at(noise, p.x, p.z, 160.0f, 2);
        mesh->colors.push_back({c.r, c.g, c.b, patches});
    }
    return mesh;
}

}  // namespace app
