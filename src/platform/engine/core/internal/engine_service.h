#pragma once

namespace engine {

class Engine;

/// A subsystem living inside one engine (physics, animation, audio, ...). Created on first
/// use through `Engine::service<T>()`; the engine calls its hooks at fixed points of the
/// frame, in the order the services were created.
class EngineService {
public:
    virtual ~EngineService() = default;
    /// Frame phase 3, once per fixed step, before the components' fixed_update.
    virtual void fixed_step(double /*fixed_delta*/) {}
    /// Frame phase 6, after routines: animation and other per-frame advancing.
    virtual void animate(double /*delta*/) {}
    /// After the frame's destroys and scene-load completion.
    virtual void end_frame() {}
    /// After a scene finished loading (its objects are awake and enabled).
    virtual void scene_loaded(int /*build_index*/) {}
};

}  // namespace engine
