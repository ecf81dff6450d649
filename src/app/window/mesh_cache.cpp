/*
 * Keeps one set of GL buffers for each engine mesh, keyed by the mesh's address. A weak pointer
 * beside each entry tells whether the mesh still lives, so the cache doesn't prolong its life.
 * get() converts and uploads on a miss, and collect() frees what has expired. The static helpers
 * hold no cache state and serve other vertex data too.
 */
#include "app/window/mesh_cache.h"

#include "app/window/gl_api.h"

#include <cstddef>

#include <glm/geometric.hpp>

#include "platform/engine/render/render.h"

namespace app {

MeshCache::~MeshCache() {
    for (auto& [key, entry] : entries_) release(entry.gpu);
}

// Each pointer call records the array buffer bound at that moment into the bound vertex array, so
// both must be bound beforehand.
void MeshCache::describe_vertex_layout() {
    constexpr auto stride = static_cast<GLsizei>(sizeof(GlVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GlVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GlVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GlVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GlVertex, uv)));
}

void MeshCache::upload(GpuMesh& gpu, const std::vector<GlVertex>& vertices, const std::vector<std::uint32_t>& indices,
                       bool dynamic) {
    if (!gpu.vao) {
        glGenVertexArrays(1, &gpu.vao);
        glGenBuffers(1, &gpu.vbo);
        glGenBuffers(1, &gpu.ibo);
        glBindVertexArray(gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
        describe_vertex_layout();
        // The vertex array remembers its index buffer, which is why the upload below binds only
        // the array before filling the indices.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
    }
    glBindVertexArray(gpu.vao);
    const GLenum usage = dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GlVertex)), vertices.data(), usage);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), usage);
    gpu.index_count = static_cast<int>(indices.size());
    glBindVertexArray(0);
}

void MeshCache::release(GpuMesh& gpu) {
    if (!gpu.vao) return;
    glDeleteBuffers(1, &gpu.vbo);
    glDeleteBuffers(1, &gpu.ibo);
    glDeleteVertexArrays(1, &gpu.vao);
    // Zeroed names make a second release do nothing and let upload() create fresh objects.
    gpu = {};
}

const GpuMesh* MeshCache::get(const std::shared_ptr<const engine::Mesh>& mesh) {
    if (!mesh) return nullptr;
    // An expired entry under the same address belongs to a dead mesh whose memory was reused. It
    // is treated as a miss, and the upload below refills its existing buffers.
    if (auto it = entries_.find(mesh.get()); it != entries_.end() && !it->second.mesh.expired())
        return &it->second.gpu;
    if (!mesh->is_valid() || mesh->indices.empty()) return nullptr;
    std::vector<GlVertex> vertices(mesh->vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        vertices[i].position = mesh->vertices[i];
        // Attribute lists may be shorter than the positions; the remaining vertices keep
        // GlVertex's defaults, an upward normal and white.
        if (i < mesh->normals.size()) vertices[i].normal = mesh->normals[i];
        if (i < mesh->uvs.size()) vertices[i].uv = mesh->uvs[i];
        if (i < mesh->colors.size()) {
            const engine::Color& c = mesh->colors[i];
            vertices[i].color = {c.r, c.g, c.b, c.a};
        }
    }
    Entry& entry = entries_[mesh.get()];
    entry.mesh = mesh;
    upload(entry.gpu, vertices, mesh->indices, false);
    const engine::Bounds bounds = mesh->bounds();
    entry.gpu.centre = bounds.center();
    // Half the box's diagonal reaches its corners: a box of 2 by 2 by 1 has a diagonal of 3 and
    // gets a radius of 1.5.
    entry.gpu.radius = 0.5f * glm::length(bounds.size());
    return &entry.gpu;
}

void MeshCache::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.mesh.expired()) {
            release(it->second.gpu);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace app
