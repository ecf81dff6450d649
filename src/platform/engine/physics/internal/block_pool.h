#pragma once

namespace engine::detail {

/// Whether the physics library's heap blocks come from the block pool: free lists kept per
/// size class, so the blocks of objects that come and go in play (a body's broad-phase proxy
/// and tree nodes when it turns from animated part to remains, contact and solver storage)
/// are reused instead of asked of the heap each time. Installed before `main`, so every block
/// the library frees came from the pool; not under AddressSanitizer, which checks the
/// library's blocks itself.
[[nodiscard]] bool physics_blocks_pooled();

}  // namespace engine::detail
