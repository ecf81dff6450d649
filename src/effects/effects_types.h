#pragma once

/// Registers the scene-effect components with the type registry. Safe to call more than once.
void register_effects_types();
