#include "platform/engine/flow/internal/routine_runner.h"

#include <algorithm>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/log.h"
#include "platform/engine/core/internal/time.h"

namespace engine {

namespace detail {

void begin_wait(Routine::promise_type& promise, RoutineWait::Kind kind, double seconds,
                std::function<bool()> condition) {
    const Time& time = promise.runner->time();
    RoutineWait& wait = promise.wait;
    wait.kind = kind;
    wait.since_frame = time.frame_count();
    wait.condition = std::move(condition);
    switch (kind) {
        case RoutineWait::Kind::GameTime: wait.until = time.time() + seconds; break;
        case RoutineWait::Kind::RealTime: wait.until = time.unscaled_time() + seconds; break;
        case RoutineWait::Kind::Frame:
        case RoutineWait::Kind::Until: wait.until = 0.0; break;
    }
}

}  // namespace detail

RoutineRunner::~RoutineRunner() {
    for (Entry& e : entries_)
        if (e.handle) e.handle.destroy();
}

RoutineId RoutineRunner::start(Component& owner, Routine routine, std::string_view name) {
    Entry entry;
    entry.handle = routine.release();
    if (!entry.handle) return 0;
    entry.handle.promise().runner = this;
    entry.owner = &owner;
    entry.name = std::string(name);
    entry.id = next_id_++;
    const RoutineId id = entry.id;
    entries_.push_back(std::move(entry));
    const std::size_t i = entries_.size() - 1;
    resume(i);
    // Ended entries are swept once a frame, by resume_due: a sweep per start would make
    // starting n routines cost n squared. Until then entry i stays where it is.
    return entries_[i].handle ? id : 0;
}

void RoutineRunner::stop(RoutineId id) {
    for (Entry& e : entries_)
        if (e.id == id && e.handle) mark_stopped(e);
}

void RoutineRunner::stop(const Component& owner, std::string_view name) {
    for (Entry& e : entries_)
        if (e.owner == &owner && e.name == name && e.handle) mark_stopped(e);
}

void RoutineRunner::stop_all(const Component& owner) {
    for (Entry& e : entries_)
        if (e.owner == &owner && e.handle) mark_stopped(e);
}

bool RoutineRunner::is_running(RoutineId id) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [id](const Entry& e) { return e.id == id && e.handle && !e.stopped; });
}

std::size_t RoutineRunner::count() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.handle && !e.stopped; }));
}

void RoutineRunner::reserve(std::size_t more) {
    const std::size_t wanted = entries_.size() + more;
    // Geometric, so that a caller asking once per new object does not copy the list each time.
    if (wanted > entries_.capacity()) entries_.reserve(std::max(wanted, entries_.capacity() * 2));
}

void RoutineRunner::resume_due() {
    // Routines started during this pass already ran to their first wait, which cannot end
    // in the frame it began, so the pass covers the entries present when it starts.
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Entry& e = entries_[i];
        if (!e.handle || e.stopped || e.executing) continue;
        if (wait_over(e.handle.promise().wait)) resume(i);
    }
    if (executing_depth_ == 0) compact();
}

bool RoutineRunner::wait_over(const RoutineWait& wait) const {
    if (time_.frame_count() <= wait.since_frame) return false;
    switch (wait.kind) {
        case RoutineWait::Kind::Frame: return true;
        case RoutineWait::Kind::GameTime: return time_.time() >= wait.until;
        case RoutineWait::Kind::RealTime: return time_.unscaled_time() >= wait.until;
        case RoutineWait::Kind::Until: return !wait.condition || wait.condition();
    }
    return true;
}

void RoutineRunner::resume(std::size_t i) {
    const Routine::Handle handle = entries_[i].handle;
    entries_[i].executing = true;
    ++executing_depth_;
    handle.resume();
    --executing_depth_;
    // The vector may have grown while the routine ran; index again.
    Entry& e = entries_[i];
    e.executing = false;
    if (handle.promise().error) {
        try {
            std::rethrow_exception(handle.promise().error);
        } catch (const std::exception& ex) {
            log_.exception(ex, "routine " + e.owner->type_name() + "." + e.name);
        } catch (...) {
            log_.error("routine " + e.owner->type_name() + "." + e.name + " threw a non-standard exception");
        }
        finish(e);
    } else if (handle.done() || e.stopped) {
        finish(e);
    }
}

void RoutineRunner::mark_stopped(Entry& entry) {
    entry.stopped = true;
    if (!entry.executing) finish(entry);
}

void RoutineRunner::finish(Entry& entry) {
    if (entry.handle) entry.handle.destroy();
    entry.handle = {};
    entry.stopped = true;
}

void RoutineRunner::compact() {
    std::erase_if(entries_, [](const Entry& e) { return !e.handle; });
}

}  // namespace engine
