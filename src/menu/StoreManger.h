#pragma once

#include <vector>

#include "platform/engine.h"

namespace engine {
class Text;
}

/// The coin balance panel: its texts show the balance from the panel's start and follow it
/// while the panel is open (a rewarded video watched from it shows at once).
class StoreManger : public engine::Component {
public:
    /// The panel that started last; cleared when it goes.
    static engine::Ref<StoreManger> InstanceStoreManager;

    /// Scene data. Not owned.
    std::vector<engine::Ref<engine::Text>> CashText;

    /// Phase 4, once: records InstanceStoreManager and writes the balance.
    void start() override;
    /// Phase 4, while open: the balance again.
    void update() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<StoreManger>& type);

private:
    void show_balance();
};
