#pragma once

// The SDK stand-ins' public face: the simulated ad networks (main, video, social) and the
// analytics and remote configuration clients.

#include "platform/sdk/ad_networks.h"
#include "platform/sdk/ad_types.h"
#include "platform/sdk/ad_units.h"
#include "platform/sdk/analytics.h"
#include "platform/sdk/remote_config.h"
