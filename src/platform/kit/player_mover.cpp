/*
 * Turns the player's input into stance, sprint, walking, jumping, climbing and falling, and keeps
 * the flags that tell others about it. Each update runs in a fixed order: stance, sprint,
 * movement, the moving flag, then water. The stance decides whether a sprint is possible, both
 * pick the walking speed, and the water test measures from the position and capsule that result.
 * The grounded flag read by the sprint and jump tests is the one left by the previous frame's
 * move.
 */
#include "platform/kit/player_mover.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/physics/physics.h"
#include "platform/engine/core/core.h"
#include "platform/kit/input_facility.h"
#include "platform/kit/npc_registry.h"

namespace kit {

namespace {
/// Downward speed kept while grounded so the capsule stays on slopes and steps, m/s.
constexpr float kGroundStick = 1.0f;
/// Horizontal speed below which the player does not count as moving, m/s.
constexpr float kMovingSpeed = 0.1f;
/// Climbing speed as a share of walking speed.
constexpr float kClimbShare = 0.5f;
/// Overlaps the water test has room for besides the NPCs' (water, the player's own parts).
constexpr std::size_t kOverlapRoom = 16;
}  // namespace

void PlayerMover::describe(engine::TypeBuilder<PlayerMover>& type) {
    type.base<engine::Behaviour>();
    type.field("walk_speed", &PlayerMover::walk_speed);
    type.field("sprint_speed", &PlayerMover::sprint_speed);
    type.field("crouch_speed", &PlayerMover::crouch_speed);
    type.field("prone_speed", &PlayerMover::prone_speed);
    type.field("jump_speed", &PlayerMover::jump_speed);
    type.field("standing_height", &PlayerMover::standing_height);
    type.field("crouch_height", &PlayerMover::crouch_height);
    type.field("prone_height", &PlayerMover::prone_height);
    type.field("eye_below_top", &PlayerMover::eye_below_top);
    type.field("standing_camera_height", &PlayerMover::standing_camera_height);
    type.field("mid_camera_height", &PlayerMover::mid_camera_height);
    type.field("forward_sprint_only", &PlayerMover::forward_sprint_only);
    type.field("sprint_reload_allowed", &PlayerMover::sprint_reload_allowed);
    type.field("lean_object", &PlayerMover::lean_object);
    type.field("input", &PlayerMover::input);
    type.invariant([](const PlayerMover& m) {
        std::vector<std::string> errors;
        // Written as a negated whole, so a NaN height, which fails every comparison, is reported
        // too.
        if (!(m.prone_height > 0.0f && m.prone_height <= m.crouch_height && m.crouch_height <= m.standing_height))
            errors.push_back("stance heights must satisfy 0 < prone_height <= crouch_height <= standing_height");
        return errors;
    });
}

void PlayerMover::awake() {
    mover_ = game_object().get_component<engine::CharacterMover>();
    if (!mover_) {
        log().error("KIT: PlayerMover on " + game_object().path() + " needs a CharacterMover on the same object");
        set_enabled(false);
        return;
    }
    // Brings the capsule to the standing stance, so the scene's own capsule height does not matter
    // when there is headroom.
    resize(standing_height);
}

void PlayerMover::start() {
    if (!input) input = game_object().get_component_in_parent<InputFacility>();
    if (!input) input = engine().find_object_of_type<InputFacility>();
    // Falls are measured from this peak. Left at 0, a player starting in the air at y = -10 would
    // seem to have fallen 10 m already.
    peak_height_ = transform().position().y;
}

float PlayerMover::capsule_height() const { return mover_ ? mover_->height : standing_height; }

// With the default heights this gives 1.2 / 2.0 = 0.6 crouched and 0.3 prone.
float PlayerMover::height_factor() const { return capsule_height() / standing_height; }

float PlayerMover::camera_height() const { return std::max(0.1f, capsule_height() - eye_below_top); }

void PlayerMover::set_climbing(bool on) {
    climbing = on;
    lower_gun_for_climb = on;
    // Drops the fall or jump speed gathered before the ladder. Switching climbing off leaves the
    // speed alone, so the last climbing speed carries into the next normal move.
    if (on) vertical_speed_ = 0.0f;
}

// Shrinking needs no test and succeeds; callers turn a false result into staying in the lower
// stance. The small tolerance lets a stance ask for its present height every frame without casting
// a ray.
bool PlayerMover::resize(float height) {
    if (!mover_) return false;
    const float current = mover_->height;
    if (height > current + 1e-4f && mover_->is_registered()) {
        // Rising needs headroom; the ray starts just above our own capsule.
        const engine::vec3 top = transform().position() + engine::kUp * (current + 0.02f);
        // The player's own layer is left out of the ray, so nothing on that layer can block
        // rising. From 1.2 m to 2.0 m the ray starts 1.22 m up and is 0.8 m long.
        const std::uint32_t others = ~(1u << game_object().layer());
        if (engine().service<engine::Physics>().raycast(top, engine::kUp, height - current, others)) return false;
    }
    mover_->height = height;
    // Half the height as centre keeps the capsule's bottom at the object's position in every
    // stance.
    mover_->center = {0.0f, height * 0.5f, 0.0f};
    return true;
}

// Works out prone first, then crouch, because crouching only applies when not prone. Rising is
// asked for through resize, and a blocked rise keeps the old stance.
void PlayerMover::update_stance() {
    const bool was_prone = prone;
    if (input->pressed(InputFlag::Prone)) {
        if (!prone && resize(prone_height)) {
            prone = true;
            if (on_cancel_actions) on_cancel_actions();
        } else if (prone) {
            prone = !resize(crouch_height);
        }
    }
    // A jump press while prone rises to crouch height. The crouch step below may then reach full
    // height in the same call, and move_and_fall, which reads the flag again, can jump at once.
    if (prone && input->pressed(InputFlag::Jump)) prone = !resize(crouch_height);
    if (!prone) {
        const bool want_crouch = input->held(InputFlag::Crouch);
        if (want_crouch) crouched = resize(crouch_height) || crouched;
        else crouched = !resize(standing_height);
    } else {
        crouched = false;
    }
    // Set before the clearing test below: rising straight to full height ends with the flag false,
    // while rising only to a crouch leaves it true until standing.
    if (was_prone && !prone) prone_risen = true;
    if (!prone && !crouched) prone_risen = false;
}

void PlayerMover::update_sprint(bool reload_pressed) {
    const bool held = input->held(InputFlag::Sprint);
    if (!held) cancel_sprint = false;
    // Here sprinting still holds last frame's value, so the reload callback is asked only if the
    // player was already sprinting. The cancel lasts until the button is released; otherwise the
    // sprint would resume on the next frame.
    if (reload_pressed && sprinting && !sprint_reload_allowed && check_for_reload && check_for_reload())
        cancel_sprint = true;
    const bool wants_move = forward_sprint_only ? forward_input > 0.0f
                                                : (sideways_input != 0.0f || forward_input != 0.0f);
    const bool was = sprinting;
    // Being airborne ends the sprint, so planar speed falls from 7 to 4 m/s after a sprinting jump
    // with the default speeds. Landing with the button held starts it again and calls
    // on_cancel_actions again.
    sprinting = held && !cancel_sprint && grounded && !crouched && !prone && !climbing && wants_move;
    if (sprinting && !was && on_cancel_actions) on_cancel_actions();
}

engine::vec3 PlayerMover::planar_velocity() const {
    engine::vec3 wish = right_axis() * sideways_input + forward_axis() * forward_input;
    // Only input longer than 1 is shortened: a full diagonal (1, 1) moves no faster than straight
    // ahead, while a half-pushed stick (0, 0.5) still walks at half speed.
    if (glm::length(wish) > 1.0f) wish = glm::normalize(wish);
    const float speed = prone ? prone_speed : crouched ? crouch_speed : sprinting ? sprint_speed : walk_speed;
    return wish * speed;
}

engine::vec3 PlayerMover::right_axis() const {
    const engine::vec3 f = forward_axis();
    return {f.z, 0.0f, -f.x};  // left-handed: the right of +z is +x
}

engine::vec3 PlayerMover::forward_axis() const {
    engine::vec3 forward = transform().forward();
    forward.y = 0.0f;
    // Facing straight up or down leaves no horizontal part to normalize, so the world's forward
    // axis stands in.
    return glm::length(forward) > 1e-4f ? glm::normalize(forward) : engine::kForward;
}

void PlayerMover::move_and_fall(const engine::vec3& planar, float dt) {
    const bool was_grounded = grounded;
    if (climbing) {
        // Forward input climbs; sideways input still strafes, slowly.
        vertical_speed_ = forward_input * walk_speed * kClimbShare;
        const engine::vec3 side = right_axis() * (sideways_input * walk_speed * kClimbShare);
        mover_->move((side + engine::kUp * vertical_speed_) * dt);
        grounded = mover_->is_grounded();
        falling_distance = 0.0f;
        // The peak follows the climber, so a fall from the ladder counts from where it was left.
        peak_height_ = transform().position().y;
        return;
    }
    const float gravity = engine().service<engine::Physics>().gravity().y;
    if (grounded) {
        // The jumping flag stays set until a landing, so a second press cannot jump again before
        // that.
        if (input->pressed(InputFlag::Jump) && !crouched && !prone && !jumping) {
            vertical_speed_ = jump_speed;
            jumping = true;
        } else if (vertical_speed_ <= 0.0f) {
            vertical_speed_ = -kGroundStick;
        }
    } else {
        // Gravity is added before the move, so this frame's step already uses the new speed.
        vertical_speed_ += gravity * dt;
    }
    const engine::CollisionFlags flags = mover_->move((planar + engine::kUp * vertical_speed_) * dt);
    grounded = mover_->is_grounded();
    // Without this, a jump that meets a ceiling would hang there until gravity had used up the
    // upward speed.
    if (engine::has_any(flags, engine::CollisionFlags::Above) && vertical_speed_ > 0.0f) vertical_speed_ = 0.0f;

    const float y = transform().position().y;
    if (!grounded) {
        peak_height_ = std::max(peak_height_, y);
        falling_distance = std::max(0.0f, peak_height_ - y);
        return;
    }
    // The landing frame does not update falling_distance, so the reported value is that of the
    // last airborne frame. As grounded starts false, the first ground contact after the start also
    // counts as a landing.
    if (!was_grounded) {
        last_fall_distance = falling_distance;
        jumping = false;
        if (on_landed) on_landed(last_fall_distance);
    }
    falling_distance = 0.0f;
    peak_height_ = y;
    if (vertical_speed_ < 0.0f) vertical_speed_ = 0.0f;
}

void PlayerMover::update_water() {
    // Only an active object can hold a collider the queries meet, and most levels have no
    // water at all: no queries then.
    if (!engine().find_with_tag("Water")) {
        head_under_water = swimming = lower_gun_for_swim = false;
        return;
    }
    auto& physics = engine().service<engine::Physics>();
    // As a pack presses in, each NPC's attack volume and a part of its body can close over the
    // player's head: room for both per live NPC, so a closer press than ever grows nothing.
    const std::size_t room = 2 * engine().service<NpcRegistry>().count() + kOverlapRoom;
    // Grows at least twofold to keep reallocations rare. With 10 NPCs the room is 36; at 19 NPCs
    // it is 54, and a capacity of 36 then becomes 72.
    if (overlaps_.capacity() < room) overlaps_.reserve(std::max(room, 2 * overlaps_.capacity()));
    auto in_water = [&](const engine::vec3& point) {
        // Triggers are included so that a water volume set up as a trigger is found.
        physics.overlap_sphere(point, 0.05f, overlaps_, engine::kAllLayers, engine::QueryTriggers::Collide);
        for (engine::Collider* c : overlaps_)
            if (c->game_object().compare_tag("Water")) return true;
        return false;
    };
    const engine::vec3 feet = transform().position();
    head_under_water = in_water(feet + engine::kUp * camera_height());
    // The second query, at half the capsule's height, runs only when the eye is out of the water.
    swimming = head_under_water || in_water(feet + engine::kUp * (capsule_height() * 0.5f));
    lower_gun_for_swim = swimming && !grounded;
}

void PlayerMover::update() {
    if (!mover_ || !input) return;
    const float dt = static_cast<float>(engine().time().delta());
    // A frame without time changes nothing: stance, flags and inputs keep their values.
    if (dt <= 0.0f) return;
    const engine::vec2 axes = input->move();
    sideways_input = axes.x;
    forward_input = axes.y;
    update_stance();
    update_sprint(input->pressed(InputFlag::Reload));
    move_and_fall(planar_velocity(), dt);
    const engine::vec3 v = mover_->velocity();
    // Needs both real speed and input, so neither being carried along without input nor pushing in
    // vain against a wall counts as moving.
    moving = glm::length(engine::vec2(v.x, v.z)) > kMovingSpeed && (sideways_input != 0.0f || forward_input != 0.0f);
    update_water();
}

}  // namespace kit
