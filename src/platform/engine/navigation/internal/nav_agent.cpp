/*
 * Forwards an agent's destination, stop and query calls to the Navigation service and keeps the
 * state they share. navigation_ is null while the agent is disabled, so the methods check it and
 * give a fallback answer. The service writes the private fields directly, including crowd_index_,
 * which stays -1 until the agent has a place in the crowd.
 */
#include "platform/engine/navigation/internal/nav_agent.h"

#include <limits>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/navigation/internal/navigation.h"

namespace engine {

bool NavAgent::set_destination(const vec3& target) {
    if (!navigation_) return false;
    Navigation& nav = *navigation_;
    nav.ensure_built();
    if (crowd_index_ < 0 && nav.has_mesh()) nav.place_agent(*this, transform().position());
    // Tested again because ensure_built or place_agent may just have given the agent a slot.
    if (crowd_index_ >= 0) return nav.request_destination(*this, target);
    if (!nav.has_mesh()) {
        // Kept for the mesh the next build makes.
        has_destination_ = true;
        requested_destination_ = target;
        // Not snapped yet; request_destination replaces it with the mesh point once the agent is
        // placed.
        destination_ = target;
    }
    return false;
}

vec3 NavAgent::destination() const { return has_destination_ ? destination_ : transform().position(); }

void NavAgent::reset_path() {
    if (navigation_) {
        navigation_->drop_destination(*this);
    } else {
        has_destination_ = false;
        arrived_ = false;
    }
}

void NavAgent::stop() {
    is_stopped = true;
    // Zeroes the velocity now instead of at the next steering pass. The crowd's target is left
    // alone, which is why resume can walk on.
    if (navigation_) navigation_->stop_agent_now(*this);
}

void NavAgent::resume() {
    is_stopped = false;
    // steer_agents halts an agent when is_stopped is set and applied_stopped_ is not, so clearing
    // it lets an is_stopped written before the next frame still halt the agent.
    applied_stopped_ = false;
}

void NavAgent::set_is_stopped(bool stopped) {
    if (stopped) stop();
    else resume();
}

float NavAgent::remaining_distance() const {
    return navigation_ ? navigation_->agent_remaining_distance(*this) : std::numeric_limits<float>::infinity();
}

bool NavAgent::has_path() const { return navigation_ && navigation_->agent_has_path(*this); }

bool NavAgent::path_pending() const { return navigation_ && navigation_->agent_path_pending(*this); }

NavPathStatus NavAgent::path_status() const {
    if (!has_path()) return NavPathStatus::Invalid;
    // has_path() was true, so navigation_ is not null here.
    return navigation_->agent_path_partial(*this) ? NavPathStatus::Partial : NavPathStatus::Complete;
}

vec3 NavAgent::velocity() const { return navigation_ ? navigation_->agent_velocity(*this) : vec3(0.0f); }

bool NavAgent::warp(const vec3& position) { return navigation_ && navigation_->warp_agent(*this, position); }

bool NavAgent::is_on_nav_mesh() const { return navigation_ && navigation_->agent_on_mesh(*this); }

void NavAgent::on_enable() { engine().service<Navigation>().add_agent(*this); }

void NavAgent::on_disable() {
    if (navigation_) navigation_->remove_agent(*this);
    // If this stayed set, place_agent would ask for the old destination again on the next enable.
    has_destination_ = false;
    arrived_ = false;
}

void NavAgent::describe(TypeBuilder<NavAgent>& type) {
    type.base<Behaviour>();
    type.field("speed", &NavAgent::speed);
    type.field("angular_speed", &NavAgent::angular_speed);
    type.field("acceleration", &NavAgent::acceleration);
    type.field("stopping_distance", &NavAgent::stopping_distance);
    type.field("radius", &NavAgent::radius);
    type.field("height", &NavAgent::height);
    type.field("auto_braking", &NavAgent::auto_braking);
    // Writing this field does not call stop(); steer_agents notices the change at the next step.
    type.field("is_stopped", &NavAgent::is_stopped);
    type.op("stop", &NavAgent::stop);
    type.op("resume", &NavAgent::resume);
    type.op("set_is_stopped", &NavAgent::set_is_stopped);
    type.op("reset_path", &NavAgent::reset_path);
}

void register_navigation_types() {
    type_registry().add<NavAgent>("NavAgent");
}

}  // namespace engine
