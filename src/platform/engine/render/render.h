#pragma once

// The render subsystem's public face: cameras, materials, meshes, bodies drawn from their parts, lights, particles, trails, textures and render targets, render requests and noise volumes.

#include "platform/engine/render/internal/body_model.h"
#include "platform/engine/render/internal/camera.h"
#include "platform/engine/render/internal/graphics.h"
#include "platform/engine/render/internal/light.h"
#include "platform/engine/render/internal/material.h"
#include "platform/engine/render/internal/mesh_renderer.h"
#include "platform/engine/render/internal/noise_volume.h"
#include "platform/engine/render/internal/particle_system.h"
#include "platform/engine/render/internal/render_request.h"
#include "platform/engine/render/internal/render_texture.h"
#include "platform/engine/render/internal/scene_fog.h"
#include "platform/engine/render/internal/terrain_material.h"
#include "platform/engine/render/internal/texture.h"
#include "platform/engine/render/internal/trail_renderer.h"
