#pragma once

// The SDK stand-ins' public face: the simulated ad networks (main, video, social) and the
// analytics client.

#include "platform/sdk/ad_networks.h"
#include "platform/sdk/ad_types.h"
#include "platform/sdk/ad_units.h"
#include "platform/sdk/analytics.h"
