#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sdk {

/// The three simulated ad networks.
enum class Network : std::uint8_t { Main, Video, Social };
/// What an ad unit is; a script names the unit whose next outcome it decides by network and kind.
enum class AdKind : std::uint8_t { Banner, Rectangle, Interstitial, Video, Rewarded };
/// Where a banner-type view sits on the screen.
enum class Anchor : std::uint8_t { TopLeft, Top, TopRight, BottomLeft, Bottom, BottomRight };
/// Banner-type view sizes: the standard banner and the medium rectangle.
enum class AdSize : std::uint8_t { Banner, MediumRectangle };
/// How a load ends.
enum class LoadResult : std::uint8_t { Loaded, Failed };
/// How a shown full-screen ad ends: watched to the end, closed early, closed (an
/// interstitial), or never shown.
enum class Ending : std::uint8_t { Completed, Skipped, Closed, ShowFailed };
/// The video network's result of a show: 0 failed, 1 skipped, 2 finished.
enum class ShowResult : std::uint8_t { Failed = 0, Skipped = 1, Finished = 2 };

/// Lower-case names as traces and scripts write them ("main", "interstitial", ...).
[[nodiscard]] const char* network_name(Network network);
[[nodiscard]] const char* kind_name(AdKind kind);
[[nodiscard]] const char* anchor_name(Anchor anchor);
[[nodiscard]] const char* ending_name(Ending ending);
/// "Failed", "Skipped", "Finished".
[[nodiscard]] const char* show_result_name(ShowResult result);
[[nodiscard]] std::optional<Network> network_from_name(std::string_view name);
[[nodiscard]] std::optional<AdKind> kind_from_name(std::string_view name);

/// A rectangle on the 1280×720 reference screen, in reference units from the top-left.
struct AdRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

/// Where a view of `size` anchored at `anchor` lies on the reference screen.
[[nodiscard]] AdRect anchored_rect(AdSize size, Anchor anchor);

enum class Gender : std::uint8_t { Unknown, Male, Female };

/// Targeting sent with a load. The networks record it and decide nothing on it.
struct AdRequest {
    std::vector<std::string> test_devices;
    std::vector<std::string> keywords;
    Gender gender = Gender::Unknown;
    /// "YYYY-MM-DD"; empty when unset.
    std::string birthday;
    std::optional<bool> child_directed;
    std::vector<std::pair<std::string, std::string>> extras;
};

/// Builds an AdRequest in steps; a plain request is `AdRequestBuilder().build()`.
class AdRequestBuilder {
public:
    AdRequestBuilder& add_test_device(std::string device);
    AdRequestBuilder& add_keyword(std::string keyword);
    AdRequestBuilder& set_gender(Gender gender);
    AdRequestBuilder& set_birthday(int year, int month, int day);
    AdRequestBuilder& tag_for_child_directed_treatment(bool child_directed);
    AdRequestBuilder& add_extra(std::string key, std::string value);
    [[nodiscard]] AdRequest build() const { return request_; }

private:
    AdRequest request_;
};

/// The test device name the main network gives the simulator.
inline constexpr const char* kSimulatorDevice = "SIMULATOR";

/// The networks' own test identifiers. Opaque strings, like every identifier.
inline constexpr const char* kTestAppId = "test-app~0000000000";
inline constexpr const char* kTestBannerUnit = "test-banner/0000000001";
inline constexpr const char* kTestInterstitialUnit = "test-interstitial/0000000002";
inline constexpr const char* kTestRewardedUnit = "test-rewarded/0000000003";
inline constexpr const char* kTestSocialPlacement = "TEST_SOCIAL#0000000004";

}  // namespace sdk
