/*
 * Keeps a set of fog materials in step with the settings of one component. The noise volume is
 * built and bound once at start, while every other setting is written again each frame through
 * apply, so a changed field shows in the next update. Both steps find their materials through
 * fog_materials.
 */
#include "effects/Demo.h"

#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"

// The list is rebuilt at each call, so a replaced renderer or material is picked up without any
// bookkeeping. The pointers do not own the materials and are meant for immediate use.
std::vector<engine::Material*> Demo::fog_materials() const {
    std::vector<engine::Material*> out;
    out.reserve(m_FogObjects.size());
    for (const engine::Ref<engine::GameObject>& object : m_FogObjects) {
        const engine::MeshRenderer* renderer = object ? object->get_component<engine::MeshRenderer>() : nullptr;
        if (engine::Material* material = renderer ? renderer->material().get() : nullptr) out.push_back(material);
    }
    return out;
}

void Demo::start() {
    for (const engine::Ref<engine::GameObject>& object : m_FogObjects)
        if (!object || !object->get_component<engine::MeshRenderer>() ||
            !object->get_component<engine::MeshRenderer>()->material())
            engine().log().warning("FOG: \"" + (object ? object->path() : std::string("(missing)")) + "\" of \"" +
                                   game_object().path() + "\" has no mesh renderer with a material; it gets no fog");
    m_NoiseTexture = std::make_shared<engine::NoiseVolume>(kNoiseSize, kNoiseSmoothness);
    for (engine::Material* material : fog_materials()) material->set_texture("_FogNoiseTex", m_NoiseTexture->texture());
}

void Demo::update() {
    const auto seconds = static_cast<float>(engine().time().real_time_since_start());
    for (engine::Material* material : fog_materials()) apply(*material, seconds);
}

void Demo::apply(engine::Material& material, float t) const {
    // The offset comes from total time, not from a running sum: at speed 0.5 it is 5 after 10
    // seconds. Changing a speed therefore moves the noise at once to where the new speed would
    // have brought it.
    material.set_vector("_FogScaleBias", {m_FogSpeedX * t, m_FogSpeedY * t, m_FogSpeedZ * t, kNoiseScale});
    material.set_float("_FogDensity", m_FogDensity);
    // A negative enum value turns into a huge index in the cast, so this one test covers both
    // ends; out of range, the material keeps its colour.
    if (const auto color = static_cast<std::size_t>(m_FogColor); color < m_ColorLib.size())
        material.set_color("_FogColor", m_ColorLib[color]);
    material.set_float("_FogHeightStart", m_FogHeightStart);
    material.set_float("_FogHeightWidth", m_FogHeightEdgeFade);
    // The two quality keywords exclude each other, so each branch also clears the other one when
    // the quality is switched at run time.
    if (m_FogQuality == EQuality::High) {
        material.disable_keyword("DVF_MEDIUM");
        material.enable_keyword("DVF_HIGH");
    } else if (m_FogQuality == EQuality::Medium) {
        material.enable_keyword("DVF_MEDIUM");
        material.disable_keyword("DVF_HIGH");
    }
    if (m_FogFeature == EFeature::Height) material.enable_keyword("DVF_HEIGHT_BASED");
    else if (m_FogFeature == EFeature::None) material.disable_keyword("DVF_HEIGHT_BASED");
}

void Demo::on_gui(engine::ImmediateGui& gui) {
    const auto& graphics = engine().service<engine::Graphics>();
    const engine::vec2 screen{static_cast<float>(graphics.screen_width()), static_cast<float>(graphics.screen_height())};
    // Only the top follows the screen scale: at scale 2 the box starts at 220 pixels but is still
    // 230 by 25.
    const float top = kCaptionTop * engine::Graphics::reference_scale(screen);
    gui.box({kCaptionLeft, top, kCaptionWidth, kCaptionHeight}, "Dynamic Volumetric Fog Demo");
}

void Demo::describe(engine::TypeBuilder<Demo>& type) {
    type.base<engine::Behaviour>();
    type.field("m_FogSpeedX", &Demo::m_FogSpeedX)
        .field("m_FogSpeedY", &Demo::m_FogSpeedY)
        .field("m_FogSpeedZ", &Demo::m_FogSpeedZ)
        .field("m_FogDensity", &Demo::m_FogDensity)
        .field("m_FogColor", &Demo::m_FogColor)
        .field("m_FogQuality", &Demo::m_FogQuality)
        .field("m_FogFeature", &Demo::m_FogFeature)
        .field("m_FogHeightStart", &Demo::m_FogHeightStart)
        .field("m_FogHeightEdgeFade", &Demo::m_FogHeightEdgeFade)
        .field("m_FogObjects", &Demo::m_FogObjects)
        .field("m_ColorLib", &Demo::m_ColorLib);
}
