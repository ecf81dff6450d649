#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "platform/engine/flow/internal/routine_frame_pool.h"

namespace engine {

class RoutineRunner;

/// Identifies one started routine; 0 means none.
using RoutineId = std::uint64_t;

/// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { Frame, GameTime, RealTime, Until };
    Kind kind = Kind::Frame;
    /// For GameTime and RealTime: the clock value at which the wait ends.
    double until = 0.0;
    std::function<bool()> condition;
    /// Frame in which the wait began; a wait never ends in that frame.
    std::uint64_t since_frame = 0;
};

/// A timed routine: a member function returning `Routine` that `co_await`s the waits below.
/// Start it with `Component::start_routine`, which runs it up to its first wait at once.
/// Routines are created and destroyed on the engine's main thread only: their frames come
/// from `RoutineFramePool::frames()`, which is not shared between threads.
class Routine {
public:
    struct promise_type {
        static void* operator new(std::size_t size) { return RoutineFramePool::frames().take(size); }
        static void operator delete(void* frame, std::size_t size) noexcept {
            RoutineFramePool::frames().give_back(frame, size);
        }

        RoutineRunner* runner = nullptr;
        RoutineWait wait;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    /// Hands the coroutine to its runner.
    [[nodiscard]] Handle release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle h) : handle_(h) {}
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
/// Fills in the wait of the suspending routine from its runner's clocks.
void begin_wait(Routine::promise_type& promise, RoutineWait::Kind kind, double seconds,
                std::function<bool()> condition);

struct WaitAwaiter {
    RoutineWait::Kind kind;
    double seconds = 0.0;
    std::function<bool()> condition;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { begin_wait(h.promise(), kind, seconds, std::move(condition)); }
    void await_resume() const noexcept {}
};
}  // namespace detail

/// Waits `seconds` of scaled game time (at least until the next frame).
[[nodiscard]] inline detail::WaitAwaiter wait_seconds(double seconds) {
    return {RoutineWait::Kind::GameTime, seconds, {}};
}
/// Waits `seconds` of unscaled time, unaffected by the time scale.
[[nodiscard]] inline detail::WaitAwaiter wait_realtime(double seconds) {
    return {RoutineWait::Kind::RealTime, seconds, {}};
}
/// Resumes in the next frame's routine phase.
[[nodiscard]] inline detail::WaitAwaiter next_frame() { return {RoutineWait::Kind::Frame, 0.0, {}}; }
/// Resumes in the first routine phase, after this frame, in which `condition` holds.
/// Name a capturing lambda before the `co_await`: GCC 12 destroys a lambda temporary that
/// owns captures (a shared_ptr, say) twice when it is written inside the co_await expression.
[[nodiscard]] inline detail::WaitAwaiter wait_until(std::function<bool()> condition) {
    return {RoutineWait::Kind::Until, 0.0, std::move(condition)};
}

}  // namespace engine
