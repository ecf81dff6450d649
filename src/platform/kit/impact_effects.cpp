/*
 * Maps a hit object to a row of the surface table and spawns that row's effects from the pool.
 * impact() and bullet_mark() both go through surface_of() to choose the row and spawn_effect() to
 * create the object, while tracer_from() skips the table and uses one fixed pool name. Tracers are
 * also recorded in flights_, which update() moves along and empties as they run out of range. The
 * JSON functions at the end write and read one row of the table.
 */
#include "platform/kit/impact_effects.h"

#include "platform/engine/core/json.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/physics/physics.h"
#include "platform/engine/core/core.h"
#include "platform/engine/render/render.h"
#include "platform/kit/object_pool.h"
#include "platform/kit/positional_sound.h"

namespace kit {

using engine::GameObject;
using engine::quat;
using engine::vec3;

namespace {

bool contains_no_case(std::string_view text, std::string_view part) {
    // An empty part must not match: std::search would find it at the start of the text, and a row
    // with no material would then claim objects ahead of the fallback.
    if (part.empty() || part.size() > text.size()) return false;
    // The cast to unsigned char is required because std::tolower is undefined for negative values
    // other than EOF.
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&lower](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

/// A rotation whose forward axis is `direction` (unit length or not).
quat facing(const vec3& direction) {
    const float length = glm::length(direction);
    if (length < 1e-6f) return quat{1.0f, 0.0f, 0.0f, 0.0f};
    const vec3 d = direction / length;
    // The up vector must not be parallel to the facing direction, or the look rotation has no
    // defined roll. A floor normal (0, 1, 0) therefore takes the forward axis as up; the switch
    // happens within about 8 degrees of vertical.
    const vec3 up = std::abs(d.y) > 0.99f ? engine::kForward : engine::kUp;
    // Left-handed world: quatLookAtLH makes +z face `d`.
    return glm::quatLookAtLH(d, up);
}

}  // namespace

void ImpactEffects::describe(engine::TypeBuilder<ImpactEffects>& type) {
    type.field("pool", &ImpactEffects::pool)
        .field("surfaces", &ImpactEffects::surfaces)
        .field("tracer", &ImpactEffects::tracer)
        .field("tracer_speed", &ImpactEffects::tracer_speed)
        .field("tracer_range", &ImpactEffects::tracer_range)
        .field("mark_offset", &ImpactEffects::mark_offset)
        .field("sound_volume", &ImpactEffects::sound_volume);
}

void ImpactEffects::start() {
    if (!pool) pool = ObjectPool::find(engine());
    if (!pool) log().warning("IMPACT: no ObjectPool in the scene for " + game_object().path() + "; hits show nothing");
}

const SurfaceEffect* ImpactEffects::surface_of(const GameObject& object) const {
    // Each rule gets its own pass over the table, so a tag match in the last row still beats a
    // material match in the first. Within a pass the earlier row wins.
    for (const SurfaceEffect& s : surfaces)
        if (!s.tag.empty() && object.compare_tag(s.tag)) return &s;
    if (const auto* renderer = object.get_component<engine::MeshRenderer>())
        if (const auto material = renderer->material())
            for (const SurfaceEffect& s : surfaces)
                if (contains_no_case(material->name(), s.material)) return &s;
    for (const SurfaceEffect& s : surfaces)
        if (s.tag.empty() && s.material.empty()) return &s;
    return nullptr;
}

GameObject* ImpactEffects::spawn_effect(const std::string& name, const vec3& position, const quat& rotation) {
    if (name.empty() || !pool) return nullptr;
    // Checking the name before spawning lets a missing pool end in one warning and a null result,
    // which callers have to expect.
    if (pool->index_of(name) < 0) {
        // Once per name: a missing effect is a data fault, not worth a line per shot.
        if (warned_.insert(name).second)
            log().warning("IMPACT: the pool of " + pool->game_object().path() + " has no \"" + name + "\" effect");
        return nullptr;
    }
    GameObject* effect = pool->spawn(name, position, rotation);
    if (effect) play_particles(effect->transform());
    return effect;
}

void ImpactEffects::play_particles(engine::Transform& root) {
    // A walk rather than a list of the systems: a shot's effects allocate nothing.
    if (auto* particles = root.game_object().get_component<engine::ParticleSystem>()) particles->play();
    for (std::size_t i = 0; i < root.child_count(); ++i) play_particles(*root.child(i));
}

GameObject* ImpactEffects::impact(engine::Collider& collider, const vec3& point, bool npc_attack, bool melee,
                                  const vec3& normal) {
    const SurfaceEffect* surface = surface_of(collider.game_object());
    if (!surface) return nullptr;
    // A wood row with an empty melee_impact gives "impact_wood" for a knife hit as well as for a
    // bullet.
    const std::string& name = melee && !surface->melee_impact.empty() ? surface->melee_impact : surface->impact;
    GameObject* effect = spawn_effect(name, point, facing(normal));
    // The sound does not depend on the particles: it plays even when spawn_effect() returned null.
    if (surface->sound && !npc_attack)
        play_sound_at(engine(), surface->sound, point, {.volume = sound_volume});
    return effect;
}

GameObject* ImpactEffects::bullet_mark(const engine::RaycastHit& hit, bool melee) {
    if (melee || !hit.collider) return nullptr;
    GameObject& target = hit.collider->game_object();
    const SurfaceEffect* surface = surface_of(target);
    if (!surface) return nullptr;
    GameObject* mark = spawn_effect(surface->mark, hit.point + hit.normal * mark_offset, facing(hit.normal));
    if (mark) mark->transform().set_parent(&target.transform(), true);
    return mark;
}

// Tests a 1 cm sphere around the point. Triggers are included so that a water volume made of a
// trigger collider is found too. The result list is a member, so its storage can be reused between
// shots.
bool ImpactEffects::starts_in_water(const vec3& point) {
    auto& physics = engine().service<engine::Physics>();
    physics.overlap_sphere(point, 0.01f, overlaps_, engine::kAllLayers, engine::QueryTriggers::Collide);
    for (engine::Collider* c : overlaps_)
        if (c->game_object().compare_tag("Water")) return true;
    return false;
}

GameObject* ImpactEffects::tracer_from(const vec3& direction, const vec3& start, float distance,
                                       float underwater_distance, bool is_player) {
    const float length = glm::length(direction);
    // A zero direction cannot be normalized, so no tracer is spawned for it.
    if (length < 1e-6f || tracer.empty()) return nullptr;
    const vec3 d = direction / length;
    // The water query runs only for the player's tracers; the others skip its cost. With direction
    // (0, 0, 2) and distance -1, d is (0, 0, 1) and the streak appears 1 m behind start.
    const float offset = is_player && starts_in_water(start) ? underwater_distance : distance;
    GameObject* streak = spawn_effect(tracer, start + d * offset, facing(d));
    if (!streak) return nullptr;
    // At the default 250 m/s and 120 m range a flight lasts 0.48 s, about 24 frames of 0.02 s with
    // 5 m moved in each.
    flights_.push_back({streak, d * tracer_speed, tracer_range});
    return streak;
}

void ImpactEffects::update() {
    const float dt = static_cast<float>(engine().time().delta());
    // A tracer may have been taken back (or destroyed) meanwhile: only move what the pool
    // still holds out.
    std::erase_if(flights_, [this, dt](Flight& f) {
        // The ownership test has to come before active_self(), since the stored pointer may no
        // longer be valid to read. Returning true drops the entry without releasing the object.
        if (!pool || !pool->owns(f.object) || !f.object->active_self()) return true;
        const float step = glm::length(f.velocity) * dt;
        f.object->transform().translate(f.velocity * dt);
        f.remaining -= step;
        // The range is checked after the move, so the last step may overshoot it by part of a
        // frame's travel before the streak is released.
        if (f.remaining > 0.0f) return false;
        ObjectPool::release(*f.object);
        return true;
    });
}

}  // namespace kit

namespace engine {

void FieldTraits<kit::SurfaceEffect>::to_json(const kit::SurfaceEffect& v, Json& out, const RefContext* ctx) {
    out = Json::object();
    FieldTraits<kit::Surface>::to_json(v.surface, out["surface"], ctx);
    out["tag"] = v.tag;
    out["material"] = v.material;
    out["impact"] = v.impact;
    out["melee_impact"] = v.melee_impact;
    out["mark"] = v.mark;
    FieldTraits<std::shared_ptr<AudioClip>>::to_json(v.sound, out["sound"], ctx);
}

void FieldTraits<kit::SurfaceEffect>::from_json(kit::SurfaceEffect& v, const Json& j, RefContext* ctx) {
    if (!j.is_object()) detail::throw_type("a surface {\"surface\", \"tag\", \"material\", \"impact\", ...}", j);
    // Parsing fills a fresh entry, so absent keys take the struct's defaults rather than old
    // values, and v stays unchanged if a key throws.
    kit::SurfaceEffect out;
    for (const auto& [key, value] : j.items()) {
        try {
            if (key == "surface") FieldTraits<kit::Surface>::from_json(out.surface, value, ctx);
            else if (key == "tag") FieldTraits<std::string>::from_json(out.tag, value, ctx);
            else if (key == "material") FieldTraits<std::string>::from_json(out.material, value, ctx);
            else if (key == "impact") FieldTraits<std::string>::from_json(out.impact, value, ctx);
            else if (key == "melee_impact") FieldTraits<std::string>::from_json(out.melee_impact, value, ctx);
            else if (key == "mark") FieldTraits<std::string>::from_json(out.mark, value, ctx);
            else if (key == "sound") FieldTraits<std::shared_ptr<AudioClip>>::from_json(out.sound, value, ctx);
            else throw FieldError("unknown key (one of: surface, tag, material, impact, melee_impact, mark, sound)");
        } catch (const FieldError& e) {
            // Adds the key to the message, so a bad value deep in a scene's table can be traced to
            // its field.
            throw FieldError("surface \"" + key + "\": " + e.what());
        }
    }
    v = std::move(out);
}

}  // namespace engine
