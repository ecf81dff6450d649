#pragma once

#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;
class Transform;

/// Builds a group of objects silently: no hook runs until `commit`, which then runs awake
/// and on_enable in creation order as the objects' active states ask. A build that is
/// dropped without commit removes every object it made, so a failed scene or template
/// leaves nothing half-built behind.
class ObjectBuild {
public:
    explicit ObjectBuild(Engine& engine) : engine_(engine) {}
    ~ObjectBuild();
    ObjectBuild(const ObjectBuild&) = delete;
    ObjectBuild& operator=(const ObjectBuild&) = delete;

    /// A new object, active itself, under `parent` (a scene root when null).
    GameObject& create(std::string name, Transform* parent = nullptr);
    void commit();
    [[nodiscard]] const std::vector<GameObject*>& objects() const { return objects_; }

private:
    Engine& engine_;
    std::vector<GameObject*> objects_;
    bool committed_ = false;
};

}  // namespace engine
