/*
 * Copies the static score and the stored coin balance into two texts on each enable; a payout made
 * while the panel stays enabled does not show.
 */
#include "level/LevelPayout.h"

#include "level/CashManager.h"
#include "level/GameManager.h"
#include "platform/engine/ui/ui.h"

void LevelPayout::on_enable() {
    if (coinsPaid) coinsPaid->set_text("+" + std::to_string(GameManager::score));
    if (balance) balance->set_text(std::to_string(engine().prefs().get_int("coins", CashManager::kDefaultCoins)));
}

void LevelPayout::describe(engine::TypeBuilder<LevelPayout>& type) {
    type.base<engine::Behaviour>();
    type.field("coinsPaid", &LevelPayout::coinsPaid).field("balance", &LevelPayout::balance);
}
