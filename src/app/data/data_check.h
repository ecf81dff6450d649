#pragma once

#include <string>
#include <vector>

#include "app/data/data_error.h"

namespace app {

/// Reads every scene, template, resource and asset of a data folder and builds each scene
/// and tree without waking it, so the types' invariants run too. Returns every problem.
[[nodiscard]] std::vector<DataProblem> check_data(const std::string& data_dir);

}  // namespace app
