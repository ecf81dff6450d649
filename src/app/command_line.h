#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

/// What the command line asks of the game.
struct Options {
    bool headless = false;
    bool check_data = false;
    bool autoplay = false;
    /// Frames to run before stopping; unset runs until quit.
    std::optional<long> frames;
    std::optional<std::uint64_t> seed;
    std::string prefs_path;
    std::string data_dir = "data";
    std::string script_path;
    std::string trace_path;
    std::string screenshot_path;
    bool show_help = false;
};

/// Parses argv; on a bad argument returns nothing and fills `error` with what and where.
[[nodiscard]] std::optional<Options> parse_command_line(const std::vector<std::string>& args, std::string& error);
[[nodiscard]] const char* usage_text();

}  // namespace app
