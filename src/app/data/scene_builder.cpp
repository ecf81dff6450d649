/*
 * Makes engine objects from specs in stages that share the lists of top objects, created
 * components and pending references. Create makes the objects with their plain fields and puts
 * references aside; finish resolves those and runs the invariants; commit wakes the result or
 * throws. A bad value is recorded with its place and the work goes on, so one pass can report many
 * problems. The stages must run in that order.
 */
#include "app/data/scene_builder.h"

#include "platform/engine/assets/assets.h"

namespace app {

/// Resolves "@Path", "@Path:Type" and template-relative "@./Path" while a scene is built.
class SceneBuilder::Resolver final : public engine::RefContext {
public:
    Resolver(SceneBuilder& builder, std::string template_root)
        : builder_(builder), template_root_(std::move(template_root)) {}

    engine::GameObject& object_at(std::string_view path) override {
        std::string absolute(path);
        if (path.rfind("./", 0) == 0 || path == ".") {
            if (template_root_.empty()) throw engine::FieldError("relative reference \"@" + absolute + "\" outside a template");
            // Dropping the leading dot keeps the slash: with template root "Level/Rex", "./Head"
            // becomes "/Head" and then "Level/Rex/Head".
            absolute = path == "." ? template_root_ : template_root_ + std::string(path.substr(1));
        }
        if (engine::GameObject* o = find(absolute)) return *o;
        throw engine::FieldError("dangling reference: no object at \"" + absolute + "\"");
    }

    std::shared_ptr<engine::Asset> asset(std::string_view kind, std::string_view name) override {
        try {
            return builder_.engine_.service<engine::AssetLibrary>().get(kind, name);
        } catch (const engine::AssetError& e) {
            // Callers in this builder catch FieldError only, so the asset error is converted to be
            // recorded against the field that named the asset.
            throw engine::FieldError(e.what());
        }
    }

    [[nodiscard]] std::string path_of(const engine::GameObject& object) const override { return object.path(); }

private:
    engine::GameObject* find(const std::string& path) const {
        const auto slash = path.find('/');
        const std::string head = path.substr(0, slash);
        // Objects of this build come first, so they win over living objects of the same name. For
        // "Level/Rex/Head" the head "Level" picks the top object and "Rex/Head" is searched below
        // it; if that fails, the next top object of that name is tried.
        for (engine::GameObject* root : builder_.tops_) {
            if (root->name() != head) continue;
            if (slash == std::string::npos) return root;
            if (engine::Transform* t = root->transform().find(path.substr(slash + 1))) return &t->game_object();
        }
        // Objects already in the world (those that survive scene loads).
        return builder_.engine_.find(path);
    }

    SceneBuilder& builder_;
    std::string template_root_;
};

SceneBuilder::SceneBuilder(engine::Engine& engine, std::vector<DataProblem>& problems)
    : engine_(engine), problems_(problems), build_(engine) {}

std::vector<engine::GameObject*> SceneBuilder::create(const std::vector<ObjectSpec>& specs, engine::Transform* parent) {
    std::vector<engine::GameObject*> made;
    for (const ObjectSpec& spec : specs) {
        engine::GameObject& o = create_object(spec, parent);
        made.push_back(&o);
        // Only the outermost objects are listed; deeper ones are found through them. An object
        // gets here after its whole tree is made, one reason why references wait for finish.
        tops_.push_back(&o);
    }
    return made;
}

engine::GameObject& SceneBuilder::create_object(const ObjectSpec& spec, engine::Transform* parent) {
    engine::GameObject& o = build_.create(spec.name, parent);
    set_transform(o, spec);
    for (const ComponentSpec& c : spec.components) add_component(o, c, spec);
    for (const ObjectSpec& child : spec.children) create_object(child, &o.transform());
    return o;
}

// Values are still raw JSON here. Null means the key was not given and leaves the object's
// default. Each value is converted into a local first, so a bad one is recorded without touching
// the object and the other keys are still applied.
void SceneBuilder::set_transform(engine::GameObject& o, const ObjectSpec& spec) {
    const std::string path = o.path();
    auto read = [&](const char* field, const Json& value, auto apply) {
        if (value.is_null()) return;
        try {
            apply(value);
        } catch (const engine::FieldError& e) {
            problem(DataPlace{spec.file, 0, path, {}, field}, e.what());
        }
    };
    read("tag", spec.tag, [&](const Json& v) {
        std::string tag;
        engine::FieldTraits<std::string>::from_json(tag, v, nullptr);
        o.set_tag(tag);
    });
    read("layer", spec.layer, [&](const Json& v) {
        int layer = 0;
        engine::FieldTraits<int>::from_json(layer, v, nullptr);
        // Thrown inside the callback so that the handler in read records it with the field
        // "layer"; 0 and 31 are accepted, 32 is not.
        if (layer < 0 || layer > 31) throw engine::FieldError("layer " + std::to_string(layer) + " is outside 0..31");
        o.set_layer(layer);
    });
    read("active", spec.active, [&](const Json& v) {
        bool active = true;
        engine::FieldTraits<bool>::from_json(active, v, nullptr);
        o.set_active(active);
    });
    read("position", spec.position, [&](const Json& v) {
        engine::vec3 p(0.0f);
        engine::FieldTraits<engine::vec3>::from_json(p, v, nullptr);
        o.transform().set_local_position(p);
    });
    read("rotation", spec.rotation, [&](const Json& v) {
        engine::quat q(1, 0, 0, 0);
        engine::FieldTraits<engine::quat>::from_json(q, v, nullptr);
        o.transform().set_local_rotation(q);
    });
    read("scale", spec.scale, [&](const Json& v) {
        engine::vec3 s(1.0f);
        engine::FieldTraits<engine::vec3>::from_json(s, v, nullptr);
        o.transform().set_local_scale(s);
    });
}

void SceneBuilder::add_component(engine::GameObject& o, const ComponentSpec& spec, const ObjectSpec& owner) {
    const std::string path = o.path();
    const engine::TypeInfo* info = engine::type_registry().find(spec.type);
    // A type can be registered and still have no factory. Either way the component is left out,
    // and its fields are not looked at.
    if (!info || !info->create) {
        problem(DataPlace{spec.file, 0, path, spec.type, {}},
                info ? "component type " + spec.type + " cannot be made from data" : "unknown component type " + spec.type);
        return;
    }
    engine::Component& c = o.add_component(info->create());
    // The component's file is kept rather than the object's, since a component changed by an
    // instance or override carries the file that changed it.
    created_.emplace_back(&c, spec.file);
    Resolver plain(*this, owner.template_root);
    for (const auto& [name, value] : spec.fields.items()) {
        const DataPlace place{spec.file, 0, path, spec.type, name};
        const engine::FieldInfo* field = info->find_field(name);
        if (!field) {
            problem(place, "unknown field of " + spec.type);
            continue;
        }
        if (field->is_reference) {
            // The target may not exist yet. The value, place and template root are copied because
            // callers may pass a temporary list of specs that is gone by the time finish runs.
            references_.push_back(PendingReference{&c, field, value, place, owner.template_root});
            continue;
        }
        try {
            field->from_json(c, value, &plain);
        } catch (const engine::FieldError& e) {
            problem(place, e.what());
        }
    }
}

void SceneBuilder::finish() {
    for (const PendingReference& r : references_) {
        // Each reference gets its own resolver, since "@./" depends on the template its object
        // came from.
        Resolver resolver(*this, r.template_root);
        try {
            r.field->from_json(*r.component, r.value, &resolver);
        } catch (const engine::FieldError& e) {
            problem(r.place, e.what());
        }
    }
    references_.clear();
    // Invariants run after the references are set, so that checks can look at them. They run even
    // when problems were found earlier.
    run_invariants();
}

void SceneBuilder::run_invariants() {
    for (const auto& [component, file] : created_) {
        const std::string path = component->game_object().path();
        // Checks of the base types apply as well, so the walk follows the chain up to a type
        // without a base.
        for (const engine::TypeInfo* t = engine::type_registry().of(*component); t; t = t->base) {
            for (const auto& check : t->invariants)
                for (const std::string& message : check(*component))
                    problem(DataPlace{file, 0, path, component->type_name(), {}}, message);
            for (const auto& check : t->field_invariants)
                for (const engine::FieldProblem& p : check(*component))
                    problem(DataPlace{file, 0, path, component->type_name(), p.field}, p.message);
        }
    }
}

void SceneBuilder::commit() {
    // The list belongs to the caller and also holds what the reader found, so a fault in the JSON
    // stops the hooks just as a failed invariant does.
    if (!problems_.empty()) throw DataError(problems_);
    build_.commit();
}

}  // namespace app
