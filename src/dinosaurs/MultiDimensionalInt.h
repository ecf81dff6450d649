#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

/// A record of spawn counts, loads, delays and creature templates per wave, kept in scene
/// data. Nothing reads it.
class MultiDimensionalInt : public engine::Component {
public:
    std::vector<int> NpcCounts;
    std::vector<int> NpcLoads;
    std::vector<float> NpcDelay;
    /// Template paths, e.g. "dinosaurs/raptor".
    std::vector<std::string> NpcTypes;

    static void describe(engine::TypeBuilder<MultiDimensionalInt>& type);
};
