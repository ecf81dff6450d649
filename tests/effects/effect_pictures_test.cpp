// Each effect's example script saves pictures through the real binary (offscreen, on the
// software GL driver); each picture is checked for what its effect must change.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "support/test_world.h"

namespace {

const std::string kSourceDir = DINOHUNT_SOURCE_DIR;

struct Mean {
    double r = 0, g = 0, b = 0;
    [[nodiscard]] double brightness() const { return (r + g + b) / 3.0; }
    [[nodiscard]] double distance_to(const Mean& o) const {
        return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b);
    }
};

/// Runs scripts/NAME in a folder of its own, where its pictures land.
class EffectPictures : public ::testing::Test {
protected:
    void run_script(const std::string& name) {
        // The software GL driver keeps allocations for the life of the process that the leak
        // checker cannot trace back through it (as the GL tests' own program).
        const std::string command = "cd '" + dir.path().string() + "' && ASAN_OPTIONS=detect_leaks=0 '" +
                                    DINOHUNT_BINARY + "' --headless --script '" +
                                    kSourceDir + "/scripts/" + name + "' --prefs '" + dir.file("prefs.db") +
                                    "' --data '" + kSourceDir + "/data' 2>&1";
        std::string output;
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::array<char, 4096> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
        const int raw = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
    }

    /// The mean colour of a rectangle (pixels from the top-left) of a saved 1280 × 720 picture.
    Mean mean(const std::string& png, int x0, int y0, int w, int h) {
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(dir.file(png).c_str(), &width, &height, &channels, 3);
        EXPECT_NE(pixels, nullptr) << png;
        if (!pixels) return {};
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(height, 720);
        Mean m;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const unsigned char* p = pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
                m.r += p[0];
                m.g += p[1];
                m.b += p[2];
            }
        stbi_image_free(pixels);
        const double n = static_cast<double>(w) * h;
        return {m.r / n, m.g / n, m.b / n};
    }

    test::TempDir dir;
};

TEST_F(EffectPictures, ThePondMirrorsWhatIsAroundTheProbe) {
    run_script("effect_reflections.txt");
    // The middle of the pond, as the hunter sees it from the script's place.
    const auto pond = [&](const char* png) { return mean(png, 490, 345, 300, 20); };
    const Mean probe = pond("effect_reflections_probe.png");
    const Mean jeep = pond("effect_reflections_jeep.png");
    const Mean off = pond("effect_reflections_off.png");
    EXPECT_GT(probe.b, probe.r + 20) << "the pond shows the blue sky beyond it";
    EXPECT_GT(probe.brightness(), off.brightness() + 60) << "without the probe the pond is only dark water";
    EXPECT_GT(jeep.distance_to(probe), 30) << "the jeep lifted beyond the pond shows in it";
    EXPECT_LT(jeep.brightness(), probe.brightness()) << "its dark underside hides some of the sky";
}

TEST_F(EffectPictures, FogRaisesTheFarValleyTowardItsWhite) {
    run_script("effect_fog.txt");
    const Mean white{255, 255, 255};
    const Mean far_on = mean("effect_fog_on.png", 0, 330, 1280, 40);
    const Mean far_off = mean("effect_fog_off.png", 0, 330, 1280, 40);
    const Mean near_on = mean("effect_fog_on.png", 400, 560, 300, 60);
    const Mean near_off = mean("effect_fog_off.png", 400, 560, 300, 60);
    EXPECT_GT(far_on.brightness(), far_off.brightness() + 50) << "the far trees and slopes fade into the fog";
    EXPECT_LT(far_on.distance_to(white), far_off.distance_to(white) / 2);
    EXPECT_LT(near_on.distance_to(near_off), far_on.distance_to(far_off) / 4) << "the near snow barely changes";
}

TEST_F(EffectPictures, TheCarPaintStepsFromRedToBlue) {
    run_script("effect_paint.txt");
    const Mean first = mean("effect_paint_first.png", 560, 250, 120, 30);
    const Mean second = mean("effect_paint_second.png", 560, 250, 120, 30);
    EXPECT_GT(first.r, 2 * first.b) << "the first pair is red";
    EXPECT_GT(second.b, 2 * second.r) << "one step later the paint is blue";
}

}  // namespace
