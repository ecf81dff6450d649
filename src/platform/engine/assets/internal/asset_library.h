#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/engine/assets/internal/asset.h"
#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/core/internal/field_traits.h"

namespace engine {

/// An asset that cannot be found or read; the message names the kind, name and file.
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// `<data_dir>/<relative>` for a file an asset names; throws AssetError when `relative` is
/// empty, absolute or climbs out of the data folder with "..".
[[nodiscard]] std::string data_file_path(const std::string& data_dir, std::string_view relative);

/// Assets by kind and name ("clip", "roar"), read once from
/// `<data>/assets/<folder>/<name>.json` by the loader registered for the kind, then shared.
class AssetLibrary : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::Assets;
    /// What a loader is handed: the asset's name, its JSON, the data folder it came from
    /// (for files an asset refers to) and the library (for assets it refers to).
    struct Source {
        const std::string& name;
        const Json& data;
        const std::string& data_dir;
        AssetLibrary& library;
    };
    /// Makes an asset from its JSON; throws (FieldError or any std::exception) on bad data.
    using Loader = std::function<std::shared_ptr<Asset>(const Source& source)>;

    explicit AssetLibrary(Engine&) {}

    /// Makes an asset from a file that is not JSON (a model): its name and the file's path.
    using FileLoader = std::function<std::shared_ptr<Asset>(const std::string& name, const std::string& file)>;

    /// Process-wide, like component types: `folder` is below `<data>/assets/`.
    static void register_kind(std::string kind, std::string folder, Loader loader);
    /// A kind kept as `<data>/assets/<folder>/<name><extension>` and read by `loader`.
    static void register_file_kind(std::string kind, std::string folder, std::string extension, FileLoader loader);
    [[nodiscard]] static bool has_kind(std::string_view kind);
    /// The kind kept in `<data>/assets/<folder>`, or empty.
    [[nodiscard]] static std::string kind_of_folder(std::string_view folder);

    /// Root data folder (holds `assets/`); default "data".
    void set_data_dir(std::string dir) { data_dir_ = std::move(dir); }
    [[nodiscard]] const std::string& data_dir() const { return data_dir_; }

    /// Loads on first use; throws AssetError naming the kind, name and file.
    [[nodiscard]] std::shared_ptr<Asset> get(std::string_view kind, std::string_view name);
    template <class A>
    [[nodiscard]] std::shared_ptr<A> get(std::string_view name) {
        auto asset = std::dynamic_pointer_cast<A>(get(A::kKind, name));
        if (!asset) throw AssetError(std::string(A::kKind) + " \"" + std::string(name) + "\" has another type");
        return asset;
    }
    /// Adds an asset made in code (tests, generated content); it wins over files.
    void add(std::string_view kind, std::shared_ptr<Asset> asset);
    /// The file an asset of this kind and name is read from.
    [[nodiscard]] std::string file_of(std::string_view kind, std::string_view name) const;

private:
    struct Kind {
        std::string folder;
        Loader loader;
        std::string extension = ".json";
        FileLoader file_loader;
    };
    [[nodiscard]] std::shared_ptr<Asset> load_json(const Kind& kind, const std::string& key, std::string_view name);
    static std::map<std::string, Kind, std::less<>>& kinds();

    std::string data_dir_ = "data";
    std::map<std::string, std::shared_ptr<Asset>, std::less<>> loaded_;
};

}  // namespace engine
