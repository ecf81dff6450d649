/*
 * Keeps delayed operation calls in a min-heap ordered by due time and runs the ones that have come
 * due. Cancelling only marks a call where it lies; pop takes it off the count when it surfaces,
 * and run_due skips it. Calls that may not run in the current frame wait in held_back_ until the
 * run ends, then rejoin the heap.
 */
#include "platform/engine/flow/internal/scheduler.h"

#include <algorithm>
#include <exception>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/log.h"
#include "platform/engine/core/internal/type_registry.h"

namespace engine {

void Scheduler::request(Component& target, const OpInfo& op, double due, double period, std::uint64_t frame) {
    push(Call{due, next_order_++, &target, &op, period, frame, false});
}

// Marking instead of erasing keeps the heap valid, since its order ignores the flag. cancelled_
// counts marked calls still stored in either list, which is what pending_count subtracts.
template <class Match>
void Scheduler::cancel_where(Match match) {
    // Calls held back during a run are pending too.
    for (auto* calls : {&heap_, &held_back_})
        for (Call& c : *calls)
            if (!c.cancelled && match(c)) {
                c.cancelled = true;
                ++cancelled_;
            }
}

template <class Match>
bool Scheduler::any_pending(Match match) const {
    for (const auto* calls : {&heap_, &held_back_})
        for (const Call& c : *calls)
            if (!c.cancelled && match(c)) return true;
    return false;
}

void Scheduler::cancel(const Component& target) {
    cancel_where([&](const Call& c) { return c.target == &target; });
}

void Scheduler::cancel(const Component& target, std::string_view op) {
    cancel_where([&](const Call& c) { return c.target == &target && c.op->name == op; });
}

// A one-shot call has left both lists before its operation runs, so it no longer counts here; a
// repeating call does, through its re-queued copy.
bool Scheduler::is_pending(const Component& target) const {
    return any_pending([&](const Call& c) { return c.target == &target; });
}

bool Scheduler::is_pending(const Component& target, std::string_view op) const {
    return any_pending([&](const Call& c) { return c.target == &target && c.op->name == op; });
}

std::size_t Scheduler::pending_count() const { return heap_.size() + held_back_.size() - cancelled_; }

void Scheduler::push(const Call& call) {
    heap_.push_back(call);
    std::push_heap(heap_.begin(), heap_.end(), later);
}

Scheduler::Call Scheduler::pop() {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    Call c = heap_.back();
    heap_.pop_back();
    if (c.cancelled) --cancelled_;
    return c;
}

void Scheduler::run_due(double now, std::uint64_t frame) {
    while (!heap_.empty() && heap_.front().due <= now) {
        Call call = pop();
        if (call.cancelled) continue;
        // A call requested by an operation during this run carries this frame's number; left in
        // the heap while due, it would be popped again by this same loop.
        if (call.requested_frame >= frame) {
            held_back_.push_back(call);
            continue;
        }
        execute(call, now, frame);
    }
    for (const Call& c : held_back_) push(c);
    held_back_.clear();
}

void Scheduler::execute(Call& call, double now, std::uint64_t frame) {
    // Re-queue a repeating call first so the operation itself can cancel it; it runs at
    // most once a frame, so a short period cannot spin.
    if (call.period >= 0.0) {
        Call next = call;
        // Counted from the due time, not from now, so lateness does not add up: due 1.0, period
        // 0.5 and now 1.2 give 1.5.
        next.due = call.due + std::max(call.period, 0.0);
        next.requested_frame = frame;
        // Due again already: it waits for the next frame without churning the heap.
        if (next.due <= now) held_back_.push_back(next);
        else push(next);
    }
    // A standard exception is logged here, so the remaining due calls still run.
    try {
        call.op->call(*call.target, OpArg{});
    } catch (const std::exception& e) {
        log_.exception(e, "delayed call " + call.target->type_name() + "." + call.op->name);
    }
}

}  // namespace engine
