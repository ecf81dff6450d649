#pragma once

#include <vector>

#include "platform/engine.h"

/// Shows one item of a list at a time, steps through it with forward and back buttons and
/// keeps the item shown as "SelectedItem"; a select button shows for an unlocked item
/// ("ItemUnlocked" + i = 1), a lock icon for a locked one. The first item is always unlocked.
class ItemSelector : public engine::Component {
public:
    // Scene data. References are not owned.
    std::vector<engine::Ref<engine::GameObject>> ItemList;
    engine::Ref<engine::GameObject> LockedIcon;
    engine::Ref<engine::GameObject> SelectButton;

    // State.
    int currenItemIndex = 0;

    /// One item forward; nothing at the last item.
    void Increamentor();
    /// One item back; nothing at the first item.
    void Deccreamentor();
    /// The lock display of the item shown, after something unlocked it.
    void RefreshLock();

    /// Phase 4, once: the stored selection shown with its lock display.
    void start() override;

    static void describe(engine::TypeBuilder<ItemSelector>& type);

private:
    void step_to(int index);
    void show_only(int index);
};
