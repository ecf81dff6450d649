/*
 * Reads scene, template and resource JSON into plain specs, with template instances already
 * expanded, so the builder does not need to know about templates. Text is parsed and checked for
 * depth first, then read_object walks the tree and hands instances to expand_template, which reads
 * the template through read_object again and lays the instance's changes over it. Problems go to a
 * shared list and reading continues with whatever is usable. A stack of the files being expanded
 * stops cycles, and parsed files are cached by path.
 */
#include "app/data/scene_reader.h"

#include "app/data/json_depth.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace app {

namespace {

const std::set<std::string> kObjectKeys = {"name",  "tag",   "layer",      "active",   "position",
                                           "rotation", "scale", "components", "children"};
// An instance takes everything an object does, plus the template to expand and the overrides for
// its descendants.
const std::set<std::string> kInstanceKeys = {"template", "name",       "tag",      "layer",   "active", "position",
                                             "rotation", "scale",      "components", "children", "override"};
// There is no "name" here: an override finds its target by name and cannot rename it.
const std::set<std::string> kPatchKeys = {"tag", "layer", "active", "position", "rotation", "scale",
                                          "components", "children"};

std::string join_path(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

int line_of(const std::string& text, std::size_t byte) {
    // The parser's position can lie past the end when input stops early, so it is clamped. Lines
    // start at 1: for "a\nb" and byte 3, one newline is counted and the result is 2.
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(byte, text.size()));
    return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

/// The line of the token quoted in a library message ("... parsing '1e400'"), or 0.
int line_of_quoted_token(const std::string& text, const std::string& message) {
    const std::size_t open = message.find('\'');
    const std::size_t close = open == std::string::npos ? open : message.find('\'', open + 1);
    // Without a quoted, non-empty token there is nothing to search for; 0 stands for an unknown
    // line, which the problem text leaves out.
    if (close == std::string::npos || close == open + 1) return 0;
    const std::size_t at = text.find(message.substr(open + 1, close - open - 1));
    return at == std::string::npos ? 0 : line_of(text, at);
}

// Copies the raw values and leaves their types to the builder. A key that is absent keeps the
// target's value, so a later caller changes only what it names. An explicit null does replace it,
// and the builder then leaves the default.
void copy_transform_keys(ObjectSpec& spec, const Json& j) {
    for (const auto& [key, target] : {std::pair{"tag", &spec.tag}, std::pair{"layer", &spec.layer},
                                      std::pair{"active", &spec.active}, std::pair{"position", &spec.position},
                                      std::pair{"rotation", &spec.rotation}, std::pair{"scale", &spec.scale}})
        if (j.contains(key)) *target = j[key];
}

ObjectSpec* find_descendant(ObjectSpec& root, const std::string& relative) {
    ObjectSpec* at = &root;
    std::stringstream parts(relative);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // Empty parts and "." stay where they are, so an override under "." changes the root of
        // the instance itself.
        if (part.empty() || part == ".") continue;
        auto it = std::find_if(at->children.begin(), at->children.end(),
                               [&](const ObjectSpec& c) { return c.name == part; });
        if (it == at->children.end()) return nullptr;
        at = &*it;
    }
    return at;
}

/// The string under `key`, or `fallback` when there is none or it is not a string: names read
/// only to say where a problem is must not throw on data that is wrong in another way.
std::string string_or(const Json& j, const char* key, const std::string& fallback) {
    const auto it = j.is_object() ? j.find(key) : j.end();
    return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

/// The object at `relative` (child names joined by '/') below `root` in template JSON.
const Json* find_json_descendant(const Json& root, const std::string& relative) {
    // This works on the raw JSON before any expansion, so a part that would come from a nested
    // template instance is not found.
    const Json* at = &root;
    std::stringstream parts(relative);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        if (!at->is_object() || !at->contains("children") || !(*at)["children"].is_array()) return nullptr;
        const Json* next = nullptr;
        for (const Json& c : (*at)["children"])
            if (c.is_object() && string_or(c, "name", std::string()) == part) next = &c;
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

}  // namespace

void SceneReader::problem(const std::string& file, const std::string& object, const std::string& message,
                          const std::string& component, const std::string& field, int line) {
    DataProblem p{DataPlace{file, line, object, component, field}, message};
    // Re-checks after an override may find the same fault again.
    const bool known = std::any_of(problems_.begin(), problems_.end(),
                                   [&](const DataProblem& q) { return q.text() == p.text(); });
    // The comparison uses the full text, place and message together, so the same message at
    // another object is still added.
    if (!known) problems_.push_back(std::move(p));
}

// Gives null after recording a problem, which callers take as the sign to stop without a second
// general message.
Json SceneReader::parse_text(const std::string& text, const std::string& label) {
    try {
        Json j = Json::parse(text);
        // The depth is tested before the value is handed on, because read_object and dump both
        // recurse over it.
        if (const std::optional<std::string> where = too_deep(j)) {
            problem(label, *where, "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels of arrays and objects");
            return nullptr;
        }
        // parse_error derives from the library's general exception, so its handler has to come
        // first; it alone has a byte position to turn into a line.
        return j;
    } catch (const Json::parse_error& e) {
        problem(label, {}, std::string("malformed JSON: ") + e.what(), {}, {}, line_of(text, e.byte));
    } catch (const Json::exception& e) {
        // Numbers out of range and the like, which the library reports without a place: the
        // quoted token it names shows where.
        problem(label, {}, std::string("unreadable JSON: ") + e.what(), {}, {}, line_of_quoted_token(text, e.what()));
    }
    return nullptr;
}

Json SceneReader::parse_file(const std::string& path) {
    if (const auto it = parsed_.find(path); it != parsed_.end()) return it->second;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem(path, {}, "cannot read the file");
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    Json j = parse_text(text.str(), path);
    // A failed parse is stored as null too, so a broken template used many times is parsed once. A
    // file that cannot be opened is not stored.
    parsed_[path] = j;
    return j;
}

SceneSpec SceneReader::read_scene_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem(path, {}, "cannot read the file");
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    return read_scene_text(text.str(), path);
}

SceneSpec SceneReader::read_scene_text(const std::string& text, const std::string& label) {
    SceneSpec scene;
    scene.file = label;
    const Json j = parse_text(text, label);
    if (j.is_null()) return scene;
    if (!j.is_object()) {
        problem(label, {}, "a scene is a JSON object with \"name\", \"build_index\" and \"objects\"");
        return scene;
    }
    // Header faults do not end the read: an unknown key, a bad name and a bad build index can all
    // be reported together, and the objects are still read.
    for (const auto& [key, value] : j.items())
        if (key != "name" && key != "build_index" && key != "objects") problem(label, {}, "unknown scene key \"" + key + "\"");
    if (j.contains("name") && j["name"].is_string()) scene.name = j["name"];
    else problem(label, {}, "the scene needs a string \"name\"");
    if (j.contains("build_index") && j["build_index"].is_number_integer()) scene.build_index = j["build_index"];
    else problem(label, {}, "the scene needs an integer \"build_index\"");
    // A scene without "objects" is accepted as an empty one; only a value of another type is a
    // problem.
    const Json objects = j.value("objects", Json::array());
    if (!objects.is_array()) {
        problem(label, {}, "\"objects\" must be an array");
        return scene;
    }
    // Scene objects belong to no template, so their template root is empty and the builder refuses
    // "@./" references in them.
    for (const Json& o : objects) scene.objects.push_back(read_object(o, label, {}, {}));
    check_sibling_names(scene.objects, {});
    return scene;
}

ObjectSpec SceneReader::read_template(const std::string& name) { return read_tree_file("templates", name); }
ObjectSpec SceneReader::read_resource(const std::string& name) { return read_tree_file("resources", name); }

ObjectSpec SceneReader::read_tree_file(const std::string& folder, const std::string& name) {
    const std::string file = data_dir_ + "/" + folder + "/" + name + ".json";
    const Json j = parse_file(file);
    // The caller still gets a spec it can pass to the builder; the problem already recorded keeps
    // it from being committed.
    if (j.is_null()) return ObjectSpec{.name = name, .file = file};
    // The file counts as being expanded while its own tree is read, so a template that contains
    // itself is caught at the first nested instance.
    template_stack_.push_back(file);
    // A tree file has one top object, so its name is also its full path and serves as the root for
    // "@./" references.
    ObjectSpec spec = read_object(j, file, {}, string_or(j, "name", name));
    template_stack_.pop_back();
    return spec;
}

ObjectSpec SceneReader::read_object(const Json& j, const std::string& file, const std::string& parent_path,
                                    const std::string& template_root, const std::string* forced_name) {
    ObjectSpec spec;
    spec.file = file;
    spec.template_root = template_root;
    if (!j.is_object()) {
        problem(file, parent_path, "an object must be a JSON object, got " + j.dump());
        return spec;
    }
    if (j.contains("template") && !forced_name) return expand_template(j, file, parent_path, template_root);

    // A forced name comes from expand_template, which has already chosen between the instance's
    // name and the template's.
    if (forced_name) spec.name = *forced_name;
    else if (j.contains("name") && j["name"].is_string() && !j["name"].get<std::string>().empty()) spec.name = j["name"];
    else problem(file, parent_path, "an object needs a non-empty string \"name\"");
    const std::string path = join_path(parent_path, spec.name);
    for (const auto& [key, value] : j.items())
        if (!kObjectKeys.contains(key) && !(key == "template" && forced_name))
            problem(file, path, "unknown object key \"" + key + "\"");
    copy_transform_keys(spec, j);
    if (j.contains("components")) merge_components(spec, j["components"], file, path);
    if (j.contains("children")) {
        if (!j["children"].is_array()) problem(file, path, "\"children\" must be an array");
        else
            for (const Json& c : j["children"]) spec.children.push_back(read_object(c, file, path, template_root));
    }
    check_sibling_names(spec.children, path);
    return spec;
}

// Expands one instance in layers: the template's tree first, then the instance's own values,
// components and children, and the overrides last, so that the later layer wins. A template that
// cannot be used is recorded and replaced by a bare spec with a name, which lets the rest of the
// scene be read.
ObjectSpec SceneReader::expand_template(const Json& instance, const std::string& file, const std::string& parent_path,
                                        const std::string& template_root) {
    const Json& which = instance["template"];
    const std::string shown_path = join_path(parent_path, string_or(instance, "name", "?"));
    if (!which.is_string()) {
        problem(file, shown_path, "\"template\" must be a template name like \"dinosaurs/trex\"");
        return ObjectSpec{
            .name = string_or(instance, "name", "?"), .file = file, .template_root = template_root};
    }
    const std::string name = which.get<std::string>();
    // "weapons/pistol#Model" takes one part of a template (a child path among the template
    // file's own objects): the gun's model on a shop card.
    const std::size_t hash = name.find('#');
    const std::string part = hash == std::string::npos ? std::string() : name.substr(hash + 1);
    // For "weapons/pistol#Model" the file is "templates/weapons/pistol.json" and the part is
    // "Model"; without a "#" the whole name is the file.
    const std::string template_file = data_dir_ + "/templates/" + name.substr(0, hash) + ".json";
    if (name.find("..") != std::string::npos || name.empty() || name.front() == '/') {
        problem(file, shown_path, "template name \"" + name + "\" must stay inside the templates folder");
        return ObjectSpec{.name = string_or(instance, "name", name), .file = file, .template_root = template_root};
    }
    // Without this test a template reaching itself would recurse without end. If a holds b and b
    // holds a, the stack is a, b when a comes up again, and the message shows "a -> b -> a". Using
    // one template twice side by side is fine, since its entry is popped after each use.
    if (std::find(template_stack_.begin(), template_stack_.end(), template_file) != template_stack_.end()) {
        std::string chain;
        for (const auto& t : template_stack_) chain += t + " -> ";
        problem(file, shown_path, "template cycle: " + chain + template_file);
        return ObjectSpec{.name = string_or(instance, "name", name), .file = file, .template_root = template_root};
    }
    const Json tpl = parse_file(template_file);
    if (tpl.is_null()) {
        // The reader has already recorded why the file failed; this adds the instance that asked
        // for it.
        problem(file, shown_path, "missing template \"" + name + "\"");
        return ObjectSpec{.name = string_or(instance, "name", name), .file = file, .template_root = template_root};
    }
    const Json* root = part.empty() ? &tpl : find_json_descendant(tpl, part);
    if (!root) {
        problem(file, shown_path, "template \"" + name.substr(0, hash) + "\" has no part \"" + part + "\"");
        return ObjectSpec{.name = string_or(instance, "name", name), .file = file, .template_root = template_root};
    }
    const std::string root_name =
        instance.contains("name") && instance["name"].is_string() ? instance["name"].get<std::string>()
                                                                  : root->value("name", name);
    const std::string path = join_path(parent_path, root_name);
    template_stack_.push_back(template_file);
    // Problems inside the template are reported against the template's file, but under the
    // instance's path. That path is also the new template root: for "Rex" below "Level", "@./Head"
    // means "Level/Rex/Head".
    ObjectSpec spec = read_object(*root, template_file, parent_path, path, &root_name);
    template_stack_.pop_back();

    for (const auto& [key, value] : instance.items())
        if (!kInstanceKeys.contains(key)) problem(file, path, "unknown template instance key \"" + key + "\"");
    copy_transform_keys(spec, instance);
    // Merged components stay on the template's root object, so "@./" in fields set by the instance
    // also starts at the instance.
    if (instance.contains("components")) merge_components(spec, instance["components"], file, path);
    if (instance.contains("children")) {
        if (!instance["children"].is_array()) problem(file, path, "\"children\" must be an array");
        else
            for (const Json& c : instance["children"]) spec.children.push_back(read_object(c, file, path, template_root));
    }
    // Overrides run after the instance's children are added, so they can reach those as well as
    // the template's.
    if (instance.contains("override")) {
        const Json& overrides = instance["override"];
        if (!overrides.is_object()) {
            problem(file, path, "\"override\" maps relative child paths to changes");
        } else {
            for (const auto& [relative, patch] : overrides.items()) {
                ObjectSpec* target = find_descendant(spec, relative);
                if (!target) problem(file, path, "override names no child \"" + relative + "\" of template " + name);
                else apply_override(*target, patch, file, join_path(path, relative));
            }
        }
    }
    // The template's children were checked when they were read; this catches clashes with the ones
    // added here.
    check_sibling_names(spec.children, path);
    return spec;
}

void SceneReader::apply_override(ObjectSpec& target, const Json& patch, const std::string& file, const std::string& path) {
    if (!patch.is_object()) {
        problem(file, path, "an override must be a JSON object");
        return;
    }
    for (const auto& [key, value] : patch.items())
        if (!kPatchKeys.contains(key)) problem(file, path, "unknown override key \"" + key + "\"");
    copy_transform_keys(target, patch);
    if (patch.contains("components")) merge_components(target, patch["components"], file, path);
    if (patch.contains("children") && patch["children"].is_array())
        for (const Json& c : patch["children"]) target.children.push_back(read_object(c, file, path, target.template_root));
    check_sibling_names(target.children, path);
}

void SceneReader::merge_components(ObjectSpec& target, const Json& list, const std::string& file,
                                   const std::string& path) {
    if (!list.is_array()) {
        problem(file, path, "\"components\" must be an array of {\"type\", \"fields\"}");
        return;
    }
    // The k-th entry of a type changes the k-th existing component of that type.
    std::map<std::string, int> seen;
    for (const Json& entry : list) {
        ComponentSpec c = read_component(entry, file, path);
        if (c.type.empty()) continue;
        // Counts entries per type within this list. With two existing components of one type,
        // entries get k = 0, 1 and 2: the first two change them in order and the third is
        // appended. In a list read into an empty target each entry finds no match, so repeated
        // types remain separate components.
        int k = seen[c.type]++;
        auto it = std::find_if(target.components.begin(), target.components.end(),
                               [&](const ComponentSpec& existing) { return existing.type == c.type && k-- == 0; });
        if (it == target.components.end()) {
            target.components.push_back(std::move(c));
        } else {
            // Fields are replaced one by one at the top level: those not named keep their value,
            // while a nested object is replaced as a whole.
            it->fields.update(c.fields);
            // From here on, problems in this component are reported against the file that changed
            // it last, even for fields that came from the template.
            it->file = file;
        }
    }
}

ComponentSpec SceneReader::read_component(const Json& j, const std::string& file, const std::string& path) {
    ComponentSpec c;
    c.file = file;
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
        problem(file, path, "a component needs a string \"type\", got " + j.dump());
        // The type is left empty, which makes merge_components skip the entry.
        return c;
    }
    c.type = j["type"];
    for (const auto& [key, value] : j.items())
        if (key != "type" && key != "fields") problem(file, path, "unknown component key \"" + key + "\"", c.type);
    if (j.contains("fields")) {
        if (j["fields"].is_object()) c.fields = j["fields"];
        else problem(file, path, "\"fields\" must be a JSON object", c.type);
    }
    return c;
}

// References and overrides find objects by their path of names, so a repeated name among siblings
// would make a path ambiguous. The same name under different parents is allowed, and empty names
// are not compared.
void SceneReader::check_sibling_names(const std::vector<ObjectSpec>& siblings, const std::string& parent_path) {
    std::set<std::string> names;
    for (const ObjectSpec& s : siblings)
        if (!s.name.empty() && !names.insert(s.name).second)
            problem(s.file, join_path(parent_path, s.name), "two siblings are named \"" + s.name + "\"");
}

}  // namespace app
