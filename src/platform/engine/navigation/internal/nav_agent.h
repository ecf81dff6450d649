#pragma once

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

class Navigation;

/// How much of the way to the destination the agent's path covers.
enum class NavPathStatus {
    /// The path reaches the destination.
    Complete,
    /// The destination cannot be reached; the path ends at the closest reachable point.
    Partial,
    /// No path: none asked for, still pending, or none found.
    Invalid,
};

/// Walks its object over the navigation mesh: the Navigation service's crowd steers it
/// around obstacles and other agents, and each frame (phase 6) the object is moved to the
/// agent's position on the mesh and turned toward its velocity. Moving the object's
/// transform from elsewhere re-places the agent there, keeping its destination.
///
/// The agent joins the crowd on enable, at the mesh point nearest its object (the object
/// moves there at the next frame), and leaves on disable, forgetting its destination. Field
/// changes take effect at the next frame. Calls may come in any frame phase.
class NavAgent : public Behaviour {
public:
    /// Top speed, m/s.
    float speed = 3.5f;
    /// Turning speed toward the direction of travel, degrees per second.
    float angular_speed = 120.0f;
    /// Largest change of velocity, m/s².
    float acceleration = 8.0f;
    /// The agent stops (and counts as arrived) this far from its destination, metres.
    float stopping_distance = 0.0f;
    /// Metres; other agents keep this far away.
    float radius = 0.5f;
    /// Metres.
    float height = 2.0f;
    /// Slow down on the approach to the destination; otherwise arrive at full speed and
    /// brake only after.
    bool auto_braking = true;
    /// Holds the agent where it is; the path is kept. Writing it acts like stop() / resume()
    /// from the next frame on.
    bool is_stopped = false;

    /// Asks for a path to the mesh point nearest `target`, planned during the next frame
    /// (`path_pending` until then); a target edging along from one the agent has a complete
    /// path to moves that path's end at once instead. False when the agent or the target is
    /// off the mesh; a destination asked for before any mesh exists is kept and asked for again
    /// when one is built.
    bool set_destination(const vec3& target);
    /// The destination as snapped to the mesh; the agent's position when it has none.
    [[nodiscard]] vec3 destination() const;
    /// Forgets the destination; the agent brakes to a halt.
    void reset_path();

    /// Halts at once (velocity zero), keeping the path.
    void stop();
    /// Walks on along the kept path.
    void resume();
    void set_is_stopped(bool stopped);

    /// Metres along the path to the destination; the straight distance while the path is
    /// pending; infinity without a destination or path.
    [[nodiscard]] float remaining_distance() const;
    [[nodiscard]] bool has_path() const;
    [[nodiscard]] bool path_pending() const;
    [[nodiscard]] NavPathStatus path_status() const;
    /// World velocity, m/s.
    [[nodiscard]] vec3 velocity() const;
    /// Moves the agent (and its object) to the mesh point nearest `position` and drops its
    /// path. False, with nothing changed, when no mesh point is near.
    bool warp(const vec3& position);
    /// In the crowd, on a mesh polygon.
    [[nodiscard]] bool is_on_nav_mesh() const;

    void on_enable() override;
    void on_disable() override;

    static void describe(TypeBuilder<NavAgent>& type);

private:
    friend class Navigation;

    /// Crowd slot, -1 when not in the crowd.
    int crowd_index_ = -1;
    Navigation* navigation_ = nullptr;
    bool has_destination_ = false;
    /// The destination as asked for, and as snapped to the mesh.
    vec3 requested_destination_{0.0f};
    vec3 destination_{0.0f};
    bool arrived_ = false;
    /// `is_stopped` as last applied to the crowd.
    bool applied_stopped_ = false;
    /// The "not near the mesh" warning was given since the agent was enabled.
    bool warned_off_mesh_ = false;
    /// Where the service last put the object; another position means someone moved it.
    vec3 synced_position_{0.0f};
};

}  // namespace engine
