/*
 * Runs an NPC as a three-state machine: update ticks perception and the current state, while a
 * routine started on entering the attack paces the strikes over many frames. Sight, hearing and
 * the target setters write the target and last_seen_position, which hunting chases and attacking
 * faces. The attack ends in one of two ways: set_state stops the routine from outside, or the
 * routine leaves its loop and changes the state itself. The registry supplies the player's
 * transform and the phase of the sight checks, so a brain joins it before scheduling its first
 * look.
 */
#include "platform/kit/npc_brain.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/engine/animation/animation.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/core/core.h"
#include "platform/engine/navigation/navigation.h"
#include "platform/kit/damage_receiver.h"
#include "platform/kit/npc_attack.h"
#include "platform/kit/npc_registry.h"
#include "platform/kit/player_controller.h"

namespace kit {

namespace {

using engine::vec3;

/// Leaving the attack needs this much more distance than entering it, so an NPC on the edge
/// of its reach does not flicker between states.
constexpr float kAttackLeaveMargin = 1.0f;
/// A chase destination is asked for again once the target moved this far from it.
constexpr float kRepathDistance = 0.75f;
/// Wandering counts as arrived this close to its destination.
constexpr float kWanderArrive = 0.6f;
/// How far from a wander point the mesh may be.
constexpr float kWanderSnap = 4.0f;
// Random points tried in one frame before grazing gives up and waits.
constexpr int kWanderTries = 4;
/// A hit this close to the target's origin does not hide it (the ground under its feet).
constexpr float kSightSlack = 0.05f;

// Degrees from 0 to 180. A vector of almost no length has no direction and counts as straight
// ahead (0). The clamp matters because rounding can push the cosine just past 1, where acos
// returns NaN.
float angle_between(const vec3& a, const vec3& b) {
    const float la = glm::length(a), lb = glm::length(b);
    if (la <= 1e-6f || lb <= 1e-6f) return 0.0f;
    return glm::degrees(std::acos(std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f)));
}

// Colliders may sit on child objects, so a hit on a descendant counts as a hit on the whole body.
bool belongs_to(const engine::Transform& t, const engine::Transform& root) {
    return &t == &root || t.is_child_of(root);
}

}  // namespace

engine::Ref<NpcBrain> NpcBrain::instance;

bool NpcBrain::has_target() const { return target() != nullptr; }

// Can be null while the kind is still Player, when the registry has no player; refresh_target then
// resets the kind to None.
engine::Transform* NpcBrain::target() const {
    switch (target_kind_) {
        case TargetKind::Player: return player_transform();
        case TargetKind::Npc: return target_npc() ? &target_npc_->transform() : nullptr;
        case TargetKind::None: break;
    }
    return nullptr;
}

NpcBrain* NpcBrain::target_npc() const {
    // The registry clears the target when that NPC is disabled or destroyed.
    return target_kind_ == TargetKind::Npc ? target_npc_ : nullptr;
}

// Gives up the old target's count before taking the new one, so assigning the same NPC again
// changes nothing: 2 hunters become 1, then 2. The old target is dereferenced here, so it must
// still exist when the target changes.
void NpcBrain::assign_target(TargetKind kind, NpcBrain* npc) {
    if (target_npc_) --target_npc_->hunters_;
    target_kind_ = kind;
    target_npc_ = npc;
    if (target_npc_) ++target_npc_->hunters_;
}

NpcRegistry& NpcBrain::registry() const {
    if (!registry_) registry_ = &engine().service<NpcRegistry>();
    return *registry_;
}

void NpcBrain::forget_target(const NpcBrain& gone) {
    if (target_kind_ != TargetKind::Npc || target_npc_ != &gone) return;
    // Cleared first, so the departing NPC's hunter count drops before a new target is chosen.
    assign_target(TargetKind::None, nullptr);
    // A brain bound to hunt the player turns back to it; any other goes back to grazing.
    if (hunt_player) {
        set_target_player();
    } else {
        set_state(NpcState::Grazing);
    }
}

bool NpcBrain::target_is_player() const { return target_kind_ == TargetKind::Player && player_transform(); }

engine::Transform* NpcBrain::player_transform() const { return registry().player(); }

engine::GameObject* NpcBrain::player_object() const {
    engine::Transform* player = player_transform();
    return player ? &player->game_object() : nullptr;
}

PlayerController* NpcBrain::player_controller() const {
    engine::GameObject* player = player_object();
    return player ? player->get_component<PlayerController>() : nullptr;
}

// The fallback of 1 lets an NPC without a receiver pass the alive check in update.
float NpcBrain::hit_points() const { return damage_receiver ? damage_receiver->hit_points : 1.0f; }

vec3 NpcBrain::eye_position() const { return transform().position() + transform().up() * eye_height; }

// Only a grazing brain changes state here; one already hunting or attacking carries on against the
// new target. With no player the kind is set all the same, and the next hunt finds no transform
// and returns to grazing.
void NpcBrain::set_target_player() {
    assign_target(TargetKind::Player, nullptr);
    if (auto* p = player_transform()) {
        last_seen_position = p->position();
        last_seen_time_ = engine().time().time();
    }
    if (state_ == NpcState::Grazing) set_state(NpcState::Hunting);
}

void NpcBrain::set_target_npc(NpcBrain& npc) {
    assert(&npc != this && "an NPC cannot target itself");
    // The registry is what reports a vanished target, so a brain outside it could leave a dangling
    // pointer behind.
    assert(npc.registered_ && "the target NPC must be live (enabled)");
    assign_target(TargetKind::Npc, &npc);
    last_seen_position = npc.transform().position();
    last_seen_time_ = engine().time().time();
    if (state_ == NpcState::Grazing) set_state(NpcState::Hunting);
}

// hunt_player stays as it is, so a brain bound to the player takes it up again at its next look.
void NpcBrain::clear_target() {
    assign_target(TargetKind::None, nullptr);
    set_state(NpcState::Grazing);
}

void NpcBrain::hunt_the_player() {
    hunt_player = true;
    set_target_player();
}

bool NpcBrain::hear_shot(const vec3& position, bool silenced) {
    if (silenced || !is_active_and_enabled()) return false;
    if (glm::distance(transform().position(), position) > hearing_radius) return false;
    if (target_kind_ == TargetKind::Npc && target_npc()) return false;  // busy with a fight
    set_target_player();
    // Must follow set_target_player, which has just stored the player's real position: the NPC
    // should run to where the shot was heard.
    last_seen_position = position;
    last_seen_time_ = engine().time().time();
    return true;
}

bool NpcBrain::can_see(const engine::Transform& seen) const {
    // Aim at the target's eye height: a ray to its feet would graze the ground.
    const vec3 eye = eye_position();
    const vec3 to = seen.position() + seen.up() * target_eye_height - eye;
    const float distance = glm::length(to);
    if (distance > sight_range) return false;
    // field_of_view is the whole cone, so 120 allows 60 degrees to either side.
    if (distance > 1e-4f && angle_between(transform().forward(), to) > field_of_view * 0.5f) return false;
    // With the eye on the aim point there is no direction to cast along, so the target counts as
    // seen.
    if (distance <= 1e-4f) return true;
    // The nearest hit that is not this NPC's own body decides.
    std::vector<engine::RaycastHit>& hits = registry().sight_hits();
    // The ray runs half a metre past the aim point. A hit out there cannot hide the target, as the
    // distance test at the end lets it through.
    engine().service<engine::Physics>().raycast_all(hits, eye, to, distance + 0.5f,
                                                    static_cast<std::uint32_t>(search_mask));
    const engine::Transform& self = transform();
    const engine::RaycastHit* nearest = nullptr;
    for (const auto& h : hits) {
        // The eye may be inside the NPC's own colliders, which would otherwise be the nearest hit
        // and block every look.
        if (belongs_to(h.collider->transform(), self)) continue;
        if (!nearest || h.distance < nearest->distance) nearest = &h;
    }
    // Nothing in between (or only things past the target) leaves the view open.
    if (!nearest || belongs_to(nearest->collider->transform(), seen)) return true;
    // With the aim point 10 m away, a foreign hit at 9.97 m still counts as seen, while one at
    // 9.90 m hides the target.
    return nearest->distance >= distance - kSightSlack;
}

// Infinity for no target fails every "within range" test and passes every "too far" test, so
// callers need no extra null check.
float NpcBrain::distance_to_target() const {
    const engine::Transform* t = target();
    return t ? glm::distance(transform().position(), t->position()) : std::numeric_limits<float>::infinity();
}

bool NpcBrain::in_attack_reach() const {
    if (!has_target() || distance_to_target() >= shoot_range) return false;
    // The angle is taken in three dimensions from the eye, so height counts: an eye 1 m up and a
    // target origin 2 m ahead on level ground are about 27 degrees apart. It uses
    // last_seen_position, which the attack routine refreshes just before asking.
    return angle_between(transform().forward(), last_seen_position - eye_position()) < shoot_angle;
}

void NpcBrain::stop_moving() {
    if (!agent_) return;
    agent_->speed = 0.0f;
    agent_->stop();
    // Makes the next chase ask for a destination again, even if the target has not moved.
    chasing_ = false;
}

void NpcBrain::awake() { find_partners(); }

// Fills only what is still empty, so it can run from both awake and start without replacing a
// partner set by hand.
void NpcBrain::find_partners() {
    if (!animator) animator = game_object().get_component_in_children<engine::Animator>(true);
    if (!damage_receiver) damage_receiver = game_object().get_component<DamageReceiver>();
    if (!attack_) attack_ = game_object().get_component<NpcAttack>();
    if (!agent_) agent_ = game_object().get_component<engine::NavAgent>();
}

// The registry comes first because it hands out the phase that schedule_first_look needs. A brain
// disabled in mid-attack lost its routine, so Attacking would have nothing driving it; Hunting
// lets the next update enter the attack afresh.
void NpcBrain::on_enable() {
    registry().add(*this);
    if (state_ == NpcState::Attacking) set_state(NpcState::Hunting);
    schedule_first_look(engine().time().time());
}

void NpcBrain::start() {
    find_partners();  // partners added after this brain woke
    instance = this;
    home_ = transform().position();
    // A random share of the shortest pause keeps NPCs that start together from all setting off in
    // the same frame.
    next_wander_time_ = engine().time().time() + engine().random().range(0.0f, std::max(graze_pause_min, 0.0f));
}

void NpcBrain::on_disable() {
    registry().remove(*this);
    // Off the registry nothing would tell this brain when its target NPC goes.
    if (target_kind_ == TargetKind::Npc) forget_target(*target_npc_);
    if (attack_running_) {
        stop_routine("attack");
        attack_running_ = false;
        // An interrupted step counts as ended, or a re-enabled NPC could never strike again.
        attack_finished = true;
    }
    if (agent_ && agent_->is_active_and_enabled()) agent_->stop();
    chasing_ = false;
    wandering_ = false;
}

void NpcBrain::on_destroy() {
    if (instance == this) instance = nullptr;
}

// At zero hit points the NPC neither looks nor moves. Perception runs before the state step, so a
// player sighted in this frame is already hunted in it.
void NpcBrain::update() {
    if (hit_points() <= 0.0f) return;
    perceive();
    switch (state_) {
        case NpcState::Grazing: graze(); break;
        case NpcState::Hunting: hunt(); break;
        case NpcState::Attacking: face(last_seen_position); break;
    }
}

// A brain looks at the game times (k + phase) * interval, k whole: a grid fixed in game time,
// so brains never drift onto the same frames, however long the frames are.
void NpcBrain::schedule_first_look(double now) {
    const double interval = std::max(perception_interval, 0.0f);
    // With interval 0.2 and phase 0.5 the grid is 0.1, 0.3, 0.5 and so on. Enabled at 1.03: 1.03 /
    // 0.2 - 0.5 = 4.65, rounded up to 5, and (5 + 0.5) * 0.2 = 1.1.
    next_perception_time_ =
        interval > 0.0 ? (std::ceil(now / interval - perception_phase_) + perception_phase_) * interval : now;
}

bool NpcBrain::perception_due(double now) {
    if (perception_interval <= 0.0f) return true;
    if (now < next_perception_time_) return false;
    const double interval = perception_interval;
    // On the same grid a look at 1.1 schedules 1.3. A look due at 1.1 that comes late at 1.55
    // schedules 1.7: the missed times are dropped, so a long frame is not followed by a burst of
    // looks.
    next_perception_time_ = (std::floor(now / interval - perception_phase_) + 1.0 + perception_phase_) * interval;
    // `now` a rounding error short of a grid time would name that time again.
    if (next_perception_time_ <= now) next_perception_time_ += interval;
    return true;
}

void NpcBrain::perceive() {
    const double now = engine().time().time();
    if (!perception_due(now)) return;
    // A fight with another NPC takes precedence, so the player is not even looked for.
    if (target_kind_ == TargetKind::Npc && target_npc()) return;
    engine::Transform* player = player_transform();
    if (!player) return;
    // hunt_player is tested first, which spares a bound brain the ray. Between looks
    // last_seen_position stays put, so a hunting NPC runs to a spot up to one interval old.
    if (hunt_player || can_see(*player)) {
        if (target_kind_ != TargetKind::Player) set_target_player();
        last_seen_position = player->position();
        last_seen_time_ = now;
    }
}

void NpcBrain::graze() {
    if (!agent_ || !agent_->is_active_and_enabled()) return;
    agent_->speed = walk_speed;
    const double now = engine().time().time();
    if (wandering_) {
        // Arrival is judged only once the path is ready, since the remaining distance says nothing
        // about a route still being computed.
        if (!agent_->path_pending() && agent_->remaining_distance() <= agent_->stopping_distance + kWanderArrive) {
            wandering_ = false;
            // The inner max keeps the range in order when the fields are not: a minimum of 6 with
            // a maximum of 2 gives a pause of exactly 6.
            next_wander_time_ = now + engine().random().range(graze_pause_min, std::max(graze_pause_min, graze_pause_max));
        }
        return;
    }
    if (now >= next_wander_time_) pick_wander_destination();
}

void NpcBrain::pick_wander_destination() {
    auto& nav = engine().service<engine::Navigation>();
    for (int i = 0; i < kWanderTries; ++i) {
        const float angle = engine().random().range(0.0f, 360.0f);
        // The square root spreads points evenly over the disc. Without it half of them would fall
        // within half the radius, which is only a quarter of the area. A random value of 0.25 with
        // radius 25 gives 12.5 m.
        const float radius = wander_radius * std::sqrt(engine().random().value());
        const vec3 point = home_ + vec3(std::sin(glm::radians(angle)), 0.0f, std::cos(glm::radians(angle))) * radius;
        const auto on_mesh = nav.sample_position(point, kWanderSnap);
        // A point off the mesh or a refused destination just uses up one try.
        if (on_mesh && agent_->set_destination(*on_mesh)) {
            agent_->resume();
            wandering_ = true;
            return;
        }
    }
    // Nowhere to go now (no mesh yet): try again after a pause.
    next_wander_time_ = engine().time().time() + std::max(graze_pause_min, 0.5f);
}

bool NpcBrain::refresh_target() {
    if (has_target()) return true;
    assign_target(TargetKind::None, nullptr);
    return false;
}

void NpcBrain::hunt() {
    if (!refresh_target()) {
        set_state(NpcState::Grazing);
        return;
    }
    const double now = engine().time().time();
    if (target_kind_ == TargetKind::Npc) {
        // An NPC target is tracked without any sight check, so it is never lost behind a wall.
        last_seen_position = target()->position();
        last_seen_time_ = now;
    }
    // Only distance decides here; the angle is left to the attack routine, since update turns the
    // NPC toward its target once it is attacking. The test comes before the loss of interest, so a
    // player close by is attacked however long ago it was seen.
    if (distance_to_target() < shoot_range) {
        set_state(NpcState::Attacking);
        return;
    }
    // With 8 seconds and a last sighting at 10.0, the player is dropped in the first frame past
    // 18.0.
    if (target_kind_ == TargetKind::Player && !hunt_player && now - last_seen_time_ > lose_interest_time) {
        clear_target();
        return;
    }
    chase(last_seen_position);
}

void NpcBrain::chase(const vec3& point) {
    if (!agent_ || !agent_->is_active_and_enabled()) return;
    agent_->speed = run_speed;
    // chase_point_ is the last point asked for, so small moves add up: a target drifting 0.5 m
    // keeps the path, and at 0.8 m a new one is requested. If the agent refuses, chasing_ stays
    // false and the next frame asks again.
    if (!chasing_ || glm::distance(point, chase_point_) > kRepathDistance) {
        chasing_ = agent_->set_destination(point);
        chase_point_ = point;
    }
    // stop_moving leaves the agent halted, and an unchanged destination would not start it again.
    if (agent_->is_stopped) agent_->resume();
}

void NpcBrain::face(const vec3& point) {
    vec3 flat = point - transform().position();
    // Dropping the height keeps the NPC upright: it turns only about the vertical, even toward a
    // target above or below.
    flat.y = 0.0f;
    if (glm::length(flat) < 1e-4f) return;
    const engine::quat want = glm::quatLookAtLH(glm::normalize(flat), engine::kUp);
    const engine::quat now = transform().rotation();
    const float angle = angle_between(now * engine::kForward, flat);
    const float step = turn_speed * static_cast<float>(engine().time().delta());
    // At 240 degrees a second and 60 frames a second the step is 4 degrees, so a target 90 degrees
    // off is approached by 4 / 90 of the arc. The last step lands exactly on the target, and a
    // tiny angle never becomes a divisor.
    if (angle <= step || angle < 1e-3f) {
        transform().set_rotation(want);
    } else {
        transform().set_rotation(glm::slerp(now, want, step / angle));
    }
}

void NpcBrain::set_state(NpcState state) {
    if (state == state_) return;
    const NpcState from = state_;
    // Written before the routine is created, because the routine's loop runs only while the state
    // is Attacking.
    state_ = state;
    if (from == NpcState::Attacking && attack_running_) {
        stop_routine("attack");
        attack_running_ = false;
    }
    if (from == NpcState::Grazing) wandering_ = false;
    chasing_ = false;
    if (state == NpcState::Attacking) {
        attack_running_ = true;
        engine::Routine attack = attack_routine();
        // Read straight after the routine is created, before another routine can take a frame and
        // become the last one.
        registry().attack_frame_taken(engine::RoutineFramePool::frames().last_taken());
        start_routine(std::move(attack), "attack");
    }
    // Called last, so the hook sees the new state with the old routine stopped and the new one
    // started.
    on_state_changed(from, state);
}

// With the attack component absent or disabled the step still runs its full time, only without a
// strike.
void NpcBrain::on_attack_step() {
    if (attack_ && attack_->is_active_and_enabled()) attack_->fire();
}

// Each pass refreshes the target, then runs a whole attack step, waits a frame in reach, closes
// the distance or leaves. The target may vanish during any wait, which is why the check stands at
// the top of the loop.
engine::Routine NpcBrain::attack_routine() {
    while (state_ == NpcState::Attacking) {
        if (!refresh_target()) break;
        // In reach the NPC knows where its target is, wall or no wall.
        last_seen_position = target()->position();
        last_seen_time_ = engine().time().time();
        if (in_attack_reach()) {
            if (attack_finished && !downed) {
                stop_moving();
                // Stays false through both waits, which tells other components that a step is
                // under way.
                attack_finished = false;
                if (animator && hit_points() > 0.0f) animator->set_bool("Attack", true);
                co_await engine::wait_seconds(shot_delay);
                on_attack_step();
                if (cancel_attack_taunt && voice) voice->stop();
                // With shot_delay 0.4 and shot_duration 0.5 the strike comes at 0.4 s and the rest
                // lasts 0.9 to 1.65 s, so a step takes 1.3 to 2.05 s. The random part keeps NPCs
                // from striking in unison.
                co_await engine::wait_seconds(shot_delay +
                                              engine().random().range(shot_duration, shot_duration + 0.75f));
                attack_finished = true;
                if (animator && hit_points() > 0.0f) animator->set_integer("AnimState", 0);
            } else {
                stop_moving();
                on_reach_without_attack();
                co_await engine::next_frame();
            }
            // Both branches have already waited, so going round again at once does not spin within
            // a frame.
            continue;
        }
        // With shoot_range 3.5 the attack is entered below 3.5 m and left beyond 4.5 m. In
        // between, or when only the angle is off, the NPC keeps closing in while update turns it.
        if (distance_to_target() > shoot_range + kAttackLeaveMargin) break;
        chase(last_seen_position);
        co_await engine::next_frame();
    }
    // Leaving by itself: not through set_state, which would stop this very routine.
    attack_running_ = false;
    // Still Attacking means the loop ended by a break: a target out of range is hunted again, and
    // a lost one sends the NPC back to grazing.
    if (state_ == NpcState::Attacking) {
        state_ = has_target() ? NpcState::Hunting : NpcState::Grazing;
        chasing_ = false;
        on_state_changed(NpcState::Attacking, state_);
    }
}

// Exposes the tuning fields and the state that other components share; the target, the timers and
// the routine flag stay private to the brain.
void NpcBrain::describe(engine::TypeBuilder<NpcBrain>& type) {
    type.base<engine::Behaviour>()
        .field("faction", &NpcBrain::faction)
        .field("sight_range", &NpcBrain::sight_range)
        .field("field_of_view", &NpcBrain::field_of_view)
        .field("hearing_radius", &NpcBrain::hearing_radius)
        .field("perception_interval", &NpcBrain::perception_interval)
        .field("eye_height", &NpcBrain::eye_height)
        .field("target_eye_height", &NpcBrain::target_eye_height)
        .field("shoot_range", &NpcBrain::shoot_range)
        .field("shoot_angle", &NpcBrain::shoot_angle)
        .field("shot_delay", &NpcBrain::shot_delay)
        .field("shot_duration", &NpcBrain::shot_duration)
        .field("run_speed", &NpcBrain::run_speed)
        .field("walk_speed", &NpcBrain::walk_speed)
        .field("turn_speed", &NpcBrain::turn_speed)
        .field("wander_radius", &NpcBrain::wander_radius)
        .field("graze_pause_min", &NpcBrain::graze_pause_min)
        .field("graze_pause_max", &NpcBrain::graze_pause_max)
        .field("lose_interest_time", &NpcBrain::lose_interest_time)
        .field("hunt_player", &NpcBrain::hunt_player)
        .field("damaged", &NpcBrain::damaged)
        .field("downed", &NpcBrain::downed)
        .field("cancel_attack_taunt", &NpcBrain::cancel_attack_taunt)
        .field("ignore_friendly_fire", &NpcBrain::ignore_friendly_fire)
        .field("search_mask", &NpcBrain::search_mask)
        .field("voice", &NpcBrain::voice)
        .field("animator", &NpcBrain::animator)
        .field("damage_receiver", &NpcBrain::damage_receiver)
        .field("attack_finished", &NpcBrain::attack_finished)
        .field("last_seen_position", &NpcBrain::last_seen_position)
        .static_field("instance", &NpcBrain::instance)
        .op("HuntPlayer", &NpcBrain::hunt_the_player)
        .op("ClearTarget", &NpcBrain::clear_target)
        .op("StopMoving", &NpcBrain::stop_moving);
}

// Registers the brain together with the two component types it looks up on its own object.
void register_kit_npc_types() {
    auto& registry = engine::type_registry();
    registry.add<NpcAttack>("NpcAttack");
    registry.add<NpcBrain>("NpcBrain");
    registry.add<DamageReceiver>("DamageReceiver");
}

}  // namespace kit
