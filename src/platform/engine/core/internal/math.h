#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;

/// Linear RGBA colour, each channel 0..1.
struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    friend bool operator==(const Color&, const Color&) = default;
};

/// The world is left-handed: +x right, +y up, +z forward. Euler angles are degrees,
/// applied as roll (z), then pitch (x), then yaw (y); positive pitch looks down.
[[nodiscard]] quat quat_from_euler(const vec3& degrees);
/// Euler degrees of a rotation, each in [0, 360).
[[nodiscard]] vec3 euler_from_quat(const quat& rotation);

inline constexpr vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr vec3 kRight{1.0f, 0.0f, 0.0f};

/// Smallest difference between two angles in degrees, in [-180, 180].
[[nodiscard]] float delta_angle(float from_degrees, float to_degrees);

/// Moves `current` toward `target` as a critically damped spring that arrives in about
/// `smooth_time` seconds; `velocity` (units per second) carries the motion between calls.
/// `max_speed` caps the speed (infinity for none); `dt` is the step in seconds, > 0.
[[nodiscard]] float smooth_damp(float current, float target, float& velocity, float smooth_time, float max_speed,
                                float dt);
/// As smooth_damp for angles in degrees: takes the short way round.
[[nodiscard]] float smooth_damp_angle(float current, float target, float& velocity, float smooth_time,
                                      float max_speed, float dt);

}  // namespace engine
