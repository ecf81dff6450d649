/*
 * Turns log lines into short texts for the player. write() keeps a line as the save notice, as an
 * error, or not at all; tick() gives waiting errors their end time and removes those past it;
 * shown() builds the texts from what is left. write() has no clock, so an error stays up without
 * an end until a tick comes.
 */
#include "app/window/notice_board.h"

#include <algorithm>

namespace app {

namespace {

/// The text between `after` and `before` in `line`, when both are there.
std::optional<std::string> between(const std::string& line, const std::string& after, const std::string& before) {
    const std::size_t from = line.find(after);
    if (from == std::string::npos) return std::nullopt;
    const std::size_t start = from + after.size();
    // Searched only past the opening text, so an earlier copy of `before` does not count.
    const std::size_t end = line.find(before, start);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(start, end - start);
}

}  // namespace

// The fixed words round the path must match the log messages exactly, so both have to change
// together.
std::optional<std::string> NoticeBoard::save_notice_for(const std::string& line) {
    if (line.rfind("PREFS: ", 0) != 0) return std::nullopt;
    if (const auto aside = between(line, "; moved it to ", " and started an empty store"))
        return "Your saved game was damaged and could not be read. It was set aside as " + *aside +
               " and the game starts afresh.";
    if (const auto aside = between(line, "kept it with a copy of the store at ", " and opened"))
        return "Your saved game's last changes were damaged. They were set aside with a copy at " + *aside +
               "; the game goes on from the last full save.";
    return std::nullopt;
}

void NoticeBoard::write(const engine::LogLine& line) {
    // Tested before the level: a save line counts at whatever level it was logged and is not
    // listed among the errors as well.
    if (const auto notice = save_notice_for(line.text)) {
        save_notice_ = *notice;
        return;
    }
    if (line.level != engine::LogLevel::Error) return;
    // A fault that repeats every frame is one notice, not a flood.
    const auto same = std::find_if(errors_.begin(), errors_.end(), [&](const Shown& s) { return s.text == line.text; });
    if (same != errors_.end()) {
        ++same->repeats;
        // The next tick starts the time again: an error due to end at 18 that repeats just before
        // a tick at 15 stays until 23.
        same->until.reset();
        return;
    }
    errors_.push_back({line.text, std::nullopt, 1});
    while (errors_.size() > kMaxShown) errors_.pop_front();
}

void NoticeBoard::tick(double now) {
    for (Shown& s : errors_)
        if (!s.until) s.until = now + kShowSeconds;
    // An error first ticked at 10 ends at 18 and goes with the first tick at or after that.
    std::erase_if(errors_, [now](const Shown& s) { return s.until && *s.until <= now; });
}

std::vector<std::string> NoticeBoard::shown() const {
    std::vector<std::string> out;
    if (save_notice_) out.push_back(*save_notice_ + "  (press a key or click to go on)");
    for (const Shown& s : errors_)
        out.push_back(s.repeats > 1 ? s.text + "  (x" + std::to_string(s.repeats) + ")" : s.text);
    return out;
}

}  // namespace app
