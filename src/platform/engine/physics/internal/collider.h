#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

class Physics;
class RigidBody;

namespace detail {
/// The physics service's private record of one world object; opaque outside the physics internals.
struct PhysicsEntry;
}  // namespace detail

/// A world-space axis-aligned box, in metres.
struct Bounds {
    vec3 min{0.0f};
    vec3 max{0.0f};
    [[nodiscard]] vec3 center() const { return (min + max) * 0.5f; }
    [[nodiscard]] vec3 size() const { return max - min; }
    [[nodiscard]] bool contains(const vec3& p) const {
        return glm::all(glm::greaterThanEqual(p, min)) && glm::all(glm::lessThanEqual(p, max));
    }
};

/// The kind of shape a collider is; lets the physics service build it without casts.
enum class ColliderShape { Box, Sphere, Capsule, Terrain, Mover };

/// Base of every collider. A collider registers with the engine's `Physics` service while it
/// is enabled and its object is active; the object's layer is read when it registers.
///
/// A collider on an object (or a descendant of it) that carries a RigidBody is part of that
/// body and moves with it; any other collider is static. Static colliders follow their
/// object: the service picks up transform and field changes at the start of every fixed step
/// (or at `Physics::sync_transforms()`), and queries made in the frame a collider was added
/// see its latest fields and pose. Moving a collider under a body (re-parenting) takes effect
/// when it is next enabled.
class Collider : public Behaviour {
public:
    /// Offset of the shape from the object's origin, in the object's local space (metres).
    vec3 center{0.0f};
    /// Reports overlaps through on_trigger_enter / on_trigger_exit instead of colliding.
    bool is_trigger = false;

    [[nodiscard]] virtual ColliderShape shape() const = 0;
    /// World-space bounds of the shape as its fields and transform are now.
    [[nodiscard]] virtual Bounds bounds() const = 0;
    /// Appends the shape's world-space triangles: vertices at the end of `vertices`, and three
    /// indices per triangle (into `vertices`, offset past what was there) to `indices`. Front
    /// faces have cross(v1 - v0, v2 - v0) pointing out of the shape. Boxes give 12 triangles,
    /// spheres and capsules coarse meshes, a terrain its grid. Any frame phase.
    virtual void append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const = 0;

    /// The rigid body this collider is part of, or null (static, trigger without body, mover).
    [[nodiscard]] RigidBody* attached_rigid_body() const;
    /// Registered with the physics service (enabled on an active object).
    [[nodiscard]] bool is_registered() const { return entry_ != nullptr; }

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

    static void describe(TypeBuilder<Collider>& type);

protected:
    /// The object's world position plus `center`, ignoring rotation and scale: the anchor of
    /// shapes that stay axis-aligned (terrain, mover).
    [[nodiscard]] vec3 world_center() const;
    /// The service this collider is registered with, or null.
    [[nodiscard]] Physics* physics() const { return entry_ ? physics_ : nullptr; }

private:
    friend class Physics;
    detail::PhysicsEntry* entry_ = nullptr;
    /// The parked body entry that keeps this collider's shape while it is not enabled.
    detail::PhysicsEntry* waiting_in_ = nullptr;
    Physics* physics_ = nullptr;
    /// Registered since the last full sync: queries re-read its fields and pose.
    bool fresh_ = false;
};

/// A box of `size` (local metres, scaled by the object) around `center`.
class BoxCollider : public Collider {
public:
    vec3 size{1.0f};

    [[nodiscard]] ColliderShape shape() const override { return ColliderShape::Box; }
    [[nodiscard]] Bounds bounds() const override;
    void append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const override;
    static void describe(TypeBuilder<BoxCollider>& type);
};

/// A sphere of `radius` (metres, scaled by the largest axis of the object's scale).
class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    [[nodiscard]] ColliderShape shape() const override { return ColliderShape::Sphere; }
    [[nodiscard]] Bounds bounds() const override;
    void append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const override;
    static void describe(TypeBuilder<SphereCollider>& type);
};

/// A capsule along a local axis: `direction` 0 = x, 1 = y, 2 = z; `height` is the full
/// length including both caps (metres), never less than 2 × radius in effect.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;

    [[nodiscard]] ColliderShape shape() const override { return ColliderShape::Capsule; }
    [[nodiscard]] Bounds bounds() const override;
    void append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const override;
    static void describe(TypeBuilder<CapsuleCollider>& type);
};

/// A heightfield over the world x/z plane. Its corner (min x, min z, base height) is the
/// object's position plus `center`; the object's rotation and scale are ignored. `size` is
/// x width, y height range and z length in metres; `heights` holds `resolution` ×
/// `resolution` samples, row-major with z rows (heights[z * resolution + x]), each 0..1 of the
/// height range. Empty `heights` is a flat plane at the base height. A terrain never joins a
/// rigid body. Ray hits on it report the texture coordinate (u along x, v along z).
class TerrainCollider : public Collider {
public:
    vec3 size{100.0f, 10.0f, 100.0f};
    int resolution = 2;
    std::vector<float> heights;

    /// World y of the surface at world (x, z), clamped to the terrain's edges. Any frame phase.
    [[nodiscard]] float height_at(float x, float z) const;
    /// Texture coordinate (u along x, v along z, 0..1) of a world point, clamped.
    [[nodiscard]] vec2 texture_coord_at(const vec3& world) const;
    /// World position of the corner at (min x, base height, min z).
    [[nodiscard]] vec3 origin() const { return world_center(); }
    /// Samples per side and the sample at grid (x, z) in 0..1 as the shape uses them:
    /// invalid data reads as flat.
    [[nodiscard]] int effective_resolution() const;
    [[nodiscard]] float sample(int x, int z) const;
    /// Text describing what is wrong with the fields, empty when they are fine.
    [[nodiscard]] std::vector<std::string> problems() const;

    /// Moves on with every edit of the samples or the size, so what is built from them (the
    /// window's mesh, the simulation's shape) is rebuilt only then and never by comparing
    /// samples.
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    /// Replaces the samples: `resolution` × `resolution` values, each 0..1, row-major as
    /// `heights`. Moves the revision on. Any phase.
    void set_heights(int resolution, std::vector<float> heights);
    /// Call after changing `size`, `resolution` or `heights` in place: moves the revision on.
    void mark_edited() { ++revision_; }

    [[nodiscard]] ColliderShape shape() const override { return ColliderShape::Terrain; }
    [[nodiscard]] Bounds bounds() const override;
    void append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const override;
    /// Also joins (and leaves) the rendering model's terrains.
    void on_enable() override;
    void on_disable() override;
    static void describe(TypeBuilder<TerrainCollider>& type);

private:
    std::uint64_t revision_ = 0;
};

/// Appends a coarse capsule mesh (a sphere when `half_segment` is 0) in world space, wound as
/// `Collider::append_triangles` says: cap centres at `center` ± `axis` × `half_segment`
/// (`axis` unit length), metres.
void append_capsule_triangles(std::vector<vec3>& vertices, std::vector<int>& indices, const vec3& center,
                              const vec3& axis, float half_segment, float radius);

}  // namespace engine
