#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/autoplay/perception.h"

namespace app {

/// The gun to buy: the first card in shop order that is not owned and whose price the
/// balance covers and whose buy button takes clicks; nothing when none is.
[[nodiscard]] std::optional<int> gun_to_buy(const std::vector<ShopCard>& cards, int coins);

/// What to click in the shop to get `wanted` bought: its buy button once its card shows,
/// else the arrow that browses towards it: the button's path.
[[nodiscard]] std::string shop_step_towards(const std::vector<ShopCard>& cards, int wanted);

}  // namespace app
