#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/script/script_command.h"
#include "platform/engine.h"

namespace app {

class Trace;

/// Who deals a scripted hit: the player's weapon, a dinosaur, or a blast.
enum class HitSource { Player, Npc, Explosion };

/// One `hit` command.
struct ScriptHit {
    float damage = 0.0f;
    HitSource source = HitSource::Player;
    /// The ATTACKER object, or null when the script names none.
    engine::GameObject* attacker = nullptr;
};

/// Deals a hit to a body part as the game does: `location_damage` is the component
/// registered as "LocationDamage" on the object the script names. Returns false with
/// `error` filled when the hit cannot be dealt. The game installs it.
using HitHandler = std::function<bool(engine::Component& location_damage, const ScriptHit& hit, std::string& error)>;
/// Saves a PNG of the current frame to `file`; false with `error` filled on failure. The
/// window front end installs it.
using ScreenshotHandler = std::function<bool(engine::Engine& engine, const std::string& file, std::string& error)>;

enum class ScriptOutcome {
    Passed,             ///< Every expectation held (exit status 0).
    ExpectationFailed,  ///< An expectation did not hold (exit status 1).
    Error,              ///< The script or the data is wrong (exit status 2).
};

struct ScriptResult {
    ScriptOutcome outcome = ScriptOutcome::Passed;
    /// Script line the result is about; 0 when the script could not be read.
    int line = 0;
    /// "<script>:<line>: <command>: <what>", empty when passed.
    std::string message;
    /// Frames the script stepped.
    long frames = 0;

    [[nodiscard]] int exit_status() const { return static_cast<int>(outcome); }
};

/// Plays a script against an engine, stepping frames as fast as it can (not in real time).
///
/// Object paths are "Root/Child" from the scene roots (inactive objects included) or "*",
/// the first object in creation order carrying the command's component. `expect` and
/// `until` compare numbers with a tolerance of 1e-4, absolute below 1 and relative above
/// (|a - b| <= 1e-4 × max(1, |a|, |b|)), element by element in arrays and records; a
/// Transform's position is compared by distance and its rotation by the angle between the
/// two rotations, within kPositionTolerance / kRotationTolerance unless the line says `within`.
/// `expect-active` tests active in hierarchy. `expect-log` looks at the lines logged since
/// the previous `expect-log` of this runner (or its start) and moves that mark to the end; `expect-no-log`
/// looks at the same lines without moving it. Call between frames, never inside one.
class ScriptRunner {
public:
    static constexpr double kDefaultFrameTime = 1.0 / 60.0;
    /// Unscaled seconds `until` waits without a `timeout`.
    static constexpr double kDefaultUntilTimeout = 30.0;
    static constexpr double kFloatTolerance = 1e-4;
    static constexpr double kTimeScaleTolerance = 1e-6;
    /// Metres.
    static constexpr double kPositionTolerance = 1e-3;
    /// Degrees.
    static constexpr double kRotationTolerance = 0.01;

    /// `engine` and `trace` (may be null) are not owned and must outlive the runner. Starts
    /// capturing the engine's log for `expect-log`.
    explicit ScriptRunner(engine::Engine& engine, Trace* trace = nullptr);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    void set_hit_handler(HitHandler handler) { hit_handler_ = std::move(handler); }
    void set_screenshot_handler(ScreenshotHandler handler) { screenshot_handler_ = std::move(handler); }

    /// Reads and runs a script file; an unreadable file is an Error at line 0.
    ScriptResult run_file(const std::string& path);
    /// Parses and runs a script; `label` names it in messages. Nothing runs when a line is
    /// malformed or names an unknown component, field or operation.
    ScriptResult run_text(std::string_view text, const std::string& label);

    /// Seconds per frame the runner steps with (`dt`).
    [[nodiscard]] double frame_time() const { return frame_time_; }

private:
    class Run;
    engine::Engine& engine_;
    Trace* trace_;
    std::shared_ptr<engine::CaptureSink> capture_;
    HitHandler hit_handler_;
    ScreenshotHandler screenshot_handler_;
    double frame_time_ = kDefaultFrameTime;
    /// Captured lines before this index were matched by an earlier expect-log.
    std::size_t log_mark_ = 0;
};

/// True when `actual` equals `expected`, numbers within the runner's tolerance.
[[nodiscard]] bool values_match(const nlohmann::json& expected, const nlohmann::json& actual);

}  // namespace app
