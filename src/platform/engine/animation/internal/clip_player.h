#pragma once

#include <array>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/type_registry.h"

namespace engine {

/// What a clip does at its end: stop, or start its next pass.
enum class ClipWrap { Once, Loop };

template <>
struct EnumNames<ClipWrap> {
    static constexpr std::array names{"once", "loop"};
};

/// One clip of a clip player, as scene data lists it: {"name", "length", "wrap"}.
struct PlayerClip {
    std::string name;
    /// Seconds; > 0.
    double length = 1.0;
    ClipWrap wrap = ClipWrap::Once;
    friend bool operator==(const PlayerClip&, const PlayerClip&) = default;
};

/// Clips cross JSON as objects; only lists of them are fields, so no FieldKind of their own.
template <>
struct FieldTraits<PlayerClip> {
    static constexpr FieldKind kKind = FieldKind::Record;
    static constexpr bool kIsReference = false;
    static void to_json(const PlayerClip& clip, Json& out, const RefContext*);
    /// Throws FieldError naming the bad key.
    static void from_json(PlayerClip& clip, const Json& j, RefContext*);
    static void remap(PlayerClip&, const RefRemap&) {}
};

/// The legacy clip player ("Animation"): plays named clips one at a time, with a queue,
/// advanced in frame phase 6 by scaled delta. Only the clock is kept; the window poses
/// models from `current_clip()` and `time()`.
class ClipPlayer : public Behaviour {
public:
    std::vector<PlayerClip> clips;
    /// Plays `clip` (the first clip when empty) whenever the player is enabled.
    bool play_automatically = true;
    /// The default clip's name.
    std::string clip;

    /// Plays the default clip from its start.
    bool play();
    /// Stops every other clip and the queue and plays `name` from its start. Returns false
    /// (with one warning per name) when there is no such clip.
    bool play(std::string_view name);
    /// Plays `name` when the current clip's pass ends (at once when nothing plays).
    /// Returns false for unknown names.
    bool play_queued(std::string_view name);
    /// Stops playing and clears the queue.
    void stop();
    [[nodiscard]] bool is_playing() const { return playing_ >= 0; }
    [[nodiscard]] bool is_playing(std::string_view name) const;
    /// Seconds; 0 (with one warning per name) for unknown clips.
    [[nodiscard]] double clip_length(std::string_view name) const;
    /// Empty when nothing plays.
    [[nodiscard]] const std::string& current_clip() const;
    /// Seconds into the current pass of the current clip.
    [[nodiscard]] double time() const { return time_; }

    /// Engine only (AnimationSystem, frame phase 6): advances by `delta` scaled seconds.
    void advance(double delta);

    void on_enable() override;
    void on_disable() override;

    static void describe(TypeBuilder<ClipPlayer>& type);

private:
    [[nodiscard]] int find(std::string_view name) const;
    void begin_clip(int index, double time);
    void warn_unknown(std::string_view name, const char* use) const;

    int playing_ = -1;
    double time_ = 0.0;
    std::deque<int> queue_;
    mutable std::set<std::string, std::less<>> warned_;
};

}  // namespace engine
