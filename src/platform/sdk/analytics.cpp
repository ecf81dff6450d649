#include "platform/sdk/analytics.h"

namespace sdk {

void Analytics::log_event(std::string_view name) {
    events_.emplace_back(name);
    if (observer_) observer_(name);
}

}  // namespace sdk
