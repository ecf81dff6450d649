#pragma once

#include <optional>
#include <string>

#include "app/command_line.h"
#include "platform/engine.h"

namespace app {

/// Where the game's remote configuration and analytics go: `<data>/services.json`
/// ({"remote_config_url": "...", "analytics_url": "..."}, both optional, empty for none),
/// overridden by `--remote-config` and `--analytics`.
struct ServiceSettings {
    std::string remote_config_url;
    std::string analytics_url;
};

/// Reads the settings of `options`; nothing, with `error` naming the file and the field, when
/// services.json is not as above. A missing file means no services.
[[nodiscard]] std::optional<ServiceSettings> read_service_settings(const Options& options, std::string& error);

/// Points the engine's remote configuration client at its URL and opens the analytics
/// events file beside the store (none when the store has no file).
void configure_services(engine::Engine& engine, const ServiceSettings& settings);

}  // namespace app
