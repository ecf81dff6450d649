#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/engine.h"

/// Drives the scene's volumetric fog volumes: hands every fog material one shared 3D noise
/// texture when the scene starts, then each frame scrolls the noise in real time (so it
/// drifts on while the game is paused) and pushes density, colour, height band, quality
/// and the height feature into each material. Shows a caption box.
class Demo : public engine::Behaviour {
public:
    enum class EColor { White = 0, Brown = 1, LightBlue = 2, LightGreen = 3 };
    enum class EQuality { Medium = 0, High = 1 };
    enum class EFeature { None = 0, Height = 1 };

    float m_FogSpeedX = 0.0f;
    float m_FogSpeedY = 0.5f;
    float m_FogSpeedZ = 0.0f;
    float m_FogDensity = 0.001f;
    EColor m_FogColor = EColor::White;
    EQuality m_FogQuality = EQuality::High;
    EFeature m_FogFeature = EFeature::None;
    float m_FogHeightStart = 0.0f;
    float m_FogHeightEdgeFade = 3.0f;
    /// The fog volumes; each needs a mesh renderer.
    std::vector<engine::Ref<engine::GameObject>> m_FogObjects;
    /// Made when the scene starts.
    std::shared_ptr<engine::NoiseVolume> m_NoiseTexture;
    /// The fog colours, indexed by EColor.
    std::vector<engine::Color> m_ColorLib{engine::Color{1.0f, 1.0f, 1.0f, 1.0f}, engine::Color{0.9f, 1.0f, 0.8f, 1.0f},
                                          engine::Color{0.0f, 0.5f, 1.0f, 1.0f}, engine::Color{0.5f, 1.0f, 0.5f, 1.0f}};

    static constexpr int kNoiseSize = 64;
    static constexpr float kNoiseSmoothness = 16.0f;
    /// The fourth component of "_FogScaleBias": the noise's scale.
    static constexpr float kNoiseScale = 0.0008f;

    void start() override;
    void update() override;
    /// The caption box at the left edge, under the level's top row of readouts (which end
    /// 95 reference pixels down, scaled with the screen); the foot of the screen holds the
    /// banner ad, the corners below the joystick and the ammunition.
    void on_gui(engine::ImmediateGui& gui) override;

    static constexpr float kCaptionWidth = 230.0f;
    static constexpr float kCaptionHeight = 25.0f;
    static constexpr float kCaptionLeft = 10.0f;
    /// Reference pixels from the top of the screen.
    static constexpr float kCaptionTop = 110.0f;

    static void describe(engine::TypeBuilder<Demo>& type);

private:
    /// The fog material of each volume, in `m_FogObjects` order; volumes without a mesh
    /// renderer or material are skipped, with a log line naming them at start.
    [[nodiscard]] std::vector<engine::Material*> fog_materials() const;
    void apply(engine::Material& material, float seconds) const;
};

template <>
struct engine::EnumNames<Demo::EColor> {
    static constexpr std::array<std::string_view, 4> names{"White", "Brown", "LightBlue", "LightGreen"};
};
template <>
struct engine::EnumNames<Demo::EQuality> {
    static constexpr std::array<std::string_view, 2> names{"Medium", "High"};
};
template <>
struct engine::EnumNames<Demo::EFeature> {
    static constexpr std::array<std::string_view, 2> names{"None", "Height"};
};
