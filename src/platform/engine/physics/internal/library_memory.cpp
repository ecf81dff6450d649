#include "platform/engine/physics/internal/library_memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <LinearMath/btAlignedAllocator.h>

// GCC says it builds with AddressSanitizer by a macro, clang by a feature test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DINOHUNT_CLANG_ASAN 1
#endif
#endif

namespace engine::detail {

namespace {

// Each block starts with a header of this size, which keeps what follows 16-byte aligned.
constexpr std::size_t kHeader = 16;
constexpr std::size_t kClassBytes = 16;
constexpr std::size_t kClasses = kKeptBlockBytes / kClassBytes;
constexpr std::uint32_t kLarge = kClasses;

struct Header {
    void* raw;  // what the C heap returned
    std::uint32_t size_class;
};
static_assert(sizeof(Header) <= kHeader && alignof(std::max_align_t) >= kHeader);

struct FreeBlock {
    FreeBlock* next;
};

struct FreeLists {
    std::mutex mutex;
    std::array<FreeBlock*, kClasses> heads{};
};

// Never destroyed: the library may free blocks while the program exits.
FreeLists& lists() {
    static auto* kept = new FreeLists;
    return *kept;
}

Header& header_of(void* block) { return *reinterpret_cast<Header*>(static_cast<char*>(block) - kHeader); }

void* kept_block(std::uint32_t size_class) {
    FreeLists& l = lists();
    {
        const std::lock_guard lock(l.mutex);
        if (FreeBlock* b = l.heads[size_class]) {
            l.heads[size_class] = b->next;
            return b;
        }
    }
    void* raw = std::malloc(kHeader + (size_class + 1) * kClassBytes);
    if (!raw) return nullptr;
    void* block = static_cast<char*>(raw) + kHeader;
    header_of(block) = {raw, size_class};
    return block;
}

void* large_block(std::size_t size, std::size_t alignment) {
    void* raw = std::malloc(size + alignment + kHeader);
    if (!raw) return nullptr;
    const auto past_header = reinterpret_cast<std::uintptr_t>(raw) + kHeader;
    void* block = reinterpret_cast<void*>((past_header + alignment - 1) & ~(alignment - 1));
    header_of(block) = {raw, kLarge};
    return block;
}

void* alloc_hook(std::size_t size, int alignment) { return library_alloc(size, alignment); }
void free_hook(void* block) { library_free(block); }

}  // namespace

void* library_alloc(std::size_t size, int alignment) {
    const std::size_t align = alignment > 0 ? static_cast<std::size_t>(alignment) : 1;
    if (align <= kHeader && size <= kKeptBlockBytes)
        return kept_block(static_cast<std::uint32_t>(size == 0 ? 0 : (size - 1) / kClassBytes));
    return large_block(size, std::max(align, kHeader));
}

void library_free(void* block) {
    if (!block) return;
    const Header h = header_of(block);
    if (h.size_class == kLarge) {
        std::free(h.raw);
        return;
    }
    FreeLists& l = lists();
    const std::lock_guard lock(l.mutex);
    auto* b = static_cast<FreeBlock*>(block);
    b->next = l.heads[h.size_class];
    l.heads[h.size_class] = b;
}

void install_library_memory() {
#if defined(__SANITIZE_ADDRESS__) || defined(DINOHUNT_CLANG_ASAN)
    // Recycled blocks would hide a use after free inside the library from the sanitizer.
    return;
#endif
    static const bool installed = [] {
        btAlignedAllocSetCustomAligned(alloc_hook, free_hook);
        return true;
    }();
    (void)installed;
}

}  // namespace engine::detail
