/*
 * Builds the six animation clips of a creature from its bone description, by formula instead of
 * stored keys. Each motion function maps a bone's role and a clip time from 0 to 1 to a turn and
 * shift away from the rest pose. The clip builder samples that function for each bone and turns
 * the results into channels, adding the shift to the bone's rest place. Angles are in degrees
 * until they become quaternions, and shifts scale with the creature's hip height or lying height.
 */
#include "app/models/creature_clips.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace models {

namespace {

constexpr float kPi = 3.14159265358979f;
// Counts intervals, not keys: a channel gets 25 keys, so both time 0 and time 1 are sampled.
constexpr int kKeys = 24;

using engine::quat;

quat pitch(float degrees) { return glm::angleAxis(glm::radians(degrees), engine::kRight); }
quat yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), engine::kUp); }
quat roll(float degrees) { return glm::angleAxis(glm::radians(degrees), engine::kForward); }

// Eases from 0 to 1 between the edges and stays flat outside them. The edges must differ, as their
// distance is the divisor. With edges 0.25 and 0.45, x = 0.35 gives t = 0.5 and the result 0.5.
float smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

/// A bone's place at one moment of a clip, relative to its rest place.
struct Motion {
    vec3 offset{0.0f};
    quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// Degrees used when a bone's own swing is 0, so a swing of 0 in the description means the default,
// not a still bone.
float default_swing(const std::string& role) {
    if (role == "leg") return 25.0f;
    if (role == "knee") return 30.0f;
    if (role == "foot") return 20.0f;
    if (role == "arm") return 15.0f;
    if (role == "tail") return 8.0f;
    if (role == "wing") return 35.0f;
    if (role == "jaw") return 30.0f;
    return 5.0f;
}

// Holds the description by reference, so it must not outlive it.
struct Context {
    const ModelDescription& d;
    float hip_height = 1.0f;
};

// Mirrors left and right by the sign of x. A bone exactly on the centre line gets 0, which cancels
// a wing's roll.
float side_of(const BoneDescription& b) { return b.head.x < 0.0f ? -1.0f : (b.head.x > 0.0f ? 1.0f : 0.0f); }

// Shared by walk and run, with the amount scaling the angles and the bob but not the pace. The end
// pose meets the start only when strides_per_walk is a whole number.
Motion gait(const Context& c, const BoneDescription& b, float t, float amount) {
    const float swing = (b.swing != 0.0f ? b.swing : default_swing(b.role)) * amount;
    const float w = 2.0f * kPi * (c.d.strides_per_walk * t + b.phase);
    Motion m;
    if (b.role == "root") {
        // The doubled angle makes the body bob twice per stride, once for each step of a leg pair
        // half a stride apart.
        m.offset.y = 0.025f * c.hip_height * amount * std::cos(2.0f * w);
        m.rotation = roll(2.0f * amount * std::sin(w));
    } else if (b.role == "spine") {
        m.rotation = yaw(3.0f * amount * std::sin(w));
    } else if (b.role == "neck") {
        m.rotation = pitch(3.0f * amount * std::sin(2.0f * w));
    } else if (b.role == "head") {
        // Opposes the neck's pitch, so with equal phases a head parented to the neck stays level.
        m.rotation = pitch(-3.0f * amount * std::sin(2.0f * w));
    } else if (b.role == "tail") {
        m.rotation = yaw(swing * std::sin(w));
    } else if (b.role == "leg" || b.role == "arm") {
        m.rotation = pitch(swing * std::sin(w));
    } else if (b.role == "knee") {
        // Clamping the sine at zero lets the knee bend one way only; for the other part of the
        // stride it stays straight. The added 1.2 radians make it lead the leg's swing.
        m.rotation = pitch(-swing * std::max(0.0f, std::sin(w + 1.2f)));
    } else if (b.role == "foot") {
        m.rotation = pitch(swing * std::max(0.0f, std::sin(w + 2.0f)));
    } else if (b.role == "wing") {
        m.rotation = roll(side_of(b) * swing * std::sin(w));
    }
    return m;
}

// Each sine runs a whole number of cycles over the clip, so the last pose equals the first and the
// clip can loop.
Motion idle(const Context&, const BoneDescription& b, float t) {
    const float w = 2.0f * kPi * t;
    Motion m;
    if (b.role == "spine") m.rotation = pitch(1.0f * std::sin(w));
    if (b.role == "neck") m.rotation = yaw(6.0f * std::sin(w));
    if (b.role == "head") m.rotation = pitch(4.0f * std::sin(2.0f * w));
    if (b.role == "tail") m.rotation = yaw(4.0f * std::sin(w + b.phase * 2.0f * kPi));
    if (b.role == "wing") m.rotation = roll(side_of(b) * 8.0f * std::sin(w));
    return m;
}

Motion attack(const Context& c, const BoneDescription& b, float t) {
    // Rears back over the first quarter, strikes by the middle, recovers by the end.
    const float rear = smooth(0.0f, 0.25f, t) * (1.0f - smooth(0.25f, 0.45f, t));
    // Rises exactly while the rear fades, holds at 1 from 0.45 to 0.6, then eases out. At t = 0.35
    // both weights are 0.5.
    const float strike = smooth(0.25f, 0.45f, t) * (1.0f - smooth(0.6f, 1.0f, t));
    // The jaw is fully open from 0.35 to 0.42 and shut by 0.5, so it snaps closed while the strike
    // is still at full reach.
    const float jaw = smooth(0.15f, 0.35f, t) * (1.0f - smooth(0.42f, 0.5f, t));
    Motion m;
    if (b.role == "root") {
        m.offset.z = 0.12f * c.hip_height * (strike - 0.5f * rear);
        m.rotation = pitch(6.0f * strike - 4.0f * rear);
    } else if (b.role == "neck") {
        m.rotation = pitch(18.0f * strike - 20.0f * rear);
    } else if (b.role == "head") {
        m.rotation = pitch(15.0f * strike - 15.0f * rear);
    } else if (b.role == "jaw") {
        m.rotation = pitch((b.swing != 0.0f ? b.swing : default_swing("jaw")) * jaw);
    } else if (b.role == "arm") {
        m.rotation = pitch(-50.0f * strike);
    } else if (b.role == "tail") {
        m.rotation = pitch(-10.0f * strike);
    } else if (b.role == "wing") {
        m.rotation = roll(side_of(b) * 40.0f * (rear - strike));
    }
    return m;
}

Motion hit(const Context& c, const BoneDescription& b, float t) {
    // Peaks at t = 0.25, where the sine's angle is a quarter turn, and is back to practically zero
    // by 0.5. The rest of the clip holds the rest pose.
    const float flinch = std::sin(kPi * std::min(t * 2.0f, 1.0f)) * (1.0f - smooth(0.5f, 1.0f, t));
    Motion m;
    if (b.role == "root") {
        m.offset.z = -0.05f * c.hip_height * flinch;
        m.rotation = roll(5.0f * flinch);
    } else if (b.role == "spine") {
        m.rotation = pitch(-8.0f * flinch);
    } else if (b.role == "neck") {
        m.rotation = pitch(-14.0f * flinch);
    } else if (b.role == "head") {
        m.rotation = pitch(-12.0f * flinch) * yaw(10.0f * flinch);
    } else if (b.role == "jaw") {
        m.rotation = pitch(20.0f * flinch);
    } else if (b.role == "tail") {
        m.rotation = yaw(12.0f * flinch);
    }
    return m;
}

Motion death(const Context& c, const BoneDescription& b, float t) {
    // Staggers, then falls onto its left side and goes limp; still from 70 % on.
    const float fall = smooth(0.1f, 0.7f, t);
    const float slump = smooth(0.0f, 0.5f, t);
    Motion m;
    if (b.role == "root") {
        // Lowers a parentless root from its rest height to the lying height: 1.2 at rest and 0.3
        // lying give a shift of -0.9 from t = 0.7 on.
        m.offset.y = (c.d.lying_height - b.head.y) * smooth(0.2f, 0.7f, t);
        // The right factor applies first: the body pitches in its own frame, then the whole is
        // rolled over.
        m.rotation = roll(-88.0f * fall) * pitch(4.0f * slump);
    } else if (b.role == "neck") {
        m.rotation = pitch(15.0f * slump) * yaw(-20.0f * fall);
    } else if (b.role == "head") {
        m.rotation = pitch(10.0f * slump);
    } else if (b.role == "jaw") {
        m.rotation = pitch(18.0f * fall);
    } else if (b.role == "tail") {
        // Lying on its side the tail's yaw is a world pitch: it curls down onto the ground.
        m.rotation = yaw(-6.0f * fall);
    } else if (b.role == "leg" || b.role == "arm") {
        m.rotation = pitch((side_of(b) > 0.0f ? 25.0f : -15.0f) * fall);
    } else if (b.role == "knee") {
        m.rotation = pitch(-25.0f * fall);
    } else if (b.role == "wing") {
        m.rotation = roll(side_of(b) * -30.0f * fall);
    }
    return m;
}

// Samples the motion at evenly spaced times for each bone. Channels refer to bones by their index
// in the description, so the skeleton must keep that order.
engine::AnimationClip make_clip(const Context& c, const std::string& name,
                                const std::function<Motion(const BoneDescription&, float)>& motion) {
    engine::AnimationClip clip;
    clip.name = name;
    clip.duration = 1.0f;
    for (std::size_t i = 0; i < c.d.bones.size(); ++i) {
        const BoneDescription& b = c.d.bones[i];
        // Such a bone gets no channel at all, while a role the motion does not handle still gets
        // one that holds it at no rotation.
        if (b.role == "none") continue;
        engine::AnimationChannel rotation{static_cast<int>(i), engine::AnimationChannel::Path::Rotation, {}, {}};
        engine::AnimationChannel translation{static_cast<int>(i), engine::AnimationChannel::Path::Translation, {}, {}};
        const BoneDescription* parent = b.parent.empty() ? nullptr : &c.d.bones[static_cast<std::size_t>(c.d.bone_index(b.parent))];
        // Bone heads share one space, but a channel's translation is relative to the parent, so
        // the parent's head is subtracted. A named parent must be in the description.
        const vec3 rest = parent ? b.head - parent->head : b.head;
        for (int k = 0; k <= kKeys; ++k) {
            const float t = static_cast<float>(k) / kKeys;
            const Motion m = motion(b, t);
            rotation.times.push_back(t);
            // Keys store w last, whereas the quaternion constructor used for the default rotation
            // takes it first.
            rotation.values.emplace_back(m.rotation.x, m.rotation.y, m.rotation.z, m.rotation.w);
            translation.times.push_back(t);
            translation.values.emplace_back(rest + m.offset, 0.0f);
        }
        clip.channels.push_back(std::move(rotation));
        // Only the root's translation is kept; an offset set for another role would have no
        // effect.
        if (b.role == "root") clip.channels.push_back(std::move(translation));
    }
    return clip;
}

}  // namespace

std::vector<engine::AnimationClip> creature_clips(const ModelDescription& description) {
    if (description.bones.empty()) return {};
    // The first bone's height stands for the hips, so the root should come first. The floor of 0.1
    // keeps the body's shifts from vanishing or reversing when that bone sits at or below the
    // ground. The empty check above is what makes reading the first bone valid.
    Context c{description, std::max(description.bones.front().head.y, 0.1f)};
    std::vector<engine::AnimationClip> clips;
    clips.push_back(make_clip(c, "Idle", [&](const BoneDescription& b, float t) { return idle(c, b, t); }));
    clips.push_back(make_clip(c, "Walk", [&](const BoneDescription& b, float t) { return gait(c, b, t, 1.0f); }));
    // The same one-second gait with wider swings: a leg's default 25 degrees becomes 42.5.
    clips.push_back(make_clip(c, "Run", [&](const BoneDescription& b, float t) { return gait(c, b, t, 1.7f); }));
    clips.push_back(make_clip(c, "Attack", [&](const BoneDescription& b, float t) { return attack(c, b, t); }));
    clips.push_back(make_clip(c, "Hit", [&](const BoneDescription& b, float t) { return hit(c, b, t); }));
    clips.push_back(make_clip(c, "Die", [&](const BoneDescription& b, float t) { return death(c, b, t); }));
    return clips;
}

}  // namespace models
