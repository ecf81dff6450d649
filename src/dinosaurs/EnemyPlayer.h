#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/engine/physics/physics.h"

namespace engine {
class ClipPlayer;
}

/// A creature that walks a fixed route of waypoints through the engine's character mover,
/// pausing at each, turning smoothly and falling under its own gravity: back and forth along
/// the route with `loop`, or to its end and no further without. It plays its idle clip while
/// pausing, its walk clip while walking and its death clip once killed. It neither attacks
/// nor counts as a kill.
class EnemyPlayer : public engine::Behaviour {
public:
    /// Within this horizontal distance of a waypoint (metres) the creature has arrived.
    static constexpr float kArriveDistance = 0.5f;
    /// Below this time scale the game stands still (pause and failure set 0.0001).
    static constexpr double kStoppedTimeScale = 0.001;

    /// Kept for scene data; nothing reads them.
    bool attacking = false;
    /// The route, in order. Not owned.
    std::vector<engine::Ref<engine::Transform>> waypoint;
    /// Clip names on the creature's clip player.
    std::string idleAnim = "idle";
    engine::vec3 newDir{0.0f};
    engine::Ref<engine::Transform> ToVehicle;
    float minimumdistance = 8.5f;
    std::string walkAnim = "walk";
    std::string runAnim = "run";
    std::string deathAnim = "die";
    std::string hitAnim = "hit";
    /// Horizontal metres per frame (not per second).
    float patrolSpeed = 0.03f;
    float RunSpeed = 0.1f;
    /// Shuttle back and forth; when false, stop at the route's end.
    bool loop = true;
    /// Turning rate factor, per second.
    float dampingLook = 6.0f;
    /// Seconds of wait at each waypoint.
    float pauseDuration = 0.0f;
    /// Downward acceleration, m/s².
    float gravity = 20.0f;
    /// Game time the current pause began; 0 when none runs.
    float curTime = 0.0f;
    /// The waypoint being approached.
    int currentWaypoint = 0;
    /// Found at start on this object. Not owned.
    engine::Ref<engine::CharacterMover> character;
    engine::CollisionFlags collisionFlags = engine::CollisionFlags::None;
    /// m/s, negative downward.
    float verticalSpeed = 0.0f;
    engine::Ref<engine::ClipPlayer> animation;
    /// Going toward higher waypoint indices.
    bool forward = true;
    bool attack = false;
    /// Killed; a dead creature no longer moves.
    bool dead = false;
    int p = 0;

    /// Kills the creature whatever `damage` is: the death clip plays and it moves no more.
    void ApplyDamageToEnemy(int damage);
    /// The latest move touched something below.
    [[nodiscard]] bool IsGrounded() const;
    /// One frame of walking toward the current waypoint (or of waiting at it).
    void patrol(bool forw);

    void start() override;
    /// Phase 4: one patrol step, or the turn at a route end.
    void update() override;

    static void describe(engine::TypeBuilder<EnemyPlayer>& type);

private:
    void turn_at_route_end();
    void wait_at_waypoint(bool forw);
    void walk(const engine::vec3& offset);
    void play_once(const std::string& clip) const;
};
