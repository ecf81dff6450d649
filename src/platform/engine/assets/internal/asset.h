#pragma once

#include <string>

namespace engine {

/// Base of everything loaded by name from data/assets (clips, materials, sprites, animators).
/// Each concrete asset type names its kind, the prefix used in scene data ("clip:roar").
class Asset {
public:
    virtual ~Asset() = default;
    [[nodiscard]] const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

private:
    std::string name_;
};

}  // namespace engine
