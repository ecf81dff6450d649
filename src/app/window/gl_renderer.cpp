/*
 * Draws one frame of the engine's scene with OpenGL into whichever framebuffer is bound. A frame
 * first advances the creatures and models, then draws the views that go into render targets, then
 * the cameras that have no target texture. For each view the opaque meshes and creature parts are
 * gathered into one shared, distance-sorted list, which both the shadow pass and the colour pass
 * read, so gathering has to come before either. Opaque things, terrain and sky follow, and blended
 * meshes, particles, trails and debug lines come last. GPU copies and per-object state live in
 * caches marked with the frame number and swept at the end of the frame.
 */
#include "app/window/gl_renderer.h"

#include "app/window/gl_api.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "app/window/detail_noise.h"
#include "app/window/effect_material_renderer.h"
#include "app/window/gl_program.h"
#include "app/window/mesh_cache.h"
#include "app/window/model_renderer.h"
#include "app/window/procedural_animation.h"
#include "app/window/render_target_renderer.h"
#include "app/window/shadow_map.h"
#include "app/window/sky_renderer.h"
#include "app/window/terrain_mesh.h"
#include "platform/engine.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/render/render.h"
#include "platform/engine/physics/physics.h"

namespace app {

namespace {

/// Texels across the sun's shadow map, and metres round the camera it covers.
constexpr int kShadowMapSize = 1024;
constexpr float kShadowRadius = 30.0f;
/// Texture units: a mesh's own texture, the detail noise, the shadow map.
constexpr int kDetailUnit = 1;
constexpr int kShadowUnit = 2;
/// Metres from a creature's root within which its parts lie, for culling.
constexpr float kCreatureReach = 6.0f;

engine::vec4 rgba(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }
engine::vec3 rgb(const engine::Color& c, float scale = 1.0f) { return engine::vec3(c.r, c.g, c.b) * scale; }

bool drawable(const engine::Component& c) { return c.is_active_and_enabled(); }

/// The rendering model; render() draws no scene before the engine has one.
const engine::Graphics& graphics_of(const engine::Engine& engine) { return *engine.find_service<engine::Graphics>(); }

// The hash of the root's name picks the palette entry, so the parts of one creature agree and
// creatures of the same name look alike. The role then scales it: a leg on the first entry becomes
// (0.368, 0.464, 0.24).
engine::vec4 part_color(const engine::GameObject& root, PartRole role) {
    static constexpr engine::vec3 kPalette[] = {
        {0.46f, 0.58f, 0.30f}, {0.62f, 0.50f, 0.32f}, {0.40f, 0.54f, 0.42f}, {0.68f, 0.58f, 0.36f}};
    const std::size_t pick = std::hash<std::string>{}(root.name()) % std::size(kPalette);
    float shade = 1.0f;
    if (role == PartRole::Head) shade = 1.12f;
    if (role == PartRole::Leg || role == PartRole::Arm) shade = 0.8f;
    if (role == PartRole::Tail) shade = 0.92f;
    return {kPalette[pick] * shade, 1.0f};
}

/// The primitive and world matrix that stand for a collider's shape; false for shapes
/// that are not body parts.
bool part_shape(const engine::Collider& collider, engine::PrimitiveMesh& mesh, glm::mat4& world, float& half_height) {
    // Each branch maps a primitive mesh onto the collider: scaled to the collider's size first,
    // moved to its centre next, then carried into the world. half_height is the distance from the
    // primitive's middle to its top in its own units, from which gather_creatures finds the joint
    // of a limb.
    const engine::Transform& t = collider.game_object().transform();
    if (const auto* box = dynamic_cast<const engine::BoxCollider*>(&collider)) {
        mesh = engine::PrimitiveMesh::Cube;
        world = t.local_to_world() * glm::translate(glm::mat4(1.0f), box->center) * glm::scale(glm::mat4(1.0f), box->size);
        half_height = 0.5f;
        return true;
    }
    if (const auto* sphere = dynamic_cast<const engine::SphereCollider*>(&collider)) {
        const engine::vec3 s = t.lossy_scale();
        // A sphere stays round under uneven scale by taking the largest axis, with the sign
        // dropped for mirrored objects: radius 0.5 under scale (1, -2, 1) gives a diameter of 2.
        const float d = 2.0f * sphere->radius * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
        mesh = engine::PrimitiveMesh::Sphere;
        // Built from position and rotation instead of local_to_world(), which would bring the
        // uneven scale back in.
        world = glm::translate(glm::mat4(1.0f), t.transform_point(sphere->center)) * glm::mat4_cast(t.rotation()) *
                glm::scale(glm::mat4(1.0f), engine::vec3(d));
        half_height = 0.5f;
        return true;
    }
    if (const auto* capsule = dynamic_cast<const engine::CapsuleCollider*>(&collider)) {
        // The capsule mesh stands along Y, so direction 1 needs no turn; 0 lays it along X and 2
        // along Z.
        glm::mat4 axis(1.0f);
        if (capsule->direction == 0) axis = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), engine::kForward);
        if (capsule->direction == 2) axis = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), engine::kRight);
        // The height includes the round ends, so it can't be less than the diameter: radius 0.5
        // with height 0.6 is drawn 1.0 high. The mesh reaches from -1 to 1 along Y, hence the
        // scale of half the height below.
        const float height = std::max(capsule->height, 2.0f * capsule->radius);
        mesh = engine::PrimitiveMesh::Capsule;
        world = t.local_to_world() * glm::translate(glm::mat4(1.0f), capsule->center) * axis *
                glm::scale(glm::mat4(1.0f), {2.0f * capsule->radius, height * 0.5f, 2.0f * capsule->radius});
        half_height = 1.0f;
        return true;
    }
    return false;
}

// True for a part that the simulation moves by itself, such as a loose limb. A dynamic body on an
// object without a parent doesn't count, so a creature whose root is driven by physics still has
// its parts animated.
bool under_physics(const engine::Collider& collider) {
    const engine::RigidBody* body = collider.attached_rigid_body();
    return body && !body->is_kinematic && body->game_object().transform().parent() != nullptr;
}

/// World bounding sphere of a mesh's local sphere under `model`.
void world_sphere(const GpuMesh& gpu, const glm::mat4& model, engine::vec3& centre, float& radius) {
    centre = engine::vec3(model * engine::vec4(gpu.centre, 1.0f));
    // The lengths of the first three columns are the scales along the mesh's axes. Taking the
    // largest keeps the sphere round the whole mesh: radius 1 under scale (1, 3, 2) becomes 3.
    const float scale = std::max({glm::length(engine::vec3(model[0])), glm::length(engine::vec3(model[1])),
                                  glm::length(engine::vec3(model[2]))});
    radius = gpu.radius * scale;
}

// The numbers are what the programs receive as u_fog_mode and in LightingFeatures, so they must
// agree with the shaders. 0 means no fog and is also the answer for a mode outside the enum.
int fog_mode(const engine::AmbientSettings& ambient) {
    if (!ambient.fog) return 0;
    switch (ambient.fog_mode) {
        case engine::FogMode::Linear: return 1;
        case engine::FogMode::Exponential: return 2;
        case engine::FogMode::ExponentialSquared: return 3;
    }
    return 0;
}

}  // namespace

// Builds the parts in order and returns null at the first failure, with the half-built renderer
// cleaned up by its destructor; that is why the destructor has to cope with members not yet set. A
// GL context must be current.
std::unique_ptr<GlRenderer> GlRenderer::create(std::string& error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer);
    r->lit_ = make_program(lit_shader_sources(), "scene", error);
    if (!r->lit_) return nullptr;
    r->terrain_ = make_program(terrain_shader_sources(), "terrain", error);
    if (!r->terrain_) return nullptr;
    r->sky_ = SkyRenderer::create(error);
    if (!r->sky_) return nullptr;
    r->shadow_ = ShadowMap::create(kShadowMapSize, error);
    if (!r->shadow_) return nullptr;
    r->targets_ = RenderTargetRenderer::create(error);
    if (!r->targets_) return nullptr;
    // The callback keeps a plain pointer to the renderer. It stays valid because handing the
    // unique_ptr to the caller moves the pointer and not the object. targets_ must exist before
    // this point, since the effect renderer is given a reference to it.
    GlRenderer* self = r.get();
    r->effects_ = EffectMaterialRenderer::create(
        *r->targets_, [self](const std::shared_ptr<engine::Texture>& t) { return self->texture_id(t); }, error);
    if (!r->effects_) return nullptr;
    // The noise is kept in memory as well as uploaded, because build_terrain_mesh reads it again
    // whenever a terrain mesh is rebuilt.
    r->detail_noise_ = make_detail_noise(256, 1);
    const Image8& noise = r->detail_noise_;
    glGenTextures(1, &r->detail_texture_);
    glBindTexture(GL_TEXTURE_2D, r->detail_texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, noise.width, noise.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, noise.rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    // Nearest mip level, filtered within it: blending two levels doubles the software
    // driver's cost of every ground pixel for a difference no one sees in grain.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    r->meshes_ = std::make_unique<MeshCache>();
    r->models_ = ModelRenderer::create(error);
    if (!r->models_) return nullptr;
    r->dynamic_ = std::make_unique<GpuMesh>();
    return r;
}

// Needs the GL context still current. dynamic_ is the last thing create() makes, so it is null
// after a failed create().
GlRenderer::~GlRenderer() {
    if (dynamic_) MeshCache::release(*dynamic_);
    for (auto& [key, entry] : textures_) glDeleteTextures(1, &entry.id);
    if (detail_texture_) glDeleteTextures(1, &detail_texture_);
}

// Returns the GL name for an engine texture, uploading it on first use and again when its revision
// changes. Null or empty textures give 0, which draw_gpu takes as untextured. An upload binds to
// whichever texture unit is active, so callers should leave unit 0 active during drawing.
unsigned GlRenderer::texture_id(const std::shared_ptr<engine::Texture>& texture) {
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return 0;
    TextureEntry& entry = textures_[texture.get()];
    // The cache is keyed by address, and a new texture may be allocated where a freed one lay. The
    // expired check catches that case even when the revisions happen to match; the GL name is then
    // reused for the new pixels.
    if (entry.id && !entry.texture.expired() && entry.revision == texture->revision()) return entry.id;
    if (!entry.id) glGenTextures(1, &entry.id);
    entry.texture = texture;
    entry.revision = texture->revision();
    glBindTexture(GL_TEXTURE_2D, entry.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->pixels().data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return entry.id;
}

void GlRenderer::render(const engine::Engine& engine, int width, int height, double real_time) {
    // Counting starts at 1 for the first frame, which leaves 0 free to mean "not seen yet" in the
    // cache entries.
    ++frame_;
    triangles_ = 0;
    // The first frame has no earlier time to measure from, so it gets 0. Later steps are held
    // between 0 and a quarter of a second: after a stall of 2 s the animation advances by 0.25 s,
    // and a clock that runs backwards gives 0.
    const double dt = frame_ == 1 ? 0.0 : std::clamp(real_time - last_time_, 0.0, 0.25);
    last_time_ = real_time;
    time_ = static_cast<float>(real_time);
    shadow_ready_ = false;
    // The caller's framebuffer need not be 0, so it is noted here for the shadow pass to return
    // to.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    target_framebuffer_ = static_cast<unsigned>(framebuffer);
    glViewport(0, 0, width, height);
    // Has to come before graphics_of(), which dereferences the service without a check.
    if (!engine.find_service<engine::Graphics>()) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    const engine::Graphics& graphics = graphics_of(engine);
    set_opaque_state();
    // Must run before any view is drawn: gather_creatures passes over creatures not marked with
    // this frame, and in_creature looks up the same map to keep dressed parts out of the ordinary
    // mesh passes.
    update_creatures(engine, dt);
    models_->update(engine, dt);
    // Render targets first, so the screens and reflections this frame shows hold this
    // frame's pictures; they use the sun's shadow map of the frame before.
    targets_->render(graphics, [this, &engine](const engine::ViewSnapshot& view) { draw_view(engine, view); });

    const auto cameras = graphics.cameras();
    bool drew = false;
    for (engine::Camera* camera : cameras) {
        if (camera->target_texture) continue;  // drawn into their targets above
        draw_camera(engine, *camera, width, height);
        drew = true;
    }
    // With no on-screen camera the window would keep old contents, so it is filled with the
    // ambient colour.
    if (!drew) {
        const engine::AmbientSettings& ambient = graphics.ambient();
        glClearColor(ambient.color.r, ambient.color.g, ambient.color.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The sweep waits until the views are done, because the items gathered for a view hold
    // pointers to cached meshes.
    meshes_->collect();
    models_->collect();
    targets_->collect();
    triangles_ += models_->triangles_drawn();
    // Creatures and terrains are keyed by raw addresses, so an entry not marked this frame is
    // dropped instead of being left to point at an object that may be gone. A terrain is marked in
    // draw_terrains; one whose layer no view shows loses its mesh and is rebuilt when it is next
    // drawn.
    std::erase_if(creatures_, [this](const auto& c) { return c.second.seen != frame_; });
    std::erase_if(terrains_, [this](const auto& t) { return t.second.seen != frame_; });
    // Textures are dropped by lifetime and not by use, so one that is merely out of sight keeps
    // its upload. The entry holds a bare GL name, which has to be deleted by hand.
    std::erase_if(textures_, [](const auto& t) {
        if (!t.second.texture.expired()) return false;
        glDeleteTextures(1, &t.second.id);
        return true;
    });
}

// The first on-screen camera of a frame makes the shadow map, fitted round its own position, and
// later cameras reuse it. Gathering comes first because the casters are taken from items_; the
// shadow pass leaves that list as it was for the colour pass.
void GlRenderer::draw_camera(const engine::Engine& engine, const engine::Camera& camera, int width, int height) {
    const engine::ViewSnapshot view = engine::view_snapshot(camera);
    gather_opaque(engine, view);
    if (!shadow_ready_) render_shadow_map(engine, camera, width, height);
    draw_gathered_view(engine, view);
}

void GlRenderer::draw_view(const engine::Engine& engine, const engine::ViewSnapshot& camera) {
    gather_opaque(engine, camera);
    draw_gathered_view(engine, camera);
}

// Expects items_ to have been gathered for this same snapshot. Starts from the opaque state and
// puts it back at the end, so views can follow one another.
void GlRenderer::draw_gathered_view(const engine::Engine& engine, const engine::ViewSnapshot& camera) {
    const engine::Graphics& graphics = graphics_of(engine);
    const glm::mat4 view_projection = camera.projection * camera.view;
    effects_->begin_view(graphics, camera);
    switch (camera.clear_mode) {
        case engine::ClearMode::Skybox:
            // With a sky every pixel is drawn: by the geometry, or by the sky behind it.
            if (graphics.skybox()) {
                glClear(GL_DEPTH_BUFFER_BIT);
            } else {
                const engine::Color& c = graphics.ambient().color;
                glClearColor(c.r, c.g, c.b, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            }
            break;
        case engine::ClearMode::SolidColor:
            glClearColor(camera.background_color.r, camera.background_color.g, camera.background_color.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case engine::ClearMode::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
        case engine::ClearMode::Nothing: break;
    }
    // The shadow map and the noise stay on units of their own for the whole view. Unit 0 is made
    // active again afterwards, so that a texture uploaded or bound while drawing doesn't take
    // their place.
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, shadow_->texture());
    glActiveTexture(GL_TEXTURE0 + kDetailUnit);
    glBindTexture(GL_TEXTURE_2D, detail_texture_);
    glActiveTexture(GL_TEXTURE0);
    // The features depend on the view, since which point lights count is decided from the eye's
    // position. The three programs are given them before any is put to use here.
    const LightingFeatures features = lighting_features(engine, camera);
    for (GlProgram* program : {terrain_.get(), lit_.get(), &models_->program()}) program->select(features);
    for (const GlProgram* program : {terrain_.get(), lit_.get()}) {
        program->use();
        program->set("u_view_projection", view_projection);
        setup_lights(engine, camera, *program);
    }
    // lit_ comes last in the loop above, so it is the program in use here.
    lit_->set("u_texture", 0);
    lit_->set("u_lit", 1);
    // Nearest first, the terrain after them: what they hide of it is never shaded.
    draw_opaque_items(camera);
    draw_effect_materials(engine, camera, false);
    // The models have a program of their own, which needs the view's lights set on it too.
    models_->program().use();
    setup_lights(engine, camera, models_->program());
    // Read back from GL because a view drawn into a render target may have another size than the
    // window.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    models_->draw(engine, camera, viewport[3]);
    lit_->use();
    draw_terrains(engine, camera);
    if (camera.clear_mode == engine::ClearMode::Skybox && graphics.skybox())
        draw_sky_behind_geometry(*graphics.skybox(), view_projection, graphics.ambient());
    begin_transparent_pass();
    lit_->use();
    draw_see_through(engine, camera);
    draw_effect_materials(engine, camera, true);
    draw_effects(engine, camera);
    // Besides blending and culling this turns depth writes on, without which the next view's
    // glClear would leave the depth buffer untouched.
    set_opaque_state();
}

// The filter shared by the opaque, see-through and effect passes, so that they agree on which
// renderers belong to a view and none is drawn by two paths.
bool GlRenderer::drawn_here(const engine::MeshRenderer& renderer, const engine::ViewSnapshot& camera) const {
    if (!drawable(renderer) || !camera.sees_layer(renderer.game_object().layer())) return false;
    if (camera.frustum) {  // a render target's view: only what it can show
        const engine::Bounds box = renderer.bounds();
        // Tests the sphere round the box, whose radius is half the diagonal: a box of 2 by 2 by 1
        // has a diagonal of 3 and so a radius of 1.5.
        if (!camera.may_see(box.center(), 0.5f * glm::length(box.size()))) return false;
    }
    if (engine::dresses_body_part(renderer) && in_creature(renderer.game_object())) return false;  // posed there
    return !renderer.model;  // a model is drawn by the model renderer
}

// A pose carried by the snapshot for this renderer replaces the object's own transform, for this
// view alone.
glm::mat4 GlRenderer::world_of(const engine::MeshRenderer& renderer, const engine::ViewSnapshot& camera) {
    const glm::mat4* carried = camera.carried_pose(&renderer);
    return carried ? *carried : renderer.game_object().transform().local_to_world();
}

// The material's ordinary texture wins over a render target. 0 means neither exists, and the mesh
// is drawn in its plain colour.
unsigned GlRenderer::material_texture(const engine::Material* material) {
    if (!material) return 0;
    if (const unsigned texture = texture_id(material->main_texture())) return texture;
    // A screen showing what a camera renders into its target.
    const auto target = material->get_render_texture(engine::Material::kMainTexture);
    return target ? targets_->texture(target) : 0;
}

void GlRenderer::gather_opaque(const engine::Engine& engine, const engine::ViewSnapshot& camera) {
    items_.clear();
    for (engine::MeshRenderer* renderer : graphics_of(engine).renderers()) {
        if (!drawn_here(*renderer, camera)) continue;
        const std::shared_ptr<engine::Material> material = renderer->material();
        // These are the meshes left to draw_effect_materials and draw_see_through. The conditions
        // mirror the ones there; changing one side alone would draw a mesh twice or not at all.
        if (material && (EffectMaterialRenderer::draws(*material) || material->has_property("_TintColor") ||
                         material->color().a < 1.0f))
            continue;
        const GpuMesh* gpu = meshes_->get(renderer->shared_mesh());
        if (!gpu) continue;
        add_item(*gpu, world_of(*renderer, camera), material ? rgba(material->color()) : engine::vec4(1.0f),
                 material_texture(material.get()), renderer->cast_shadows);
    }
    gather_creatures(camera);
    const engine::vec3 eye = camera.position;
    // Measured to the near side of the bounding sphere and negative when the eye is inside it. A
    // mesh of radius 4 at 10 m counts as 6 and is drawn before one of radius 0.5 at 7 m, which
    // counts as 6.5.
    for (DrawItem& item : items_) item.distance = glm::length(item.centre - eye) - item.radius;
    std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) { return a.distance < b.distance; });
}

void GlRenderer::add_item(const GpuMesh& gpu, const glm::mat4& model, const engine::vec4& color, unsigned texture,
                          bool casts_shadow) {
    DrawItem& item = items_.emplace_back();
    // Keeps a pointer and no copy, so the mesh has to stay in place until the view has been drawn.
    item.gpu = &gpu;
    item.model = model;
    item.color = color;
    item.texture = texture;
    item.casts_shadow = casts_shadow;
    world_sphere(gpu, model, item.centre, item.radius);
}

// The first enabled directional light in the scene's order is the sun, and further ones are
// ignored. Null when there is none, which sun_shadows() and setup_lights() accept.
const engine::Light* GlRenderer::sun_of(const engine::Graphics& graphics) {
    for (const engine::Light* light : graphics.lights())
        if (drawable(*light) && light->type == engine::LightType::Directional) return light;
    return nullptr;
}

void GlRenderer::render_shadow_map(const engine::Engine& engine, const engine::Camera& camera, int width, int height) {
    // Set before the early return, so that a scene without shadows isn't examined again for each
    // further camera.
    shadow_ready_ = true;
    const engine::Light* sun = sun_of(graphics_of(engine));
    if (!sun_shadows(sun)) return;
    const engine::Transform& eye = camera.game_object().transform();
    shadow_->fit(sun->direction(), eye.position(), eye.forward(), kShadowRadius);
    shadow_->begin();
    draw_shadow_casters(engine);
    // The pass draws into another framebuffer, so it is told the target and size to go back to.
    shadow_->end(target_framebuffer_, width, height);
}

// Casters come from the gathered opaque items and the models. Terrains, see-through meshes and
// effect materials are not in items_, so they receive no shadow pass here.
void GlRenderer::draw_shadow_casters(const engine::Engine& engine) {
    for (const DrawItem& item : items_)
        if (item.casts_shadow && shadow_->covers(item.centre, item.radius)) shadow_->draw_caster(*item.gpu, item.model);
    models_->draw_shadow_casters(engine, *shadow_);
}

// Items outside the view are dropped here and not while gathering, since a mesh off screen may
// still throw its shadow into the picture.
void GlRenderer::draw_opaque_items(const engine::ViewSnapshot& camera) {
    const engine::ViewFrustum view(camera.projection * camera.view);
    lit_->use();
    for (const DrawItem& item : items_)
        if (view.sees(item.centre, item.radius)) draw_gpu(*item.gpu, item.model, item.color, item.texture);
}

void GlRenderer::set_opaque_state() {
    glEnable(GL_DEPTH_TEST);
    // LEQUAL also passes a fragment at the stored depth itself, including one at the far value the
    // buffer was cleared to.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // the generated meshes and terrains wind their outer faces clockwise
    glDisable(GL_BLEND);
}

// Drawn last among the opaque things, the sky shades only the pixels nothing covers: the depth
// test throws away the rest before the sky's per-pixel work.
void GlRenderer::draw_sky_behind_geometry(const engine::Material& sky, const glm::mat4& view_projection,
                                          const engine::AmbientSettings& ambient) {
    // The sky is tested against the depth buffer but leaves no depth of its own.
    glDepthMask(GL_FALSE);
    sky_->draw(sky, view_projection,
               {.detail_texture = detail_texture_, .time = time_, .fog_mode = fog_mode(ambient), .fog_color = rgb(ambient.fog_color)});
    glDepthMask(GL_TRUE);
}

// Particles, trails, lines and see-through meshes blend over what is drawn and keep the depth
// buffer as the opaque pass left it; their quads face the camera either way.
void GlRenderer::begin_transparent_pass() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
}

// Takes lights in the scene's order until kMaxPointLights are found. Anything that isn't
// directional counts as a point light.
GlRenderer::NearLights GlRenderer::point_lights_near(const engine::Graphics& graphics, const engine::vec3& eye) {
    NearLights near;
    for (const engine::Light* light : graphics.lights()) {
        if (!drawable(*light) || light->type == engine::LightType::Directional) continue;
        // The margin keeps lights whose lit area can be seen from afar: one with range 10 counts
        // up to 210 m from the eye.
        if (glm::length(light->game_object().transform().position() - eye) > light->range + 200.0f) continue;
        near.lights[near.count++] = light;
        // Checked right after adding, so the next write can't run past the array.
        if (near.count == kMaxPointLights) break;
    }
    return near;
}

bool GlRenderer::sun_shadows(const engine::Light* sun) {
    return sun && sun->shadows != engine::LightShadows::None && sun->shadow_strength > 0.0f;
}

// Uses the same helpers as setup_lights, so the features chosen and the uniforms set describe the
// same lights, shadows and fog.
LightingFeatures GlRenderer::lighting_features(const engine::Engine& engine, const engine::ViewSnapshot& camera) {
    const engine::Graphics& graphics = graphics_of(engine);
    return {.point_lights = point_lights_near(graphics, camera.position).count > 0,
            .shadows = sun_shadows(sun_of(graphics)),
            .fog_mode = fog_mode(graphics.ambient())};
}

void GlRenderer::setup_lights(const engine::Engine& engine, const engine::ViewSnapshot& camera,
                              const GlProgram& program) const {
    // Made once and kept, so no names are put together while drawing. Indexed by light number:
    // raising kMaxPointLights needs more rows, as those not written out would be empty strings.
    static const std::string kPointNames[kMaxPointLights][3] = {
        {"u_point_position[0]", "u_point_color[0]", "u_point_range[0]"},
        {"u_point_position[1]", "u_point_color[1]", "u_point_range[1]"},
        {"u_point_position[2]", "u_point_color[2]", "u_point_range[2]"},
        {"u_point_position[3]", "u_point_color[3]", "u_point_range[3]"}};
    const engine::Graphics& graphics = graphics_of(engine);
    const engine::AmbientSettings& ambient = graphics.ambient();
    program.set("u_ambient", rgb(ambient.color, ambient.intensity));
    const engine::vec3 eye = camera.position;
    program.set("u_eye", eye);
    const NearLights near = point_lights_near(graphics, eye);
    for (int i = 0; i < near.count; ++i) {
        const engine::Light& light = *near.lights[static_cast<std::size_t>(i)];
        const std::string* names = kPointNames[i];
        program.set(names[0].c_str(), light.game_object().transform().position());
        program.set(names[1].c_str(), rgb(light.color, light.intensity));
        program.set(names[2].c_str(), light.range);
    }
    program.set("u_point_count", near.count);
    const engine::Light* sun = sun_of(graphics);
    if (sun) {
        // The direction is the one the light travels in, which is why the fallback below negates a
        // vector that points towards the sun.
        program.set("u_sun_direction", glm::normalize(sun->direction()));
        program.set("u_sun_color", rgb(sun->color, sun->intensity));
    } else {
        // A scene without a sun is lit from the sky's sun (or from above and behind).
        engine::vec3 toward{0.3f, 0.8f, -0.4f};
        if (graphics.skybox()) {
            const engine::vec3 v(graphics.skybox()->get_vector("_SunDirection", {0.3f, 0.8f, -0.4f, 0.0f}));
            // A zero vector has no direction and would turn into NaN when normalised, so the
            // default stays.
            if (glm::length(v) > 1e-5f) toward = v;
        }
        // The default (0.3, 0.8, -0.4) becomes about (-0.32, -0.85, 0.42), light falling
        // downwards.
        program.set("u_sun_direction", -glm::normalize(toward));
        program.set("u_sun_color", engine::vec3(0.85f));
    }
    // Shadows take away at most three quarters of the sun's light setting: strength 0.8 gives 0.6,
    // and 1 or more gives 0.75. sun_shadows() is false for a null sun, so the pointer isn't
    // followed then.
    program.set("u_shadow_strength", sun_shadows(sun) ? std::min(sun->shadow_strength, 1.0f) * 0.75f : 0.0f);
    program.set("u_shadow_map", kShadowUnit);
    program.set("u_shadow_matrix", shadow_->texture_matrix());
    program.set("u_fog_mode", fog_mode(ambient));
    program.set("u_fog_color", rgb(ambient.fog_color));
    program.set("u_fog_density", ambient.fog_density);
    program.set("u_fog_range", engine::vec2(ambient.fog_start, ambient.fog_end));
}

// Draws one mesh with the lit program, which the caller must have put in use; u_lit, blending and
// depth writes are also the caller's to set.
void GlRenderer::draw_gpu(const GpuMesh& gpu, const glm::mat4& model, const engine::vec4& color, unsigned texture,
                          unsigned mode) {
    lit_->set("u_model", model);
    // The inverse transpose keeps normals at right angles to the surface when the model is scaled
    // unevenly.
    lit_->set("u_normal_matrix", glm::mat3(glm::inverseTranspose(model)));
    lit_->set("u_color", color);
    lit_->set("u_has_texture", texture ? 1 : 0);
    if (texture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    glBindVertexArray(gpu.vao);
    glDrawElements(mode, gpu.index_count, GL_UNSIGNED_INT, nullptr);
    // Three indices make a triangle; line draws are left out of the count.
    if (mode == GL_TRIANGLES) triangles_ += static_cast<std::size_t>(gpu.index_count / 3);
}

void GlRenderer::draw_see_through(const engine::Engine& engine, const engine::ViewSnapshot& camera) {
    lit_->set("u_lit", 1);
    for (engine::MeshRenderer* renderer : graphics_of(engine).renderers()) {
        if (!drawn_here(*renderer, camera)) continue;
        const std::shared_ptr<engine::Material> material = renderer->material();
        if (material && EffectMaterialRenderer::draws(*material)) continue;  // its own pass
        // A glowing material (a muzzle flash, a tracer) adds light: it is drawn with the
        // see-through meshes, after everything opaque.
        const bool glows = material && material->has_property("_TintColor");
        const engine::vec4 color = material ? rgba(material->color()) : engine::vec4(1.0f);
        if (!glows && color.a >= 1.0f) continue;  // drawn with the opaque items
        const GpuMesh* gpu = meshes_->get(renderer->shared_mesh());
        if (!gpu) continue;
        const unsigned texture = material_texture(material.get());
        if (glows) {
            draw_glow(*gpu, world_of(*renderer, camera), *material, texture);
            continue;
        }
        draw_gpu(*gpu, world_of(*renderer, camera), color, texture);
    }
}

// Runs twice for a view: once among the opaque meshes with see_through false, and once in the
// transparent pass with true.
void GlRenderer::draw_effect_materials(const engine::Engine& engine, const engine::ViewSnapshot& camera,
                                       bool see_through) {
    for (engine::MeshRenderer* renderer : graphics_of(engine).renderers()) {
        const std::shared_ptr<engine::Material> material = renderer->material();
        if (!material || !EffectMaterialRenderer::draws(*material)) continue;
        if (EffectMaterialRenderer::see_through(*material) != see_through || !drawn_here(*renderer, camera)) continue;
        if (const GpuMesh* gpu = meshes_->get(renderer->shared_mesh()))
            effects_->draw(*gpu, world_of(*renderer, camera), *material);
    }
    // The effect materials may have switched programs, and the passes that follow set uniforms on
    // lit_.
    lit_->use();
}

void GlRenderer::draw_glow(const GpuMesh& gpu, const glm::mat4& model, const engine::Material& material,
                           unsigned texture) {
    // Flashes and puffs give off light: unlit, added onto what is behind them, their tint's
    // alpha fading them out.
    const engine::vec4 tint = rgba(material.get_color("_TintColor", engine::Color{1.0f, 1.0f, 1.0f, 1.0f}));
    // The tint's colour is doubled, so a tint of 0.5 leaves the material's colour unchanged and a
    // higher one brightens it. White with tint (0.5, 0.5, 0.5, 0.5) gives (1, 1, 1, 0.5).
    const engine::vec4 color = rgba(material.color()) * engine::vec4(2.0f * engine::vec3(tint), tint.a);
    lit_->set("u_lit", 0);
    // The glow is added to the picture in proportion to its alpha, and without depth writes it
    // doesn't hide what is drawn after it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    draw_gpu(gpu, model, color, texture);
    // Ordinary see-through meshes may follow in the same loop, so depth writes, blending and
    // lighting go back to what they expect.
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    lit_->set("u_lit", 1);
}

void GlRenderer::draw_terrains(const engine::Engine& engine, const engine::ViewSnapshot& camera) {
    terrain_->use();
    terrain_->set("u_detail", kDetailUnit);
    // The mesh is already in world space, so both matrices are the identity.
    terrain_->set("u_model", glm::mat4(1.0f));
    terrain_->set("u_normal_matrix", glm::mat3(1.0f));
    terrain_->set("u_color", engine::vec4(1.0f));
    for (const engine::TerrainCollider* terrain : graphics_of(engine).terrains()) {
        if (!camera.sees_layer(terrain->game_object().layer())) continue;
        // A terrain object with a mesh renderer of its own is left to the mesh passes.
        if (terrain->game_object().get_component<engine::MeshRenderer>()) continue;
        TerrainEntry& entry = terrains_[terrain];
        entry.seen = frame_;
        // Built in world space: a new revision or a moved terrain rebuilds it.
        // Built in world space with its material's layers: a new revision, a moved terrain or
        // another material rebuilds it.
        const engine::vec3 origin = terrain->origin();
        const auto* look = terrain->game_object().get_component<engine::TerrainMaterial>();
        const engine::Material* material = look && drawable(*look) ? look->material.get() : nullptr;
        const TerrainLayers layers = layers_of(material);
        // The material is compared by address. A value changed inside the same material reaches
        // the uniforms below, as the layers are read again at each draw, but doesn't rebuild the
        // mesh.
        if (!entry.mesh || entry.revision != terrain->revision() || entry.origin != origin || entry.material != material) {
            entry.mesh = build_terrain_mesh(*terrain, layers, detail_noise_);
            entry.revision = terrain->revision();
            entry.origin = origin;
            entry.material = material;
        }
        const GpuMesh* gpu = meshes_->get(entry.mesh);
        if (!gpu) continue;
        terrain_->set("u_patch_color", layers.patch);
        terrain_->set("u_patch_amount", layers.patch_amount);
        terrain_->set("u_detail_scale", layers.detail_scale);
        glBindVertexArray(gpu->vao);
        glDrawElements(GL_TRIANGLES, gpu->index_count, GL_UNSIGNED_INT, nullptr);
        triangles_ += static_cast<std::size_t>(gpu->index_count / 3);
    }
}

// Walks from the object up through its parents, so a creature's root counts as part of the
// creature too.
bool GlRenderer::in_creature(const engine::GameObject& object) const {
    for (const engine::Transform* t = &object.transform(); t; t = t->parent())
        if (creatures_.contains(&t->game_object())) return true;
    return false;
}

void GlRenderer::update_creatures(const engine::Engine& engine, double dt) {
    for (const engine::BodyModel* body : graphics_of(engine).bodies()) {
        const engine::GameObject* object = &body->game_object();
        Creature& c = creatures_[object];
        const engine::vec3 p = object->transform().position();
        // A new entry has no earlier position to measure from, and a zero step would divide by
        // zero.
        if (c.seen != 0 && dt > 0.0) {
            const engine::vec3 moved = p - c.last_position;
            // Height is left out, so falling or jumping doesn't make the legs run.
            const float speed = glm::length(engine::vec2(moved.x, moved.z)) / static_cast<float>(dt);
            // Moves a fifth of the way to the measured speed: from rest at a steady 5 m/s it reads
            // 1.0, then 1.8. The limit of 30 keeps a teleport from sending the legs spinning.
            c.speed += (std::min(speed, 30.0f) - c.speed) * 0.2f;  // smoothed: frames are uneven
            // Half a turn per metre makes a full stride every 2 m, however fast the creature goes.
            // Wrapping after 64 whole turns keeps the float precise without a jump in the stride.
            c.phase = std::fmod(c.phase + c.speed * static_cast<float>(dt) * 3.14159265f, 6.2831853f * 64.0f);
        }
        c.last_position = p;
        c.seen = frame_;
    }
}

void GlRenderer::gather_creatures(const engine::ViewSnapshot& camera) {
    for (auto& [root_object, state] : creatures_) {
        // Comes before the pointer is followed: an entry left from the last frame may belong to an
        // object that no longer exists.
        if (state.seen != frame_) continue;
        const engine::GameObject& root = *root_object;
        if (!camera.sees_layer(root.layer())) continue;
        if (!camera.may_see(root.transform().position(), kCreatureReach)) continue;
        AnimationInput input;
        input.speed = state.speed;
        input.phase = state.phase;
        input.time = time_;
        if (const auto* animator = root.get_component_in_children<engine::Animator>(); animator && animator->controller) {
            input.motion = motion_for_state(animator->current_state_name());
            input.normalized_time = animator->normalized_time();
            // A creature that walks on the spot covers no ground, so its stride would stand still.
            // The phase then comes from the animator: a normalised time of 0.25 gives a quarter
            // turn, about 1.57.
            if (input.motion == Motion::Walk && state.speed < 0.1f)
                input.phase = static_cast<float>(input.normalized_time * 6.2831853);
        }
        const glm::mat4 root_world = root.transform().local_to_world();
        const glm::mat4 to_root = glm::inverse(root_world);
        const glm::mat4 root_pose = pose_matrix(pose_root(input), engine::vec3(0.0f));
        for (const engine::Collider* collider : root.get_components_in_children<engine::Collider>()) {
            // Triggers are volumes for detection and not part of the body.
            if (!drawable(*collider) || collider->is_trigger) continue;
            engine::PrimitiveMesh shape{};
            glm::mat4 world(1.0f);
            float half_height = 0.5f;
            if (!part_shape(*collider, shape, world, half_height)) continue;
            // A part dressed in a mesh of its own is posed as that mesh, in its colour.
            const engine::MeshRenderer* dress = collider->game_object().get_component<engine::MeshRenderer>();
            const GpuMesh* dress_gpu = dress && drawable(*dress) ? meshes_->get(dress->shared_mesh()) : nullptr;
            // The mesh is placed by its object's transform; the collider's centre and size apply
            // to the primitive shapes alone.
            if (dress_gpu) world = collider->game_object().transform().local_to_world();
            const std::string& name = collider->game_object().name();
            // A collider on the root bears the creature's own name, which says nothing about its
            // role, so it is looked up as the body.
            const PartRole role = part_role(name == root.name() ? std::string_view("body") : std::string_view(name));
            // Parts moved by the simulation keep the place it gave them; posing them as well would
            // pull them away from their colliders.
            if (!under_physics(*collider)) {
                const glm::mat4 local = to_root * world;
                // Parts turn about their middle, except limbs, which swing from the top end. An
                // upright capsule leg of height 1 centred 0.5 above the root has its pivot at 1.0,
                // the hip.
                engine::vec3 pivot(local * engine::vec4(0.0f, 0.0f, 0.0f, 1.0f));
                if (role == PartRole::Leg || role == PartRole::Arm)
                    pivot = engine::vec3(local * engine::vec4(0.0f, half_height, 0.0f, 1.0f));
                float side = part_side(name);
                // When the name gives no side, the part's place left or right of the root decides;
                // one exactly in the middle counts as +1.
                if (side == 0.0f) side = pivot.x < 0.0f ? -1.0f : 1.0f;
                // Read from the right: the part in root space, its own pose about the pivot, the
                // pose of the whole body, then the root's place in the world. With both poses at
                // rest this gives back the original matrix.
                world = root_world * root_pose * pose_matrix(pose_part(role, side, input), pivot) * local;
            }
            if (dress_gpu) {
                const std::shared_ptr<engine::Material> material = dress->material();
                add_item(*dress_gpu, world, material ? rgba(material->color()) : part_color(root, role),
                         material ? texture_id(material->main_texture()) : 0, dress->cast_shadows);
            } else if (const GpuMesh* gpu = meshes_->get(engine::Mesh::primitive(shape))) {
                add_item(*gpu, world, part_color(root, role), 0, true);
            }
        }
    }
}

// Vertices come in world space with their colours, hence the identity matrix and white. Both uses
// share the one dynamic mesh, so each upload replaces the last and must be drawn at once. The
// caller sets u_lit to 0.
void GlRenderer::draw_unlit(const std::vector<GlVertex>& vertices, const std::vector<std::uint32_t>& indices,
                            unsigned mode) {
    if (indices.empty()) return;
    MeshCache::upload(*dynamic_, vertices, indices, true);
    draw_gpu(*dynamic_, glm::mat4(1.0f), engine::vec4(1.0f), 0, mode);
}

void GlRenderer::draw_effects(const engine::Engine& engine, const engine::ViewSnapshot& camera) {
    const engine::Graphics& graphics = graphics_of(engine);
    const engine::vec3 right = camera.right;
    const engine::vec3 up = camera.up;
    const engine::vec3 eye_position = camera.position;
    std::vector<GlVertex> vertices;
    std::vector<std::uint32_t> indices;
    // Adds two triangles over the corners a, b, c, d in order; a and b take the first colour, c
    // and d the second. The second quad starts at vertex 4 and so gets indices 4, 5, 6, 4, 6, 7.
    // Normals stay empty, as these are drawn unlit.
    auto quad = [&](const engine::vec3& a, const engine::vec3& b, const engine::vec3& c, const engine::vec3& d,
                    const engine::vec4& ca, const engine::vec4& cb) {
        const auto first = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back({a, {}, ca, {0, 0}});
        vertices.push_back({b, {}, ca, {1, 0}});
        vertices.push_back({c, {}, cb, {1, 1}});
        vertices.push_back({d, {}, cb, {0, 1}});
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(first + i);
    };

    for (const engine::ParticleSystem* system : graphics.particle_systems()) {
        if (!drawable(*system) || !camera.sees_layer(system->game_object().layer())) continue;
        for (const engine::Particle& p : system->particles()) {
            const engine::vec3 centre = system->world_position(p);
            // Spanned by the camera's right and up, so each particle faces the viewer; halved
            // because the quad reaches out both ways from its centre.
            const engine::vec3 r = right * (p.size * 0.5f);
            const engine::vec3 u = up * (p.size * 0.5f);
            engine::vec4 color = rgba(p.color);
            // Alpha falls in a straight line to a fifth of its start: 0.6 of it is left at half
            // the lifetime.
            color.a *= 1.0f - std::clamp(p.normalized_age(), 0.0f, 1.0f) * 0.8f;  // fade out as they age
            quad(centre - r - u, centre + r - u, centre + r + u, centre - r + u, color, color);
        }
    }
    for (const engine::TrailRenderer* trail : graphics.trails()) {
        if (!drawable(*trail)) continue;
        const double now = engine.time().time();
        std::vector<engine::TrailPoint> points(trail->points().begin(), trail->points().end());
        // The object's present position closes the ribbon at age 0, so the trail reaches the
        // object between recorded points. The points are a copy, which leaves the component
        // unchanged.
        points.push_back({trail->game_object().transform().position(), now});
        for (std::size_t i = 1; i < points.size(); ++i) {
            const engine::vec3 a = points[i - 1].position, b = points[i].position;
            const engine::vec3 along = b - a;
            if (glm::length(along) < 1e-5f) continue;
            // At right angles to both the segment and the line to the eye, so the ribbon turns its
            // flat side to the viewer. Repeated points, or a segment aimed straight at the eye,
            // have no such direction and are skipped before normalising.
            engine::vec3 side = glm::cross(along, eye_position - a);
            if (glm::length(side) < 1e-6f) continue;
            side = glm::normalize(side);
            // Width and colour are taken at the age of each end, so the ribbon tapers and fades
            // smoothly along its length.
            const double age_a = now - points[i - 1].time, age_b = now - points[i].time;
            const engine::vec3 wa = side * (trail->width_at(age_a) * 0.5f);
            const engine::vec3 wb = side * (trail->width_at(age_b) * 0.5f);
            quad(a - wa, a + wa, b + wb, b - wb, rgba(trail->color_at(age_a)), rgba(trail->color_at(age_b)));
        }
    }
    // Stays 0 when this returns; the opaque and see-through passes set it to 1 again before they
    // draw.
    lit_->set("u_lit", 0);
    // Effects are still hidden by nearer geometry but don't hide one another, as they are not
    // sorted by depth.
    glDepthMask(GL_FALSE);
    draw_unlit(vertices, indices, GL_TRIANGLES);

    // The triangles have been drawn, so the arrays can be refilled. Rays need a draw of their own
    // because they are lines: two vertices each, from the origin to origin plus direction, whose
    // length is therefore the ray's.
    vertices.clear();
    indices.clear();
    for (const engine::DebugRay& ray : graphics.debug_rays()) {
        const auto first = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back({ray.origin, {}, rgba(ray.color), {}});
        vertices.push_back({ray.origin + ray.direction, {}, rgba(ray.color), {}});
        indices.push_back(first);
        indices.push_back(first + 1);
    }
    draw_unlit(vertices, indices, GL_LINES);
    glDepthMask(GL_TRUE);
}

}  // namespace app
