// Feeds arbitrary bytes to the scene reader and builder as a scene file: they must report
// problems, never crash, leak or misbehave.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "app/data/scene_builder.h"
#include "app/data/scene_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool registered = [] {
        app::register_all_types();
        return true;
    }();
    (void)registered;
    static engine::Engine world;
    static const std::string data_dir = DINOHUNT_FUZZ_DATA_DIR;
    static const bool installed = [] {
        (void)app::GameData(data_dir).install(world);
        return true;
    }();
    (void)installed;

    const std::string text(reinterpret_cast<const char*>(bytes), size);
    std::vector<app::DataProblem> problems;
    app::SceneReader reader(data_dir, problems);
    const app::SceneSpec scene = reader.read_scene_text(text, "fuzz.json");
    {
        app::SceneBuilder builder(world, problems);
        builder.create(scene.objects);
        builder.finish();
        if (problems.empty()) builder.commit();
    }
    // Whatever was built goes again, so every input starts from an empty world.
    for (engine::GameObject* root : world.root_objects()) world.destroy(*root);
    world.step(0.0);
    return 0;
}
