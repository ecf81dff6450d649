/*
 * Opens and closes a rating panel and turns a star tap into a count. Starsclick stores the count
 * in StarsCount and recolours the row; RateNow later reads it to decide whether to open the store
 * page. Closing the panel leaves the count as it was.
 */
#include "menu/Rate.h"

#include "menu/GuiManager.h"
#include "platform/engine/system/system.h"
#include "platform/engine/ui/ui.h"

namespace {

constexpr int kStarsToOpenTheStore = 4;

}  // namespace

void Rate::Ratebtn() {
    if (RatePanel) RatePanel->set_active(true);
}

void Rate::Starsclick(int n) {
    // Tapping index 2 gives 3 stars and lights indices 0 to 2; that is below the threshold of 4,
    // which index 3 reaches.
    StarsCount = n + 1;
    for (int i = 0; i < static_cast<int>(stars.size()); ++i) {
        engine::GameObject* star = stars[static_cast<std::size_t>(i)].get();
        if (auto* image = star ? star->get_component<engine::Image>() : nullptr) image->sprite = i <= n ? starimg : Starimggray;
    }
}

void Rate::RateNow() {
    if (StarsCount < kStarsToOpenTheStore) return;
    (void)engine().service<engine::SystemServices>().open_url(GuiManager::kStorePageLink);
}

void Rate::RateNO() {
    if (RatePanel) RatePanel->set_active(false);
}

void Rate::describe(engine::TypeBuilder<Rate>& type) {
    type.field("RatePanel", &Rate::RatePanel)
        .field("stars", &Rate::stars)
        .field("starimg", &Rate::starimg)
        .field("Starimggray", &Rate::Starimggray)
        .field("StarsCount", &Rate::StarsCount);
    type.op("Ratebtn", &Rate::Ratebtn).op("Starsclick", &Rate::Starsclick).op("RateNow", &Rate::RateNow).op("RateNO", &Rate::RateNO);
}
