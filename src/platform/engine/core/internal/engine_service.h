#pragma once

#include <cstdint>

namespace engine {

class Engine;

/// The order in which the engine calls the services' hooks, whatever order the services
/// were created in; this list is the one place it is written. Each service names its place
/// as `static constexpr ServiceOrder kOrder`.
///
/// Physics steps first, so everything after it sees this step's contacts. In the animate
/// phase navigation moves the agents, animation then advances the animators (whose events
/// may read those poses), graphics lets particles and trails follow what moved, audio moves
/// and ends sources, system callbacks come next, and the ad networks deliver their events
/// last, so an ad's answer meets a world that has finished moving. At the end of the frame audio hands the
/// frame to the output, graphics drops expired debug rays and completes cube renders, web
/// reaps finished requests, and the touch layer clears the back key after all have read it.
enum class ServiceOrder : std::uint8_t {
    Physics,
    Navigation,
    Animation,
    Graphics,
    Audio,
    System,
    Ads,
    Web,
    TouchControls,
    // No per-frame hooks: their place only keeps the list whole.
    Assets,
    Resources,
    UiLayout,
    Gui,
    Npcs,
    PlayerOptions,
    Analytics,
    RemoteConfig,
};

/// A subsystem living inside one engine (physics, animation, audio, ...). Created on first
/// use through `Engine::service<T>()`, which needs `T::kOrder`; the engine calls its hooks
/// at fixed points of the frame, in ServiceOrder.
class EngineService {
public:
    virtual ~EngineService() = default;
    /// Frame phase 3, once per fixed step, before the components' fixed_update.
    virtual void fixed_step(double /*fixed_delta*/) {}
    /// Frame phase 6, after routines: animation and other per-frame advancing.
    virtual void animate(double /*delta*/) {}
    /// After the frame's destroys, scene-load completion and GUI pass.
    virtual void end_frame() {}
    /// After a scene finished loading (its objects are awake and enabled).
    virtual void scene_loaded(int /*build_index*/) {}
};

}  // namespace engine
