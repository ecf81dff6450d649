/*
 * Plays a list of named clips as a bare clock: an index into the list, the seconds into the
 * current pass, and a queue of indices waiting their turn. Starting and stopping only set that
 * state, and advance() moves it on, choosing at the end of a pass between the queue, another pass
 * and a stop. Enabling registers the player with AnimationSystem and disabling removes it. Indices
 * rather than names are kept, so advance() checks them against the list before use.
 */
#include "platform/engine/animation/internal/clip_player.h"

#include "platform/engine/core/json.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/animation/internal/animation_system.h"
#include "platform/engine/core/internal/engine.h"

namespace engine {

namespace {
// Gives current_clip() something to refer to when nothing plays, since it returns a reference.
const std::string kNoClip;
}

void FieldTraits<PlayerClip>::to_json(const PlayerClip& clip, Json& out, const RefContext* ctx) {
    out = Json{{"name", clip.name}, {"length", clip.length}};
    FieldTraits<ClipWrap>::to_json(clip.wrap, out["wrap"], ctx);
}

void FieldTraits<PlayerClip>::from_json(PlayerClip& clip, const Json& j, RefContext* ctx) {
    // Parsing fills a local clip and assigns it last, so a throw leaves the caller's clip
    // untouched. Absent "length" and "wrap" keep their defaults of 1.0 and Once.
    if (!j.is_object()) detail::throw_type("a clip {\"name\", \"length\", \"wrap\"}", j);
    PlayerClip out;
    for (const auto& [key, value] : j.items()) {
        try {
            if (key == "name") {
                FieldTraits<std::string>::from_json(out.name, value, ctx);
            } else if (key == "length") {
                FieldTraits<double>::from_json(out.length, value, ctx);
                // Written as a negated test so that NaN is rejected along with zero and negatives.
                if (!(out.length > 0.0)) throw FieldError("expected seconds above 0, got " + value.dump());
            } else if (key == "wrap") {
                FieldTraits<ClipWrap>::from_json(out.wrap, value, ctx);
            } else {
                throw FieldError("unknown key (known: name, length, wrap)");
            }
        } catch (const FieldError& e) {
            // Puts the key in front, so an unknown "speed" reads "speed: unknown key (known:
            // ...)".
            throw FieldError(key + ": " + e.what());
        }
    }
    // Checked after the loop to catch a missing name as well as an empty one.
    if (out.name.empty()) throw FieldError("name: a clip needs a name");
    clip = std::move(out);
}

int ClipPlayer::find(std::string_view name) const {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

void ClipPlayer::warn_unknown(std::string_view name, const char* use) const {
    // The set is keyed by name alone, so a name reported by play() is not reported again by
    // clip_length().
    if (warned_.emplace(name).second)
        log().warning("ANIMATION: Animation on " + game_object().path() + ": " + use + "(\"" + std::string(name) +
                      "\") names no clip of this player");
}

void ClipPlayer::begin_clip(int index, double time) {
    playing_ = index;
    time_ = time;
}

bool ClipPlayer::play() {
    if (clip.empty()) {
        if (clips.empty()) return false;
        queue_.clear();
        begin_clip(0, 0.0);
        return true;
    }
    return play(clip);
}

bool ClipPlayer::play(std::string_view name) {
    const int index = find(name);
    if (index < 0) {
        warn_unknown(name, "play");
        return false;
    }
    queue_.clear();
    begin_clip(index, 0.0);
    return true;
}

bool ClipPlayer::play_queued(std::string_view name) {
    const int index = find(name);
    if (index < 0) {
        warn_unknown(name, "play_queued");
        return false;
    }
    // Once something plays, even a looping clip, the new one waits behind those already queued.
    if (is_playing()) queue_.push_back(index);
    else begin_clip(index, 0.0);
    return true;
}

void ClipPlayer::stop() {
    queue_.clear();
    playing_ = -1;
    time_ = 0.0;
}

bool ClipPlayer::is_playing(std::string_view name) const { return is_playing() && clips[playing_].name == name; }

double ClipPlayer::clip_length(std::string_view name) const {
    const int index = find(name);
    if (index < 0) {
        warn_unknown(name, "clip_length");
        return 0.0;
    }
    return clips[index].length;
}

const std::string& ClipPlayer::current_clip() const { return is_playing() ? clips[playing_].name : kNoClip; }

void ClipPlayer::advance(double delta) {
    // The list is scene data; if code shrank it under a playing clip, stop quietly.
    if (playing_ >= static_cast<int>(clips.size())) stop();
    if (!is_playing()) return;
    time_ += std::max(delta, 0.0);
    const PlayerClip& current = clips[playing_];
    if (time_ < current.length) return;
    // The queue is consulted before the wrap mode, so a queued clip ends a looping one at its next
    // pass end. The overshoot carries over: at 0.9 of a 1.0 second clip, a delta of 0.25 starts
    // the next at 0.15.
    if (!queue_.empty()) {
        const int next = queue_.front();
        queue_.pop_front();
        if (next < static_cast<int>(clips.size())) begin_clip(next, time_ - current.length);
        else stop();
    } else if (current.wrap == ClipWrap::Loop) {
        // The remainder keeps the phase even when a delta spans several passes: 1.25 on a 0.5
        // second clip becomes 0.25.
        time_ = std::fmod(time_, current.length);
    } else {
        stop();
    }
}

void ClipPlayer::on_enable() {
    engine().service<AnimationSystem>().add(*this);
    // With play_automatically off, re-enabling resumes the clip where disabling froze it, as
    // on_disable() leaves the clock alone.
    if (play_automatically) play();
}

void ClipPlayer::on_disable() { engine().service<AnimationSystem>().remove(*this); }

void ClipPlayer::describe(TypeBuilder<ClipPlayer>& type) {
    type.base<Behaviour>();
    type.field("clips", &ClipPlayer::clips);
    type.field("play_automatically", &ClipPlayer::play_automatically);
    type.field("clip", &ClipPlayer::clip);
}

}  // namespace engine
