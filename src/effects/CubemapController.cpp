/*
 * Renders the surroundings of this object into cube textures, some faces per update, and offers
 * them to shaders as global textures. on_enable() checks the device and builds materials, targets
 * and two helper cameras; on_disable() puts the blank cubemap in their place and releases them.
 * For each face the scene camera fills rtHdr, which the encode camera copies directly into
 * cubemapLdr and, once encoded, into cubemap; a small blurred rendering goes into cubemapBlur.
 * These copies share one camera, one quad material and one CubemapFace companion, so the order of
 * steps and the companion's flags matter.
 */
#include "effects/CubemapController.h"

#include <atomic>

#include "effects/CubemapFace.h"
#include "platform/engine/core/json.h"
#include "platform/engine/render/render.h"

namespace {

// Both tables are read with the same index and must stay in step: index 2 pairs "Fast" with 4
// faces a frame.
constexpr std::array<std::string_view, 4> kRateNames{"Slow", "Medium", "Fast", "VeryFast"};
constexpr std::array<int, 4> kRateCounts{1, 2, 4, 6};

/// Each controller's helper objects carry a number of their own, as the engine's instance
/// numbers would.
int next_instance_number() {
    // One counter serves all controllers, and each helper camera draws its own number: the first
    // controller's two get 1 and 2.
    static std::atomic<int> counter{0};
    return ++counter;
}

// Doubles the axis that the pair of faces belongs to: 0 and 1 stretch x, 2 and 3 stretch y, 4 and
// 5 stretch z.
engine::vec3 cube_scale(int face) {
    if (face <= 1) return {2.0f, 1.0f, 1.0f};
    if (face <= 3) return {1.0f, 2.0f, 1.0f};
    return {1.0f, 1.0f, 2.0f};
}

std::shared_ptr<engine::RenderTexture> make_cube_target(int size) {
    auto cube = std::make_shared<engine::RenderTexture>(size, size, 24, engine::RenderTextureFormat::ARGB32);
    cube->set_cube(true);
    return cube;
}

}  // namespace

// A count without a name is written as a plain number, which from_json() accepts, so every rate in
// range survives a round trip: 4 becomes "Fast", while 3 stays 3.
void engine::FieldTraits<CubemapController::RefreshRate>::to_json(CubemapController::RefreshRate v, Json& out,
                                                                  const RefContext*) {
    for (std::size_t i = 0; i < kRateCounts.size(); ++i)
        if (kRateCounts[i] == static_cast<int>(v)) {
            out = std::string(kRateNames[i]);
            return;
        }
    out = static_cast<int>(v);
}

void engine::FieldTraits<CubemapController::RefreshRate>::from_json(CubemapController::RefreshRate& v, const Json& j,
                                                                    RefContext*) {
    if (j.is_number_integer()) {
        const auto count = j.get<long long>();
        // The range is checked while the count is still a long long, before the cast to the enum
        // could alter a huge number. Zero is valid and makes update() render nothing.
        if (count < 0 || count > kCubeFaceCount)
            throw FieldError("refresh rate " + j.dump() + " is out of range 0..6 faces a frame");
        v = static_cast<CubemapController::RefreshRate>(count);
        return;
    }
    if (!j.is_string()) throw FieldError("expected a refresh rate name or a face count, got " + j.dump());
    const auto name = j.get<std::string>();
    for (std::size_t i = 0; i < kRateNames.size(); ++i)
        if (kRateNames[i] == name) {
            v = static_cast<CubemapController::RefreshRate>(kRateCounts[i]);
            return;
        }
    throw FieldError("unknown refresh rate \"" + name + "\" (one of: Slow, Medium, Fast, VeryFast)");
}

// Gives the first failed requirement, or an empty view when all are met. The antialiasing, blur
// and shadow shaders are not tested, because their steps are optional.
std::string_view CubemapController::unsupported_reason() const {
    const engine::GraphicsCapabilities& device = engine().service<engine::Graphics>().capabilities();
    if (cubeShader.empty() || encodeShader.empty() || quadShader.empty()) return "Not all shaders";
    if (device.shader_level < kMinShaderLevel) return "Not supported Shader Model 3.0";
    if (!device.supports_render_textures) return "Not supported Render Textures";
    if (!device.supports(engine::RenderTextureFormat::ARGBHalf))
        return "Not supported ARGBHalf(Floating-point) Render Textures";
    return {};
}

void CubemapController::on_enable() {
    if (const std::string_view reason = unsupported_reason(); !reason.empty()) {
        engine().log().info(reason);
        // created_ is still false here, so render_face() does nothing and on_disable() has nothing
        // to release.
        set_enabled(false);
        return;
    }
    // The order matters: the cameras are given the targets and materials made in the first two
    // steps, and the cube targets must exist before they are published and bound to cubeMat.
    create_materials();
    create_targets();
    create_face_camera();
    create_encode_camera();
    create_cube_targets();
    publish(cubemapLdr, cubemap, cubemapBlur);
    if (!antialiasingShader.empty()) aaMat = std::make_shared<engine::Material>(antialiasingShader);
    cubeMat->set_texture("_CubeStatic", cubemap);
    // Set last, because render_face() and on_disable() take it to mean that the whole set exists.
    created_ = true;
}

void CubemapController::create_materials() {
    encodeMat = std::make_shared<engine::Material>(encodeShader);
    cubeMat = std::make_shared<engine::Material>(cubeShader);
    quadMat = std::make_shared<engine::Material>(quadShader);
    // A blur or shadow material left null is the sign for the render steps to skip that effect.
    if (!blurShader.empty()) blurMat = std::make_shared<engine::Material>(blurShader);
    if (!shadowShader.empty()) shadowMat = std::make_shared<engine::Material>(shadowShader);
}

void CubemapController::create_targets() {
    using engine::RenderTexture, engine::RenderTextureFormat;
    // Half-float targets keep brightness above 1, which ARGB32 would cut off; that is why each HDR
    // image has a separate target for its encoded form.
    rtHdr = std::make_shared<RenderTexture>(cubemapSize, cubemapSize, 24, RenderTextureFormat::ARGBHalf);
    rtEncode = std::make_shared<RenderTexture>(cubemapSize, cubemapSize, 24, RenderTextureFormat::ARGB32);
    rtBlurHdr = std::make_shared<RenderTexture>(kBlurTargetSize, kBlurTargetSize, 0, RenderTextureFormat::ARGBHalf);
    rtBlurEncode = std::make_shared<RenderTexture>(kBlurTargetSize, kBlurTargetSize, 24, RenderTextureFormat::ARGB32);
}

void CubemapController::create_face_camera() {
    engine::GameObject& object =
        engine().create_object("cubemapCamera_" + std::to_string(next_instance_number()), &transform());
    auto& camera = object.add_component<engine::Camera>();
    // Six square views of 90 degrees, each reaching 45 degrees to either side, meet at their edges
    // and cover every direction.
    camera.field_of_view = 90.0f;
    camera.set_aspect(1.0f);
    camera.background_color = engine::Color{0.0f, 0.0f, 0.0f, 1.0f};
    camera.allow_hdr = true;
    camera.target_texture = rtHdr;
    // Stays disabled because render_scene_face() renders it by hand, once per face.
    camera.set_enabled(false);
    cubemapCamera = &camera;
}

void CubemapController::create_encode_camera() {
    engine::GameObject& object =
        engine().create_object("cubemapCameraRgbm_" + std::to_string(next_instance_number()), &transform());
    object.set_layer(game_object().layer());
    auto& camera = object.add_component<engine::Camera>();
    // The mask has the single bit of this object's layer: layer 8 gives 256. A change of layer
    // after creation does not reach this camera.
    camera.culling_mask = 1 << game_object().layer();
    camera.clear_mode = engine::ClearMode::Nothing;
    camera.field_of_view = 45.0f;
    camera.set_aspect(1.0f);
    camera.rendering_path = engine::RenderingPath::Forward;  // the cheapest path: it draws one cube and a quad
    camera.set_enabled(false);
    camera.target_texture = rtEncode;
    camera.depth = kEncodeCameraDepth;
    cubemapCameraEncode = &camera;
    auto& face = object.add_component<CubemapFace>();
    face.matCube = cubeMat;
    face.matQuad = quadMat;
    face.Create();
    cubemapFace = &face;
}

void CubemapController::create_cube_targets() {
    cubemapLdr = make_cube_target(cubemapSize);
    cubemap = make_cube_target(cubemapSize);
    cubemapBlur = make_cube_target(kBlurCubemapSize);
}

// Global textures have one value for all shaders, so with several controllers the last one to
// publish is the one seen.
void CubemapController::publish(const std::shared_ptr<engine::RenderTexture>& ldr,
                                const std::shared_ptr<engine::RenderTexture>& hdr,
                                const std::shared_ptr<engine::RenderTexture>& blur) {
    engine::Graphics& graphics = engine().service<engine::Graphics>();
    graphics.set_global_texture("_Cube", ldr);
    graphics.set_global_texture("_CubeHDR", hdr);
    graphics.set_global_texture("_CubeBlurHDR", blur);
}

void CubemapController::update() {
    // Any other colour space value leaves encodeMatPass as the scene set it.
    if (colorSpace == 1) encodeMatPass = 1;
    else if (colorSpace == -1 || colorSpace == 0) encodeMatPass = 0;
    const int faces = static_cast<int>(refreshRate);
    if (stopUpdate || faces <= 0) return;
    // faceToRender carries over between updates: with 4 faces a frame, one update renders 0 to 3
    // and the next 4, 5, 0 and 1. A count of 6 refreshes the whole cube each time.
    for (int i = 0; i < faces; ++i) {
        render_face(faceToRender);
        faceToRender = faceToRender >= 5 ? 0 : faceToRender + 1;
    }
}

void CubemapController::render_face(int face) {
    if (!created_) return;
    // rtHdr must hold the finished face before it is copied or encoded. The encoded face must be
    // in `cubemap` before the blurred step, since cubeMat samples that texture.
    render_scene_face(face);
    orient_cube(face);
    copy_into_face(rtHdr, cubemapLdr, face);
    engine::Graphics& graphics = engine().service<engine::Graphics>();
    graphics.blit(rtHdr, rtEncode, *encodeMat, encodeMatPass);
    copy_into_face(rtEncode, cubemap, face);
    render_blurred_face(face);
}

void CubemapController::render_scene_face(int face) {
    engine::Graphics& graphics = engine().service<engine::Graphics>();
    if (engine::Camera* camera = cubemapCamera.get()) {
        // Settings are copied for each face, so a change made during play shows from the next
        // rendered face on.
        camera->far_clip = farClip;
        camera->near_clip = nearClip;
        camera->culling_mask = cullingMask;
        camera->rendering_path = renderingPath;
        // Sets the world rotation: the camera is a child of this object, and a local one would
        // turn the faces along with it.
        camera->transform().set_rotation(engine::quat_from_euler(kFaceAngles[static_cast<std::size_t>(face)]));
        camera->render();
    }
    // Both effects are blitted back into rtHdr, so they appear in the plain and the encoded
    // cubemap alike. The shadow applies to the downward face alone.
    if (aaMat) graphics.blit(rtHdr, rtHdr, *aaMat);
    if (face == static_cast<int>(engine::CubeFace::NegativeY) && shadowed && shadowMat) graphics.blit(rtHdr, rtHdr, *shadowMat);
}

void CubemapController::orient_cube(int face) {
    engine::Transform* cube = cubemapFace ? cubemapFace->cube.get() : nullptr;
    if (!cube) return;
    // The half turn is added to the face's own angles: (0, 90, 0) would become (0, 90, 180).
    cube->set_local_euler_angles(kFaceAngles[static_cast<std::size_t>(face)] + engine::vec3(0.0f, 0.0f, 180.0f));
    cube->set_local_scale(cube_scale(face));
}

void CubemapController::copy_into_face(const std::shared_ptr<engine::RenderTexture>& image,
                                       const std::shared_ptr<engine::RenderTexture>& cube, int face) {
    CubemapFace* companion = cubemapFace.get();
    engine::Camera* camera = cubemapCameraEncode.get();
    if (!companion || !camera) return;
    // Raised for this one render and lowered again, because render_blurred_face() starts with a
    // render that needs the flag off.
    companion->renderQuad = true;
    quadMat->set_texture(engine::Material::kMainTexture, image);
    // The mask picks a single face, 3 giving 8, so the other five keep what they held.
    camera->render_to_cubemap(cube, 1 << face);
    companion->renderQuad = false;
}

void CubemapController::render_blurred_face(int face) {
    CubemapFace* companion = cubemapFace.get();
    engine::Camera* camera = cubemapCameraEncode.get();
    if (!companion || !camera) return;
    engine::Graphics& graphics = engine().service<engine::Graphics>();
    camera->target_texture = rtBlurHdr;
    // Both quad flags are down at this point, unlike in the cubemap renders.
    camera->render();
    if (blurMat) {
        // The blur size shrinks as the target widens: 1.66 / 128 is about 0.013, and twice the
        // width gives half of that.
        blurMat->set_float("blurSize", 1.66f / static_cast<float>(rtBlurHdr->width()));
        // Each blit works on the result of the one before, so two rounds of both passes add up to
        // a stronger blur than one.
        for (int round = 0; round < 2; ++round) {
            graphics.blit(rtBlurHdr, rtBlurHdr, *blurMat, 0);
            graphics.blit(rtBlurHdr, rtBlurHdr, *blurMat, 1);
        }
    }
    // Runs with or without a blur material; lacking one, cubemapBlur gets the small image
    // unblurred.
    graphics.blit(rtBlurHdr, rtBlurEncode, *encodeMat, encodeMatPass);
    quadMat->set_texture(engine::Material::kMainTexture, rtBlurEncode);
    companion->offset = kBlurQuadInset;
    companion->renderBlurQuad = true;
    companion->renderQuad = true;
    camera->render_to_cubemap(cubemapBlur, 1 << face);
    // Lowered again so that the next face begins with a plain render.
    companion->renderQuad = false;
    companion->renderBlurQuad = false;
}

void CubemapController::on_disable() {
    // The globals are switched first, so shaders are no longer given the cubemaps about to be
    // dropped. This happens even if nothing was ever created.
    publish(blankCubemap, blankCubemap, blankCubemap);
    if (created_) release();
}

void CubemapController::release() {
    rtHdr.reset();
    rtEncode.reset();
    rtBlurHdr.reset();
    rtBlurEncode.reset();
    // The cube is reached through the companion, which sits on the encode camera's object, so it
    // has to go before that object does.
    if (engine::Transform* cube = cubemapFace ? cubemapFace->cube.get() : nullptr) engine().destroy(cube->game_object());
    if (engine::Camera* camera = cubemapCamera.get()) engine().destroy(camera->game_object());
    if (engine::Camera* camera = cubemapCameraEncode.get()) engine().destroy(camera->game_object());
    cubemapCamera = nullptr;
    cubemapCameraEncode = nullptr;
    cubemapFace = nullptr;
    cubemapLdr.reset();
    cubemap.reset();
    cubemapBlur.reset();
    aaMat.reset();
    encodeMat.reset();
    cubeMat.reset();
    quadMat.reset();
    blurMat.reset();
    shadowMat.reset();
    // Lets a later on_enable() build a fresh set. faceToRender is not reset, so rendering resumes
    // at the face where it stopped.
    created_ = false;
}

// Exposes the settings and the two progress values, faceToRender and encodeMatPass. The helper
// objects, materials and targets are left out, as on_enable() makes them anew.
void CubemapController::describe(engine::TypeBuilder<CubemapController>& type) {
    type.base<engine::Behaviour>();
    type.field("stopUpdate", &CubemapController::stopUpdate)
        .field("cubemapSize", &CubemapController::cubemapSize)
        .field("refreshRate", &CubemapController::refreshRate)
        .field("farClip", &CubemapController::farClip)
        .field("nearClip", &CubemapController::nearClip)
        .field("renderingPath", &CubemapController::renderingPath)
        .field("colorSpace", &CubemapController::colorSpace)
        .field("cullingMask", &CubemapController::cullingMask)
        .field("shadowed", &CubemapController::shadowed)
        .field("blankCubemap", &CubemapController::blankCubemap)
        .field("antialiasingShader", &CubemapController::antialiasingShader)
        .field("encodeShader", &CubemapController::encodeShader)
        .field("cubeShader", &CubemapController::cubeShader)
        .field("quadShader", &CubemapController::quadShader)
        .field("blurShader", &CubemapController::blurShader)
        .field("shadowShader", &CubemapController::shadowShader)
        .field("faceToRender", &CubemapController::faceToRender)
        .field("encodeMatPass", &CubemapController::encodeMatPass);
}
