#include <gtest/gtest.h>

#include "app/data/game_data.h"
#include "dino_fixture.h"
#include "platform/engine/ui/ui.h"

namespace {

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
    ASSERT_TRUE(brain && damage && brain->DinoCanvas && brain->HealthFill);
    EXPECT_EQ(&brain->DinoCanvas->game_object(), &dino.transform().child(0)->game_object());
    EXPECT_EQ(brain->DinoCanvas->render_mode, engine::CanvasRenderMode::WorldSpace);
    EXPECT_GT(brain->TotalHelath, 0.0f);
    ASSERT_NE(dino.transform().find("AttackVolume"), nullptr);
    EXPECT_TRUE(dino.transform().find("AttackVolume")->game_object().compare_tag("Dinohit"));
    const auto parts = dino.get_components_in_children<LocationDamage>();
    ASSERT_GE(parts.size(), 3u);
    int heads = 0;
    for (auto* part : parts) {
        EXPECT_EQ(part->AIComponent, brain);
        heads += part->game_object().layer() == LocationDamage::kHeadLayer;
    }
    EXPECT_EQ(heads, 1);
    const auto bodies = dino.get_components_in_children<engine::RigidBody>(true);
    EXPECT_EQ(bodies.size() > 1, c.ragdoll);

    parts.front()->ApplyDamage(engine::vec3(0.0f), 10000.0f, engine::vec3(0.0f, 0.0f, 1.0f),
                               engine::vec3(0.0f, 0.0f, -30.0f), nullptr, true, false);
    EXPECT_EQ(GameManager::Killed, 1);
    EXPECT_EQ(GameManager::score, c.ragdoll ? 100 : 0);
    for (auto* body : bodies) EXPECT_FALSE(body->is_kinematic);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DinosaurTemplate,
                         ::testing::Values(KindCase{"trex", true}, KindCase{"raptor", true},
                                           KindCase{"triceratops", false}, KindCase{"stegosaurus", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
