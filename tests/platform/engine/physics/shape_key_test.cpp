// The quick check a step makes of each collider's fields against the key its shape was built
// from must answer as comparing a freshly read key would, for every field of every kind.

#include "platform/engine/physics/internal/physics_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/test_world.h"

namespace engine {
namespace {

using detail::key_matches;
using detail::key_of;

// One named change to a collider. The name goes into the trace, so a failure says which field was
// edited.
struct Edit {
    std::string name;
    std::function<void(Collider&)> apply;
};

// Takes the key before each edit, applies the edit, then compares key_matches with the answer from
// rebuilding the key. Edits are not undone, so each one starts from the state the previous one
// left; taking a new key inside the loop keeps every comparison about a single change.
void expect_matches_as_a_fresh_key(Collider& c, const std::vector<Edit>& edits) {
    // Read once for the whole list, so an edit must leave the transform alone.
    const vec3 scale = c.transform().lossy_scale();
    for (const Edit& edit : edits) {
        SCOPED_TRACE(c.game_object().name() + ": " + edit.name);
        const detail::ShapeKey key = key_of(c);
        EXPECT_TRUE(key_matches(c, key, scale));
        edit.apply(c);
        // The expected answer is computed instead of written as false, so the same line also
        // serves edits that change nothing.
        EXPECT_EQ(key_matches(c, key, scale), key_of(c, key.shape, scale) == key);
        // Doubling only the argument tests a change of scale against the old key without moving
        // the object.
        EXPECT_EQ(key_matches(c, key, scale * 2.0f), key_of(c, key.shape, scale * 2.0f) == key);
    }
}

TEST(ShapeKeyTest, TheQuickCheckAnswersAsAFreshKeyForEveryFieldOfEveryKind) {
    register_physics_types();
    test::TestWorld world;
    Engine& e = world.engine();
    // A relative change, so it alters the value whatever the collider started with.
    const Edit center{"center", [](Collider& c) { c.center.y += 0.5f; }};
    const Edit trigger{"trigger", [](Collider& c) { c.is_trigger = !c.is_trigger; }};
    const Edit nothing{"nothing", [](Collider&) {}};

    auto& box = e.create_object("Box").add_component<BoxCollider>();
    expect_matches_as_a_fresh_key(
        box, {nothing, center, trigger, {"size", [](Collider& c) { static_cast<BoxCollider&>(c).size.z = 3.0f; }}});

    auto& sphere = e.create_object("Sphere").add_component<SphereCollider>();
    expect_matches_as_a_fresh_key(
        sphere, {center, trigger, {"radius", [](Collider& c) { static_cast<SphereCollider&>(c).radius = 2.0f; }}});

    auto& capsule = e.create_object("Capsule").add_component<CapsuleCollider>();
    expect_matches_as_a_fresh_key(
        capsule, {center, trigger,
                  {"radius", [](Collider& c) { static_cast<CapsuleCollider&>(c).radius = 0.9f; }},
                  {"height", [](Collider& c) { static_cast<CapsuleCollider&>(c).height = 4.0f; }},
                  {"direction", [](Collider& c) { static_cast<CapsuleCollider&>(c).direction = 0; }}});

    auto& terrain = e.create_object("Terrain").add_component<TerrainCollider>();
    // Two samples per side need four heights. The later samples edit keeps the resolution at 2, so
    // only the heights can make the keys differ.
    terrain.set_heights(2, {0.0f, 0.5f, 0.5f, 1.0f});
    expect_matches_as_a_fresh_key(
        terrain, {nothing, center, trigger,
                  {"size", [](Collider& c) { static_cast<TerrainCollider&>(c).size.y = 30.0f; }},
                  {"samples", [](Collider& c) { static_cast<TerrainCollider&>(c).set_heights(2, {1.0f, 0.0f, 0.0f, 1.0f}); }},
                  {"resolution", [](Collider& c) { static_cast<TerrainCollider&>(c).resolution = 3; }}});

    auto& mover = e.create_object("Mover").add_component<CharacterMover>();
    expect_matches_as_a_fresh_key(
        mover, {nothing, center, trigger,
                {"radius", [](Collider& c) { static_cast<CharacterMover&>(c).radius = 1.5f; }},
                {"height", [](Collider& c) { static_cast<CharacterMover&>(c).height = 0.8f; }}});
}

}  // namespace
}  // namespace engine
