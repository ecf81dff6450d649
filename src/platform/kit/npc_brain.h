#pragma once

#include <memory>

#include "platform/engine/core/core.h"
#include "platform/engine/flow/flow.h"

namespace engine {
class Animator;
class AudioSource;
class NavAgent;
}  // namespace engine

namespace kit {

class DamageReceiver;
class NpcAttack;
class NpcRegistry;
class PlayerController;

/// What an NPC is doing.
enum class NpcState {
    /// Wandering between random points of the navigation mesh at walk speed, pausing between.
    Grazing,
    /// Running through the navigation mesh to where the target was last seen.
    Hunting,
    /// Within reach: the attack routine turns toward the target and runs attack steps.
    Attacking,
};

/// An NPC's navigation, perception and attack decisions. Sits on the NPC's root object with
/// a NavAgent, a DamageReceiver, the game's NpcAttack and, on the object or a child, the
/// Animator of the animated model. Every field is read or written by the game's components
/// as well; the virtual hooks are the points the game's subclass extends.
///
/// Per frame (update, phase 4): the player is looked for by sight every
/// `perception_interval` seconds, each brain at its own phase of that period (handed out by
/// the NpcRegistry in enable order) so that many brains spread their sight rays evenly over
/// the frames; a brain's first look comes within one period of its enabling. Grazing
/// wanders, hunting chases the last seen position and enters the attack when the target is
/// within `shoot_range`. The attack routine (phase 5) loops while attacking: within reach
/// (distance below `shoot_range`, angle from the forward axis to the target under
/// `shoot_angle`) and with `attack_finished` set it runs one attack step; within reach
/// otherwise (a step unfinished, or a downed NPC) it stops and calls
/// `on_reach_without_attack`.
class NpcBrain : public engine::Behaviour {
public:
    /// Side the NPC fights for; NPCs of another faction may become targets when they hurt it.
    int faction = 1;
    /// Metres the NPC sees, and the whole angle of its view cone in degrees.
    float sight_range = 30.0f;
    float field_of_view = 120.0f;
    /// Metres within which unsilenced shots are heard.
    float hearing_radius = 60.0f;
    /// Seconds between two sight checks (a ray each); 0 or less looks every frame.
    float perception_interval = 0.2f;
    /// Metres above the NPC's origin, along its up axis, from which it looks and strikes.
    float eye_height = 1.0f;
    /// Metres above the target's origin (the player's feet) that sight rays and strikes aim
    /// at (a quarter of the player's capsule when the player became the target by hurting
    /// the NPC).
    float target_eye_height = 0.5f;
    /// Attack reach: metres, and degrees off the forward axis.
    float shoot_range = 3.5f;
    float shoot_angle = 45.0f;
    /// Seconds from the start of an attack step to the strike, and the base of the rest.
    float shot_delay = 0.4f;
    float shot_duration = 0.5f;
    /// m/s while hunting and while grazing; written to the agent every frame.
    float run_speed = 6.0f;
    float walk_speed = 1.5f;
    /// Degrees per second the NPC turns toward its target while attacking.
    float turn_speed = 240.0f;
    /// Metres around the start position that grazing wanders; seconds of pause between.
    float wander_radius = 25.0f;
    float graze_pause_min = 2.0f;
    float graze_pause_max = 6.0f;
    /// Seconds after the player was last seen that an NPC not bound to hunt gives up.
    float lose_interest_time = 8.0f;
    /// Hunts the player and always knows where the player is.
    bool hunt_player = false;
    /// Set by the damage receiver on the first hit that may retaliate.
    bool damaged = false;
    /// A downed NPC never attacks: reaching its target calls `on_reach_without_attack`.
    bool downed = false;
    /// Stops `voice` when a strike comes.
    bool cancel_attack_taunt = false;
    /// Hits by the player never turn the NPC against the player.
    bool ignore_friendly_fire = false;
    /// Layers (bit n = layer n) that sight rays and strikes hit; -1 is every layer.
    int search_mask = -1;
    /// The NPC's voice (calls, taunts); stopped on death.
    engine::Ref<engine::AudioSource> voice;
    /// Found on the object or its children when not set.
    engine::Ref<engine::Animator> animator;
    /// Found on the object when not set.
    engine::Ref<DamageReceiver> damage_receiver;

    /// Clear while an attack step runs; set at creation and at the end of each step.
    bool attack_finished = true;
    /// Where the target was last seen (or heard), world metres.
    engine::vec3 last_seen_position{0.0f};

    /// The brain that started last; cleared when it is destroyed.
    static engine::Ref<NpcBrain> instance;

    [[nodiscard]] NpcState state() const { return state_; }
    [[nodiscard]] bool has_target() const;
    /// The current target's transform: the player's, or the target NPC's; null when none.
    [[nodiscard]] engine::Transform* target() const;
    /// The target NPC when the target is another NPC.
    [[nodiscard]] NpcBrain* target_npc() const;
    [[nodiscard]] bool target_is_player() const;
    /// The object tagged "Player", as this brain knows it; null when there is none.
    [[nodiscard]] engine::Transform* player_transform() const;
    [[nodiscard]] engine::GameObject* player_object() const;
    /// The PlayerController on the player object (where body parts send the player's
    /// bullet time and hit-time updates); null when there is none.
    [[nodiscard]] PlayerController* player_controller() const;
    [[nodiscard]] NpcAttack* attack() const { return attack_; }
    [[nodiscard]] engine::NavAgent* agent() const { return agent_; }
    /// The damage receiver's hit points; 1 when there is none.
    [[nodiscard]] float hit_points() const;
    /// The NPC's eye point, world metres.
    [[nodiscard]] engine::vec3 eye_position() const;

    /// Makes the player the target and hunts it (any phase).
    void set_target_player();
    /// Makes another NPC the target and hunts it.
    void set_target_npc(NpcBrain& npc);
    /// Forgets the target and goes back to grazing.
    void clear_target();
    /// Sets `hunt_player` and hunts the player from now on. Operation "HuntPlayer".
    void hunt_the_player();
    /// A shot was fired at `position`: unless silenced, an NPC within `hearing_radius` turns
    /// to hunt the player there. Returns whether it heard.
    bool hear_shot(const engine::vec3& position, bool silenced);
    /// Sight test toward `target`'s origin raised by `target_eye_height`: within range and
    /// view cone, and the first thing a ray from the eye meets on `search_mask` (the NPC's
    /// own colliders aside) belongs to `target` or lies past that point.
    [[nodiscard]] bool can_see(const engine::Transform& target) const;
    /// The attack-reach rule against the current target and `last_seen_position`.
    [[nodiscard]] bool in_attack_reach() const;
    /// Speed 0 and the agent halted (its path kept).
    void stop_moving();

    void awake() override;
    void on_enable() override;
    void start() override;
    void update() override;
    void on_disable() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<NpcBrain>& type);

protected:
    /// The strike of an attack step; by default the attack component's `fire`.
    virtual void on_attack_step();
    /// Within reach but unable to attack (a step still unfinished, or a downed NPC); the
    /// brain has already stopped. Called once per pass of the attack routine.
    virtual void on_reach_without_attack() {}
    /// The state changed (from the frame or the attack routine).
    virtual void on_state_changed(NpcState /*from*/, NpcState /*to*/) {}

private:
    friend class NpcRegistry;
    enum class TargetKind { None, Player, Npc };

    /// Registry only: `gone` left the registry; drop it if it is the target.
    void forget_target(const NpcBrain& gone);
    /// Every write of the target goes here, keeping the target NPC's `hunters_` count.
    void assign_target(TargetKind kind, NpcBrain* npc);
    /// The engine's NpcRegistry, looked up once.
    [[nodiscard]] NpcRegistry& registry() const;

    void find_partners();
    void set_state(NpcState state);
    void perceive();
    /// Whether this brain looks in this frame (game time `now`); if so, schedules the next
    /// look one grid time on.
    bool perception_due(double now);
    /// The first look after enabling at `now`: the next time of this brain's grid.
    void schedule_first_look(double now);
    void graze();
    void hunt();
    void chase(const engine::vec3& point);
    void face(const engine::vec3& point);
    /// Drops a target that is gone; false when there is none left.
    bool refresh_target();
    void pick_wander_destination();
    [[nodiscard]] float distance_to_target() const;
    engine::Routine attack_routine();

    NpcState state_ = NpcState::Grazing;
    TargetKind target_kind_ = TargetKind::None;
    NpcBrain* target_npc_ = nullptr;
    NpcAttack* attack_ = nullptr;
    engine::NavAgent* agent_ = nullptr;
    engine::vec3 home_{0.0f};
    engine::vec3 chase_point_{0.0f};
    bool chasing_ = false;
    bool wandering_ = false;
    double next_wander_time_ = 0.0;
    /// Game time of the next look (see perception_due).
    double next_perception_time_ = 0.0;
    double last_seen_time_ = 0.0;
    bool attack_running_ = false;
    /// In the NpcRegistry (kept by the registry).
    bool registered_ = false;
    /// Share of `perception_interval` by which this brain's looks are offset, [0, 1) (set
    /// by the registry).
    double perception_phase_ = 0.0;
    /// Brains whose target NPC this brain is.
    int hunters_ = 0;
    mutable NpcRegistry* registry_ = nullptr;
};

/// Registers NpcAttack, NpcBrain and DamageReceiver. Call after the engine's types; safe
/// to call more than once.
void register_kit_npc_types();

}  // namespace kit
