#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless_run.h"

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
    return app::run_headless(*options);
}
