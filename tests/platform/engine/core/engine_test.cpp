/*
 * Runs a headless engine through its public interface and checks what its frame, activation,
 * cloning, tag lookup, scene loading, clocks, random numbers and log do. Most engine tests work by
 * journal: Recorder components append "label:hook" strings to one vector owned by the fixture,
 * world.frames(n) advances the engine, and take() returns and empties the vector for comparison
 * with an exact list. The journal is reached through static pointers, so they must be set before a
 * frame runs and cleared before the vector dies. The log tests at the end use no fixture and read
 * lines back through capture sinks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Ref;

/// Writes every hook it receives into a shared journal, tagged with its own name.
class Recorder : public engine::Behaviour {
public:
    // Static, so recorders built by the registry or by cloning write to the same vector without
    // being handed it. While it is null, note() does nothing.
    static inline std::vector<std::string>* journal = nullptr;
    std::string label = "r";
    Ref<Recorder> partner;
    Ref<GameObject> target;

    // The strings given here are the names the tests use later: invoke("Ping") and
    // start_routine("Wait") name the operations, while the partner and target fields are the
    // references checked after instantiate.
    static void describe(engine::TypeBuilder<Recorder>& t) {
        t.base<engine::Behaviour>();
        t.field("label", &Recorder::label);
        t.field("partner", &Recorder::partner);
        t.field("target", &Recorder::target);
        t.op("Ping", &Recorder::Ping);
        t.op("Wait", &Recorder::Wait);
    }

    void Ping() { note("ping"); }
    // The co_await splits the journal entries: "routine-begin" is written as the routine is
    // started, "routine-resumed" during the next frame.
    engine::Routine Wait() {
        note("routine-begin");
        co_await engine::next_frame();
        note("routine-resumed");
    }

    void awake() override { note("awake"); }
    void on_enable() override { note("on_enable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void late_update() override { note("late_update"); }
    void fixed_update() override { note("fixed_update"); }
    void on_disable() override { note("on_disable"); }
    void on_destroy() override { note("on_destroy"); }

    // The label is read at the moment of the call, so a hook that fires before the label is
    // assigned is recorded under the default "r".
    void note(const std::string& what) {
        if (journal) journal->push_back(label + ":" + what);
    }
};

/// Overrides update only; its subclass overrides nothing and must still be updated.
class UpdateOnly : public engine::Behaviour {
public:
    std::string label = "u";
    void update() override {
        // Borrows the recorder's journal so that entries of both component types land in one
        // sequence and their relative order can be compared.
        if (Recorder::journal) Recorder::journal->push_back(label + ":update");
    }
};
class InheritsUpdate : public UpdateOnly {};

/// On start, activates `wake` and adds a recorder to its own object.
class Activator : public engine::Behaviour {
public:
    // Must be assigned before the first frame, because start() dereferences it without a check.
    engine::Ref<GameObject> wake;
    void start() override {
        wake->set_active(true);
        game_object().add_component<Recorder>().label = "added";
    }
};

/// A service that journals its hooks and may create another service from its animate hook.
template <engine::ServiceOrder Order>
class OrderProbe : public engine::EngineService {
public:
    static constexpr engine::ServiceOrder kOrder = Order;
    // Each Order value instantiates a separate class with its own journal and label, so both have
    // to be set for each alias. The hooks dereference the pointer unconditionally, so it must be
    // set before the service sees a frame.
    static inline std::vector<std::string>* journal = nullptr;
    static inline std::string label;
    std::function<void()> on_animate;

    explicit OrderProbe(Engine&) {}
    void animate(double) override {
        journal->push_back(label + ":animate");
        // The exchange empties on_animate before calling it, so the hook runs once and later
        // frames find nothing to call.
        if (auto hook = std::exchange(on_animate, {})) hook();
    }
    void end_frame() override { journal->push_back(label + ":end_frame"); }
};
using EarlyProbe = OrderProbe<engine::ServiceOrder::Physics>;
using MiddleProbe = OrderProbe<engine::ServiceOrder::Animation>;
using LateProbe = OrderProbe<engine::ServiceOrder::TouchControls>;
using AfterMiddleProbe = OrderProbe<engine::ServiceOrder::Audio>;
using BeforeLateProbe = OrderProbe<engine::ServiceOrder::Navigation>;

// The engine reference is bound to world, so it is declared after it. On teardown the destructor
// body runs first and clears the static pointer; world is then destroyed before journal, so hooks
// fired by that teardown record nothing.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        // Runs once per test, and engine::type_registry() is not tied to one engine, so the same
        // name is added repeatedly.
        engine::type_registry().add<Recorder>("Recorder");
        Recorder::journal = &journal;
    }
    ~EngineTest() override { Recorder::journal = nullptr; }

    // On an active object awake and on_enable run inside add_component, before the label is set,
    // so they appear as "r:..." whatever label is passed. On an inactive object they come later
    // and carry the given label.
    Recorder& add_recorder(GameObject& o, const std::string& label) {
        auto& r = o.add_component<Recorder>();
        r.label = label;
        return r;
    }
    // Also called with its result ignored, to discard setup entries before the part a test cares
    // about.
    std::vector<std::string> take() { return std::exchange(journal, {}); }

    std::vector<std::string> journal;
    test::TestWorld world;
    Engine& e = world.engine();
};

TEST_F(EngineTest, FrameRunsItsPhasesInOrder) {
    GameObject& o = e.create_object("o");
    Recorder& r = add_recorder(o, "r");
    EXPECT_EQ(take(), (std::vector<std::string>{"r:awake", "r:on_enable"}));

    // The expected list below holds exactly one fixed_update, so the step has to fit once into the
    // simulated frame.
    e.time().set_fixed_delta(1.0 / 60.0);
    // A zero delay still does not call at once: the ping shows up inside the next frame, after
    // update.
    r.invoke("Ping", 0.0);
    r.start_routine("Wait");
    // Drops "routine-begin", which was already written when the routine started.
    take();
    world.frames(1);
    // The fixed step comes before start, even on a component's first frame. Invokes and then
    // resumed routines sit between update and late_update.
    EXPECT_EQ(take(), (std::vector<std::string>{"r:fixed_update", "r:start", "r:update", "r:ping",
                                                "r:routine-resumed", "r:late_update"}));
    e.destroy(o);
    EXPECT_TRUE(take().empty()) << "destroy waits for the end of the frame";
    world.frames(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"r:on_disable", "r:on_destroy"}))
        << "a destroyed object gets no more per-frame hooks";
    EXPECT_EQ(e.find("o"), nullptr);
}

TEST_F(EngineTest, ServicesRunTheirHooksInTheWrittenOrderWhateverOrderTheyWereCreatedIn) {
    EarlyProbe::journal = MiddleProbe::journal = LateProbe::journal = &journal;
    AfterMiddleProbe::journal = BeforeLateProbe::journal = &journal;
    EarlyProbe::label = "early";
    MiddleProbe::label = "middle";
    LateProbe::label = "late";
    AfterMiddleProbe::label = "after-middle";
    // The three services are then created in the reverse of their expected running order, so a
    // pass that merely followed creation order would fail.
    BeforeLateProbe::label = "before-late";
    (void)e.service<LateProbe>();
    (void)e.service<MiddleProbe>();
    (void)e.service<EarlyProbe>();
    world.frames(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"early:animate", "middle:animate", "late:animate", "early:end_frame",
                                                "middle:end_frame", "late:end_frame"}));

    // A service a hook creates takes its place at once: one placed after the caller runs in
    // the same pass, one placed before it waits for the next hook; none runs twice.
    e.service<MiddleProbe>().on_animate = [this] { (void)e.service<AfterMiddleProbe>(); };
    // By the time late animates, the slot for before-late has already gone by in this pass, so
    // that service gets no animate call in this frame.
    e.service<LateProbe>().on_animate = [this] { (void)e.service<BeforeLateProbe>(); };
    world.frames(1);
    // In the animate pass after-middle appears third, right behind its creator. In the end_frame
    // pass before-late appears second, between early and middle, which shows it was inserted by
    // order and not appended.
    EXPECT_EQ(take(), (std::vector<std::string>{"early:animate", "middle:animate", "after-middle:animate",
                                                "late:animate", "early:end_frame", "before-late:end_frame",
                                                "middle:end_frame", "after-middle:end_frame", "late:end_frame"}));
    // These statics outlive the test and point into its fixture, whose destructor resets the
    // Recorder pointer only.
    EarlyProbe::journal = MiddleProbe::journal = LateProbe::journal = nullptr;
    AfterMiddleProbe::journal = BeforeLateProbe::journal = nullptr;
}

TEST_F(EngineTest, ActivationDrivesEnableDisableAndDefersAwake) {
    GameObject& parent = e.create_object("parent");
    GameObject& child = e.create_object("child", &parent.transform());
    // Deactivated before the component is added, so the recorder is born under an inactive
    // hierarchy and its label is set before awake runs.
    parent.set_active(false);
    Recorder& r = add_recorder(child, "c");
    EXPECT_TRUE(take().empty()) << "awake waits until the object is active in the hierarchy";

    parent.set_active(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"c:awake", "c:on_enable"}));
    r.set_enabled(false);
    // The repeated call changes nothing, so the list below holds a single on_disable.
    r.set_enabled(false);
    EXPECT_EQ(take(), (std::vector<std::string>{"c:on_disable"}));
    parent.set_active(false);
    EXPECT_TRUE(take().empty()) << "a disabled component sees no deactivation";
    r.set_enabled(true);
    EXPECT_TRUE(take().empty()) << "enabling under an inactive parent does not make it live";
    parent.set_active(true);
    // Only on_enable this time: awake ran at the first activation and is not repeated.
    EXPECT_EQ(take(), (std::vector<std::string>{"c:on_enable"}));

    // Re-parenting under an inactive object deactivates.
    GameObject& off = e.create_object("off");
    off.set_active(false);
    child.transform().set_parent(&off.transform());
    EXPECT_EQ(take(), (std::vector<std::string>{"c:on_disable"}));
    // The child's own flag stays true while the hierarchy result turns false, so moving it back
    // under an active parent needs no set_active call.
    EXPECT_FALSE(child.active_in_hierarchy());
    EXPECT_TRUE(child.active_self());
}

TEST_F(EngineTest, StartRunsOnceBeforeTheFirstUpdateOfAnEnabledComponent) {
    GameObject& o = e.create_object("o");
    Recorder& r = add_recorder(o, "r");
    // Disabled before any frame has run, so the component has been awake but never started.
    r.set_enabled(false);
    world.frames(2);
    take();
    r.set_enabled(true);
    world.frames(2);
    const auto log = take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "r:start"), 1);
    // The position counts the entries ahead of start: on_enable is 0, fixed_update is 1, start is
    // 2. The count check above matters too, since a missing entry would make find return the end
    // position.
    EXPECT_EQ(std::find(log.begin(), log.end(), "r:start") - log.begin(), 2)
        << "after on_enable and the fixed step, before update";
}

// The frame walks only the components whose type overrides a hook; that must not lose
// inherited overrides, components the registry makes, or the creation order across types.
TEST_F(EngineTest, PerFrameHooksReachEveryOverrideInCreationOrder) {
    GameObject& o = e.create_object("o");
    add_recorder(o, "a");
    o.add_component<InheritsUpdate>().label = "b";
    const engine::TypeInfo* info = engine::type_registry().find("Recorder");
    ASSERT_NE(info, nullptr);
    // The component is created through its registry entry rather than a template call. The cast
    // holds because "Recorder" was registered for this type.
    auto& made = static_cast<Recorder&>(o.add_component(info->create()));
    made.label = "c";
    o.add_component<UpdateOnly>().label = "d";
    world.frames(1);
    // Both suffixes are tested in the filter because ":late_update" does not end with ":update";
    // the character before "update" there is an underscore.
    std::vector<std::string> updates;
    for (const std::string& entry : take())
        if (entry.ends_with(":update") || entry.ends_with(":late_update")) updates.push_back(entry);
    // All updates come before any late_update. Only a and c appear in the second group, as b and d
    // override update alone.
    EXPECT_EQ(updates, (std::vector<std::string>{"a:update", "b:update", "c:update", "d:update", "a:late_update",
                                                 "c:late_update"}));
}

// Physics decides from the trigger listeners which touches to follow: the serial that tells it
// to decide again moves when an object gains its first listener or loses its last, and only
// then (objects spawned with other components do not make it decide again).
TEST_F(EngineTest, TriggerListenerSerialFollowsFirstAndLastListenerOnly) {
    // Overriding a single trigger hook is enough to count as a listener.
    struct Listener : engine::Component {
        void on_trigger_exit(engine::Collider&) override {}
    };
    GameObject& o = e.create_object("o");
    // The lambda is mutable and keeps its own copy of the last serial, so each call reports a
    // change since the previous call, not since the start of the test.
    auto moved = [this, before = e.trigger_listeners_serial()]() mutable {
        const bool changed = e.trigger_listeners_serial() != before;
        before = e.trigger_listeners_serial();
        return changed;
    };
    add_recorder(o, "r");
    EXPECT_FALSE(moved()) << "a component without trigger hooks";
    auto& first = o.add_component<Listener>();
    EXPECT_TRUE(moved()) << "the first listener";
    auto& second = o.add_component<Listener>();
    EXPECT_FALSE(moved()) << "a second listener";
    e.destroy(first);
    // Destruction is completed at the end of a frame, so the serial is compared only after one has
    // run. The listener count goes 2, 1, 0 and the serial moves only on the last step.
    world.frames(1);
    EXPECT_FALSE(moved()) << "one listener left";
    e.destroy(second);
    world.frames(1);
    EXPECT_TRUE(moved()) << "the last listener gone";
}

TEST_F(EngineTest, ComponentsThatGoLiveDuringTheStartPassStartInItThoseAddedWait) {
    GameObject& sleeper = e.create_object("sleeper");
    sleeper.set_active(false);
    add_recorder(sleeper, "s");
    GameObject& o = e.create_object("o");
    o.add_component<Activator>().wake = &sleeper;
    take();
    world.frames(1);
    std::vector<std::string> starts_and_updates;
    for (const std::string& entry : take())
        if (entry.ends_with(":start") || entry.ends_with(":update")) starts_and_updates.push_back(entry);
    // The sleeper woken in the start pass is started and updated in the same frame. The recorder
    // added in that pass has neither entry, and the activator itself writes nothing.
    EXPECT_EQ(starts_and_updates, (std::vector<std::string>{"s:start", "s:update"}));
    world.frames(1);
    const auto next = take();
    EXPECT_NE(std::find(next.begin(), next.end(), "added:start"), next.end()) << "the added one starts a frame later";
}

TEST_F(EngineTest, InstantiateCopiesTheTreeAndRepointsInternalReferences) {
    GameObject& outside = e.create_object("outside");
    GameObject& root = e.create_object("dino");
    GameObject& head = e.create_object("Head", &root.transform());
    head.set_layer(22);
    head.set_tag("Flesh");
    head.transform().set_local_position({0, 2, 1});
    Recorder& body_r = add_recorder(root, "body");
    Recorder& head_r = add_recorder(head, "head");
    // Covers both kinds of reference: three point inside the cloned tree, to a component or an
    // object, and head_r.target points outside it.
    body_r.partner = &head_r;
    body_r.target = &head;
    head_r.partner = &body_r;
    head_r.target = &outside;
    take();

    GameObject& copy = e.instantiate(root);
    EXPECT_EQ(copy.name(), "dino(Clone)");
    // Searched from the copy's own transform, because the original tree also holds a "Head" and an
    // engine-wide search could return that one.
    GameObject* copy_head = copy.transform().find("Head") ? &copy.transform().find("Head")->game_object() : nullptr;
    ASSERT_NE(copy_head, nullptr);
    EXPECT_EQ(copy_head->layer(), 22);
    EXPECT_EQ(copy_head->tag(), "Flesh");
    EXPECT_EQ(copy_head->transform().local_position(), engine::vec3(0, 2, 1));

    auto* copy_body_r = copy.get_component<Recorder>();
    auto* copy_head_r = copy_head->get_component<Recorder>();
    ASSERT_TRUE(copy_body_r && copy_head_r);
    EXPECT_EQ(copy_body_r->label, "body");
    EXPECT_EQ(copy_body_r->partner, copy_head_r) << "a reference inside the tree points into the copy";
    EXPECT_EQ(copy_body_r->target, copy_head);
    EXPECT_EQ(copy_head_r->partner, copy_body_r);
    EXPECT_EQ(copy_head_r->target, &outside) << "a reference outside the tree is kept";
    EXPECT_EQ(body_r.partner, &head_r) << "the original is untouched";
    // The entries read "body:" and "head:" instead of the default "r:", so field values are in
    // place before awake runs. The parent's hooks finish before the child's begin.
    EXPECT_EQ(take(), (std::vector<std::string>{"body:awake", "body:on_enable", "head:awake", "head:on_enable"}));
}

TEST_F(EngineTest, FindsByPathTagAndType) {
    GameObject& level = e.create_object("Level3");
    GameObject& cam = e.create_object("StartCamera", &level.transform());
    add_recorder(cam, "cam");
    cam.set_tag("MainCamera");
    level.set_active(false);

    EXPECT_EQ(e.find("Level3/StartCamera"), &cam) << "paths reach inactive objects";
    EXPECT_EQ(e.find("Level3/Missing"), nullptr);
    EXPECT_EQ(e.find_with_tag("MainCamera"), nullptr) << "tags find active objects only";
    EXPECT_EQ(e.find_object_of_type<Recorder>(), nullptr);
    // The true argument widens the search to inactive objects; without it the same call returned
    // null.
    EXPECT_EQ(e.find_object_of_type<Recorder>(true), cam.get_component<Recorder>());
    EXPECT_EQ(e.find_object_of_type("Recorder", true), cam.get_component<Recorder>());
    level.set_active(true);
    EXPECT_EQ(e.find_with_tag("MainCamera"), &cam);
    EXPECT_EQ(cam.get_component("Behaviour"), cam.get_component<Recorder>()) << "a subclass answers for its base";
}

// Tag searches are indexed; the index must keep creation order, follow retags and forget
// destroyed objects.
TEST_F(EngineTest, TagSearchesFollowRetagsAndDestroysInCreationOrder) {
    GameObject& first = e.create_object("first");
    GameObject& second = e.create_object("second");
    GameObject& third = e.create_object("third");
    // Tagged in the reverse of creation order, so an index that kept tagging order would return
    // third first.
    third.set_tag("Player");
    second.set_tag("Player");
    first.set_tag("Player");
    EXPECT_EQ(e.find_with_tag("Player"), &first) << "the earliest created wins, whenever it was tagged";
    EXPECT_EQ(e.find_all_with_tag("Player"), (std::vector<GameObject*>{&first, &second, &third}));

    first.set_tag("Enemy");
    EXPECT_EQ(e.find_with_tag("Player"), &second);
    EXPECT_EQ(e.find_with_tag("Enemy"), &first);
    e.destroy(second);
    EXPECT_EQ(e.find_with_tag("Player"), &third) << "a destroyed object is not found, even before it is freed";
    world.frames(1);
    EXPECT_EQ(e.find_all_with_tag("Player"), (std::vector<GameObject*>{&third}));
    third.set_tag("Untagged");
    EXPECT_EQ(e.find_with_tag("Player"), nullptr);
    // Exactly one is left: first is tagged "Enemy", second was destroyed, and third has just been
    // reset.
    EXPECT_EQ(e.find_all_with_tag("Untagged").size(), 1u) << "untagged objects are still found by a scan";
}

TEST_F(EngineTest, SceneLoadsKeepSurvivorsAndAsyncLoadsCompleteAtTheEndOfTheNextFrame) {
    int builds_of_b = 0;
    e.scenes().register_scene(0, "a", [](Engine& en) { en.create_object("in-a"); });
    e.scenes().register_scene(1, "b", [&](Engine& en) {
        ++builds_of_b;
        en.create_object("in-b");
    });
    ASSERT_TRUE(e.scenes().load(0));
    GameObject& keeper = e.create_object("keeper");
    e.create_object("keeper-child", &keeper.transform());
    // Only the parent is marked; its child is expected to survive the load with it.
    e.dont_destroy_on_load(keeper);

    // Asked during a frame: done at the end of the frame after it.
    struct Loader : engine::Behaviour {
        std::shared_ptr<const engine::SceneLoad> load;
        void update() override {
            // The null check keeps later updates from asking for the load again.
            if (!load) load = engine().scenes().load_async(1);
        }
    };
    auto& loader = e.create_object("loader").add_component<Loader>();
    world.frames(1);
    ASSERT_TRUE(loader.load);
    // The loader object is not marked to survive the scene change, so the shared handle is copied
    // out before the frame that replaces the scene.
    auto load = loader.load;
    EXPECT_FALSE(load->done);
    EXPECT_NE(e.find("in-a"), nullptr);
    world.frames(1);
    EXPECT_TRUE(load->done);
    EXPECT_EQ(builds_of_b, 1);
    EXPECT_EQ(e.scenes().active_index(), 1);
    EXPECT_EQ(e.find("in-a"), nullptr);
    EXPECT_NE(e.find("in-b"), nullptr);
    EXPECT_NE(e.find("keeper/keeper-child"), nullptr);
    // The load completes at the end of the frame, so no frame time has been added since.
    EXPECT_NEAR(e.time().time_since_scene_load(), 0.0, 1e-12);
}

TEST_F(EngineTest, AFailedSceneBuildLeavesNothingHalfBuilt) {
    e.scenes().register_scene(2, "broken", [](Engine& en) {
        // The throw below unwinds through this object. Hooks are held back while it is building,
        // which is why adding the recorder leaves no awake entry, unlike on an ordinary active
        // object.
        engine::ObjectBuild build(en);
        GameObject& o = build.create("half");
        o.add_component<Recorder>().label = "half";
        throw std::runtime_error("bad data in broken.json");
    });
    EXPECT_FALSE(e.scenes().load(2));
    EXPECT_EQ(e.find("half"), nullptr);
    EXPECT_TRUE(take().empty()) << "no hook ran on the half-built objects";
    EXPECT_TRUE(world.log().contains("bad data in broken.json"));
    EXPECT_EQ(e.scenes().last_error(), "bad data in broken.json");
}

TEST_F(EngineTest, AnExceptionInAHookIsLoggedAndTheFrameGoesOn) {
    struct Thrower : engine::Behaviour {
        void update() override { throw std::runtime_error("boom"); }
    };
    GameObject& o = e.create_object("o");
    o.add_component<Thrower>();
    // Added after the thrower, so its hooks come later in creation order. Finding its late_update
    // shows that the frame carried on past the failed update phase.
    add_recorder(o, "after");
    take();
    world.frames(1);
    EXPECT_TRUE(world.log().contains("boom"));
    const auto log = take();
    EXPECT_NE(std::find(log.begin(), log.end(), "after:late_update"), log.end());
}

TEST_F(EngineTest, ClocksFollowFrameTimeAndScale) {
    e.time().set_scale(0.5);
    world.frames(6, 0.1);
    // Six frames of 0.1 give 0.6 unscaled seconds; at scale 0.5 that is 0.3 scaled seconds, with a
    // delta of 0.05.
    EXPECT_NEAR(e.time().time(), 0.3, 1e-9);
    EXPECT_NEAR(e.time().unscaled_time(), 0.6, 1e-9);
    EXPECT_NEAR(e.time().delta(), 0.05, 1e-12);
    e.time().set_scale(1.0);
    world.frames(1, 2.0);
    // The 2.0 second frame is cut to one third of a second for delta, while real time adds it in
    // full: 0.6 + 2.0 = 2.6.
    EXPECT_NEAR(e.time().delta(), 1.0 / 3.0, 1e-12) << "a long frame is clamped";
    EXPECT_NEAR(e.time().real_time_since_start(), 2.6, 1e-9) << "real time is not clamped";
    EXPECT_EQ(e.time().frame_count(), 7u);
    EXPECT_DOUBLE_EQ(e.time().audio_time(), e.time().unscaled_time()) << "headless audio clock";
}

TEST(RandomTest, RangesStayInBoundsAndRepeatWithTheSeed) {
    engine::Random a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        const float f = a.range(-2.0f, 3.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 3.0f);
        const int n = a.range(0, 3);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 3) << "the upper end of an integer range is excluded";
        // Both generators must make the same calls in the same order; an extra draw from one would
        // shift all the values after it.
        EXPECT_EQ(f, b.range(-2.0f, 3.0f));
        EXPECT_EQ(n, b.range(0, 3));
    }
    // With equal bounds the excluded upper end leaves no value to pick, and the lower bound is
    // returned.
    EXPECT_EQ(a.range(5, 5), 5);
}

}  // namespace

namespace {

std::vector<std::string> texts(const engine::CaptureSink& sink) {
    std::vector<std::string> out;
    for (const auto& line : sink.lines()) out.push_back(line.text);
    return out;
}

TEST(Log, LinesWrittenBeforeTheFirstSinkReachEverySinkAddedLater) {
    test::TempDir dir;
    {
        // The inner scope ends this engine before the file is cut short, so the store is closed by
        // then. The temporary directory is declared first and so outlives both engines.
        engine::Engine seed({.prefs_path = dir.file("p.db")});
        seed.prefs().set_int("coins", 1);
    }
    std::filesystem::resize_file(dir.file("p.db"), 100);  // damaged: the store's notice comes from the constructor
    engine::Engine e({.prefs_path = dir.file("p.db")});
    auto first = std::make_shared<engine::CaptureSink>();
    e.log().add_sink(first);
    e.log().info("after the first sink");
    auto second = std::make_shared<engine::CaptureSink>();
    e.log().add_sink(second);

    std::vector<std::string> early = texts(*first);
    // Two lines come from construction, before any sink existed, and one from the info call. Only
    // the first of the early two has its text checked.
    ASSERT_EQ(early.size(), 3u);
    EXPECT_NE(early[0].find("is damaged or not a database"), std::string::npos) << early[0];
    EXPECT_EQ(first->lines()[0].level, engine::LogLevel::Error);
    EXPECT_EQ(early[2], "after the first sink");
    // The second sink receives the early lines but not what was logged between the two add_sink
    // calls, so that last line is removed before comparing.
    early.pop_back();
    EXPECT_EQ(texts(*second), early);
}

TEST(Log, KeepsABoundedNumberOfEarlyLines) {
    engine::Log log;
    // Writes ten lines more than the limit while no sink is attached.
    for (std::size_t i = 0; i < engine::Log::kEarlyLineLimit + 10; ++i) log.info("line " + std::to_string(i));
    auto sink = std::make_shared<engine::CaptureSink>();
    log.add_sink(sink);
    ASSERT_EQ(sink->lines().size(), engine::Log::kEarlyLineLimit);
    EXPECT_EQ(sink->lines().front().text, "line 0");
}

}  // namespace
