// The immediate-mode GUI pass runs at the same point of the frame whichever front end steps
// the engine. The window side runs on SDL's offscreen driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "app/headless_run.h"
#include "app/window/window_app.h"
#include "platform/engine.h"
#include "platform/engine/ui/ui.h"
#include "support/test_world.h"

namespace {

/// What one on_gui call saw of its frame.
struct GuiSighting {
    int update = 0;
    // Taken from the engine's in_frame(), so it is false if the pass runs between steps.
    bool inside_step = false;
    bool late_update_ran = false;
    bool destroy_flushed = false;
    friend bool operator==(const GuiSighting&, const GuiSighting&) = default;
};

// Lets a failed comparison print the sightings readably.
std::ostream& operator<<(std::ostream& out, const GuiSighting& s) {
    return out << "{update " << s.update << ", inside step " << s.inside_step << ", after late_update "
               << s.late_update_ran << ", after destroys " << s.destroy_flushed << "}";
}

/// Destroyed by the probe in its second update; notes when the destroy is carried out.
class Mortal : public engine::Behaviour {
public:
    // Static because the run builds its own engine and objects from the scene file, so the test
    // has no instance to ask. It outlives a run and must be reset by take().
    static inline bool gone = false;
    void on_destroy() override { gone = true; }
};

/// Notes, for each on_gui call, where in the frame it stands.
class GuiProbe : public engine::Behaviour {
public:
    static inline std::vector<GuiSighting> sightings;

    // Clearing the flag here means a true value in on_gui can come only from this frame's
    // late_update, not from the one before.
    void update() override {
        late_ran_ = false;
        // Destroying in the second of three updates gives one frame before the destroy, the frame
        // of it and one after.
        if (++updates_ == 2)
            if (engine::GameObject* doomed = engine().find("Doomed")) engine().destroy(*doomed);
    }
    void late_update() override { late_ran_ = true; }
    void on_gui(engine::ImmediateGui& gui) override {
        gui.label({10, 10, 200, 20}, "probe");
        sightings.push_back({updates_, engine().in_frame(), late_ran_, Mortal::gone});
    }

private:
    int updates_ = 0;
    bool late_ran_ = false;
};

class GuiPassPoint : public ::testing::Test {
protected:
    GuiPassPoint() {
        // The scene file names its components by these strings, so both types are registered
        // before a run loads it.
        engine::type_registry().add<GuiProbe>("GuiProbe");
        engine::type_registry().add<Mortal>("Mortal");
        std::filesystem::create_directories(dir.path() / "scenes");
        std::ofstream(dir.file("scenes/probe.json")) << R"({"name": "probe", "build_index": 0, "objects": [
            {"name": "Probe", "components": [{"type": "GuiProbe"}]},
            {"name": "Doomed", "components": [{"type": "Mortal"}]}]})";
        options.frames = 3;
        options.data_dir = dir.path().string();
        options.prefs_path = dir.file("prefs.db");
    }

    // Hands over the sightings and resets both statics, so the windowed run starts as the headless
    // one did.
    std::vector<GuiSighting> take() {
        Mortal::gone = false;
        return std::exchange(GuiProbe::sightings, {});
    }

    test::TempDir dir;
    app::Options options;
};

TEST_F(GuiPassPoint, IsTheSameHeadlessAndWindowedInsideTheStepAfterLateUpdateAndDestroys) {
    options.headless = true;
    ASSERT_EQ(app::run_headless(options), 0);
    const std::vector<GuiSighting> headless = take();
    // The second entry is the telling one: the destroy asked for in update 2 has been carried out
    // by the time on_gui runs in that same frame.
    const std::vector<GuiSighting> expected{{1, true, true, false}, {2, true, true, true}, {3, true, true, true}};
    EXPECT_EQ(headless, expected) << "one pass a frame, inside the step, after late_update and the destroys";

    options.headless = false;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::optional<int> windowed_status = app::run_window(options);
    if (!windowed_status) GTEST_SKIP() << "no window can be opened here, even offscreen";
    EXPECT_EQ(*windowed_status, 0);
    // Equality also covers the count: a second pass in the window would add sightings beyond the
    // headless run's three.
    EXPECT_EQ(take(), headless) << "the window draws the record; it runs no pass of its own";
}

}  // namespace
