/*
 * Formats where a problem is and joins a list of problems into the message of one exception, a
 * line for each.
 */
#include "app/data/data_error.h"

namespace app {

namespace {

std::string join_problems(const std::vector<DataProblem>& problems) {
    std::string out;
    for (const auto& p : problems) out += (out.empty() ? "" : "\n") + p.text();
    return out;
}

}  // namespace

std::string DataPlace::describe() const {
    std::string out = file.empty() ? "<data>" : file;
    if (line > 0) out += ":" + std::to_string(line);
    if (!object.empty()) out += ": object \"" + object + "\"";
    if (!component.empty()) out += ", component " + component;
    if (!field.empty()) out += ", field \"" + field + "\"";
    return out;
}

// The base is initialised before the member, so the message is joined before the list is moved
// away.
DataError::DataError(std::vector<DataProblem> problems)
    : std::runtime_error(join_problems(problems)), problems_(std::move(problems)) {}

}  // namespace app
