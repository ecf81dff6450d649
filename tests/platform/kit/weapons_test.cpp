/*
 * Exercises the weapon carrier, the object pool and the explosives by setting up objects in a
 * small test world, running frames or seconds, and checking the state they are left in. Settings
 * and stored values are written before the first frame, since that is when the carrier reads them
 * to choose its weapon. Small probe components sit where the game's own would, and record the
 * calls and damage that reach them. Each test starts from a fresh world, and the level start test
 * makes a further one for each row of its table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/physics/physics.h"
#include "platform/kit/object_pool.h"
#include "platform/kit/props.h"
#include "platform/kit/weapon_carrier.h"
#include "support/test_world.h"

namespace {

using engine::GameObject;
using engine::vec3;

/// Stands in for the game's weapon component: counts the calls the carrier makes by name.
class TestWeapon : public engine::Component {
public:
    // Counts calls and not just a flag, so a test can tell a weapon initialised once at level
    // start from one initialised again by a switch back to it.
    int initialized = 0;
    int pulls_cancelled = 0;
    bool carrier_switching_at_init = false;
    // Set by Rig. InitializeWeapon tolerates null and then records that no switch was going on.
    kit::WeaponCarrier* carrier = nullptr;

    void InitializeWeapon() {
        // The carrier's state has to be sampled inside the call, because switching() is false
        // again by the time a test can look after the routine has ended.
        ++initialized;
        carrier_switching_at_init = carrier && carrier->switching();
    }
    void CancelWeaponPull(bool) { ++pulls_cancelled; }

    static void describe(engine::TypeBuilder<TestWeapon>& type) {
        // The names given here are what the carrier's calls are matched against, so they must stay
        // as they are even if the methods are renamed.
        type.op("InitializeWeapon", &TestWeapon::InitializeWeapon).op("CancelWeaponPull", &TestWeapon::CancelWeaponPull);
    }
};

/// Records the blast damage it takes.
class DamageProbe : public engine::Component, public kit::AreaDamageReceiver {
public:
    // One entry for each hit, so the size shows how often the blast struck and the values show how
    // hard.
    std::vector<float> taken;
    void receive_area_damage(const kit::AreaDamage& d) override { taken.push_back(d.amount); }
};

// Runs from SetUp, thus before each test in the fixture, and so has to bear being repeated in one
// process. A component type used by a test here must be registered before the object that carries
// it is built.
void register_types() {
    engine::register_engine_types();
    engine::register_physics_types();
    kit::register_kit_weapon_types();
    engine::type_registry().add<TestWeapon>("TestWeapon");
    engine::type_registry().add<DamageProbe>("DamageProbe");
}

/// A rig with four weapon slots (0..3) under a carrier.
struct Rig {
    // Weapon i is pushed to both lists in the same pass, so slot i, weapons[i] and probes[i] mean
    // the same weapon. The tests index all three with one number. The carrier's callbacks and
    // lists must be filled before the first frame runs its level start.
    explicit Rig(engine::Engine& e) {
        GameObject& root = e.create_object("Rig");
        carrier = &root.add_component<kit::WeaponCarrier>();
        for (int i = 0; i < 4; ++i) {
            GameObject& w = e.create_object("Weapon" + std::to_string(i), &root.transform());
            auto& weapon = w.add_component<TestWeapon>();
            weapon.carrier = carrier;
            probes.push_back(&weapon);
            carrier->weapons.push_back(&w);
        }
    }
    // Asks the carrier slot by slot, so the result is in ascending order and can be compared
    // directly with a sorted list.
    [[nodiscard]] std::vector<int> owned() const {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            if (carrier->owned(i)) out.push_back(i);
        return out;
    }
    // Reads the weapon objects themselves and not the carrier's idea of the current slot, which
    // catches a second weapon left showing.
    [[nodiscard]] std::vector<int> active() const {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            if (carrier->weapons[i]->active_self()) out.push_back(i);
        return out;
    }
    // Rig holds plain pointers to objects made through the engine, so it must not be used after
    // that engine is gone.
    kit::WeaponCarrier* carrier = nullptr;
    std::vector<TestWeapon*> probes;
};

class KitWeapons : public ::testing::Test {
protected:
    void SetUp() override { register_types(); }
    // Must stay declared above the engine reference, which is initialised from it.
    test::TestWorld world;
    engine::Engine& e = world.engine();
};

// ---- weapon carrier -------------------------------------------------------------------

struct LevelStartCase {
    const char* name;
    bool escape;
    bool test_gun;
    int selected;  // -1: not stored
    // Shop indexes, not slots: shop index n stands for slot n + 1, so {1, 2} gives slots 2 and 3.
    // The selected value is already a slot.
    std::vector<int> bought;
    int in_hand;
    std::vector<int> owned;
    bool warns = false;
    // May name slots the rig lacks: {0, 9} adds slot 0 and the 9 is dropped, since only 0 to 3
    // exist.
    std::vector<int> always_carried = {};
};

TEST_F(KitWeapons, LevelStartRulesPickTheWeaponInHandAndTheOwnedSlots) {
    const std::vector<LevelStartCase> cases{
        {"fresh store", false, false, -1, {}, 1, {1}},
        {"bought shop index 2 carries its slot 3 alone", false, false, 3, {2}, 3, {3}},
        {"bought shop indexes 1 and 2, then took up the first again", false, false, 2, {1, 2}, 2, {2, 3}},
        {"selected but never bought is still carried", false, false, 2, {}, 2, {2}},
        {"test gun ignores the choice, keeps purchases", false, true, 3, {2}, 1, {1, 3}},
        {"escape level reads nothing", true, false, 3, {2, 3}, 1, {1}},
        {"saved slot out of range falls back", false, false, 42, {0}, 1, {1}, true},
        {"an always-carried slot is carried on an escape level too", true, false, 3, {2}, 1, {0, 1}, false, {0}},
        {"an always-carried slot beside the store's", false, false, 3, {2}, 3, {0, 3}, false, {0, 9}},
    };
    // A world of its own for each row keeps stored values and log lines of one row from reaching
    // the next, which matters for the warning check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWorld w;
        Rig rig(w.engine());
        auto& prefs = w.engine().prefs();
        // A negative value leaves the key unwritten, which is a different case from storing a slot
        // that does not exist, such as 42.
        if (c.selected >= 0) prefs.set_int("SelectedGun", c.selected);
        for (int b : c.bought) prefs.set_int("gun" + std::to_string(b), 1);
        rig.carrier->is_test_gun = c.test_gun;
        rig.carrier->always_carried = c.always_carried;
        rig.carrier->is_escape_level = [&c] { return c.escape; };
        std::vector<int> reported;
        rig.carrier->on_weapon_owned = [&reported](int slot, GameObject&) { reported.push_back(slot); };

        // The level start happens in this frame, so everything set above has to be in place by
        // now.
        w.frames(1);

        EXPECT_EQ(rig.carrier->current_slot(), c.in_hand);
        EXPECT_EQ(rig.owned(), c.owned);
        EXPECT_EQ(rig.active(), std::vector<int>{c.in_hand});
        // The order in which slots are reported is left open; only the set counts. A slot reported
        // twice would still fail the comparison.
        std::sort(reported.begin(), reported.end());
        EXPECT_EQ(reported, c.owned);
        // Owned weapons that are not in hand must stay uninitialised, so exactly one probe counts
        // 1.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.probes[i]->initialized, i == c.in_hand ? 1 : 0) << "slot " << i;
        EXPECT_EQ(w.log().contains("WEAPONS: \"SelectedGun\" 42"), c.warns);
    }
}

TEST_F(KitWeapons, SwitchingLowersOldWeaponAndInitializesOnlyTheNewOne) {
    Rig rig(e);
    e.prefs().set_int("SelectedGun", 1);
    // With slot 1 selected and shop index 1 bought, the carrier owns slots 1 and 2. That leaves
    // slot 3 as the unowned one to refuse below.
    e.prefs().set_int("gun1", 1);  // slot 2
    world.frames(1);
    ASSERT_EQ(rig.carrier->current_slot(), 1);
    EXPECT_FALSE(rig.probes[1]->carrier_switching_at_init);  // level start is not a switch

    EXPECT_FALSE(rig.carrier->select(3)) << "slot 3 is not owned";
    e.input().press_key(engine::Key::Num2);
    world.frames(2);  // the press is read, then the routine lowers for a frame
    EXPECT_TRUE(rig.carrier->switching());
    EXPECT_EQ(rig.probes[1]->pulls_cancelled, 1);
    EXPECT_TRUE(rig.carrier->weapons[1]->active_self()) << "the old weapon is lowered before it goes";
    EXPECT_LT(rig.carrier->weapons[1]->transform().local_position().y, 0.0f);
    EXPECT_FALSE(rig.carrier->select(1)) << "no second switch while switching";

    // Long enough for the whole lowering and raising to finish, so the checks that follow see the
    // settled state.
    world.seconds(1.0);
    EXPECT_FALSE(rig.carrier->switching());
    EXPECT_EQ(rig.carrier->current_slot(), 2);
    EXPECT_EQ(rig.active(), std::vector<int>{2});
    EXPECT_EQ(rig.probes[2]->initialized, 1);
    // Unlike at level start, the new weapon is initialised while the routine is still running.
    EXPECT_TRUE(rig.probes[2]->carrier_switching_at_init);
    EXPECT_EQ(rig.probes[1]->initialized, 1) << "only the level start initialised the old weapon";
    EXPECT_EQ(rig.carrier->weapons[2]->transform().local_position(), vec3(0.0f)) << "raised back to rest";

    e.input().add_mouse_wheel(1.0f);  // next owned slot after 2 wraps to 1
    world.seconds(1.0);
    EXPECT_EQ(rig.carrier->current_slot(), 1);
    // One call from the level start and one from this switch back: a weapon is initialised each
    // time it is taken up.
    EXPECT_EQ(rig.probes[1]->initialized, 2);
}

TEST_F(KitWeapons, CarrierProvidesThreeAudioSources) {
    // No frame is run, so the sources must be there as soon as the carrier has been added. Indexes
    // count from 0, which makes 2 the last and 3 the first past the end.
    Rig rig(e);
    EXPECT_NE(rig.carrier->audio_source(2), nullptr);
    EXPECT_EQ(rig.carrier->audio_source(3), nullptr);
}

// ---- object pool ----------------------------------------------------------------------

struct PoolFixture {
    /// A pool of clones of a "Shell" object; `entry` gives the settings, its prefab is filled in.
    PoolFixture(engine::Engine& e, kit::PoolEntry entry) {
        prefab = &e.create_object("Shell");
        // The template stays inactive, yet spawn hands out active clones of it.
        prefab->set_active(false);
        GameObject& host = e.create_object("Pools");
        // Filled before the pool wakes: add it to an inactive host, then activate.
        host.set_active(false);
        pool = &host.add_component<kit::ObjectPool>();
        entry.prefab = prefab;
        pool->pools.push_back(entry);
        host.set_active(true);
    }
    GameObject* prefab = nullptr;
    kit::ObjectPool* pool = nullptr;
};

TEST_F(KitWeapons, PoolReusesReturnedObjectsAndTakesBackTheOldestWhenFull) {
    PoolFixture f(e, {.name = "shell", .size = 2, .grow = false});
    // Both clones exist before anything is spawned: the pool is filled when it wakes, to the size
    // in its entry.
    ASSERT_EQ(f.pool->clone_count(0), 2u);
    GameObject* a = f.pool->spawn("shell", vec3(1, 2, 3), engine::quat{1, 0, 0, 0});
    // The same pool reached by index instead of by name.
    GameObject* b = f.pool->spawn(0, vec3(0), engine::quat{1, 0, 0, 0});
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->active_self());
    EXPECT_EQ(a->transform().position(), vec3(1, 2, 3));
    EXPECT_EQ(a->transform().parent(), nullptr);

    EXPECT_TRUE(kit::ObjectPool::release(*a));
    EXPECT_FALSE(a->active_self());
    // b is still out, so a is the only idle clone and has to be the one returned.
    EXPECT_EQ(f.pool->spawn("shell", vec3(0), engine::quat{1, 0, 0, 0}), a) << "a returned clone is reused";

    b->set_active(false);  // deactivation returns it too
    EXPECT_EQ(f.pool->spawn("shell", vec3(0), engine::quat{1, 0, 0, 0}), b);
    // Full and not growing: the clone out longest (a) comes back.
    EXPECT_EQ(f.pool->spawn("shell", vec3(0), engine::quat{1, 0, 0, 0}), a);
    EXPECT_EQ(f.pool->clone_count(0), 2u);

    EXPECT_FALSE(kit::ObjectPool::release(*f.prefab)) << "the template is no clone";
    EXPECT_EQ(f.pool->spawn("missing", vec3(0), engine::quat{1, 0, 0, 0}), nullptr);
    EXPECT_TRUE(world.log().contains("POOL: Pools has no pool named \"missing\""));
}

TEST_F(KitWeapons, PoolLifetimeReturnsClonesAndForgetsDestroyedOnes) {
    // Size 1 with growth: a takes the prepared clone and b forces a second one. Both are due back
    // after 0.5 s, which the two steps of 0.3 s below straddle.
    PoolFixture f(e, {.name = "shell", .size = 1, .grow = true, .lifetime = 0.5f});
    GameObject* a = f.pool->spawn("shell", vec3(0), engine::quat{1, 0, 0, 0});
    GameObject* b = f.pool->spawn("shell", vec3(0), engine::quat{1, 0, 0, 0});
    EXPECT_EQ(f.pool->clone_count(0), 2u) << "grows when every clone is out";
    world.seconds(0.3);
    EXPECT_TRUE(a->active_self());
    world.seconds(0.3);
    EXPECT_FALSE(a->active_self());
    // A clone has no parent while it is out and hangs under the pool again once returned.
    EXPECT_EQ(a->transform().parent(), &f.pool->transform());

    // Both clones are idle by now. The last check, that b is still owned, holds only if the pool
    // hands out a here.
    GameObject* c = f.pool->spawn("shell", vec3(0), engine::quat{1, 0, 0, 0});
    e.destroy(*c);
    // The destroyed clone is dropped from the pool by the end of this frame. After that c serves
    // only as an address to compare and must not be dereferenced.
    world.frames(1);
    EXPECT_EQ(f.pool->clone_count(0), 1u);
    EXPECT_FALSE(f.pool->owns(c));
    EXPECT_TRUE(f.pool->owns(b));
}

// ---- explosives -----------------------------------------------------------------------

GameObject& box_at(engine::Engine& e, const std::string& name, const vec3& position) {
    GameObject& o = e.create_object(name);
    o.transform().set_position(position);
    o.add_component<engine::BoxCollider>();
    return o;
}

TEST_F(KitWeapons, ExplosionDamagesWhatIsInItsRadiusAndNothingOutside) {
    GameObject& barrel = box_at(e, "Barrel", vec3(0));
    auto& explosive = barrel.add_component<kit::ExplosiveObject>();
    explosive.radius = 5.0f;
    explosive.damage = 100.0f;
    explosive.delay = 0.0f;
    explosive.effect.clear();

    // The boxes reach 0.5 m from their centres, so the far one begins at 7.5 m, well beyond the 5
    // m radius.
    auto& near = box_at(e, "Near", vec3(3, 0, 0)).add_component<DamageProbe>();
    auto& far = box_at(e, "Far", vec3(8, 0, 0)).add_component<DamageProbe>();
    // A receiver on the parent of the struck collider takes the hit once for all its parts.
    GameObject& creature = e.create_object("Creature");
    auto& whole = creature.add_component<DamageProbe>();
    for (float z : {2.0f, 2.5f}) box_at(e, "Part", vec3(0, 0, z)).transform().set_parent(&creature.transform());
    auto& crate = box_at(e, "Crate", vec3(-2, 0, 0)).add_component<engine::RigidBody>();
    // With gravity off, the blast is what sets the crate moving.
    crate.use_gravity = false;
    auto& other = box_at(e, "OtherBarrel", vec3(0, 0, -3)).add_component<kit::ExplosiveObject>();
    other.effect.clear();
    world.frames(1);

    EXPECT_TRUE(e.call(explosive, "ApplyDamage", 10.0f));
    EXPECT_FALSE(explosive.exploded()) << "30 hit points survive 10";
    // 10 and then 25 make 35, past the 30 hit points. With a delay of 0 the explosion happens
    // within this call, so the damage can be checked without running a frame.
    e.call(explosive, "ApplyDamage", 25.0f);
    ASSERT_TRUE(explosive.exploded());

    ASSERT_EQ(near.taken.size(), 1u);
    // Nearest face of the near box is 2.5 m out of 5: half the damage.
    EXPECT_NEAR(near.taken[0], 50.0f, 1.0f);
    EXPECT_TRUE(far.taken.empty());
    EXPECT_EQ(whole.taken.size(), 1u);
    // This barrel keeps its default delay, so right after the blast it is armed but still there.
    EXPECT_TRUE(other.armed()) << "a blast sets off other explosives";
    world.seconds(0.2);  // its own delay, then it is gone
    EXPECT_EQ(e.find("OtherBarrel"), nullptr);
    // The crate stands at x = -2 from the barrel, so away from the centre means a negative x
    // velocity.
    EXPECT_LT(crate.velocity().x, -0.1f) << "pushed away from the centre";
    EXPECT_EQ(e.find("Barrel"), nullptr);
}

}  // namespace
