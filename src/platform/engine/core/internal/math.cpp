#include "platform/engine/core/internal/math.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

float wrap_degrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    // fmod can return 360 - epsilon rounding to 360 after the add.
    return wrapped >= 360.0f ? 0.0f : wrapped;
}

}  // namespace

quat quat_from_euler(const vec3& degrees) {
    const vec3 r = glm::radians(degrees);
    const quat yaw = glm::angleAxis(r.y, kUp);
    const quat pitch = glm::angleAxis(r.x, kRight);
    const quat roll = glm::angleAxis(r.z, kForward);
    return yaw * pitch * roll;
}

vec3 euler_from_quat(const quat& q) {
    // Inverse of yaw * pitch * roll, read off the rotation matrix.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // m[col][row]; the matrix of Ry*Rx*Rz has m[2][1] = -sin(pitch).
    const float sin_pitch = glm::clamp(-m[2][1], -1.0f, 1.0f);
    float pitch = std::asin(sin_pitch);
    float yaw = 0.0f;
    float roll = 0.0f;
    if (std::abs(sin_pitch) < 0.99999f) {
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold the roll into the yaw.
        yaw = std::atan2(-m[0][2], m[0][0]);
    }
    return {wrap_degrees(glm::degrees(pitch)), wrap_degrees(glm::degrees(yaw)),
            wrap_degrees(glm::degrees(roll))};
}

float delta_angle(float from_degrees, float to_degrees) {
    float d = std::fmod(to_degrees - from_degrees, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

float smooth_damp(float current, float target, float& velocity, float smooth_time, float max_speed, float dt) {
    smooth_time = std::max(0.0001f, smooth_time);
    const float omega = 2.0f / smooth_time;
    const float x = omega * dt;
    // A close fit of exp(-x) that stays stable for large steps.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float max_change = max_speed * smooth_time;
    const float change = std::clamp(current - target, -max_change, max_change);
    const float goal = current - change;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float next = goal + (change + temp) * decay;
    // Never overshoot the target.
    if ((target - current > 0.0f) == (next > target)) {
        next = target;
        velocity = dt > 0.0f ? (next - target) / dt : 0.0f;
    }
    return next;
}

float smooth_damp_angle(float current, float target, float& velocity, float smooth_time, float max_speed, float dt) {
    return smooth_damp(current, current + delta_angle(current, target), velocity, smooth_time, max_speed, dt);
}

}  // namespace engine
