#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdk.h"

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
    /// A scene to start in by name, loaded right after the first scene; empty for none.
    std::string scene;
    /// Chance that an ad load fills (0..1) and unscaled seconds a load takes.
    std::optional<double> ads_fill;
    std::optional<double> ads_latency;
    /// The window shows the touch widgets whatever the device.
    bool touch = false;
    /// URLs of the remote configuration and the analytics collector; set, they win over
    /// the data folder's services.json.
    std::optional<std::string> remote_config_url;
    std::optional<std::string> analytics_url;
    bool show_help = false;
    /// `--levels A-B`: the levels (store key "Level" values) the autoplay plays.
    std::optional<std::pair<int, int>> levels;
    /// `--autoplay-pause S`: the bot pauses every hunt S seconds in, for a second.
    std::optional<double> autoplay_pause;
    /// `--record FILE`, `--replay FILE`.
    std::string record_path;
    std::string replay_path;
};

/// Parses argv; on a bad argument returns nothing and fills `error` with what and where.
[[nodiscard]] std::optional<Options> parse_command_line(const std::vector<std::string>& args, std::string& error);
[[nodiscard]] const char* usage_text();
/// The simulated ad networks as the options set them; `interactive` when a person closes
/// full-screen ads (the window).
[[nodiscard]] sdk::AdConfig ad_config_of(const Options& options, bool interactive);

}  // namespace app
