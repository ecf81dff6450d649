/*
 * Emits, moves and retires particles on the CPU. A step in simulate() moves the living particles
 * before it emits, so new ones stay at their start point until the next step. `emitting_` gates
 * timed emission only, while emit() works without it; `playing_` outlasts it until the last
 * particle of a finished cycle is gone.
 */
#include "platform/engine/render/internal/particle_system.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/render/internal/graphics.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;

}  // namespace

void ParticleSystem::describe(TypeBuilder<ParticleSystem>& type) {
    type.base<Behaviour>();
    type.field("duration", &ParticleSystem::duration);
    type.field("looping", &ParticleSystem::looping);
    type.field("play_on_awake", &ParticleSystem::play_on_awake);
    type.field("start_lifetime", &ParticleSystem::start_lifetime);
    type.field("start_speed", &ParticleSystem::start_speed);
    type.field("start_size", &ParticleSystem::start_size);
    type.field("start_color", &ParticleSystem::start_color);
    type.field("gravity_modifier", &ParticleSystem::gravity_modifier);
    type.field("max_particles", &ParticleSystem::max_particles);
    type.field("simulation_space", &ParticleSystem::simulation_space);
    type.field("emission_rate", &ParticleSystem::emission_rate);
    type.field("shape", &ParticleSystem::shape);
    type.field("shape_angle", &ParticleSystem::shape_angle);
    type.field("shape_radius", &ParticleSystem::shape_radius);
    type.op("Play", &ParticleSystem::play);
    type.op("Stop", &ParticleSystem::stop);
    type.op("Clear", &ParticleSystem::clear);
    type.op("Emit", &ParticleSystem::emit);
}

// Ignored while emission runs, so a repeated call does not restart the cycle; particles left from
// an earlier cycle are kept.
void ParticleSystem::play() {
    if (emitting_) return;
    playing_ = true;
    emitting_ = true;
    time_ = 0.0f;
    owed_ = 0.0f;
}

// Living particles stay and still move and age in simulate().
void ParticleSystem::stop() {
    playing_ = false;
    emitting_ = false;
}

void ParticleSystem::clear() { particles_.clear(); }

// Particles beyond `max_particles` are dropped, not queued.
void ParticleSystem::emit(int count) {
    for (int i = 0; i < count && particle_count() < max_particles; ++i) emit_one();
}

void ParticleSystem::emit_one() {
    Random& random = engine().random();
    vec3 offset{0.0f};
    vec3 direction = kForward;
    if (shape == EmitterShape::Cone) {
        // Uniform over the cone's cap of directions, and over the disc of start points.
        const float cos_max = std::cos(glm::radians(glm::clamp(shape_angle, 0.0f, 180.0f)));
        // An even draw of the cosine gives equal areas of the cap equal chances. At 90 degrees
        // cos_max is 0, so a draw of 0.25 gives 0.75.
        const float cos_theta = 1.0f - random.value() * (1.0f - cos_max);
        const float sin_theta = std::sqrt(std::max(0.0f, 1.0f - cos_theta * cos_theta));
        const float phi = random.value() * glm::two_pi<float>();
        direction = {sin_theta * std::cos(phi), sin_theta * std::sin(phi), cos_theta};
        // Disc area grows with the radius squared, hence the root: a draw of 0.25 lands at half
        // the radius.
        const float r = shape_radius * std::sqrt(random.value());
        const float disc = random.value() * glm::two_pi<float>();
        offset = {r * std::cos(disc), r * std::sin(disc), 0.0f};
    } else {
        const float z = random.range(-1.0f, 1.0f);
        const float phi = random.value() * glm::two_pi<float>();
        const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
        direction = {s * std::cos(phi), s * std::sin(phi), z};
        // Volume grows with the cube of the radius, so a draw of 0.125 lands at half of it.
        offset = direction * (shape_radius * std::cbrt(random.value()));
    }
    Particle p;
    p.lifetime = start_lifetime;
    p.size = start_size;
    p.color = start_color;
    if (simulation_space == SimulationSpace::World) {
        const quat rotation = transform().rotation();
        p.position = transform().position() + rotation * offset;
        p.velocity = rotation * direction * start_speed;
    } else {
        p.position = offset;
        p.velocity = direction * start_speed;
    }
    particles_.push_back(p);
}

// Particles do not record their space, so changing `simulation_space` reinterprets the living
// ones.
vec3 ParticleSystem::world_position(const Particle& particle) const {
    if (simulation_space == SimulationSpace::World) return particle.position;
    return transform().position() + transform().rotation() * particle.position;
}

void ParticleSystem::advance_particles(float seconds) {
    // Ageing comes first, so expired particles are not moved and their places are free for this
    // step's emission.
    std::erase_if(particles_, [seconds](Particle& p) {
        p.age += seconds;
        return p.age >= p.lifetime;
    });
    vec3 gravity = -kUp * (kGravity * gravity_modifier);
    // Local particles turn with the emitter, so world gravity is seen in its frame.
    if (simulation_space == SimulationSpace::Local) gravity = transform().inverse_transform_direction(gravity);
    for (Particle& p : particles_) {
        // Velocity is updated before position, so the move already includes this step's gravity.
        p.velocity += gravity * seconds;
        p.position += p.velocity * seconds;
    }
}

void ParticleSystem::run_emission(float seconds) {
    if (!emitting_) return;
    float active = seconds;
    // Only the part of the step inside the cycle emits: duration 1, time 0.9 and a step of 0.25
    // leave 0.1.
    if (!looping) active = std::max(0.0f, std::min(seconds, duration - time_));
    // The fraction carries over: at rate 10, a step of 0.25 owes 2.5, emits 2 and keeps 0.5, so
    // the next emits 3.
    owed_ += emission_rate * active;
    const int due = static_cast<int>(std::floor(owed_));
    owed_ -= static_cast<float>(due);
    emit(due);
    time_ += seconds;
    if (looping) {
        // Keeps the overshoot, so 2.5 in a cycle of 2 becomes 0.5; a zero duration would yield
        // NaN.
        if (duration > 0.0f) time_ = std::fmod(time_, duration);
    } else if (time_ >= duration) {
        time_ = duration;
        emitting_ = false;
    }
}

void ParticleSystem::simulate(float seconds) {
    if (seconds <= 0.0f) return;
    advance_particles(seconds);
    run_emission(seconds);
    // A finished cycle stays "playing" until its last particle dies.
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::on_enable() {
    engine().service<Graphics>().join(*this);
    // Runs on every enable, and starts a fresh cycle because on_disable() has cleared `emitting_`.
    if (play_on_awake) play();
}

void ParticleSystem::on_disable() {
    engine().service<Graphics>().leave(*this);
    stop();
    clear();
}

}  // namespace engine
