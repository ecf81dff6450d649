#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/core/internal/game_object.h"
#include "platform/engine/core/internal/input.h"
#include "platform/engine/core/internal/log.h"
#include "platform/engine/core/internal/object_build.h"
#include "platform/engine/system/internal/prefs.h"
#include "platform/engine/core/internal/random.h"
#include "platform/engine/flow/internal/routine_runner.h"
#include "platform/engine/core/internal/scene_manager.h"
#include "platform/engine/flow/internal/scheduler.h"
#include "platform/engine/core/internal/time.h"
#include "platform/engine/flow/internal/tween.h"

namespace engine {

struct EngineConfig {
    /// Seed of the engine's random generator.
    std::uint64_t seed = 1;
    /// Store file; empty keeps the store in memory only (tests).
    std::string prefs_path;
};

/// One running game world: objects, scenes, clocks and services, stepped frame by frame.
/// There is no process-wide engine; components reach theirs through their object.
class Engine {
public:
    explicit Engine(const EngineConfig& config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    [[nodiscard]] Time& time() { return time_; }
    [[nodiscard]] const Time& time() const { return time_; }
    [[nodiscard]] Input& input() { return input_; }
    [[nodiscard]] Log& log() { return log_; }
    [[nodiscard]] Random& random() { return random_; }
    [[nodiscard]] Prefs& prefs() { return prefs_; }
    /// How opening the store went (Opened when no file was asked for).
    [[nodiscard]] OpenResult prefs_open_result() const { return prefs_result_; }
    [[nodiscard]] Scheduler& scheduler() { return scheduler_; }
    [[nodiscard]] RoutineRunner& routines() { return routines_; }
    [[nodiscard]] Tweens& tweens() { return tweens_; }
    [[nodiscard]] SceneManager& scenes() { return scenes_; }

    /// The engine's instance of a service, created (as `T(Engine&)`) on first use and placed
    /// in the hook order by `T::kOrder` (see ServiceOrder).
    template <class T>
    [[nodiscard]] T& service() {
        static_assert(std::is_base_of_v<EngineService, T>);
        if (T* found = find_service<T>()) return *found;
        auto made = std::make_unique<T>(*this);  // may create the services it needs first
        const auto at = std::upper_bound(services_.begin(), services_.end(), T::kOrder,
                                         [](ServiceOrder order, const ServiceEntry& e) { return order < e.order; });
        return static_cast<T&>(*services_.insert(at, ServiceEntry{typeid(T), T::kOrder, std::move(made)})->service);
    }
    /// The service when it has been created, else null; creates nothing (readers such as
    /// the window renderer).
    template <class T>
    [[nodiscard]] T* find_service() const {
        for (const ServiceEntry& e : services_)
            if (e.type == typeid(T)) return static_cast<T*>(e.service.get());
        return nullptr;
    }

    /// Creates an empty active object, live at once (hooks of added components run as they
    /// are added).
    GameObject& create_object(std::string name, Transform* parent = nullptr);
    /// Deep copy of an object tree with its components and registered fields; references
    /// that point inside the copied tree are re-pointed to the copies. The copy's root is
    /// named "<name>(Clone)" and placed under `parent` with the original's local pose.
    GameObject& instantiate(GameObject& original, Transform* parent = nullptr);
    /// As above, at a world position and rotation.
    GameObject& instantiate(GameObject& original, const vec3& position, const quat& rotation,
                            Transform* parent = nullptr);
    /// Destroys the object and its subtree at the end of this frame. Its delayed calls,
    /// routines and tweens end at once.
    void destroy(GameObject& object);
    /// Destroys one component at the end of this frame.
    void destroy(Component& component);
    /// Keeps the object's whole tree when another scene loads.
    void dont_destroy_on_load(GameObject& object);

    /// Every live object in creation order.
    [[nodiscard]] std::vector<GameObject*> objects() const;
    [[nodiscard]] std::vector<GameObject*> root_objects() const;
    /// "Root/Child/Name" from the scene roots, inactive objects included.
    [[nodiscard]] GameObject* find(std::string_view path) const;
    /// First object, in creation order, that is active in the hierarchy and has the tag.
    [[nodiscard]] GameObject* find_with_tag(std::string_view tag) const;
    [[nodiscard]] std::vector<GameObject*> find_all_with_tag(std::string_view tag) const;

    template <class T>
    [[nodiscard]] T* find_object_of_type(bool include_inactive = false) const {
        for (Component* c : components_)
            if (auto* t = dynamic_cast<T*>(c); t && visible(*c, include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    [[nodiscard]] std::vector<T*> find_objects_of_type(bool include_inactive = false) const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (auto* t = dynamic_cast<T*>(c); t && visible(*c, include_inactive)) out.push_back(t);
        return out;
    }
    /// By registered type name (a subclass answers for its base's name).
    [[nodiscard]] Component* find_object_of_type(std::string_view type_name, bool include_inactive = false) const;

    /// Calls the registered operation of a component by name now. Returns false, with a log
    /// error naming the type and operation, when there is no such operation or the argument
    /// does not fit.
    bool call(Component& target, std::string_view op, const OpArg& arg = {});
    /// Schedules a delayed call (see Scheduler); `period` < 0 calls once.
    void invoke(Component& target, std::string_view op, double delay, double period);

    /// Runs one frame of `frame_seconds`, in the engine's frame order; quits (saving the
    /// store) at its end once a stop signal has been caught (see catch_stop_signals).
    void step(double frame_seconds);
    /// Asks the application to quit; the store is saved at once.
    void quit();
    [[nodiscard]] bool quit_requested() const { return quit_requested_; }
    /// True between the start and the end of `step`.
    [[nodiscard]] bool in_frame() const { return in_frame_; }
    /// Moves on whenever an object gains its first or loses its last component with trigger
    /// hooks, so what is decided from who listens to trigger touches can tell when to decide
    /// again (objects spawned without such components leave it be).
    [[nodiscard]] std::uint64_t trigger_listeners_serial() const { return trigger_listeners_serial_; }

    /// Runs `body` for every live component whose type overrides on_gui, in creation order
    /// (the GUI pass); components that go live during it are visited too.
    template <class F>
    void for_each_gui_component(F&& body) {
        for (std::size_t i = 0; i < gui_components_.size(); ++i)
            if (Component* c = gui_components_[i]; c->live_ && !c->destroyed_) body(*c);
    }

private:
    friend class GameObject;
    friend class Component;
    friend class ObjectBuild;
    friend class SceneManager;

    GameObject& new_object(std::string name, Transform* parent, bool building);
    void register_component(Component& component);
    /// Moves an object from its old tag's list to its current tag's.
    void retag(GameObject& object, std::string_view old_tag);
    void untag(GameObject& object, std::string_view tag);
    /// Committed, not destroyed and active in the hierarchy: what a tag search may return.
    [[nodiscard]] static bool findable(const GameObject& object);
    /// Drops the components `gone` picks from every list the frame walks.
    void forget_components(const std::function<bool(const Component*)>& gone);
    /// Runs awake (first time) and on_enable as the component's state asks.
    void wake(Component& component);
    void set_live(Component& component, bool live);
    void end_component_activity(Component& component);
    [[nodiscard]] bool visible(const Component& c, bool include_inactive) const;
    struct Pose {
        vec3 position;
        quat rotation;
    };
    GameObject& instantiate_tree(GameObject& original, Transform* parent, const Pose* pose);
    GameObject& clone_tree(GameObject& original, Transform* parent, ObjectBuild& build, RefRemap& remap);

    template <class F>
    void for_each_service(F&& hook) {
        for (std::size_t i = 0; i < services_.size(); ++i) {
            EngineService* called = services_[i].service.get();
            hook(*called);
            // A hook may create a service, which takes its place in the order: go on after
            // the one just called (services are never removed).
            while (services_[i].service.get() != called) ++i;
        }
    }
    void run_fixed_steps();
    void run_start_and_update();
    void run_late_update();
    void run_gui_pass();
    void flush_destroyed();
    /// Destroys an object tree now: on_disable, on_destroy, then frees it.
    void destroy_now(GameObject& object);
    void destroy_all_for_scene_load();
    void autosave();
    void notify_scene_loaded(int build_index) {
        for_each_service([build_index](EngineService& s) { s.scene_loaded(build_index); });
    }

    Log log_;
    Time time_;
    Input input_;
    Random random_;
    Prefs prefs_;
    OpenResult prefs_result_ = OpenResult::Opened;
    Scheduler scheduler_;
    RoutineRunner routines_;
    Tweens tweens_;
    SceneManager scenes_;

    struct ServiceEntry {
        std::type_index type;
        ServiceOrder order;
        std::unique_ptr<EngineService> service;
    };
    /// In ServiceOrder; among equals, in creation order.
    std::vector<ServiceEntry> services_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    /// Every component in creation order; null where one was destroyed.
    std::vector<Component*> components_;
    /// Those whose type overrides each per-frame hook, in creation order.
    std::vector<Component*> updating_;
    std::vector<Component*> late_updating_;
    std::vector<Component*> fixed_updating_;
    std::vector<Component*> gui_components_;
    /// Live components that have not started yet (a component is listed when it goes live).
    std::vector<Component*> unstarted_;
    /// Objects by tag, each list in creation order, so a tag search (often once a frame) does
    /// not walk the scene. Objects keeping the default tag are not listed.
    struct TagHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<GameObject*>, TagHash, std::equal_to<>> tagged_;
    std::vector<GameObject*> pending_object_destroys_;
    std::vector<Component*> pending_component_destroys_;
    std::uint64_t next_serial_ = 1;
    std::uint64_t trigger_listeners_serial_ = 0;
    double fixed_accumulator_ = 0.0;
    bool in_frame_ = false;
    bool quit_requested_ = false;
};

/// Registers the engine's own component types. Safe to call more than once.
void register_engine_types();

}  // namespace engine
