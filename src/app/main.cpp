/*
 * Turns the command line into one action and its exit status. The choices are tried in order:
 * help, data check, window, then the headless run, which takes whatever the others leave. Options
 * that do not parse and data problems both exit with 2.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/data/data_check.h"
#include "app/headless_run.h"
#include "app/window/screenshot.h"
#include "dinosaurs/dinosaur_types.h"
#include "app/window/window_app.h"

int main(int argc, char** argv) {
    std::string error;
    const auto options = app::parse_command_line(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "dinohunt: %s\n%s", error.c_str(), app::usage_text());
        return 2;
    }
    if (options->show_help) {
        std::fputs(app::usage_text(), stdout);
        return 0;
    }
    if (options->check_data) {
        const auto problems = app::check_data(options->data_dir);
        for (const auto& p : problems) std::printf("%s\n", p.text().c_str());
        std::printf("dinohunt: %zu data problem%s in %s\n", problems.size(), problems.size() == 1 ? "" : "s",
                    options->data_dir.c_str());
        return problems.empty() ? 0 : 2;
    }
    // An empty status from the window run is no failure: control falls through to the headless run
    // below.
    if (app::wants_window(*options))
        if (const auto status = app::run_window(*options)) return *status;
    app::HeadlessHooks hooks;
    hooks.screenshot = &app::take_screenshot;
    hooks.hit = [](engine::Component& part, const app::ScriptHit& hit, std::string& error) {
        // Indexed by the integer value of the script's hit source, so its order must follow that
        // enum's.
        constexpr DinosaurHitSource kSources[] = {DinosaurHitSource::Player, DinosaurHitSource::Npc,
                                                  DinosaurHitSource::Explosion};
        return dinosaur_hit(part, {.damage = hit.damage, .source = kSources[static_cast<int>(hit.source)],
                                   .attacker = hit.attacker}, error);
    };
    return app::run_headless(*options, hooks);
}
