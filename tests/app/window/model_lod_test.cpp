#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "app/window/model_lod.h"

namespace {

using app::lod_for_pixels;
using app::projected_pixels;

// A raptor-sized model (a 2 m sphere round it) in the game's 60-degree view on a 720-line
// screen and in a reflection's 128-pixel cube face: the size on screen picks the level, so a
// small view takes the coarse ones by itself.
TEST(ModelLod, LevelFollowsTheSizeInPixelsOfTheViewDrawn) {
    const glm::mat4 screen = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 1000.0f);
    const glm::mat4 face = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 120.0f);
    struct Case {
        const char* view;
        const glm::mat4& projection;
        int height;
        float distance;
        int level;
    };
    const Case cases[] = {
        {"screen, 5 m", screen, 720, 5.0f, 0},
        {"screen, 15 m", screen, 720, 15.0f, 0},
        {"screen, 30 m", screen, 720, 30.0f, 1},
        {"screen, 60 m", screen, 720, 60.0f, 2},
        {"screen at half the lines, 15 m", screen, 360, 15.0f, 1},
        {"cube face, 5 m", face, 128, 5.0f, 1},
        {"cube face, 10 m", face, 128, 10.0f, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lod_for_pixels(projected_pixels(c.projection, c.height, c.distance, 2.0f), 3), c.level) << c.view;
}

TEST(ModelLod, PixelsAreTheSphereSizeOnScreen) {
    const glm::mat4 screen = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 1000.0f);
    // Seen from its nearest point, a sphere spans 2r / (d - r) of the view's height at unit
    // depth, which is 2 tan(30 deg) across 720 pixels.
    const float expected = 2.0f * 1.0f / (11.0f - 1.0f) / (2.0f * std::tan(glm::radians(30.0f))) * 720.0f;
    EXPECT_NEAR(projected_pixels(screen, 720, 11.0f, 1.0f), expected, 0.01f);
    EXPECT_NEAR(projected_pixels(screen, 360, 11.0f, 1.0f), expected / 2.0f, 0.01f) << "half the lines, half the pixels";
    // The eye inside the sphere: as large as it gets, the finest level.
    EXPECT_EQ(lod_for_pixels(projected_pixels(screen, 720, 0.5f, 1.0f), 3), 0);
    // Orthographic: the same at any distance, the box's 60 m over 1024 texels.
    const glm::mat4 shadow = glm::ortho(-30.0f, 30.0f, -30.0f, 30.0f, 0.0f, 150.0f);
    EXPECT_NEAR(projected_pixels(shadow, 1024, 3.0f, 3.0f), 6.0f * 1024.0f / 60.0f, 0.01f);
    EXPECT_NEAR(projected_pixels(shadow, 1024, 90.0f, 3.0f), 6.0f * 1024.0f / 60.0f, 0.01f);
}

TEST(ModelLod, LevelStaysWithinTheModelsLevels) {
    for (float pixels : {1.0f, 50.0f, 150.0f, 1000.0f}) {
        EXPECT_EQ(lod_for_pixels(pixels, 1), 0) << pixels;
        EXPECT_LE(lod_for_pixels(pixels, 2), 1) << pixels;
    }
    EXPECT_EQ(lod_for_pixels(10.0f, 2), 1);
    EXPECT_EQ(lod_for_pixels(10.0f, 5), 2) << "the coarsest the thresholds know";
    // Smaller never picks a finer level.
    int last = 0;
    for (float pixels = 1000.0f; pixels > 1.0f; pixels *= 0.9f) {
        const int level = lod_for_pixels(pixels, 3);
        EXPECT_GE(level, last) << pixels;
        last = level;
    }
}

}  // namespace
