/*
 * Loads textures and sprites by bare name from JSON files that each test first writes into a
 * temporary data folder. One test follows a sprite to the texture it names and compares pixels and
 * sharing; the other feeds in unusable image data and checks that the error gives both the cause
 * and the JSON file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_world.h"

namespace {

class ImageAssetTest : public ::testing::Test {
protected:
    void write(const std::string& relative, const std::string& text) {
        const auto path = dir.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    test::TempDir dir;
    test::TestWorld world;
    // Members initialise in declaration order and this lambda reads `dir` and `world`, so it must
    // stay below both.
    engine::AssetLibrary& library = [this]() -> engine::AssetLibrary& {
        auto& l = world.engine().service<engine::AssetLibrary>();
        l.set_data_dir(dir.path().string());
        return l;
    }();
};

TEST_F(ImageAssetTest, PlainTexturesAndSpritesLoadByName) {
    write("assets/textures/red.json", R"({"width": 2, "height": 3, "color": [1, 0, 0, 1]})");
    write("assets/sprites/star.json", R"({"texture": "red", "rect": [0, 0, 2, 2], "color": [1, 1, 0, 1]})");
    auto sprite = library.get<engine::Sprite>("star");
    ASSERT_TRUE(sprite->texture);
    EXPECT_EQ(sprite->texture->width(), 2);
    EXPECT_EQ(sprite->texture->height(), 3);
    // Column 1, row 2 is the last pixel of the 2 by 3 image.
    EXPECT_EQ(sprite->texture->pixel(1, 2), (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(sprite->rect, engine::vec4(0, 0, 2, 2));
    EXPECT_EQ(library.get<engine::Texture>("red"), sprite->texture) << "loaded once, shared";
}

TEST_F(ImageAssetTest, BadImageDataNamesTheFile) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"file": "../outside.png"})", "climbs out"},
        {R"({"file": "images/missing.png"})", "cannot read"},
        {R"({"file": "images/garbage.png"})", "is not an image"},
        {R"({"width": 0})", "1..4096 pixels"},
    };
    // Written so that this case gets as far as decoding; images/missing.png is left out on
    // purpose.
    write("images/garbage.png", "not a picture");
    int n = 0;
    for (const auto& [json, message] : cases) {
        SCOPED_TRACE(json);
        // A fresh name per case (bad0, bad1, ...) ties each error to its own file.
        const std::string name = "bad" + std::to_string(n++);
        write("assets/textures/" + name + ".json", json);
        try {
            (void)library.get<engine::Texture>(name);
            ADD_FAILURE() << "loaded";
        } catch (const engine::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(name + ".json"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
