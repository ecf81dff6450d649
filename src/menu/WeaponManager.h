#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace engine {
class Button;
class Slider;
class Text;
}  // namespace engine

/// The weapon catalogue screen: steps through the catalogue's entries one at a time, showing
/// the model, name, ratings and cost of each, and one action button labelled by what it does:
/// buy (with coins through the cash manager), equip, or nothing when already equipped.
/// Ownership lives under "weapon" + i ("unlocked" / "locked"), the choice under
/// "equipedWeapon"; nothing in a level reads them.
class WeaponManager : public engine::Component {
public:
    /// The store key of the equipped catalogue index.
    static constexpr const char* EQUIPED_WEAPON = "equipedWeapon";

    // Scene data. References are not owned.
    engine::Ref<engine::Text> gunNameText;
    engine::Ref<engine::Slider> damageText;
    engine::Ref<engine::Slider> accuracyText;
    engine::Ref<engine::Slider> fireRateText;
    engine::Ref<engine::Slider> rangeText;
    engine::Ref<engine::Text> costText;
    /// The action button; its second child carries the label.
    engine::Ref<engine::Button> equipButtonImg;
    std::string equipImage = "Equipe";
    std::string equippedImage = "Equiped";
    std::string buyImage = "Buy";
    /// The models shown, by catalogue index.
    std::vector<engine::Ref<engine::GameObject>> weapons;

    // State.
    int current = 0;

    void Next();
    void Previous();
    /// The action button: equips an unlocked entry, buys a locked one.
    void Equiped();
    /// Buys the shown entry when the balance is above its cost, debiting the cost.
    void tryToBuy();
    void updateWeaponSpecs();
    /// First start of the catalogue: entry 0 unlocked and equipped, the rest locked.
    void setupLocks();
    /// The action button's label from the shown entry's keys.
    void updateLocks();
    /// Shows only the first model.
    void wait();

    /// Phase 4, once: first model, entry 0, its specifications and label.
    void start() override;

    static void describe(engine::TypeBuilder<WeaponManager>& type);

private:
    void step_to(int index);
    void set_model_active(int index, bool active);
    [[nodiscard]] engine::Text* label() const;
    [[nodiscard]] bool unlocked(int index) const;
};
