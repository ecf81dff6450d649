#include "level/CashManager.h"

engine::Ref<CashManager> CashManager::Instance;

int CashManager::CheckCash() const {
    // The same default as the payout and the rewarded video, so a fresh install spends the
    // coins that it is shown and paid on.
    return engine().prefs().get_int("coins", kDefaultCoins);
}

void CashManager::CreditCash(int amount) {
    if (amount <= 0) return;
    engine().prefs().set_int("coins", CheckCash() + amount);
}

bool CashManager::CashDebit(int amount) {
    if (amount < 0) return false;
    const int balance = CheckCash();
    if (balance < amount) return false;
    engine().prefs().set_int("coins", balance - amount);
    return true;
}

void CashManager::start() { Instance = this; }

void CashManager::on_destroy() {
    if (Instance == this) Instance = nullptr;
}

void CashManager::describe(engine::TypeBuilder<CashManager>& type) {
    type.static_field("Instance", &CashManager::Instance)
        .op("CreditCash", &CashManager::CreditCash)
        .op("CashDebit", &CashManager::CashDebit);
}
