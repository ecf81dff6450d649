#pragma once

#include <array>
#include <cstddef>
#include <thread>

namespace engine {

/// Memory for routine frames, recycled so that starting and ending routines in a steady
/// frame allocates nothing once the pool has warmed.
///
/// A frame's size is rounded up to a size class (a multiple of kClassBytes); each class keeps
/// a free list of the frames given back to it and hands the latest one out first. Frames
/// larger than the largest class come from the heap and go straight back to it. The free
/// lists keep their memory, so the pool holds as many frames of a class as were ever alive
/// at once.
///
/// Not thread-safe, on purpose: routines are created and destroyed on the engine's main
/// thread only. A pool belongs to the first thread that takes a frame from it, and debug
/// builds assert that every later call comes from that thread.
class RoutineFramePool {
public:
    static constexpr std::size_t kClassBytes = 64;
    static constexpr std::size_t kClassCount = 32;
    static constexpr std::size_t kLargestPooled = kClassBytes * kClassCount;

    /// The pool every routine frame comes from. It lives as long as the program, so a routine
    /// destroyed during static destruction can still give its frame back.
    static RoutineFramePool& frames();

    RoutineFramePool() = default;
    ~RoutineFramePool();
    RoutineFramePool(const RoutineFramePool&) = delete;
    RoutineFramePool& operator=(const RoutineFramePool&) = delete;

    [[nodiscard]] void* take(std::size_t size);
    /// `size` is the one the frame was taken with.
    void give_back(void* frame, std::size_t size) noexcept;

    /// Makes sure the pool holds `count` frames of `size`'s class, taken or idle, making the
    /// missing ones now: a caller that knows how many routines of one kind can be alive at
    /// once (one per live NPC, say) keeps their peak off the heap. Other routines of the class
    /// draw on the same frames. Frames above the largest class are not pooled.
    void reserve(std::size_t size, std::size_t count);
    /// Frames of `size`'s class the pool holds, taken or idle; 0 above the largest class.
    [[nodiscard]] std::size_t held(std::size_t size) const {
        return size > kLargestPooled ? 0 : held_[class_of(size)];
    }
    /// The size asked for by the latest take: read right after creating a routine, it tells
    /// how big that routine's frame is (for `reserve`).
    [[nodiscard]] std::size_t last_taken() const { return last_taken_; }

    /// Frames waiting in the free lists.
    [[nodiscard]] std::size_t idle() const { return idle_; }
    /// Pooled frames taken from the heap so far; it stops growing once the pool has warmed.
    [[nodiscard]] std::size_t made() const { return made_; }

private:
    [[nodiscard]] static std::size_t class_of(std::size_t size) {
        return size <= kClassBytes ? 0 : (size - 1) / kClassBytes;
    }
    [[nodiscard]] static std::size_t class_bytes(std::size_t cls) { return (cls + 1) * kClassBytes; }
    /// A pooled block: a frame of its class's size and the link of the free list after it.
    [[nodiscard]] static std::size_t block_bytes(std::size_t cls) { return class_bytes(cls) + sizeof(void*); }
    [[nodiscard]] bool on_owner_thread();
    /// Puts a frame of class `cls` at the head of its free list.
    void push_idle(void* frame, std::size_t cls) noexcept;

    /// The latest frame given back to each class; each idle frame links to the one before.
    std::array<void*, kClassCount> free_{};
    std::array<std::size_t, kClassCount> held_{};
    std::size_t idle_ = 0;
    std::size_t last_taken_ = 0;
    std::size_t made_ = 0;
    std::thread::id owner_;
};

}  // namespace engine
