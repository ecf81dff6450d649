#pragma once

#include <array>
#include <string_view>

#include "platform/engine.h"

/// A free-flying view: W, S, A, D move the object in its own frame and the mouse turns it,
/// the pitch kept between `minimumY` and `maximumY`. Reads the keyboard and mouse directly.
class FPSScript : public engine::Behaviour {
public:
    enum class RotationAxes { MouseXAndY = 0, MouseX = 1, MouseY = 2 };

    /// Units per second.
    float movementspeed = 0.0f;
    engine::Ref<engine::Transform> target;
    RotationAxes axes = RotationAxes::MouseXAndY;
    /// Degrees per unit of mouse movement.
    float sensitivityX = 15.0f;
    float sensitivityY = 15.0f;
    float minimumX = -360.0f;
    float maximumX = 360.0f;
    float minimumY = -60.0f;
    float maximumY = 60.0f;
    /// Accumulated pitch, degrees (positive looks up).
    float rotationY = 0.0f;

    /// Mouse movement in units per pixel the pointer moved.
    static constexpr float kMouseUnitsPerPixel = 0.1f;

    void update() override;

    static void describe(engine::TypeBuilder<FPSScript>& type);

private:
    void move(float seconds);
    void turn(engine::vec2 mouse);
    void pitch(float vertical);
};

template <>
struct engine::EnumNames<FPSScript::RotationAxes> {
    static constexpr std::array<std::string_view, 3> names{"MouseXAndY", "MouseX", "MouseY"};
};
