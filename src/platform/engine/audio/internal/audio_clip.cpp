/*
 * Builds audio clips from JSON descriptions, either by decoding a WAV file or by synthesising
 * samples. AudioClip::load picks the route: load_wav reads the file's bytes and passes them to
 * WavDecoder, while load_synth fills parameters from defaults and the JSON fields. Both end in an
 * AudioClip that owns float samples with their rate and channel count. Problems surface as
 * exceptions, WavError for the WAV file and FieldError for the JSON, so no partly built clip is
 * returned.
 */
#include "platform/engine/audio/internal/audio_clip.h"

#include "platform/engine/core/json.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/engine/audio/internal/synth.h"

namespace engine {

AudioClip::AudioClip(std::vector<float> samples, int sample_rate, int channels)
    : samples_(std::move(samples)), sample_rate_(sample_rate), channels_(channels) {
    assert(sample_rate > 0 && "a clip's sample rate must be positive");
    assert(channels > 0 && "a clip needs at least one channel");
    // Tests the member, since the parameter has been moved from by now. Six samples in two
    // channels make three frames; five would fail.
    assert(samples_.size() % static_cast<std::size_t>(channels) == 0 && "samples must fill whole frames");
}

// ---- WAV ---------------------------------------------------------------------------------

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 8;
constexpr int kMaxSampleRate = 384000;

// Reads little-endian whatever the host's byte order: bytes 0x34 0x12 give 0x1234. No bounds are
// checked, so callers must know that both bytes exist.
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Each byte is widened to unsigned before shifting, because a top byte of 0x80 or more shifted by
// 24 as an int would reach the sign bit.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool tag_at(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[5]) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

struct WavFormat {
    std::uint16_t tag = 0;
    int channels = 0;
    int sample_rate = 0;
    int block_align = 0;
    int bits = 0;
};

// Holds views of the caller's bytes and label, so both must outlive the decoder. The samples it
// returns are copies.
class WavDecoder {
public:
    WavDecoder(std::span<const std::uint8_t> bytes, std::string_view label) : bytes_(bytes), label_(label) {}

    WavData decode() {
        if (bytes_.size() < 12 || !tag_at(bytes_, 0, "RIFF") || !tag_at(bytes_, 8, "WAVE"))
            fail("not a RIFF/WAVE file");
        // Chunks are collected first and judged afterwards, so fmt may come before or after data.
        // check_format and samples dereference both optionals and rely on the two tests that
        // follow.
        find_chunks();
        if (!format_) fail("no \"fmt \" chunk");
        if (!data_) fail("no \"data\" chunk");
        check_format();
        return WavData{samples(), format_->sample_rate, format_->channels};
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw WavError(std::string(label_) + ": " + what); }

    // Walks the chunk list after the 12-byte RIFF header, skipping chunks with other tags. If a
    // tag occurs twice, the last one wins. Fewer than eight bytes left ends the walk.
    void find_chunks() {
        std::size_t at = 12;
        while (at + 8 <= bytes_.size()) {
            // Kept in 64 bits so that adding a size near 4 GiB to the offset cannot wrap.
            const std::uint64_t size = u32_at(bytes_, at + 4);
            const std::size_t body = at + 8;
            const std::size_t available = bytes_.size() - body;
            if (tag_at(bytes_, at, "fmt ")) read_format(body, size, available);
            if (tag_at(bytes_, at, "data")) {
                if (size > available)
                    fail("the data chunk says " + std::to_string(size) + " bytes but only " +
                         std::to_string(available) + " follow");
                data_ = bytes_.subspan(body, static_cast<std::size_t>(size));
            }
            // Chunks are padded to an even size.
            const std::uint64_t next = body + size + (size & 1u);
            // A body of 5 bytes at offset 20 puts the next header at 26. An overlong chunk of
            // another kind, or a missing final pad byte, ends the walk without an error.
            if (next > bytes_.size()) break;
            at = static_cast<std::size_t>(next);
        }
    }

    void read_format(std::size_t body, std::uint64_t size, std::size_t available) {
        if (size < 16 || size > available) fail("the fmt chunk is too short");
        WavFormat f;
        f.tag = u16_at(bytes_, body);
        f.channels = u16_at(bytes_, body + 2);
        // Clamping to one above the limit keeps a huge rate from overflowing an int, yet leaves it
        // out of range for check_format: 4000000000 becomes 384001 and is refused.
        f.sample_rate = static_cast<int>(std::min<std::uint32_t>(u32_at(bytes_, body + 4), kMaxSampleRate + 1));
        f.block_align = u16_at(bytes_, body + 12);
        f.bits = u16_at(bytes_, body + 14);
        // The extensible header keeps the real format in the first two bytes of its GUID.
        if (f.tag == kFormatExtensible) {
            if (size < 40) fail("the extensible fmt chunk is too short");
            f.tag = u16_at(bytes_, body + 24);
        }
        format_ = f;
    }

    void check_format() const {
        const WavFormat& f = *format_;
        const bool pcm16 = f.tag == kFormatPcm && f.bits == 16;
        const bool float32 = f.tag == kFormatFloat && f.bits == 32;
        if (!pcm16 && !float32)
            fail("unsupported sample format (format tag " + std::to_string(f.tag) + ", " + std::to_string(f.bits) +
                 " bits); only 16-bit PCM and 32-bit float are read");
        if (f.channels < 1 || f.channels > kMaxChannels)
            fail(std::to_string(f.channels) + " channels; 1 to " + std::to_string(kMaxChannels) + " are read");
        if (f.sample_rate < 1 || f.sample_rate > kMaxSampleRate)
            fail("sample rate out of range 1.." + std::to_string(kMaxSampleRate));
        // Two channels of 16 bits need a block align of 4. Passing this test also makes
        // block_align at least 2, so the modulo below never divides by zero.
        if (f.block_align != f.channels * f.bits / 8)
            fail("block align " + std::to_string(f.block_align) + " does not match " + std::to_string(f.channels) +
                 " channels of " + std::to_string(f.bits) + " bits");
        if (data_->empty()) fail("the data chunk is empty");
        if (data_->size() % static_cast<std::size_t>(f.block_align) != 0)
            fail("the data chunk (" + std::to_string(data_->size()) + " bytes) is not a whole number of " +
                 std::to_string(f.block_align) + "-byte frames");
    }

    std::vector<float> samples() const {
        const std::span<const std::uint8_t> d = *data_;
        std::vector<float> out;
        if (format_->bits == 16) {
            out.resize(d.size() / 2);
            // Going through int16_t recovers the sign; dividing by 32768 maps -32768 to -1.0 and
            // 32767 to just under 1.0.
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] = static_cast<float>(static_cast<std::int16_t>(u16_at(d, 2 * i))) / 32768.0f;
            return out;
        }
        out.resize(d.size() / 4);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::uint32_t bits = u32_at(d, 4 * i);
            // Copies the bit pattern rather than converting the number. Values beyond -1..1 pass
            // unchanged, while NaN and infinity are refused.
            std::memcpy(&out[i], &bits, sizeof bits);
            if (!std::isfinite(out[i])) fail("sample " + std::to_string(i) + " is not a finite number");
        }
        return out;
    }

    std::span<const std::uint8_t> bytes_;
    std::string_view label_;
    std::optional<WavFormat> format_;
    std::optional<std::span<const std::uint8_t>> data_;
};

}  // namespace

WavData decode_wav(std::span<const std::uint8_t> bytes, std::string_view label) {
    return WavDecoder(bytes, label).decode();
}

WavData read_wav_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw WavError(path + ": cannot open the file");
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw WavError(path + ": read error");
    return decode_wav(bytes, path);
}

// ---- the loader ------------------------------------------------------------------------------

namespace {

const Json& string_field(const Json& data, const char* key) {
    const Json& v = data.at(key);
    if (!v.is_string()) throw FieldError(std::string("\"") + key + "\" must be a string, got " + v.dump());
    return v;
}

/// The numbers a field accepts: `min` (itself excluded when `min_open`) to `max`; `unit` ends
/// the message.
struct NumberRange {
    double min = 0.0;
    double max = 0.0;
    bool min_open = false;
    const char* unit = "";
};

double number_in(const Json& v, const std::string& key, const NumberRange& r) {
    // The type test comes first so that get runs only on a number. For the synth length, 0 is
    // refused because min_open is set, while 600 is accepted because max is inclusive.
    const bool ok = v.is_number() && (r.min_open ? v.get<double>() > r.min : v.get<double>() >= r.min) &&
                    v.get<double>() <= r.max;
    if (!ok)
        throw FieldError("\"" + key + "\" must be a number in " + (r.min_open ? "(" : "[") + Json(r.min).dump() +
                         ", " + Json(r.max).dump() + "]" + r.unit + ", got " + v.dump());
    return v.get<double>();
}

// The range has to fit the type the caller casts to, as 0 to 0xFFFFFFFF does for the seed.
long long integer_in(const Json& v, const std::string& key, long long min, long long max) {
    const bool ok = v.is_number_integer() && v.get<long long>() >= min && v.get<long long>() <= max;
    if (!ok)
        throw FieldError("\"" + key + "\" must be an integer in [" + std::to_string(min) + ", " +
                         std::to_string(max) + "], got " + v.dump());
    return v.get<long long>();
}

std::string known_synth_names() {
    std::string out;
    for (SynthKind k : kSynthKinds) out += (out.empty() ? "" : ", ") + std::string(synth_kind_name(k));
    return out;
}

std::shared_ptr<Asset> load_synth(const Json& data) {
    const std::string name = string_field(data, "synth").get<std::string>();
    const auto kind = synth_kind_from_name(name);
    if (!kind) throw FieldError("unknown synth \"" + name + "\" (one of: " + known_synth_names() + ")");
    // Starts from the kind's defaults, so the loop overrides only the fields that are present. An
    // unknown key is refused rather than ignored, which exposes misspellings.
    SynthParams p = synth_defaults(*kind);
    for (const auto& [key, v] : data.items()) {
        if (key == "synth") continue;
        else if (key == "length") p.length = number_in(v, key, {.max = 600.0, .min_open = true, .unit = " seconds"});
        else if (key == "frequency") p.frequency = number_in(v, key, {.max = 20000.0, .min_open = true, .unit = " Hz"});
        else if (key == "decay") p.decay = number_in(v, key, {.max = 1000.0, .unit = " per second"});
        else if (key == "volume") p.volume = static_cast<float>(number_in(v, key, {.max = 1.0, .min_open = true}));
        else if (key == "seed") p.seed = static_cast<std::uint32_t>(integer_in(v, key, 0, 0xFFFFFFFFll));
        else if (key == "sample_rate") p.sample_rate = static_cast<int>(integer_in(v, key, 8000, 192000));
        else
            throw FieldError("unknown key \"" + key +
                             "\" for a synth clip (length, frequency, decay, volume, seed, sample_rate)");
    }
    // The clip gets the same rate the samples were made with; a different one would change pitch
    // and length. The result is mono.
    return std::make_shared<AudioClip>(synthesise(*kind, p), p.sample_rate, 1);
}

// Checks the keys before touching the disk. Synth settings such as volume are refused here too.
std::shared_ptr<Asset> load_wav(const Json& data, const std::string& data_dir) {
    for (const auto& [key, v] : data.items())
        if (key != "wav") throw FieldError("unknown key \"" + key + "\" for a WAV clip (only \"wav\")");
    const std::string relative = string_field(data, "wav").get<std::string>();
    WavData wav = read_wav_file(data_file_path(data_dir, relative));
    return std::make_shared<AudioClip>(std::move(wav.samples), wav.sample_rate, wav.channels);
}

}  // namespace

std::shared_ptr<Asset> AudioClip::load(const AssetLibrary::Source& source) {
    const Json& data = source.data;
    if (!data.is_object()) throw FieldError("a clip is a JSON object with \"wav\" or \"synth\"");
    const bool wav = data.contains("wav");
    const bool synth = data.contains("synth");
    // Equal flags mean that both keys are present or neither is.
    if (wav == synth) throw FieldError("a clip needs exactly one of \"wav\" and \"synth\"");
    return wav ? load_wav(data, source.data_dir) : load_synth(data);
}

}  // namespace engine
