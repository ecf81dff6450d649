/*
 * Makes object trees by name through the maker function set from outside, and turns a missing
 * maker or a thrown std::exception into an error log and a null result.
 */
#include "platform/engine/assets/internal/resources.h"

#include "platform/engine/core/internal/engine.h"

namespace engine {

GameObject* Resources::instantiate(std::string_view name, const Pose& world_pose, Transform* parent) {
    if (!maker_) {
        log_error("no data folder is attached; cannot make \"" + std::string(name) + "\"");
        return nullptr;
    }
    try {
        return &maker_(engine_, std::string(name), parent, world_pose);
    } catch (const std::exception& e) {
        log_error(e.what());
        return nullptr;
    }
}

void Resources::log_error(const std::string& message) { engine_.log().error("RESOURCES: " + message); }

}  // namespace engine
