#pragma once

#include "platform/engine.h"

/// Class-wide access to the coin balance for the weapon catalogue.
class CashManager : public engine::Component {
public:
    /// The balance of a fresh install, read wherever "coins" is read.
    static constexpr int kDefaultCoins = 1000;

    /// Recorded when its scene starts; cleared when it goes.
    static engine::Ref<CashManager> Instance;

    /// The stored "coins" (kDefaultCoins when absent).
    [[nodiscard]] int CheckCash() const;
    /// Change nothing: the catalogue decides on CheckCash alone.
    void CreditCash(int amount);
    void CashDebit(int amount);

    void start() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<CashManager>& type);
};
