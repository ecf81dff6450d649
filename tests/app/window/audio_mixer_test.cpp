/*
 * Renders small hand-made clips through app::AudioMixer and compares single output samples with
 * values worked out by hand. A test builds a MixState, asks the mixer for blocks at absolute
 * sample positions and reads the interleaved stereo buffer. The mixer keeps a cursor for a voice
 * between calls, so blocks are requested in rising order, and a test that compares several
 * settings makes a fresh mixer for each.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/window/audio_mixer.h"
#include "platform/engine/audio/audio.h"

namespace {

// At 1000 samples a second one output frame lasts a millisecond, so a time in seconds reads
// directly as a frame number: 0.016 is frame 16.
constexpr int kRate = 1000;

/// A mono clip whose sample i is (i + 1) / 100, so every output value names its source sample.
std::shared_ptr<const engine::AudioClip> ramp(int frames, int rate = kRate) {
    std::vector<float> s(static_cast<std::size_t>(frames));
    // Counting from i + 1 keeps the first sample at 0.01, so a clip that has started can be told
    // from silence.
    for (int i = 0; i < frames; ++i) s[static_cast<std::size_t>(i)] = static_cast<float>(i + 1) / 100.0f;
    return std::make_shared<engine::AudioClip>(std::move(s), rate, 1);
}

engine::MixVoice voice(std::shared_ptr<const engine::AudioClip> clip, double anchor_time, float pitch = 1.0f) {
    engine::MixVoice v;
    // Voices from this helper share the id 7; a state that lists two of them must give one another
    // id, as the listener pause test does.
    v.id = 7;
    v.clip = std::move(clip);
    v.anchor_time = anchor_time;
    v.pitch = pitch;
    return v;
}

engine::MixState state_with(engine::MixVoice v) {
    engine::MixState s;
    s.voices.push_back(std::move(v));
    return s;
}

/// Mixes `frames` output frames from sample 0 in blocks of `block`, returning the left channel.
std::vector<float> left_channel(app::AudioMixer& mixer, const engine::MixState& state, int frames, int block) {
    std::vector<float> left;
    // Two floats a frame, left then right, which is why the left channel is read at i * 2.
    std::vector<float> buffer(static_cast<std::size_t>(block) * 2);
    for (int first = 0; first < frames; first += block) {
        // The last block may be short: 40 frames in blocks of 7 are five full blocks and one of 5.
        const int n = std::min(block, frames - first);
        mixer.mix(&state, first, buffer.data(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) left.push_back(buffer[static_cast<std::size_t>(i) * 2]);
    }
    return left;
}

TEST(AudioMixer, ScheduledStartLandsOnItsSampleWhateverTheBlockSize) {
    const auto state = state_with(voice(ramp(50), 0.013));  // sample 13 at 1000 Hz
    // The start at frame 13 falls in a different place for each size: alone in its block for 1,
    // last in the second block for 7, first in the second block for 13, and inside a single short
    // block for 64.
    for (int block : {1, 7, 13, 64}) {
        app::AudioMixer mixer(kRate);
        const auto left = left_channel(mixer, state, 40, block);
        for (int i = 0; i < 13; ++i) EXPECT_EQ(left[static_cast<std::size_t>(i)], 0.0f) << "block " << block << " sample " << i;
        for (int i = 13; i < 40; ++i)
            EXPECT_NEAR(left[static_cast<std::size_t>(i)], (i - 13 + 1) / 100.0f, 1e-6) << "block " << block << " sample " << i;
    }
}

TEST(AudioMixer, PitchAndClipRateSetTheStep) {
    struct Case {
        float pitch;
        int clip_rate;
        float step;
    };
    // The step is pitch × clip rate / output rate, so the third case gives 1 × 2000 / 1000 = 2.
    // The furthest position read is 19 × 2 = 38, well inside the 200-frame clip.
    for (const Case c : {Case{2.0f, kRate, 2.0f}, Case{0.5f, kRate, 0.5f}, Case{1.0f, 2 * kRate, 2.0f}}) {
        app::AudioMixer mixer(kRate);
        const auto left = left_channel(mixer, state_with(voice(ramp(200, c.clip_rate), 0.0, c.pitch)), 20, 8);
        // Linear interpolation between the ramp's samples: value at position p is (p + 1) / 100.
        for (int i = 0; i < 20; ++i)
            EXPECT_NEAR(left[static_cast<std::size_t>(i)], (i * c.step + 1.0f) / 100.0f, 1e-5)
                << "pitch " << c.pitch << " clip rate " << c.clip_rate << " sample " << i;
    }
}

TEST(AudioMixer, JoinsAVoiceAlreadyUnderWayFromItsAnchor) {
    app::AudioMixer mixer(kRate);
    engine::MixVoice v = voice(ramp(100), 0.0);
    v.anchor_offset = 0.010;  // the clip was 10 samples in at clock 0
    std::vector<float> out(8);
    const auto state = state_with(v);
    mixer.mix(&state, 5, out.data(), 4);  // first heard at sample 5: 15 samples in
    EXPECT_NEAR(out[0], 16 / 100.0f, 1e-6);
}

TEST(AudioMixer, AFinishedVoiceStaysSilentUntilANewRevision) {
    app::AudioMixer mixer(kRate);
    engine::MixState state = state_with(voice(ramp(4), 0.0));
    // The clip covers frames 0 to 3, so frame 4 is the first one past its end.
    auto left = left_channel(mixer, state, 8, 8);
    EXPECT_NEAR(left[3], 0.04f, 1e-6);
    EXPECT_EQ(left[4], 0.0f);
    std::vector<float> out(16);
    mixer.mix(&state, 8, out.data(), 8);  // still listed for a frame: must not restart
    for (float s : out) EXPECT_EQ(s, 0.0f);
    // The id stays the same; the higher revision is what lets the finished voice sound again. Its
    // new anchor, 0.016 s, is the first frame of the next block, so out[0] must be the clip's
    // first sample.
    state.voices[0].revision = 1;
    state.voices[0].anchor_time = 0.016;
    mixer.mix(&state, 16, out.data(), 8);
    EXPECT_NEAR(out[0], 0.01f, 1e-6) << "a new revision places the cursor from its anchor again";
}

TEST(AudioMixer, LoopingWrapsToTheClipStart) {
    app::AudioMixer mixer(kRate);
    engine::MixVoice v = voice(ramp(4), 0.0);
    v.loop = true;
    // Blocks of 3 against a loop of 4 make the wraps fall at different places: frame 4 is the
    // middle of the second block, frame 8 the end of the third.
    const auto left = left_channel(mixer, state_with(v), 10, 3);
    const std::vector<float> want{0.01f, 0.02f, 0.03f, 0.04f, 0.01f, 0.02f, 0.03f, 0.04f, 0.01f, 0.02f};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(left[i], want[i], 1e-6) << i;
}

TEST(AudioMixer, ListenerPauseHoldsVoicesExceptThoseThatIgnoreIt) {
    app::AudioMixer mixer(kRate);
    engine::MixState state = state_with(voice(ramp(100), 0.0));
    engine::MixVoice menu = voice(ramp(100), 0.0);
    menu.id = 8;
    menu.ignore_listener_pause = true;
    menu.volume = 2.0f;
    state.voices.push_back(menu);
    state.paused = true;
    state.master_volume = 0.5f;
    std::vector<float> out(8);
    mixer.mix(&state, 0, out.data(), 4);
    // If the paused voice were mixed too it would add 0.01 × 0.5, and out[0] would be 0.015.
    EXPECT_NEAR(out[0], 0.01f, 1e-6) << "only the menu voice (volume 2 × master 0.5) sounds";
    EXPECT_NEAR(out[2], 0.02f, 1e-6);
}

TEST(AudioMixer, SpatialVoicesPanToTheListenersSideAndFadeWithDistance) {
    struct Case {
        engine::vec3 position;
        float left, right;
    };
    // Listener at the origin looking along +z: +x is its right. min_distance 1.
    for (const Case c : {Case{{2.0f, 0.0f, 0.0f}, 0.0f, 0.5f}, Case{{-1.0f, 0.0f, 0.0f}, 1.0f, 0.0f},
                         Case{{0.0f, 0.0f, 4.0f}, 0.25f, 0.25f}}) {
        app::AudioMixer mixer(kRate);
        // A clip of constant 1.0 makes each output sample equal to that channel's gain. Expected
        // gains follow min_distance / distance: 1 / 2 at x = 2, and 1 / 4 on both sides for a
        // source 4 straight ahead.
        engine::MixVoice v = voice(std::make_shared<engine::AudioClip>(std::vector<float>(10, 1.0f), kRate, 1), 0.0);
        v.spatial_blend = 1.0f;
        v.position = c.position;
        engine::MixState state = state_with(v);
        state.has_listener = true;
        std::vector<float> out(2);
        mixer.mix(&state, 0, out.data(), 1);
        EXPECT_NEAR(out[0], c.left, 1e-5) << c.position.x << "," << c.position.z;
        EXPECT_NEAR(out[1], c.right, 1e-5) << c.position.x << "," << c.position.z;
    }
}

TEST(AudioMixer, ForgetsVoicesNoLongerListed) {
    app::AudioMixer mixer(kRate);
    const auto state = state_with(voice(ramp(100), 0.0));
    std::vector<float> out(8);
    mixer.mix(&state, 0, out.data(), 4);
    EXPECT_EQ(mixer.voices_tracked(), 1u);
    const engine::MixState empty;
    mixer.mix(&empty, 4, out.data(), 4);
    EXPECT_EQ(mixer.voices_tracked(), 0u);
    // The buffer still holds the first mix's output here, so zeros show that mixing an empty state
    // overwrites the buffer and does not leave or add to what was there.
    for (float s : out) EXPECT_EQ(s, 0.0f);
}

}  // namespace
