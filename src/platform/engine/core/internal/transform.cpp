/*
 * Computes world poses lazily from local ones. A change marks the transform and its descendants
 * stale, and the next read pulls fresh values down from the parent chain. World-space setters
 * convert to local values through the parent and store those. The caching rests on one rule: a
 * fresh transform has fresh ancestors, so everything below a stale one is stale too.
 */
#include "platform/engine/core/internal/transform.h"

#include <algorithm>
#include <cassert>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/core/internal/game_object.h"

namespace engine {

const RefAnchor& Transform::ref_anchor() const { return object_.ref_anchor(); }

void Transform::mark_world_stale() {
    // Stopping here also leaves the version alone, so several moves with no read between them
    // raise it once.
    if (world_stale_) return;
    world_stale_ = true;
    matrix_stale_ = true;
    inverse_stale_ = true;
    ++world_version_;
    // Children all still stale from the last marking need no visit: a pack's creatures move
    // every frame, and each visit of a part whose pose nobody read since is a cache miss.
    if (children_stale_) return;
    for (Transform* child : children_) child->mark_world_stale();
    children_stale_ = true;
}

void Transform::refresh_pose() const {
    if (parent_) {
        const glm::mat4& parent_matrix = parent_->local_to_world();
        world_position_ = vec3(parent_matrix * vec4(local_position_, 1.0f));
        // The parent's cached rotation and scale can be read directly because local_to_world above
        // has just refreshed them.
        world_rotation_ = parent_->world_rotation_ * local_rotation_;
        world_scale_ = parent_->world_scale_ * local_scale_;
    } else {
        world_position_ = local_position_;
        world_rotation_ = local_rotation_;
        world_scale_ = local_scale_;
    }
    world_stale_ = false;
    // This child is fresh again, so the parent's next marking must visit its children; otherwise
    // this pose would stay outdated.
    if (parent_) parent_->children_stale_ = false;
}

void Transform::set_position(const vec3& world) {
    // Under an unrotated, unscaled parent at x = 10, world x = 12 is stored as local x = 2.
    set_local_position(parent_ ? parent_->inverse_transform_point(world) : world);
}

void Transform::set_rotation(const quat& world) {
    set_local_rotation(parent_ ? glm::inverse(parent_->rotation()) * world : world);
}

glm::mat4 Transform::local_matrix() const {
    // Translation * rotation * scale written out column by column rather than as three
    // matrix products, most of whose terms are zeros and ones.
    const glm::mat3 r = glm::mat3_cast(local_rotation_);
    glm::mat4 m(1.0f);
    m[0] = vec4(r[0] * local_scale_.x, 0.0f);
    m[1] = vec4(r[1] * local_scale_.y, 0.0f);
    m[2] = vec4(r[2] * local_scale_.z, 0.0f);
    m[3] = vec4(local_position_, 1.0f);
    return m;
}

const glm::mat4& Transform::local_to_world() const {
    // The pose is refreshed even though only the matrix is returned: with world_stale_ still set,
    // the next mark_world_stale would return early and leave this matrix wrongly marked fresh.
    refresh_world();
    if (matrix_stale_) {
        world_matrix_ = parent_ ? parent_->local_to_world() * local_matrix() : local_matrix();
        matrix_stale_ = false;
    }
    return world_matrix_;
}

const glm::mat4& Transform::world_to_local() const {
    const glm::mat4& world = local_to_world();
    if (inverse_stale_) {
        inverse_matrix_ = glm::inverse(world);
        inverse_stale_ = false;
    }
    return inverse_matrix_;
}

vec3 Transform::transform_point(const vec3& local) const {
    return vec3(local_to_world() * vec4(local, 1.0f));
}

vec3 Transform::inverse_transform_point(const vec3& world) const {
    return vec3(world_to_local() * vec4(world, 1.0f));
}

void Transform::look_at(const vec3& world_target, const vec3& up) {
    const vec3 dir = world_target - position();
    // A target closer than 1e-6 units gives no usable direction to normalise, so the rotation
    // stays as it is.
    if (glm::dot(dir, dir) < 1e-12f) return;
    // quatLookAtLH builds a rotation whose +z faces dir: the world's forward axis.
    set_rotation(glm::quatLookAtLH(glm::normalize(dir), up));
}

void Transform::set_parent(Transform* parent, bool keep_world) {
    if (parent == parent_) return;
    assert((!parent || (parent != this && !parent->is_child_of(*this))) && "set_parent would make a cycle");
    // Read while the old parent is still attached; after detaching, the same calls would give the
    // local values.
    const vec3 world_pos = position();
    const quat world_rot = rotation();
    const vec3 world_scale = lossy_scale();
    detach_from_parent();
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
        parent_->children_stale_ = false;
    }
    if (keep_world) {
        set_position(world_pos);
        set_rotation(world_rot);
        const vec3 parent_scale = parent_ ? parent_->lossy_scale() : vec3(1.0f);
        // Dividing by the size and then applying the sign keeps mirrored parents right: world 6
        // under parent -2 gives 6 / 2 * -1 = -3. A zero parent axis gives 0 instead of a division
        // by zero.
        set_local_scale(world_scale / glm::max(glm::abs(parent_scale), vec3(1e-9f)) * glm::sign(parent_scale));
    }
    // The setters skip marking when a local value is unchanged, and are not called without
    // keep_world, so the pose cached under the old parent is dropped here.
    mark_world_stale();
    object_.on_parent_changed();
}

void Transform::detach_from_parent() {
    if (!parent_) return;
    std::erase(parent_->children_, this);
    parent_ = nullptr;
    mark_world_stale();
}

Transform* Transform::find(std::string_view path) const {
    const Transform* at = this;
    // "../Arm//Hand" goes to the parent, then Arm, skips the empty part, then Hand. An empty path
    // returns this transform. The first child with a matching name is taken without backtracking,
    // so a later sibling of the same name is not tried.
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!at->parent_) return nullptr;
            at = at->parent_;
            continue;
        }
        const auto it = std::find_if(at->children_.begin(), at->children_.end(),
                                     [part](const Transform* c) { return c->object_.name() == part; });
        if (it == at->children_.end()) return nullptr;
        at = *it;
    }
    return const_cast<Transform*>(at);
}

bool Transform::is_child_of(const Transform& ancestor) const {
    // Starts at the parent, so a transform is not its own child; set_parent tests that case
    // separately.
    for (const Transform* p = parent_; p; p = p->parent_)
        if (p == &ancestor) return true;
    return false;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

}  // namespace engine
