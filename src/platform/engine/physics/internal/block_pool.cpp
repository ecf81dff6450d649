#include "platform/engine/physics/internal/block_pool.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <LinearMath/btAlignedAllocator.h>

#if defined(__SANITIZE_ADDRESS__)
#define DINOHUNT_BLOCKS_UNPOOLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DINOHUNT_BLOCKS_UNPOOLED 1
#endif
#endif

namespace engine::detail {

namespace {

#if !defined(DINOHUNT_BLOCKS_UNPOOLED)

// Blocks up to this size are pooled, by steps of kStep; larger or over-aligned ones go to the
// heap as before.
constexpr std::size_t kStep = 32;
constexpr std::size_t kLargestPooled = 1024;
constexpr std::uint32_t kClasses = kLargestPooled / kStep;
constexpr std::uint32_t kFromHeap = kClasses;
constexpr std::uint32_t kMagic = 0x706f6f6cu;

/// Sits just before every block handed out, keeping the block 16-byte aligned.
struct alignas(16) Header {
    std::uint32_t magic;
    std::uint32_t size_class;  // kFromHeap for blocks the heap holds directly
    void* raw;                 // what the heap returned
};
static_assert(sizeof(Header) == 16);

/// A freed pooled block keeps the link to the next free one in its own bytes.
struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    std::mutex mutex;
    FreeBlock* free[kClasses] = {};
};

Pool& pool() {
    // Never destroyed: the library may free blocks while other static objects are torn down.
    static Pool* p = new Pool;
    return *p;
}

void* hand_out(void* raw, void* block, std::uint32_t size_class) {
    Header* h = static_cast<Header*>(block) - 1;
    h->magic = kMagic;
    h->size_class = size_class;
    h->raw = raw;
    return block;
}

void* allocate(std::size_t size, int alignment) {
    const auto align = static_cast<std::size_t>(alignment > 16 ? alignment : 16);
    if (align > 16 || size > kLargestPooled) {
        void* raw = std::malloc(size + align + sizeof(Header));
        if (!raw) return nullptr;
        const auto after_header = reinterpret_cast<std::uintptr_t>(raw) + sizeof(Header);
        void* block = reinterpret_cast<void*>((after_header + align - 1) & ~(align - 1));
        return hand_out(raw, block, kFromHeap);
    }
    const auto size_class = static_cast<std::uint32_t>(size == 0 ? 0 : (size - 1) / kStep);
    Pool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        if (FreeBlock* b = p.free[size_class]) {
            p.free[size_class] = b->next;
            return b;  // its header is still in place
        }
    }
    // malloc's blocks are 16-byte aligned, so the block after the header is too.
    void* raw = std::malloc((size_class + 1) * kStep + sizeof(Header));
    if (!raw) return nullptr;
    return hand_out(raw, static_cast<Header*>(raw) + 1, size_class);
}

void release(void* block) {
    if (!block) return;
    Header* h = static_cast<Header*>(block) - 1;
    assert(h->magic == kMagic && "physics block pool: a block it did not hand out");
    if (h->size_class == kFromHeap) {
        std::free(h->raw);
        return;
    }
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    auto* b = static_cast<FreeBlock*>(block);
    b->next = p.free[h->size_class];
    p.free[h->size_class] = b;
}

#endif

bool install() {
#if defined(DINOHUNT_BLOCKS_UNPOOLED)
    return false;
#else
    (void)pool();
    btAlignedAllocSetCustomAligned(&allocate, &release);
    return true;
#endif
}

// Before main, so no block the library frees predates the pool.
const bool g_pooled = install();

}  // namespace

bool physics_blocks_pooled() { return g_pooled; }

}  // namespace engine::detail
