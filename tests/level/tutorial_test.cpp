/*
 * Tests how a tutorial shows and hides its hints in answer to zoom and fire input. The fixture
 * builds the panel and the tutorial but runs no frame, so a test can still change hints or input
 * before the first update. A hint comes up one second after its cause, and the tests bracket that
 * by checking after about 0.9 s and again after about 1.1 s.
 */
#include <gtest/gtest.h>
#include "app/data/game_types.h"

#include <string>
#include <vector>

#include "level/TotrialLevel.h"
#include "level/level_types.h"
#include "platform/kit/input_facility.h"
#include "support/test_world.h"

namespace {

/// A tutorial with five hint items; 1 (zoom) and 2 (fire) start shown, as on the panel.
class TutorialTest : public testing::Test {
protected:
    TutorialTest() {
        app::register_all_types();
        engine::ObjectBuild build(world.engine());
        input = &build.create("Player").add_component<kit::InputFacility>();
        engine::GameObject& panel = build.create("TutorialPanel");
        for (int i = 0; i < 5; ++i) {
            hints.push_back(&build.create("Hint" + std::to_string(i), &panel.transform()));
            // Hints 0, 1 and 2 start active, 3 and 4 hidden.
            hints.back()->set_active(i <= 2);
        }
        tutorial = &build.create("Tutorial").add_component<TotrialLevel>();
        // The hints are handed over in index order; the tutorial refers to them by position, so
        // hint i here is item i there.
        tutorial->AllTutorialPanelButtons.assign(hints.begin(), hints.end());
        tutorial->inputControl = input;
        build.commit();
    }
    bool shown(int i) const { return hints[static_cast<std::size_t>(i)]->active_self(); }
    void frames(int n) { world.frames(n); }
    void seconds(double s) { world.seconds(s); }

    test::TestWorld world;
    kit::InputFacility* input = nullptr;
    TotrialLevel* tutorial = nullptr;
    std::vector<engine::GameObject*> hints;
};

TEST_F(TutorialTest, RecordsInstanceAndClearsItWhenDestroyed) {
    EXPECT_EQ(TotrialLevel::instacne, tutorial);
    world.engine().destroy(tutorial->game_object());
    frames(1);
    EXPECT_EQ(TotrialLevel::instacne, nullptr);
}

TEST_F(TutorialTest, ZoomWhileFiringHintHiddenShowsItOneSecondLaterAndConsumesThePress) {
    // A zoom only counts while the firing hint is hidden, and the fixture shows it, so it has to
    // be hidden first.
    hints[2]->set_active(false);
    input->press(kit::InputFlag::Zoom);
    frames(1);
    // The tutorial clears the press when it acts on it. Hint 1 goes in the same frame, while hint
    // 2 still has its second to wait.
    EXPECT_FALSE(input->pressed(kit::InputFlag::Zoom));
    EXPECT_FALSE(shown(1));
    EXPECT_FALSE(shown(2));
    seconds(0.9);
    EXPECT_FALSE(shown(2));
    seconds(0.2);
    EXPECT_TRUE(shown(2));
}

// The hints share one place on the screen: a player who zooms before taking the first
// hint sees the firing hint alone, not over the first one's text.
TEST_F(TutorialTest, AHintComesUpAloneOverTheOnesBeforeIt) {
    hints[2]->set_active(false);
    // Hint 0 must be showing beforehand, or the later check that it has gone would prove nothing.
    ASSERT_TRUE(shown(0));
    input->press(kit::InputFlag::Zoom);
    seconds(1.1);
    EXPECT_TRUE(shown(2));
    EXPECT_FALSE(shown(0));
    EXPECT_FALSE(shown(1));
    EXPECT_FALSE(shown(3)) << "later hints are left alone";
}

TEST_F(TutorialTest, ZoomWhileFiringHintShowingDoesNothing) {
    input->press(kit::InputFlag::Zoom);
    frames(1);
    // The press is still there because the tutorial did not act on it; compare the test above,
    // where it is consumed.
    EXPECT_TRUE(input->pressed(kit::InputFlag::Zoom));
    EXPECT_TRUE(shown(1));  // hidden only by the shrink tween's scale, not deactivated
}

TEST_F(TutorialTest, FiringHintShrinksTheZoomHintWithinATenthOfASecond) {
    // The seven frames have to cover the whole tenth of a second. The comparison is exact, so the
    // shrink must end at zero and not merely near it.
    frames(7);
    EXPECT_EQ(hints[1]->transform().local_scale(), engine::vec3(0.0f));
}

TEST_F(TutorialTest, FireHeldThreeSecondsKeepsTheHintHiddenUntilOneSecondAfterRelease) {
    input->set_held(kit::InputFlag::Fire, true);
    frames(1);
    EXPECT_FALSE(shown(2));
    // Three seconds is well past the one-second delay, so a delay counted from the press would
    // have shown the hint by now. It has to run from the release.
    seconds(3.0);
    EXPECT_FALSE(shown(2));
    input->set_held(kit::InputFlag::Fire, false);
    seconds(0.9);
    EXPECT_FALSE(shown(2));
    seconds(0.2);
    EXPECT_TRUE(shown(2));
}

TEST_F(TutorialTest, HideTutorialItemShowsTheNextOneSecondLater) {
    hints[3]->set_active(true);
    // Calls the method by its name, as scene events do, so it also checks that the name is
    // registered with an int argument.
    ASSERT_TRUE(world.engine().call(*tutorial, "HideTutorialItem", 3));
    EXPECT_FALSE(shown(3));
    EXPECT_FALSE(shown(4));
    seconds(0.9);
    EXPECT_FALSE(shown(4));
    seconds(0.2);
    EXPECT_TRUE(shown(4));
}

TEST_F(TutorialTest, HideTheLastItemWarnsAndShowsNothing) {
    // Item 4 is the last of five, so the next would be index 5, outside the list. The item is
    // still hidden, but the call logs a warning and schedules nothing.
    tutorial->HideTutorialItem(4);
    EXPECT_FALSE(shown(4));
    EXPECT_TRUE(world.log().contains("HideTutorialItem(4)"));
    seconds(1.5);
    EXPECT_FALSE(shown(4));
}

}  // namespace
