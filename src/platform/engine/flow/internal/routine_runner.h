#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/flow/internal/routine.h"

namespace engine {

class Component;
class Log;
class Time;

/// Runs the timed routines of one engine. A stopped routine is destroyed at once unless it
/// is executing right now (it stopped itself, or a routine it started stopped it); then it
/// is destroyed when it next suspends and never resumes.
class RoutineRunner {
public:
    RoutineRunner(const Time& time, Log& log) : time_(time), log_(log) {}
    ~RoutineRunner();
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;

    /// Runs the routine up to its first wait; returns 0 if it already finished.
    RoutineId start(Component& owner, Routine routine, std::string_view name);
    void stop(RoutineId id);
    void stop(const Component& owner, std::string_view name);
    void stop_all(const Component& owner);
    [[nodiscard]] bool is_running(RoutineId id) const;
    [[nodiscard]] std::size_t count() const;
    /// Room for `more` routines beyond those held now, so starting them does not grow the
    /// runner's list in a steady frame.
    void reserve(std::size_t more);

    /// Frame phase 5: resumes every routine whose wait has ended.
    void resume_due();

    [[nodiscard]] const Time& time() const { return time_; }

private:
    struct Entry {
        Routine::Handle handle;
        Component* owner = nullptr;
        std::string name;
        RoutineId id = 0;
        bool executing = false;
        bool stopped = false;
    };

    [[nodiscard]] bool wait_over(const RoutineWait& wait) const;
    /// Resumes entry i; afterwards the entry is finished, waiting or stopped.
    void resume(std::size_t i);
    void mark_stopped(Entry& entry);
    void finish(Entry& entry);
    void compact();

    const Time& time_;
    Log& log_;
    std::vector<Entry> entries_;
    RoutineId next_id_ = 1;
    int executing_depth_ = 0;
};

}  // namespace engine
