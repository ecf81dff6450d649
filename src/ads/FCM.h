#pragma once

#include "platform/engine.h"

/// A placeholder scene data may place; it has no fields and does nothing.
class FCM : public engine::Component {};
