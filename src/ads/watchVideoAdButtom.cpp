/*
 * Every update works out afresh whether the video button can be pressed and shows or hides its
 * object to match.
 */
#include "ads/watchVideoAdButtom.h"

#include "ads/AdsManager.h"
#include "platform/engine/ui/ui.h"

void watchVideoAdButtom::update() {
    if (!VidoAdButton) return;
    const auto* button = game_object().get_component<engine::Button>();
    AdsManager* ads = AdsManager::Instance(engine());
    const bool can_press = button && button->interactable && ads && ads->reward_ready();
    // Compared first, so set_active is called only when the state changes.
    if (VidoAdButton->active_self() != can_press) VidoAdButton->set_active(can_press);
}

void watchVideoAdButtom::describe(engine::TypeBuilder<watchVideoAdButtom>& type) {
    type.field("VidoAdButton", &watchVideoAdButtom::VidoAdButton);
}
