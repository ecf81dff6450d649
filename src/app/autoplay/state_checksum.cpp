/*
 * Reduces the running game's state, or its store, to one 64-bit number, so that two runs can be
 * compared without keeping the state itself. The result depends on the order in which values are
 * fed in, so adding, dropping or reordering a field makes the checksums in existing replays
 * mismatch.
 */
#include "app/autoplay/state_checksum.h"

#include <bit>
#include <cstring>

namespace app {

namespace {

class Fnv {
public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash_ ^= p[i];
            hash_ *= 1099511628211ull;
        }
    }
    template <class T>
    void value(const T& v) {
        // Hashes raw memory, so T must have no padding, and floats match by bit pattern: 0.0 and
        // -0.0 differ.
        bytes(&v, sizeof v);
    }
    // The closing zero byte separates strings, so "ab", "c" and "a", "bc" are fed as different
    // bytes.
    void text(const std::string& s) { bytes(s.c_str(), s.size() + 1); }
    [[nodiscard]] std::uint64_t digest() const { return hash_; }

private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

}  // namespace

std::uint64_t state_checksum(engine::Engine& world) {
    Fnv h;
    h.value(world.scenes().active_index());
    h.value(world.time().frame_count());
    h.value(world.time().time());
    for (const engine::GameObject* o : world.objects()) {
        h.text(o->name());
        h.value(o->active_in_hierarchy());
        // An inactive object counts by name and flag alone, so its movement goes unnoticed.
        if (!o->active_in_hierarchy()) continue;
        const engine::vec3 p = o->transform().position();
        const engine::quat q = o->transform().rotation();
        h.value(p.x), h.value(p.y), h.value(p.z);
        h.value(q.w), h.value(q.x), h.value(q.y), h.value(q.z);
    }
    return h.digest();
}

std::uint64_t store_digest(const StoreContents& store) {
    Fnv h;
    for (const auto& [key, value] : store) {
        h.text(key);
        // The type index keeps an int 0 and a float 0.0 apart, whose bytes are the same.
        h.value(value.index());
        if (const int* i = std::get_if<int>(&value)) h.value(*i);
        else if (const float* f = std::get_if<float>(&value)) h.value(*f);
        else h.text(std::get<std::string>(value));
    }
    return h.digest();
}

StoreContents store_contents(engine::Engine& world) {
    StoreContents out;
    for (const auto& [key, value] : world.prefs().values()) out.emplace(key, value);
    return out;
}

}  // namespace app
