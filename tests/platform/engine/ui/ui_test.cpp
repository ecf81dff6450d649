/*
 * Checks the engine's UI layer in a small test world: button and slider bindings, canvas scaling
 * and anchoring, hit testing, pointer input, world-space canvases, image fill and the
 * immediate-mode GUI. The fixture builds widgets from reference pixel coordinates, and a test then
 * drives them by a direct call, through the layout service or by running frames. A binding names a
 * target object, a component and an operation as strings, so a click travels through the type
 * registry before it reaches UiPanel. The panel's list of heard calls and the world's log are the
 * evidence that the binding tests compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/core/json.h"
#include "platform/engine/ui/ui.h"
#include "platform/engine/render/render.h"
#include "support/test_world.h"

namespace {

using engine::Button;
using engine::Canvas;
using engine::GameObject;
using engine::Json;
using engine::UiBinding;
using engine::UiRect;
using engine::vec2;

/// A panel's controller: every operation notes what it heard.
class UiPanel : public engine::Behaviour {
public:
    // Kept in call order with the argument in the text, so one comparison checks which operations
    // ran, in what order and with what value.
    std::vector<std::string> heard;

    static void describe(engine::TypeBuilder<UiPanel>& t) {
        t.base<engine::Behaviour>();
        // Bindings find operations by these strings, not by the C++ names. A name not listed here,
        // such as "Explode", is what the unknown-operation case relies on.
        t.op("Pause", &UiPanel::Pause).op("canvasbtn", &UiPanel::canvasbtn).op("SetVolume", &UiPanel::SetVolume);
    }
    void Pause() { heard.push_back("Pause"); }
    void canvasbtn(std::string command) { heard.push_back("canvasbtn " + command); }
    // std::to_string prints a float with six decimals, so 0.5 is noted as "SetVolume 0.500000";
    // the expected strings below depend on that format.
    void SetVolume(float v) { heard.push_back("SetVolume " + std::to_string(v)); }
};

/// Draws a small overlay with the immediate-mode GUI and counts its button's clicks.
class Overlay : public engine::Behaviour {
public:
    int replays = 0;
    // When set, on_gui throws before its first draw call, so this overlay adds no draws and offers
    // no button in that pass.
    bool fail = false;
    void on_gui(engine::ImmediateGui& gui) override {
        if (fail) throw std::runtime_error("overlay broke");
        gui.box({10, 10, 200, 120}, "Demo");
        gui.label({20, 40, 180, 20}, "Kills: 3");
        // The call both draws the button and returns true in the pass that takes a click on it, so
        // replays counts clicks rather than frames.
        if (gui.button({20, 70, 100, 30}, "Replay")) ++replays;
    }
};

// Turns references in scene data into objects and back by engine path, and reports a failed lookup
// as a FieldError, the type the bad-data cases catch.
class PathContext : public engine::RefContext {
public:
    explicit PathContext(engine::Engine& e) : e_(e) {}
    GameObject& object_at(std::string_view path) override {
        // The path comes without the "@" of the scene data: a target of "@Nowhere" ends in the
        // message no object at "Nowhere".
        if (auto* o = e_.find(path)) return *o;
        throw engine::FieldError("no object at \"" + std::string(path) + "\"");
    }
    // Bindings refer to objects only, so a request for an asset in these tests is an error rather
    // than an empty result.
    std::shared_ptr<engine::Asset> asset(std::string_view kind, std::string_view) override {
        throw engine::FieldError("no assets of kind " + std::string(kind));
    }
    // The inverse of object_at. Writing a field back gives the text it was read from only if both
    // agree on the path.
    std::string path_of(const GameObject& o) const override { return o.path(); }

private:
    // A plain reference: the engine has to outlive the context.
    engine::Engine& e_;
};

// Compares within a thousandth of a pixel, which absorbs float rounding in scaled layouts. The
// ASSERT leaves just this helper when there is no rectangle, which keeps the lines below from
// reading an empty optional; the calling test carries on.
void expect_rect(const std::optional<UiRect>& got, const UiRect& want, const std::string& what) {
    ASSERT_TRUE(got.has_value()) << what;
    EXPECT_NEAR(got->x, want.x, 1e-3) << what;
    EXPECT_NEAR(got->y, want.y, 1e-3) << what;
    EXPECT_NEAR(got->width, want.width, 1e-3) << what;
    EXPECT_NEAR(got->height, want.height, 1e-3) << what;
}

// Gives each test a new world that already holds a "GameManager" object with a UiPanel, plus short
// builders for canvases, widgets and bindings.
class UiTest : public ::testing::Test {
protected:
    UiTest() {
        // Member initialisers run before this body, so the world, the manager and its panel
        // already exist here. The registrations still come before the test body, which is where
        // names are first looked up.
        engine::register_ui_types();
        // The registry is not part of the world, and the fixture is built anew for each test, so
        // the same names are added again in a process that runs several tests.
        engine::type_registry().add<UiPanel>("UiTestPanel");
        engine::type_registry().add<Overlay>("UiTestOverlay");
    }

    // Makes a root canvas. A canvas with a higher sort_order is drawn later and so is hit first.
    GameObject& make_canvas(const std::string& name, int sort_order = 0) {
        GameObject& o = e.create_object(name);
        o.add_component<engine::RectTransform>();
        o.add_component<Canvas>().sort_order = sort_order;
        return o;
    }

    // Sets all five layout fields, adding the RectTransform if the object has none. With equal
    // anchors size_delta is the size itself; with spread anchors it is added to the span between
    // them, so -40 across a 1280 wide parent gives 1240.
    static engine::RectTransform& rect(GameObject& o, vec2 anchor_min, vec2 anchor_max, vec2 pivot, vec2 position,
                                       vec2 size) {
        auto* rt = o.get_component<engine::RectTransform>();
        if (!rt) rt = &o.add_component<engine::RectTransform>();
        rt->anchor_min = anchor_min;
        rt->anchor_max = anchor_max;
        rt->pivot = pivot;
        rt->anchored_position = position;
        rt->size_delta = size;
        return *rt;
    }

    /// A child placed by its top-left corner in reference pixels (y down), as on a 1280 × 720 screen.
    GameObject& widget_at(GameObject& parent, const std::string& name, float x, float y, float w, float h) {
        GameObject& o = e.create_object(name, &parent.transform());
        // Anchor and pivot are both the parent's top-left corner, (0, 1), because layout y grows
        // upward. That is why y is negated: a widget asked for at y 100 is anchored at -100.
        rect(o, {0, 1}, {0, 1}, {0, 1}, {x, -y}, {w, h});
        return o;
    }

    Button& button_at(GameObject& parent, const std::string& name, float x, float y, float w, float h) {
        return widget_at(parent, name, x, y, w, h).add_component<Button>();
    }

    // Targets the fixture's manager. The default argument holds std::monostate, meaning that the
    // binding gives no argument of its own.
    UiBinding bind(const std::string& op, engine::OpArg arg = {}) { return {&manager, "UiTestPanel", op, std::move(arg)}; }

    engine::UiLayout& ui() { return e.service<engine::UiLayout>(); }
    // Layout takes the size from Graphics, so a change here rescales each canvas that follows the
    // screen: 1920 × 1080 gives 1.5 times the reference pixels.
    void screen(int width, int height) { e.service<engine::Graphics>().set_screen_size(width, height); }

    // The declaration order matters, since each of the next three members is initialised from the
    // one before it.
    test::TestWorld world;
    engine::Engine& e = world.engine();
    // The name shows up in expected log lines and in data-check messages, so renaming the object
    // means changing those too.
    GameObject& manager = e.create_object("GameManager");
    UiPanel& panel = manager.add_component<UiPanel>();
};

// ---- buttons --------------------------------------------------------------------------

TEST_F(UiTest, ClickCallsEveryBindingInOrderAndSkipsBrokenOnesWithTheButtonPath) {
    GameObject& canvas = make_canvas("Canvas");
    GameObject& doomed = e.create_object("Doomed");
    doomed.add_component<UiPanel>();
    Button& b = button_at(canvas, "PauseButton", 0, 0, 10, 10);
    // Entries 2 to 5 are each broken in a different way: a null target, an unknown component, an
    // unknown operation and a target that is destroyed below. Entries 0, 1, 6 and 7 are valid and
    // surround them, which shows that a failure does not end the list.
    b.on_click = {bind("canvasbtn", std::string("pause")),
                  bind("Pause"),
                  {nullptr, "UiTestPanel", "Pause", {}},
                  {&manager, "Gun", "Pause", {}},
                  bind("Explode"),
                  {&doomed, "UiTestPanel", "Pause", {}},
                  bind("SetVolume", 0.5f),
                  bind("SetVolume", 2)};
    // Destroyed after the binding was made, so entry 5 starts with a live target and loses it
    // before the click.
    e.destroy(doomed);
    world.frames(1);  // the target is freed; the binding reads as empty

    b.click();

    // Two valid entries follow the broken ones and are still heard. The integer 2 arrives as a
    // float, hence "SetVolume 2.000000".
    EXPECT_EQ(panel.heard, (std::vector<std::string>{"canvasbtn pause", "Pause", "SetVolume 0.500000",
                                                     "SetVolume 2.000000"}));
    // Each message carries the object's path, the field and the binding's index, which is what
    // lets someone find the faulty entry in a scene.
    EXPECT_TRUE(world.log().contains("UI: Canvas/PauseButton Button.on_click[2]: the target object is missing"));
    EXPECT_TRUE(world.log().contains("UI: Canvas/PauseButton Button.on_click[3]: \"GameManager\" has no component Gun"));
    EXPECT_TRUE(world.log().contains("UI: Canvas/PauseButton Button.on_click[4]: UiTestPanel has no operation \"Explode\""));
    EXPECT_TRUE(world.log().contains("UI: Canvas/PauseButton Button.on_click[5]: the target object is missing"));
}

TEST_F(UiTest, PressFiresOnlyWhenTheUserCouldClick) {
    // Each case spoils one condition of a button that would otherwise fire. The lambdas capture
    // nothing, so they convert to the plain function pointer.
    struct Case {
        const char* name;
        void (*spoil)(GameObject& canvas, GameObject& object, Button& button);
    };
    const Case cases[] = {
        {"ready", [](GameObject&, GameObject&, Button&) {}},
        {"not interactable", [](GameObject&, GameObject&, Button& b) { b.interactable = false; }},
        {"object inactive", [](GameObject&, GameObject& o, Button&) { o.set_active(false); }},
        {"button disabled", [](GameObject&, GameObject&, Button& b) { b.set_enabled(false); }},
        {"canvas disabled", [](GameObject& c, GameObject&, Button&) { c.get_component<Canvas>()->set_enabled(false); }},
    };
    for (const Case& c : cases) {
        // The panel is shared by the cases, so what an earlier one noted has to go before
        // counting.
        panel.heard.clear();
        // Canvases of earlier cases stay in the world, so the case name is added to keep the paths
        // apart.
        GameObject& canvas = make_canvas(std::string("Canvas_") + c.name);
        Button& b = button_at(canvas, "Pause", 0, 0, 10, 10);
        b.on_click = {bind("Pause")};
        // Spoiling comes after the button is fully built and bound, so the one changed condition
        // is all that separates a case from "ready".
        c.spoil(canvas, b.game_object(), b);
        // The expectation hangs on the name of the first case: renaming "ready" would turn it into
        // a case that must not fire.
        const bool ready = std::string(c.name) == "ready";
        // The return value and the panel's record are checked separately, so a press that reports
        // success without calling the binding fails, and so does the reverse.
        EXPECT_EQ(b.press(), ready) << c.name;
        EXPECT_EQ(panel.heard.size(), ready ? 1u : 0u) << c.name;
    }
}

TEST_F(UiTest, BindingsReadFromSceneDataAndFollowAnInstantiatedCopy) {
    GameObject& level = e.create_object("Level");
    // The fixture already has a root object called "GameManager". This one differs by its parent
    // alone, so "@Level/GameManager" has to resolve through the whole path.
    e.create_object("GameManager", &level.transform()).add_component<UiPanel>();
    // The button needs no canvas here, since reading, checking and clicking bindings do not
    // involve layout.
    Button& b = e.create_object("Button").add_component<Button>();
    // Reads the field by its registered name, the way scene data addresses it.
    const engine::FieldInfo* field = engine::type_registry().find("Button")->find_field("on_click");
    ASSERT_NE(field, nullptr);
    PathContext ctx(e);

    // One entry for each shape of argument: a string, none at all and a number.
    const Json data = Json::parse(R"([
        {"target": "@Level/GameManager", "component": "UiTestPanel", "operation": "canvasbtn", "argument": "pause"},
        {"target": "@Level/GameManager", "component": "UiTestPanel", "operation": "Pause"},
        {"target": "@Level/GameManager", "component": "UiTestPanel", "operation": "SetVolume", "argument": 0.25}])");
    field->from_json(b, data, &ctx);
    ASSERT_EQ(b.on_click.size(), 3u);
    EXPECT_EQ(b.on_click[0].target, e.find("Level/GameManager"));
    EXPECT_EQ(std::get<std::string>(b.on_click[0].argument), "pause");
    // A left-out argument stays distinct from an empty string, so an operation without parameters
    // can be told from one given "".
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.on_click[1].argument));
    EXPECT_FLOAT_EQ(std::get<float>(b.on_click[2].argument), 0.25f);
    // The round trip must leave out the absent argument again and write targets as "@" paths. 0.25
    // is exact in binary, so the number survives the trip through float.
    EXPECT_EQ(field->to_json(b, &ctx), data);

    // Each entry holds one mistake and a piece of the message it must produce. The misspelt
    // "agrument" shows that an unknown key is refused rather than ignored.
    const struct {
        const char* json;
        const char* error;
    } bad[] = {
        {R"([{"target": "@Level/GameManager", "component": "UiTestPanel"}])", "needs a non-empty string \"operation\""},
        {R"([{"component": "UiTestPanel", "operation": "Pause", "agrument": 1}])", "unknown binding key \"agrument\""},
        {R"([{"target": "Level", "component": "UiTestPanel", "operation": "Pause"}])", "binding target: expected a reference"},
        {R"([{"target": "@Nowhere", "component": "UiTestPanel", "operation": "Pause"}])", "no object at \"Nowhere\""},
        {R"([{"component": "UiTestPanel", "operation": "Pause", "argument": [1]}])", "binding argument: expected an argument"},
        {R"(["Pause"])", "element 0: expected a binding"},
    };
    for (const auto& c : bad) {
        try {
            // A rejected value throws and skips the next line, so reaching ADD_FAILURE means that
            // the bad data was accepted.
            field->from_json(b, Json::parse(c.json), &ctx);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const engine::FieldError& err) {
            // Searches for a fragment, so the message may say more around it, such as the
            // element's position.
            EXPECT_NE(std::string(err.what()).find(c.error), std::string::npos) << err.what();
        }
    }

    // The data check finds bindings that could never be called as written.
    const auto problems_of = [](const char* type, const engine::Component& c) {
        // Runs each invariant registered for the type and joins their messages in order. Nothing
        // is called on the target, so the panel hears nothing from this check.
        std::vector<std::string> out;
        for (const auto& check : engine::type_registry().find(type)->invariants)
            for (const auto& p : check(c)) out.push_back(p);
        return out;
    };
    // A button supplies no value of its own, so SetVolume without an argument is a problem here.
    // The last entry is correct and must add no message, which is why five bindings give four
    // problems.
    b.on_click = {bind("Pause", std::string("x")), bind("SetVolume"), {&manager, "Gun", "Fire", {}},
                  {nullptr, "UiTestPanel", "Pause", {}}, bind("canvasbtn", std::string("home"))};
    EXPECT_EQ(problems_of("Button", b),
              (std::vector<std::string>{"on_click[0]: UiTestPanel.Pause takes no argument",
                                        "on_click[1]: UiTestPanel.SetVolume takes a float argument",
                                        "on_click[2]: \"GameManager\" has no component Gun",
                                        "on_click[3]: no target object"}));
    // A slider passes its value to a binding that has no argument. SetVolume takes that float, so
    // entry 0 is fine here although the same binding was a problem on the button.
    auto& volume = e.create_object("Volume").add_component<engine::Slider>();
    volume.on_value_changed = {bind("SetVolume"), bind("canvasbtn")};  // the value is a float, not a string
    EXPECT_EQ(problems_of("Slider", volume),
              std::vector<std::string>{"on_value_changed[1]: UiTestPanel.canvasbtn takes a string argument"});

    // A button in a template pointing at its own panel must call the copy's panel.
    GameObject& popup = e.create_object("Popup");
    UiPanel& original = popup.add_component<UiPanel>();
    Button& inner = e.create_object("Ok", &popup.transform()).add_component<Button>();
    // The target is the template's own root. Instantiating has to redirect it to the copy, or the
    // copy's button would call the original panel.
    inner.on_click = {{&popup, "UiTestPanel", "Pause", {}}};
    GameObject& copy = e.instantiate(popup);
    // The button is the root's one child, so child 0 of the copy is the copied "Ok".
    copy.transform().child(0)->game_object().get_component<Button>()->click();
    EXPECT_EQ(copy.get_component<UiPanel>()->heard, std::vector<std::string>{"Pause"});
    // Checked along with the copy's record, because a call that reached both panels would satisfy
    // the line above.
    EXPECT_TRUE(original.heard.empty());
}

// ---- sliders --------------------------------------------------------------------------

TEST_F(UiTest, SliderClampsAndNotifiesOnlyWhenTheValueChanges) {
    engine::Slider& s = e.create_object("Music").add_component<engine::Slider>();
    // The first binding has no argument and receives the slider's new value; the second keeps its
    // own argument, "volume", whatever the value is.
    s.on_value_changed = {bind("SetVolume"), bind("canvasbtn", std::string("volume"))};

    // The slider runs from 0 to 1 unless told otherwise, so 2 is stored as 1.
    s.set_value(2.0f);
    EXPECT_FLOAT_EQ(s.value, 1.0f);
    s.set_value(1.5f);  // clamps to the same value: silent
    // Stores 0.25 without calling the bindings. The later set_value(0.25) finds the value
    // unchanged and stays silent too.
    s.set_value_without_notify(0.25f);
    EXPECT_FLOAT_EQ(s.value, 0.25f);
    s.set_value(0.25f);
    s.set_value(-1.0f);
    // Two real changes, to 1 and to 0, times two bindings make four entries, grouped by change.
    EXPECT_EQ(panel.heard, (std::vector<std::string>{"SetVolume 1.000000", "canvasbtn volume", "SetVolume 0.000000",
                                                     "canvasbtn volume"}));

    panel.heard.clear();
    s.on_value_changed = {bind("SetVolume")};
    // The bounds are not whole numbers themselves, so the whole values within range are 1 to 10.
    // Plain rounding would take 10.5 to 11, beyond the maximum.
    s.min_value = 0.5f;
    s.max_value = 10.5f;
    s.whole_numbers = true;
    s.set_value(3.6f);
    EXPECT_FLOAT_EQ(s.value, 4.0f);
    s.set_value(10.5f);  // rounding must not step past the bound
    EXPECT_FLOAT_EQ(s.value, 10.0f);
    s.set_value(3.9f);  // rounds back to 4: a change from 10
    s.set_value(4.2f);  // rounds to 4 again: silent
    // Four calls to set_value give three entries, since the last one rounds to the value already
    // held.
    EXPECT_EQ(panel.heard, (std::vector<std::string>{"SetVolume 4.000000", "SetVolume 10.000000", "SetVolume 4.000000"}));

    // Scene data may hold a value out of range; waking brings it in without a call.
    GameObject& holder = e.create_object("Sound");
    // Switched off before the slider is added, so the component does not wake until its value and
    // binding are in place.
    holder.set_active(false);
    auto& loaded = holder.add_component<engine::Slider>();
    loaded.value = 7.0f;
    loaded.on_value_changed = {bind("SetVolume")};
    holder.set_active(true);
    EXPECT_FLOAT_EQ(loaded.value, 1.0f);
    // The three entries are those from the whole-number steps above; waking changed 7 to 1 and
    // added none.
    EXPECT_EQ(panel.heard.size(), 3u);
}

// ---- layout and hit testing -----------------------------------------------------------

TEST_F(UiTest, CanvasScaleFollowsTheScreenByItsMatchFactor) {
    Canvas& c = *make_canvas("Canvas").get_component<Canvas>();
    // The reference screen is 1280 × 720. Match 0 follows the width ratio, match 1 the height
    // ratio, and values between blend them as powers: 1920 × 720 at 0.5 gives 1.5^0.5 · 1^0.5,
    // about 1.225. The last case has ratios 0.5 and 2, which cancel to 1; a plain average would
    // give 1.25.
    const struct {
        vec2 screen;
        float match;
        float want;
    } cases[] = {
        {{1280, 720}, 1.0f, 1.0f},  {{1920, 1080}, 1.0f, 1.5f}, {{1920, 1080}, 0.0f, 1.5f},
        {{1920, 720}, 1.0f, 1.0f},  {{1920, 720}, 0.0f, 1.5f},  {{1920, 720}, 0.5f, std::sqrt(1.5f)},
        {{640, 1440}, 0.5f, 1.0f},
    };
    for (const auto& k : cases) {
        c.match = k.match;
        EXPECT_NEAR(c.scale_for(k.screen), k.want, 1e-5) << k.screen.x << "x" << k.screen.y << " match " << k.match;
    }
    // With scaling off the factor is used as it stands, and the screen size no longer matters.
    c.scale_with_screen_size = false;
    c.scale_factor = 2.0f;
    EXPECT_FLOAT_EQ(c.scale_for({1920, 1080}), 2.0f);
}

TEST_F(UiTest, AnchoredRectsScaleFromTheReferenceScreen) {
    GameObject& canvas = make_canvas("Hud");
    GameObject& corner = e.create_object("Corner", &canvas.transform());
    // Pinned to the top-right corner and moved 20 inward, so it spans x 1160 to 1260 and starts 20
    // below the top.
    rect(corner, {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {100, 50});
    GameObject& inset = e.create_object("Inset", &canvas.transform());
    // The anchors stretch over the whole canvas, and the negative size takes 40 off each
    // dimension, leaving a margin of 20 on each side.
    rect(inset, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40});
    GameObject& bottom = e.create_object("Bottom", &canvas.transform());
    // Its pivot is the bottom edge, 10 above the screen's bottom, so the top lies at 720 - 10 - 40
    // = 670.
    rect(bottom, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 10}, {200, 40});
    GameObject& popup = e.create_object("Popup", &canvas.transform());
    rect(popup, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
    // The scale works about the centre pivot: 400 × 200 shrinks to 200 × 100 and stays centred on
    // (640, 360).
    popup.transform().set_local_scale({0.5f, 0.5f, 1.0f});  // halfway through a pop-in
    GameObject& close = e.create_object("Close", &popup.transform());
    // Offset and size both take on the popup's scale: 310 + 10 · 0.5 = 315 for the top, and 100 ×
    // 50 becomes 50 × 25.
    rect(close, {0, 1}, {0, 1}, {0, 1}, {10, -10}, {100, 50});

    // The second rectangle is the first times 1.5, the scale from 720 to 1080 lines.
    const struct {
        GameObject* object;
        UiRect at_720;
        UiRect at_1080;
    } cases[] = {
        {&corner, {1160, 20, 100, 50}, {1740, 30, 150, 75}},
        {&inset, {20, 20, 1240, 680}, {30, 30, 1860, 1020}},
        {&bottom, {540, 670, 200, 40}, {810, 1005, 300, 60}},
        {&popup, {540, 310, 200, 100}, {810, 465, 300, 150}},
        {&close, {545, 315, 50, 25}, {817.5f, 472.5f, 75, 37.5f}},
    };
    for (const auto& c : cases) {
        // Both sizes are tried for each object, and the loop ends at 1920 × 1080, which the
        // full-pass checks below count on.
        screen(1280, 720);
        expect_rect(c.object->get_component<engine::RectTransform>()->screen_rect(), c.at_720, c.object->name() + " 720");
        screen(1920, 1080);
        expect_rect(c.object->get_component<engine::RectTransform>()->screen_rect(), c.at_1080,
                    c.object->name() + " 1080");
    }
    // The full pass places each object where its own chain does, in tree order.
    const auto all = ui().elements();
    // The canvas itself plus its five descendants. The size is asserted first because the lines
    // below index into the list.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].object, &canvas);
    // A screen canvas covers the whole screen in real pixels, although its own RectTransform was
    // never given a size.
    expect_rect(all[0].rect, {0, 0, 1920, 1080}, "canvas");
    EXPECT_EQ(all[5].object, &close);
    expect_rect(all[5].rect, {817.5f, 472.5f, 75, 37.5f}, "close in the full pass");
}

TEST_F(UiTest, HitTestPicksTheTopMostButtonAndBlockersStopIt) {
    GameObject& top = make_canvas("Top", 5);  // created first, drawn last by its sort order
    // Lies where A and B overlap, so one point can fall on three buttons of two canvases.
    Button& small = button_at(top, "Small", 160, 160, 20, 20);
    GameObject& hud = make_canvas("Hud", 0);
    Button& a = button_at(hud, "A", 100, 100, 200, 100);
    Button& b = button_at(hud, "B", 150, 150, 200, 100);
    Button& under = button_at(hud, "Under", 600, 100, 100, 100);
    // Has the same rectangle as Under and comes later among the siblings, so it lies on top and
    // takes the hit without being a button.
    auto& blocker = widget_at(hud, "Blocker", 600, 100, 100, 100).add_component<engine::Image>();
    Button& with_caption = button_at(hud, "WithCaption", 100, 400, 200, 50);
    // Covers its parent button completely. A hit on an image climbs to the button above it in the
    // tree, unlike Blocker, whose parent is the canvas.
    widget_at(with_caption.game_object(), "Icon", 0, 0, 200, 50).add_component<engine::Image>();
    widget_at(hud, "Label", 400, 400, 100, 50).add_component<engine::Text>().text = "not a target";

    // Just A covers this point; the next two lie in the overlap, outside Small and then inside it.
    EXPECT_EQ(ui().hit_test({110, 110}), &a);
    EXPECT_EQ(ui().hit_test({190, 190}), &b);  // later sibling on top
    EXPECT_EQ(ui().hit_test({170, 170}), &small);
    // A spans x from 100 up to but not including 300, so neighbours that share an edge never both
    // claim a pixel.
    EXPECT_EQ(ui().hit_test({299, 125}), &a);
    EXPECT_EQ(ui().hit_test({300, 125}), nullptr);  // the right edge is outside
    EXPECT_EQ(ui().hit_test({650, 150}), nullptr);  // image on top blocks
    EXPECT_EQ(ui().hit_test({150, 420}), &with_caption);  // the icon passes the click to its button
    EXPECT_EQ(ui().hit_test({450, 420}), nullptr);
    EXPECT_EQ(ui().hit_test({900, 600}), nullptr);

    // An image that is no raycast target lets the hit through to whatever lies below it.
    blocker.raycast_target = false;
    EXPECT_EQ(ui().hit_test({650, 150}), &under);
    // Disabling the canvas takes Small out of the test, so the same point now falls to B, the next
    // one down.
    top.get_component<Canvas>()->set_enabled(false);
    EXPECT_EQ(ui().hit_test({170, 170}), &b);
    b.interactable = false;  // greyed out: swallows the click instead of passing it to A
    EXPECT_EQ(ui().hit_test({175, 175}), nullptr);
    // An inactive object is passed over altogether, while a button that is merely not interactable
    // still blocks what lies beneath it.
    b.game_object().set_active(false);
    EXPECT_EQ(ui().hit_test({175, 175}), &a);

    // Asked before the screen grows, as a control: at scale 1 the point lies beyond A's right edge
    // at 300.
    EXPECT_EQ(ui().hit_test({420, 280}), nullptr);
    screen(1920, 1080);  // A now covers 150..450 × 150..300 pixels
    EXPECT_EQ(ui().hit_test({420, 280}), &a);
}

TEST_F(UiTest, PointerClicksOnReleaseOverTheSameButtonAndDragsSliders) {
    GameObject& hud = make_canvas("Hud");
    Button& zoom_in = button_at(hud, "ZoomIn", 0, 0, 100, 100);
    Button& zoom_out = button_at(hud, "ZoomOut", 200, 0, 100, 100);
    zoom_in.on_click = {bind("canvasbtn", std::string("zoom in"))};
    zoom_out.on_click = {bind("canvasbtn", std::string("zoom out"))};
    // The track runs from x 100 to 300, so a pointer at x maps to (x - 100) / 200.
    auto& volume = widget_at(hud, "Volume", 100, 600, 200, 20).add_component<engine::Slider>();
    volume.on_value_changed = {bind("SetVolume")};

    // The pointer is fed as a position and a held flag. Press, release and drag come from how one
    // call differs from the one before, so the order of these calls is the test.
    ui().pointer({50, 50}, false);
    EXPECT_EQ(zoom_in.state(), engine::ButtonState::Highlighted);
    ui().pointer({50, 50}, true);
    EXPECT_EQ(zoom_in.state(), engine::ButtonState::Pressed);
    // The release over the button that took the press is what clicks it; the press itself calls
    // nothing.
    ui().pointer({50, 50}, false);
    EXPECT_EQ(zoom_in.state(), engine::ButtonState::Highlighted);
    ui().pointer({250, 50}, true);  // down on one, up on the other: no click
    ui().pointer({50, 50}, false);
    // The release elsewhere must clear the pressed state too, or ZoomOut would look held from here
    // on.
    EXPECT_FALSE(zoom_out.pressed());
    EXPECT_FALSE(zoom_out.hovered());
    EXPECT_EQ(panel.heard, std::vector<std::string>{"canvasbtn zoom in"});

    panel.heard.clear();
    // Pressing on the track moves the value at once: (150 - 100) / 200 = 0.25.
    ui().pointer({150, 610}, true);
    // Just x counts during a drag, so 250 gives 0.75 although y is 80 pixels below the track.
    ui().pointer({250, 700}, true);  // a drag keeps the slider even off its track
    ui().pointer({250, 700}, false);
    ui().pointer({120, 610}, false);  // no longer held: no change
    EXPECT_FLOAT_EQ(volume.value, 0.75f);
    // Two entries: the release came at the same x, and the later move was made with nothing held.
    EXPECT_EQ(panel.heard, (std::vector<std::string>{"SetVolume 0.250000", "SetVolume 0.750000"}));

    // A hovered button that goes away is forgotten, not touched later.
    ui().pointer({50, 50}, false);
    // ZoomIn is the hovered button at this moment. After the frame frees it, the next pointer call
    // has to notice that it is gone before it updates hover states.
    e.destroy(zoom_in.game_object());
    world.frames(1);
    ui().pointer({250, 50}, false);
    EXPECT_TRUE(zoom_out.hovered());
}

TEST_F(UiTest, WorldSpaceCanvasIsPlacedThroughItsCamera) {
    GameObject& dino = e.create_object("Trex");
    dino.transform().set_position({1, 0, 10});
    GameObject& bar = e.create_object("HealthCanvas", &dino.transform());
    // One layout unit becomes a hundredth of a world unit, so the 200 × 20 bar measures 2 × 0.2 in
    // the world.
    bar.transform().set_local_scale({0.01f, 0.01f, 0.01f});
    rect(bar, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 20});
    Canvas& canvas = bar.add_component<Canvas>();
    canvas.render_mode = engine::CanvasRenderMode::WorldSpace;
    GameObject& fill = e.create_object("Fill", &bar.transform());
    rect(fill, {0, 0}, {0.5f, 1}, {0, 0}, {0, 0}, {0, 0});  // the left half of the bar
    Button& on_fill = fill.add_component<Button>();
    // Computed anew on each call, because the camera, the position and the projector change
    // between the checks.
    const auto fill_rect = [&] { return fill.get_component<engine::RectTransform>()->screen_rect(); };

    EXPECT_FALSE(fill_rect().has_value());  // no camera: nowhere on the screen
    EXPECT_EQ(ui().hit_test({640, 360}), nullptr);

    // At the origin looking down +z, 60° tall: 10 units away, half the screen height spans
    // 10·tan 30° world units. The bar spans x 0..2, y -0.1..0.1; its left half starts at the centre.
    engine::Camera& camera = e.create_object("Camera").add_component<engine::Camera>();
    // The canvas uses the camera it is given here; before this line it had none and so no place on
    // the screen.
    canvas.world_camera = &camera;
    // Pixels per world unit at a distance of 10: 360 / 5.774, about 62.35. The fill is 1 unit wide
    // and 0.2 tall, so about 62.35 × 12.47 pixels, starting at the screen's centre.
    const float ppu = 360.0f / (10.0f * std::tan(glm::radians(30.0f)));
    expect_rect(fill_rect(), {640, 360 - 0.1f * ppu, ppu, 0.2f * ppu}, "fill through the camera");
    // Half the fill's width to the right of its left edge, so the point is well inside it.
    EXPECT_EQ(ui().hit_test({640 + ppu / 2, 360}), &on_fill);

    // A point behind the camera could still be projected to a mirrored place, so the canvas must
    // report no rectangle and take no hits.
    dino.transform().set_position({1, 0, -10});  // behind the camera
    EXPECT_FALSE(fill_rect().has_value());
    EXPECT_EQ(ui().hit_test({640, 360}), nullptr);

    // A projector, when set, places it instead of the camera.
    ui().set_world_projector([](const Canvas&, const engine::vec3& w) -> std::optional<vec2> {
        // Maps one world unit to 100 pixels around the screen's centre, with y turned over because
        // world y grows upward.
        return vec2(640 + w.x * 100, 360 - w.y * 100);
    });
    // The dinosaur still stands behind the camera, so a rectangle can come from the projector
    // alone. World x 0 to 1 becomes 640 to 740, and y 0.1 becomes 350.
    expect_rect(fill_rect(), {640, 350, 100, 20}, "fill through the projector");
}

TEST_F(UiTest, ImageFillCutsItsRectangleByTheAmount) {
    engine::Image& bar = e.create_object("Health").add_component<engine::Image>();
    const UiRect full{100, 200, 80, 40};
    // At a quarter, the horizontal fill keeps the left 20 of 80 pixels. The vertical one keeps the
    // bottom 10 of 40, so its top moves to 200 + 40 - 10 = 230. The other two leave the rectangle
    // whole.
    const struct {
        engine::FillMethod method;
        UiRect want;
    } cases[] = {
        {engine::FillMethod::Horizontal, {100, 200, 20, 40}},
        {engine::FillMethod::Vertical, {100, 230, 80, 10}},
        {engine::FillMethod::Radial, full},
        {engine::FillMethod::None, full},
    };
    bar.set_fill_amount(0.25f);
    for (const auto& c : cases) {
        bar.fill_method = c.method;
        expect_rect(bar.filled_rect(full), c.want, std::to_string(static_cast<int>(c.method)));
    }
    // Amounts outside 0 to 1 are clamped when set, so a health ratio that overshoots cannot draw
    // past the bar.
    bar.set_fill_amount(1.5f);
    EXPECT_FLOAT_EQ(bar.fill_amount, 1.0f);
    bar.set_fill_amount(-0.5f);
    EXPECT_FLOAT_EQ(bar.fill_amount, 0.0f);
}

// ---- immediate-mode GUI ---------------------------------------------------------------

TEST_F(UiTest, ImmediateGuiRecordsEachFrameAndClicksByCaptionOnce) {
    engine::Gui& gui = e.service<engine::Gui>();
    Overlay& overlay = e.create_object("Demo").add_component<Overlay>();
    GameObject& hidden = e.create_object("Hidden");
    hidden.add_component<Overlay>();
    // Switched off before the first frame, so its on_gui has not run when the draws are counted.
    hidden.set_active(false);

    world.frames(1);
    // Box, label and button, in the order in which on_gui calls them.
    ASSERT_EQ(gui.draws().size(), 3u);  // the inactive overlay draws nothing
    EXPECT_EQ(gui.draws()[0].kind, engine::GuiDrawKind::Box);
    EXPECT_EQ(gui.draws()[0].text, "Demo");
    EXPECT_EQ(gui.draws()[1].kind, engine::GuiDrawKind::Label);
    EXPECT_EQ(gui.draws()[1].text, "Kills: 3");
    EXPECT_EQ(gui.draws()[2].kind, engine::GuiDrawKind::Button);
    EXPECT_EQ(gui.draws()[2].rect, (UiRect{20, 70, 100, 30}));
    EXPECT_EQ(overlay.replays, 0);

    // The click waits by caption until a pass draws a button with that text. The pass that takes
    // it uses it up, so the second frame adds nothing.
    gui.click("Replay");
    world.frames(1);
    EXPECT_EQ(overlay.replays, 1);
    world.frames(1);
    EXPECT_EQ(overlay.replays, 1);
    EXPECT_EQ(gui.draws().size(), 3u);  // each pass replaces the last one's record

    // No overlay draws this caption, so the pass ends with the click untaken; it is logged and
    // dropped rather than kept.
    gui.click("Next");
    world.frames(1);
    EXPECT_TRUE(world.log().contains("UI: no immediate-mode button \"Next\" was drawn"));
    hidden.set_active(true);
    world.frames(1);  // the dropped click does not come back
    EXPECT_EQ(hidden.get_component<Overlay>()->replays, 0);

    // The first overlay throws before it reaches its button, so the waiting click goes to the
    // other overlay, which draws the same caption.
    overlay.fail = true;
    gui.click("Replay");
    world.frames(1);  // one broken on_gui is logged; the others still draw and take the click
    EXPECT_TRUE(world.log().contains("overlay broke"));
    EXPECT_EQ(hidden.get_component<Overlay>()->replays, 1);
}

}  // namespace
