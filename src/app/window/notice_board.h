#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/core/core.h"

namespace app {

/// What the player is told in the window that the console alone would keep from them: every
/// error line of the log (a data fault, a scene that cannot load, a store that cannot be
/// written) for a few seconds each, and the one-time notice that a damaged save was set aside
/// and where, kept up until the player dismisses it. A log sink: lines arrive on the main
/// thread as they are logged (and the store's early lines when the board is added).
class NoticeBoard final : public engine::LogSink {
public:
    /// Seconds an error stays up.
    static constexpr double kShowSeconds = 8.0;
    /// Errors shown at once; older ones make room.
    static constexpr std::size_t kMaxShown = 3;

    void write(const engine::LogLine& line) override;
    /// Drops the errors whose time is over; `now` is real seconds since the run started.
    void tick(double now);
    /// The player saw the damaged-save notice (a key or a click).
    void dismiss() { save_notice_.reset(); }
    /// The texts to show now, the save notice first.
    [[nodiscard]] std::vector<std::string> shown() const;
    [[nodiscard]] bool has_save_notice() const { return save_notice_.has_value(); }

    /// The player's sentence for a "PREFS:" line that set a damaged save aside; nothing for
    /// any other line.
    [[nodiscard]] static std::optional<std::string> save_notice_for(const std::string& line);

private:
    struct Shown {
        std::string text;
        /// Set by the first tick after it arrived.
        std::optional<double> until;
        int repeats = 1;
    };
    std::deque<Shown> errors_;
    std::optional<std::string> save_notice_;
};

}  // namespace app
