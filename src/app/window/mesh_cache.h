#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/core/core.h"

namespace engine {
struct Mesh;
}

namespace app {

/// Interleaved vertex the renderer's shaders read: position, normal, colour, uv.
struct GlVertex {
    engine::vec3 position{0.0f};
    engine::vec3 normal{0.0f, 1.0f, 0.0f};
    engine::vec4 color{1.0f};
    engine::vec2 uv{0.0f};
};

/// GPU buffers of one mesh.
struct GpuMesh {
    unsigned vao = 0;
    unsigned vbo = 0;
    unsigned ibo = 0;
    int index_count = 0;
    /// A sphere round the mesh in its own space, for skipping what is out of view.
    engine::vec3 centre{0.0f};
    float radius = 0.0f;
};

/// Vertex and index buffers per engine Mesh, uploaded on first draw. Meshes are immutable
/// once shared (MeshRenderer::set_mesh), so an entry lives as long as its mesh does; the
/// entries of meshes gone are freed by `collect()`. Needs the GL context for its life.
class MeshCache {
public:
    MeshCache() = default;
    ~MeshCache();
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    /// The buffers of `mesh`, uploading them the first time. Null for an invalid mesh.
    const GpuMesh* get(const std::shared_ptr<const engine::Mesh>& mesh);
    /// Frees the buffers of meshes nobody holds any more. Once a frame.
    void collect();

    /// Sets up a vertex array for GlVertex data in `vbo` (bound) — shared with dynamic draws.
    static void describe_vertex_layout();
    /// Uploads vertices and indices into `gpu` (creating its objects when needed).
    static void upload(GpuMesh& gpu, const std::vector<GlVertex>& vertices, const std::vector<std::uint32_t>& indices,
                       bool dynamic);
    static void release(GpuMesh& gpu);

private:
    struct Entry {
        std::weak_ptr<const engine::Mesh> mesh;
        GpuMesh gpu;
    };
    std::unordered_map<const engine::Mesh*, Entry> entries_;
};

}  // namespace app
