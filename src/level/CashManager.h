#pragma once

#include "platform/engine.h"

/// Class-wide access to the coin balance for the weapon catalogue and the item cards.
class CashManager : public engine::Component {
public:
    /// The balance of a fresh install, read wherever "coins" is read.
    static constexpr int kDefaultCoins = 1000;

    /// Recorded when its scene starts; cleared when it goes.
    static engine::Ref<CashManager> Instance;

    /// The stored "coins" (kDefaultCoins when absent).
    [[nodiscard]] int CheckCash() const;
    /// Adds `amount` (> 0) to "coins"; other amounts change nothing.
    void CreditCash(int amount);
    /// Takes `amount` (>= 0) from "coins"; false, changing nothing, when the balance is
    /// short or the amount negative.
    bool CashDebit(int amount);

    void start() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<CashManager>& type);
};
