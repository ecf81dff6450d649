#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

/// Where live particles are kept: relative to the emitter's position and rotation (they
/// move with it), or in the world (they stay where they were emitted).
enum class SimulationSpace { Local, World };
/// Cone: from a disc of `shape_radius` on the emitter, within `shape_angle` degrees of its
/// forward axis. Sphere: from inside a ball of `shape_radius`, outwards in every direction.
enum class EmitterShape { Cone, Sphere };

template <>
struct EnumNames<SimulationSpace> {
    static constexpr std::array<std::string_view, 2> names{"local", "world"};
};
template <>
struct EnumNames<EmitterShape> {
    static constexpr std::array<std::string_view, 2> names{"cone", "sphere"};
};

/// One live particle. Position and velocity are in the system's simulation space.
struct Particle {
    vec3 position{0.0f};
    vec3 velocity{0.0f};
    /// Seconds since emission, and the seconds it lives in all.
    float age = 0.0f;
    float lifetime = 1.0f;
    /// Diameter in world units.
    float size = 1.0f;
    Color color;
    /// 0 at emission, 1 at death.
    [[nodiscard]] float normalized_age() const { return lifetime > 0.0f ? age / lifetime : 1.0f; }
};

/// Emits and moves particles (muzzle flashes, blood, smoke) that the window draws as
/// camera-facing squares. Headless the simulation runs the same, so tests can count them.
/// Graphics advances enabled systems by the frame's scaled delta in frame phase 6; random
/// draws come from the engine's generator, so runs repeat exactly.
///
/// Enabling the component plays it when `play_on_awake` is set; disabling it stops it and
/// clears its particles, so a pooled effect starts clean when it is reused.
class ParticleSystem : public Behaviour {
public:
    /// Seconds of one emission cycle; a looping system starts the next cycle at once.
    float duration = 5.0f;
    bool looping = true;
    bool play_on_awake = true;
    /// Seconds each particle lives.
    float start_lifetime = 5.0f;
    /// World units per second along the emission direction.
    float start_speed = 5.0f;
    float start_size = 1.0f;
    Color start_color;
    /// Multiplies gravity (9.81 m/s² down); 0 floats.
    float gravity_modifier = 0.0f;
    /// No emission beyond this many live particles.
    int max_particles = 1000;
    SimulationSpace simulation_space = SimulationSpace::Local;
    /// Particles per second while playing.
    float emission_rate = 10.0f;
    EmitterShape shape = EmitterShape::Cone;
    /// Degrees from the forward axis (cone).
    float shape_angle = 25.0f;
    float shape_radius = 1.0f;

    static void describe(TypeBuilder<ParticleSystem>& type);

    /// Starts emitting at `emission_rate` from the start of a cycle; no change while it
    /// already emits. Any frame phase.
    void play();
    /// Stops emitting; live particles play out their lifetime.
    void stop();
    /// Removes every live particle at once.
    void clear();
    /// Emits `count` particles now (playing or not), up to `max_particles`.
    void emit(int count);
    /// Playing: emitting, or a finished non-looping cycle whose particles still live.
    [[nodiscard]] bool is_playing() const { return playing_; }
    [[nodiscard]] bool is_emitting() const { return emitting_; }
    /// Seconds into the current cycle.
    [[nodiscard]] float time() const { return time_; }

    [[nodiscard]] const std::vector<Particle>& particles() const { return particles_; }
    [[nodiscard]] int particle_count() const { return static_cast<int>(particles_.size()); }
    /// A particle's position in the world, whichever the simulation space.
    [[nodiscard]] vec3 world_position(const Particle& particle) const;

    /// Advances live particles by `seconds` (ageing, removing the dead, moving them), then
    /// emits what the rate asks. Graphics calls it in frame phase 6.
    void simulate(float seconds);

    void on_enable() override;
    void on_disable() override;

private:
    void emit_one();
    void advance_particles(float seconds);
    void run_emission(float seconds);

    std::vector<Particle> particles_;
    float time_ = 0.0f;
    /// Fraction of a particle owed by the rate from earlier frames.
    float owed_ = 0.0f;
    bool playing_ = false;
    bool emitting_ = false;
};

}  // namespace engine
