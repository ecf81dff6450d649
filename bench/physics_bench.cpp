// Physics queries and stepping. The closest-hit ray benchmark runs through the facade and,
// on the very same world, straight through the simulation library, so their ratio is the
// facade's overhead.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "alloc_counter.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/core/core.h"

namespace {

using engine::vec3;

// The prop loop counts from 1 up to this, so the terrain takes the first place and 999 props
// follow.
constexpr int kColliders = 1000;
constexpr int kRays = 4096;
// Long enough for each ray to pass its target: the ends are at most 200 m apart along x and z and
// 40 m in height, about 286 m in all.
constexpr float kReach = 300.0f;

struct Ray {
    vec3 origin;
    vec3 direction;  // unit
    /// The end point as the facade computes it: grazing hits are sensitive to the last bit.
    [[nodiscard]] vec3 end() const { return origin + direction / glm::length(direction) * kReach; }
};

/// 999 boxes, spheres and capsules scattered over a 200 m square, on a terrain.
class QueryWorld {
public:
    QueryWorld() : physics_(engine_.service<engine::Physics>()) {
        engine::register_physics_types();
        // A fixed seed repeats the same draws on each run. Props and rays share this one
        // generator, so an extra draw for a prop shifts everything placed after it.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto& ground = engine_.create_object("Ground");
        ground.transform().set_position({-100.0f, 0.0f, -100.0f});
        // The object is off while its collider is added and filled in, so that switching it on
        // finds the settings complete. The props below follow the same order.
        ground.set_active(false);
        auto& terrain = ground.add_component<engine::TerrainCollider>();
        terrain.size = {200.0f, 8.0f, 200.0f};
        terrain.resolution = 65;
        // One height per grid point, 65 by 65, so this count must follow `resolution`. The sine
        // keeps the heights between 0 and 1.
        for (int i = 0; i < 65 * 65; ++i) terrain.heights.push_back(0.5f + 0.5f * std::sin(i * 0.37f));
        ground.set_active(true);
        for (int i = 1; i < kColliders; ++i) {
            auto& o = engine_.create_object("Prop");
            o.transform().set_position({unit(rng) * 200.0f - 100.0f, 8.0f + unit(rng) * 10.0f, unit(rng) * 200.0f - 100.0f});
            o.transform().set_euler_angles({unit(rng) * 360.0f, unit(rng) * 360.0f, 0.0f});
            o.set_layer(i % 4);
            o.set_active(false);
            // With i running from 1 to 999, each of the three shapes gets 333 props.
            switch (i % 3) {
                case 0: o.add_component<engine::BoxCollider>().size = vec3(1.0f + unit(rng) * 3.0f); break;
                case 1: o.add_component<engine::SphereCollider>().radius = 0.5f + unit(rng) * 1.5f; break;
                default: {
                    auto& c = o.add_component<engine::CapsuleCollider>();
                    c.radius = 0.3f + unit(rng);
                    c.height = 2.0f + unit(rng) * 3.0f;
                    c.direction = i % 3;
                }
            }
            o.set_active(true);
        }
        // Done once everything is placed and before any ray, because the raw benchmarks query the
        // Bullet world directly instead of going through the facade.
        physics_.sync_transforms();
        // Rays from above toward points on and around the props; most hit something.
        for (int i = 0; i < kRays; ++i) {
            const vec3 from{unit(rng) * 200.0f - 100.0f, 40.0f, unit(rng) * 200.0f - 100.0f};
            // The target is on the y = 0 plane and the start 40 m above it, so each ray points
            // downward. From (0, 40, 0) to (30, 0, 0) the length is 50 and the direction (0.6,
            // -0.8, 0).
            const vec3 to{unit(rng) * 200.0f - 100.0f, 0.0f, unit(rng) * 200.0f - 100.0f};
            rays_.push_back({from, glm::normalize(to - from)});
        }
    }

    engine::Physics& physics() { return physics_; }
    const std::vector<Ray>& rays() const { return rays_; }

private:
    // Must stay declared before `physics_`: members are initialised in this order, and the
    // reference is obtained from the engine.
    engine::Engine engine_;
    engine::Physics& physics_;
    std::vector<Ray> rays_;
};

// Built on the first call and kept until the process exits. The library may call a benchmark
// function several times while it settles on an iteration count, and this way the world is not
// rebuilt each time. Callers fetch it before their timed loop, so building it is never timed.
QueryWorld& query_world() {
    static QueryWorld world;
    return world;
}

void BM_RaycastClosestFacade(benchmark::State& state) {
    QueryWorld& w = query_world();
    std::size_t i = 0, hits = 0;
    // Read after the world exists, so that building it does not count towards `allocs_per_ray`.
    const long long allocations = bench::g_allocations.load();
    for (auto _ : state) {
        const Ray& r = w.rays()[i++ % kRays];
        const auto hit = w.physics().raycast(r.origin, r.direction, kReach);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations());
    // The raw benchmark reports the same ratio over the same rays. The two times are comparable
    // only while these ratios agree.
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["allocs_per_ray"] =
        static_cast<double>(bench::g_allocations.load() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastClosestFacade);

void BM_RaycastClosestRawBullet(benchmark::State& state) {
    QueryWorld& w = query_world();
    // The cast is unchecked: the pointer has to lead to a btDiscreteDynamicsWorld, or the calls
    // through it are undefined.
    auto* world = static_cast<btDiscreteDynamicsWorld*>(w.physics().native_world_for_benchmark());
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = w.rays()[i++ % kRays];
        const vec3 end = r.end();
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z), to(end.x, end.y, end.z);
        // A new callback for each ray, since it carries the closest fraction found so far, and a
        // leftover one would cut the next ray short.
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        world->rayTest(from, to, cb);
        hits += cb.hasHit();
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastClosestRawBullet);

/// The two closest-hit benchmarks above, interleaved batch by batch (alternating which goes
/// first) so load on the machine falls on both alike: `facade_over_raw` is the ratio of their
/// times per ray.
void BM_RaycastFacadeOverRaw(benchmark::State& state) {
    QueryWorld& w = query_world();
    auto* world = static_cast<btDiscreteDynamicsWorld*>(w.physics().native_world_for_benchmark());
    using Clock = std::chrono::steady_clock;
    // Two clock readings are spread over 256 rays, which keeps their cost out of the result. As
    // 4096 is 16 times 256, a batch ends exactly where the ray list does.
    constexpr int kBatch = 256;
    // The braces matter: a duration declared without them starts with an indeterminate value.
    Clock::duration facade{}, raw{};
    std::size_t next = 0, agree = 0, total = 0;
    // Both lambdas take the first ray's index and add their elapsed time to their own total, so
    // the two sides can be separated although the benchmark's own time covers both.
    auto run_facade = [&](std::size_t first) {
        const auto t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k) {
            const Ray& r = w.rays()[(first + k) % kRays];
            benchmark::DoNotOptimize(w.physics().raycast(r.origin, r.direction, kReach));
        }
        facade += Clock::now() - t0;
    };
    auto run_raw = [&](std::size_t first) {
        const auto t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k) {
            const Ray& r = w.rays()[(first + k) % kRays];
            const vec3 end = r.end();
            const btVector3 from(r.origin.x, r.origin.y, r.origin.z), to(end.x, end.y, end.z);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            world->rayTest(from, to, cb);
            benchmark::DoNotOptimize(cb.m_hitPointWorld);
        }
        raw += Clock::now() - t0;
    };
    for (auto _ : state) {
        if (state.iterations() % 2) {
            run_facade(next);
            run_raw(next);
        } else {
            run_raw(next);
            run_facade(next);
        }
        // Advanced only after both sides have run, so they fire the same 256 rays.
        next += kBatch;
    }
    // Both see the same world: check once that they find the same hits.
    for (const Ray& r : w.rays()) {
        const vec3 end = r.end();
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z), to(end.x, end.y, end.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        world->rayTest(from, to, cb);
        const auto hit = w.physics().raycast(r.origin, r.direction, kReach);
        // Agreement means that both miss, or that both hit within 1 mm of each other. Bullet gives
        // a fraction of the ray, so 0.25 stands for 75 m. On a miss `!hit` ends the test before
        // the distance is read.
        agree += hit.has_value() == cb.hasHit() &&
                 (!hit || std::abs(hit->distance - cb.m_closestHitFraction * kReach) < 1e-3f);
        ++total;
    }
    // Rays fired by each side, not by both together: 10 iterations make 2560.
    const double rays = static_cast<double>(state.iterations()) * kBatch;
    state.counters["facade_ns_per_ray"] = std::chrono::duration<double, std::nano>(facade).count() / rays;
    state.counters["raw_ns_per_ray"] = std::chrono::duration<double, std::nano>(raw).count() / rays;
    // Dividing one duration by another gives a plain number; 1.25 means that the facade takes a
    // quarter longer than the raw call.
    state.counters["facade_over_raw"] = std::chrono::duration<double>(facade) / std::chrono::duration<double>(raw);
    state.counters["same_hits"] = static_cast<double>(agree) / static_cast<double>(total);
}
BENCHMARK(BM_RaycastFacadeOverRaw);

void BM_RaycastAllIntoCallerVector(benchmark::State& state) {
    QueryWorld& w = query_world();
    std::vector<engine::RaycastHit> hits;
    // One vector serves all the rays, and its room for 64 hits is allocated before the counter is
    // read, so this allocation stays out of `allocs_per_ray`.
    hits.reserve(64);
    std::size_t i = 0;
    const long long allocations = bench::g_allocations.load();
    for (auto _ : state) {
        const Ray& r = w.rays()[i++ % kRays];
        benchmark::DoNotOptimize(w.physics().raycast_all(hits, r.origin, r.direction, kReach));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_ray"] =
        static_cast<double>(bench::g_allocations.load() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastAllIntoCallerVector);

void BM_SphereCast(benchmark::State& state) {
    QueryWorld& w = query_world();
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& r = w.rays()[i++ % kRays];
        benchmark::DoNotOptimize(w.physics().sphere_cast(r.origin, 0.3f, r.direction, kReach));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphereCast);

/// One fixed step with 200 rigid bodies tumbling onto a floor and onto each other. Each
/// iteration drops them afresh (untimed) and times 50 steps, so they are never asleep.
void BM_Step200Bodies(benchmark::State& state) {
    // A private engine instead of the shared query world, whose props must stay in place for the
    // ray benchmarks.
    engine::register_physics_types();
    engine::Engine e;
    engine::Physics& physics = e.service<engine::Physics>();
    auto& floor = e.create_object("Floor");
    floor.transform().set_position({0.0f, -0.5f, 0.0f});
    floor.set_active(false);
    floor.add_component<engine::BoxCollider>().size = {60.0f, 1.0f, 60.0f};
    floor.set_active(true);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
    struct Start {
        engine::RigidBody* body;
        vec3 position;
    };
    std::vector<Start> starts;
    for (int i = 0; i < 200; ++i) {
        auto& o = e.create_object("Body");
        // Four layers of 10 by 5 with a little jitter. Body 137 is in column 7, layer 2 and row 3,
        // so it starts near (2.7, 3.4, 0.8).
        const vec3 p{(i % 10) * 1.1f - 5.0f + jitter(rng), 1.0f + (i / 50) * 1.2f + jitter(rng),
                     ((i / 10) % 5) * 1.1f - 2.5f + jitter(rng)};
        o.transform().set_position(p);
        o.set_active(false);
        if (i % 2) o.add_component<engine::SphereCollider>().radius = 0.5f;
        else o.add_component<engine::BoxCollider>();
        // The start position is kept beside the body because each iteration puts it back there.
        starts.push_back({&o.add_component<engine::RigidBody>(), p});
        o.set_active(true);
    }
    constexpr int kSteps = 50;
    for (auto _ : state) {
        state.PauseTiming();
        // Velocities are cleared along with the pose; otherwise a body would carry the motion of
        // the last drop into the next one.
        for (const Start& s : starts) {
            s.body->transform().set_position(s.position);
            s.body->transform().set_rotation(engine::quat(1.0f, 0.0f, 0.0f, 0.0f));
            s.body->set_velocity(vec3(0.0f));
            s.body->set_angular_velocity(vec3(0.0f));
        }
        // Called while the clock is paused, so the cost of moving 200 bodies back is not charged
        // to the first step.
        physics.sync_transforms();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) physics.fixed_step(0.02);
    }
    // An iteration is 50 steps, one simulated second. The reported time is for all 50, while the
    // item rate counts single steps.
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.SetLabel("items = steps");
}
BENCHMARK(BM_Step200Bodies)->Unit(benchmark::kMillisecond);

/// One fixed step with N packs of seven kinematic parts and a trigger box (no body) carried
/// ahead of them, all crowded into a 10 m square and moving every step, as hunting dinosaurs
/// with their attack volumes are: the broad phase, the trigger pairs and the syncing.
void BM_StepPacksWithMovingTriggers(benchmark::State& state) {
    engine::register_physics_types();
    engine::Engine e;
    engine::Physics& physics = e.service<engine::Physics>();
    const int packs = static_cast<int>(state.range(0));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> spot(-5.0f, 5.0f);
    std::vector<engine::GameObject*> roots;
    for (int i = 0; i < packs; ++i) {
        auto& root = e.create_object("Pack");
        root.transform().set_position({spot(rng), 0.0f, spot(rng)});
        for (int part = 0; part < 7; ++part) {
            auto& o = e.create_object("Part", &root.transform());
            // Three columns, up to three rows and two depths. Part 5 sits at (0.4, 0.9, 0.5) from
            // the root.
            o.transform().set_local_position({(part % 3) * 0.4f - 0.4f, 0.5f + (part / 3) * 0.4f, (part % 2) * 0.5f});
            o.set_active(false);
            o.add_component<engine::BoxCollider>().size = vec3(0.4f);
            o.add_component<engine::RigidBody>().is_kinematic = true;
            o.set_active(true);
        }
        auto& volume = e.create_object("Volume", &root.transform());
        volume.transform().set_local_position({0.0f, 0.8f, 1.2f});
        volume.set_active(false);
        auto& box = volume.add_component<engine::BoxCollider>();
        box.size = {0.6f, 0.7f, 0.5f};
        box.is_trigger = true;
        volume.set_active(true);
        roots.push_back(&root);
    }
    int step = 0;
    for (auto _ : state) {
        // Each pack circles its own spot, 10 m/s at a 50 Hz step.
        for (std::size_t i = 0; i < roots.size(); ++i) {
            // The heading turns 0.2 radians per step while the pack moves 0.2 m, which makes a
            // circle of about 1 m radius, closed in some 31 steps. The 7 sets each pack 1.4
            // radians ahead of the one before.
            const float a = (step + static_cast<float>(i) * 7.0f) * 0.2f;
            engine::Transform& t = roots[i]->transform();
            t.translate({std::cos(a) * 0.2f, 0.0f, std::sin(a) * 0.2f});
            t.set_rotation(engine::quat_from_euler({0.0f, glm::degrees(-a), 0.0f}));
        }
        // Moving the roots is inside the timed loop too, so the result covers the transform writes
        // as well as the step.
        physics.fixed_step(0.02);
        ++step;
    }
    // Seven parts and one trigger box per pack: 100 packs give 800.
    state.counters["parts_and_triggers"] = packs * 8.0;
}
BENCHMARK(BM_StepPacksWithMovingTriggers)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
