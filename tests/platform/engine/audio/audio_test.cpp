/*
 * Steps a world's audio clock and checks what sources report and what a mixer would be handed,
 * without any sound device. Sources are placed on the clock by an anchor, a time paired with a
 * position in the clip, and most playback tests compare positions against that clock. The second
 * half covers the samples themselves: generated sounds against properties and stored references,
 * and clip files in a temporary data folder, with WAV images assembled byte by byte. Refused files
 * have to name themselves and the fault.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/assets/assets.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/audio/internal/synth.h"
#include "support/test_world.h"

namespace {

using engine::AudioClip;
using engine::AudioSource;
using engine::PlaybackState;

constexpr double kFrame = test::TestWorld::kFrame;

/// A silent clip at a low rate: playback tests need a length, not sound.
std::shared_ptr<AudioClip> clip_of(double seconds, const std::string& name = "clip") {
    // One sample a millisecond: 0.5 s becomes 500 zeros, which keeps the clips tiny and their
    // lengths easy to work out.
    constexpr int kRate = 1000;
    auto clip = std::make_shared<AudioClip>(std::vector<float>(static_cast<std::size_t>(seconds * kRate)), kRate);
    clip->set_name(name);
    return clip;
}

class AudioTest : public ::testing::Test {
protected:
    AudioTest() { engine::register_audio_types(); }

    // The component is added before it has a clip, so play_on_awake finds nothing to play and a
    // test has to call play() itself. The engine owns the object; the reference is good as long as
    // the object lives.
    AudioSource& source(const std::string& name, double clip_seconds, bool loop = false) {
        auto& s = e.create_object(name).add_component<AudioSource>();
        s.clip = clip_of(clip_seconds);
        s.loop = loop;
        return s;
    }
    // Time scale does not touch this clock, which is why expected positions are computed from it.
    [[nodiscard]] double now() { return e.time().audio_time(); }

    test::TestWorld world;
    // Both references are taken from the world, so it has to be declared before them.
    engine::Engine& e = world.engine();
    engine::Audio& audio = e.service<engine::Audio>();
};

// ---- playback on the audio clock ----------------------------------------------------------

struct LengthCase {
    float pitch;
    double time_scale;
};
// GoogleTest finds PrintTo by argument type and uses it to describe the case in its output.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << "pitch " << c.pitch << ", time scale " << c.time_scale; }

class NonLoopingPlayback : public AudioTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(NonLoopingPlayback, PlaysForLengthOverPitchOfUnscaledTime) {
    const auto [pitch, scale] = GetParam();
    e.time().set_scale(scale);
    AudioSource& s = source("gun", 0.5);
    s.pitch = pitch;
    const double start = now();
    s.play();
    // Pitch 2 halves the 0.5 s clip to 0.25 s and pitch 0.5 stretches it to 1 s. The time scale is
    // left out on purpose: at 0.25 the clip still lasts 0.5 s.
    const double lasts = 0.5 / pitch;

    // Stops two frames short of the end; the three frames further down then land one frame beyond
    // it.
    world.seconds(lasts - 2 * kFrame);
    EXPECT_TRUE(s.is_playing());
    // The position follows from the clock and the pitch, so the tolerance leaves no room for error
    // that builds up frame by frame.
    EXPECT_NEAR(s.time(), (now() - start) * pitch, 1e-9);
    world.seconds(3 * kFrame);
    EXPECT_FALSE(s.is_playing());
    EXPECT_EQ(s.state(), PlaybackState::Stopped);
    EXPECT_EQ(s.time(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Pitches, NonLoopingPlayback,
                         ::testing::Values(LengthCase{1.0f, 1.0}, LengthCase{2.0f, 1.0}, LengthCase{0.5f, 1.0},
                                           LengthCase{1.0f, 0.25}));

TEST_F(AudioTest, ALoopingClipNeverEndsAndWrapsItsTime) {
    AudioSource& s = source("wind", 0.3, true);
    const double start = now();
    s.play();
    world.seconds(2.0);
    EXPECT_TRUE(s.is_playing());
    // Two seconds are six passes of 0.3 s and 0.2 s more, so the position comes out near 0.2.
    EXPECT_NEAR(s.time(), std::fmod(now() - start, 0.3), 1e-9);
    EXPECT_LT(s.time(), 0.3);
}

struct ScheduleCase {
    const char* name;
    double ahead;  // seconds from now; negative is already past
};
void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class ScheduledStart : public AudioTest, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(ScheduledStart, BeginsExactlyAtItsAudioClockTime) {
    AudioSource& s = source("music", 5.0);
    s.pitch = 1.5f;
    world.frames(3);
    const double at = now() + GetParam().ahead;
    s.play_scheduled(at);
    EXPECT_TRUE(s.is_playing()) << "a scheduled source counts as playing";

    bool started = false;
    for (int i = 0; i < 40; ++i) {
        world.frames(1);
        if (now() < at) {
            // Once the start has been seen, the clock must not fall behind it again.
            ASSERT_FALSE(started);
            EXPECT_EQ(s.state(), PlaybackState::Scheduled) << "at " << now();
            EXPECT_EQ(s.time(), 0.0);
        } else {
            started = true;
            EXPECT_EQ(s.state(), PlaybackState::Playing) << "at " << now();
            // Counted from the scheduled time, not from the call. With a start 0.1 s in the past,
            // the source is already more than 0.15 s into the clip at the first check.
            EXPECT_NEAR(s.time(), (now() - at) * 1.5, 1e-9);
        }
        EXPECT_TRUE(s.is_playing());
    }
    // Without this, a loop too short to reach the start would pass having checked the waiting
    // state alone.
    EXPECT_TRUE(started);
    // The mixer is handed the start itself, not the frame that noticed it.
    const engine::MixState mix = audio.build_mix_state();
    ASSERT_EQ(mix.voices.size(), 1u);
    // Compared exactly: the anchor is the requested time itself, even when it falls between two
    // frames.
    EXPECT_EQ(mix.voices[0].anchor_time, at);
    EXPECT_EQ(mix.voices[0].anchor_offset, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Times, ScheduledStart,
                         ::testing::Values(ScheduleCase{"Ahead", 0.255}, ScheduleCase{"AlreadyPast", -0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTest, AOneShotPlaysOverTheClipWithoutInterruptingIt) {
    AudioSource& s = source("rifle", 2.0, true);
    s.volume = 0.8f;
    s.play();
    world.seconds(0.2);
    const double before = s.time();
    // Kept to show that the one-shot gets a voice of its own and leaves this one in place.
    const auto main_voice = audio.build_mix_state().voices.at(0).id;

    s.play_one_shot(clip_of(0.1, "shot"), 0.5f);
    world.frames(1);
    // The looping clip has moved on by the one frame stepped and nothing else.
    EXPECT_NEAR(s.time(), before + kFrame, 1e-9);
    EXPECT_EQ(s.one_shots_playing(), 1u);
    const engine::MixState mix = audio.build_mix_state();
    ASSERT_EQ(mix.voices.size(), 2u);
    EXPECT_EQ(mix.voices[0].id, main_voice);
    EXPECT_NE(mix.voices[1].id, main_voice);
    // The one-shot's own level multiplies the source's volume: 0.5 times 0.8 is 0.4.
    EXPECT_FLOAT_EQ(mix.voices[1].volume, 0.4f);
    // The source loops, but its one-shots do not take that over; otherwise the count below would
    // not return to 0.
    EXPECT_FALSE(mix.voices[1].loop);

    world.seconds(0.15);
    EXPECT_EQ(s.one_shots_playing(), 0u);
    EXPECT_TRUE(s.is_playing());
    EXPECT_NEAR(s.time(), before + kFrame + 0.15, kFrame);

    s.play_one_shot(clip_of(1.0, "shot"));
    // Stopping ends the one-shots along with the clip, although this one has a full second left.
    s.stop();
    EXPECT_EQ(s.one_shots_playing(), 0u);
    EXPECT_FALSE(s.is_playing());
}

struct SwitchOffCase {
    const char* name;
    // Plain function pointers, which lambdas without captures convert to.
    void (*off)(AudioSource&);
    void (*on)(AudioSource&);
};
void PrintTo(const SwitchOffCase& c, std::ostream* os) { *os << c.name; }

class SwitchedOffSource : public AudioTest, public ::testing::WithParamInterface<SwitchOffCase> {};

TEST_P(SwitchedOffSource, StopsAndPlaysOnAwakeWhenBack) {
    AudioSource& s = source("ambience", 3.0, true);
    s.play();
    // Longer than the half second played below, so it is still sounding when the source is
    // switched off.
    s.play_one_shot(clip_of(1.0));
    world.seconds(0.5);

    GetParam().off(s);
    EXPECT_FALSE(s.is_playing());
    EXPECT_EQ(s.one_shots_playing(), 0u);
    EXPECT_TRUE(audio.active_sources().empty());
    // Remembers the length of the log, so that the search further down looks only at lines written
    // from here on.
    const std::size_t lines = world.log().lines().size();
    // Playing a switched-off source is refused with a log line, and the request is not kept for
    // later.
    s.play();
    EXPECT_FALSE(s.is_playing());
    EXPECT_TRUE(world.log().contains("AUDIO: cannot play", lines));

    GetParam().on(s);  // play_on_awake is on by default
    EXPECT_TRUE(s.is_playing());
    // Coming back starts the clip afresh; resuming would give the half second already played.
    EXPECT_EQ(s.time(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SwitchedOffSource,
    ::testing::Values(SwitchOffCase{"Component", [](AudioSource& s) { s.set_enabled(false); },
                                    [](AudioSource& s) { s.set_enabled(true); }},
                      SwitchOffCase{"Object", [](AudioSource& s) { s.game_object().set_active(false); },
                                    [](AudioSource& s) { s.game_object().set_active(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTest, ACopyOfASourceWithPlayOnAwakeStartsPlaying) {
    AudioSource& original = source("roar", 1.0);
    original.volume = 0.3f;
    // The original has its clip by now, so the copy wakes with something to play, unlike the
    // original when its component was added.
    engine::GameObject& copy = e.instantiate(original.game_object());
    auto* s = copy.get_component<AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->is_playing());
    // The pointers match: copy and original share one clip.
    EXPECT_EQ(s->clip, original.clip);
    EXPECT_FALSE(original.is_playing()) << "added in code before it had a clip";
}

TEST_F(AudioTest, TheListenerPauseHoldsSourcesExceptThoseThatIgnoreIt) {
    auto& listener = e.create_object("camera").add_component<engine::AudioListener>();
    AudioSource& game = source("game", 10.0);
    AudioSource& menu = source("menu", 10.0);
    menu.ignore_listener_pause = true;
    game.play();
    menu.play();
    world.seconds(0.5);
    const double held = game.time();

    // Calls the listener's method by its name, and the effect shows on the audio service as a
    // whole.
    ASSERT_TRUE(e.call(listener, "pause_all", true));
    EXPECT_TRUE(audio.all_paused());
    world.seconds(1.0);
    EXPECT_DOUBLE_EQ(game.time(), held);
    // A source held by the pause still counts as playing, so code that waits for is_playing() to
    // turn false does not take a pause for the end.
    EXPECT_TRUE(game.is_playing());
    EXPECT_NEAR(menu.time(), held + 1.0, kFrame);
    const auto paused_revision = audio.build_mix_state().voices.at(0).revision;

    audio.pause_all(false);
    const engine::MixVoice resumed = audio.build_mix_state().voices.at(0);
    EXPECT_GT(resumed.revision, paused_revision) << "the mixer must re-place its cursor";
    // The anchor moves to the present with the held position. Had the old one stayed, the paused
    // second would count as played and the clip would jump ahead by it.
    EXPECT_DOUBLE_EQ(resumed.anchor_offset, held);
    EXPECT_DOUBLE_EQ(resumed.anchor_time, now());
    world.seconds(0.5);
    EXPECT_NEAR(game.time(), held + 0.5, kFrame);
}

// ---- the positional sound player -----------------------------------------------------------

TEST_F(AudioTest, APositionalSoundsObjectIsGoneOnceItsClipHasPlayed) {
    AudioSource* s = audio.play_clip_at_point(clip_of(0.4, "shot"), {3.0f, 0.0f, 7.0f}, {.volume = 0.7f, .pitch = 2.0f});
    ASSERT_NE(s, nullptr);
    // The name is copied because the object, and the source with it, is gone by the end of the
    // test; `s` must not be used after that.
    const std::string name = s->game_object().name();
    EXPECT_EQ(s->transform().position(), engine::vec3(3.0f, 0.0f, 7.0f));
    EXPECT_TRUE(s->is_playing());

    world.seconds(0.2 - 2 * kFrame);  // the clip lasts 0.4 / 2
    EXPECT_NE(e.find(name), nullptr);
    // Two frames short and then three more end one frame past the clip's 0.2 s.
    world.seconds(3 * kFrame);
    EXPECT_EQ(e.find(name), nullptr);
    EXPECT_TRUE(audio.active_sources().empty());
}

TEST_F(AudioTest, APositionalSoundWaitsOutTheListenerPause) {
    audio.pause_all(true);
    AudioSource* s = audio.play_clip_at_point(clip_of(0.3, "roar"), {});
    ASSERT_NE(s, nullptr);
    const std::string name = s->game_object().name();
    // More than three times the clip's length, yet the object stays: its life is measured by
    // playback, and playback is held.
    world.seconds(1.0);
    EXPECT_NE(e.find(name), nullptr);
    audio.pause_all(false);
    world.seconds(0.3 + 2 * kFrame);
    EXPECT_EQ(e.find(name), nullptr);

    // A missing clip gives a null result and a log line, so callers have to check the pointer.
    EXPECT_EQ(audio.play_clip_at_point(nullptr, {}), nullptr);
    EXPECT_TRUE(world.log().contains("AUDIO: play_clip_at_point without a clip"));
}

// ---- the hand-over to a mixer ---------------------------------------------------------------

TEST_F(AudioTest, AnAttachedOutputIsHandedEveryLevelAndPoseEachFrame) {
    AudioSource& s = source("dino", 2.0, true);
    s.play();
    world.frames(1);
    // Until an output is attached no snapshot is published, and callers get null.
    // build_mix_state(), used by the tests above, works regardless.
    EXPECT_EQ(audio.mix_state(), nullptr) << "headless runs publish nothing";

    auto& ears = e.create_object("ears");
    ears.transform().set_position({1.0f, 2.0f, 3.0f});
    ears.transform().set_euler_angles({0.0f, 90.0f, 0.0f});
    ears.add_component<engine::AudioListener>();
    // A second listener is reported, and the pose checked below is still that of the first.
    e.create_object("second ears").add_component<engine::AudioListener>();
    EXPECT_TRUE(world.log().contains("more than one audio listener"));

    s.transform().set_position({4.0f, 5.0f, 6.0f});
    s.volume = 0.5f;
    s.mute = true;
    s.pitch = 1.25f;
    s.stereo_pan = -0.5f;
    s.spatial_blend = 1.0f;
    s.min_distance = 2.0f;
    s.max_distance = 50.0f;
    audio.set_master_volume(1.5f);
    audio.attach_output();
    world.frames(1);

    const auto mix = audio.mix_state();
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->frame, e.time().frame_count());
    // The 1.5 set above is clamped to 1.
    EXPECT_FLOAT_EQ(mix->master_volume, 1.0f);
    EXPECT_TRUE(mix->has_listener);
    EXPECT_EQ(mix->listener_position, engine::vec3(1.0f, 2.0f, 3.0f));
    // For unit quaternions a dot product of 1 means the same rotation.
    EXPECT_NEAR(glm::dot(mix->listener_rotation, ears.transform().rotation()), 1.0f, 1e-6f);
    ASSERT_EQ(mix->voices.size(), 1u);
    // Refers into the snapshot that `mix` holds. The checks at the end compare newer snapshots
    // with it, so a published one has to stay as it was.
    const engine::MixVoice& v = mix->voices[0];
    EXPECT_EQ(v.clip, s.clip);
    // The muted voice stays in the list at level 0 rather than being dropped, so its place in the
    // clip is kept; pausing, further down, does remove it.
    EXPECT_EQ(v.volume, 0.0f) << "mute is folded into the level";
    EXPECT_EQ(v.pitch, 1.25f);
    EXPECT_EQ(v.stereo_pan, -0.5f);
    EXPECT_EQ(v.spatial_blend, 1.0f);
    EXPECT_EQ(v.position, engine::vec3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(v.min_distance, 2.0f);
    EXPECT_EQ(v.max_distance, 50.0f);
    EXPECT_TRUE(v.loop);

    s.pause();
    world.frames(1);
    EXPECT_TRUE(audio.mix_state()->voices.empty());
    s.unpause();
    world.frames(1);
    ASSERT_EQ(audio.mix_state()->voices.size(), 1u);
    EXPECT_EQ(audio.mix_state()->voices[0].id, v.id);
    // After the pause the id is the same and the revision higher, which tells a mixer that it
    // knows this voice but has to place it again.
    EXPECT_GT(audio.mix_state()->voices[0].revision, v.revision);
}

// ---- clips ---------------------------------------------------------------------------------

class Synth : public ::testing::TestWithParam<engine::SynthKind> {};

TEST_P(Synth, IsDeterministicOfTheAskedLengthAndAudible) {
    engine::SynthParams p = engine::synth_defaults(GetParam());
    p.length = 0.5;
    p.sample_rate = 22050;
    const std::vector<float> a = engine::synthesise(GetParam(), p);
    // 0.5 s at 22050 samples a second.
    EXPECT_EQ(a.size(), 11025u);
    // Exact equality: the same parameters, seed included, have to give the same samples bit for
    // bit.
    EXPECT_EQ(a, engine::synthesise(GetParam(), p));
    double energy = 0.0;
    float peak = 0.0f;
    for (float x : a) {
        energy += double(x) * x;
        peak = std::max(peak, std::abs(x));
    }
    EXPECT_GT(std::sqrt(energy / a.size()), 0.01) << "silent";
    // The loudest sample sits at the asked volume, so `volume` sets the peak and not the average
    // level.
    EXPECT_NEAR(peak, p.volume, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Synth, ::testing::ValuesIn(engine::kSynthKinds), [](const auto& info) {
    return std::string(engine::synth_kind_name(info.param));
});

TEST(SynthSeed, ChangesTheNoiseAndNothingElse) {
    engine::SynthParams p = engine::synth_defaults(engine::SynthKind::Gunshot);
    const auto first = engine::synthesise(engine::SynthKind::Gunshot, p);
    p.seed = 2;
    const auto second = engine::synthesise(engine::SynthKind::Gunshot, p);
    // The seed must not change the length, so clips made with different seeds stay interchangeable
    // in timing.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
}

/// Samples the generators made when every frame called the library's sin and exp: the
/// cheaper arithmetic they use now must give the same sound.
struct Reference {
    const char* name;
    engine::SynthKind kind;
    double length;  // 0: the generator's own
    int sample_rate;
    double frequency;  // 0: the generator's own
    // Single points catch a shift in phase or shape that an overall level would hide; the rms
    // covers the stretches between them.
    std::array<float, 6> samples;  // at 1/7, 2/7, ... 6/7 of the clip
    double rms;
};

std::ostream& operator<<(std::ostream& os, const Reference& r) { return os << r.name; }

class SynthReference : public ::testing::TestWithParam<Reference> {};

TEST_P(SynthReference, SoundsTheSameToAHundredThousandthOfFullScale) {
    const Reference& r = GetParam();
    engine::SynthParams p = engine::synth_defaults(r.kind);
    if (r.length > 0.0) p.length = r.length;
    if (r.frequency > 0.0) p.frequency = r.frequency;
    p.sample_rate = r.sample_rate;
    const std::vector<float> out = engine::synthesise(r.kind, p);
    // Multiplying before dividing keeps the points evenly spread: 700 samples give 100, 200 and so
    // on to 600. The largest factor is 6/7, so the index stays inside any clip that is not empty.
    for (std::size_t j = 0; j < r.samples.size(); ++j)
        EXPECT_NEAR(out[out.size() * (j + 1) / 7], r.samples[j], 1e-5) << "sample " << j + 1 << "/7";
    double energy = 0.0;
    for (float x : out) energy += double(x) * x;
    EXPECT_NEAR(std::sqrt(energy / out.size()), r.rms, 1e-5);
}

// The first ten rows use each generator's own length and frequency at 22050 Hz; the others vary
// rate, length or frequency. A deliberate change to a generator's sound needs new numbers here.
INSTANTIATE_TEST_SUITE_P(Clips, SynthReference, ::testing::ValuesIn(std::vector<Reference>{
    {"gunshot", engine::SynthKind::Gunshot, 0, 22050, 0, {-0.0625147f, -0.0720856f, -0.0010480f, 0.0282035f, -0.0197628f, 0.0174438f}, 0.1341642},
    {"click", engine::SynthKind::Click, 0, 22050, 0, {0.0960190f, -0.0075143f, 0.6760608f, -0.0198370f, 0.0034176f, 0.0002226f}, 0.0964005},
    {"thud", engine::SynthKind::Thud, 0, 22050, 0, {0.2702664f, -0.0648845f, -0.0741562f, -0.0350197f, -0.0175980f, -0.0090404f}, 0.1394713},
    {"roar", engine::SynthKind::Roar, 0, 22050, 0, {-0.0428088f, 0.8421623f, 0.2772020f, -0.0064057f, 0.1882277f, 0.0186603f}, 0.2197854},
    {"wind", engine::SynthKind::Wind, 0, 22050, 0, {0.3043006f, -0.0079099f, -0.0588094f, 0.0092458f, 0.0410100f, -0.0013220f}, 0.0817092},
    {"birds", engine::SynthKind::Birds, 0, 22050, 0, {0.0702597f, 0.0000000f, 0.0000000f, -0.4193293f, 0.0000000f, 0.0000000f}, 0.1258383},
    {"sting_win", engine::SynthKind::StingWin, 0, 22050, 0, {0.0336693f, -0.1321181f, 0.0364771f, -0.1004637f, -0.0259050f, 0.0203099f}, 0.1527133},
    {"sting_fail", engine::SynthKind::StingFail, 0, 22050, 0, {-0.1813519f, 0.1453780f, 0.0941471f, -0.0317930f, -0.2344496f, -0.1545573f}, 0.2531238},
    {"tone", engine::SynthKind::Tone, 0, 22050, 0, {-0.6254653f, -0.7799425f, -0.3471071f, 0.3471071f, 0.7799425f, 0.6254653f}, 0.5643565},
    {"noise", engine::SynthKind::Noise, 0, 22050, 0, {-0.1395698f, 0.5217584f, -0.5788360f, -0.0002391f, 0.1227885f, -0.0228596f}, 0.4390319},
    // Low rates and short clips, where the filters' cut-offs move fastest from frame to frame.
    {"gunshot_8k", engine::SynthKind::Gunshot, 0.5, 8000, 0, {0.4758770f, 0.0735981f, 0.1311634f, 0.0781606f, 0.0096571f, -0.0288118f}, 0.1732030},
    {"short_bright_wind_8k", engine::SynthKind::Wind, 0.05, 8000, 1600, {0.1146588f, -0.2541451f, 0.1174029f, -0.0286990f, -0.2831720f, 0.0090066f}, 0.1645878},
    {"roar_48k", engine::SynthKind::Roar, 2, 48000, 0, {-0.1237294f, 0.5562155f, 0.3559730f, -0.0250039f, 0.1175001f, 0.0556438f}, 0.2143416},
}), [](const auto& info) { return std::string(info.param.name); });

/// Level of one second of the clip, and how often it crosses zero.
struct Second {
    double rms = 0.0;
    int crossings = 0;
};

// Reads one sample past the second to compare signs across its end, so the clip has to run at
// least one sample longer. Second 98 of a 100 s clip leaves room.
Second second_of(const std::vector<float>& out, int rate, int second) {
    Second s;
    const std::size_t first = static_cast<std::size_t>(second) * rate;
    for (std::size_t i = first; i < first + rate; ++i) {
        s.rms += double(out[i]) * out[i];
        // Zero counts as positive, so a sample of exactly 0 between two signs makes one crossing,
        // not two.
        if ((out[i] < 0.0f) != (out[i + 1] < 0.0f)) ++s.crossings;
    }
    s.rms = std::sqrt(s.rms / rate);
    return s;
}

TEST(SynthTone, KeepsItsPitchAndFallsTrueOverLongClips) {
    engine::SynthParams p = engine::synth_defaults(engine::SynthKind::Tone);
    p.length = 100.0;
    p.sample_rate = 8000;
    // 997 shares no factor with the rate of 8000, so within a second no sample falls on the same
    // phase twice, and an error in pitch cannot hide in a short repeating pattern.
    p.frequency = 997.0;
    p.decay = 0.02;
    const std::vector<float> out = engine::synthesise(engine::SynthKind::Tone, p);
    const Second early = second_of(out, p.sample_rate, 1);
    const Second late = second_of(out, p.sample_rate, 98);
    // A sine crosses zero twice a cycle, 1994 times here; one more or less depends on where the
    // window cuts it.
    EXPECT_NEAR(early.crossings, 2 * 997, 1);
    EXPECT_NEAR(late.crossings, 2 * 997, 1);
    // The two windows lie 97 s apart, so the level should fall by exp(-0.02 * 97), to about 0.144
    // of the early one.
    EXPECT_NEAR(late.rms / early.rms, std::exp(-p.decay * 97.0), 1e-6);
}

/// Hand-made WAV images, so the reader is checked against the format, not against itself.
namespace wav {

// WAV numbers are little-endian, so the low byte goes first whatever the machine's own order.
void put16(std::string& s, std::uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
// The low half goes first: 0x12345678 is written as 78 56 34 12.
void put32(std::string& s, std::uint32_t v) {
    put16(s, std::uint16_t(v & 0xFFFF));
    put16(s, std::uint16_t(v >> 16));
}
// A non-zero `claimed` replaces the true size in the header, which lets a test write a chunk that
// lies about its length.
std::string chunk(const char* id, const std::string& body, std::uint32_t claimed = 0) {
    std::string s(id, 4);
    put32(s, claimed ? claimed : std::uint32_t(body.size()));
    s += body;
    // Chunks start on even offsets. The padding byte is not part of the stated size: "abc" says 3
    // but takes up 4.
    if (body.size() % 2) s.push_back('\0');
    return s;
}
// Tag 1 is integer PCM and tag 3 is floating point. The two derived fields are bytes per second
// and bytes per frame: 16-bit stereo at 22050 Hz gives 88200 and 4.
std::string fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    std::string b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, std::uint16_t(channels * bits / 8));
    put16(b, bits);
    return chunk("fmt ", b);
}
std::string riff(const std::string& chunks, const char* form = "WAVE") {
    std::string s = "RIFF";
    // The size covers the four letters of the form and the chunks, but not "RIFF" or the size
    // field itself.
    put32(s, std::uint32_t(4 + chunks.size()));
    return s + form + chunks;
}
std::string pcm16(std::initializer_list<std::int16_t> values) {
    std::string s;
    // The cast keeps the bit pattern: -32768 becomes 0x8000 and is written as 00 80.
    for (auto v : values) put16(s, std::uint16_t(v));
    return s;
}
std::string float32(std::initializer_list<float> values) {
    std::string s;
    for (float v : values) {
        std::uint32_t bits;
        // Copies the bits of the float unchanged; converting the value would turn 0.25 into 0.
        std::memcpy(&bits, &v, 4);
        put32(s, bits);
    }
    return s;
}

}  // namespace wav

class ClipData : public AudioTest {
protected:
    ClipData() { library.set_data_dir(data.string()); }
    void write(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the library reads it.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    void clip_file(const std::string& name, const std::string& json) {
        write(data / "assets/clips" / (name + ".json"), json);
    }
    /// The error loading the clip gives, or "" when it loads.
    std::string load_error(const std::string& name) {
        // Only an AssetError becomes text; another exception escapes and fails the test.
        try {
            (void)library.get<AudioClip>(name);
        } catch (const engine::AssetError& error) {
            return error.what();
        }
        return "";
    }

    // Lies inside the world's own folder and is set up after the base class has built the world,
    // so nothing is written to the real data.
    std::filesystem::path data = world.dir().path() / "data";
    engine::AssetLibrary& library = e.service<engine::AssetLibrary>();
};

TEST_F(ClipData, ASynthClipFollowsItsParameters) {
    clip_file("beep", R"({"synth": "tone", "length": 0.5, "frequency": 1000, "sample_rate": 8000})");
    const auto clip = library.get<AudioClip>("beep");
    EXPECT_EQ(clip->name(), "beep");
    EXPECT_EQ(clip->sample_rate(), 8000);
    EXPECT_DOUBLE_EQ(clip->length(), 0.5);
    int crossings = 0;
    // Starts at 1 because each sample is compared with the one before it.
    for (std::size_t i = 1; i < clip->samples().size(); ++i)
        crossings += (clip->samples()[i - 1] < 0.0f) != (clip->samples()[i] < 0.0f);
    EXPECT_NEAR(crossings, 1000, 4) << "1 kHz for half a second crosses zero a thousand times";
}

struct BadClip {
    const char* json;
    const char* expected;
};
void PrintTo(const BadClip& c, std::ostream* os) { *os << c.json; }

class BadClipData : public ClipData, public ::testing::WithParamInterface<BadClip> {};

TEST_P(BadClipData, IsRefusedNamingTheFileAndTheFault) {
    clip_file("bad", GetParam().json);
    const std::string error = load_error("bad");
    EXPECT_NE(error.find("clips/bad.json"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

// Misspelt keys are refused instead of ignored, so a typo cannot quietly leave a default in place.
// Each expected text is a fragment: the one for "length" stops before the upper limit, which can
// then change without touching the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadClipData,
    ::testing::Values(BadClip{R"({"synth": "laser"})", "unknown synth \"laser\""},
                      BadClip{R"({"synth": "tone", "lenght": 1})", "unknown key \"lenght\""},
                      BadClip{R"({"synth": "tone", "length": -1})", "\"length\" must be a number in (0"},
                      BadClip{R"({"synth": "tone", "seed": 1.5})", "\"seed\" must be an integer"},
                      BadClip{R"({"synth": "tone", "wav": "a.wav"})", "exactly one of"},
                      BadClip{R"({"wav": 3})", "\"wav\" must be a string"}));

struct GoodWav {
    const char* name;
    std::string bytes;
    int channels;
    int rate;
    // Channels are interleaved, so a stereo clip holds two values for each frame.
    std::vector<float> samples;
};
void PrintTo(const GoodWav& c, std::ostream* os) { *os << c.name; }

class WavClip : public ClipData, public ::testing::WithParamInterface<GoodWav> {};

TEST_P(WavClip, ReadsTheSamples) {
    write(data / "sounds/test.wav", GetParam().bytes);
    clip_file("test", R"({"wav": "sounds/test.wav"})");
    const auto clip = library.get<AudioClip>("test");
    EXPECT_EQ(clip->channels(), GetParam().channels);
    EXPECT_EQ(clip->sample_rate(), GetParam().rate);
    EXPECT_EQ(clip->samples(), GetParam().samples);
    // Dividing by the channels first gives frames: four stereo samples are two frames, and the
    // clip lasts 2 / 22050 s.
    EXPECT_DOUBLE_EQ(clip->length(), double(GetParam().samples.size() / GetParam().channels) / GetParam().rate);
}

// 16-bit values are divided by 32768, so 16384 is 0.5, -32768 is exactly -1 and 32767 falls just
// short of 1. A reader that missed the padding after "abc" would look for the next chunk one byte
// early.
INSTANTIATE_TEST_SUITE_P(
    Formats, WavClip,
    ::testing::Values(
        // An odd-sized chunk before the data checks the padding rule.
        GoodWav{"Pcm16StereoAfterAnOddChunk",
                wav::riff(wav::fmt(1, 2, 22050, 16) + wav::chunk("LIST", "abc") +
                          wav::chunk("data", wav::pcm16({0, 16384, -32768, 32767}))),
                2, 22050, {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}},
        GoodWav{"Float32Mono", wav::riff(wav::fmt(3, 1, 48000, 32) + wav::chunk("data", wav::float32({0.25f, -0.75f}))),
                1, 48000, {0.25f, -0.75f}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadWav {
    const char* name;
    std::string bytes;
    const char* expected;
};
void PrintTo(const BadWav& c, std::ostream* os) { *os << c.name; }

class BadWavClip : public ClipData, public ::testing::WithParamInterface<BadWav> {};

TEST_P(BadWavClip, IsRefusedNamingTheWavAndTheFault) {
    write(data / "sounds/bad.wav", GetParam().bytes);
    clip_file("bad", R"({"wav": "sounds/bad.wav"})");
    const std::string error = load_error("bad");
    EXPECT_NE(error.find("sounds/bad.wav"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

// The truncated header is built with an explicit length of 11, because its zero bytes would
// otherwise end the string early. In the case with too much data, four bytes are present and the
// chunk claims 4000.
INSTANTIATE_TEST_SUITE_P(
    Headers, BadWavClip,
    ::testing::Values(
        BadWav{"NotWave", wav::riff(wav::fmt(1, 1, 8000, 16), "AVI "), "not a RIFF/WAVE file"},
        BadWav{"Truncated", std::string("RIFF\x10\0\0\0WAV", 11), "not a RIFF/WAVE file"},
        BadWav{"EightBit", wav::riff(wav::fmt(1, 1, 8000, 8) + wav::chunk("data", "ab")), "unsupported sample format"},
        BadWav{"DataLongerThanFile", wav::riff(wav::fmt(1, 1, 8000, 16) + wav::chunk("data", "abcd", 4000)),
               "the data chunk says 4000 bytes"},
        BadWav{"NoData", wav::riff(wav::fmt(1, 1, 8000, 16)), "no \"data\" chunk"},
        BadWav{"NoFormat", wav::riff(wav::chunk("data", "abcd")), "no \"fmt \" chunk"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipData, AWavPathMustStayInsideTheDataFolder) {
    // A valid file just outside the data folder: only the path rule keeps it out.
    const auto outside = world.dir().path() / "outside.wav";
    write(outside, wav::riff(wav::fmt(1, 1, 8000, 16) + wav::chunk("data", wav::pcm16({1, 2}))));
    // Three ways out of the folder: directly upwards, upwards by way of a subfolder, and an
    // absolute path.
    const std::vector<std::string> escaping{"../outside.wav", "sounds/../../outside.wav", outside.string()};
    for (const std::string& path : escaping) {
        clip_file("escape", R"({"wav": ")" + path + R"("})");
        const std::string error = load_error("escape");
        EXPECT_NE(error.find("data folder"), std::string::npos) << path << ": " << error;
    }
}

TEST_F(ClipData, TheGamesClipsAllLoad) {
    // Points the library at the game's real data instead of the temporary folder.
    library.set_data_dir(std::string(DINOHUNT_SOURCE_DIR) + "/data");
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(DINOHUNT_SOURCE_DIR) + "/data/assets/clips")) {
        // A clip is asked for by its file name without the extension.
        const std::string name = entry.path().stem().string();
        EXPECT_EQ(load_error(name), "") << name;
        ++count;
    }
    // A lower bound, so that new clips need no change here, while a folder found empty cannot
    // pass.
    EXPECT_GE(count, 7) << "gunshot, reload, footstep, roar, wind, win and fail stings";
}

}  // namespace
