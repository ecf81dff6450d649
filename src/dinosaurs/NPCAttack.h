#pragma once

#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/kit/npc_attack.h"

namespace engine {
class AudioClip;
class AudioSource;
class Collider;
class MeshRenderer;
}  // namespace engine

namespace kit {
class ImpactEffects;
class NpcBrain;
class PlayerMover;
}  // namespace kit

/// A dinosaur's strikes. The brain's attack routine calls `Fire` once per attack; each strike
/// is an instant ray from the dinosaur's eyes to a scattered aim point at the target. The
/// first thing the ray returns (the dinosaur's own colliders aside, in the order the physics
/// query gives them, not by distance) is pushed, marked and damaged by `damage` to twice that:
/// the player, another dinosaur's body part, or a fruit, breakable, explosive or mine prop. A
/// strike on the player's main layer that kills brings up this dinosaur's kill view 2 s later.
/// `burstShots` above 0 turns one `Fire` into a burst this component finishes by itself.
class NPCAttack : public kit::NpcAttack {
public:
    /// Layers the strike dispatches on.
    static constexpr int kPropLayer = 0;
    static constexpr int kPlayerLayer = 11;
    static constexpr int kBodyPartLayer = 13;
    static constexpr int kPlayerSecondaryLayer = 20;
    static constexpr int kHeadLayer = 22;
    /// Within this distance of the target (metres) the aim is exact.
    static constexpr float kExactAimRange = 2.5f;
    static constexpr double kKillCameraDelay = 2.0;
    /// The strike sounds at this volume whatever the source's own volume.
    static constexpr float kStrikeVolume = 0.8f;
    /// Hits a strike's ray has room for before its buffer grows.
    static constexpr std::size_t kStrikeHitRoom = 64;
    /// Share of `fireRate` the muzzle flash stays up.
    static constexpr float kFlashShare = 0.33f;

    /// Scene data: the kill view, shown by SetKillCamera. Not owned.
    engine::Ref<engine::GameObject> KillCamera;
    engine::Ref<engine::GameObject> KilledCharacter;
    /// Partners: the dinosaur's own on enable, the player's at start. Not owned.
    engine::Ref<kit::NpcBrain> AIComponent;
    engine::Ref<kit::ImpactEffects> WeaponEffectsComponent;
    engine::Ref<kit::PlayerMover> FPSWalker;
    engine::Ref<engine::GameObject> playerObj;
    engine::Ref<engine::Transform> myTransform;
    /// Aim point of the latest strike.
    engine::vec3 targetPos{0.0f};

    /// Kept for scene data; nothing reads it.
    float range = 100.0f;
    /// Largest random aim offset per axis, metres.
    float inaccuracy = 0.5f;
    /// Shortest interval between two strikes, seconds.
    float fireRate = 0.097f;
    /// Strikes per burst, and the exclusive bound of its random extra.
    int burstShots = 0;
    int randomShots = 0;
    /// Push given to a struck rigid body.
    float force = 20.0f;
    /// Each strike rolls between this and twice this.
    float damage = 10.0f;
    bool isMeleeAttack = false;

    // Strike state.
    float damageAmt = 0.0f;
    bool doneShooting = true;
    int shotsFired = 0;
    bool randBurstState = false;
    int randShotsAmt = 0;
    bool shooting = false;
    /// While set, Fire strikes nothing; this component never sets it.
    bool reloading = false;
    bool mFlashState = false;
    engine::vec3 rayOrigin{0.0f};
    engine::vec3 targetDir{0.0f};
    /// Every hit of the latest strike's ray, in the query's order.
    std::vector<engine::RaycastHit> hits;
    bool hitObject = false;

    /// Optional flash shown briefly after each strike. Not owned.
    engine::Ref<engine::MeshRenderer> muzzleFlash;
    engine::Ref<engine::Transform> muzzleFlashTransform;
    std::shared_ptr<engine::AudioClip> firesnd;
    /// Lowest random pitch of the strike sound (the highest is 1).
    float fireFxRandPitch = 0.86f;
    /// The audio source on this object, found on enable. Not owned.
    engine::Ref<engine::AudioSource> aSource;
    /// Game time of the latest strike.
    float shootStartTime = 0.0f;

    /// One strike now unless one came less than `fireRate` ago. The brain's attack routine
    /// (phase 5) and the burst control (phase 4).
    void Fire();
    /// Aim, ray, push, effects, damage and sound of one strike.
    void FireOneShot();
    /// Shows the kill view and hides the blood overlay. Delayed call by name.
    void SetKillCamera();

    void fire() override { Fire(); }
    void on_enable() override;
    void start() override;
    /// Phase 4: the strike window, the burst, then the muzzle flash.
    void update() override;

    static void describe(engine::TypeBuilder<NPCAttack>& type);

private:
    void find_own_parts();
    void find_player_parts();
    [[nodiscard]] bool burst_continues() const;
    [[nodiscard]] engine::vec3 aim_point();
    [[nodiscard]] engine::vec3 scatter();
    /// The first hit that is not this dinosaur's own, in query order; null when none.
    [[nodiscard]] const engine::RaycastHit* first_foreign_hit() const;
    void push(const engine::RaycastHit& hit) const;
    void strike(const engine::RaycastHit& hit);
    void strike_prop(engine::GameObject& object) const;
    void strike_player(engine::GameObject& object, bool may_kill_view);
    void strike_dinosaur(engine::GameObject& object, const engine::vec3& point) const;
    void play_strike_sound();
    void show_muzzle_flash();
    [[nodiscard]] float now() const;
};
