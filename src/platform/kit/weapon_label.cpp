#include "platform/kit/weapon_label.h"

#include <cctype>

#include "platform/engine/ui/ui.h"
#include "platform/kit/weapon_carrier.h"

namespace kit {

std::string WeaponLabel::display_name(std::string_view object_name) {
    std::string out;
    for (std::size_t i = 0; i < object_name.size(); ++i) {
        const auto c = static_cast<unsigned char>(object_name[i]);
        const bool upper = std::isupper(c) != 0;
        // A word starts at a capital after a small letter, or before a small letter in a run
        // of capitals ("MGRifle" -> "MG RIFLE").
        const bool after_lower = i > 0 && std::islower(static_cast<unsigned char>(object_name[i - 1]));
        const bool ends_run = i > 0 && i + 1 < object_name.size() && std::isupper(static_cast<unsigned char>(object_name[i - 1])) &&
                              std::islower(static_cast<unsigned char>(object_name[i + 1]));
        if (upper && (after_lower || ends_run)) out += ' ';
        if (c == '_') {
            out += ' ';
            continue;
        }
        out += static_cast<char>(std::toupper(c));
    }
    return out;
}

void WeaponLabel::late_update() {
    auto* text = game_object().get_component<engine::Text>();
    if (!text) return;
    const engine::GameObject* weapon = carrier ? carrier->current_weapon() : nullptr;
    const std::string wanted = weapon ? display_name(weapon->name()) : std::string();
    if (text->text != wanted) text->set_text(wanted);
}

void WeaponLabel::describe(engine::TypeBuilder<WeaponLabel>& type) {
    type.base<engine::Behaviour>().field("carrier", &WeaponLabel::carrier);
}

}  // namespace kit
