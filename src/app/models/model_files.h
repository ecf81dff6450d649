#pragma once

#include <string>
#include <vector>

namespace models {

/// What one pass over the descriptions did.
struct GenerationReport {
    std::vector<std::string> written;   // files whose bytes changed
    std::vector<std::string> current;   // files already up to date
};

/// Builds every `<descriptions>/<name>.json` into `<output>/<name>.glb`, in name order.
/// A file is rewritten only when its bytes change (through a temporary file and a rename,
/// so a reader never sees half a model). Throws std::runtime_error naming the description
/// at fault.
GenerationReport generate_model_files(const std::string& descriptions, const std::string& output);

}  // namespace models
