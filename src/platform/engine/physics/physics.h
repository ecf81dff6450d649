#pragma once

// The physics subsystem's public face: colliders, rigid bodies, contacts, casts and the character mover.

#include "platform/engine/physics/internal/physics.h"
#include "platform/engine/physics/internal/collider.h"
#include "platform/engine/physics/internal/rigid_body.h"
#include "platform/engine/physics/internal/collision.h"
#include "platform/engine/physics/internal/character_mover.h"
