#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/core/internal/math.h"

namespace engine {

class GameObject;
class Random;

/// Identifies one tween; 0 means none.
using TweenId = std::uint64_t;

/// How a position shake moves: `strength` is the largest offset per axis (metres), `vibrato`
/// the number of shakes per second, `randomness` (degrees, 0..180) how far each shake may turn
/// from the last; with `fade_out` the shake dies down to nothing.
struct Shake {
    vec3 strength{0.0f};
    int vibrato = 10;
    float randomness = 90.0f;
    bool fade_out = true;
};

/// Simple property tweens on objects, advanced in frame phase 6 by scaled game time.
/// Tweens on one object run independently and their effects add up; a tween whose object
/// is destroyed ends quietly.
class Tweens {
public:
    explicit Tweens(Random& random) : random_(random) {}

    /// Shrinks the object's local scale linearly to zero over `duration` seconds.
    TweenId scale_to_zero(GameObject& target, double duration);
    /// Shakes the local position around where it is for `duration` seconds; the offset is
    /// removed when the shake ends.
    TweenId shake_position(GameObject& target, double duration, const Shake& shake);
    void kill(TweenId id);
    /// Ends every tween on the object without applying more of it.
    void kill_all(const GameObject& target);
    [[nodiscard]] bool is_running(TweenId id) const;
    [[nodiscard]] std::size_t count() const { return tweens_.size(); }

    /// Engine only: advances every tween by `delta` seconds.
    void advance(double delta);

private:
    enum class Kind { ScaleToZero, ShakePosition };
    struct Tween {
        TweenId id;
        Kind kind;
        GameObject* target;
        double duration;
        double elapsed = 0.0;
        vec3 start{0.0f};
        vec3 strength{0.0f};
        int vibrato = 10;
        float randomness = 90.0f;
        bool fade_out = true;
        vec3 applied{0.0f};   // offset this shake currently adds to the position
        vec3 from{0.0f}, to{0.0f};
        int segment = -1;
    };
    void step_scale(Tween& t) const;
    void step_shake(Tween& t);
    [[nodiscard]] vec3 next_shake_target(const Tween& t, float fade);

    Random& random_;
    std::vector<Tween> tweens_;
    TweenId next_id_ = 1;
};

}  // namespace engine
