/*
 * Searches a JSON value for nesting past a limit, keeping the containers still to visit on a heap
 * stack together with their depth and object path.
 */
#include "app/data/json_depth.h"

#include <vector>

namespace app {

std::optional<std::string> too_deep(const nlohmann::json& value, int limit) {
    struct Entry {
        const nlohmann::json* value;
        int depth;
        std::string path;
        /// Objects listed in an array ("objects", "children") are the named ones.
        bool listed;
    };
    std::vector<Entry> stack;
    // The outermost container has depth 1 and scalars are not counted: with a limit of 1, [1]
    // passes and [[1]] does not.
    if (value.is_structured()) stack.push_back({&value, 1, {}, false});
    while (!stack.empty()) {
        Entry e = std::move(stack.back());
        stack.pop_back();
        if (e.depth > limit) return e.path;
        if (e.listed && e.value->is_object())
            if (const auto name = e.value->find("name"); name != e.value->end() && name->is_string())
                e.path += (e.path.empty() ? "" : "/") + name->get<std::string>();
        for (const nlohmann::json& child : *e.value)
            if (child.is_structured()) stack.push_back({&child, e.depth + 1, e.path, e.value->is_array()});
    }
    return std::nullopt;
}

}  // namespace app
