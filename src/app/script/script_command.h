#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

/// What one line of a script asks for.
enum class CommandKind {
    Load, Dt, Frames, Sleep, Wait, Until,
    Press, Call, Set, SetStatic, Activate,
    Pref, PrefDelete, Save,
    Input, Move, Key, Mouse, MouseButton, Aim, Place,
    Expect, ExpectStatic, ExpectActive, ExpectMissing, ExpectPref, ExpectPrefAbsent, ExpectTimeScale, ExpectScene,
    ExpectLog, ExpectNoLog, ExpectCall,
    Hit, Dump, Screenshot, Ad, InputStyle
};

enum class PrefType { Int, Float, String };

/// One parsed script command. Only the members its kind uses are set; names are not yet
/// checked against the type registry (the runner does that before running).
struct ScriptCommand {
    /// 1-based line in the script.
    int line = 0;
    /// The line as written, without its comment (for messages).
    std::string text;
    CommandKind kind = CommandKind::Frames;
    /// Object path from the scene root, or "*" (the first object carrying `component`).
    std::string path;
    /// Registered component type name, or the ad kind ("interstitial", "rewarded", ...).
    std::string component;
    /// Field, operation, pref key, input flag, key name, file, log text or ad result, by kind;
    /// for `expect ... Transform` one of kTransformValues, for `expect ... Animator parameter`
    /// "parameter".
    std::string name;
    /// "hold" / "release" / "press", "down" / "up" / "press", "player" / "npc" / "explosion",
    /// or the ad network ("main", "video", "social").
    std::string mode;
    /// The animator parameter of `expect PATH Animator parameter NAME VALUE`; the attacker's
    /// object path of `hit` (empty when left out).
    std::string subject;
    PrefType pref_type = PrefType::Int;
    /// VALUE, ARG or BOOL; null when an optional ARG is left out.
    nlohmann::json value;
    /// The ARG of `expect-call`; null when left out.
    nlohmann::json argument;
    /// Seconds, frame count, build index, damage, time scale or the x axis, by kind.
    double number = 0.0;
    /// The z axis of `move`; the y pixels of `mouse`.
    double number2 = 0.0;
    /// `until ... timeout S`, in unscaled seconds.
    std::optional<double> timeout;
    /// `expect PATH Transform ... within T`: metres for positions, degrees for rotations.
    std::optional<double> tolerance;
};

/// What `expect PATH Transform NAME` reads: world or local position (metres, [x, y, z]) or
/// rotation (Euler degrees, [x, y, z]).
inline constexpr const char* kTransformValues[] = {"position", "rotation", "local-position", "local-rotation"};

/// What one script may ask of a run, so that a typo in a count or a duration is an error
/// rather than a run that never ends: an hour of frames at 60 a second, an hour of game
/// time for `wait` and `until`, a minute of real time for `sleep`.
inline constexpr long kMaxScriptFrames = 216'000;
inline constexpr double kMaxScriptSeconds = 3600.0;
inline constexpr double kMaxSleepSeconds = 60.0;
/// Shortest frame time `dt` takes.
inline constexpr double kMinFrameTime = 1e-4;

/// A line that cannot be understood.
struct ScriptSyntaxError {
    int line = 0;
    std::string message;
};

/// Parses a whole script: one command a line, `#` starts a comment (outside a quoted
/// string), values are JSON literals, and a name may be written as a JSON string when it
/// holds spaces. Every bad line is reported in `errors`; good lines are returned in order.
[[nodiscard]] std::vector<ScriptCommand> parse_script(std::string_view text, std::vector<ScriptSyntaxError>& errors);

/// The verb of a kind as scripts write it ("set-static").
[[nodiscard]] const char* command_name(CommandKind kind);

}  // namespace app
