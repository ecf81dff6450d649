#pragma once

#include <functional>
#include <vector>

#include "platform/engine/core/core.h"

namespace engine {
class CharacterMover;
class GameObject;
}  // namespace engine

namespace kit {

class InputFacility;

/// Walks, sprints, crouches, goes prone, jumps and falls the player through the engine's
/// CharacterMover on the same object (its capsule is resized per stance, feet at the
/// object's position), from the input facility's axes and flags, in its update (phase 4).
/// It keeps every movement state the weapons read. Flags marked "set by the game" are only
/// stored here: their owners set and clear them.
class PlayerMover : public engine::Behaviour {
public:
    /// Speeds in m/s.
    float walk_speed = 4.0f;
    float sprint_speed = 7.0f;
    float crouch_speed = 2.0f;
    float prone_speed = 1.0f;
    /// Upward speed given by a jump, m/s.
    float jump_speed = 5.0f;
    /// Capsule heights per stance, metres.
    float standing_height = 2.0f;
    float crouch_height = 1.2f;
    float prone_height = 0.6f;
    /// Eye height below the capsule top, metres.
    float eye_below_top = 0.2f;
    /// The standing and the middle eye heights the weapons compare, metres.
    float standing_camera_height = 1.8f;
    float mid_camera_height = 1.0f;
    /// Sprint only while moving forward (a setting).
    bool forward_sprint_only = false;
    /// Reloading does not end a sprint (a setting).
    bool sprint_reload_allowed = false;
    /// The player's lean object, which dinosaurs may target as well. Scene data, optional.
    engine::Ref<engine::GameObject> lean_object;
    /// Where input comes from; found at start when unset.
    engine::Ref<InputFacility> input;

    // State, read by the weapons; the mover updates these each frame.
    float sideways_input = 0.0f;
    float forward_input = 0.0f;
    bool moving = false;
    bool grounded = false;
    /// Airborne after a jump (cleared on landing).
    bool jumping = false;
    bool sprinting = false;
    bool crouched = false;
    bool prone = false;
    /// Metres fallen since the highest point of the current flight; 0 on the ground.
    float falling_distance = 0.0f;
    /// Falling distance of the last landing.
    float last_fall_distance = 0.0f;
    /// Sprint held but refused (a reload ended it); cleared when sprint is released.
    bool cancel_sprint = false;
    /// Rose from prone and not yet back at full height.
    bool prone_risen = false;
    /// In a volume tagged "Water" with the eye below its surface / the body in it.
    bool head_under_water = false;
    bool swimming = false;
    /// Swimming off the ground lowers the gun.
    bool lower_gun_for_swim = false;

    // Set by the game (and the kit's other parts); only stored here.
    bool hide_weapon = false;
    /// On a ladder: forward input climbs instead of walking and gravity is off.
    bool climbing = false;
    /// Climbing lowers the gun.
    bool lower_gun_for_climb = false;
    bool holding_object = false;

    /// Called when reload is pressed while sprinting without sprint reloading; returning true
    /// (a reload started) ends the sprint. Set by the game's weapon side.
    std::function<bool()> check_for_reload;
    /// Called when the mover cancels player actions (a pull or throw wind-up).
    std::function<void()> on_cancel_actions;
    /// Called on landing with the fall distance in metres.
    std::function<void(float)> on_landed;

    static void describe(engine::TypeBuilder<PlayerMover>& type);

    /// Current capsule height over the standing height (1 standing, less crouched or prone).
    [[nodiscard]] float height_factor() const;
    /// Eye height above the object's position now, metres.
    [[nodiscard]] float camera_height() const;
    /// Current capsule height, metres.
    [[nodiscard]] float capsule_height() const;
    [[nodiscard]] engine::CharacterMover* capsule() const { return mover_; }
    /// Any phase: climbing on or off (lowers the gun while on).
    void set_climbing(bool on);

    void awake() override;
    void start() override;
    /// Frame phase 4: reads input and moves.
    void update() override;

private:
    void update_stance();
    /// Sets the capsule to a stance height if there is headroom; false when blocked.
    bool resize(float height);
    void update_sprint(bool reload_pressed);
    [[nodiscard]] engine::vec3 planar_velocity() const;
    /// The body's horizontal forward and right axes.
    [[nodiscard]] engine::vec3 forward_axis() const;
    [[nodiscard]] engine::vec3 right_axis() const;
    void move_and_fall(const engine::vec3& planar, float dt);
    void update_water();

    engine::CharacterMover* mover_ = nullptr;
    /// Reused by the water test each frame, so a steady frame allocates nothing.
    std::vector<engine::Collider*> overlaps_;
    float vertical_speed_ = 0.0f;
    float peak_height_ = 0.0f;
};

}  // namespace kit
