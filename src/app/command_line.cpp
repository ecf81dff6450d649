/*
 * Turns command-line arguments into one Options value, or into a sentence saying what was wrong
 * with them. parse_command_line reads from left to right and checks each value as it comes, but
 * judges combinations only after the last argument, so the order of the options does not matter
 * there. Paths and URLs are checked as text alone; nothing is opened or contacted. ad_config_of
 * carries the ad options and the seed into the settings of the simulated ads.
 */
#include "app/command_line.h"

#include <charconv>
#include <cmath>

namespace app {

namespace {

// Accepts the text only when all of it is one number that fits T, so " 60", "+60" and an empty
// string are refused. from_chars ignores the locale, so the decimal sign is a point everywhere.
// For a double it also takes "inf" and "nan", which the callers have to rule out themselves.
template <class T>
bool parse_number(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // For "60x" ec is clear but ptr stops at the x, short of the end; a number too large for T
    // sets ec instead.
    return ec == std::errc{} && ptr == end;
}

}  // namespace

// The adjacent pieces form one string literal, so the pointer stays valid for the whole run and
// must not be freed. The ranges told here are written out by hand and have to follow the checks in
// parse_command_line.
const char* usage_text() {
    return "usage: dinohunt [OPTION]...\n"
           "Hunt dinosaurs: in a window when there is a display, otherwise the demo: the game plays a\n"
           "level by itself, headless.\n"
           "\n"
           "  --headless            no window: step frames of 1/60 s as fast as the machine runs\n"
           "  --autoplay            the game plays itself as a player would, from the loading scene through\n"
           "                        the menu and the shop to each level (in the window when there is a\n"
           "                        display); a line per level and a summary; exit 0 only when all were won\n"
           "  --levels A-B          with --autoplay: play levels A to B (store key \"Level\" values 0-9;\n"
           "                        default from the highest open level to the last)\n"
           "  --autoplay-pause S    with --autoplay: pause every hunt S seconds in, for a second\n"
           "  --record FILE         with --autoplay or the demo: write the run's seed, settings, store and\n"
           "                        every frame's input to FILE\n"
           "  --replay FILE         play a recorded run back (headless or in the window); exit 0 when it\n"
           "                        ends as recorded, 1 when it diverges (the frame is named), 2 for a\n"
           "                        file that is not a whole replay\n"
           "  --frames N            stop after N frames (headless default 600)\n"
           "  --script FILE         headless: follow a script (scripts/README.md); exit 0 when every\n"
           "                        expectation held, 1 when one failed, 2 on a script or data error\n"
           "  --prefs PATH          the store file; a window defaults to the player's own\n"
           "                        ($XDG_DATA_HOME/dinohunt/prefs.db), a headless run to a temporary one\n"
           "  --data DIR            the data folder (default data)\n"
           "  --seed N              seed of the engine's random generator (default 1)\n"
           "  --trace FILE          JSON Lines of log lines, scene loads, store writes and script steps\n"
           "                        (- for standard output)\n"
           "  --screenshot FILE     after --frames N, save a PNG of the last frame\n"
           "  --check-data          read all data, list every problem, exit 0 only when clean\n"
           "  --scene NAME          start in the scene of this name (as showroom) after the first scene\n"
           "  --touch               play as on a touch screen: the touch controls (joystick, ZOOM, SCOPE,\n"
           "                        pause) and hints show, and the mouse acts as a finger\n"
           "  --ads-fill P          chance from 0 to 1 that a simulated ad load fills (default 1)\n"
           "  --ads-latency S       seconds a simulated ad load takes (default 0.5)\n"
           "  --remote-config URL   fetch the ad settings from this remote configuration service\n"
           "                        (default: data/services.json's, else none)\n"
           "  --analytics URL       upload analytics events to this collector (default: data/services.json's,\n"
           "                        else none; events always go to analytics.jsonl beside the store)\n"
           "  --help, -h            this text\n";
}

// The error is written only when nothing is returned. A repeated option overwrites the earlier
// value, so the last one counts. --help merely sets a flag, so a bad argument after it still fails
// the whole line.
std::optional<Options> parse_command_line(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the current one and moves i past it, so the loop does not read
        // the value as an option. On false the error is already filled, and the caller has only to
        // return.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            // An empty path would quietly mean the default (the player's own store, say).
            if (out.empty()) {
                error = a + " needs a value, got \"\"";
                return false;
            }
            return true;
        };
        std::string v;
        if (a == "--headless") o.headless = true;
        else if (a == "--check-data") o.check_data = true;
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--touch") o.touch = true;
        else if (a == "--help" || a == "-h") o.show_help = true;
        else if (a == "--frames") {
            long n = 0;
            if (!value(v)) return std::nullopt;
            // Zero passes, while -5, 2.5 and 10k are refused.
            if (!parse_number(v, n) || n < 0) {
                error = "--frames takes a whole number of frames, got \"" + v + "\"";
                return std::nullopt;
            }
            o.frames = n;
        } else if (a == "--seed") {
            std::uint64_t n = 0;
            if (!value(v)) return std::nullopt;
            // The unsigned type does the range check: from_chars takes no minus sign for it, so -1
            // is refused and does not wrap round to a huge seed.
            if (!parse_number(v, n)) {
                error = "--seed takes a whole number, got \"" + v + "\"";
                return std::nullopt;
            }
            o.seed = n;
        } else if (a == "--ads-fill" || a == "--ads-latency") {
            double n = 0.0;
            if (!value(v)) return std::nullopt;
            // Both options share the parsing, but only the chance has an upper bound: 2 is a valid
            // latency and not a valid fill.
            const bool fill = a == "--ads-fill";
            // NaN slips through the comparisons, which are all false for it, and is stopped by
            // isfinite, as is an infinite latency.
            if (!parse_number(v, n) || n < 0.0 || (fill && n > 1.0) || !std::isfinite(n)) {
                error = a + (fill ? " takes a chance from 0 to 1" : " takes 0 or more seconds") + ", got \"" + v + "\"";
                return std::nullopt;
            }
            (fill ? o.ads_fill : o.ads_latency) = n;
        } else if (a == "--remote-config" || a == "--analytics") {
            if (!value(v)) return std::nullopt;
            if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
                error = a + " takes an http or https URL, got \"" + v + "\"";
                return std::nullopt;
            }
            (a == "--analytics" ? o.analytics_url : o.remote_config_url) = v;
        } else if (a == "--prefs") { if (!value(o.prefs_path)) return std::nullopt; }
        else if (a == "--data") { if (!value(o.data_dir)) return std::nullopt; }
        else if (a == "--script") { if (!value(o.script_path)) return std::nullopt; }
        else if (a == "--trace") { if (!value(o.trace_path)) return std::nullopt; }
        else if (a == "--screenshot") { if (!value(o.screenshot_path)) return std::nullopt; }
        else if (a == "--scene") { if (!value(o.scene)) return std::nullopt; }
        else if (a == "--record") { if (!value(o.record_path)) return std::nullopt; }
        else if (a == "--replay") { if (!value(o.replay_path)) return std::nullopt; }
        else if (a == "--autoplay-pause") {
            double n = 0.0;
            if (!value(v)) return std::nullopt;
            // The negated form refuses NaN along with negative times, since NaN >= 0.0 is false.
            if (!parse_number(v, n) || !(n >= 0.0) || !std::isfinite(n)) {
                error = "--autoplay-pause takes 0 or more seconds, got \"" + v + "\"";
                return std::nullopt;
            }
            o.autoplay_pause = n;
        } else if (a == "--levels") {
            if (!value(v)) return std::nullopt;
            // The first dash splits the value, so "2-5" gives 2 and 5. In "-1-3" the dash found is
            // the leading one, and the empty part before it fails to parse.
            const auto dash = v.find('-');
            int first = 0, last = 0;
            // Tested from left to right: nothing is cut out unless a dash was found, and the
            // bounds are compared only once both numbers have parsed. "3-3" passes as a single
            // level, while "5-2" does not.
            if (dash == std::string::npos || !parse_number(v.substr(0, dash), first) ||
                !parse_number(v.substr(dash + 1), last) || first < 0 || last < first || last > 9) {
                error = "--levels takes two levels from 0 to 9 as A-B with A <= B, got \"" + v + "\"";
                return std::nullopt;
            }
            o.levels = std::pair{first, last};
        }
        else {
            error = "unknown argument \"" + a + "\"";
            return std::nullopt;
        }
    }
    // A replay brings its own input for every frame, so no other source of input may drive the
    // run.
    if (!o.replay_path.empty() && (o.autoplay || !o.record_path.empty() || !o.script_path.empty())) {
        error = "--replay plays a recorded run: it takes no --autoplay, --record or --script";
        return std::nullopt;
    }
    // This also catches --levels beside --replay, because the check above has already refused
    // --autoplay there.
    if ((o.levels || o.autoplay_pause) && !o.autoplay) {
        error = "--levels and --autoplay-pause go with --autoplay";
        return std::nullopt;
    }
    // --record without --autoplay is let through, since the demo can be recorded too.
    if (!o.record_path.empty() && !o.script_path.empty()) {
        error = "--record records the autoplay or the demo, not a script";
        return std::nullopt;
    }
    return o;
}

// An ad option that was not given keeps the default of AdConfig. The seed falls back to 1, as it
// does for the engine in make_engine, so one --seed governs both.
sdk::AdConfig ad_config_of(const Options& options, bool interactive) {
    sdk::AdConfig config;
    if (options.ads_fill) config.fill = *options.ads_fill;
    if (options.ads_latency) config.latency = *options.ads_latency;
    config.interactive = interactive;
    config.seed = options.seed.value_or(1);
    return config;
}

}  // namespace app
