/*
 * Registers the component's four lists by name with the engine's type builder; it holds no
 * behaviour of its own.
 */
#include "dinosaurs/MultiDimensionalInt.h"

void MultiDimensionalInt::describe(engine::TypeBuilder<MultiDimensionalInt>& type) {
    type.field("NpcCounts", &MultiDimensionalInt::NpcCounts)
        .field("NpcLoads", &MultiDimensionalInt::NpcLoads)
        .field("NpcDelay", &MultiDimensionalInt::NpcDelay)
        .field("NpcTypes", &MultiDimensionalInt::NpcTypes);
}
