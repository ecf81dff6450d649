#include "platform/kit/npc_registry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine/core/core.h"
#include "platform/engine/flow/internal/routine_frame_pool.h"
#include "platform/kit/npc_brain.h"

namespace kit {

void NpcRegistry::add(NpcBrain& brain) {
    if (brain.registered_) return;
    brain.registered_ = true;
    brain.perception_phase_ = next_perception_phase();
    npcs_.push_back(&brain);
    make_attack_room();
}

void NpcRegistry::attack_frame_taken(std::size_t bytes) {
    if (bytes == attack_frame_bytes_) return;
    attack_frame_bytes_ = bytes;
    make_attack_room();
}

void NpcRegistry::make_attack_room() {
    engine_.routines().reserve(npcs_.size());
    if (attack_frame_bytes_ > 0) engine::RoutineFramePool::frames().reserve(attack_frame_bytes_, npcs_.size());
}

double NpcRegistry::next_perception_phase() {
    constexpr double kGoldenRatioFraction = 0.6180339887498949;
    const double phase = static_cast<double>(brains_added_) * kGoldenRatioFraction;
    ++brains_added_;
    return phase - std::floor(phase);
}

void NpcRegistry::remove(NpcBrain& brain) {
    if (!brain.registered_) return;
    brain.registered_ = false;
    std::erase(npcs_, &brain);
    // Only registered brains hold NPC targets (a brain drops its own when disabled), so this
    // reaches every brain hunting the leaving one; most are hunted by none and cost nothing.
    for (std::size_t i = 0; i < npcs_.size() && brain.hunters_ > 0; ++i) npcs_[i]->forget_target(brain);
}

bool NpcRegistry::contains(const NpcBrain& brain) const {
    return std::find(npcs_.begin(), npcs_.end(), &brain) != npcs_.end();
}

std::vector<NpcBrain*> NpcRegistry::by_faction(int faction) const {
    std::vector<NpcBrain*> out;
    for (NpcBrain* b : npcs_)
        if (b->faction == faction) out.push_back(b);
    return out;
}

std::size_t NpcRegistry::count_faction(int faction) const {
    return static_cast<std::size_t>(
        std::count_if(npcs_.begin(), npcs_.end(), [faction](const NpcBrain* b) { return b->faction == faction; }));
}

NpcBrain* NpcRegistry::nearest(const engine::vec3& point, float max_distance, std::optional<int> faction,
                               const NpcBrain* except) const {
    NpcBrain* best = nullptr;
    float best_d2 = max_distance * max_distance;
    for (NpcBrain* b : npcs_) {
        if (b == except || (faction && b->faction != *faction)) continue;
        const engine::vec3 d = b->transform().position() - point;
        const float d2 = glm::dot(d, d);
        if (d2 <= best_d2) {
            best_d2 = d2;
            best = b;
        }
    }
    return best;
}

void NpcRegistry::broadcast_shot(const engine::vec3& position, bool silenced) {
    if (silenced) return;
    // A brain that hears may start a routine that registers or removes others: copy first,
    // into a buffer kept at its size so a shot allocates nothing. The buffer is taken for the
    // broadcast, so a shot fired while brains react copies into a fresh one of its own.
    std::vector<NpcBrain*> listeners = std::move(listeners_);
    listeners.assign(npcs_.begin(), npcs_.end());
    // Destroys wait for the end of the frame, so every listener is still there to ask.
    for (NpcBrain* b : listeners)
        if (b->registered_) b->hear_shot(position, silenced);
    listeners_ = std::move(listeners);
}

engine::Transform* NpcRegistry::player() {
    const std::uint64_t frame = engine_.time().frame_count();
    if (player_frame_ == frame && (player_ || !had_player_)) return player_.get();
    engine::GameObject* found = engine_.find_with_tag("Player");
    player_ = found ? &found->transform() : nullptr;
    had_player_ = found != nullptr;
    player_frame_ = frame;
    return player_.get();
}

}  // namespace kit
