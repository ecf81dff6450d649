/*
 * Flies a bullet object to its target and announces the arrival through an event list shared by
 * the whole class. Each frame `update` moves the bullet; the first frame that ends within
 * `kArrivalDistance` raises `onReached`, sets `ft` and schedules `SetEndCam`, which swaps the
 * bullet's effects for the end camera. `ft` stops later frames from announcing again, though the
 * bullet keeps following its target. Handlers are held by owner pointer, so an owner must remove
 * itself before it is destroyed.
 */
#include "weapons/bulletAction.h"

#include <algorithm>

reached bulletAction::onReached;

// Removing first keeps one entry per owner; a replaced handler therefore moves to the end of the
// call order.
void reached::add(const void* owner, std::function<void()> handler) {
    remove(owner);
    handlers_.emplace_back(owner, std::move(handler));
}

void reached::remove(const void* owner) {
    std::erase_if(handlers_, [owner](const auto& h) { return h.first == owner; });
}

bool reached::subscribed(const void* owner) const {
    return std::any_of(handlers_.begin(), handlers_.end(), [owner](const auto& h) { return h.first == owner; });
}

// A handler added during the raise is not in the copy and first runs at the next raise.
void reached::raise() const {
    const auto handlers = handlers_;
    // A handler removed by an earlier one in this raise is not called: its owner may be gone.
    for (const auto& [owner, handler] : handlers)
        if (subscribed(owner)) handler();
}

void bulletAction::start() {
    invoke("SetStartAction", 1.0);
    _audioSource = game_object().get_component<engine::AudioSource>();
    if (_audioSource && FireSound) _audioSource->play_one_shot(FireSound);
}

void bulletAction::update() {
    if (!target) return;
    const engine::vec3 goal = target->transform().position();
    const engine::vec3 at = transform().position();
    const engine::vec3 to = goal - at;
    const float left = glm::length(to);
    const float step = speed * static_cast<float>(engine().time().delta());
    // Clamping to the goal prevents overshoot and avoids dividing by zero when the bullet is
    // already there. At speed 90 and a delta of 0.02 s the step is 1.8, a fifth of the way from 9
    // units off.
    transform().set_position(left <= step ? goal : at + to * (step / left));
    if (ft || glm::distance(transform().position(), goal) > kArrivalDistance) return;
    if (onReached.has_subscribers()) onReached.raise();
    ft = true;
    invoke("SetEndCam", 0.0);
}

void bulletAction::SetStartAction() { IsStartAction = true; }

void bulletAction::SetEndCam() {
    if (_audioSource && BulletHitSound) _audioSource->play_one_shot(BulletHitSound);
    if (auto* trail = game_object().get_component<engine::TrailRenderer>()) trail->set_enabled(false);
    for (std::size_t i = 0; i < 2 && i < transform().child_count(); ++i)
        transform().child(i)->game_object().set_active(false);
    engine::GameObject* end = engine().find_with_tag("EndCam");
    if (!end) return;
    end->set_active(true);
    if (auto* camera = end->get_component<engine::Camera>()) camera->set_enabled(true);
}

void bulletAction::describe(engine::TypeBuilder<bulletAction>& type) {
    type.base<engine::Behaviour>()
        .field("target", &bulletAction::target)
        .field("speed", &bulletAction::speed)
        .field("ft", &bulletAction::ft)
        .field("IsStartAction", &bulletAction::IsStartAction)
        .field("TargetOffset", &bulletAction::TargetOffset)
        .field("_audioSource", &bulletAction::_audioSource)
        .field("BulletTravelingSound", &bulletAction::BulletTravelingSound)
        .field("BulletHitSound", &bulletAction::BulletHitSound)
        .field("FireSound", &bulletAction::FireSound);
    // The operation names match the strings passed to `invoke` in `start` and `update`; keep them
    // the same.
    type.field("multiplier", &bulletAction::multiplier)
        .op("SetStartAction", &bulletAction::SetStartAction)
        .op("SetEndCam", &bulletAction::SetEndCam);
}
