#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine.h"

class CubemapFace;

/// Keeps environment cubemaps of its object's surroundings up to date, a few faces a
/// frame, and publishes them as the global shader textures "_Cube" (as rendered),
/// "_CubeHDR" (encoded high dynamic range) and "_CubeBlurHDR" (blurred, encoded, 128
/// pixels), so that any reflective material picks up the scene around it.
class CubemapController : public engine::Behaviour {
public:
    /// Faces rendered per frame. Any other count from 0 to 6 may be set as a number.
    enum class RefreshRate { Slow = 1, Medium = 2, Fast = 4, VeryFast = 6 };

    bool stopUpdate = false;
    int cubemapSize = 256;
    RefreshRate refreshRate = RefreshRate::Medium;
    float farClip = 100.0f;
    float nearClip = 0.1f;
    engine::RenderingPath renderingPath = engine::RenderingPath::Forward;
    /// −1 uninitialised, 0 gamma, 1 linear: picks the encode pass.
    int colorSpace = -1;
    int cullingMask = engine::kEveryLayer;
    /// Darken the downward face with the shadow pass.
    bool shadowed = false;
    /// Published under all three names while the controller is disabled.
    std::shared_ptr<engine::RenderTexture> blankCubemap;
    /// Shader names; the encode, cube and quad shaders are required.
    std::string antialiasingShader;
    std::string encodeShader;
    std::string cubeShader;
    std::string quadShader;
    std::string blurShader;
    std::string shadowShader;

    std::shared_ptr<engine::Material> aaMat, encodeMat, cubeMat, quadMat, blurMat, shadowMat;
    std::shared_ptr<engine::RenderTexture> cubemapLdr, cubemap, cubemapBlur;
    std::shared_ptr<engine::RenderTexture> rtHdr, rtBlurHdr, rtEncode, rtBlurEncode;
    engine::Ref<engine::Camera> cubemapCamera;
    engine::Ref<engine::Camera> cubemapCameraEncode;
    engine::Ref<CubemapFace> cubemapFace;
    /// Next face to render, 0 to 5 in the engine's cube-face order.
    int faceToRender = 1;
    engine::vec3 lastPos{0.0f};
    int encodeMatPass = 0;

    static constexpr int kBlurCubemapSize = 128;
    static constexpr int kBlurTargetSize = 256;
    static constexpr float kBlurQuadInset = 0.405f;
    /// Drawing order of the encoding camera.
    static constexpr float kEncodeCameraDepth = 24.0f;
    static constexpr int kMinShaderLevel = 30;
    /// Euler angles (degrees) of the face camera for each face.
    static constexpr std::array<engine::vec3, engine::kCubeFaceCount> kFaceAngles{
        engine::vec3{0, 90, 0}, engine::vec3{0, 270, 0}, engine::vec3{270, 0, 0},
        engine::vec3{90, 0, 0}, engine::vec3{0, 0, 0},   engine::vec3{180, 0, 180}};

    void on_enable() override;
    void update() override;
    void on_disable() override;

    static void describe(engine::TypeBuilder<CubemapController>& type);

private:
    /// The log line when this device or setup cannot run the effect; empty when it can.
    [[nodiscard]] std::string_view unsupported_reason() const;
    void create_materials();
    void create_targets();
    void create_face_camera();
    void create_encode_camera();
    void create_cube_targets();
    void publish(const std::shared_ptr<engine::RenderTexture>& ldr, const std::shared_ptr<engine::RenderTexture>& hdr,
                 const std::shared_ptr<engine::RenderTexture>& blur);
    void render_face(int face);
    void render_scene_face(int face);
    void orient_cube(int face);
    void copy_into_face(const std::shared_ptr<engine::RenderTexture>& image,
                        const std::shared_ptr<engine::RenderTexture>& cube, int face);
    void render_blurred_face(int face);
    void release();

    bool created_ = false;
};

template <>
struct engine::FieldTraits<CubemapController::RefreshRate> {
    static constexpr FieldKind kKind = FieldKind::Int;
    static constexpr bool kIsReference = false;
    /// Written as the rate's name, or as a number for an unnamed count.
    static void to_json(CubemapController::RefreshRate v, Json& out, const RefContext*);
    /// "Slow", "Medium", "Fast", "VeryFast" or a count from 0 to 6.
    static void from_json(CubemapController::RefreshRate& v, const Json& j, RefContext*);
    static void remap(CubemapController::RefreshRate&, const RefRemap&) {}
};
