#pragma once

#include <array>
#include <string_view>

#include "platform/engine/render/internal/camera.h"
#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

template <>
struct EnumNames<LightType> {
    static constexpr std::array<std::string_view, 3> names{"directional", "point", "spot"};
};
template <>
struct EnumNames<LightShadows> {
    static constexpr std::array<std::string_view, 3> names{"none", "hard", "soft"};
};

/// A light source at its object's position, shining along the object's forward axis
/// (directional and spot). Enabled lights are listed by Graphics::lights().
class Light : public Behaviour {
public:
    LightType type = LightType::Point;
    Color color;
    /// Multiplies `color`; 1 is the plain colour.
    float intensity = 1.0f;
    /// World units a point or spot light reaches.
    float range = 10.0f;
    /// Full cone angle of a spot light in degrees.
    float spot_angle = 30.0f;
    LightShadows shadows = LightShadows::None;
    /// 0..1, how dark the shadows are.
    float shadow_strength = 1.0f;
    /// Layers lit, a bit per layer.
    int culling_mask = kEveryLayer;

    static void describe(TypeBuilder<Light>& type);

    /// The world direction the light shines in (its object's forward axis).
    [[nodiscard]] vec3 direction() const;

    void on_enable() override;
    void on_disable() override;
};

}  // namespace engine
