#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/core.h"

namespace sdk {

/// The analytics client of one engine (`engine.service<sdk::Analytics>()`): takes events
/// by name and hands each to its observer (the trace). Main thread.
class Analytics final : public engine::EngineService {
public:
    static constexpr engine::ServiceOrder kOrder = engine::ServiceOrder::Analytics;
    using Observer = std::function<void(std::string_view event)>;

    explicit Analytics(engine::Engine&) {}

    /// Records one event named `name`, with no parameters.
    void log_event(std::string_view name);
    /// Every event logged so far, oldest first.
    [[nodiscard]] const std::vector<std::string>& events() const { return events_; }
    void set_observer(Observer observer) { observer_ = std::move(observer); }

private:
    std::vector<std::string> events_;
    Observer observer_;
};

}  // namespace sdk
