#pragma once

// The system subsystem's public face: the prefs store, web downloads, URL opening, stop signals and system services.

#include "platform/engine/system/internal/prefs.h"
#include "platform/engine/system/internal/web.h"
#include "platform/engine/system/internal/url_opener.h"
#include "platform/engine/system/internal/stop_signals.h"
#include "platform/engine/system/internal/system_services.h"
