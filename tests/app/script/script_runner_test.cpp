/*
 * Tests game scripts at two levels. The first fixture loads a scene into a world inside the test
 * process, hands script text to a runner and checks the outcome, the message with its line, and
 * the effects on fields, store, input, log and trace. The second starts the real binary without a
 * window and judges it by its exit status, its two output streams and the files it leaves. On both
 * levels an expectation that does not hold gives status 1, and a faulty script or faulty data
 * gives status 2.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/engine/core/json.h"
#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "app/script/script_runner.h"
#include "app/script/trace.h"
#include "platform/kit/input_facility.h"
#include "platform/kit/mouse_look.h"
#include "support/test_world.h"

namespace {

using app::ScriptOutcome;
using app::ScriptResult;
using engine::Json;

/// A test component with a field of each common kind, a class-wide field and operations.
class Counter : public engine::Behaviour {
public:
    int count = 0;
    float speed = 1.0f;
    std::string label;
    // Goes up by one in each update, so the tests read it as the number of frames stepped while
    // the object was active.
    int ticks = 0;
    // Shared by all counters and kept from one test to the next in the same process, which is why
    // the fixture resets it.
    static inline int total = 0;

    // Scripts find fields and operations under the names given here. A field added with
    // static_field is reached through set-static and expect-static; an ordinary one such as count
    // is refused there.
    static void describe(engine::TypeBuilder<Counter>& t) {
        t.base<engine::Behaviour>();
        t.field("count", &Counter::count).field("speed", &Counter::speed).field("label", &Counter::label);
        t.field("ticks", &Counter::ticks).static_field("total", &Counter::total);
        t.op("Add", &Counter::Add).op("Shout", &Counter::Shout).op("Slow", &Counter::Slow);
        t.op("Times", &Counter::Times).op("Label", &Counter::Label).op("Fast", &Counter::Fast);
        t.op("Half", &Counter::Half).op("Fail", &Counter::Fail).op("Go", &Counter::Go);
    }
    void update() override { ++ticks; }
    // Adds to the object's own count and to the shared total, so a call on one object can be seen
    // through the class as well.
    void Add(int n) {
        count += n;
        total += n;
    }
    void Shout() { log().info("COUNTER: " + label + " shouts"); }
    void Slow() { engine().time().set_scale(0.5); }
    // This and the next three operations return an int, a string, a bool and a float, the result
    // types that expect-call is tested with.
    int Times(int n) { return count * n; }
    std::string Label() { return label; }
    bool Fast() { return speed > 2.0f; }
    float Half() { return speed / 2.0f; }
    // Throws whenever it is called, to show that the runner turns an operation's exception into a
    // script error that carries its text.
    int Fail() { throw std::runtime_error("no count today"); }
    // Drops the result of load(), so a failed load can be noticed only by the runner, which must
    // then stop the script.
    void Go(int scene) { engine().scenes().load(scene); }
};

/// Points at another object and at a counter.
class Pointer : public engine::Component {
public:
    // Both references have to read as null once their target is destroyed, though nothing here
    // clears them.
    engine::Ref<engine::GameObject> target;
    engine::Ref<Counter> counter;
    static void describe(engine::TypeBuilder<Pointer>& t) {
        t.field("target", &Pointer::target).field("counter", &Pointer::counter);
    }
};

/// Stands in for the dinosaurs' body part until the game registers the real one.
class StandInLocationDamage : public engine::Component {};

const std::string kFixtures = std::string(DINOHUNT_SOURCE_DIR) + "/tests/fixtures/runner";

void register_test_types() {
    app::register_all_types();
    engine::type_registry().add<Counter>("Counter");
    engine::type_registry().add<Pointer>("Pointer");
    if (!engine::type_registry().find("LocationDamage"))
        engine::type_registry().add<StandInLocationDamage>("LocationDamage");
}

/// The fixture scene loaded into a test world, with a trace to memory and a runner.
class ScriptRunnerTest : public ::testing::Test {
protected:
    // The types are registered before the data is installed and scene 0 loaded, because the scene
    // names them.
    ScriptRunnerTest() {
        register_test_types();
        Counter::total = 0;
        EXPECT_TRUE(data.install(world.engine()).empty());
        EXPECT_TRUE(world.engine().scenes().load(0)) << world.engine().scenes().last_error();
        // Creates an object and then throws, which gives the tests a scene that fails halfway
        // through its load.
        world.engine().scenes().register_scene(7, "broken", [](engine::Engine& e) {
            e.create_object("Half");
            throw std::runtime_error("no ground here");
        });
    }

    // The runner and the world are kept between calls, so a second run in a test goes on from the
    // state, the frame time and the log position the first one left. The name given here is what
    // messages start with.
    ScriptResult run(const std::string& script) { return runner.run_text(script, "t.script"); }
    engine::Engine& e() { return world.engine(); }
    template <class T>
    T& on(const char* path) {
        engine::GameObject* o = e().find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o->get_component<T>();
    }

    // The order of these members matters: the trace is made from the world and the stream, and the
    // runner from the world and the trace, so both come after what they use and are destroyed
    // before it. The trace also exists before the constructor's body loads the scene, and so
    // records that load.
    test::TestWorld world{true};
    app::GameData data{kFixtures + "/game"};
    std::ostringstream trace_text;
    app::Trace trace{world.engine(), trace_text};
    app::ScriptRunner runner{world.engine(), &trace};
};

// A macro and not a function, so that a failure is reported at the line of the test that used it.
// It prints the runner's message as well.
#define EXPECT_PASSED(result) EXPECT_EQ((result).outcome, ScriptOutcome::Passed) << (result).message

TEST_F(ScriptRunnerTest, StepsFramesByCountTimeAndCondition) {
    // Three frames and one second at 0.1 s make 13 ticks, and the until steps 7 more to reach 20.
    // Twenty frames of 0.1 s are the 2.0 s checked below.
    EXPECT_PASSED(run("dt 0.1\nframes 3\nwait 1  # ten frames of 0.1 s\nexpect Board Counter ticks 13\n"
                      "until Board Counter ticks 20\nexpect Board Counter ticks 20\n"));
    EXPECT_EQ(e().time().frame_count(), 20u);
    EXPECT_NEAR(e().time().unscaled_time(), 2.0, 1e-9);

    const ScriptResult timeout = run("\nuntil Board Counter ticks -1 timeout 0.5\n");
    EXPECT_EQ(timeout.outcome, ScriptOutcome::ExpectationFailed);
    EXPECT_EQ(timeout.line, 2);
    EXPECT_NE(timeout.message.find("t.script:2: until: Counter.ticks did not become -1 within 0.5 s; it is 25"),
              std::string::npos)
        << timeout.message;
}

TEST_F(ScriptRunnerTest, WritesFieldsCallsOperationsAndPressesButtons) {
    // Board's count starts at 1, is 5 after Add 4, and is 10 after the button press, so the button
    // in the fixture scene has to add 5. The total is set to 10 and becomes 11 through Spare,
    // because both objects share it.
    EXPECT_PASSED(run(R"(
set Board Counter label "renamed"
expect * Counter label "renamed"     # the first object carrying a Counter
call Board Counter Add 4
expect Board Counter count 5
set-static Counter total 10
call Spare Counter Add 1
expect-static Counter total 11
expect Board Counter speed 2.50001   # within the tolerance
press Canvas/Add
expect Board Counter count 10
call Board Counter Slow
expect-time-scale 0.5
load 1
expect-scene 1
expect-active Elsewhere true
)"));
}

TEST_F(ScriptRunnerTest, ReferencesAreWrittenAndExpectedByPathAndReadNullOnceTheTargetIsGone) {
    const Pointer& pointer = e().find("Board")->add_component<Pointer>();
    EXPECT_PASSED(run("set Board Pointer target \"@Spare\"\nexpect Board Pointer target \"@Spare\"\n"
                      "set Board Pointer counter \"@Spare:Counter\"\nexpect Board Pointer counter \"@Spare:Counter\"\n"));
    EXPECT_EQ(pointer.target, e().find("Spare"));

    // The object is destroyed directly and not by script. The frame stepped next gives the removal
    // time to take effect before the two references are read.
    e().destroy(*e().find("Spare"));
    EXPECT_PASSED(run("frames 1\nexpect Board Pointer target null\nexpect Board Pointer counter null\n"));
    // Writing a reference to an object that does not exist is an Error, not a failed expectation:
    // the script asks for something that cannot be done.
    const ScriptResult stale = run("set Board Pointer target \"@Spare\"\n");
    EXPECT_EQ(stale.outcome, ScriptOutcome::Error) << stale.message;
}

TEST_F(ScriptRunnerTest, FailedExpectationsNameLineExpectedAndActual) {
    struct Case {
        const char* script;
        const char* message;
    };
    // The cases run in this order in one world, so a change made by one is still there for the
    // next. The first misses by 0.01, well outside the tolerance for a speed of 2.5, while the
    // 2.50001 in the test above was accepted.
    const Case cases[] = {
        {"expect Board Counter speed 2.51", "t.script:1: expect: \"Board\" Counter.speed: expected 2.51, got 2.5"},
        {"expect Board Counter label \"x\"", "expected \"x\", got \"board\""},
        {"expect-static Counter total 3", "expected 3, got 0"},
        {"expect-active Canvas/Hidden true", "expected active, it is inactive"},
        {"expect-scene 1", "expected scene 1, got 0 (\"start\")"},
        {"expect-time-scale 2", "expected time scale 2"},
        {"press Canvas/Locked", "it is not interactable"},
        {"press Canvas/Hidden", "it is inactive"},
        {"expect-log never logged", "expected a log line containing \"never logged\""},
        // Last: the sheet stays up over the canvas.
        {"activate Canvas/Sheet true\npress Canvas/Add", "it is covered by \"Canvas/Sheet\""},
    };
    for (const Case& c : cases) {
        const ScriptResult r = run(c.script);
        EXPECT_EQ(r.outcome, ScriptOutcome::ExpectationFailed) << c.script;
        EXPECT_EQ(r.exit_status(), 1) << c.script;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.script << " -> " << r.message;
    }
}

TEST_F(ScriptRunnerTest, ScriptAndDataErrorsNameTheLine) {
    struct Case {
        const char* script;
        int line;
        const char* message;
    };
    // A number is first held against its own limits and then against the frame time. 3000 seconds
    // are allowed for a wait, but at 0.0001 s a frame they come to 30,000,000 frames, above the
    // 216,000 a script may step at once. An until without a timeout is held to the same limit
    // through its default.
    const Case cases[] = {
        {"frames 1\nwiggle", 2, "unknown command \"wiggle\""},
        {"frames -1", 1, "frames: the frame count must be a whole number"},
        {"frames 1 2", 1, "unexpected \"2\""},
        {"dt 0", 1, "the frame time must be at least 0.0001 seconds"},
        {"dt 2", 1, "the frame time must be at most 1.0 seconds"},
        {"frames 1000000000", 1, "the frame count must be at most 216000, got 1000000000"},
        {"wait 1e300", 1, "the seconds must be at most 3600.0 seconds, got 1e+300"},
        {"until Board Counter ticks 1 timeout 1e300", 1, "the timeout must be at most 3600.0 seconds"},
        {"sleep 1e300", 1, "the seconds must be at most 60.0 seconds"},
        {"sleep -1", 1, "the seconds must be 0 or more seconds"},
        {"dt 0.0001\nwait 3000", 2, "30000000.0 frames, more than the 216000 a script may step at once"},
        {"dt 0.0001\nuntil Board Counter ticks -1", 2, "more than the 216000 a script may step at once"},
        {"set Board Counter label renamed", 1, "must be a JSON literal"},
        {"set Board Counter label \"open", 1, "unterminated string"},
        {"expect Board Counter", 1, "missing the field"},
        {"until Board Counter count 1 timeout", 1, "missing the timeout"},
        {"pref int coins 1.5", 1, "is not a whole number"},
        {"expect-active Board yes", 1, "must be a JSON literal"},
        {"expect Board Dragon hp 1", 1, "unknown component type \"Dragon\""},
        {"expect Board Counter wings 1", 1, "Counter has no field \"wings\""},
        {"expect-static Counter count 1", 1, "no class-wide field \"count\""},
        {"call Board Counter Fly", 1, "Counter has no operation \"Fly\""},
        {"call Board Counter Add \"x\"", 1, "Counter.Add takes"},
        {"input fly hold", 1, "unknown input flag \"fly\""},
        {"key Banana down", 1, "unknown key \"Banana\""},
        {"dump *", 1, "\"*\" needs a component"},
        {"expect Nowhere Counter count 1", 1, "no object at \"Nowhere\""},
        {"expect Rig Counter count 1", 1, "\"Rig\" has no Counter"},
        {"set Board Counter count 1.5", 1, "Counter.count:"},
        {"press Board", 1, "\"Board\" has no Button"},
        {"load 9", 1, "no scene has build index 9"},
        {"hit Board 10", 1, "\"Board\" has no LocationDamage"},
        {"hit Target 10", 1, "none is installed"},
        {"screenshot shot.png", 1, "screenshots need the window front end"},
        {"hit Target 1 sword", 1, "the source must be player|npc|explosion, got \"sword\""},
        {"hit Target 1 npc Board extra", 1, "unexpected \"extra\""},
        {"activate Board maybe", 1, "must be a JSON literal"},
        {"activate Board 1", 1, "activate takes true or false, got 1"},
        {"activate Nowhere false", 1, "no object at \"Nowhere\""},
        {"activate * true", 1, "\"*\" needs a component"},
        {"expect-missing", 1, "missing the object path"},
        {"expect-pref-absent", 1, "missing the key"},
        {"expect Board Transform scale [1, 1, 1]", 1, "a Transform has position, rotation"},
        {"expect Board Transform position [1, 2]", 1, "a Transform position is [x, y, z], got [1,2]"},
        {"expect Board Transform position [0, 0, 0] within -1", 1, "the tolerance must be 0 or more"},
        {"expect Board Transform position [0, 0, 0] inside 1", 1, "the word after the value must be within"},
        {"expect * Transform position [0, 0, 0]", 1, "\"*\" needs a component"},
        {"expect Walker Animator parameter Fly true", 1, "\"Walker\" Animator parameter \"Fly\" does not exist"},
        {"expect Walker Animator parameter Run", 1, "missing the value"},
        {"expect-call Board Counter Add 1 2", 1, "Counter.Add returns no value to expect"},
        {"expect-call Board Counter Times 2", 1, "Counter.Times takes an int argument, got no argument"},
        {"expect-call Board Counter Nope 1", 1, "Counter has no operation \"Nope\""},
        {"expect-call Board Counter Fail 1", 1, "Counter.Fail threw: no count today"},
        {"expect-call Board Counter", 1, "missing the operation"},
    };
    for (const Case& c : cases) {
        // No hit or screenshot handler is set in this test, so those commands fail for want of
        // one.
        const ScriptResult r = run(c.script);
        EXPECT_EQ(r.outcome, ScriptOutcome::Error) << c.script;
        EXPECT_EQ(r.exit_status(), 2) << c.script;
        EXPECT_EQ(r.line, c.line) << c.script;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.script << " -> " << r.message;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the script's name and line.
        EXPECT_EQ(r.message.rfind("t.script:" + std::to_string(c.line) + ": ", 0), 0u) << r.message;
    }
}

TEST_F(ScriptRunnerTest, AFailedSceneLoadStopsTheScript) {
    // The operation itself returns normally, so the runner has to look for a failed load after the
    // call. One frame in the result shows that the ten after it were not stepped.
    const ScriptResult r = run("frames 1\ncall Board Counter Go 7\nframes 10");
    EXPECT_EQ(r.outcome, ScriptOutcome::Error);
    EXPECT_NE(r.message.find("t.script:2: call: scene \"broken\" failed to load: no ground here"), std::string::npos)
        << r.message;
    EXPECT_EQ(r.frames, 1);
}

TEST_F(ScriptRunnerTest, DeeplyNestedValuesAreRefused) {
    // Ten thousand brackets would take a recursive reader ten thousand calls deep, so the value
    // has to be refused for its depth. Three commands are tried, since a value may reach the JSON
    // reader by more than one way.
    const std::string deep = std::string(10'000, '[') + std::string(10'000, ']');
    for (const std::string& script : {"pref string name " + deep, "set Board Counter label " + deep,
                                      "expect-call Board Counter Label " + deep}) {
        const ScriptResult r = run(script);
        EXPECT_EQ(r.outcome, ScriptOutcome::Error);
        EXPECT_NE(r.message.find("t.script:1: "), std::string::npos);
        EXPECT_NE(r.message.find("nests deeper than 128 levels"), std::string::npos) << r.message.substr(0, 200);
    }
    // One hundred levels are within the limit of 128, so the value is read and compared. It then
    // just differs from the label, which is a failed expectation and not an error.
    const ScriptResult within = run("expect-call Board Counter Label " + std::string(100, '[') + std::string(100, ']'));
    EXPECT_EQ(within.outcome, ScriptOutcome::ExpectationFailed) << within.message;
}

TEST_F(ScriptRunnerTest, NothingRunsWhenALaterLineIsWrong) {
    EXPECT_EQ(run("call Board Counter Add 4\nexpect Board Counter wings 1").line, 2);
    EXPECT_EQ(run("call Board Counter Add 4\nframes x").line, 2);
    EXPECT_EQ(on<Counter>("Board").count, 1);
}

TEST_F(ScriptRunnerTest, WorksOnTheStore) {
    EXPECT_PASSED(run(R"(
pref int coins 5
pref float volume 0.25
pref string name "Rex"
pref string gone "x"
pref-delete gone
save
expect-pref int coins 5
expect-pref float volume 0.25
expect-pref string name "Rex"
)"));
    EXPECT_FALSE(e().prefs().has_unsaved());
    EXPECT_FALSE(e().prefs().has_key("gone"));

    // The stored type counts as well as the value: the integer 5 is neither the string "5" nor a
    // float. A wrong type or an absent key is a failed expectation, not a script error.
    for (const auto& [script, message] : std::vector<std::pair<std::string, std::string>>{
             {"expect-pref string coins \"5\"", "holds another type than string"},
             {"expect-pref float coins 5", "holds another type than float"},
             {"expect-pref int missing 1", "the key is missing"},
             {"expect-pref int coins 6", "expected \"coins\" = 6, got 5"}}) {
        const ScriptResult r = run(script);
        EXPECT_EQ(r.outcome, ScriptOutcome::ExpectationFailed) << script;
        EXPECT_NE(r.message.find(message), std::string::npos) << r.message;
    }
}

TEST_F(ScriptRunnerTest, DrivesInputKeysAndAim) {
    // The run ends with a frame, so the flags and the movement are seen here as the game would see
    // them in that frame.
    EXPECT_PASSED(run("input fire hold\ninput Reload press\nmove 0.5 -1\nkey Space down\nframes 1\n"));
    auto& in = on<kit::InputFacility>("Rig");
    EXPECT_TRUE(in.held(kit::InputFlag::Fire));
    EXPECT_TRUE(in.pressed(kit::InputFlag::Reload));
    EXPECT_EQ(in.move(), engine::vec2(0.5f, -1.0f));
    EXPECT_TRUE(e().input().key(engine::Key::Space));

    // Only fire is released by the script. Reload was pressed, not held, and has to be up again by
    // itself after the next frame.
    EXPECT_PASSED(run("input fire release\nkey Space up\nframes 1\n"));
    EXPECT_FALSE(in.held(kit::InputFlag::Fire));
    EXPECT_FALSE(in.held(kit::InputFlag::Reload));
    EXPECT_FALSE(e().input().key(engine::Key::Space));

    // Eye at (0, 1, 0); the target up and to the front right: 45 degrees each way.
    EXPECT_PASSED(run("aim Target\n"));
    // The yaw and pitch are right straight after the aim command; the script steps no frame for
    // it.
    auto& look = on<kit::MouseLook>("Rig/Eye");
    EXPECT_NEAR(look.view_yaw(), 45.0f, 1e-3f);
    EXPECT_NEAR(look.view_pitch(), 45.0f, 1e-3f);
}

TEST_F(ScriptRunnerTest, MatchesLogLinesSinceThePreviousExpectLog) {
    // A successful expect-log moves the starting point past the line it found, so the
    // expect-no-log behind it finds nothing more.
    EXPECT_PASSED(run("call Board Counter Shout\nexpect-log board shouts\nexpect-no-log board shouts\n"));
    // The starting point outlasts the run: the line matched by the first script is not found again
    // by the second.
    const ScriptResult again = run("expect-log \"board shouts\"");
    EXPECT_EQ(again.outcome, ScriptOutcome::ExpectationFailed) << again.message;
    // Here the line is new, so expect-no-log must fail, and it quotes the line that broke it.
    const ScriptResult seen = run("call Spare Counter Shout\nexpect-no-log spare");
    EXPECT_EQ(seen.outcome, ScriptOutcome::ExpectationFailed);
    EXPECT_NE(seen.message.find("got \"COUNTER: spare shouts\""), std::string::npos) << seen.message;
}

TEST_F(ScriptRunnerTest, HitsAndScreenshotsGoThroughTheInstalledHandlers) {
    // Keeps paths as text instead of pointers, so the records can be compared as a whole and do
    // not depend on the objects afterwards.
    struct Seen {
        std::string part;
        float damage;
        app::HitSource source;
        std::string attacker;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> hits;
    // Returning false with a text in error refuses the hit, and the runner makes a script error of
    // it. A refused hit is not recorded, which the size check at the end relies on.
    runner.set_hit_handler([&](engine::Component& part, const app::ScriptHit& hit, std::string& error) {
        if (hit.damage > 100.0f) {
            error = "too much";
            return false;
        }
        hits.push_back({part.game_object().path(), hit.damage, hit.source, hit.attacker ? hit.attacker->path() : ""});
        return true;
    });
    std::vector<std::string> shots;
    runner.set_screenshot_handler([&](engine::Engine&, const std::string& file, std::string&) {
        shots.push_back(file);
        return true;
    });
    // A hit without a source counts as the player's, and "*" stands for the first object with the
    // component, here Target. The quotes let the file name contain a space.
    EXPECT_PASSED(run("hit Target 12.5 npc\nhit * 3\nhit Target 40 explosion Walker/Foot\nhit Target 1 player Board\n"
                      "screenshot \"out dir/a.png\""));
    const std::vector<Seen> expected{{"Target", 12.5f, app::HitSource::Npc, ""},
                                     {"Target", 3.0f, app::HitSource::Player, ""},
                                     {"Target", 40.0f, app::HitSource::Explosion, "Walker/Foot"},
                                     {"Target", 1.0f, app::HitSource::Player, "Board"}};
    EXPECT_EQ(hits, expected);
    EXPECT_EQ(shots, std::vector<std::string>{"out dir/a.png"});

    const ScriptResult refused = run("hit Target 500");
    EXPECT_EQ(refused.outcome, ScriptOutcome::Error);
    EXPECT_NE(refused.message.find("the hit on \"Target\" failed: too much"), std::string::npos) << refused.message;
    // The attacker is looked up before the handler is called, so an unknown path ends in an error
    // and adds nothing to hits.
    const ScriptResult nobody = run("frames 1\nhit Target 5 npc Nobody");
    EXPECT_EQ(nobody.outcome, ScriptOutcome::Error);
    EXPECT_NE(nobody.message.find("t.script:2: hit: no attacker at \"Nobody\""), std::string::npos) << nobody.message;
    EXPECT_EQ(hits.size(), expected.size());
}

TEST_F(ScriptRunnerTest, DeactivatesAndReenablesObjects) {
    // An inactive object is not updated: after three frames ticks is still 0, and the two frames
    // after reactivation make it 2.
    EXPECT_PASSED(run("activate Board false\nexpect-active Board false\nframes 3\nexpect Board Counter ticks 0\n"
                      "activate Board true\nframes 2\nexpect-active Board true\nexpect Board Counter ticks 2\n"));
    // Foot is not touched by the script; its state follows from that of its parent.
    EXPECT_PASSED(run("activate Walker false\nexpect-active Walker/Foot false\nactivate Walker true\n"
                      "expect-active Walker/Foot true\n"));
}

TEST_F(ScriptRunnerTest, ExpectsTransformsWithinATolerance) {
    // Walker at (1, 2, 3) turned 90 degrees about y; its Foot one metre ahead of it.
    EXPECT_PASSED(run(R"(
expect Walker Transform position [1, 2, 3]
expect Walker Transform rotation [0, 90, 0]
expect Walker Transform rotation [360, 450, 0] # another spelling of the same rotation
expect Walker/Foot Transform position [2, 2, 3]
expect Walker/Foot Transform local-position [0, 0, 1]
expect Walker/Foot Transform local-rotation [0, 0, 0]
expect Walker Transform position [1.05, 2, 3] within 0.1
expect Walker Transform rotation [0, 92, 0] within 3
)"));
    // The same 0.05 that passed within 0.1 fails against the default tolerance of 0.001.
    const ScriptResult far = run("expect Walker Transform position [1.05, 2, 3]");
    EXPECT_EQ(far.outcome, ScriptOutcome::ExpectationFailed);
    EXPECT_NE(far.message.find("\"Walker\" position: expected [1.05,2,3] within 0.001, got [1.0,2.0,3.0]"),
              std::string::npos)
        << far.message;
    // Two degrees off, which passed within 3 above, must fail within 1.
    const ScriptResult turned = run("expect Walker Transform rotation [0, 92, 0] within 1");
    EXPECT_EQ(turned.outcome, ScriptOutcome::ExpectationFailed);
    EXPECT_NE(turned.message.find("within 1.0, got"), std::string::npos) << turned.message;
}

TEST_F(ScriptRunnerTest, ExpectsAnimatorParametersOfEveryType) {
    EXPECT_PASSED(run("expect Walker Animator parameter Run false\nexpect Walker Animator parameter Gait 2\n"
                      "expect Walker Animator parameter Pace 1.5\nexpect Walker Animator parameter Jump false\n"));
    auto& animator = on<engine::Animator>("Walker");
    animator.set_bool("Run", true);
    // A trigger reads as true while it is set. No frame is stepped before the next script, so
    // nothing can use it up in between.
    animator.set_trigger("Jump");
    animator.set_float("Pace", 0.25f);
    EXPECT_PASSED(run("expect Walker Animator parameter Run true\nexpect Walker Animator parameter Jump true\n"
                      "expect Walker Animator parameter Pace 0.25\nexpect Walker Animator speed 1\n"));
    const ScriptResult wrong = run("expect Walker Animator parameter Gait 3");
    EXPECT_EQ(wrong.outcome, ScriptOutcome::ExpectationFailed);
    EXPECT_NE(wrong.message.find("\"Walker\" Animator parameter \"Gait\": expected 3, got 2"), std::string::npos)
        << wrong.message;
}

TEST_F(ScriptRunnerTest, ExpectsWhatIsGoneAndValuesOperationsReturn) {
    // The numbers come from Board's starting values: a count of 1 times 3 is 3, and a speed of 2.5
    // is above 2 and has 1.25 as its half. In expect-call the last value is the result expected
    // and those before it are arguments.
    EXPECT_PASSED(run(R"(
expect-missing Nowhere
expect-missing Board/Nothing
pref-delete coins
expect-pref-absent coins
expect-call Board Counter Times 3 3
expect-call Board Counter Label "board"
expect-call Board Counter Fast true
expect-call * Counter Half 1.25
)"));
    struct Case {
        const char* script;
        const char* message;
    };
    // An inactive object still counts as present, so expect-missing fails for it and says in which
    // state it was found.
    const Case cases[] = {
        {"expect-missing Canvas/Hidden", "expected no object at \"Canvas/Hidden\", found one (inactive)"},
        {"pref int coins 1\nexpect-pref-absent coins", "expected no key \"coins\", it holds a value"},
        {"expect-call Board Counter Times 2 3", "\"Board\" Counter.Times: expected 3, got 2"},
        {"expect-call Spare Counter Label \"board\"", "expected \"board\", got \"spare\""},
    };
    for (const Case& c : cases) {
        const ScriptResult r = run(c.script);
        EXPECT_EQ(r.outcome, ScriptOutcome::ExpectationFailed) << c.script;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.script << " -> " << r.message;
    }
}

// A line that is not complete JSON makes the parse throw, so reading the text this way already
// checks that the trace holds one record per line.
std::vector<Json> json_lines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
}

TEST_F(ScriptRunnerTest, TraceHoldsEveryKindWithFrameAndClocks) {
    EXPECT_PASSED(run("frames 2\npref int coins 1\npref-delete coins\ncall Board Counter Shout\ndump Board\n"));
    std::set<std::string> kinds;
    Json dump, pref, result;
    for (const Json& line : json_lines(trace_text.str())) {
        ASSERT_TRUE(line.contains("frame") && line.contains("time") && line.contains("unscaled")) << line;
        kinds.insert(line["kind"]);
        if (line["kind"] == "dump") dump = line;
        // Keeps the first store record, the one for the set. The delete that follows writes
        // another, which would otherwise replace it.
        if (line["kind"] == "pref" && pref.is_null()) pref = line;
        // Other script records come before it; the one with a result closes the run.
        if (line["kind"] == "script" && line.contains("result")) result = line;
    }
    // The set is compared whole, so a kind that is absent fails the test and so does one too many.
    // The scene record stems from the load in the fixture's constructor.
    EXPECT_EQ(kinds, (std::set<std::string>{"log", "scene", "pref", "script", "dump"}));
    EXPECT_EQ(dump["frame"], 2);
    EXPECT_EQ(dump["object"]["components"][0]["fields"]["label"], "board");
    EXPECT_EQ(pref["op"], "set");
    EXPECT_EQ(pref["key"], "coins");
    EXPECT_EQ(pref["type"], "int");
    EXPECT_EQ(pref["value"], 1);
    EXPECT_EQ(result["result"], "passed");
    EXPECT_EQ(result["frames"], 2);
}

// The tolerance grows with the value: a difference of 0.9 is accepted at 10000, while 0.0002 is
// too much at 0 or 1. Arrays must have the same length and records the same keys, and a string
// does not match a number that looks like it.
TEST(ValuesMatch, ComparesNumbersWithinTheToleranceThroughArraysAndRecords) {
    EXPECT_TRUE(app::values_match(1.0, 1.00009));
    EXPECT_FALSE(app::values_match(1.0, 1.0002));
    EXPECT_TRUE(app::values_match(10000.0, 10000.9));  // relative above 1
    EXPECT_FALSE(app::values_match(0.0, 0.0002));      // absolute below 1
    EXPECT_TRUE(app::values_match(Json::parse("[1, 2.00001, 3]"), Json::parse("[1, 2, 3]")));
    EXPECT_FALSE(app::values_match(Json::parse("[1, 2]"), Json::parse("[1, 2, 3]")));
    EXPECT_TRUE(app::values_match(Json::parse(R"({"a": 1})"), Json::parse(R"({"a": 1.00001})")));
    EXPECT_FALSE(app::values_match(Json::parse(R"({"a": 1})"), Json::parse(R"({"a": 1, "b": 2})")));
    EXPECT_FALSE(app::values_match("1", 1));
}

// The real binary, headless, on a scene of engine types only.
class DinohuntBinary : public ::testing::Test {
protected:
    struct Exit {
        // Stays -1 unless the process ended by a normal exit.
        int status = -1;
        std::string out, err;
    };
    // The arguments of the test come after the standard ones. The cases with bad data and stores
    // rely on this: a second --data or --prefs has to win over the first. The store lies in the
    // test's own folder, so launches within one test share it and launches of different tests do
    // not.
    Exit launch(const std::string& args, const std::string& data = kFixtures + "/bare") {
        // Paths are put in single quotes so that names with spaces pass through the shell in one
        // piece. A path that contains a single quote would break the command.
        const std::string cmd = std::string(DINOHUNT_BINARY) + " --headless --data '" + data + "' --prefs '" +
                                dir.file("prefs.db") + "' " + args + " >'" + dir.file("out") + "' 2>'" +
                                dir.file("err") + "'";
        // The shell waits for the program, so both output files are complete when they are read.
        // The result is a wait status from which the exit code has to be unpacked.
        const int raw = std::system(cmd.c_str());
        Exit e;
        e.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        e.out = read(dir.file("out"));
        e.err = read(dir.file("err"));
        return e;
    }
    Exit script(const std::string& text, const std::string& extra = {}) {
        // The temporary stream closes here, before the program is started to read the script.
        std::ofstream(dir.file("s.script")) << text;
        return launch("--script '" + dir.file("s.script") + "' " + extra);
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    test::TempDir dir;
};

TEST_F(DinohuntBinary, ExitStatusFollowsTheScript) {
    struct Case {
        const char* script;
        int status;
        const char* err;
    };
    // The rows cover the three results: a script that passes, an expectation that does not hold,
    // and two faulty scripts, one with a bad number and one with a scene index that does not
    // exist.
    const Case cases[] = {
        {"frames 5\nexpect-scene 0\nexpect-active Root/Child false\nload 1\nexpect-scene 1\n", 0, ""},
        {"frames 1\nexpect-active Root/Child true\n", 1, "s.script:2: expect-active: \"Root/Child\": expected active"},
        {"frames x\n", 2, "s.script:1: frames: the frame count must be"},
        {"load 5\n", 2, "s.script:1: load: no scene has build index 5"},
    };
    for (const Case& c : cases) {
        const Exit e = script(c.script);
        EXPECT_EQ(e.status, c.status) << c.script << e.err;
        EXPECT_NE(e.err.find(c.err), std::string::npos) << e.err;
        // The closing line of the program has to appear on standard output however the script
        // ended.
        EXPECT_NE(e.out.find("dinohunt: headless, "), std::string::npos) << e.out;
    }
    const Exit missing = launch("--script '" + dir.file("none.script") + "'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read the script"), std::string::npos) << missing.err;
}

TEST_F(DinohuntBinary, TraceOnStandardOutputIsJsonLinesOnly) {
    // With "-" the trace takes over standard output, so the closing line has to go to standard
    // error, as checked at the end. If it stayed on standard output, parsing the records would
    // throw.
    const Exit e = script("frames 3\npref string who \"me\"\ndump Root\nexpect-scene 0\n", "--trace -");
    ASSERT_EQ(e.status, 0) << e.err;
    std::set<std::string> kinds;
    for (const Json& line : json_lines(e.out)) kinds.insert(line.at("kind").get<std::string>());
    EXPECT_EQ(kinds, (std::set<std::string>{"log", "scene", "pref", "script", "dump"}));
    EXPECT_NE(e.err.find("dinohunt: headless, 3 frames"), std::string::npos) << e.err;
}

TEST_F(DinohuntBinary, WithoutAScriptPlaysTheLevelSceneAsADemo) {
    // Twelve frames are reported as 0.20 s, a frame time of 1/60 s. The stored level counts from 0
    // and the level shown from 1.
    const Exit e = launch("--frames 12");
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.out.find("dinohunt: headless, 12 frames, 0.20 s game time, scene \"bare-level\""), std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find("dinohunt: the demo plays level 1 (store key \"Level\" = 0)"), std::string::npos) << e.out;
}

TEST_F(DinohuntBinary, TheDemoSaysWhichLevelTheStoreChose) {
    {
        // The block closes the store before the program starts, because a store held open by
        // another process is refused. The 8 written here has to come back as level 9.
        engine::Log log;
        engine::Prefs store(log);
        ASSERT_EQ(store.open(dir.file("prefs.db")), engine::OpenResult::Opened);
        store.set_int("Level", 8);
        ASSERT_TRUE(store.save());
    }
    const Exit e = launch("--frames 2");
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.out.find("dinohunt: the demo plays level 9 (store key \"Level\" = 8)"), std::string::npos) << e.out;
}

/// Writes `files` (path relative to `root` -> contents) below `root` and returns `root`.
std::string data_folder(const std::filesystem::path& root, const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files) {
        std::filesystem::create_directories((root / name).parent_path());
        // Binary mode writes the contents as given, zero bytes included, since the length comes
        // from the string and not from a terminator.
        std::ofstream(root / name, std::ios::binary) << text;
    }
    return root.string();
}

std::string nested_objects(int depth) {
    // Opens one object inside another depth times and then closes them all. A depth of 2 gives an
    // object n whose only child is a second n.
    std::string text = R"({"name": "deep", "build_index": 0, "objects": [)";
    for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}";
}

TEST_F(DinohuntBinary, BadArgumentsAndDataStopTheRunWithStatusTwo) {
    const std::string start = R"({"name": "start", "build_index": 0, "objects": [{"name": "A"}]})";
    // Each case gets a folder of its own name, so the files of one cannot add to the problems of
    // another.
    const auto data = [&](const std::string& name, std::vector<std::pair<std::string, std::string>> files) {
        return "--data '" + data_folder(dir.path() / name, files) + "'";
    };
    std::filesystem::create_directories(dir.path() / "a folder");
    std::ofstream(dir.file("plain")) << "x";
    struct Case {
        std::string name;
        std::string args;
        std::string err;
        /// Also what --check-data must report (for data problems).
        bool data_problem = false;
    };
    // The line numbers follow from the texts: the truncated scene breaks off on its second line,
    // and 1e400, too large for a double, stands on the third. The binary scene gives its length of
    // 4 because the zero byte would end a plain literal. Nothing can create a folder below /proc,
    // so that store cannot be opened whatever rights the test has.
    const std::vector<Case> cases = {
        {"script is a folder", "--script '" + dir.file("a folder") + "'", "a folder: is a folder, not a script"},
        {"store is a folder", "--prefs '" + dir.file("a folder") + "'", "a folder is a folder, not a store file"},
        {"store under a file", "--prefs '" + dir.file("plain") + "/prefs.db'", "cannot create directory"},
        {"store unwritable", "--prefs /proc/dinohunt/prefs.db", "cannot use the store /proc/dinohunt/prefs.db"},
        {"store empty", "--prefs ''", "--prefs needs a value, got \"\""},
        {"data missing", "--data '" + dir.file("nowhere") + "'", "nowhere: the data folder does not exist", true},
        {"data a file", "--data '" + dir.file("plain") + "'", "plain: the data folder is not a folder", true},
        {"data without scenes", data("noscenes", {{"templates/t.json", "{}"}}), "has no scenes/ folder", true},
        {"scene truncated", data("trunc", {{"scenes/s.json", "{\"name\": \"s\",\n \"build_index\": 0, \"obj"}}),
         "scenes/s.json:2: malformed JSON", true},
        {"scene binary", data("bin", {{"scenes/s.json", std::string("\x7f\x00\x01\xfe", 4)}}), "scenes/s.json:1: malformed JSON",
         true},
        {"scene empty", data("empty", {{"scenes/s.json", ""}}), "scenes/s.json:1: malformed JSON", true},
        {"scene not an object", data("array", {{"scenes/s.json", "[1, 2]"}}), "a scene is a JSON object", true},
        {"scene number overflows",
         data("huge", {{"scenes/s.json", "{\"name\": \"s\",\n\"objects\": [],\n\"build_index\": 1e400}"}}),
         "scenes/s.json:3: unreadable JSON", true},
        {"two scenes, one index", data("twice", {{"scenes/a.json", start}, {"scenes/b.json", start}}),
         "build index 0 is used by another scene", true},
        {"no first scene", data("nofirst", {{"scenes/a.json", R"({"name": "a", "build_index": 1, "objects": []})"}}),
         "no scene in", false},
        {"objects nested too deep", data("deep", {{"scenes/s.json", nested_objects(10'000)}}),
         "s.json: object \"n/n/n/n", true},
        {"a field nested too deep",
         data("deepfield", {{"scenes/s.json", R"({"name": "s", "build_index": 0, "objects": [{"name": "F",
             "components": [{"type": "Camera", "fields": {"depth": )" + std::string(10'000, '[') +
                                                  std::string(10'000, ']') + "}}]}]}"}}),
         "s.json: object \"F\": nests deeper than 128 levels", true},
        {"template cycle", data("cycle", {{"scenes/s.json", R"({"name": "s", "build_index": 0,
             "objects": [{"template": "loop", "name": "L"}]})"}, {"templates/loop.json", R"({"name": "loop",
             "children": [{"template": "loop", "name": "again"}]})"}}), "template cycle", true},
        {"broken material", data("material", {{"scenes/s.json", R"({"name": "s", "build_index": 0, "objects": [{"name": "M",
             "components": [{"type": "MeshRenderer", "fields": {"materials": ["material:missing"]}}]}]})"}}),
         "material", true},
        {"the level scene fails to build after the first",
         data("later", {{"scenes/a.json", start}, {"scenes/l.json", R"({"name": "l", "build_index": 2,
             "objects": [{"template": "gone", "name": "G"}]})"}}), "scene \"l\" failed to load", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three frames are asked for so that a run which went on in spite of the fault would show
        // it in its closing line, where 0 is expected.
        const Exit e = launch("--frames 3 " + c.args);
        // The output is cut because a path through thousands of nested objects can make a message
        // very long.
        EXPECT_EQ(e.status, 2) << e.err.substr(0, 2000);
        EXPECT_NE(e.err.find(c.err), std::string::npos) << e.err.substr(0, 2000);
        // Nothing is played once the data fails.
        if (!e.out.empty()) {
            EXPECT_NE(e.out.find("headless, 0 frames,"), std::string::npos) << e.out;
        }
        if (!c.data_problem) continue;
        // The check gets the same arguments as the run and must find the same fault, but it
        // reports on standard output.
        const Exit check = launch("--check-data " + c.args);
        EXPECT_EQ(check.status, 2) << check.out.substr(0, 2000);
        EXPECT_NE(check.out.find(c.err), std::string::npos) << check.out.substr(0, 2000);
    }
}

/// Starts the binary headless on the bare fixture with `args`, its output dropped.
pid_t spawn_game(const test::TempDir& dir, std::vector<std::string> args) {
    const std::string data = kFixtures + "/bare";
    const std::string prefs = dir.file("prefs.db");
    // The program's own name comes first, as exec expects it in argv[0].
    args.insert(args.begin(), {DINOHUNT_BINARY, "--headless", "--data", data, "--prefs", prefs});
    // These are pointers into the strings of args, so args must not change between here and the
    // exec. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Forking directly gives the process id of the game itself; through a shell the signal could
    // reach the shell instead. The child only redirects its output and replaces itself. If that
    // fails, _exit leaves without running the test program's exit handlers or flushing its buffers
    // a second time. A failed fork returns -1, which the callers check.
    const pid_t child = fork();
    if (child == 0) {
        ::freopen("/dev/null", "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        ::execv(DINOHUNT_BINARY, argv.data());
        ::_exit(127);
    }
    return child;
}

/// Waits (up to 20 s) until the file holds `text`.
void wait_for_text(const std::string& file, const std::string& text) {
    // After the deadline the function returns without a word, so a program that does not get there
    // fails the caller's next checks instead of hanging the test. The steady clock is not moved by
    // changes to the system time.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // The file is opened afresh in each round. Until the program has created it, it reads as
        // empty and the wait goes on.
        std::ifstream in(file);
        const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (got.find(text) != std::string::npos || std::chrono::steady_clock::now() > give_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

/// Sends `signal` and returns the exit status, or -1 when the child was killed by it.
int stop_with(pid_t child, int signal) {
    EXPECT_EQ(::kill(child, signal), 0);
    int status = 0;
    // Waiting also makes sure the process is gone before the caller opens the store or the trace
    // it was using.
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DinohuntBinary, AStopSignalEndsTheRunWithTheLastWriteSaved) {
    // The write lives in memory only: no save, and no frames for the auto-save to run in.
    std::ofstream(dir.file("s.script")) << "pref int kept 7\nsleep 60\n";
    // A program that handles the signal exits with 128 plus its number, 143 for SIGTERM. One
    // killed by it gives -1 from stop_with, so the two are told apart.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A trace left from the signal before would already hold the text, and the wait below
        // would end before the new process had written its key.
        std::filesystem::remove(dir.file("trace.jsonl"));
        const pid_t child = spawn_game(dir, {"--script", dir.file("s.script"), "--trace", dir.file("trace.jsonl")});
        ASSERT_NE(child, -1);
        // The record in the trace proves that the key was set. A signal sent sooner could arrive
        // before there was anything to save.
        wait_for_text(dir.file("trace.jsonl"), "\"key\":\"kept\"");
        EXPECT_EQ(stop_with(child, signal), 128 + signal);

        engine::Log log;
        engine::Prefs store(log);
        // Opening works only once the program has let go of the store, and the 7 can have got
        // there only through the save made on stopping.
        ASSERT_EQ(store.open(dir.file("prefs.db")), engine::OpenResult::Opened);
        EXPECT_EQ(store.get_int("kept"), 7);
        store.delete_key("kept");
    }

    // Playing frames, the run ends at the end of one.
    const pid_t child = spawn_game(dir, {"--frames", "1000000000", "--trace", dir.file("demo.jsonl")});
    ASSERT_NE(child, -1);
    wait_for_text(dir.file("demo.jsonl"), "bare-level");
    EXPECT_EQ(stop_with(child, SIGTERM), 128 + SIGTERM);
    // 15 is the number of SIGTERM. The text shows that the frame under way was finished first.
    EXPECT_NE(read(dir.file("demo.jsonl")).find("ENGINE: stopping on signal 15 at the end of frame"), std::string::npos);
}

TEST_F(DinohuntBinary, ADamagedStoreIsAnnouncedOnTheConsoleAndInTheTrace) {
    // Eight kilobytes of one repeated byte are not a database. The program has to move the file
    // aside and go on with a new store, hence status 0 in spite of the error it prints.
    std::ofstream(dir.file("prefs.db")) << std::string(8192, '\x5a');
    const Exit e = launch("--frames 1 --trace '" + dir.file("trace.jsonl") + "'");
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.err.find("ERROR PREFS: " + dir.file("prefs.db") + " is damaged or not a database"), std::string::npos)
        << e.err;
    bool traced = false;
    // The move has to be in the trace as a log record, so it can be found later without the
    // console output.
    for (const Json& line : json_lines(read(dir.file("trace.jsonl"))))
        traced = traced || (line["kind"] == "log" && line.dump().find("moved it to") != std::string::npos);
    EXPECT_TRUE(traced);
}

TEST_F(DinohuntBinary, RefusedStoreAndBrokenFirstSceneStopWithStatusTwo) {
    {
        engine::Log log;
        // Stays open while the program runs, which is what makes the program refuse the store. The
        // end of the block releases it, so the second half of the test can fail only for its
        // scene.
        engine::Prefs held(log);
        ASSERT_EQ(held.open(dir.file("prefs.db")), engine::OpenResult::Opened);
        const Exit e = script("frames 1\n");
        EXPECT_EQ(e.status, 2);
        EXPECT_NE(e.err.find("in use by another running game"), std::string::npos) << e.err;
    }
    std::filesystem::create_directories(dir.path() / "broken/scenes");
    std::ofstream(dir.file("broken/scenes/start.json"))
        << R"({"name": "start", "build_index": 0, "objects": [{"name": "x", "layer": "top"}]})";
    // The layer is a string where a number is needed. Here the faulty scene is the first one, so
    // the program has nothing to fall back on and must stop.
    const Exit e = launch("--frames 1", dir.file("broken"));
    EXPECT_EQ(e.status, 2);
    EXPECT_NE(e.err.find("cannot load the first scene"), std::string::npos) << e.err;
}

}  // namespace
