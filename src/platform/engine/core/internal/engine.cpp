/*
 * Owns the objects and drives their life: creation, cloning, waking, the per-frame hooks, and
 * destruction. step() runs one frame in a fixed order, from input and time through fixed steps,
 * start and update, timers, routines, animation and late update to the flush, scene changes and
 * GUI. Destruction has two phases: destroy() marks and queues at once, and flush_destroyed() later
 * runs the hooks and frees memory, so pointers held by a running pass stay valid until then.
 * Component lists are kept in serial order, which gives hooks their order. Hook calls go through
 * guarded(), so a standard exception does not end the frame.
 */
#include "platform/engine/core/internal/engine.h"

#include <algorithm>
#include <cassert>
#include <exception>

#include "platform/engine/animation/internal/animation_system.h"
#include "platform/engine/audio/internal/audio.h"
#include "platform/engine/render/internal/graphics.h"
#include "platform/engine/navigation/internal/navigation.h"
#include "platform/engine/physics/internal/physics.h"
#include "platform/engine/render/internal/texture.h"
#include "platform/engine/ui/internal/immediate_gui.h"
#include "platform/engine/ui/internal/ui_layout.h"
#include "platform/engine/core/internal/object_build.h"
#include "platform/engine/system/internal/stop_signals.h"

namespace engine {

namespace {

/// Hooks run inside this guard: an exception is logged with its place and the frame goes on.
template <class F>
void guarded(Log& log, const Component& c, const char* hook, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        // The component and its object can still be named here even if the hook destroyed them,
        // because destroy() only queues.
        log.exception(e, c.type_name() + "." + hook + " on " + c.game_object().path());
    }
}

// More fixed steps than this in one frame are dropped, so a slow frame cannot snowball.
constexpr int kMaxFixedStepsPerFrame = 20;

}  // namespace

Engine::Engine(const EngineConfig& config)
    : random_(config.seed),
      prefs_(log_),
      scheduler_(log_),
      routines_(time_, log_),
      tweens_(random_),
      scenes_(*this) {
    register_engine_types();
    // With an empty path no preferences file is opened and prefs_result_ keeps its initial value.
    if (!config.prefs_path.empty()) prefs_result_ = prefs_.open(config.prefs_path);
}

Engine::~Engine() {
    // Tear down in reverse creation order with every hook, then save what is pending.
    in_frame_ = true;
    // Only roots are passed on, since destroy() walks down to the children itself. It marks and
    // queues without touching objects_, so the loop stays valid.
    for (auto& o : objects_)
        if (o && !o->parent_object() && !o->destroyed_) destroy(*o);
    flush_destroyed();
    in_frame_ = false;
    // Saved last, so values written by on_disable and on_destroy hooks during the teardown are
    // included.
    prefs_.save();
}

GameObject& Engine::new_object(std::string name, Transform* parent, bool building) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name), next_serial_++));
    GameObject& o = *objects_.back();
    o.building_ = building;
    // The parent is set before activation is worked out, because an inactive parent keeps the new
    // object inactive in the hierarchy.
    if (parent) o.transform_.set_parent(parent, false);
    // An object under construction stays asleep here; its activation is left to
    // ObjectBuild::commit().
    if (!building) o.refresh_activation();
    return o;
}

GameObject& Engine::create_object(std::string name, Transform* parent) {
    return new_object(std::move(name), parent, false);
}

void Engine::register_component(Component& component) {
    // Objects and components draw from one counter. Taking the number and appending to the lists
    // together keeps each list sorted by serial without a sort.
    component.serial_ = next_serial_++;
    components_.push_back(&component);
    // A component enters only the lists for hooks flagged in frame_hooks_, so a frame spends no
    // calls on the others.
    if (component.frame_hooks_ & kUpdateHook) updating_.push_back(&component);
    if (component.frame_hooks_ & kLateUpdateHook) late_updating_.push_back(&component);
    if (component.frame_hooks_ & kFixedUpdateHook) fixed_updating_.push_back(&component);
    if (component.frame_hooks_ & kGuiHook) gui_components_.push_back(&component);
}

// Every list that holds raw component pointers has to be swept before the component is freed. A
// new list of this kind must be added here too, or it would keep dangling pointers.
void Engine::forget_components(const std::function<bool(const Component*)>& gone) {
    for (auto* list : {&components_, &updating_, &late_updating_, &fixed_updating_, &gui_components_, &unstarted_})
        std::erase_if(*list, gone);
}

void Engine::wake(Component& c) {
    if (c.destroyed_) return;
    if (!c.awoken_) {
        // Set before the hook, so a nested wake() during awake cannot run awake a second time.
        c.awoken_ = true;
        guarded(log_, c, "awake", [&] { c.awake(); });
    }
    // Checked after awake, which may have disabled or destroyed the component or deactivated its
    // object. In those cases awake has run but on_enable does not.
    if (c.enabled() && c.object_->active_in_hierarchy() && !c.destroyed_) set_live(c, true);
}

void Engine::set_live(Component& c, bool live) {
    // Makes repeated requests harmless: on_enable and on_disable strictly alternate.
    if (c.live_ == live) return;
    // Changed before the hook runs, so a component that disables itself inside on_enable gets its
    // on_disable as a nested call.
    c.live_ = live;
    // Going live, off and live again before the first start queues the component twice; the
    // started_ test in run_start_and_update() still gives it one start.
    if (live && !c.started_) unstarted_.push_back(&c);
    if (live) guarded(log_, c, "on_enable", [&] { c.on_enable(); });
    else guarded(log_, c, "on_disable", [&] { c.on_disable(); });
}

bool Engine::visible(const Component& c, bool include_inactive) const {
    // Objects still being built stay hidden even when inactive ones are asked for, since their
    // fields may be half copied.
    if (c.destroyed_ || c.object_->building_) return false;
    return include_inactive || c.object_->active_in_hierarchy();
}

// ---- instantiate ---------------------------------------------------------------------

GameObject& Engine::instantiate(GameObject& original, Transform* parent) {
    return instantiate_tree(original, parent, nullptr);
}

GameObject& Engine::instantiate(GameObject& original, const vec3& position, const quat& rotation,
                                Transform* parent) {
    const Pose pose{position, rotation};
    return instantiate_tree(original, parent, &pose);
}

GameObject& Engine::instantiate_tree(GameObject& original, Transform* parent, const Pose* pose) {
    // Holds the whole copied tree in the building state until commit(), so no hook sees a partly
    // copied object.
    ObjectBuild build(*this);
    RefRemap remap;
    GameObject& copy = clone_tree(original, parent, build, remap);
    copy.set_name(original.name() + "(Clone)");
    // Placed before it wakes, so awake and on_enable see the final pose.
    if (pose) {
        copy.transform().set_position(pose->position);
        copy.transform().set_rotation(pose->rotation);
    }
    // References are remapped only once the full tree exists, because a field may point to an
    // object or component cloned later than its owner. For example, a root's reference to its own
    // child must end up at the copied child.
    for (GameObject* o : build.objects())
        for (const auto& c : o->components())
            if (const TypeInfo* info = type_registry().of(*c))
                for (const FieldInfo* f : info->all_fields())
                    if (f->is_reference) f->remap(*c, remap);
    build.commit();
    return copy;
}

GameObject& Engine::clone_tree(GameObject& original, Transform* parent, ObjectBuild& build, RefRemap& remap) {
    GameObject& copy = build.create(original.name(), parent);
    // Recorded for each original so that the later remap pass can find its copy.
    remap.objects[&original] = &copy;
    copy.set_tag(original.tag());
    copy.set_layer(original.layer());
    // Written directly instead of through an activation change, as the copy must not wake before
    // commit().
    copy.active_self_ = original.active_self();
    Transform& t = copy.transform();
    t.set_local_position(original.transform().local_position());
    t.set_local_rotation(original.transform().local_rotation());
    t.set_local_scale(original.transform().local_scale());
    for (const auto& c : original.components()) {
        // A component destroyed earlier in the frame is still attached until the flush, so it has
        // to be skipped here.
        if (c->is_destroyed()) continue;
        const TypeInfo* info = type_registry().of(*c);
        // Without type information or a factory this one component is left out with an error; the
        // rest of the tree is still cloned.
        if (!info || !info->create) {
            log_.error("ENGINE: instantiate skips component " + c->type_name() + " on " + original.path() +
                       ": its type is not registered with a factory");
            continue;
        }
        Component& added = copy.add_component(info->create());
        // Copied before the component wakes, so awake sees the original's values. Reference fields
        // still hold the original's targets until instantiate_tree() remaps them.
        for (const FieldInfo* f : info->all_fields()) f->copy(added, *c);
        remap.components[c.get()] = &added;
    }
    // Children are parented to the copy, not to the original's parent, which rebuilds the same
    // hierarchy level by level.
    for (Transform* child : original.transform().children())
        clone_tree(child->game_object(), &t, build, remap);
    return copy;
}

// ---- destroy -------------------------------------------------------------------------

void Engine::end_component_activity(Component& c) {
    // Timers and routines stop at the moment of destroy(), so neither can call into the component
    // while it waits for the flush.
    scheduler_.cancel(c);
    routines_.stop_all(c);
}

void Engine::destroy(GameObject& object) {
    // A second destroy in the same frame does nothing, so an object is queued once and its hooks
    // run once.
    if (object.destroyed_) return;
    object.destroyed_ = true;
    for (auto& c : object.components_) {
        c->destroyed_ = true;
        end_component_activity(*c);
    }
    tweens_.kill_all(object);
    // Children are marked in the same call, so queries stop returning the whole subtree at once.
    // Each is queued as well; flush_destroyed() filters the list down to subtree roots.
    for (Transform* child : object.transform().children()) destroy(child->game_object());
    pending_object_destroys_.push_back(&object);
}

void Engine::destroy(Component& component) {
    if (component.destroyed_) return;
    component.destroyed_ = true;
    end_component_activity(component);
    pending_component_destroys_.push_back(&component);
}

// The flag goes on the root because destroy_all_for_scene_load() tests only roots; marking a child
// therefore keeps its whole tree.
void Engine::dont_destroy_on_load(GameObject& object) { object.transform().root().game_object().survives_load_ = true; }

void Engine::flush_destroyed() {
    // Most frames destroy nothing; the sweep of the object list below is for frames that did.
    if (pending_object_destroys_.empty() && pending_component_destroys_.empty()) return;
    // Hooks may destroy more; keep going until nothing is pending.
    while (!pending_object_destroys_.empty() || !pending_component_destroys_.empty()) {
        std::vector<Component*> components;
        // Swapped out first, so components destroyed by the hooks below join a fresh list for the
        // next round instead of changing the one being walked.
        components.swap(pending_component_destroys_);
        for (Component* c : components) {
            if (c->object_->destroyed_) continue;  // goes with its object
            const bool was_live = c->live_;
            // Cleared before on_disable, so the component already counts as not live inside its
            // own hook and cannot be disabled twice.
            c->live_ = false;
            if (was_live) guarded(log_, *c, "on_disable", [&] { c->on_disable(); });
            if (c->awoken_) guarded(log_, *c, "on_destroy", [&] { c->on_destroy(); });
            forget_components([c](const Component* other) { return other == c; });
            // Comes last, after the hooks have run and the lists have dropped the pointer.
            c->object_->detach(*c);
        }
        std::vector<GameObject*> objects;
        objects.swap(pending_object_destroys_);
        // Children are queued too; the root of each destroyed subtree frees it. Decide
        // which are roots before any is freed.
        std::erase_if(objects, [](const GameObject* o) {
            // With A destroyed and its child B queued as well, B is dropped here because A is
            // marked, and destroy_now(A) frees both. Without this, B would be freed twice.
            const GameObject* parent = o->parent_object();
            return parent && parent->destroyed_;
        });
        for (GameObject* o : objects) destroy_now(*o);
    }
    // Freeing leaves null slots in objects_ so that loops in progress keep their positions; they
    // are removed once nothing is pending. This is why loops over objects_ test for null.
    std::erase_if(objects_, [](const auto& o) { return !o; });
}

void Engine::destroy_now(GameObject& root) {
    // Collect the subtree, parents before children.
    std::vector<GameObject*> tree{&root};
    // Grows the list while walking it by index: each object adds its children behind it, so
    // parents come first.
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (Transform* child : tree[i]->transform().children()) tree.push_back(&child->game_object());
    for (GameObject* o : tree) {
        // Marks everything again, because an earlier hook may have attached an object to this
        // subtree after destroy() walked it.
        o->destroyed_ = true;
        for (auto& c : o->components_) {
            c->destroyed_ = true;
            end_component_activity(*c);
        }
        tweens_.kill_all(*o);
    }
    // on_disable runs across the whole subtree before the first on_destroy, so during on_disable
    // no component in it has been through on_destroy yet.
    for (GameObject* o : tree)
        for (auto& c : o->components_) {
            const bool was_live = c->live_;
            c->live_ = false;
            if (was_live) guarded(log_, *c, "on_disable", [&] { c->on_disable(); });
        }
    for (GameObject* o : tree)
        for (auto& c : o->components_)
            if (c->awoken_) guarded(log_, *c, "on_destroy", [&] { c->on_destroy(); });
    // Removes the whole subtree's components in one sweep, while their pointers can still be read.
    forget_components([](const Component* c) { return c && c->destroyed_ && c->object_->destroyed_; });
    root.transform().detach_from_parent();
    // Free children first so no transform points at a freed parent.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        GameObject* o = *it;
        // The tag index holds raw pointers, so the object must leave it before it is freed.
        untag(*o, o->tag());
        auto owned = std::find_if(objects_.begin(), objects_.end(), [o](const auto& p) { return p.get() == o; });
        assert(owned != objects_.end());
        // Empties the slot without erasing it; flush_destroyed() compacts the list afterwards.
        owned->reset();
    }
}

void Engine::destroy_all_for_scene_load() {
    // Objects under a surviving root are skipped along with it, since only roots are examined.
    for (auto& o : objects_)
        if (o && !o->parent_object() && !o->survives_scene_load() && !o->destroyed_) destroy(*o);
    // Flushed at once, so the old objects have run their hooks and are gone when this returns.
    flush_destroyed();
}

// ---- queries -------------------------------------------------------------------------

std::vector<GameObject*> Engine::objects() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (o && !o->building_ && !o->destroyed_) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> Engine::root_objects() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (o && !o->building_ && !o->destroyed_ && !o->parent_object()) out.push_back(o.get());
    return out;
}

GameObject* Engine::find(std::string_view path) const {
    // For "A/B/C" the root name is "A" and Transform::find gets "B/C". Without a slash the whole
    // path is the root name.
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (const auto& o : objects_) {
        if (!o || o->building_ || o->destroyed_ || o->parent_object() || o->name() != head) continue;
        if (slash == std::string_view::npos) return o.get();
        // If this root lacks the rest of the path, the search goes on to later roots of the same
        // name.
        if (Transform* t = o->transform().find(path.substr(slash + 1))) return &t->game_object();
    }
    return nullptr;
}

namespace {
constexpr std::string_view kDefaultTag = "Untagged";
}  // namespace

// Tag searches return only active objects, unlike find(), which also returns inactive ones.
bool Engine::findable(const GameObject& o) { return !o.building_ && !o.destroyed_ && o.active_in_hierarchy(); }

void Engine::retag(GameObject& object, std::string_view old_tag) {
    // Expects the object to carry its new tag already; the old one is passed in so that its list
    // can be cleaned.
    untag(object, old_tag);
    if (object.tag() == kDefaultTag) return;
    std::vector<GameObject*>& list = tagged_[object.tag()];
    const auto by_serial = [](const GameObject* a, const GameObject* b) { return a->serial_ < b->serial_; };
    // Keeps each list in creation order whatever the order of tagging: serial 5 added to 3 and 9
    // goes between them. So find_with_tag() returns the oldest match.
    list.insert(std::upper_bound(list.begin(), list.end(), &object, by_serial), &object);
}

void Engine::untag(GameObject& object, std::string_view tag) {
    if (tag == kDefaultTag) return;
    if (const auto it = tagged_.find(tag); it != tagged_.end()) std::erase(it->second, &object);
}

GameObject* Engine::find_with_tag(std::string_view tag) const {
    // Objects with the default tag are not indexed, which spares a list of nearly everything, so
    // this tag needs a full scan.
    if (tag == kDefaultTag) {
        for (const auto& o : objects_)
            if (o && findable(*o) && o->tag() == tag) return o.get();
        return nullptr;
    }
    const auto it = tagged_.find(tag);
    if (it == tagged_.end()) return nullptr;
    for (GameObject* o : it->second)
        if (findable(*o)) return o;
    return nullptr;
}

std::vector<GameObject*> Engine::find_all_with_tag(std::string_view tag) const {
    std::vector<GameObject*> out;
    if (tag == kDefaultTag) {
        for (const auto& o : objects_)
            if (o && findable(*o) && o->tag() == tag) out.push_back(o.get());
        return out;
    }
    if (const auto it = tagged_.find(tag); it != tagged_.end())
        for (GameObject* o : it->second)
            if (findable(*o)) out.push_back(o);
    return out;
}

Component* Engine::find_object_of_type(std::string_view type_name, bool include_inactive) const {
    const TypeInfo* info = type_registry().find(type_name);
    if (!info) return nullptr;
    // components_ is in creation order, so the oldest visible match is returned.
    for (Component* c : components_)
        if (c && info->is_instance(*c) && visible(*c, include_inactive)) return c;
    return nullptr;
}

// ---- operations by name ----------------------------------------------------------------

bool Engine::call(Component& target, std::string_view op, const OpArg& arg) {
    const TypeInfo* info = type_registry().of(target);
    const OpInfo* found = info ? info->find_op(op) : nullptr;
    if (!found) {
        log_.error("ENGINE: " + target.type_name() + " has no operation \"" + std::string(op) + "\"");
        return false;
    }
    OpArg converted;
    // The argument is converted to the kind the operation declares; if that fails, the operation
    // is not run.
    if (!convert_op_arg(found->arg, arg, converted)) {
        log_.error("ENGINE: " + target.type_name() + "." + found->name + " takes " + op_arg_kind_name(found->arg));
        return false;
    }
    try {
        found->call(target, converted);
    } catch (const std::exception& e) {
        log_.exception(e, target.type_name() + "." + found->name);
    }
    // True means the operation was found and its argument accepted, even if it then threw and the
    // exception was logged.
    return true;
}

void Engine::invoke(Component& target, std::string_view op, double delay, double period) {
    const TypeInfo* info = type_registry().of(target);
    const OpInfo* found = info ? info->find_op(op) : nullptr;
    // Only operations without arguments can be delayed, as the scheduler request carries no
    // argument.
    if (!found || found->arg != OpArgKind::None) {
        log_.error("SCHEDULER: " + target.type_name() + " has no operation \"" + std::string(op) +
                   "\" without arguments to call later");
        return;
    }
    if (target.destroyed_) return;
    // A negative delay counts as zero. The frame number goes along so that the scheduler can hold
    // the call back until a later frame.
    scheduler_.request(target, *found, time_.time() + std::max(delay, 0.0), period, time_.frame_count());
}

// ---- the frame -------------------------------------------------------------------------

void Engine::step(double frame_seconds) {
    // Hooks must not call step(): a nested frame would flush objects that the outer passes are
    // still using.
    assert(!in_frame_ && "step() called from inside a frame");
    in_frame_ = true;
    input_.begin_frame();
    time_.advance(frame_seconds);
    run_fixed_steps();
    run_start_and_update();
    scheduler_.run_due(time_.time(), time_.frame_count());
    routines_.resume_due();
    for_each_service([this](EngineService& s) { s.animate(time_.delta()); });
    tweens_.advance(time_.delta());
    run_late_update();
    // Runs after all update passes, so objects destroyed in them are gone before scenes change and
    // the GUI is drawn.
    flush_destroyed();
    scenes_.complete_pending(time_.frame_count());
    run_gui_pass();
    for_each_service([](EngineService& s) { s.end_frame(); });
    log_.deliver_pending();
    autosave();
    in_frame_ = false;
    // Read only at the end of a frame, so the frame finishes whole. The quit_requested_ test keeps
    // later frames from logging and saving again.
    if (const int signal = caught_stop_signal(); signal != 0 && !quit_requested_) {
        log_.info("ENGINE: stopping on signal " + std::to_string(signal) + " at the end of frame " +
                  std::to_string(time_.frame_count()));
        quit();
    }
}

void Engine::run_fixed_steps() {
    fixed_accumulator_ += time_.delta();
    int steps = 0;
    time_.set_in_fixed_step(true);
    // Spends the frame's time in equal slices and carries the rest over: with a fixed delta of
    // 0.02 and 0.05 accumulated, two steps run and 0.01 waits for the next frame.
    while (fixed_accumulator_ >= time_.fixed_delta() && steps < kMaxFixedStepsPerFrame) {
        fixed_accumulator_ -= time_.fixed_delta();
        ++steps;
        for_each_service([this](EngineService& s) { s.fixed_step(time_.fixed_delta()); });
        // Taken after the services' step, so components added by a fixed_update hook wait for the
        // next step. Indexing stays valid if the vector grows.
        const std::size_t n = fixed_updating_.size();
        for (std::size_t i = 0; i < n; ++i)
            if (Component* c = fixed_updating_[i]; c->live_ && !c->destroyed_)
                guarded(log_, *c, "fixed_update", [c] { c->fixed_update(); });
    }
    time_.set_in_fixed_step(false);
    // Drops the backlog at the limit: with 1.0 second and a fixed delta of 0.02, twenty steps use
    // 0.4 and the other 0.6 is discarded.
    if (steps == kMaxFixedStepsPerFrame) fixed_accumulator_ = 0.0;
}

void Engine::run_start_and_update() {
    // Starts run in creation order, whatever order the components went live in.
    const auto by_serial = [](const Component* a, const Component* b) { return a->serial_ < b->serial_; };
    std::sort(unstarted_.begin(), unstarted_.end(), by_serial);
    // Those that go live during the pass start in it too; those created during it start and
    // update from the next frame on.
    const std::uint64_t created_before = next_serial_;
    // Taken before any start hook runs, so components those hooks add are left out of this frame's
    // update loop.
    const std::size_t updating = updating_.size();
    for (std::size_t i = 0; i < unstarted_.size(); ++i)
        if (Component* c = unstarted_[i];
            c->live_ && !c->started_ && !c->destroyed_ && c->serial_ < created_before) {
            // Set before the hook, so a start that throws is not tried again next frame and update
            // still runs.
            c->started_ = true;
            guarded(log_, *c, "start", [c] { c->start(); });
        }
    // One that left before it started comes back when it goes live again.
    std::erase_if(unstarted_, [](const Component* c) { return c->started_ || !c->live_; });
    for (std::size_t i = 0; i < updating; ++i)
        if (Component* c = updating_[i]; c->live_ && c->started_ && !c->destroyed_)
            guarded(log_, *c, "update", [c] { c->update(); });
}

void Engine::run_late_update() {
    // Components appended by late_update hooks are beyond this count and wait until the next
    // frame.
    const std::size_t n = late_updating_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (Component* c = late_updating_[i]; c->live_ && c->started_ && !c->destroyed_)
            guarded(log_, *c, "late_update", [c] { c->late_update(); });
}

// The one point of the frame where on_gui runs, windowed or not; the window only draws
// what this pass recorded.
void Engine::run_gui_pass() { service<Gui>().run_pass(); }

// Uses unscaled time, so slowing or stopping game time does not hold up saving.
void Engine::autosave() { prefs_.tick(time_.unscaled_time()); }

// Only records the request and saves preferences; the current frame still runs to its end.
void Engine::quit() {
    quit_requested_ = true;
    prefs_.save();
}

// Called first in the Engine constructor, so the built-in types are known before any object is
// created or cloned.
void register_engine_types() {
    register_physics_types();
    register_navigation_types();
    register_animation_types();
    register_audio_types();
    register_rendering_types();
    register_ui_types();
    register_image_types();
}

}  // namespace engine
