/*
 * Checks the type registry: values written to a component's fields from JSON and read back, the
 * error text for values that don't fit, static and inherited lookups, and operations called by
 * name. The fixture registers a component type with many field kinds, puts one instance on the
 * child object "Rig/Barrel" and supplies a context that turns "@path" strings into objects and
 * back. Field tests go through the fixture's set and get, which use the registered field info,
 * while operation tests go through the engine and read what the component recorded.
 */
#include <gtest/gtest.h>

#include "platform/engine/core/json.h"
#include "support/test_world.h"

namespace {

enum class FireMode { Semi, Auto, Burst };

}  // namespace

// Has to stand outside the unnamed namespace, since a template is specialized in a namespace
// enclosing it. The names follow the order of the enumerators, so index 2 gives "Burst" for
// FireMode::Burst.
template <>
struct engine::EnumNames<FireMode> {
    static constexpr std::array<std::string_view, 3> names{"Semi", "Auto", "Burst"};
};

namespace {

using engine::Json;

class Gun : public engine::Behaviour {
public:
    // Statics keep their value from one test to the next, so a test should set what it reads.
    static inline int shots_total = 0;
    static inline engine::Ref<Gun> instance;

    bool silent = false;
    int clip = 30;
    float spread = 0.5f;
    double since = 0.0;
    std::string label = "rifle";
    engine::vec3 offset{0.0f};
    engine::Color tint;
    engine::quat aim{1, 0, 0, 0};
    FireMode mode = FireMode::Semi;
    std::vector<int> per_level;
    std::vector<engine::Ref<engine::GameObject>> targets;
    engine::Ref<engine::Transform> muzzle;
    engine::Ref<Gun> partner;

    // Left out of describe: it is the tests' own log of which operations ran, in order and with
    // their arguments.
    std::vector<std::string> heard;

    static void describe(engine::TypeBuilder<Gun>& t) {
        // The base brings in inherited fields, which is how "enabled" is found on this type.
        t.base<engine::Behaviour>();
        t.field("silent", &Gun::silent).field("clip", &Gun::clip).field("spread", &Gun::spread);
        t.field("since", &Gun::since).field("label", &Gun::label).field("offset", &Gun::offset);
        t.field("tint", &Gun::tint).field("aim", &Gun::aim).field("mode", &Gun::mode);
        t.field("per_level", &Gun::per_level).field("targets", &Gun::targets);
        t.field("muzzle", &Gun::muzzle).field("partner", &Gun::partner);
        t.static_field("shots_total", &Gun::shots_total).static_field("instance", &Gun::instance);
        t.op("Reload", &Gun::Reload).op("Take", &Gun::Take).op("Scale", &Gun::Scale);
        t.op("Toggle", &Gun::Toggle).op("Say", &Gun::Say);
    }
    void Reload() { heard.push_back("Reload"); }
    void Take(int n) { heard.push_back("Take " + std::to_string(n)); }
    void Scale(float f) { heard.push_back("Scale " + std::to_string(f)); }
    void Toggle(bool b) { heard.push_back(b ? "Toggle on" : "Toggle off"); }
    void Say(std::string s) { heard.push_back("Say " + s); }
};

/// Resolves "@path" against the engine's scene roots.
class PathContext : public engine::RefContext {
public:
    explicit PathContext(engine::Engine& e) : e_(e) {}
    // Returns a reference, so an unknown path can't be reported as null and is thrown as a
    // FieldError, which the tests for bad values catch.
    engine::GameObject& object_at(std::string_view path) override {
        if (auto* o = e_.find(path)) return *o;
        throw engine::FieldError("no object at \"" + std::string(path) + "\"");
    }
    std::shared_ptr<engine::Asset> asset(std::string_view kind, std::string_view) override {
        throw engine::FieldError("no assets of kind " + std::string(kind));
    }
    std::string path_of(const engine::GameObject& o) const override { return o.path(); }

private:
    engine::Engine& e_;
};

class TypeRegistryTest : public ::testing::Test {
protected:
    // Members are initialized in this order: the type is registered before the component is added,
    // and the context needs the engine.
    const engine::TypeInfo& info = engine::type_registry().add<Gun>("Gun");
    test::TestWorld world;
    engine::Engine& e = world.engine();
    engine::GameObject& rig = e.create_object("Rig");
    engine::GameObject& barrel = e.create_object("Barrel", &rig.transform());
    Gun& gun = barrel.add_component<Gun>();
    PathContext ctx{e};

    // The name must be a registered field, because the lookup gives null for an unknown one and
    // the result is used unchecked.
    void set(const std::string& field, const Json& value) { info.find_field(field)->from_json(gun, value, &ctx); }
    Json get(const std::string& field) { return info.find_field(field)->to_json(gun, &ctx); }
};

TEST_F(TypeRegistryTest, EveryFieldKindRoundTripsThroughJson) {
    const std::vector<std::pair<std::string, Json>> cases = {
        {"silent", true},
        {"clip", 12},
        {"spread", 0.25},
        {"since", 1.5},
        {"label", "shotgun"},
        {"offset", {1.0, 2.0, 3.0}},
        {"tint", {0.5, 0.25, 1.0, 1.0}},
        {"aim", {10.0, 20.0, 0.0}},
        {"mode", "Burst"},
        {"per_level", {1, 2, 3}},
        {"targets", {"@Rig", "@Rig/Barrel"}},
        {"muzzle", "@Rig"},
        {"partner", "@Rig/Barrel:Gun"},
        {"enabled", false},
    };
    for (const auto& [field, value] : cases) {
        SCOPED_TRACE(field);
        set(field, value);
        const Json back = get(field);
        // Lists that start with a float are compared with a tolerance. The aim needs it most: it
        // is a quaternion in memory but three numbers in JSON, so the way there and back rounds.
        // Integer and string lists take the exact comparison.
        if (value.is_array() && value[0].is_number_float()) {
            for (std::size_t i = 0; i < value.size(); ++i) EXPECT_NEAR(back[i].get<double>(), value[i].get<double>(), 1e-4);
        } else {
            EXPECT_EQ(back, value);
        }
    }
    // The path "@Rig/Barrel:Gun" leads to the very component under test, so its partner is itself.
    EXPECT_EQ(gun.partner, &gun);
    EXPECT_EQ(gun.muzzle, &rig.transform());
    EXPECT_FALSE(gun.enabled());
}

TEST_F(TypeRegistryTest, EnumsReadByNumberAndColoursByHex) {
    set("mode", 1);
    EXPECT_EQ(gun.mode, FireMode::Auto);
    set("tint", "#ff800040");
    // The digits are read in pairs as red, green, blue and alpha: 80 is 128 and 40 is 64, giving
    // about 0.502 and 0.251.
    EXPECT_NEAR(gun.tint.g, 128 / 255.0f, 1e-6);
    EXPECT_NEAR(gun.tint.a, 64 / 255.0f, 1e-6);
    set("clip", 7.0);
    EXPECT_EQ(gun.clip, 7) << "a whole number written with a point is still an integer";
}

TEST_F(TypeRegistryTest, ValuesThatDoNotFitSayWhatWasExpected) {
    // Each case holds a field, a value it must refuse and a part of the expected message. 1e12 is
    // whole but too big for an int, 3 is one past the last of three enum names, and the bad list
    // entry is counted from zero.
    const std::vector<std::tuple<std::string, Json, std::string>> cases = {
        {"clip", "many", "expected an integer"},
        {"clip", 3.5, "expected an integer"},
        {"clip", 1e12, "expected an integer"},
        {"silent", 1, "expected a boolean"},
        {"offset", {1, 2}, "expected [x, y, z]"},
        {"mode", "Laser", "unknown enum name \"Laser\" (one of: Semi, Auto, Burst)"},
        {"mode", 3, "out of range 0..2"},
        {"per_level", {1, "x"}, "element 1: expected an integer"},
        {"muzzle", "Rig", "expected a reference"},
        {"muzzle", "@Nowhere", "no object at \"Nowhere\""},
        {"partner", "@Rig", "\"Rig\" has no component Gun"},
        {"partner", "@Rig/Barrel:Nope", "has no component Nope"},
        {"tint", "#12", "expected a colour"},
    };
    for (const auto& [field, value, message] : cases) {
        SCOPED_TRACE(field + " = " + value.dump());
        try {
            set(field, value);
            // Reached just when the value was taken without an exception. An exception of another
            // type isn't caught here and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const engine::FieldError& err) {
            EXPECT_NE(std::string(err.what()).find(message), std::string::npos) << err.what();
        }
    }
}

TEST_F(TypeRegistryTest, StaticFieldsAndInheritedLookups) {
    const auto* statics = info.find_static("shots_total");
    ASSERT_NE(statics, nullptr);
    // A static belongs to no instance, so unlike a field it is read and written without passing an
    // object.
    statics->from_json(Json(5), &ctx);
    EXPECT_EQ(Gun::shots_total, 5);
    Gun::instance = &gun;
    EXPECT_EQ(info.find_static("instance")->to_json(&ctx), "@Rig/Barrel:Gun");
    // Cleared so that the static doesn't carry a reference to this test's component into later
    // ones; it also shows that an empty reference is written as JSON null.
    Gun::instance = nullptr;
    EXPECT_EQ(info.find_static("instance")->to_json(&ctx), nullptr);
    EXPECT_NE(info.find_field("enabled"), nullptr) << "inherited from Behaviour";
    EXPECT_EQ(info.find_field("nope"), nullptr);
    EXPECT_EQ(engine::type_registry().of(gun), &info);
    EXPECT_EQ(gun.type_name(), "Gun");
}

TEST_F(TypeRegistryTest, OperationsByNameTakeTheirArgument) {
    EXPECT_TRUE(e.call(gun, "Reload"));
    EXPECT_TRUE(e.call(gun, "Take", 3));
    EXPECT_TRUE(e.call(gun, "Scale", 2)) << "an int widens to float";
    EXPECT_TRUE(e.call(gun, "Toggle", true));
    EXPECT_TRUE(e.call(gun, "Say", std::string("pause")));
    // std::to_string prints six decimals for a float, hence "Scale 2.000000" from the int 2.
    EXPECT_EQ(gun.heard, (std::vector<std::string>{"Reload", "Take 3", "Scale 2.000000", "Toggle on", "Say pause"}));
    // A wrong argument type or an unknown name makes the call return false and log the reason; it
    // doesn't throw.
    EXPECT_FALSE(e.call(gun, "Take", std::string("three")));
    EXPECT_TRUE(world.log().contains("Gun.Take takes an int argument"));
    EXPECT_FALSE(e.call(gun, "Fly"));
    EXPECT_TRUE(world.log().contains("Gun has no operation \"Fly\""));
}

}  // namespace
