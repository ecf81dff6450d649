/*
 * Exercises library_alloc and library_free from the caller's side. One test frees a block and asks
 * for the same size and alignment again, to see which requests get the same address back. The
 * other keeps a growing set of blocks alive through rounds of allocating and freeing, then reads
 * their bytes back.
 */
#include "platform/engine/physics/internal/library_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace engine::detail {
namespace {

bool aligned(const void* p, std::size_t alignment) { return reinterpret_cast<std::uintptr_t>(p) % alignment == 0; }

TEST(LibraryMemory, BlocksAreAlignedUsableAndSmallOnesComeBackWhenFreed) {
    struct Case {
        std::size_t size;
        int alignment;
        bool kept;
    };
    // Only requests of at most kKeptBlockBytes with an alignment of 16 or less are expected back;
    // one byte more, or 64 bytes aligned to 64, promises nothing about the address. Zero bytes
    // must still give a non-null block.
    for (const Case& k : {Case{0, 16, true}, Case{1, 16, true}, Case{48, 16, true}, Case{100, 4, true},
                          Case{kKeptBlockBytes, 16, true}, Case{kKeptBlockBytes + 1, 16, false},
                          Case{64, 64, false}, Case{100000, 16, false}}) {
        SCOPED_TRACE(std::to_string(k.size) + " bytes aligned to " + std::to_string(k.alignment));
        void* a = library_alloc(k.size, k.alignment);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(aligned(a, static_cast<std::size_t>(std::max(k.alignment, 16))));
        std::memset(a, 0xab, k.size);  // the whole size is the caller's (the sanitizers check)
        library_free(a);
        void* b = library_alloc(k.size, k.alignment);
        if (k.kept) {
            EXPECT_EQ(b, a);  // the block just freed, from its size's list
        }
        library_free(b);
    }
    library_free(nullptr);
}

TEST(LibraryMemory, LiveBlocksNeverOverlapWhateverTheirSizes) {
    std::vector<std::pair<char*, std::size_t>> live;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size = 1; size < 2 * kKeptBlockBytes; size += 37) {
            auto* p = static_cast<char*>(library_alloc(size, 16));
            // Neighbouring sizes such as 1, 38 and 75 get different fill bytes, so a later block
            // that overlapped a live one would show in the final read.
            std::memset(p, static_cast<int>(size & 0xff), size);
            live.emplace_back(p, size);
        }
        // Free every other one, so the next round takes some from the lists.
        for (std::size_t i = 0; i < live.size(); i += 2) library_free(live[i].first);
        std::vector<std::pair<char*, std::size_t>> kept;
        for (std::size_t i = 1; i < live.size(); i += 2) kept.push_back(live[i]);
        live = kept;
    }
    for (const auto& [p, size] : live)
        for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(static_cast<unsigned char>(p[i]), size & 0xff);
    for (const auto& [p, size] : live) library_free(p);
}

}  // namespace
}  // namespace engine::detail
