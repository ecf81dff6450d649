/*
 * Plays the engine's mix through an SDL device and derives the audio clock from the samples
 * delivered. open prepares the mixer, the counter and the clock while the device is still paused,
 * then starts it. From then on the callback alone uses the mixer and advances samples_played_,
 * which clock reads atomically. close stops the device before it releases anything the callback
 * uses.
 */
#include "app/window/audio_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "app/window/audio_mixer.h"
#include "platform/engine.h"
#include "platform/engine/audio/audio.h"

namespace app {

namespace {

/// Keeps what the sound library prints of its device search off the console while it
/// runs: with no device it lists every failed attempt there. Our own one line says it.
class QuietStandardError {
public:
    QuietStandardError() {
        // Flushed so that text already buffered still reaches the console; the destructor flushes
        // again so that text from the quiet time does not.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        // dup2 made its own copy, so this descriptor is no longer needed.
        if (null >= 0) close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

AudioOutput::AudioOutput() = default;

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open(engine::Engine& engine, std::string& error) {
    // Lasts until open returns, which is why failures go back in `error` and are not printed here.
    const QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("AUDIO: cannot start SDL audio: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec got{};
    engine_ = &engine;
    audio_ = &engine.service<engine::Audio>();
    // Only the rate may differ from the request, so the mixer and the clock are built on got.freq.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        error = std::string("AUDIO: cannot open an output device: ") + SDL_GetError();
        engine_ = nullptr;
        // close does nothing while device_ is 0, so the subsystem is released here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    rate_ = got.freq;
    mixer_ = std::make_unique<AudioMixer>(rate_);
    samples_played_ = 0;
    audio_->attach_output();
    engine.time().set_audio_clock([this] { return clock(); });
    // Comes last because the callback uses mixer_ and audio_ without checking them.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOutput::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    // Keep the clock where it was instead of jumping back to unscaled time mid-run.
    const double last = clock();
    // The lambda holds a plain number and not `this`, so the engine can call it after this object
    // is gone.
    engine_->time().set_audio_clock([last] { return last; });
    engine_->service<engine::Audio>().detach_output();
    engine_ = nullptr;
    mixer_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

double AudioOutput::clock() const {
    return static_cast<double>(samples_played_.load(std::memory_order_acquire)) / rate_;
}

void AudioOutput::callback(void* self, std::uint8_t* stream, int bytes) {
    auto& out = *static_cast<AudioOutput*>(self);
    // A stereo float frame is 8 bytes: 4096 bytes make 512 frames.
    const auto frames = static_cast<std::size_t>(bytes) / (2 * sizeof(float));
    // Holding the pointer keeps this state alive through the mix, even if a newer one is published
    // meanwhile.
    const std::shared_ptr<const engine::MixState> state = out.audio_->mix_state();
    const std::int64_t first = out.samples_played_.load(std::memory_order_relaxed);
    out.mixer_->mix(state.get(), first, reinterpret_cast<float*>(stream), frames);
    // Advances through silence too, so the clock runs on when there is no state or the game is
    // paused.
    out.samples_played_.store(first + static_cast<std::int64_t>(frames), std::memory_order_release);
}

}  // namespace app
