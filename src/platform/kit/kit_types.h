#pragma once

namespace kit {

/// Registers every component type of the character kit. Safe to call more than once.
void register_kit_types();

}  // namespace kit
