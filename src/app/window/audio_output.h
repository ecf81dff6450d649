#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {
class Audio;
class Engine;
}

namespace app {

class AudioMixer;

/// The SDL audio device of a window run: its callback mixes the engine's published
/// MixState, and the engine's audio clock becomes the count of samples played / rate.
/// Open on the main thread before the first frame; close (or destroy) before the engine.
class AudioOutput {
public:
    static constexpr int kSampleRate = 48000;

    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    /// Opens the default device, attaches the engine's Audio output and sets its audio
    /// clock. Returns false with `error` filled ("AUDIO: ...") when no device opens; the
    /// engine then keeps its unscaled-time clock and the game runs silent.
    bool open(engine::Engine& engine, std::string& error);
    /// Stops the device, detaches the output and hands the clock back to unscaled time.
    void close();
    [[nodiscard]] bool is_open() const { return device_ != 0; }
    /// Audio clock in seconds: samples handed to the device / rate. Any thread.
    [[nodiscard]] double clock() const;

private:
    static void callback(void* self, std::uint8_t* stream, int bytes);

    engine::Engine* engine_ = nullptr;
    /// Looked up on the main thread: the callback must not touch the engine's service list.
    engine::Audio* audio_ = nullptr;
    std::unique_ptr<AudioMixer> mixer_;
    std::uint32_t device_ = 0;
    int rate_ = kSampleRate;
    std::atomic<std::int64_t> samples_played_{0};
};

}  // namespace app
