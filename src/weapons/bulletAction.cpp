#include "weapons/bulletAction.h"

#include <algorithm>

reached bulletAction::onReached;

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

void reached::raise() const {
    const auto handlers = handlers_;
    // A handler removed by an earlier one in this raise is not called: its owner may be gone.
    for (const auto& [owner, handler] : handlers)
        if (subscribed(owner)) handler();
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
    type.field("multiplier", &bulletAction::multiplier);
}
