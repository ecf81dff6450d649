/*
 * Finds assets by kind and name, loading each on first request and sharing the same object
 * afterwards. Kinds are registered once for all libraries, each with a folder and either a JSON
 * loader or a file loader, while the cache of loaded assets belongs to one library. get() looks in
 * the cache, then picks the loading route from the kind's entry, and failures along either route
 * are reported as AssetError. A kind must be registered before its assets can be loaded.
 */
#include "platform/engine/assets/internal/asset_library.h"

#include "platform/engine/core/json.h"

#include <filesystem>
#include <fstream>

namespace engine {

std::string data_file_path(const std::string& data_dir, std::string_view relative) {
    const std::filesystem::path path(relative);
    if (relative.empty()) throw AssetError("an empty file path");
    if (path.has_root_path())
        throw AssetError("\"" + std::string(relative) + "\" is absolute; paths are relative to the data folder");
    // Compares whole path components, so a name such as "a..b" passes while "a/../b" does not. The
    // test is on the text alone and does not touch the disk.
    for (const auto& part : path)
        if (part == "..")
            throw AssetError("\"" + std::string(relative) + "\" climbs out with \"..\"; files must stay inside the "
                             "data folder");
    return data_dir + "/" + std::string(relative);
}

std::map<std::string, AssetLibrary::Kind, std::less<>>& AssetLibrary::kinds() {
    // Built on first use, so kinds can be registered during static initialisation whatever the
    // order of the source files.
    static std::map<std::string, Kind, std::less<>> registered;
    return registered;
}

void AssetLibrary::register_kind(std::string kind, std::string folder, Loader loader) {
    // The empty file loader is what sends get() down the JSON route. Registering a kind again
    // replaces its entry.
    kinds()[std::move(kind)] = Kind{std::move(folder), std::move(loader), ".json", {}};
}

void AssetLibrary::register_file_kind(std::string kind, std::string folder, std::string extension, FileLoader loader) {
    kinds()[std::move(kind)] = Kind{std::move(folder), {}, std::move(extension), std::move(loader)};
}

bool AssetLibrary::has_kind(std::string_view kind) { return kinds().find(kind) != kinds().end(); }

std::string AssetLibrary::kind_of_folder(std::string_view folder) {
    // When kinds share a folder, the first in alphabetical order is returned; an empty string
    // means none uses it.
    for (const auto& [kind, entry] : kinds())
        if (entry.folder == folder) return kind;
    return {};
}

std::string AssetLibrary::file_of(std::string_view kind, std::string_view name) const {
    const auto it = kinds().find(kind);
    // An unregistered kind still yields a path, with its own name as the folder and ".json" as the
    // extension.
    const std::string folder = it == kinds().end() ? std::string(kind) : it->second.folder;
    const std::string extension = it == kinds().end() ? std::string(".json") : it->second.extension;
    return data_dir_ + "/assets/" + folder + "/" + std::string(name) + extension;
}

void AssetLibrary::add(std::string_view kind, std::shared_ptr<Asset> asset) {
    // The asset must already carry its name, which forms the key. An asset under the same key is
    // replaced.
    loaded_[std::string(kind) + ":" + asset->name()] = std::move(asset);
}

std::shared_ptr<Asset> AssetLibrary::get(std::string_view kind, std::string_view name) {
    const std::string key = std::string(kind) + ":" + std::string(name);
    // The cache comes before the kind check, so assets put in by add() are found even when their
    // kind was never registered.
    if (const auto it = loaded_.find(key); it != loaded_.end()) return it->second;
    const auto k = kinds().find(kind);
    if (k == kinds().end()) throw AssetError("unknown asset kind \"" + std::string(kind) + "\" in \"" + key + "\"");
    std::shared_ptr<Asset> asset;
    if (k->second.file_loader) {
        // The name becomes part of a path: it must stay a plain name inside the kind's folder.
        const std::string file = data_file_path(data_dir_, "assets/" + k->second.folder + "/" + std::string(name) +
                                                               k->second.extension);
        if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
            throw AssetError("asset \"" + key + "\": a name, not a path, is expected");
        try {
            asset = k->second.file_loader(std::string(name), file);
        } catch (const AssetError&) {
            // Passed on unchanged, while other exceptions gain the file's path in front.
            throw;
        } catch (const std::exception& e) {
            throw AssetError(file + ": " + e.what());
        }
    } else {
        asset = load_json(k->second, key, name);
    }
    // The requested name overrides one set by the loader, which must not return null. Caching
    // comes last, so a failed load leaves no entry and the next request tries again.
    asset->set_name(std::string(name));
    loaded_[key] = asset;
    return asset;
}

std::shared_ptr<Asset> AssetLibrary::load_json(const Kind& kind_entry, const std::string& key, std::string_view name) {
    // The kind is the part of the key before the first colon: "clip" for "clip:roar".
    const std::string kind = key.substr(0, key.find(':'));
    const std::string file = file_of(kind, name);
    std::ifstream in(file);
    if (!in) throw AssetError("missing asset \"" + key + "\": cannot read " + file);
    Json data;
    try {
        data = Json::parse(in);
    } catch (const Json::exception& e) {
        throw AssetError(file + ": malformed JSON (" + e.what() + ")");
    }
    std::shared_ptr<Asset> asset;
    try {
        const std::string asset_name(name);
        // The loader also receives this library, through which it can request other assets.
        asset = kind_entry.loader(Source{asset_name, data, data_dir_, *this});
    } catch (const std::exception& e) {
        throw AssetError(file + ": " + e.what());
    }
    return asset;
}

}  // namespace engine
