/*
 * Turns a camera's fields and its object's pose into matrices, and maps points between world,
 * viewport and pixels. World points pass through project to device coordinates, then viewport,
 * then pixels; screen_point_to_ray runs the same steps backwards, so a change to one direction
 * must be matched in the other. No result is cached: each call works from the current pose, fields
 * and target size. Rendering is only requested from Graphics, which this camera joins on enable
 * and leaves on disable.
 */
#include "platform/engine/render/internal/camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/core/json.h"
#include "platform/engine/render/internal/graphics.h"

namespace engine {

namespace {

// Keeps the perspective divide finite for points in the camera's own plane.
constexpr float kMinDepth = 1e-6f;

}  // namespace

void Camera::describe(TypeBuilder<Camera>& type) {
    type.base<Behaviour>();
    type.field("field_of_view", &Camera::field_of_view);
    // The raw value is stored, not the result of aspect(), so zero still means following the
    // target after a reload.
    type.field("aspect", &Camera::aspect_);
    type.field("near_clip", &Camera::near_clip);
    type.field("far_clip", &Camera::far_clip);
    type.field("depth", &Camera::depth);
    type.field("culling_mask", &Camera::culling_mask);
    type.field("clear_mode", &Camera::clear_mode);
    type.field("background_color", &Camera::background_color);
    type.field("rendering_path", &Camera::rendering_path);
    type.field("allow_hdr", &Camera::allow_hdr);
    type.field("orthographic", &Camera::orthographic);
    type.field("orthographic_size", &Camera::orthographic_size);
    type.field("target_texture", &Camera::target_texture);
}

int Camera::pixel_width() const {
    return target_texture ? target_texture->width() : engine().service<Graphics>().screen_width();
}

int Camera::pixel_height() const {
    return target_texture ? target_texture->height() : engine().service<Graphics>().screen_height();
}

float Camera::aspect() const {
    if (aspect_ > 0.0f) return aspect_;
    // The casts keep the fraction: 1920 by 1080 gives about 1.78, where integer division would
    // give 1.
    return static_cast<float>(pixel_width()) / static_cast<float>(pixel_height());
}

glm::mat4 Camera::view_matrix() const {
    // Inverse of the rigid pose: R^T and -R^T p.
    const glm::mat4 rotation = glm::mat4_cast(glm::conjugate(transform().rotation()));
    // Translating on the right moves a point by -p before rotating it: an unrotated camera at z =
    // -10 sees the world origin at depth 10.
    return glm::translate(rotation, -transform().position());
}

glm::mat4 Camera::projection_matrix() const {
    const float a = aspect();
    if (orthographic)
        return glm::orthoLH_NO(-orthographic_size * a, orthographic_size * a, -orthographic_size,
                               orthographic_size, near_clip, far_clip);
    // Left-handed because the camera looks along +z.
    return glm::perspectiveLH_NO(glm::radians(field_of_view), a, near_clip, far_clip);
}

vec3 Camera::project(const vec3& world) const {
    const vec3 eye = glm::inverse(transform().rotation()) * (world - transform().position());
    if (orthographic) {
        const float half_h = orthographic_size;
        return {eye.x / (half_h * aspect()), eye.y / half_h, eye.z};
    }
    const float half_h = std::tan(glm::radians(field_of_view) * 0.5f);
    float z = eye.z;
    // The sign survives the clamp, and exactly zero counts as in front.
    if (std::abs(z) < kMinDepth) z = z < 0.0f ? -kMinDepth : kMinDepth;
    // At 60 degrees half_h is about 0.577, so a point 5.77 up at depth 10 lands at y = 1, the top
    // edge. Behind the camera the negative z mirrors x and y, so callers must check the returned
    // depth, which is left unclamped.
    return {eye.x / (z * half_h * aspect()), eye.y / (z * half_h), eye.z};
}

vec3 Camera::world_to_viewport_point(const vec3& world) const {
    const vec3 p = project(world);
    return {p.x * 0.5f + 0.5f, p.y * 0.5f + 0.5f, p.z};
}

vec3 Camera::world_to_screen_point(const vec3& world) const {
    const vec3 v = world_to_viewport_point(world);
    return {v.x * static_cast<float>(pixel_width()), v.y * static_cast<float>(pixel_height()), v.z};
}

Ray Camera::screen_point_to_ray(const vec2& pixel) const {
    // On a 1920-wide target, pixel x 0 gives -1, 960 gives 0 and 1920 gives 1.
    const float nx = pixel.x / static_cast<float>(pixel_width()) * 2.0f - 1.0f;
    const float ny = pixel.y / static_cast<float>(pixel_height()) * 2.0f - 1.0f;
    const quat rotation = transform().rotation();
    const vec3 position = transform().position();
    if (orthographic) {
        // Orthographic rays are parallel: the pixel shifts the origin, not the direction.
        const vec3 offset{nx * orthographic_size * aspect(), ny * orthographic_size, near_clip};
        return {position + rotation * offset, rotation * kForward};
    }
    const float half_h = std::tan(glm::radians(field_of_view) * 0.5f);
    const vec3 through{nx * half_h * aspect(), ny * half_h, 1.0f};
    // `through` has depth 1, so scaling it by near_clip puts the origin on the near plane. It must
    // be scaled before normalizing, since off-centre its length exceeds 1.
    return {position + rotation * (through * near_clip), glm::normalize(rotation * through)};
}

bool Camera::render_to_cubemap(const std::shared_ptr<RenderTexture>& cube, int face_mask) {
    return engine().service<Graphics>().request_cube_face_render(*this, cube, face_mask);
}

bool Camera::render() { return engine().service<Graphics>().request_camera_render(*this); }

void Camera::on_enable() { engine().service<Graphics>().join(*this); }
void Camera::on_disable() { engine().service<Graphics>().leave(*this); }

}  // namespace engine

void engine::FieldTraits<engine::Ray>::to_json(const Ray& r, Json& out, const RefContext* ctx) {
    out = Json::object();
    FieldTraits<vec3>::to_json(r.origin, out["origin"], ctx);
    FieldTraits<vec3>::to_json(r.direction, out["direction"], ctx);
}

void engine::FieldTraits<engine::Ray>::from_json(Ray& r, const Json& j, RefContext* ctx) {
    // Both keys are checked before either is read, so a missing one is reported against the whole
    // value.
    if (!j.is_object() || !j.contains("origin") || !j.contains("direction"))
        detail::throw_type("{\"origin\": [x, y, z], \"direction\": [x, y, z]}", j);
    FieldTraits<vec3>::from_json(r.origin, j["origin"], ctx);
    FieldTraits<vec3>::from_json(r.direction, j["direction"], ctx);
}
