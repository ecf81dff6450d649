#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/core/internal/math.h"

namespace engine {

class GameObject;
class RefAnchor;

/// Position, rotation and scale of an object relative to its parent, and its place in the
/// hierarchy. Every object has exactly one; it lives inside the object.
class Transform {
public:
    explicit Transform(GameObject& owner) : object_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    [[nodiscard]] GameObject& game_object() const { return object_; }
    /// Its object's: a Ref to a transform lives as long as the object.
    [[nodiscard]] const RefAnchor& ref_anchor() const;

    [[nodiscard]] const vec3& local_position() const { return local_position_; }
    // Setting the value a transform already has leaves its world pose and version alone:
    // agents write their pose every frame, standing still or not.
    void set_local_position(const vec3& p) {
        if (p == local_position_) return;
        local_position_ = p;
        mark_world_stale();
    }
    [[nodiscard]] const quat& local_rotation() const { return local_rotation_; }
    void set_local_rotation(const quat& r) {
        // Normalising a unit quaternion again may move it by a rounding step: compare both.
        if (r == local_rotation_) return;
        const quat unit = glm::normalize(r);
        if (unit == local_rotation_) return;
        local_rotation_ = unit;
        mark_world_stale();
    }
    [[nodiscard]] const vec3& local_scale() const { return local_scale_; }
    void set_local_scale(const vec3& s) {
        if (s == local_scale_) return;
        local_scale_ = s;
        mark_world_stale();
    }
    /// Degrees, each in [0, 360).
    [[nodiscard]] vec3 local_euler_angles() const { return euler_from_quat(local_rotation_); }
    void set_local_euler_angles(const vec3& degrees) { set_local_rotation(quat_from_euler(degrees)); }

    /// World-space accessors read a pose cached per transform, recomputed through the parents
    /// only after this transform or an ancestor changed. The world matrix is cached apart and
    /// made only when asked for (by `local_to_world` or a child's pose): physics reads the
    /// pose of every moving part each step, and most parts have no children.
    [[nodiscard]] vec3 position() const {
        refresh_world();
        return world_position_;
    }
    void set_position(const vec3& world);
    [[nodiscard]] quat rotation() const {
        refresh_world();
        return world_rotation_;
    }
    void set_rotation(const quat& world);
    [[nodiscard]] vec3 euler_angles() const { return euler_from_quat(rotation()); }
    void set_euler_angles(const vec3& degrees) { set_rotation(quat_from_euler(degrees)); }
    /// World scale, ignoring skew from rotated parents.
    [[nodiscard]] vec3 lossy_scale() const {
        refresh_world();
        return world_scale_;
    }

    [[nodiscard]] vec3 forward() const { return rotation() * kForward; }
    [[nodiscard]] vec3 right() const { return rotation() * kRight; }
    [[nodiscard]] vec3 up() const { return rotation() * kUp; }

    [[nodiscard]] glm::mat4 local_matrix() const;
    [[nodiscard]] const glm::mat4& local_to_world() const;
    [[nodiscard]] const glm::mat4& world_to_local() const;
    [[nodiscard]] vec3 transform_point(const vec3& local) const;
    [[nodiscard]] vec3 inverse_transform_point(const vec3& world) const;
    [[nodiscard]] vec3 transform_direction(const vec3& local) const { return rotation() * local; }
    [[nodiscard]] vec3 inverse_transform_direction(const vec3& world) const {
        return glm::inverse(rotation()) * world;
    }

    void translate(const vec3& world_offset) { set_position(position() + world_offset); }
    /// Rotates by Euler degrees about the object's own axes.
    void rotate(const vec3& degrees) { set_local_rotation(local_rotation_ * quat_from_euler(degrees)); }
    /// Turns the forward axis toward a world point, keeping `up` as close as it can.
    void look_at(const vec3& world_target, const vec3& up = kUp);

    [[nodiscard]] Transform* parent() const { return parent_; }
    /// Re-parents; with `keep_world` the world position, rotation and scale stay put.
    /// A null parent makes the object a scene root. Refuses (asserts) cycles.
    void set_parent(Transform* parent, bool keep_world = true);
    [[nodiscard]] const std::vector<Transform*>& children() const { return children_; }
    [[nodiscard]] std::size_t child_count() const { return children_.size(); }
    [[nodiscard]] Transform* child(std::size_t index) const { return children_.at(index); }
    /// A descendant by relative path ("Arm/Hand"), inactive ones included; null when none.
    [[nodiscard]] Transform* find(std::string_view path) const;
    [[nodiscard]] bool is_child_of(const Transform& ancestor) const;
    [[nodiscard]] Transform& root();

    /// Changes whenever the world pose may have changed since it was last read: a caller that
    /// mirrors the pose elsewhere (the physics world) re-reads it only when this moved on.
    [[nodiscard]] std::uint32_t world_version() const { return world_version_; }

private:
    friend class GameObject;
    friend class Engine;
    void detach_from_parent();
    /// Marks this transform's cached world pose and matrix, and its descendants', as out of
    /// date. A stale transform's descendants are all stale, so the walk stops at one already
    /// marked.
    void mark_world_stale();
    void refresh_world() const {
        if (world_stale_) refresh_pose();
    }
    /// World position, rotation and scale from the parent's (fresh) matrix and pose.
    void refresh_pose() const;

    GameObject& object_;
    vec3 local_position_{0.0f};
    quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    vec3 local_scale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;

    // The world position is kept apart from the matrix's last column so it stays the exact
    // product of the parent's matrix and the local position.
    mutable glm::mat4 world_matrix_{1.0f};
    mutable vec3 world_position_{0.0f};
    mutable quat world_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable vec3 world_scale_{1.0f};
    mutable bool world_stale_ = true;
    /// Every child is known to be stale: none has read its pose since this was last marked.
    mutable bool children_stale_ = false;
    /// `world_matrix_` is out of date; always so while `world_stale_`.
    mutable bool matrix_stale_ = true;
    // The inverse of the world matrix, kept while the matrix stands: the children of one
    // parent placed in world space (a pack's creatures under their group) share it.
    mutable glm::mat4 inverse_matrix_{1.0f};
    /// `inverse_matrix_` is out of date; always so while `matrix_stale_`.
    mutable bool inverse_stale_ = true;
    std::uint32_t world_version_ = 0;
};

}  // namespace engine
