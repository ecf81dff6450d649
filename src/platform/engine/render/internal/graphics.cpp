/*
 * Keeps the per-engine state that a renderer reads: lists of enabled components, shared shader
 * textures, debug rays and render-to-texture requests. Components enter and leave the lists
 * through join and leave, and the lists stay sorted by serial. During a frame the request
 * functions copy what they need from the camera or material into queues, so later changes to
 * either don't alter a queued request. At the end of the frame the targets are marked rendered and
 * the pending queue becomes the list returned by render_requests(), while a run that draws no
 * targets skips that queue.
 */
#include "platform/engine/render/internal/graphics.h"

#include <algorithm>
#include <cassert>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/assets/internal/asset_library.h"
#include "platform/engine/assets/internal/model_loader.h"
#include "platform/engine/physics/internal/collider.h"
#include "platform/engine/render/internal/body_model.h"
#include "platform/minimap.h"
#include "platform/engine/core/internal/engine.h"
#include "platform/engine/render/internal/light.h"
#include "platform/engine/render/internal/material.h"
#include "platform/engine/render/internal/mesh_renderer.h"
#include "platform/engine/render/internal/particle_system.h"
#include "platform/engine/render/internal/scene_fog.h"
#include "platform/engine/render/internal/terrain_material.h"
#include "platform/engine/render/internal/trail_renderer.h"

namespace engine {

// Every format fails without render texture support. Both floating-point formats, ARGBFloat
// included, depend on the one supports_half_float flag.
bool GraphicsCapabilities::supports(RenderTextureFormat format) const {
    if (!supports_render_textures) return false;
    switch (format) {
        case RenderTextureFormat::ARGBHalf:
        case RenderTextureFormat::ARGBFloat: return supports_half_float;
        case RenderTextureFormat::ARGB32:
        case RenderTextureFormat::Depth: return true;
    }
    return false;
}

namespace {

/// Keeps a list in creation order (by serial) when a component re-enables.
template <class T>
void insert_in_order(std::vector<T*>& list, T& item) {
    // The binary search needs the list already sorted by serial. With serials 3, 7, 9 and an item
    // of serial 5, it stops at 7 and the insert gives 3, 5, 7, 9.
    const auto at = std::lower_bound(list.begin(), list.end(), item.serial(),
                                     [](const T* c, std::uint64_t serial) { return c->serial() < serial; });
    // Joining twice leaves the list unchanged, so a component is never listed, and so never drawn,
    // twice.
    if (at != list.end() && *at == &item) return;
    list.insert(at, &item);
}

}  // namespace

void Graphics::join(Camera& camera) { insert_in_order(cameras_, camera); }
// std::erase does nothing when the pointer isn't listed and keeps the order of the rest, which the
// binary search in insert_in_order relies on. The other leave overloads work the same way.
void Graphics::leave(Camera& camera) { std::erase(cameras_, &camera); }
void Graphics::join(MeshRenderer& renderer) { insert_in_order(renderers_, renderer); }
void Graphics::leave(MeshRenderer& renderer) { std::erase(renderers_, &renderer); }
void Graphics::join(Light& light) { insert_in_order(lights_, light); }
void Graphics::leave(Light& light) { std::erase(lights_, &light); }
void Graphics::join(ParticleSystem& system) { insert_in_order(particle_systems_, system); }
void Graphics::leave(ParticleSystem& system) { std::erase(particle_systems_, &system); }
void Graphics::join(TrailRenderer& trail) { insert_in_order(trails_, trail); }
void Graphics::leave(TrailRenderer& trail) { std::erase(trails_, &trail); }
void Graphics::join(TerrainCollider& terrain) { insert_in_order(terrains_, terrain); }
void Graphics::leave(TerrainCollider& terrain) { std::erase(terrains_, &terrain); }
void Graphics::join(BodyModel& body) { insert_in_order(bodies_, body); }
void Graphics::leave(BodyModel& body) { std::erase(bodies_, &body); }
void Graphics::join(Minimap& minimap) { insert_in_order(minimaps_, minimap); }
void Graphics::leave(Minimap& minimap) { std::erase(minimaps_, &minimap); }

void Graphics::set_screen_size(int width, int height) {
    assert(width > 0 && height > 0 && "screen size must be positive");
    screen_width_ = width;
    screen_height_ = height;
}

// Depth plays no part here: the list is in creation order, so the oldest tagged camera wins.
Camera* Graphics::main_camera() const {
    for (Camera* c : cameras_)
        if (c->game_object().compare_tag(kMainCameraTag)) return c;
    return cameras_.empty() ? nullptr : cameras_.front();
}

std::vector<Camera*> Graphics::cameras() const {
    std::vector<Camera*> sorted = cameras_;
    // Sorting works on a copy because cameras_ itself must stay in serial order for join.
    // Stability makes creation order break ties: cameras created with depths 1, 0, 1 come out as
    // second, first, third.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return sorted;
}

namespace {

// Stores, replaces or removes the texture under one name. Both kinds share the map, so setting a
// render texture replaces an image of the same name, and a null of either kind removes whatever is
// held. The name is copied into a std::string only when a new entry is made.
template <class T>
void set_shader_texture(std::map<std::string, ShaderTexture, std::less<>>& map, std::string_view name,
                        std::shared_ptr<T> texture) {
    const auto it = map.find(name);
    if (!texture) {
        if (it != map.end()) map.erase(it);
    } else if (it != map.end()) {
        it->second = std::move(texture);
    } else {
        map.emplace(std::string(name), std::move(texture));
    }
}

template <class T>
std::shared_ptr<T> get_shader_texture(const std::map<std::string, ShaderTexture, std::less<>>& map,
                                      std::string_view name) {
    const auto it = map.find(name);
    if (it == map.end()) return nullptr;
    // get_if yields null when the entry holds the other kind of texture, so asking for the wrong
    // kind reads as unset.
    const auto* held = std::get_if<std::shared_ptr<T>>(&it->second);
    return held ? *held : nullptr;
}

}  // namespace

void Graphics::set_global_texture(std::string_view name, std::shared_ptr<Texture> texture) {
    set_shader_texture(global_textures_, name, std::move(texture));
}

void Graphics::set_global_texture(std::string_view name, std::shared_ptr<RenderTexture> texture) {
    set_shader_texture(global_textures_, name, std::move(texture));
}

std::shared_ptr<Texture> Graphics::global_texture(std::string_view name) const {
    return get_shader_texture<Texture>(global_textures_, name);
}

std::shared_ptr<RenderTexture> Graphics::global_render_texture(std::string_view name) const {
    return get_shader_texture<RenderTexture>(global_textures_, name);
}

void Graphics::draw_debug_ray(const vec3& origin, const vec3& direction, const Color& color, double duration) {
    const Time& time = engine_.time();
    // A negative duration counts as zero. A ray drawn at time 10.0 for 2 seconds expires at 12.0;
    // the frame number is kept so that end_frame can spare a ray in the frame it was drawn.
    debug_rays_.push_back({origin, direction, color, time.time() + std::max(0.0, duration), time.frame_count()});
    ++debug_rays_drawn_;
}

bool Graphics::request_cube_face_render(const Camera& camera, const std::shared_ptr<RenderTexture>& cube,
                                        int face_mask) {
    assert(cube && cube->is_cube() && "cube face renders need a cube render texture");
    // The mask 5 (bits 0 and 2) asks for two faces and passes, while 0 and 64 (bit 6) both fail.
    assert(face_mask > 0 && (face_mask & ~kAllCubeFaces) == 0 && "face mask must name cube faces (bits 0..5)");
    if (!capabilities_.supports_render_textures) return false;
    // This entry is queued even when no renderer draws targets, because
    // complete_cube_face_requests uses it to mark the faces and count the request.
    cube_requests_.push_back({cube, face_mask, camera.transform().position(), camera.near_clip, camera.far_clip,
                              camera.culling_mask, camera.clear_mode, camera.background_color});
    // The second, fuller request is built only when something will draw it, which spares other
    // runs the snapshot and the search for an overlay.
    if (renders_targets_) {
        RenderRequest r;
        r.kind = RenderRequestKind::CubeFaces;
        r.target = cube;
        r.face_mask = face_mask;
        r.view = view_snapshot(camera, true);
        r.overlay = overlay_of(camera);
        pending_requests_.push_back(std::move(r));
    }
    return true;
}

// Copies the camera's state at the time of the call. With `carried`, it also records the world
// matrix of each mesh renderer on the camera's object and its children, so these keep the pose
// they had when asked, even if the object moves before drawing. The braced values must follow the
// field order of ViewSnapshot.
ViewSnapshot view_snapshot(const Camera& camera, bool carried) {
    const Transform& t = camera.transform();
    ViewSnapshot v{camera.view_matrix(), camera.projection_matrix(), t.position(), t.right(), t.up(), camera.culling_mask,
                   camera.clear_mode, camera.background_color, camera.near_clip, camera.far_clip, {}, {}, 0.0f};
    if (carried)
        for (const MeshRenderer* r : camera.game_object().get_components_in_children<MeshRenderer>())
            v.carried.push_back({r, r->transform().local_to_world()});
    return v;
}

// Starts from a copy of `like`, so culling mask, clear settings, clip distances and carried
// renderers stay as they were; only the matrices, position and axes are replaced.
ViewSnapshot cube_face_view(const ViewSnapshot& like, vec3 position, CubeFace face) {
    // The face cameras' own orientations: each image is upright as the face camera sees it.
    static constexpr vec3 kFaceAngles[kCubeFaceCount] = {{0, 90, 0}, {0, 270, 0}, {270, 0, 0},
                                                         {90, 0, 0}, {0, 0, 0},   {180, 0, 180}};
    // The face's integer value indexes the table, so the rows must follow the order of CubeFace:
    // value 1 takes {0, 270, 0}.
    const quat rotation = quat_from_euler(kFaceAngles[static_cast<int>(face)]);
    ViewSnapshot v = like;
    // The view matrix is the inverse of the face camera's placement. A world point is first
    // shifted by -position and then turned by the conjugate, which undoes a unit rotation, so a
    // point at `position` lands on the origin.
    v.view = glm::translate(glm::mat4_cast(glm::conjugate(rotation)), -position);
    // A square 90 degree view covers one face of a cube exactly, so six of them meet at their
    // edges without gaps or overlap. LH_NO means left-handed with clip depth from -1 to 1.
    v.projection = glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, like.near_clip, like.far_clip);
    v.position = position;
    v.right = rotation * kRight;
    v.up = rotation * kUp;
    return v;
}

// Asks the object's CameraOverlay components in turn and takes the first quad offered; later ones
// aren't asked.
std::optional<ScreenQuad> Graphics::overlay_of(const Camera& camera) {
    for (const CameraOverlay* overlay : camera.game_object().get_components<CameraOverlay>())
        if (auto quad = overlay->overlay_after_render()) return quad;
    return std::nullopt;
}

bool Graphics::request_camera_render(const Camera& camera) {
    assert(camera.target_texture && !camera.target_texture->is_cube() && "a camera render needs a flat target texture");
    if (!capabilities_.supports_render_textures) return false;
    // With no renderer nothing is queued, so complete_render_requests would never reach this
    // target. It is marked here, during the call, and not at the end of the frame.
    if (!renders_targets_) {
        camera.target_texture->mark_rendered();
        return true;
    }
    RenderRequest r;
    r.kind = RenderRequestKind::Camera;
    r.target = camera.target_texture;
    // The snapshot is taken now, so moving the camera later in the frame doesn't change this
    // request.
    r.view = view_snapshot(camera, true);
    r.overlay = overlay_of(camera);
    pending_requests_.push_back(std::move(r));
    return true;
}

bool Graphics::blit(const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& target,
                    const Material& material, int pass) {
    assert(source && target && !target->is_cube() && "a blit needs a source and a flat target");
    if (!capabilities_.supports_render_textures) return false;
    if (!renders_targets_) {
        target->mark_rendered();
        return true;
    }
    RenderRequest r;
    r.kind = RenderRequestKind::Blit;
    r.target = target;
    r.source = source;
    // The request owns a copy of the material, so the caller may change its properties between
    // blits in one frame. Textures are held by shared pointer, so the copy refers to the same
    // images.
    r.material = std::make_shared<const Material>(material);
    r.pass = pass;
    pending_requests_.push_back(std::move(r));
    return true;
}

void Graphics::complete_render_requests() {
    // Cube face entries are skipped because complete_cube_face_requests marks those targets from
    // its own queue, using their face masks.
    for (const RenderRequest& r : pending_requests_)
        if (r.kind != RenderRequestKind::CubeFaces) r.target->mark_rendered();
    // The swap publishes this frame's requests through render_requests() and moves the previous
    // frame's list into pending, where the clear drops it along with its references to textures
    // and materials. Each published list therefore lasts until the next frame ends.
    frame_requests_.swap(pending_requests_);
    pending_requests_.clear();
}

// Marks only the faces each request named, and adds to the running total before the queue is
// emptied.
void Graphics::complete_cube_face_requests() {
    for (const CubeFaceRequest& r : cube_requests_) r.target->mark_rendered(r.face_mask);
    cube_requests_completed_ += cube_requests_.size();
    cube_requests_.clear();
}

// Particles advance by the frame's delta, while trails are given the absolute game time.
void Graphics::animate(double delta) {
    const auto seconds = static_cast<float>(delta);
    for (ParticleSystem* p : particle_systems_) p->simulate(seconds);
    const double now = engine_.time().time();
    for (TrailRenderer* t : trails_) t->record(now);
}

void Graphics::end_frame() {
    const Time& time = engine_.time();
    // A ray lives through the frame it was drawn in, so the window sees it at least once.
    std::erase_if(debug_rays_, [&time](const DebugRay& r) {
        // Both conditions must hold. A zero-duration ray drawn in frame 7 has already expired when
        // that frame ends, but 7 < 7 is false, so it stays; it goes at the end of frame 8.
        return r.frame < time.frame_count() && time.time() >= r.expires_at;
    });
    // The renderer draws the frame's requests after the frame; they count as rendered when
    // the frame ends, windowed or not, so the game sees them done from the next frame.
    complete_cube_face_requests();
    complete_render_requests();
}

void register_rendering_types() {
    TypeRegistry& types = type_registry();
    types.add<Camera>("Camera");
    types.add<MeshRenderer>("MeshRenderer");
    types.add<Light>("Light");
    types.add<ParticleSystem>("ParticleSystem");
    types.add<TrailRenderer>("TrailRenderer");
    types.add<BodyModel>("BodyModel");
    types.add<TerrainMaterial>("TerrainMaterial");
    types.add<SceneFog>("SceneFog");
    // Materials need the library as well as their data, because their texture entries are
    // references resolved through it. Render textures, registered below, are built from their data
    // alone.
    AssetLibrary::register_kind(Material::kKind, "materials", [](const AssetLibrary::Source& source) {
        return std::static_pointer_cast<Asset>(Material::from_json(source.data, source.library));
    });
    register_model_asset();
    AssetLibrary::register_kind(RenderTexture::kKind, "render_textures", [](const AssetLibrary::Source& source) {
        return std::static_pointer_cast<Asset>(RenderTexture::from_json(source.data));
    });
}

}  // namespace engine
