// Where the services are: the data folder's services.json and the command line over it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/command_line.h"
#include "app/service_settings.h"
#include "support/test_world.h"

namespace {

// Reads the settings three times from one temporary folder: before services.json exists, after it
// is written, and again with both URLs also given as flags. The order matters, because the file
// from the second step is what the flags must beat in the third.
TEST(ServiceSettingsTest, ReadsTheDataFileAndTheCommandLineWins) {
    test::TempDir dir;
    app::Options options;
    options.data_dir = dir.file("");
    std::string error;
    // A missing services.json is not an error: the result still holds a value, with both URLs
    // empty.
    auto none = app::read_service_settings(options, error);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->remote_config_url, "");
    EXPECT_EQ(none->analytics_url, "");

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next read.
    std::ofstream(dir.file("services.json")) << R"({"remote_config_url": "https://cdn.example/config.json", "analytics_url": ""})";
    auto from_file = app::read_service_settings(options, error);
    ASSERT_TRUE(from_file);
    EXPECT_EQ(from_file->remote_config_url, "https://cdn.example/config.json");

    auto parsed = app::parse_command_line({"--remote-config", "http://127.0.0.1:8170/config", "--analytics",
                                           "http://127.0.0.1:8170/analytics"}, error);
    ASSERT_TRUE(parsed) << error;
    // Parsing yields a fresh Options, so the folder is carried over; otherwise the flags would not
    // be tested against the file written above.
    parsed->data_dir = options.data_dir;
    auto overridden = app::read_service_settings(*parsed, error);
    ASSERT_TRUE(overridden);
    EXPECT_EQ(overridden->remote_config_url, "http://127.0.0.1:8170/config");
    EXPECT_EQ(overridden->analytics_url, "http://127.0.0.1:8170/analytics");
}

TEST(ServiceSettingsTest, BadSettingsNameTheFileAndTheField) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\"remote_config_url\": ", "services.json: not JSON"},
        {"[]", "services.json: must be a JSON object"},
        {R"({"remote_config_url": 5})", "\"remote_config_url\" must be an http or https URL"},
        {R"({"analytics_url": "file:///tmp/x"})", "\"analytics_url\" must be an http or https URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new folder for each case keeps one case's file from reaching the next.
        test::TempDir dir;
        std::ofstream(dir.file("services.json")) << c.text;
        app::Options options;
        options.data_dir = dir.file("");
        std::string error;
        EXPECT_FALSE(app::read_service_settings(options, error));
        // The expected text is only a fragment, so the message may say more around it.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    // A bad URL in a flag already fails at parsing, before any settings are read.
    EXPECT_FALSE(app::parse_command_line({"--analytics", "ftp://collector"}, error));
    EXPECT_EQ(error, "--analytics takes an http or https URL, got \"ftp://collector\"");
}

}  // namespace
