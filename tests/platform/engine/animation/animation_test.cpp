/*
 * Drives animators and clip players through a test world frame by frame and checks which state
 * they are in, how far in, and which operations their events called. Controllers written as JSON
 * text are wrapped by machine(), parsed by controller_from() and put on the fixture's object by
 * animator_with(). Tests then set parameters, step the world and look at the result. A default
 * frame lasts a sixtieth of a second, and many expected times and counts rest on that.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "platform/engine/core/json.h"
#include "platform/engine/animation/animation.h"
#include "support/test_world.h"

namespace {

using engine::Animator;
using engine::AnimatorController;
using engine::ClipPlayer;
using engine::Json;

/// Counts the operations animation events call on it.
class EventProbe : public engine::Behaviour {
public:
    // Both totals live as long as the component, so a test that repeats cases needs a new probe
    // for each.
    int fired = 0;
    int hit_total = 0;
    bool deactivate_on_fire = false;

    // Events find an operation by the name given here, so these strings have to match the
    // "operation" values in the JSON.
    static void describe(engine::TypeBuilder<EventProbe>& t) {
        t.base<engine::Behaviour>();
        t.op("Fire", &EventProbe::Fire);
        t.op("Hit", &EventProbe::Hit);
    }
    void Fire() {
        ++fired;
        // Switches the object off from inside the event call, while the animator is still working
        // through its frame.
        if (deactivate_on_fire) game_object().set_active(false);
    }
    void Hit(int amount) { hit_total += amount; }
};

/// Has no animation operations: events must pass it by.
class Bystander : public engine::Component {};

std::shared_ptr<AnimatorController> controller_from(const std::string& text, const std::string& name = "test") {
    // Bad data throws a FieldError here, so the name is given to a controller that parsed
    // completely.
    auto c = AnimatorController::from_json(Json::parse(text));
    c->set_name(name);
    return c;
}

/// One layer with the given states and transitions, parameters Flag, Count, Level and Go.
std::string machine(const std::string& states, const std::string& transitions) {
    // Both arguments are pasted between brackets as they are: comma-separated JSON objects without
    // an outer array. An empty string gives an empty list.
    return R"({"parameters": [{"name": "Flag", "type": "bool"}, {"name": "Count", "type": "int"},
                              {"name": "Level", "type": "float"}, {"name": "Go", "type": "trigger"}],
               "layers": [{"states": [)" +
           states + R"(], "transitions": [)" + transitions + "]}]}";
}

class AnimationTest : public ::testing::Test {
protected:
    // The types have to be registered before a test adds components or looks fields up by type
    // name.
    AnimationTest() {
        engine::register_animation_types();
        engine::type_registry().add<EventProbe>("EventProbe");
        engine::type_registry().add<Bystander>("Bystander");
    }

    // Each call adds another animator to the same object, so a test that loops must destroy the
    // previous one first.
    Animator& animator_with(const std::string& json) {
        auto& a = object.add_component<Animator>();
        a.controller = controller_from(json);
        return a;
    }

    test::TestWorld world;
    // Created from the world's engine, so it has to be declared after world. The name turns up in
    // the warnings that one test reads back.
    engine::GameObject& object = world.engine().create_object("Trex");
};

// ---- controller data ----------------------------------------------------------------------

TEST_F(AnimationTest, BadControllerDataNamesTheField) {
    // A valid state for the rows whose fault lies elsewhere, so that the expected message is the
    // one found.
    const std::string idle = R"({"name": "Idle", "length": 1})";
    struct Case {
        std::string json;
        std::string message;
    };
    // Each row breaks one thing, and the message must give the path down to the faulty field, with
    // list positions counted from 0. An event at 1.5 s in a state 1 s long is one such fault, as
    // it could never be reached.
    const Case cases[] = {
        {"{}", "layers: missing"},
        {R"({"layers": [{"states": []}]})", "layers[0].states: a layer needs at least one state"},
        {R"({"parameters": [{"name": "A", "type": "boolean"}], "layers": [{"states": [)" + idle + "]}]}",
         "parameters[0].type: unknown parameter type \"boolean\""},
        {machine(R"({"name": "Idle", "length": -1})", ""), "layers[0].states[0].length: expected a number above 0"},
        {machine(R"({"name": "Idle", "lenght": 1})", ""), "layers[0].states[0].lenght: unknown field"},
        {machine(R"({"name": "Idle", "length": 1, "events": [{"time": 1.5, "operation": "Fire"}]})", ""),
         "layers[0].states[0].events[0].time: expected seconds within the state's length"},
        {machine(idle, R"({"from": "Idle", "to": "Nowhere", "has_exit_time": true})"),
         "layers[0].transitions[0].to: no state \"Nowhere\""},
        {machine(idle, R"({"from": "any", "to": "Idle", "conditions": [{"parameter": "Flag", "mode": "greater", "value": 1}]})"),
         "layers[0].transitions[0].conditions[0].mode: mode \"greater\" does not fit bool parameter \"Flag\""},
        {machine(idle, R"({"from": "any", "to": "Idle", "conditions": [{"parameter": "Speed", "mode": "true"}]})"),
         "layers[0].transitions[0].conditions[0].parameter: no parameter \"Speed\""},
        {machine(idle, R"({"from": "any", "to": "Idle", "conditions": [{"parameter": "Count", "mode": "equals", "value": 1.5}]})"),
         "conditions[0].value: expected an integer"},
        {machine(idle, R"({"from": "Idle", "to": "Idle"})"),
         "layers[0].transitions[0]: a transition needs conditions or an exit time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            (void)controller_from(c.json);
            // Reached when no exception came; without it a row that parsed cleanly would pass
            // unnoticed.
            ADD_FAILURE() << "accepted bad data";
        } catch (const engine::FieldError& e) {
            // Looks for a part of the text, so a row may leave out the start of the path, as the
            // integer row does.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

/// Resolves assets through the world's library, as the scene loader does.
class LibraryRefs : public engine::RefContext {
public:
    explicit LibraryRefs(engine::AssetLibrary& library) : library_(library) {}
    // The controller field refers to an asset, so a request for an object would be a mistake, and
    // throwing makes it visible.
    engine::GameObject& object_at(std::string_view path) override {
        throw engine::FieldError("no objects here: " + std::string(path));
    }
    std::shared_ptr<engine::Asset> asset(std::string_view kind, std::string_view name) override {
        return library_.get(kind, name);
    }
    std::string path_of(const engine::GameObject& object) const override { return object.path(); }

private:
    engine::AssetLibrary& library_;
};

TEST_F(AnimationTest, ExampleAssetLoadsThroughTheControllerField) {
    auto& library = world.engine().service<engine::AssetLibrary>();
    library.set_data_dir(std::string(DINOHUNT_SOURCE_DIR) + "/data");
    LibraryRefs refs(library);
    auto& animator = object.add_component<Animator>();
    // Goes through the registry and the field's own reader instead of assigning the member, so the
    // text form "animator:example", a kind and a name, is tested too.
    const engine::FieldInfo* field = engine::type_registry().find("Animator")->find_field("controller");
    ASSERT_NE(field, nullptr);
    field->from_json(animator, Json("animator:example"), &refs);
    ASSERT_NE(animator.controller, nullptr);
    EXPECT_EQ(animator.controller->name(), "example");

    // The first frame shows the default state before any parameter is set.
    world.frames(1);
    EXPECT_EQ(animator.current_state_name(), "Walk");
    animator.set_bool("AlertHunt", true);
    world.frames(1);
    EXPECT_EQ(animator.current_state_name(), "Run");
    // AlertHunt is still true here, so the move to Die has to win while the condition for running
    // also holds.
    animator.set_integer("AnimState", 5);
    world.frames(1);
    EXPECT_EQ(animator.current_state_name(), "Die");
}

TEST_F(AnimationTest, BadAssetFileErrorNamesFileAndField) {
    auto& library = world.engine().service<engine::AssetLibrary>();
    // The library is pointed at the world's own temporary directory, so the broken file never
    // mixes with the game's assets.
    library.set_data_dir(world.dir().path().string());
    std::filesystem::create_directories(world.dir().path() / "assets/animators");
    // The fault is a number where "loop" needs true or false; the rest of the file is valid.
    std::ofstream(world.dir().file("assets/animators/broken.json")) << machine(R"({"name": "Idle", "loop": 1})", "");
    try {
        (void)library.get<AnimatorController>("broken");
        ADD_FAILURE() << "loaded a broken controller";
    } catch (const engine::AssetError& e) {
        const std::string message = e.what();
        // The parser knows the field but not the file, so the library has to add the file name to
        // the message.
        EXPECT_NE(message.find("animators/broken.json"), std::string::npos) << message;
        EXPECT_NE(message.find("layers[0].states[0].loop: expected true or false"), std::string::npos) << message;
    }
}

// ---- parameters and transitions ---------------------------------------------------------------

TEST_F(AnimationTest, ConditionsDecideTransitions) {
    struct Case {
        const char* condition;
        std::function<void(Animator&)> set;
        bool moves;
    };
    const auto none = [](Animator&) {};
    // The rows sit on the limits: greater than 2 moves at 3 but not at 2, and less than 0.5 does
    // not move at 0.5. Rows that set nothing show the starting values, false and 0. A trigger
    // condition may leave out its mode.
    const Case cases[] = {
        {R"({"parameter": "Flag", "mode": "true"})", [](Animator& a) { a.set_bool("Flag", true); }, true},
        {R"({"parameter": "Flag", "mode": "true"})", none, false},
        {R"({"parameter": "Flag", "mode": "false"})", none, true},
        {R"({"parameter": "Flag", "mode": "false"})", [](Animator& a) { a.set_bool("Flag", true); }, false},
        {R"({"parameter": "Count", "mode": "equals", "value": 5})", [](Animator& a) { a.set_integer("Count", 5); }, true},
        {R"({"parameter": "Count", "mode": "equals", "value": 5})", [](Animator& a) { a.set_integer("Count", 4); }, false},
        {R"({"parameter": "Count", "mode": "greater", "value": 2})", [](Animator& a) { a.set_integer("Count", 3); }, true},
        {R"({"parameter": "Count", "mode": "greater", "value": 2})", [](Animator& a) { a.set_integer("Count", 2); }, false},
        {R"({"parameter": "Count", "mode": "less", "value": 0})", [](Animator& a) { a.set_integer("Count", -1); }, true},
        {R"({"parameter": "Count", "mode": "not_equal", "value": 0})", none, false},
        {R"({"parameter": "Count", "mode": "not_equal", "value": 0})", [](Animator& a) { a.set_integer("Count", 1); }, true},
        {R"({"parameter": "Level", "mode": "greater", "value": 0.5})", [](Animator& a) { a.set_float("Level", 0.6f); }, true},
        {R"({"parameter": "Level", "mode": "less", "value": 0.5})", [](Animator& a) { a.set_float("Level", 0.5f); }, false},
        {R"({"parameter": "Go"})", [](Animator& a) { a.set_trigger("Go"); }, true},
        {R"({"parameter": "Go", "mode": "trigger"})", none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        // Two states and one transition without an exit time, so the condition alone decides
        // whether one frame is enough to reach Target.
        Animator& a = animator_with(machine(R"({"name": "Idle"}, {"name": "Target"})",
                                            std::string(R"({"from": "Idle", "to": "Target", "conditions": [)") +
                                                c.condition + "]}"));
        c.set(a);
        world.frames(1);
        EXPECT_EQ(a.is_in_state("Target"), c.moves) << a.current_state_name();
        EXPECT_FALSE(a.get_bool("Go")) << "a trigger that fired a transition is consumed";
        // The animator is removed, and a frame run, before the next case adds its own to the same
        // object.
        world.engine().destroy(a);
        world.frames(1);
    }
}

TEST_F(AnimationTest, AnyStateTransitionsConsumeTriggersAndDoNotRestartTheirTarget) {
    Animator& a = animator_with(machine(
        R"({"name": "Idle"}, {"name": "Reload", "length": 0.5, "loop": false}, {"name": "Bite", "length": 2})",
        R"({"from": "any", "to": "Reload", "conditions": [{"parameter": "Go"}]},
           {"from": "Reload", "to": "Idle", "has_exit_time": true},
           {"from": "any", "to": "Bite", "conditions": [{"parameter": "Flag", "mode": "true"}]})"));
    a.set_trigger("Go");
    world.frames(1);
    EXPECT_EQ(a.current_state_name(), "Reload");
    EXPECT_FALSE(a.get_bool("Go"));
    // Reload lasts 0.5 s, so 0.6 s takes it past its end and back to Idle. A trigger left standing
    // would send it straight to Reload again, since the any-state transition also applies in Idle.
    world.seconds(0.6);
    EXPECT_EQ(a.current_state_name(), "Idle") << "the one trigger fired once";

    // A held bool keeps the any-state condition true; the state must run on, not restart.
    a.set_bool("Flag", true);
    // The first frame makes the transition and enters Bite at time 0; the other 30 add 0.5 s.
    // Restarting on each frame would keep the time near 0.
    world.frames(31);
    EXPECT_TRUE(a.is_in_state("Bite"));
    EXPECT_NEAR(a.state_time(), 0.5, 1e-9);
}

TEST_F(AnimationTest, ExitTimeTransitions) {
    Animator& a = animator_with(machine(
        R"({"name": "Once", "length": 0.5, "loop": false}, {"name": "Cycle", "length": 1}, {"name": "Out"})",
        R"({"from": "Once", "to": "Cycle", "has_exit_time": true},
           {"from": "Cycle", "to": "Out", "has_exit_time": true, "exit_time": 0.5,
            "conditions": [{"parameter": "Flag", "mode": "true"}]})"));
    // 29 frames are about 0.483 s, just short of the state's 0.5 s; two more make about 0.517 s
    // and cross its end.
    world.frames(29);
    EXPECT_EQ(a.current_state_name(), "Once");
    world.frames(2);
    EXPECT_EQ(a.current_state_name(), "Cycle") << "leaves at the end of the state";

    // Below 1 on a looping state the exit point comes once per pass: set after it, the
    // transition waits for the next pass.
    world.seconds(0.6);
    a.set_bool("Flag", true);
    // Flag was set about 0.6 s into Cycle, after the exit point at 0.5 s. Another 0.8 s reaches
    // about 1.4 s, still before the next exit point at 1.5 s, and the 0.15 s after that passes it.
    world.seconds(0.8);
    EXPECT_EQ(a.current_state_name(), "Cycle");
    world.seconds(0.15);
    EXPECT_EQ(a.current_state_name(), "Out");
}

TEST_F(AnimationTest, StateTimeFollowsScaledDeltaAndSpeeds) {
    Animator& a = animator_with(machine(R"({"name": "Run", "length": 2, "speed": 2})", ""));
    a.speed = 1.5f;
    world.engine().time().set_scale(0.5);
    world.frames(60);
    // The state's own speed shortens its length, 2 s / 2 = 1 s, while the animator's speed of 1.5
    // does not enter into it.
    EXPECT_NEAR(a.current_state_length(), 1.0, 1e-9);
    EXPECT_NEAR(a.normalized_time(), 0.75, 1e-9);  // 0.5 s scaled × 1.5 × 2 = 1.5 s of 2
    world.engine().time().set_scale(1.0);
    // Half a second at full scale adds 0.5 × 1.5 × 2 = 1.5 s, so 3 s of a 2 s state have passed.
    // The normalized time counts on past 1 instead of starting over with each pass.
    world.frames(30);
    EXPECT_NEAR(a.normalized_time(), 1.5, 1e-9) << "halfway through the second pass";

    a.set_enabled(false);
    world.frames(30);
    EXPECT_NEAR(a.normalized_time(), 1.5, 1e-9) << "a disabled animator stands still";
    a.set_enabled(true);
    // Read without a frame in between, so the restart has to happen on enabling itself, which is
    // why exactly 0 is expected.
    EXPECT_EQ(a.normalized_time(), 0.0) << "enabling again restarts the default state";
}

TEST_F(AnimationTest, UnknownOrMistypedParametersWarnOnce) {
    Animator& a = animator_with(machine(R"({"name": "Idle"})", ""));
    // Three rounds of both mistakes, since one round could not show that repeats stay quiet.
    for (int i = 0; i < 3; ++i) {
        a.set_bool("Atack", true);
        a.set_integer("Flag", 2);
    }
    // Reading the unknown name yields 0 and must not add a second warning about it either.
    EXPECT_EQ(a.get_integer("Atack"), 0);
    // The integer 2 must not be turned into true: a write of the wrong type leaves the parameter
    // as it was.
    EXPECT_FALSE(a.get_bool("Flag"));
    int unknown = 0, mistyped = 0;
    for (const auto& line : world.log().lines()) {
        if (line.level != engine::LogLevel::Warning) continue;
        EXPECT_NE(line.text.find("ANIMATION: Animator on Trex"), std::string::npos) << line.text;
        // The comparison counts as 1 or 0, so each sum is the number of matching lines.
        unknown += line.text.find("\"Atack\"") != std::string::npos;
        mistyped += line.text.find("set_integer(\"Flag\")") != std::string::npos;
    }
    EXPECT_EQ(unknown, 1);
    EXPECT_EQ(mistyped, 1);
}

// ---- animation events -----------------------------------------------------------------------

TEST_F(AnimationTest, EventsFireOncePerPassAtAnySpeed) {
    struct Case {
        const char* label;
        double length;
        double event_time;
        bool loop;
        double time_scale;
        float speed;
        double frame;
        int frames;
        int expected;
    };
    const double f = test::TestWorld::kFrame;
    // Expected counts follow from the state time reached. 150 frames are 2.5 s, with events at
    // 0.25, 1.25 and 2.25. At speed 0.2, 600 frames give 2 s and two events. One frame of 0.3 s
    // crosses 0.05, 0.15 and 0.25. In 70 frames, about 1.17 s, an event at the start of a 0.5 s
    // pass comes at 0, 0.5 and 1, and one at its end at 0.5 and 1.
    const Case cases[] = {
        {"speed 1, three passes", 1.0, 0.25, true, 1.0, 1.0f, f, 150, 3},
        {"speed 0.2", 1.0, 0.25, true, 1.0, 0.2f, f, 600, 2},
        {"time scale 0.0001", 0.002, 0.001, true, 0.0001, 1.0f, f, 1300, 1},
        {"one big frame crossing three passes", 0.1, 0.05, true, 1.0, 1.0f, 0.3, 1, 3},
        {"event at the start of each pass", 0.5, 0.0, true, 1.0, 1.0f, f, 70, 3},
        {"event at the end of each pass", 0.5, 0.5, true, 1.0, 1.0f, f, 70, 2},
        {"a state that does not loop has one pass", 0.5, 0.25, false, 1.0, 1.0f, f, 120, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new probe for each case starts from a count of 0. The old one has to be gone by then,
        // because an event reaches all components that have the operation.
        auto& probe = object.add_component<EventProbe>();
        // std::to_string writes six decimals, which is enough for the shortest times in the table,
        // 0.002 and 0.001.
        Animator& a = animator_with(machine(
            R"({"name": "S", "length": )" + std::to_string(c.length) + R"(, "loop": )" + (c.loop ? "true" : "false") +
                R"(, "events": [{"time": )" + std::to_string(c.event_time) + R"(, "operation": "Fire"}]})",
            ""));
        a.speed = c.speed;
        world.engine().time().set_scale(c.time_scale);
        // The frame length is passed in, so one row can take a single step longer than several
        // passes.
        world.frames(c.frames, c.frame);
        EXPECT_EQ(probe.fired, c.expected) << "state time " << a.state_time();
        world.engine().destroy(a);
        world.engine().destroy(probe);
        world.frames(1);
    }
}

TEST_F(AnimationTest, EventsCallTheOperationOnEveryComponentThatHasIt) {
    // Two probes with a component between them that lacks the operation: the event must not stop
    // at the first match, nor at the one it passes by.
    auto& first = object.add_component<EventProbe>();
    object.add_component<Bystander>();
    auto& second = object.add_component<EventProbe>();
    animator_with(machine(R"({"name": "Bite", "length": 0.5, "events": [
                                {"time": 0.1, "operation": "Hit", "argument": 7},
                                {"time": 0.2, "operation": "Roar"}]})",
                          ""));
    world.seconds(1.0);  // two passes: events at 0.1 and 0.6
    // Two passes with an argument of 7 make 14, and each probe gets the full amount.
    EXPECT_EQ(first.hit_total, 14);
    EXPECT_EQ(second.hit_total, 14);
    int missing = 0;
    for (const auto& line : world.log().lines())
        missing += line.text.find("event \"Roar\"") != std::string::npos;
    // Roar also comes up twice, at 0.2 s and 0.7 s, so a count of 1 shows that the repeat is not
    // reported.
    EXPECT_EQ(missing, 1) << "an operation no component has warns once";
}

TEST_F(AnimationTest, EventThatSwitchesTheObjectOffEndsTheFrame) {
    auto& probe = object.add_component<EventProbe>();
    probe.deactivate_on_fire = true;
    Animator& a = animator_with(
        machine(R"({"name": "S", "length": 0.1, "events": [{"time": 0.05, "operation": "Fire"}]})", ""));
    // A frame of 0.3 s covers three passes, with events at 0.05, 0.15 and 0.25. The first one
    // switches the object off, so the other two must not fire.
    world.frames(1, 0.3);
    EXPECT_EQ(probe.fired, 1);
    // The animator of an inactive object leaves the system at once, even when that happens in the
    // middle of its own update.
    EXPECT_EQ(world.engine().service<engine::AnimationSystem>().animator_count(), 0u);
    object.set_active(true);
    // After switching on again the same thing happens once more: one event, then off, which makes
    // two in all.
    world.frames(1, 0.3);
    EXPECT_EQ(probe.fired, 2);
    // The animator has outlived both switches and still names its state while its object is
    // inactive.
    EXPECT_TRUE(a.is_in_state("S"));
}

// ---- the clip player --------------------------------------------------------------------------

TEST_F(AnimationTest, ClipPlayerPlaysQueuesAndStops) {
    auto& player = object.add_component<ClipPlayer>();
    // The first clip starts on enabling, so the player is switched off while its list is filled
    // and then on again.
    player.set_enabled(false);
    player.clips = {{"fire", 0.5, engine::ClipWrap::Once},
                    {"idle", 1.0, engine::ClipWrap::Loop},
                    {"reload", 0.25, engine::ClipWrap::Once}};
    player.set_enabled(true);
    EXPECT_TRUE(player.is_playing("fire")) << "plays the first clip on enable";
    // An unknown clip is refused with false and leaves the current one running; its length reads
    // as 0.
    EXPECT_FALSE(player.play("zoom"));
    EXPECT_TRUE(player.is_playing("fire"));
    EXPECT_DOUBLE_EQ(player.clip_length("idle"), 1.0);
    EXPECT_EQ(player.clip_length("zoom"), 0.0);

    // Queued behind "fire", which lasts 0.5 s: at 0.4 s that still plays, at 0.6 s "reload" has
    // taken over, and at 0.9 s its 0.25 s are over too.
    EXPECT_TRUE(player.play_queued("reload"));
    world.seconds(0.4);
    EXPECT_TRUE(player.is_playing("fire"));
    world.seconds(0.2);
    EXPECT_TRUE(player.is_playing("reload")) << "starts when the current clip ends";
    world.seconds(0.3);
    EXPECT_FALSE(player.is_playing()) << "a clip played once ends";

    ASSERT_TRUE(player.play("idle"));
    world.seconds(2.5);
    EXPECT_TRUE(player.is_playing("idle")) << "a looping clip goes on";
    // "idle" is 2.5 s in, halfway through its third pass. At 2.9 s it still plays; at 3.1 s the
    // pass has ended and "fire" has started.
    player.play_queued("fire");
    world.seconds(0.4);
    EXPECT_TRUE(player.is_playing("idle"));
    world.seconds(0.2);
    EXPECT_TRUE(player.is_playing("fire")) << "queued after a looping clip: at the end of its pass";
    ASSERT_TRUE(player.play("idle"));
    player.play_queued("reload");
    player.stop();
    world.seconds(1.5);
    EXPECT_FALSE(player.is_playing()) << "stop clears the queue too";
}

TEST_F(AnimationTest, ClipListReadsFromSceneData) {
    auto& player = object.add_component<ClipPlayer>();
    // The component is registered as "Animation", not under its class name, and scene data has to
    // use that name.
    const engine::FieldInfo* field = engine::type_registry().find("Animation")->find_field("clips");
    ASSERT_NE(field, nullptr);
    // No reference context is needed, hence the null pointer: the list holds plain values and
    // names no assets or objects.
    field->from_json(player, Json::parse(R"([{"name": "pop", "length": 0.75, "wrap": "loop"}])"), nullptr);
    ASSERT_EQ(player.clips.size(), 1u);
    // Compares the whole entry, so a wrong wrap mode fails just as a wrong name or length does.
    EXPECT_EQ(player.clips[0], (engine::PlayerClip{"pop", 0.75, engine::ClipWrap::Loop}));
    try {
        // An unknown key must be an error that gives the position in the list; ignoring it would
        // leave the clip without the length its author wrote.
        field->from_json(player, Json::parse(R"([{"name": "pop", "lenght": 0.75}])"), nullptr);
        ADD_FAILURE() << "accepted a misspelt key";
    } catch (const engine::FieldError& e) {
        EXPECT_NE(std::string(e.what()).find("element 0: lenght: unknown key"), std::string::npos) << e.what();
    }
}

}  // namespace
