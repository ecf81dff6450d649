/*
 * Checks what becomes of a camera render, a cube-face render or a blit that is asked for in the
 * middle of a frame. With a renderer that draws targets, each request is stored with a snapshot of
 * its inputs, and the list can be read once the frame has run; without one, the targets merely
 * count as rendered. The Targets struct supplies the scene for these tests. A separate test
 * samples a tiling noise volume and measures its range, wrapping and smoothness.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/render/render.h"
#include "support/test_world.h"

namespace {

using engine::RenderRequestKind;

// The world has to stay the first member: members are initialised in declaration order, and
// graphics is fetched from its engine. The mesh renderer sits on a child of the camera object, so
// it is part of what the camera carries and shows up in the captured view.
struct Targets {
    test::TestWorld w;
    engine::Graphics& graphics = w.engine().service<engine::Graphics>();
    engine::Camera* camera = nullptr;
    engine::Transform* carried = nullptr;
    std::shared_ptr<engine::RenderTexture> flat = std::make_shared<engine::RenderTexture>(32, 32);
    std::shared_ptr<engine::RenderTexture> cube = [] {
        auto c = std::make_shared<engine::RenderTexture>(32, 32);
        c->set_cube(true);
        return c;
    }();

    Targets() {
        engine::GameObject& eye = w.engine().create_object("Eye");
        camera = &eye.add_component<engine::Camera>();
        camera->target_texture = flat;
        engine::GameObject& held = w.engine().create_object("Held", &eye.transform());
        held.add_component<engine::MeshRenderer>();
        carried = &held.transform();
    }
};

TEST(RenderRequests, WithoutARendererNothingIsKeptButTargetsCountAsRendered) {
    Targets t;
    engine::Material pass("cubemap_blur");
    ASSERT_TRUE(t.camera->render());
    ASSERT_TRUE(t.graphics.blit(t.flat, t.flat, pass, 1));
    // One revision comes from the camera render and one from the blit of the texture onto itself.
    EXPECT_EQ(t.flat->revision(), 2u);
    t.w.frames(1);
    EXPECT_TRUE(t.graphics.render_requests().empty());
}

TEST(RenderRequests, ARendererGetsTheFramesRequestsInOrderWithTheirSnapshots) {
    Targets t;
    t.graphics.set_renders_targets(true);
    engine::Material pass("cubemap_blur");
    pass.set_float("blurSize", 0.5f);
    t.carried->set_local_position({0.0f, 0.0f, 1.0f});
    ASSERT_TRUE(t.camera->render());
    t.carried->set_local_position({0.0f, 0.0f, 5.0f});
    ASSERT_TRUE(t.camera->render_to_cubemap(t.cube, engine::cube_face_bit(engine::CubeFace::NegativeZ)));
    ASSERT_TRUE(t.graphics.blit(t.flat, t.flat, pass, 1));
    // Changed after the blit was asked for; a request that merely pointed at this material would
    // later read 9.0 and not 0.5.
    pass.set_float("blurSize", 9.0f);
    EXPECT_TRUE(t.graphics.render_requests().empty()) << "drawn after the frame";
    t.w.frames(1);
    const auto& done = t.graphics.render_requests();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].kind, RenderRequestKind::Camera);
    EXPECT_EQ(done[1].kind, RenderRequestKind::CubeFaces);
    EXPECT_EQ(done[2].kind, RenderRequestKind::Blit);
    const auto* renderer = t.carried->game_object().get_component<engine::MeshRenderer>();
    ASSERT_NE(done[0].view.carried_pose(renderer), nullptr);
    // Index 3 of a glm matrix is the translation column, so its z is the distance set on the
    // carried object: 1 for the first request, 5 for the second.
    EXPECT_FLOAT_EQ((*done[0].view.carried_pose(renderer))[3].z, 1.0f) << "posed as at the first render";
    EXPECT_FLOAT_EQ((*done[1].view.carried_pose(renderer))[3].z, 5.0f);
    EXPECT_FLOAT_EQ(done[2].material->get_float("blurSize"), 0.5f) << "the material as it was when asked";
    EXPECT_EQ(done[2].pass, 1);
    t.w.frames(1);
    EXPECT_TRUE(t.graphics.render_requests().empty()) << "a frame that asked nothing draws nothing";
}

TEST(RenderRequests, UnsupportedRenderTargetsQueueNothing) {
    Targets t;
    t.graphics.set_renders_targets(true);
    t.graphics.set_capabilities({.supports_render_textures = false});
    engine::Material pass;
    EXPECT_FALSE(t.camera->render());
    EXPECT_FALSE(t.graphics.blit(t.flat, t.flat, pass));
    t.w.frames(1);
    EXPECT_TRUE(t.graphics.render_requests().empty());
    EXPECT_EQ(t.flat->revision(), 0u);
}

TEST(NoiseVolume, TilesSmoothlyWithinZeroToOne) {
    constexpr int kSize = 32;
    const engine::NoiseVolume noise(kSize, 16.0f);
    ASSERT_EQ(noise.texture()->width(), kSize);
    // The volume is stored as a flat strip, one 32 by 32 slice per z, which makes 32 * 32 = 1024
    // rows.
    ASSERT_EQ(noise.texture()->height(), kSize * kSize);
    // Both start at the opposite end of the range, so the samples can pull them apart.
    float lowest = 1.0f, highest = 0.0f;
    double steps = 0.0;
    for (int z = 0; z < kSize; ++z)
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const float v = noise.value(x, y, z);
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
                // Two steps are added per cell, one along x and one along z, hence the divisor of
                // 2 * 32 * 32 * 32 below. At the last cell x + 1 is 32, which wraps to 0, so the
                // seam is measured as well.
                steps += std::abs(v - noise.value(x + 1, y, z)) + std::abs(v - noise.value(x, y, z + 1));
                if (x == y && y == z) {
                    EXPECT_FLOAT_EQ(v, noise.value(x + kSize, y - kSize, z + 2 * kSize)) << "wraps around";
                }
            }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_GT(highest - lowest, 0.3f) << "it varies";
    // White noise would step by a third on average.
    EXPECT_LT(steps / (2.0 * kSize * kSize * kSize), 0.06) << "neighbours stay close: smooth";
}

}  // namespace
