#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/engine/physics/physics.h"
#include "platform/engine/core/core.h"
#include "platform/engine/core/core.h"

namespace engine {
class Engine;
class Transform;
}  // namespace engine

namespace kit {

class NpcBrain;

/// What NPCs need of the player beyond the kit's own player parts. Each may stay empty:
/// bullet time then runs on the player object's PlayerController, the capsule height comes
/// from its PlayerMover, and nothing counts as a backstab (the game's weapons know melee).
struct PlayerLink {
    /// Starts the player's bullet time for `seconds` of slow motion.
    std::function<void(float seconds)> start_bullet_time;
    /// The player's current weapon has a melee swing delay above 0 or is swinging now.
    std::function<bool()> melee_ready;
    /// Full height of the player's capsule, metres.
    std::function<float()> capsule_height;
};

/// The engine's live NPCs (obtain it with `engine.service<NpcRegistry>()`): every enabled
/// NpcBrain registers itself, in enable order. Used by perception (shots heard, the spread
/// of sight checks over frames), alerts and the game's counts. Pointers handed out are valid
/// until the brain is disabled.
class NpcRegistry final : public engine::EngineService {
public:
    static constexpr engine::ServiceOrder kOrder = engine::ServiceOrder::Npcs;
    explicit NpcRegistry(engine::Engine& engine) : engine_(engine) { sight_hits_.reserve(kSightHitsRoom); }

    /// Brain only, from on_enable / on_disable. Adding twice or removing an absent brain
    /// changes nothing. Each add hands the brain its perception phase.
    void add(NpcBrain& brain);
    void remove(NpcBrain& brain);
    [[nodiscard]] bool contains(const NpcBrain& brain) const;

    [[nodiscard]] const std::vector<NpcBrain*>& npcs() const { return npcs_; }
    [[nodiscard]] std::size_t count() const { return npcs_.size(); }
    [[nodiscard]] std::vector<NpcBrain*> by_faction(int faction) const;
    [[nodiscard]] std::size_t count_faction(int faction) const;
    /// The live NPC nearest `point` within `max_distance` metres, skipping `except`; with a
    /// faction, only NPCs of that faction. Null when none.
    [[nodiscard]] NpcBrain* nearest(const engine::vec3& point, float max_distance = 1e9f,
                                    std::optional<int> faction = std::nullopt,
                                    const NpcBrain* except = nullptr) const;

    /// A shot at `position`: every live NPC may hear it (see NpcBrain::hear_shot). Any phase
    /// but inside the registry's own iteration.
    void broadcast_shot(const engine::vec3& position, bool silenced);

    /// The object tagged "Player", looked up at most once a frame (a player created later in
    /// the same frame is found from the next); null when there is none.
    [[nodiscard]] engine::Transform* player();
    [[nodiscard]] PlayerLink& player_link() { return player_link_; }

    /// Brain only: the hit buffer of sight rays, shared so a check allocates nothing.
    [[nodiscard]] std::vector<engine::RaycastHit>& sight_hits() { return sight_hits_; }
    /// Brain only, on starting an attack: its routine's frame took `bytes`. From then on the
    /// routine pool holds one such frame per live brain.
    void attack_frame_taken(std::size_t bytes);

private:
    /// A sight ray meets the looker's own parts, the target's, the ground and whatever stands
    /// between: room for that up front, so the first looks of a level grow nothing.
    static constexpr std::size_t kSightHitsRoom = 32;

    /// Share of the perception period, in [0, 1), at which the next brain to enable looks:
    /// successive brains step by the golden ratio, so any number of them lands evenly.
    double next_perception_phase();
    /// Every live brain may attack at once as a pack closes in: keeps a routine frame and a
    /// runner slot for each, so one more attacker than ever before costs no allocation.
    void make_attack_room();

    engine::Engine& engine_;
    std::vector<NpcBrain*> npcs_;
    /// Lent to broadcast_shot, which must not iterate `npcs_` while brains react.
    std::vector<NpcBrain*> listeners_;
    std::vector<engine::RaycastHit> sight_hits_;
    /// Frame size of the attack routine; 0 until a brain here first attacks.
    std::size_t attack_frame_bytes_ = 0;
    std::uint64_t brains_added_ = 0;
    PlayerLink player_link_;
    /// Empties when the player goes, so a scene loaded within the frame is never answered
    /// with the old scene's player.
    engine::Ref<engine::Transform> player_;
    /// The last look-up found a player (so an empty player_ means it went since).
    bool had_player_ = false;
    std::uint64_t player_frame_ = ~std::uint64_t{0};
};

}  // namespace kit
