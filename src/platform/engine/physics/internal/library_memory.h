#pragma once

#include <cstddef>

namespace engine::detail {

/// The physics library's heap: blocks of up to kKeptBlockBytes go back to free lists of their
/// size when freed and are handed out again, so objects coming, going and coming to rest (each
/// a broad-phase proxy and tree nodes made and freed) cost no heap call once the lists hold
/// what play needs. Larger blocks go to the C heap. Thread-safe; blocks are 16-byte aligned
/// or as asked. Installed once at start-up, before the library allocates anything.
inline constexpr std::size_t kKeptBlockBytes = 512;

[[nodiscard]] void* library_alloc(std::size_t size, int alignment);
void library_free(void* block);
/// Makes the library allocate through the two above (not under AddressSanitizer, which must
/// see every block); later calls do nothing.
void install_library_memory();

}  // namespace engine::detail
