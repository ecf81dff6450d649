#pragma once

#include <cstdint>

#include "platform/engine/physics/internal/collider.h"

namespace engine {

/// Where the last `CharacterMover::move` touched something; bits combine.
enum class CollisionFlags : std::uint8_t {
    None = 0,
    Sides = 1,
    Above = 2,
    Below = 4,
};

[[nodiscard]] constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
[[nodiscard]] constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) { return a = a | b; }
/// True when any bit of `bits` is set in `flags`.
[[nodiscard]] constexpr bool has_any(CollisionFlags flags, CollisionFlags bits) {
    return (flags & bits) != CollisionFlags::None;
}

/// A character's upright capsule, moved only by `move`: it slides along whatever solid
/// collider it meets (static ones, rigid bodies, other movers), climbs steps up to
/// `step_offset` and slopes up to `slope_limit`, and never pushes or is pushed. The capsule
/// sits at the object's position plus `center` (rotation and scale do not turn or size it).
/// It is a collider: rays hit it, triggers see it and rigid bodies report collisions with
/// it; it never joins a rigid body. Colliders on its own object do not block it.
class CharacterMover : public Collider {
public:
    /// Full capsule height including the caps, metres (at least 2 × radius in effect).
    float height = 2.0f;
    float radius = 0.5f;
    /// Steepest walkable slope, degrees.
    float slope_limit = 45.0f;
    /// Tallest step climbed without jumping, metres.
    float step_offset = 0.3f;
    /// Gap kept between the capsule and what it touches, metres.
    float skin = 0.02f;

    /// Moves by `motion` (world metres) with collisions and returns what was touched. Call it
    /// from update or fixed_update (any phase outside the physics step). An unregistered mover
    /// (inactive object) does not move and returns None.
    CollisionFlags move(const vec3& motion);
    /// Touched something below during the last move.
    [[nodiscard]] bool is_grounded() const { return has_any(flags_, CollisionFlags::Below); }
    /// Flags of the last move.
    [[nodiscard]] CollisionFlags collision_flags() const { return flags_; }
    /// Displacement of the last move divided by the time delta of the phase it ran in (m/s).
    [[nodiscard]] vec3 velocity() const { return velocity_; }

    [[nodiscard]] ColliderShape shape() const override { return ColliderShape::Mover; }
    [[nodiscard]] Bounds bounds() const override;
    void append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const override;
    static void describe(TypeBuilder<CharacterMover>& type);

private:
    /// The outcome of one try at a move.
    struct Pass {
        vec3 pos{0.0f};
        CollisionFlags flags = CollisionFlags::None;
        bool ground_hit = false;
        vec3 ground_normal{0.0f};
    };
    /// Half the straight part of the capsule (distance from its centre to a cap's centre).
    [[nodiscard]] float half_segment() const;
    [[nodiscard]] CollisionFlags classify(const vec3& capsule_center, const vec3& hit_point, const vec3& normal) const;
    [[nodiscard]] bool walkable(const vec3& normal) const;
    /// One sweep of `len` metres along unit `dir` (reaching a skin further); `moved` is how far
    /// the capsule may go. Adds the flags of what it touched. False when nothing is in reach.
    bool sweep(const vec3& pos, const vec3& dir, float len, float& moved, Pass& pass, vec3& normal);
    /// Sweeps `motion` from `pos`, sliding along what it meets for a few iterations. Going
    /// down (`stop_on_ground`) it stops on walkable ground and slides down steeper faces.
    void slide(vec3& pos, vec3 motion, bool stop_on_ground, Pass& pass);
    /// Up (rise plus step), sideways, then down (step plus fall) from `pos`.
    [[nodiscard]] Pass run_pass(vec3 pos, const vec3& sideways, float rise, float fall, float step_up);

    /// What a move's outcome depends on besides the world around it.
    struct MoveInputs {
        vec3 center{0.0f};
        vec3 motion{0.0f};
        CollisionFlags flags = CollisionFlags::None;
        float height = 0.0f, radius = 0.0f, slope_limit = 0.0f, step_offset = 0.0f, skin = 0.0f;
        friend bool operator==(const MoveInputs&, const MoveInputs&) = default;
    };
    /// A move that left the capsule where it was (standing on the ground, pushing into a
    /// wall). The same move from there, with unchanged surroundings, would again end there: it
    /// is not run again.
    struct Rest {
        bool valid = false;
        MoveInputs inputs;
        std::uint32_t serial = 0;  // Physics::mover_change_serial after the move
        int neighbours = 0;        // what it collides with in the rest region then
    };
    [[nodiscard]] MoveInputs inputs_of(const vec3& center, const vec3& motion) const;
    /// The surroundings a move of `motion` can reach from `center`.
    [[nodiscard]] Bounds reach_of(const vec3& center, const vec3& motion) const;
    /// The last move rested and this one would repeat it in unchanged surroundings.
    [[nodiscard]] bool repeats_rest(Physics& physics, const vec3& start, const vec3& motion);
    void remember_rest(Physics& physics, const vec3& start, const vec3& motion, CollisionFlags flags_before);

    CollisionFlags flags_ = CollisionFlags::None;
    vec3 velocity_{0.0f};
    Rest rest_;
};

}  // namespace engine
