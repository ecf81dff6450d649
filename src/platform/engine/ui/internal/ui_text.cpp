/*
 * Registers the fields of Text, its set_text operation and a check that returns an error message
 * when font_size is zero or negative.
 */
#include "platform/engine/ui/internal/ui_text.h"

namespace engine {

void Text::describe(TypeBuilder<Text>& type) {
    type.base<Behaviour>();
    type.field("text", &Text::text).field("font_size", &Text::font_size);
    type.field("color", &Text::color).field("alignment", &Text::alignment);
    type.op("set_text", &Text::set_text);
    type.invariant([](const Text& t) {
        return t.font_size > 0 ? std::vector<std::string>{} : std::vector<std::string>{"font_size must be positive"};
    });
}

}  // namespace engine
