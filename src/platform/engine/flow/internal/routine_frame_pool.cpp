#include "platform/engine/flow/internal/routine_frame_pool.h"

#include <sanitizer/asan_interface.h>

#include <cassert>
#include <new>

namespace engine {

namespace {

/// Where a pooled frame's free-list link sits: just past the largest frame its class holds,
/// so the sanitizer build can poison a whole idle frame while its leak checker, which skips
/// poisoned words, still follows the list.
void** link_of(void* frame, std::size_t frame_bytes) {
    return reinterpret_cast<void**>(static_cast<char*>(frame) + frame_bytes);
}

}  // namespace

RoutineFramePool& RoutineFramePool::frames() {
    // Never destroyed: engines and their routines may outlive any static destructor's turn.
    static RoutineFramePool* const pool = new RoutineFramePool;
    return *pool;
}

RoutineFramePool::~RoutineFramePool() {
    for (std::size_t cls = 0; cls < kClassCount; ++cls)
        while (void* frame = free_[cls]) {
            free_[cls] = *link_of(frame, class_bytes(cls));
            ASAN_UNPOISON_MEMORY_REGION(frame, class_bytes(cls));
            ::operator delete(frame);
        }
}

void* RoutineFramePool::take(std::size_t size) {
    assert(on_owner_thread() && "routines are created and destroyed on the engine's main thread only");
    last_taken_ = size;
    if (size > kLargestPooled) return ::operator new(size);
    const std::size_t cls = class_of(size);
    void* frame = free_[cls];
    if (frame) {
        free_[cls] = *link_of(frame, class_bytes(cls));
        --idle_;
        ASAN_UNPOISON_MEMORY_REGION(frame, size);
    } else {
        frame = ::operator new(block_bytes(cls));
        ++made_;
        ++held_[cls];
    }
    // The sanitizer build sees a pooled frame as an allocation of exactly `size` bytes.
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(frame) + size, block_bytes(cls) - size);
    return frame;
}

void RoutineFramePool::give_back(void* frame, std::size_t size) noexcept {
    assert(on_owner_thread() && "routines are created and destroyed on the engine's main thread only");
    if (size > kLargestPooled) return ::operator delete(frame);
    push_idle(frame, class_of(size));
}

void RoutineFramePool::reserve(std::size_t size, std::size_t count) {
    assert(on_owner_thread() && "routines are created and destroyed on the engine's main thread only");
    if (size > kLargestPooled) return;
    const std::size_t cls = class_of(size);
    for (; held_[cls] < count; ++held_[cls], ++made_) push_idle(::operator new(block_bytes(cls)), cls);
}

void RoutineFramePool::push_idle(void* frame, std::size_t cls) noexcept {
    void** link = link_of(frame, class_bytes(cls));
    ASAN_UNPOISON_MEMORY_REGION(link, sizeof(void*));
    *link = free_[cls];
    free_[cls] = frame;
    ++idle_;
    // Any later use of the frame before it is taken again is reported there.
    ASAN_POISON_MEMORY_REGION(frame, class_bytes(cls));
}

bool RoutineFramePool::on_owner_thread() {
    const std::thread::id me = std::this_thread::get_id();
    if (owner_ == std::thread::id{}) owner_ = me;
    return owner_ == me;
}

}  // namespace engine
