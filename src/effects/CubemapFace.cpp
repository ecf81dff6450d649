/*
 * Sets up a cube for a camera to re-project and offers that camera a quad to draw once its own
 * render is done. Create has to run after matCube is set, since the renderer takes the material at
 * that moment. The quad is worked out anew at each call, so a caller steers it just by changing
 * the public fields.
 */
#include "effects/CubemapFace.h"

#include "platform/engine/render/render.h"

void CubemapFace::Create() {
    engine::GameObject& object = engine().create_object("CubemapCube", &transform());
    object.set_layer(game_object().layer());
    object.transform().set_local_position({0.0f, 0.0f, kCubeDistance});
    auto& renderer = object.add_component<engine::MeshRenderer>();
    renderer.primitive = engine::PrimitiveMesh::Cube;
    renderer.set_material(matCube);
    cube = &object.transform();
}

std::optional<engine::ScreenQuad> CubemapFace::overlay_after_render() const {
    if (!renderQuad || !matQuad) return std::nullopt;
    // The quad gets its own copy of the material, so later changes to matQuad do not reach a quad
    // already handed out.
    return engine::ScreenQuad{.material = std::make_shared<const engine::Material>(*matQuad),
                              .pass = renderBlurQuad ? 1 : 0,
                              .inset = renderBlurQuad ? offset : 0.0f};
}

void CubemapFace::describe(engine::TypeBuilder<CubemapFace>& type) {
    type.field("matCube", &CubemapFace::matCube)
        .field("matQuad", &CubemapFace::matQuad)
        .field("renderQuad", &CubemapFace::renderQuad)
        .field("renderBlurQuad", &CubemapFace::renderBlurQuad)
        .field("cube", &CubemapFace::cube)
        .field("offset", &CubemapFace::offset)
        .op("Create", &CubemapFace::Create);
}
