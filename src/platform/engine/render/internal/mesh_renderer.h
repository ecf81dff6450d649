#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/engine/physics/internal/collider.h"  // Bounds, shared with the colliders
#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/assets/internal/model.h"
#include "platform/engine/render/internal/material.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

/// Built-in shapes, centred on the object's origin: cube 1×1×1; sphere of diameter 1;
/// capsule and cylinder of radius 0.5 and height 2 along y; plane 10×10 in x-z facing up;
/// quad 1×1 in x-y facing -z (towards a camera that looks along +z).
enum class PrimitiveMesh { Cube, Sphere, Capsule, Cylinder, Plane, Quad };

template <>
struct EnumNames<PrimitiveMesh> {
    static constexpr std::array<std::string_view, 6> names{"cube", "sphere", "capsule", "cylinder", "plane", "quad"};
};

/// Triangle geometry in the object's local space, filled by code (primitives, or models
/// made of body parts) and drawn by the window. Triangles wind so that
/// cross(b - a, c - a) points out of the front face, i.e. clockwise seen from the front in
/// this left-handed world. `normals` and `uvs` have one entry per vertex; `colors` is
/// either empty (white) or one per vertex.
struct Mesh {
    std::vector<vec3> vertices;
    std::vector<vec3> normals;
    std::vector<vec2> uvs;
    std::vector<Color> colors;
    /// Three per triangle, indexing `vertices`.
    std::vector<std::uint32_t> indices;

    [[nodiscard]] std::size_t triangle_count() const { return indices.size() / 3; }
    /// Box around every vertex (zero-sized at the origin when empty).
    [[nodiscard]] Bounds bounds() const;
    /// Sizes agree and every index is in range.
    [[nodiscard]] bool is_valid() const;
    /// Adds `part` moved by `transform` (normals follow its rotation and scale). With a
    /// `tint` every added vertex gets that colour; colours stay one per vertex.
    void append(const Mesh& part, const glm::mat4& transform, std::optional<Color> tint = std::nullopt);
    /// Smooth normals averaged from the faces around each vertex.
    void recalculate_normals();

    /// The shared geometry of a primitive, built on first use.
    [[nodiscard]] static const std::shared_ptr<const Mesh>& primitive(PrimitiveMesh shape);
};

/// Draws a mesh with materials (one per sub-mesh; a single-mesh shape uses the first).
/// Enabled renderers are listed, in creation order, by Graphics::renderers().
class MeshRenderer : public Behaviour {
public:
    /// The primitive drawn unless a generated mesh is set.
    PrimitiveMesh primitive = PrimitiveMesh::Cube;
    std::vector<std::shared_ptr<Material>> materials;
    /// A model drawn in place of the mesh ("model:raptor"), posed by the animator on this
    /// object or above it; null draws the mesh.
    std::shared_ptr<Model> model;
    bool cast_shadows = true;
    bool receive_shadows = true;

    static void describe(TypeBuilder<MeshRenderer>& type);

    /// The generated mesh when one is set, else the primitive's.
    [[nodiscard]] const Mesh& mesh() const;
    [[nodiscard]] const std::shared_ptr<const Mesh>& shared_mesh() const;
    /// Shares ownership of a generated mesh; do not change it afterwards (the window keeps
    /// its buffers per mesh) — set a new one instead. Null returns to the primitive.
    void set_mesh(std::shared_ptr<const Mesh> mesh) { generated_ = std::move(mesh); }
    [[nodiscard]] bool has_generated_mesh() const { return generated_ != nullptr; }

    /// The first material, or null.
    [[nodiscard]] std::shared_ptr<Material> material() const;
    /// Replaces the first material (adds one when there is none).
    void set_material(std::shared_ptr<Material> material);
    /// This renderer's own copy of its first material, cloned from the shared one on the
    /// first call so changes show on this object only. Null when there is no material.
    [[nodiscard]] std::shared_ptr<Material> instance_material();

    /// World-space box around the mesh as the object is placed now.
    [[nodiscard]] Bounds bounds() const;

    void on_enable() override;
    void on_disable() override;

private:
    std::shared_ptr<const Mesh> generated_;
    bool instanced_ = false;
};

}  // namespace engine
