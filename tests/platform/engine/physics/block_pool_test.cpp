#include "platform/engine/physics/internal/block_pool.h"

#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Every block the physics library asks for keeps its alignment and its whole size; a freed
// pooled block is handed out again for the next request of its size class.
TEST(PhysicsBlockPool, BlocksAreAlignedWholeAndReusedBySizeClass) {
    if (!engine::detail::physics_blocks_pooled()) GTEST_SKIP() << "the pool is off under AddressSanitizer";
    struct Case {
        std::size_t size;
        int alignment;
        bool pooled;
    };
    const Case cases[] = {{1, 16, true},     {32, 16, true},    {33, 16, true}, {1024, 16, true},
                          {1025, 16, false}, {64, 64, false},   {100, 128, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes aligned to " + std::to_string(c.alignment));
        void* first = btAlignedAlloc(c.size, c.alignment);
        ASSERT_NE(first, nullptr);
        const auto align = static_cast<std::uintptr_t>(std::max(c.alignment, 16));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % align, 0u);
        std::memset(first, 0xab, c.size);
        btAlignedFree(first);
        void* second = btAlignedAlloc(c.size, c.alignment);
        if (c.pooled) {
            EXPECT_EQ(second, first) << "the freed block comes back";
        }
        std::memset(second, 0xcd, c.size);
        btAlignedFree(second);
    }
    btAlignedFree(nullptr);  // freeing nothing is allowed, as with the heap
}

}  // namespace
