#pragma once

#include <memory>

#include "platform/engine.h"

class OrbitCamera;

/// Shows off glowing and car-paint materials: three buttons raise or lower the glow, cycle
/// its colours and step the paint through six colour pairs, while every material fades
/// towards its target colour; the orbit camera turns only while the right button is held.
class ChangeColors : public engine::Behaviour {
public:
    engine::Ref<OrbitCamera> orbitCam;
    /// Glowing materials: float "_IllumAmount", colour "_IllumColor".
    std::shared_ptr<engine::Material> illumMat, illumMat2;
    float min = 1.2f;
    float max = 2.0f;
    engine::Color defColor;
    engine::Color color1, color2, color3, color4, color5, color6;
    /// Car paint: colours "_Color" and "_BackColor".
    std::shared_ptr<engine::Material> carpaint;
    std::shared_ptr<engine::Material> paint1, paint2, paint3;
    engine::Color front1, back1, front2, back2, front3, back3, front4, back4, front5, back5, front6, back6;
    engine::Color colorPaint, backcolorPaint;
    float curIllum = 1.8f;
    engine::Color color, color2nd;
    bool lerpColors = false;

    static constexpr float kStartIllum = 1.8f;
    static constexpr const char* kIllumButton = "Illumination More/Less";
    static constexpr const char* kColorButton = "Illumination Color";
    static constexpr const char* kPaintButton = "Car Paint Color";

    void start() override;
    void update() override;
    void on_gui(engine::ImmediateGui& gui) override;

    /// The buttons' actions.
    void ToggleIllumination();
    void ToggleColorCycle();
    void NextPaint();

    static void describe(engine::TypeBuilder<ChangeColors>& type);

    /// Colours count as equal when the squared length of their difference is below 1e-10.
    [[nodiscard]] static bool same_color(const engine::Color& a, const engine::Color& b);

private:
    void fade_glow(float dt);
    void pick_glow_targets();
    void fade_paint(float dt);
};
