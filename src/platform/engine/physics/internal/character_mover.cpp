#include "platform/engine/physics/internal/character_mover.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/physics/internal/physics.h"
#include "platform/engine/core/internal/transform.h"

namespace engine {

namespace {

constexpr int kSlideIterations = 4;
constexpr float kMinMove = 1e-5f;
// How far past an edge, and from how high, the ground under a cap contact is probed (m).
constexpr float kEdgeProbeInset = 0.02f;
constexpr float kEdgeProbeHeight = 0.05f;
// A move that shifts the capsule less than this counts as leaving it in place (m).
constexpr float kRestTolerance = 1e-4f;
// What the surroundings of a resting capsule take in beyond the reach of its move (m).
constexpr float kRestMargin = 0.05f;

}  // namespace

float CharacterMover::half_segment() const {
    const float r = std::max(std::abs(radius), 1e-3f);
    return std::max(0.0f, std::abs(height) * 0.5f - r);
}

bool CharacterMover::walkable(const vec3& normal) const {
    return normal.y >= std::cos(glm::radians(std::clamp(slope_limit, 0.0f, 90.0f))) - 1e-4f;
}

// Where on the capsule the contact is decides the flag: the lower cap is Below, the upper cap
// Above, the straight part Sides.
CollisionFlags CharacterMover::classify(const vec3& capsule_center, const vec3& hit_point, const vec3& normal) const {
    const float rel = hit_point.y - capsule_center.y;
    const float hs = half_segment();
    if (rel < -hs && normal.y > 0.01f) return CollisionFlags::Below;
    if (rel > hs && normal.y < -0.01f) return CollisionFlags::Above;
    return CollisionFlags::Sides;
}

// Sweeps reach one skin further than the motion: what lies within the skin counts as touched,
// and the capsule stops a skin short of it, so the next sweep never starts in contact.
bool CharacterMover::sweep(const vec3& pos, const vec3& dir, float len, float& moved, Pass& pass, vec3& normal) {
    Physics::SweepResult hit;
    if (!physics()->mover_sweep(*this, pos, dir * (len + skin), hit)) {
        moved = len;
        return false;
    }
    moved = std::clamp(hit.distance - skin, 0.0f, len);
    const vec3 touch_center = pos + dir * hit.distance;
    const CollisionFlags where = classify(touch_center, hit.point, hit.normal);
    pass.flags |= where;
    normal = hit.normal;
    // The lower cap meeting an edge sees a normal as steep as the cap is curved there; what it
    // stands on is the surface just past the contact, away from the capsule's axis (a step's
    // top, or the slope itself).
    if (where == CollisionFlags::Below && !walkable(normal)) {
        vec3 outward(hit.point.x - touch_center.x, 0.0f, hit.point.z - touch_center.z);
        if (const float l = glm::length(outward); l > 1e-4f) outward *= kEdgeProbeInset / l;
        vec3 surface;
        if (physics()->mover_probe(*this, hit.point + outward + kUp * kEdgeProbeHeight, 2.0f * kEdgeProbeHeight,
                                   surface) &&
            walkable(surface))
            normal = surface;
    }
    return true;
}

void CharacterMover::slide(vec3& pos, vec3 motion, bool stop_on_ground, Pass& pass) {
    for (int i = 0; i < kSlideIterations; ++i) {
        const float len = glm::length(motion);
        if (len < kMinMove) break;
        const vec3 dir = motion / len;
        float moved = 0.0f;
        vec3 n;
        const bool hit = sweep(pos, dir, len, moved, pass, n);
        pos += dir * moved;
        if (!hit) break;
        if (stop_on_ground) {
            pass.ground_hit = true;
            pass.ground_normal = n;
            if (walkable(n)) break;
        } else if (!walkable(n)) {
            // Too steep to walk up: treat it as an upright wall and slide along it.
            n.y = 0.0f;
            const float l = glm::length(n);
            if (l < 1e-4f) break;
            n /= l;
        }
        motion = dir * (len - moved);
        motion -= n * glm::dot(motion, n);
    }
}

CharacterMover::Pass CharacterMover::run_pass(vec3 pos, const vec3& sideways, float rise, float fall, float step_up) {
    Pass pass;
    float lifted = 0.0f;
    if (const float up = rise + step_up; up > 0.0f) {
        Pass up_pass;
        vec3 n;
        sweep(pos, kUp, up, lifted, up_pass, n);
        // Bumping the head only counts when the motion itself went up.
        if (rise > 0.0f) pass.flags |= up_pass.flags;
        pos.y += lifted;
    }
    slide(pos, sideways, false, pass);
    // Come down by what the step lifted, plus the motion's own fall.
    const float down = std::max(0.0f, lifted - rise) + fall;
    slide(pos, -kUp * down, true, pass);
    pass.pos = pos;
    return pass;
}

CollisionFlags CharacterMover::move(const vec3& motion) {
    Physics* physics = this->physics();
    if (!physics) {
        flags_ = CollisionFlags::None;
        velocity_ = vec3(0.0f);
        return flags_;
    }
    const vec3 start = world_center();
    if (repeats_rest(*physics, start, motion)) {
        velocity_ = vec3(0.0f);
        return flags_;
    }
    const CollisionFlags flags_before = flags_;
    vec3 pos = start;
    physics->mover_depenetrate(*this, pos);
    const vec3 sideways(motion.x, 0.0f, motion.z);
    const bool moving_sideways = glm::dot(sideways, sideways) > kMinMove * kMinMove;
    const float rise = std::max(motion.y, 0.0f), fall = std::max(-motion.y, 0.0f);
    const float step = moving_sideways && is_grounded() ? std::max(step_offset, 0.0f) : 0.0f;
    Pass pass = run_pass(pos, sideways, rise, fall, step);
    // A step that lands on a slope too steep to walk would let it climb that slope: undo it.
    if (step > 0.0f && pass.ground_hit && !walkable(pass.ground_normal) && pass.pos.y > pos.y + 1e-3f)
        pass = run_pass(pos, sideways, rise, fall, 0.0f);
    physics->mover_place(*this, pass.pos);
    const double dt = engine().time().delta();
    velocity_ = dt > 0.0 ? (pass.pos - start) / static_cast<float>(dt) : vec3(0.0f);
    flags_ = pass.flags;
    remember_rest(*physics, start, motion, flags_before);
    return flags_;
}

CharacterMover::MoveInputs CharacterMover::inputs_of(const vec3& center, const vec3& motion) const {
    return {center, motion, flags_, height, radius, slope_limit, step_offset, skin};
}

Bounds CharacterMover::reach_of(const vec3& center, const vec3& motion) const {
    const float r = std::max(std::abs(radius), 1e-3f);
    const vec3 half(r, half_segment() + r, r);
    const float reach = glm::length(motion) + std::max(step_offset, 0.0f) + 2.0f * std::max(skin, 0.0f) + kRestMargin;
    return {center - half - vec3(reach), center + half + vec3(reach)};
}

bool CharacterMover::repeats_rest(Physics& physics, const vec3& start, const vec3& motion) {
    if (!rest_.valid || inputs_of(start, motion) != rest_.inputs) return false;
    const Physics::MoverSurroundings now = physics.mover_surroundings(*this, reach_of(start, motion), rest_.serial);
    return !now.changed && now.count == rest_.neighbours;
}

void CharacterMover::remember_rest(Physics& physics, const vec3& start, const vec3& motion, CollisionFlags flags_before) {
    // Only a move that changed neither place nor flags repeats itself.
    const vec3 center = world_center();
    rest_.valid = glm::length(center - start) <= kRestTolerance && flags_ == flags_before;
    if (!rest_.valid) return;
    rest_.inputs = inputs_of(center, motion);
    rest_.serial = physics.mover_change_serial();
    rest_.neighbours = physics.mover_surroundings(*this, reach_of(center, motion), rest_.serial).count;
}

Bounds CharacterMover::bounds() const {
    const vec3 c = world_center();
    const float r = std::max(std::abs(radius), 1e-3f);
    const vec3 half(r, half_segment() + r, r);
    return {c - half, c + half};
}

void CharacterMover::append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const {
    append_capsule_triangles(vertices, indices, world_center(), kUp, half_segment(), std::max(std::abs(radius), 1e-3f));
}

void CharacterMover::describe(TypeBuilder<CharacterMover>& type) {
    type.base<Collider>()
        .field("height", &CharacterMover::height)
        .field("radius", &CharacterMover::radius)
        .field("slope_limit", &CharacterMover::slope_limit)
        .field("step_offset", &CharacterMover::step_offset)
        .field("skin", &CharacterMover::skin)
        .invariant([](const CharacterMover& m) {
            std::vector<std::string> out;
            if (!(m.radius > 0.0f)) out.push_back("radius " + std::to_string(m.radius) + " must be positive");
            if (m.height < 0.0f) out.push_back("height " + std::to_string(m.height) + " is negative");
            if (m.skin < 0.0f || m.step_offset < 0.0f) out.push_back("skin and step_offset must not be negative");
            return out;
        });
}

}  // namespace engine
