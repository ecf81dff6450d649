/*
 * Turns what is on screen into one FrameInput per frame. The level flow names the button to click,
 * the hunt control fills in look, move and fire, and pauses are worked in between. Clicks span
 * several frames, so the pointer and the pending target are kept from call to call.
 */
#include "app/autoplay/autoplay_bot.h"

#include <utility>

namespace app {

namespace {

constexpr const char* kResume = "UI/PausePanel/Resume";

}  // namespace

// The two generators get different seeds derived from one setting, so aim and reaction times draw
// separate sequences yet a run can be repeated.
AutoplayBot::AutoplayBot(const BotSettings& settings)
    : settings_(settings),
      flow_(settings.first_level, settings.last_level, settings.tries),
      hunt_(settings.seed ^ 0x9e3779b97f4a7c15ull),
      random_(settings.seed) {}

double AutoplayBot::reaction() { return std::uniform_real_distribution<double>(0.3, 0.7)(random_); }

void AutoplayBot::click(const Sight& sight, std::optional<std::string> wanted, double delay) {
    if (button_held_) {
        // A click is a press in one frame and a release over the same button in the next.
        pointer_.down = false;
        button_held_ = false;
        click_target_.clear();
        return;
    }
    if (!wanted) {
        click_target_.clear();
        return;
    }
    // The wait starts only when the wanted name changes; delays passed on later frames are
    // ignored. A target first wanted at 10.0 with delay 0.5 is pressed from 10.5 on, as soon as it
    // is in sight.
    if (*wanted != click_target_) {
        click_target_ = *wanted;
        click_at_ = clock_ + delay;
        return;
    }
    if (clock_ < click_at_) return;
    if (const ButtonSight* button = sight.button(click_target_)) {
        pointer_ = {button->centre, true};
        button_held_ = true;
    }
}

void AutoplayBot::pause_now_and_then(const Sight& sight, FrameInput& input) {
    if (!settings_.pause_after || paused_this_hunt_ || hunt_started_at_ < 0.0) return;
    if (sight.game_time - hunt_started_at_ < *settings_.pause_after) return;
    input.back = true;
    paused_this_hunt_ = true;
}

FrameInput AutoplayBot::decide(engine::Engine& world, double dt) {
    clock_ += dt;
    FrameInput input;
    input.dt = dt;
    const Sight sight = perception_.look(world);
    flow_.check_map(sight);
    // A paused hunt still counts as hunting, so a pause does not reset the per-hunt state below.
    const bool hunting = sight.hunt && sight.hunt->started && !sight.hunt->won && !sight.hunt->failed;
    if (!hunting) {
        back_pressed_ = false;
        hunt_started_at_ = -1.0;
        paused_this_hunt_ = false;
        hunt_.reset();
    } else if (hunt_started_at_ < 0.0) {
        hunt_started_at_ = sight.game_time;
    }
    if (hunting && flow_.abandoning()) {
        // A hunt that never ends is left as a person would: pause, then restart.
        click(sight, flow_.next_click(sight), reaction());
        // The exchange lets the back key through once per hunt; pressing it every frame could
        // close the panel again.
        if (!sight.hunt->paused && !button_held_) input.back = std::exchange(back_pressed_, true) == false;
    } else if (hunting && sight.hunt->paused) {
        // The length of the pause comes from using pause_for as the click delay.
        click(sight, std::string(kResume), settings_.pause_for);
    } else {
        click(sight, flow_.next_click(sight), reaction());
        if (hunting && !flow_.finished()) {
            hunt_.act(sight, dt, input);
            pause_now_and_then(sight, input);
        }
    }
    input.pointer = pointer_;
    return input;
}

}  // namespace app
