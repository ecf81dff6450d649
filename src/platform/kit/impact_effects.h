#pragma once

#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/audio/audio.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/core/core.h"

namespace engine {
class Collider;
class GameObject;
}  // namespace engine

namespace kit {

class ObjectPool;

/// What a hit surface is made of; picks its effects.
enum class Surface { Dirt, Flesh, Wood, Metal, Water };

/// The effects of one surface kind. An object is of this surface when its tag is `tag`, or
/// else when the name of its renderer's first material contains `material` (any case); an
/// entry with neither is the fallback. Effects name pools of the ObjectPool; empty = none.
///   {"surface": "wood", "tag": "Wood", "material": "wood", "impact": "impact_wood",
///    "melee_impact": "", "mark": "mark_wood", "sound": "clip:wood_hit"}
struct SurfaceEffect {
    Surface surface = Surface::Dirt;
    std::string tag;
    std::string material;
    /// Particles spawned at a shot's hit point, facing out of the surface.
    std::string impact;
    /// For melee hits; empty uses `impact`.
    std::string melee_impact;
    /// A decal left on the surface by a bullet (none for melee hits).
    std::string mark;
    /// Played at the hit point (not for NPC strikes, which play their own sound).
    std::shared_ptr<engine::AudioClip> sound;
};

/// Hit effects of shots and strikes: impact particles and bullet marks chosen by surface,
/// and tracers, all spawned through the scene's ObjectPool (pooled effects return by the
/// pool's lifetime). The weapons find it on the player's weapon object.
class ImpactEffects : public engine::Component {
public:
    /// Null: the scene's first ObjectPool, found at start.
    engine::Ref<ObjectPool> pool;
    std::vector<SurfaceEffect> surfaces{
        {Surface::Flesh, "Flesh", "", "impact_flesh", "", "", nullptr},
        {Surface::Water, "Water", "", "impact_water", "", "", nullptr},
        {Surface::Wood, "Wood", "wood", "impact_wood", "", "mark_wood", nullptr},
        {Surface::Metal, "Metal", "metal", "impact_metal", "", "mark_metal", nullptr},
        {Surface::Dirt, "", "", "impact_dirt", "", "mark_dirt", nullptr},
    };
    /// Pool of the tracer streak.
    std::string tracer = "tracer";
    /// Metres per second of game time a tracer flies.
    float tracer_speed = 250.0f;
    /// Metres a tracer flies before it goes back to the pool.
    float tracer_range = 120.0f;
    /// Metres a bullet mark floats off its surface (keeps it from flickering).
    float mark_offset = 0.01f;
    /// Sound volume of surface sounds, 0..1.
    float sound_volume = 0.8f;

    /// The surface entry for an object: by tag, then material, then the fallback; null when
    /// the table has no match and no fallback.
    [[nodiscard]] const SurfaceEffect* surface_of(const engine::GameObject& object) const;

    /// Impact particles of the surface of `collider` at `point`, facing along `normal`; an
    /// NPC strike plays no surface sound. Returns the spawned effect or null. Any phase.
    engine::GameObject* impact(engine::Collider& collider, const engine::vec3& point, bool npc_attack, bool melee,
                               const engine::vec3& normal);
    /// The weapons' form: a hit of the player.
    engine::GameObject* impact(engine::Collider& collider, const engine::vec3& point, bool melee,
                               const engine::vec3& normal) {
        return impact(collider, point, false, melee, normal);
    }
    /// A bullet mark at a ray hit, stuck to the hit object so it moves with it. Melee hits
    /// and surfaces without a mark leave none. Returns the mark or null.
    engine::GameObject* bullet_mark(const engine::RaycastHit& hit, bool melee);
    /// A tracer flying along `direction` (any length but zero), starting `distance` metres
    /// along it from `start` (negative: behind it). A tracer of the player that starts inside
    /// an object tagged "Water" uses `underwater_distance` instead. Returns it or null.
    engine::GameObject* tracer_from(const engine::vec3& direction, const engine::vec3& start, float distance,
                                    float underwater_distance, bool is_player);

    void start() override;
    void update() override;

    static void describe(engine::TypeBuilder<ImpactEffects>& type);

private:
    struct Flight {
        engine::GameObject* object = nullptr;
        engine::vec3 velocity{0.0f};
        float remaining = 0.0f;
    };
    engine::GameObject* spawn_effect(const std::string& name, const engine::vec3& position,
                                     const engine::quat& rotation);
    [[nodiscard]] bool starts_in_water(const engine::vec3& point);
    /// Plays every particle system of an effect's tree (each object's first).
    static void play_particles(engine::Transform& root);

    std::vector<Flight> flights_;
    std::vector<engine::Collider*> overlaps_;  // scratch of starts_in_water
    std::set<std::string, std::less<>> warned_;
};

}  // namespace kit

template <>
struct engine::EnumNames<kit::Surface> {
    static constexpr std::array<std::string_view, 5> names{"dirt", "flesh", "wood", "metal", "water"};
};

template <>
struct engine::FieldTraits<kit::SurfaceEffect> {
    static constexpr FieldKind kKind = FieldKind::Record;
    static constexpr bool kIsReference = false;
    static void to_json(const kit::SurfaceEffect& v, Json& out, const RefContext* ctx);
    static void from_json(kit::SurfaceEffect& v, const Json& j, RefContext* ctx);
    static void remap(kit::SurfaceEffect&, const RefRemap&) {}
};
