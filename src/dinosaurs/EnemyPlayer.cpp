/*
 * Drives a creature along its waypoints, one walking or waiting step per frame. update picks the
 * direction and calls patrol, which either waits at the current waypoint or walks toward it.
 * Waiting moves currentWaypoint on, and an index one past either end of the route is the signal
 * for update to turn round or, without loop, to do nothing more. The flags returned by each move
 * decide whether the next frame counts as grounded.
 */
#include "dinosaurs/EnemyPlayer.h"

#include "platform/engine/animation/animation.h"

void EnemyPlayer::start() {
    character = game_object().get_component<engine::CharacterMover>();
    // The clip player may sit on a child, such as the model. Either lookup may find nothing, so
    // walk and play_once check for null.
    animation = game_object().get_component_in_children<engine::ClipPlayer>(true);
}

void EnemyPlayer::update() {
    // Pause and failure slow time to almost nothing rather than 0; either way the game stands.
    if (dead || engine().time().scale() < kStoppedTimeScale) return;
    // Kept signed because currentWaypoint is -1 once the backward run has finished.
    const int count = static_cast<int>(waypoint.size());
    if (forward && currentWaypoint < count) {
        patrol(true);
    } else if (!forward && currentWaypoint >= 0) {
        patrol(false);
    } else if (loop) {
        turn_at_route_end();
    }
}

// With three waypoints the forward run ends at index 3 and resumes backward from 2; the backward
// run ends at -1 and resumes forward from 1. An index that is out of range on a very short route
// is caught by update's checks before patrol uses it.
void EnemyPlayer::turn_at_route_end() {
    // Forward ends on the last waypoint, where the creature stands and so waits once more;
    // backward ends on the first, and it walks straight on to the second.
    currentWaypoint = forward ? static_cast<int>(waypoint.size()) - 1 : 1;
    forward = !forward;
}

void EnemyPlayer::patrol(bool forw) {
    const float dt = static_cast<float>(engine().time().delta());
    // Uses the flags of the last move. Off the ground, gravity 20 and a 0.02 s frame add 0.4 m/s
    // of fall per frame; touching ground resets it.
    verticalSpeed = IsGrounded() ? 0.0f : verticalSpeed - gravity * dt;
    const engine::Transform* target = waypoint[static_cast<std::size_t>(currentWaypoint)];
    if (!target) return;
    engine::vec3 offset = target->position() - transform().position();
    // Height is ignored, so a waypoint above or below the ground can still be reached.
    offset.y = 0.0f;
    if (glm::length(offset) < kArriveDistance) {
        wait_at_waypoint(forw);
    } else {
        walk(offset);
    }
}

void EnemyPlayer::wait_at_waypoint(bool forw) {
    play_once(idleAnim);
    const float now = static_cast<float>(engine().time().time());
    // The first frame of a pause stamps its start. With a pauseDuration of 0 the next test passes
    // at once and the index moves on in the same frame.
    if (curTime == 0.0f) curTime = now;
    if (now - curTime < pauseDuration) return;
    // Cleared so that the next waypoint times its own pause.
    curTime = 0.0f;
    currentWaypoint += forw ? 1 : -1;
}

void EnemyPlayer::walk(const engine::vec3& offset) {
    play_once(walkAnim);
    const float dt = static_cast<float>(engine().time().delta());
    // patrol calls this only for offsets of at least kArriveDistance, so the length is never zero
    // here.
    const engine::vec3 direction = glm::normalize(offset);
    const engine::quat look = glm::quatLookAtLH(direction, engine::kUp);
    // The weight is 0.12 for a 0.02 s frame at dampingLook 6, and the cap at 1 stops a long frame
    // from turning past the target direction.
    transform().set_rotation(glm::slerp(transform().rotation(), look, std::min(dt * dampingLook, 1.0f)));
    // patrolSpeed is already a distance per frame, so only the vertical speed is multiplied by dt.
    if (character)
        collisionFlags = character->move(direction * patrolSpeed + engine::vec3(0.0f, verticalSpeed * dt, 0.0f));
}

void EnemyPlayer::play_once(const std::string& clip) const {
    if (animation && !animation->is_playing(clip)) animation->play(clip);
}

// The flags start as None, so the creature counts as airborne until its first move.
bool EnemyPlayer::IsGrounded() const { return engine::has_any(collisionFlags, engine::CollisionFlags::Below); }

void EnemyPlayer::ApplyDamageToEnemy(int /*damage*/) {
    // With dead set, update returns early and no walk or idle clip replaces the death clip.
    dead = true;
    if (animation) animation->play(deathAnim);
}

// collisionFlags is not registered; walk overwrites it with each move's result.
void EnemyPlayer::describe(engine::TypeBuilder<EnemyPlayer>& type) {
    type.base<engine::Behaviour>()
        .field("attacking", &EnemyPlayer::attacking)
        .field("waypoint", &EnemyPlayer::waypoint)
        .field("idleAnim", &EnemyPlayer::idleAnim)
        .field("newDir", &EnemyPlayer::newDir)
        .field("ToVehicle", &EnemyPlayer::ToVehicle)
        .field("minimumdistance", &EnemyPlayer::minimumdistance)
        .field("walkAnim", &EnemyPlayer::walkAnim)
        .field("runAnim", &EnemyPlayer::runAnim)
        .field("deathAnim", &EnemyPlayer::deathAnim)
        .field("hitAnim", &EnemyPlayer::hitAnim)
        .field("patrolSpeed", &EnemyPlayer::patrolSpeed)
        .field("RunSpeed", &EnemyPlayer::RunSpeed)
        .field("loop", &EnemyPlayer::loop)
        .field("dampingLook", &EnemyPlayer::dampingLook)
        .field("pauseDuration", &EnemyPlayer::pauseDuration)
        .field("gravity", &EnemyPlayer::gravity)
        .field("curTime", &EnemyPlayer::curTime)
        .field("currentWaypoint", &EnemyPlayer::currentWaypoint)
        .field("character", &EnemyPlayer::character)
        .field("verticalSpeed", &EnemyPlayer::verticalSpeed)
        .field("animation", &EnemyPlayer::animation)
        .field("forward", &EnemyPlayer::forward)
        .field("attack", &EnemyPlayer::attack)
        .field("dead", &EnemyPlayer::dead)
        .field("p", &EnemyPlayer::p)
        .op("ApplyDamageToEnemy", &EnemyPlayer::ApplyDamageToEnemy);
}
