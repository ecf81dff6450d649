#pragma once

#include "platform/engine.h"

namespace engine {
class Text;
}

/// On a level-end panel: says what the level paid and what the balance is now, so the
/// player sees the coins the award texts do not add up to. The level controller pays out
/// before it shows the panel, so both numbers are final when the panel comes up.
class LevelPayout : public engine::Behaviour {
public:
    /// The coins paid: the level's score. Not owned.
    engine::Ref<engine::Text> coinsPaid;
    /// The balance after the payout. Not owned.
    engine::Ref<engine::Text> balance;

    void on_enable() override;

    static void describe(engine::TypeBuilder<LevelPayout>& type);
};
