#pragma once

#include <string>
#include <utility>

/// One entry of the weapon catalogue: its display name, four ratings and its price in coins.
class Weapon {
public:
    std::string name = "default";
    int damage = 0;
    int accuracy = 0;
    int fireRate = 0;
    int range = 0;
    int cost = 0;

    Weapon() = default;
    Weapon(std::string name_, int damage_, int accuracy_, int fireRate_, int range_, int cost_)
        : name(std::move(name_)), damage(damage_), accuracy(accuracy_), fireRate(fireRate_), range(range_), cost(cost_) {}
};
