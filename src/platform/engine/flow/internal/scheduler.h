#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

class Component;
class Log;
struct OpInfo;

/// Delayed calls of operations by name, in scaled game time.
///
/// The rule for a call's target: a call runs on a disabled component and on an inactive
/// object, but never on a destroyed one (destroying cancels its calls at once). A call never
/// runs in the frame that requested it, so a delay of 0 means "next frame". Due calls run in
/// due order, then in request order.
class Scheduler {
public:
    explicit Scheduler(Log& log) : log_(log) {}

    /// `period` < 0 calls once; otherwise the call repeats every `period` seconds.
    void request(Component& target, const OpInfo& op, double due, double period, std::uint64_t frame);
    void cancel(const Component& target);
    void cancel(const Component& target, std::string_view op);
    [[nodiscard]] bool is_pending(const Component& target) const;
    [[nodiscard]] bool is_pending(const Component& target, std::string_view op) const;
    [[nodiscard]] std::size_t pending_count() const;

    /// Frame phase 5: runs every call due at `now` that was requested before `frame`.
    void run_due(double now, std::uint64_t frame);

private:
    struct Call {
        double due;
        std::uint64_t order;
        Component* target;
        const OpInfo* op;
        double period;
        std::uint64_t requested_frame;
        bool cancelled;
    };
    /// Min-heap on (due, order).
    static bool later(const Call& a, const Call& b) {
        return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
    void push(const Call& call);
    Call pop();
    void execute(Call& call, double now, std::uint64_t frame);
    template <class Match>
    void cancel_where(Match match);
    template <class Match>
    [[nodiscard]] bool any_pending(Match match) const;

    Log& log_;
    std::vector<Call> heap_;
    std::vector<Call> held_back_;
    std::uint64_t next_order_ = 0;
    std::size_t cancelled_ = 0;
};

}  // namespace engine
