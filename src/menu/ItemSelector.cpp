/*
 * Steps through a list of items, keeping one active and the lock display in line with it. The
 * index shown, currenItemIndex, is loaded from the preferences at start; each step changes it,
 * then the active item, then the lock display, and stores it. Unlock flags are read from the
 * preferences on every refresh, so a flag set elsewhere appears at the next one.
 */
#include "menu/ItemSelector.h"

#include <algorithm>
#include <string>

namespace {

std::string unlocked_key(int index) { return "ItemUnlocked" + std::to_string(index); }

}  // namespace

void ItemSelector::start() {
    engine::Prefs& prefs = engine().prefs();
    // Must come before RefreshLock below, or item 0 would show as locked on a first run.
    prefs.set_int(unlocked_key(0), 1);
    currenItemIndex = prefs.get_int("SelectedItem", 0);
    show_only(currenItemIndex);
    for (int i = 0; i < static_cast<int>(ItemList.size()); ++i)
        log().info("value of itemunlocked =  " + std::to_string(prefs.get_int(unlocked_key(i), 0)));
    RefreshLock();
}

// An index outside the list matches no item, so all of them are hidden.
void ItemSelector::show_only(int index) {
    for (int i = 0; i < static_cast<int>(ItemList.size()); ++i)
        if (engine::GameObject* item = ItemList[static_cast<std::size_t>(i)].get()) item->set_active(i == index);
}

void ItemSelector::RefreshLock() {
    const bool open = engine().prefs().get_int(unlocked_key(currenItemIndex), 0) == 1;
    if (SelectButton) SelectButton->set_active(open);
    if (LockedIcon) LockedIcon->set_active(!open);
}

void ItemSelector::step_to(int index) {
    currenItemIndex = index;
    show_only(index);
    RefreshLock();
    // Stored whether the item is locked or not: the selector shows it again next time.
    engine().prefs().set_int("SelectedItem", currenItemIndex);
}

void ItemSelector::Increamentor() {
    if (currenItemIndex + 1 >= static_cast<int>(ItemList.size())) return;
    step_to(currenItemIndex + 1);
}

void ItemSelector::Deccreamentor() {
    // The empty check keeps the index from becoming -1 through the size() - 1 below. With 3 items
    // and a stored index of 7, min(6, 2) steps to 2.
    if (currenItemIndex - 1 < 0 || ItemList.empty()) return;
    // A stored selection beyond a shortened list steps back onto its last item.
    step_to(std::min(currenItemIndex - 1, static_cast<int>(ItemList.size()) - 1));
}

void ItemSelector::describe(engine::TypeBuilder<ItemSelector>& type) {
    type.field("ItemList", &ItemSelector::ItemList)
        .field("LockedIcon", &ItemSelector::LockedIcon)
        .field("SelectButton", &ItemSelector::SelectButton)
        .field("currenItemIndex", &ItemSelector::currenItemIndex);
    type.op("Increamentor", &ItemSelector::Increamentor)
        .op("Deccreamentor", &ItemSelector::Deccreamentor)
        .op("RefreshLock", &ItemSelector::RefreshLock);
}
