/*
 * Converts ad enumerations to names and back, places banner-type views on a fixed 1280×720 screen,
 * and collects request targeting. The name tables are indexed by enumerator value, so one table
 * can serve both directions. The builder's setters change a single AdRequest and return the
 * builder for chaining; build() hands out a copy, so a builder can be extended and built again.
 */
#include "platform/sdk/ad_types.h"

#include <array>
#include <cstdio>

namespace sdk {

namespace {

// Entries must stand in the order of the enumerators in ad_types.h. A new enumerator without its
// entry here would make the name lookup read past the array.
constexpr std::array kNetworkNames{"main", "video", "social"};
constexpr std::array kKindNames{"banner", "rectangle", "interstitial", "video", "rewarded"};
constexpr std::array kAnchorNames{"top-left", "top", "top-right", "bottom-left", "bottom", "bottom-right"};
constexpr std::array kEndingNames{"completed", "skipped", "closed", "show-failed"};
constexpr std::array kShowResultNames{"Failed", "Skipped", "Finished"};

// The reference screen and the two view sizes on it (the usual 320×50 and 300×250 at 1.5×).
constexpr float kScreenWidth = 1280.0f;
constexpr float kScreenHeight = 720.0f;
constexpr float kBannerWidth = 480.0f, kBannerHeight = 75.0f;
constexpr float kRectangleWidth = 450.0f, kRectangleHeight = 375.0f;

// The index of the exact, case-sensitive match becomes the enumerator; an unknown name gives
// nullopt. "video" is at index 1 among the networks and at index 3 among the kinds.
template <class E, std::size_t N>
std::optional<E> from_name(const std::array<const char*, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

const char* network_name(Network network) { return kNetworkNames[static_cast<std::size_t>(network)]; }
const char* kind_name(AdKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }
const char* anchor_name(Anchor anchor) { return kAnchorNames[static_cast<std::size_t>(anchor)]; }
const char* ending_name(Ending ending) { return kEndingNames[static_cast<std::size_t>(ending)]; }
const char* show_result_name(ShowResult result) { return kShowResultNames[static_cast<std::size_t>(result)]; }

std::optional<Network> network_from_name(std::string_view name) { return from_name<Network>(kNetworkNames, name); }
std::optional<AdKind> kind_from_name(std::string_view name) { return from_name<AdKind>(kKindNames, name); }

AdRect anchored_rect(AdSize size, Anchor anchor) {
    AdRect r;
    r.width = size == AdSize::Banner ? kBannerWidth : kRectangleWidth;
    r.height = size == AdSize::Banner ? kBannerHeight : kRectangleHeight;
    // Anchors are numbered row by row, three to a row: BottomRight is 5, so 5 % 3 = 2 gives the
    // right column and 5 >= 3 the bottom row.
    const int column = static_cast<int>(anchor) % 3;
    const bool bottom = static_cast<int>(anchor) >= 3;
    // A banner at Bottom gets x = (1280 - 480) * 0.5 = 400 and y = 720 - 75 = 645.
    r.x = column == 0 ? 0.0f : column == 1 ? (kScreenWidth - r.width) * 0.5f : kScreenWidth - r.width;
    r.y = bottom ? kScreenHeight - r.height : 0.0f;
    return r;
}

AdRequestBuilder& AdRequestBuilder::add_test_device(std::string device) {
    request_.test_devices.push_back(std::move(device));
    return *this;
}

AdRequestBuilder& AdRequestBuilder::add_keyword(std::string keyword) {
    request_.keywords.push_back(std::move(keyword));
    return *this;
}

AdRequestBuilder& AdRequestBuilder::set_gender(Gender gender) {
    request_.gender = gender;
    return *this;
}

AdRequestBuilder& AdRequestBuilder::set_birthday(int year, int month, int day) {
    char text[16];
    // Zero padding keeps the fixed form: 2001, 2, 3 becomes 2001-02-03.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    request_.birthday = text;
    return *this;
}

AdRequestBuilder& AdRequestBuilder::tag_for_child_directed_treatment(bool child_directed) {
    request_.child_directed = child_directed;
    return *this;
}

AdRequestBuilder& AdRequestBuilder::add_extra(std::string key, std::string value) {
    // Repeated keys are all kept, in call order.
    request_.extras.emplace_back(std::move(key), std::move(value));
    return *this;
}

}  // namespace sdk
