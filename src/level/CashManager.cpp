#include "level/CashManager.h"

engine::Ref<CashManager> CashManager::Instance;

int CashManager::CheckCash() const {
    // The same default as the payout and the rewarded video, so a fresh install spends the
    // coins that it is shown and paid on.
    return engine().prefs().get_int("coins", kDefaultCoins);
}

void CashManager::CreditCash(int /*amount*/) {}

void CashManager::CashDebit(int /*amount*/) {}

void CashManager::start() { Instance = this; }

void CashManager::on_destroy() {
    if (Instance == this) Instance = nullptr;
}

void CashManager::describe(engine::TypeBuilder<CashManager>& type) {
    type.static_field("Instance", &CashManager::Instance)
        .op("CreditCash", &CashManager::CreditCash)
        .op("CashDebit", &CashManager::CashDebit);
}
