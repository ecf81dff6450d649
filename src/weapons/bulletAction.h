#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine.h"

/// A class-wide event without arguments. Handlers are keyed by their owner, so an owner can
/// take its handler away again; raising calls a copy of the list, so a handler may add or
/// remove handlers while it runs.
class reached {
public:
    /// Adds `handler` for `owner`; an owner has at most one handler (a second add replaces it).
    void add(const void* owner, std::function<void()> handler);
    void remove(const void* owner);
    [[nodiscard]] bool has_subscribers() const { return !handlers_.empty(); }
    [[nodiscard]] bool subscribed(const void* owner) const;
    void raise() const;

private:
    std::vector<std::pair<const void*, std::function<void()>>> handlers_;
};

/// The kill-camera bullet: flies to the weapon's aim marker on the victim in game time (so
/// slow motion slows it) and raises `onReached` once when it arrives, then hands the view to
/// the scene's end camera. The weapon enables it when the bullet leaves the gun.
class bulletAction : public engine::Behaviour {
public:
    /// Raised once per bullet on arrival; every enabled weapon listens.
    static reached onReached;

    /// What the bullet flies to: the weapon's aim marker object. Not owned.
    engine::Ref<engine::GameObject> target;
    /// Units per second of game time.
    float speed = 90.0f;
    /// The bullet has arrived.
    bool ft = false;
    /// Set 1 s after the bullet starts; nothing reads it.
    bool IsStartAction = false;
    /// Kept for scene data; nothing reads it.
    engine::vec3 TargetOffset{0.0f};
    /// The bullet's own audio source. Not owned.
    engine::Ref<engine::AudioSource> _audioSource;
    std::shared_ptr<engine::AudioClip> BulletTravelingSound;
    std::shared_ptr<engine::AudioClip> BulletHitSound;
    std::shared_ptr<engine::AudioClip> FireSound;
    /// Kept for scene data; nothing reads it.
    float multiplier = 0.0f;

    /// The bullet counts as arrived this close to its target (metres).
    static constexpr float kArrivalDistance = 2.0f;

    /// Sets `IsStartAction` (delayed call 1 s after the start).
    void SetStartAction();
    /// Arrival: hit sound, trail off, the first two children hidden, the object tagged
    /// "EndCam" shown with its camera on (delayed call).
    void SetEndCam();

    void start() override;
    void update() override;

    static void describe(engine::TypeBuilder<bulletAction>& type);
};
