#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/assets/internal/asset_library.h"
#include "platform/engine/core/internal/engine.h"
#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/core/internal/math.h"

namespace engine {


/// Things loaded by name at run time: object trees from `data/resources/` and assets.
class Resources : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::Resources;
    struct Pose {
        vec3 position{0.0f};
        quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    /// Builds and wakes a resource's object tree, or throws with a message naming the file.
    using TreeMaker =
        std::function<GameObject&(Engine&, const std::string& name, Transform* parent, const Pose& world_pose)>;

    explicit Resources(Engine& engine) : engine_(engine) {}

    /// Set by whoever reads the data folder (the application).
    void set_tree_maker(TreeMaker maker) { maker_ = std::move(maker); }

    /// A live copy of resource `name` at a world pose; null, with a "RESOURCES: " log error,
    /// when it is missing or its data is bad.
    GameObject* instantiate(std::string_view name, const Pose& world_pose, Transform* parent = nullptr);

    /// An asset by name; null, with a log error, when it cannot be loaded.
    template <class A>
    [[nodiscard]] std::shared_ptr<A> load(std::string_view name) {
        try {
            return engine_.service<AssetLibrary>().template get<A>(name);
        } catch (const std::exception& e) {
            log_error(e.what());
            return nullptr;
        }
    }

private:
    void log_error(const std::string& message);

    Engine& engine_;
    TreeMaker maker_;
};

}  // namespace engine
