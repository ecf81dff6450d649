/*
 * Builds dinosaurs from the game's template data and checks their wiring, how each kind dies and
 * where the remains come to rest. Both tests install GameData into a fresh DinoWorld, instantiate
 * a template and run frames before touching its components. One hit of 10000 then enters at a body
 * part and is passed on to the dinosaur's damage receiver, so the path from part to death is
 * tested along with the result.
 */
#include <gtest/gtest.h>

#include "app/data/game_data.h"
#include "dino_fixture.h"
#include "platform/engine/ui/ui.h"

namespace {

// The name serves both as the template's path under dinosaurs/ and as the suffix of the test name.
// The ragdoll flag means more than one RigidBody, which decides between a score of 100 and 0.
struct KindCase {
    const char* name;
    bool ragdoll;
};

class DinosaurTemplate : public ::testing::TestWithParam<KindCase> {};

TEST_P(DinosaurTemplate, BuildsWiredAndDiesOnItsOwnPath) {
    const KindCase c = GetParam();
    dinotest::DinoWorld w;
    const app::GameData data(DINOHUNT_SOURCE_DIR "/data");
    (void)data.install(w.engine());
    engine::GameObject& dino =
        data.instantiate(w.engine(), "templates", std::string("dinosaurs/") + c.name, nullptr, {});
    w.frames(1);
    auto* brain = dino.get_component<DinoBrain>();
    auto* damage = dino.get_component<DinoDamage>();
    // Asserted and not just expected, because the following lines dereference these pointers.
    ASSERT_TRUE(brain && damage && brain->DinoCanvas && brain->HealthFill);
    EXPECT_EQ(&brain->DinoCanvas->game_object(), &dino.transform().child(0)->game_object());
    EXPECT_EQ(brain->DinoCanvas->render_mode, engine::CanvasRenderMode::WorldSpace);
    EXPECT_GT(brain->TotalHelath, 0.0f);
    ASSERT_NE(dino.transform().find("AttackVolume"), nullptr);
    // The player's Dinohit component takes damage from volumes with this tag, so a volume tagged
    // otherwise would cost the player nothing.
    EXPECT_TRUE(dino.transform().find("AttackVolume")->game_object().compare_tag("Dinohit"));
    const auto parts = dino.get_components_in_children<LocationDamage>();
    ASSERT_GE(parts.size(), 3u);
    int heads = 0;
    for (auto* part : parts) {
        EXPECT_EQ(part->AIComponent, brain);
        // The comparison adds 1 for a part on the head layer and 0 for another, so exactly one
        // head must be found.
        heads += part->game_object().layer() == LocationDamage::kHeadLayer;
    }
    EXPECT_EQ(heads, 1);
    // Collected before the hit, so the loop at the end checks the same bodies that were there
    // while the dinosaur lived.
    const auto bodies = dino.get_components_in_children<engine::RigidBody>(true);
    EXPECT_EQ(bodies.size() > 1, c.ragdoll);

    parts.front()->ApplyDamage(engine::vec3(0.0f), 10000.0f, engine::vec3(0.0f, 0.0f, 1.0f),
                               engine::vec3(0.0f, 0.0f, -30.0f), nullptr, true, false);
    EXPECT_EQ(GameManager::Killed, 1);
    EXPECT_EQ(GameManager::score, c.ragdoll ? 100 : 0);
    // Applies to both ways of dying: a single body must be released just as the several bodies of
    // a ragdoll are.
    for (auto* body : bodies) EXPECT_FALSE(body->is_kinematic);
}

// A raptor killed beside a living one: its parts fall onto the ground and lie there, each
// still taken by a ray as itself, as is each part of the living one, which stays on its feet.
TEST(DinosaurRemains, FallAndLieOnTheGroundAndEveryPartStillTakesItsShots) {
    dinotest::DinoWorld w;
    const app::GameData data(DINOHUNT_SOURCE_DIR "/data");
    (void)data.install(w.engine());
    engine::GameObject& ground = w.engine().create_object("Ground");
    ground.transform().set_position({0.0f, -0.5f, 0.0f});
    // A box 1 high centred at -0.5 has its top at y = 0, which is the level the height checks
    // below count from.
    ground.add_component<engine::BoxCollider>().size = {40.0f, 1.0f, 40.0f};
    engine::GameObject& dead = data.instantiate(w.engine(), "templates", "dinosaurs/raptor", nullptr, {});
    engine::Resources::Pose beside;
    beside.position = {0.6f, 0.0f, 0.3f};  // overlapping the dead one's parts as they fall
    engine::GameObject& living = data.instantiate(w.engine(), "templates", "dinosaurs/raptor", nullptr, beside);
    w.frames(2);
    const auto remains = dead.get_components_in_children<LocationDamage>();
    std::vector<float> heights;
    // Kept in the order of remains, so heights[i] is the height of remains[i] before the hit.
    for (const LocationDamage* part : remains) heights.push_back(part->transform().position().y);

    remains.front()->ApplyDamage(engine::vec3(0.0f, 1.0f, 0.0f), 10000.0f, engine::vec3(0.0f, 0.0f, 1.0f),
                                 engine::vec3(0.0f, 1.0f, -30.0f), nullptr, true, false);
    // Long enough for the parts to fall and also to go to sleep, which is checked as well.
    w.seconds(4.0);

    auto& physics = w.engine().service<engine::Physics>();
    // Bits 13 and 22 select the body and head layers. The ground is given neither, so it does not
    // appear among the hits.
    const std::uint32_t parts_layers = (1u << 13) | (1u << LocationDamage::kHeadLayer);
    // Casts from 5 above the part's origin to 5 below it. The two raptors overlap, so another part
    // may lie on the same line; going through all the hits and comparing addresses finds this very
    // part wherever it comes in the list.
    auto taken_by_ray = [&](const LocationDamage& part) {
        const engine::vec3 at = part.transform().position();
        for (const engine::RaycastHit& hit : physics.raycast_all(at + engine::vec3(0.0f, 5.0f, 0.0f),
                                                                  {0.0f, -1.0f, 0.0f}, 10.0f, parts_layers))
            if (hit.collider->game_object().get_component<LocationDamage>() == &part) return true;
        return false;
    };
    for (std::size_t i = 0; i < remains.size(); ++i) {
        SCOPED_TRACE(remains[i]->game_object().name());
        const float y = remains[i]->transform().position().y;
        // The 0.01 leaves room for a part that was already about as low as it can lie.
        EXPECT_LT(y, heights[i] + 0.01f) << "fell";
        EXPECT_GT(y, 0.0f) << "lies on the ground, not through it";
        EXPECT_LT(y, 1.0f) << "down on the ground";
        EXPECT_TRUE(remains[i]->game_object().get_component<engine::RigidBody>()->is_sleeping()) << "at rest";
        EXPECT_TRUE(taken_by_ray(*remains[i]));
    }
    for (const LocationDamage* part : living.get_components_in_children<LocationDamage>()) {
        SCOPED_TRACE(part->game_object().name());
        EXPECT_TRUE(taken_by_ray(*part));
        // The neighbour's death must not release the bodies of the living raptor.
        EXPECT_TRUE(part->game_object().get_component<engine::RigidBody>()->is_kinematic) << "alive, animated";
    }
}

// The triceratops is the one kind with a single body. The lambda names each case after its
// template, so a failure reads as trex or raptor and not as an index.
INSTANTIATE_TEST_SUITE_P(Kinds, DinosaurTemplate,
                         ::testing::Values(KindCase{"trex", true}, KindCase{"raptor", true},
                                           KindCase{"triceratops", false}, KindCase{"stegosaurus", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
