#pragma once

#include "platform/engine/core/core.h"

namespace engine {
class GameObject;
}

namespace kit {

class AnimatedOffsets;
class MouseLook;
class WeaponPivot;
class ZoomAim;

/// The camera controller of the camera rig, on the main camera: places the camera at the
/// player's eye (first person) or behind it at `zoom_distance` (third person), and holds
/// the rig state the weapons read and write (reloading, climb offset, recoil accumulators,
/// rotating, deadzone flags, sway and bob amounts).
class CameraController : public engine::Behaviour {
public:
    /// The player object (carries the player controller and mover). Scene data.
    engine::Ref<engine::GameObject> player_object;
    /// The weapon carrier's object. Scene data.
    engine::Ref<engine::GameObject> weapon_object;
    /// The body shown in third person, active only then. Scene data, optional.
    engine::Ref<engine::GameObject> third_person_character;

    /// Third-person view instead of first person (a setting).
    bool third_person = false;
    /// Distance behind the eye in third person, metres.
    float zoom_distance = 2.5f;
    /// Eye height above the player's position when the player has no mover, metres.
    float eye_height = 1.6f;
    /// Seconds (unscaled) the view counts as rotating after a view change.
    float switch_time = 0.3f;
    /// Sway and bob amounts the weapons' roll step multiplies in.
    float side_sway = 0.0f;
    float bob_roll_amount = 1.0f;

    /// Set by the weapon while it reloads.
    bool reloading = false;
    /// Vertical offset of the weapon pivot, metres (negative lowers the gun while climbing).
    float climb_offset = 0.0f;
    /// Recoil still to climb the view, degrees (x yaw right, y pitch up). The weapons add to
    /// them on each shot; the mouse look drains them into the view.
    float recoil_x = 0.0f;
    float recoil_y = 0.0f;
    /// Deadzone aiming and zooming are off unless a scene turns them on.
    bool deadzone_aiming = false;
    bool deadzone_zooming = false;

    static void describe(engine::TypeBuilder<CameraController>& type);

    /// The view is turning between first and third person; weapons do not fire meanwhile.
    [[nodiscard]] bool rotating() const { return rotating_until_ > now(); }
    /// Any phase: switches view; starts the rotating window.
    void set_third_person(bool on);
    /// Any phase: adds recoil for the mouse look to climb (degrees).
    void add_recoil(float horizontal, float vertical);

    /// The rig's parts on this object (the weapon pivot anywhere below it); null when absent.
    /// Parts added later are found: the offsets found stay the answer while they live (the
    /// first of their kind on the object stays first), the others are looked up on each call.
    [[nodiscard]] AnimatedOffsets* offsets() const;
    [[nodiscard]] MouseLook* mouse_look() const;
    [[nodiscard]] ZoomAim* zoom_aim() const;
    [[nodiscard]] WeaponPivot* weapon_pivot() const;
    /// The player's eye point in world space now.
    [[nodiscard]] engine::vec3 eye_position() const;

    void start() override;
    /// Frame phase 7: places the camera after the player moved and looked, keeping any offset
    /// that others (shake tweens, phase 6) gave its local position since the last placement.
    void late_update() override;

private:
    [[nodiscard]] double now() const;
    void show_character();

    double rotating_until_ = -1.0;
    /// The offsets last found; read many times a frame by the look, the pivot and the weapons.
    mutable engine::Ref<AnimatedOffsets> offsets_;
    /// Local position of the last placement, before others' offsets were carried onto it.
    engine::vec3 placed_local_{0.0f};
    bool placed_ = false;
};

}  // namespace kit
