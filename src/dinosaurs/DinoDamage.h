#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/engine/ui/ui.h"
#include "platform/kit/damage_receiver.h"

class DinoBrain;
class popTextManager;

/// The game's dinosaur damage receiver: the kit's receiver with the kill accounting (the
/// level's kill counter and score, the floating score text, the lifetime "dinokilled" count,
/// the tutorial's prompts), the health bar on every survived hit, `NoHunt`, and the
/// flip-over death of `dino1` dinosaurs.
class DinoDamage : public kit::DamageReceiver {
public:
    static constexpr int kKillScore = 100;
    /// Seconds from a ragdoll death to the flip-over of a `dino1` dinosaur.
    static constexpr double kFlipDelay = 1.0;
    /// How far the flip-over lowers the body along its up axis (metres).
    static constexpr float kFlipDrop = 1.6f;
    /// Seconds each tutorial prompt takes to shrink away.
    static constexpr double kPromptShrinkTime = 0.1;

    /// Being hurt never turns this dinosaur against the player.
    bool NoHunt = false;
    /// Spawns the floating score text at the killing hit (the scene's manager when unset). Not owned.
    engine::Ref<popTextManager> popUpTxtManager;
    /// Called on the lethal hit before anything else of the death (operations by name).
    std::vector<engine::UiBinding> onDie;
    /// The dinosaur flips over 1 s after a ragdoll death.
    bool dino1 = false;

    /// The kit's apply_damage under the game's name; see kit::DamageReceiver.
    void ApplyDamage(const engine::vec3& position, float damage, const engine::vec3& attackDir,
                     const engine::vec3& attackerPos, engine::Transform* attacker, bool isPlayer, bool isExplosion,
                     engine::RigidBody* hitBody, float bodyForce) {
        apply_damage({.position = position,
                      .damage = damage,
                      .attack_direction = attackDir,
                      .attacker_position = attackerPos,
                      .attacker = attacker,
                      .is_player = isPlayer,
                      .is_explosion = isExplosion,
                      .hit_body = hitBody,
                      .body_force = bodyForce});
    }
    /// Clears "AlertHunt" and enables the brain again (the footstep shake). Any phase.
    void SetAlertFals();
    /// The flip-over death: down 1.6 along the up axis, upside down, legacy clip "die".
    /// Delayed call by name.
    void call();

    static void describe(engine::TypeBuilder<DinoDamage>& type);

protected:
    [[nodiscard]] bool may_hunt_when_hurt() const override { return !NoHunt; }
    void on_hurt(const kit::DamageHit& hit) override;
    void on_lethal_hit(const kit::DamageHit& hit) override;
    void on_body_released(engine::RigidBody& body) override;
    void on_plain_death(const kit::DamageHit& hit) override;
    void on_ragdoll_death(const kit::DamageHit& hit) override;

private:
    [[nodiscard]] DinoBrain* dino_brain() const;
    void spawn_pop_up(const engine::vec3& position) const;
    void hide_canvas() const;
    void shrink_tutorial_prompts() const;
    [[nodiscard]] bool on_tutorial_level() const;
};
