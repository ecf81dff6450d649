/*
 * Checks that an engine reference empties itself when its target dies and otherwise reads like a
 * raw pointer. The fixture builds one target object with a component, and a holder whose object,
 * transform, component, list, call and static references lead to it. Tests destroy the object or
 * just the component, run one frame so that the destroy takes effect, then read the references
 * directly, as JSON and by firing the bound calls. One test leaves the engine out and reuses a
 * freed address by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/engine/core/json.h"
#include "platform/engine.h"
#include "support/test_world.h"

namespace {

using engine::GameObject;
using engine::Json;
using engine::Ref;

class Mark : public engine::Behaviour {
public:
    int pings = 0;
    static void describe(engine::TypeBuilder<Mark>& t) { t.base<engine::Behaviour>().op("Ping", &Mark::Ping); }
    void Ping() { ++pings; }
};

// Serves the derived-to-base conversions in ReadsLikeAPointer.
class SpecialMark : public Mark {};

/// Holds one reference of every kind that scene data can hold.
class Holder : public engine::Behaviour {
public:
    // Static, so it outlives the fixture and its world; the fixture's destructor clears it for the
    // next test.
    static inline Ref<Mark> latest;
    Ref<GameObject> object;
    Ref<engine::Transform> transform;
    Ref<Mark> mark;
    std::vector<Ref<GameObject>> objects;
    std::vector<engine::UiBinding> calls;

    static void describe(engine::TypeBuilder<Holder>& t) {
        t.base<engine::Behaviour>();
        t.field("object", &Holder::object).field("transform", &Holder::transform).field("mark", &Holder::mark);
        t.field("objects", &Holder::objects).field("calls", &Holder::calls).static_field("latest", &Holder::latest);
    }
};

class RefTest : public ::testing::Test {
protected:
    // The member initializers have already created the objects and components when this body runs.
    // Registration therefore comes after the components are added, but before a lookup by type
    // name needs it.
    RefTest() {
        engine::type_registry().add<Mark>("RefTestMark");
        engine::type_registry().add<Holder>("RefTestHolder");
        holder.object = &target;
        holder.transform = &target.transform();
        holder.mark = &mark;
        holder.objects = {&target, &target};
        holder.calls = {{&target, "RefTestMark", "Ping", {}}};
        Holder::latest = &mark;
    }
    ~RefTest() override { Holder::latest = nullptr; }

    /// The field as dump and the script's expect see it.
    Json field(const char* name) const {
        // Tries the per-object fields first, then the statics, so "latest" is reached through the
        // second lookup. The name must be one that Holder describes, as neither result is guarded
        // beyond that.
        const engine::TypeInfo* info = engine::type_registry().find("RefTestHolder");
        if (const engine::FieldInfo* f = info->find_field(name)) return f->to_json(holder, nullptr);
        return info->find_static(name)->to_json(nullptr);
    }

    // Declared first because the members below are initialized from it in order: engine, target,
    // mark, holder.
    test::TestWorld world;
    engine::Engine& e = world.engine();
    GameObject& target = e.create_object("Target");
    Mark& mark = target.add_component<Mark>();
    Holder& holder = e.create_object("Holder").add_component<Holder>();
};

TEST_F(RefTest, EveryKindReadsEmptyOnceItsTargetIsFreedAndIsTouchedSafely) {
    e.destroy(target);
    // A destroy takes effect at the end of the frame: until then the target is still there.
    EXPECT_EQ(field("mark"), "@Target:RefTestMark");
    EXPECT_TRUE(holder.object);
    world.frames(1);

    EXPECT_FALSE(holder.object);
    EXPECT_EQ(holder.transform, nullptr);
    EXPECT_EQ(holder.mark.get(), nullptr);
    EXPECT_FALSE(holder.objects[0] || holder.objects[1]);
    EXPECT_FALSE(Holder::latest);
    for (const char* name : {"object", "transform", "mark", "latest"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(field(name).is_null());
    }
    // Dead entries turn into null in place; the list keeps its length of two.
    EXPECT_EQ(field("objects"), Json::parse("[null, null]"));
    EXPECT_TRUE(field("calls")[0]["target"].is_null());

    // The result counts the calls that were made. The dead target is skipped and logged with the
    // index of its binding.
    EXPECT_EQ(engine::fire_bindings(holder, "calls", holder.calls), 0);
    EXPECT_TRUE(world.log().contains("RefTestHolder.calls[0]: the target object is missing"));

    // A copy re-points what lies inside the copied tree; dead references stay empty.
    const Holder* copy = e.instantiate(holder.game_object()).get_component<Holder>();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->object || copy->transform || copy->mark || copy->objects[0] || copy->calls[0].target);
}

TEST_F(RefTest, AComponentDestroyedAloneEmptiesOnlyTheReferencesToIt) {
    e.destroy(mark);
    world.frames(1);

    EXPECT_FALSE(holder.mark);
    EXPECT_EQ(holder.object, &target);
    EXPECT_EQ(holder.transform, &target.transform());
    // The object is still alive here, so the lookup gets one step further and the log names the
    // missing component instead of a missing target.
    EXPECT_EQ(engine::fire_bindings(holder, "calls", holder.calls), 0);
    EXPECT_TRUE(world.log().contains("\"Target\" has no component RefTestMark"));
}

TEST_F(RefTest, ALiveTargetIsReachedThroughEveryKind) {
    EXPECT_EQ(engine::fire_bindings(holder, "calls", holder.calls), 1);
    EXPECT_EQ(mark.pings, 1);
    EXPECT_EQ(field("object"), "@Target");
    EXPECT_EQ(field("transform"), "@Target");
    EXPECT_EQ(field("latest"), "@Target:RefTestMark");
    EXPECT_EQ(field("objects"), Json::parse(R"(["@Target", "@Target"])"));
}

// An address alone can't tell two objects apart: the second Mark sits exactly where the first one
// was, yet the old reference must stay empty and compare unequal to it.
TEST(RefReuse, ANewTargetAtTheFreedAddressIsNotTheOldOne) {
    auto storage = std::make_unique<Mark>();
    Mark* at = storage.get();
    const Ref<Mark> old = at;
    at->~Mark();
    // Rebuilding in place also leaves the unique_ptr one live object to delete at the end.
    new (at) Mark();

    EXPECT_FALSE(old);
    EXPECT_NE(old, at);
    const Ref<Mark> fresh = at;
    EXPECT_EQ(fresh, at);
    EXPECT_NE(fresh, old);
}

TEST_F(RefTest, ReadsLikeAPointer) {
    Ref<Mark> r;
    EXPECT_FALSE(r);
    EXPECT_EQ(r, nullptr);
    r = &mark;
    EXPECT_TRUE(r);
    EXPECT_EQ(r, &mark);
    EXPECT_EQ(r, holder.mark);
    r->Ping();
    (*r).Ping();
    // One ping came through the arrow and one through the star.
    EXPECT_EQ(mark.pings, 2);
    r = nullptr;
    EXPECT_NE(r, &mark);

    SpecialMark& special = target.add_component<SpecialMark>();
    const Ref<SpecialMark> derived = &special;
    // Each conversion goes one step up the hierarchy, and all three references must empty together
    // when the one component is destroyed.
    const Ref<Mark> base = derived;
    const Ref<engine::Component> any = base;
    EXPECT_EQ(base, &special);
    EXPECT_EQ(any.get(), static_cast<engine::Component*>(&special));
    e.destroy(special);
    world.frames(1);
    EXPECT_FALSE(derived || base || any);
}

}  // namespace
