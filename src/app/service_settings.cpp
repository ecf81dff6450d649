/*
 * Works out the remote configuration and analytics URLs and hands them to the SDK services.
 * Reading starts from empty strings, takes what services.json holds, then lets the command line
 * override it; configuring is a separate step that needs the finished settings and the engine's
 * store path.
 */
#include "app/service_settings.h"

#include <filesystem>
#include <fstream>

#include "platform/engine/core/json.h"
#include "platform/sdk.h"

namespace app {

namespace {

/// The start's fetch goes out within this long; the values it brings apply at the next start.
constexpr double kFetchJitterSeconds = 2.0;

bool is_web_url(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

/// Reads one optional URL field; false with `error` set when it is there but unusable.
bool read_url(const nlohmann::json& document, const char* field, const std::string& file, std::string& out,
              std::string& error) {
    if (!document.contains(field)) return true;
    const nlohmann::json& value = document[field];
    // The type test must come first: get throws on a number or null, and no try block surrounds
    // this call.
    if (!value.is_string() || (!value.get<std::string>().empty() && !is_web_url(value.get<std::string>()))) {
        error = file + ": \"" + field + "\" must be an http or https URL as a string, or \"\"";
        return false;
    }
    out = value.get<std::string>();
    return true;
}

}  // namespace

std::optional<ServiceSettings> read_service_settings(const Options& options, std::string& error) {
    ServiceSettings settings;
    const std::string file = options.data_dir + "/services.json";
    if (std::ifstream in(file); in) {
        nlohmann::json document;
        try {
            document = nlohmann::json::parse(in);
        } catch (const std::exception& e) {
            error = file + ": not JSON (" + e.what() + ")";
            return std::nullopt;
        }
        // contains finds nothing in an array or a number, so without this check a file holding []
        // would pass as one with no services.
        if (!document.is_object()) {
            error = file + ": must be a JSON object";
            return std::nullopt;
        }
        if (!read_url(document, "remote_config_url", file, settings.remote_config_url, error) ||
            !read_url(document, "analytics_url", file, settings.analytics_url, error))
            return std::nullopt;
    }
    // Options are applied last, so they win over the file, yet a malformed file has already failed
    // above even when both are given.
    if (options.remote_config_url) settings.remote_config_url = *options.remote_config_url;
    if (options.analytics_url) settings.analytics_url = *options.analytics_url;
    return settings;
}

void configure_services(engine::Engine& engine, const ServiceSettings& settings) {
    engine.service<sdk::RemoteConfig>().configure({.url = settings.remote_config_url, .max_jitter_seconds = kFetchJitterSeconds});
    sdk::AnalyticsSettings analytics;
    analytics.endpoint = settings.analytics_url;
    // A store at "saves/prefs.json" gives "saves/analytics.jsonl"; a bare file name has an empty
    // parent, which leaves a path relative to the working directory.
    if (const std::string& store = engine.prefs().path(); !store.empty())
        analytics.file = (std::filesystem::path(store).parent_path() / "analytics.jsonl").string();
    engine.service<sdk::Analytics>().configure(std::move(analytics));
}

}  // namespace app
