#pragma once

// The navigation subsystem's public face: the navigation mesh, paths and crowd agents.

#include "platform/engine/navigation/internal/navigation.h"
#include "platform/engine/navigation/internal/nav_agent.h"
