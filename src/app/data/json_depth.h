#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace app {

/// Deepest nesting of arrays and objects that scene data and script values may have. What
/// walks JSON by recursion (dumps, copies, the object reader) then cannot run out of stack;
/// real scenes stay far below it.
inline constexpr int kMaxJsonDepth = 128;

/// Where `value` nests deeper than `limit` levels, as the path of the named objects listed in
/// arrays on the way there (scene objects and their children; "" at the top); nothing when
/// it stays within. Walks without
/// recursion, and no deeper than the limit.
[[nodiscard]] std::optional<std::string> too_deep(const nlohmann::json& value, int limit = kMaxJsonDepth);

}  // namespace app
