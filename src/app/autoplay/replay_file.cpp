/*
 * Saves a Replay to a binary file and loads it back, and computes a fingerprint of a data folder.
 * Writer and Reader handle the plain values; the store and frame functions come in pairs that must
 * agree on order and width, since fields carry no names in the file. Frames are stored as
 * differences from the one before, so they can only be read from the first onwards. Reader keeps
 * its first error and then yields zeros, which lets read_replay read straight through and judge
 * the outcome at the end.
 */
#include "app/autoplay/replay_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace app {

namespace {

constexpr char kMagic[8] = {'D', 'H', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr char kEndMark[4] = {'E', 'N', 'D', '.'};
/// Bounds that keep a damaged count from asking for the whole memory.
constexpr std::uint32_t kMaxFrames = 50'000'000;
constexpr std::uint32_t kMaxText = 1'000'000;

// What a frame holds beyond its mask byte, by bit.
enum FrameField : std::uint8_t {
    // These eight bits fill the mask byte, so one more field needs a wider mask and with it a new
    // version.
    kFrameTime = 1, kHeld = 2, kPressed = 4, kMove = 8, kLook = 16, kWeapon = 32, kBack = 64, kPointer = 128,
};

class Writer {
public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const char*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    // The width in the file is the size of T, so changing the type of a field that is passed in
    // changes the format, and the matching read must change with it.
    template <class T>
    void number(T value) {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (std::is_floating_point_v<T>) {
            using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
            // Floating-point values travel as their exact bits, so a replay gets back the very
            // same number with no rounding.
            number(std::bit_cast<Bits>(value));
        } else {
            // Lowest byte first on any machine: the 16-bit value 0x0102 is stored as 02 01.
            for (std::size_t i = 0; i < sizeof(T); ++i) out_.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xffu));
        }
    }
    // The length goes first in 4 bytes with no null at the end, so a text may hold any byte.
    void text(const std::string& s) {
        number(static_cast<std::uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    [[nodiscard]] const std::vector<char>& data() const { return out_; }

private:
    std::vector<char> out_;
};

// Keeps references to the data and the error text, so both must outlive it. After the first
// failure each read leaves the position and the error as they are.
class Reader {
public:
    Reader(const std::vector<char>& data, std::string& error) : data_(data), error_(error) {}
    bool bytes(void* out, std::size_t size, const char* what) {
        if (!ok_) return false;
        // at_ never passes the end, so the subtraction cannot wrap; at_ + size on the left could.
        if (data_.size() - at_ < size) {
            error_ = std::string("cut short in ") + what + " at byte " + std::to_string(at_);
            ok_ = false;
            return false;
        }
        std::memcpy(out, data_.data() + at_, size);
        at_ += size;
        return true;
    }
    template <class T>
    T number(const char* what) {
        if constexpr (std::is_floating_point_v<T>) {
            using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
            return std::bit_cast<T>(number<Bits>(what));
        } else {
            unsigned char raw[sizeof(T)] = {};
            // A failed read gives zero, so a caller may go on and check ok() later.
            if (!bytes(raw, sizeof(T), what)) return T{};
            std::uint64_t v = 0;
            for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
            // The cast restores the sign: four bytes of ff become 0xffffffff and, as a 32-bit int,
            // -1.
            return static_cast<T>(v);
        }
    }
    std::string text(const char* what) {
        const auto size = number<std::uint32_t>(what);
        // The length is checked before the string is made, so a damaged one does not reserve up to
        // 4 GB.
        if (ok_ && size > kMaxText) fail(std::string(what) + " is " + std::to_string(size) + " bytes long");
        std::string s(ok_ ? size : 0, '\0');
        bytes(s.data(), s.size(), what);
        return s;
    }
    void fail(const std::string& why) {
        // Only the first reason is kept, as later ones merely follow from it.
        if (!ok_) return;
        error_ = why + " at byte " + std::to_string(at_);
        ok_ = false;
    }
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] bool at_end() const { return at_ == data_.size(); }

private:
    const std::vector<char>& data_;
    std::string& error_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

void write_store(Writer& w, const StoreContents& store) {
    w.number(static_cast<std::uint32_t>(store.size()));
    for (const auto& [key, value] : store) {
        // The variant's index is the type tag in the file, and read_store expects 0 for int, 1 for
        // float and 2 for string. Reordering the variant's types would change the format.
        w.number(static_cast<std::uint8_t>(value.index()));
        w.text(key);
        if (const int* i = std::get_if<int>(&value)) w.number(static_cast<std::int32_t>(*i));
        else if (const float* f = std::get_if<float>(&value)) w.number(*f);
        else w.text(std::get<std::string>(value));
    }
}

void read_store(Reader& r, StoreContents& store) {
    const auto count = r.number<std::uint32_t>("the store's size");
    // Testing ok() each round ends the loop at the first bad entry, even if a damaged count claims
    // billions.
    for (std::uint32_t i = 0; r.ok() && i < count; ++i) {
        const auto kind = r.number<std::uint8_t>("a store value's type");
        std::string key = r.text("a store key");
        if (kind == 0) store[key] = static_cast<int>(r.number<std::int32_t>("a store value"));
        else if (kind == 1) store[key] = r.number<float>("a store value");
        else if (kind == 2) store[key] = r.text("a store value");
        else r.fail("store value type " + std::to_string(kind) + " is unknown");
    }
}

// Held flags, move and pointer last from frame to frame and are stored when they change; presses,
// look, weapon and back belong to one frame and are stored when set. A frame with nothing new
// takes 1 byte, and one with only a look takes 9: the mask and two 4-byte floats.
void write_frame(Writer& w, const FrameInput& f, const FrameInput& before) {
    std::uint8_t mask = 0;
    if (f.dt != FrameInput::kDefaultFrameTime) mask |= kFrameTime;
    if (f.held != before.held) mask |= kHeld;
    if (f.pressed != 0) mask |= kPressed;
    if (f.move != before.move) mask |= kMove;
    if (f.look != engine::vec2(0.0f)) mask |= kLook;
    if (f.weapon_slot != 0) mask |= kWeapon;
    // The bit itself is the whole value, so nothing follows the mask for it.
    if (f.back) mask |= kBack;
    if (f.pointer != before.pointer) mask |= kPointer;
    w.number(mask);
    if (mask & kFrameTime) w.number(f.dt);
    if (mask & kHeld) w.number(f.held);
    if (mask & kPressed) w.number(f.pressed);
    if (mask & kMove) w.number(f.move.x), w.number(f.move.y);
    if (mask & kLook) w.number(f.look.x), w.number(f.look.y);
    // One byte holds slots up to 255.
    if (mask & kWeapon) w.number(static_cast<std::uint8_t>(f.weapon_slot));
    if (mask & kPointer)
        w.number(f.pointer.position.x), w.number(f.pointer.position.y), w.number(static_cast<std::uint8_t>(f.pointer.down));
}

FrameInput read_frame(Reader& r, const FrameInput& before) {
    FrameInput f;
    // Only the lasting fields are copied from the frame before; the others keep their defaults
    // unless the mask names them.
    f.held = before.held;
    f.move = before.move;
    f.pointer = before.pointer;
    const auto mask = r.number<std::uint8_t>("a frame");
    if (mask & kFrameTime) f.dt = r.number<double>("a frame time");
    if (mask & kHeld) f.held = r.number<std::uint16_t>("a frame's held flags");
    if (mask & kPressed) f.pressed = r.number<std::uint16_t>("a frame's presses");
    // Braces guarantee that x is read before y; as arguments in parentheses the order would be
    // open.
    if (mask & kMove) f.move = {r.number<float>("a frame's move"), r.number<float>("a frame's move")};
    if (mask & kLook) f.look = {r.number<float>("a frame's look"), r.number<float>("a frame's look")};
    if (mask & kWeapon) f.weapon_slot = r.number<std::uint8_t>("a frame's weapon");
    f.back = (mask & kBack) != 0;
    if (mask & kPointer) {
        f.pointer.position = {r.number<float>("a frame's pointer"), r.number<float>("a frame's pointer")};
        f.pointer.down = r.number<std::uint8_t>("a frame's pointer") != 0;
    }
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too.
    if (r.ok() && !(f.dt > 0.0 && f.dt <= 1.0)) r.fail("a frame time of " + std::to_string(f.dt) + " s");
    return f;
}

}  // namespace

bool write_replay(const std::string& path, const Replay& replay, std::string& error) {
    Writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.number(Replay::kVersion);
    w.number(replay.data_fingerprint);
    w.number(replay.seed);
    w.number(static_cast<std::int32_t>(replay.first_level));
    w.number(static_cast<std::int32_t>(replay.last_level));
    w.number(static_cast<std::uint8_t>(replay.demo));
    w.number(replay.ads_fill);
    w.number(replay.ads_latency);
    write_store(w, replay.store);
    w.number(static_cast<std::uint32_t>(replay.frames.size()));
    // Both sides start from a default FrameInput, so the first frame is a difference like the
    // rest. Changing those defaults changes what existing files mean.
    FrameInput before;
    for (const FrameInput& f : replay.frames) {
        write_frame(w, f, before);
        before = f;
    }
    w.number(static_cast<std::uint32_t>(replay.checks.size()));
    for (const ReplayCheck& c : replay.checks) w.number(c.frame), w.number(c.checksum);
    w.number(replay.end_store_digest);
    w.number(replay.end_events_digest);
    w.bytes(kEndMark, sizeof kEndMark);

    // The file is opened only once all bytes are ready in memory; an existing one is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(w.data().data(), static_cast<std::streamsize>(w.data().size()));
    // Closing flushes the buffer, so a full disk may show only here; the test has to come after
    // it.
    out.close();
    if (out) return true;
    error = "cannot write the replay " + path;
    return false;
}

std::optional<Replay> read_replay(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the replay " + path;
        return std::nullopt;
    }
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    Reader r(data, why);
    Replay replay;
    char magic[sizeof kMagic] = {};
    // A file too short for the header gets the same answer as one with a different header.
    if (!r.bytes(magic, sizeof magic, "the header") || std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        error = path + " is not a dinohunt replay";
        return std::nullopt;
    }
    // Checked before any other field, because the layout of the rest depends on it. If the file
    // ends inside the version, this is passed over and the check at the end reports the damage.
    if (const auto version = r.number<std::uint16_t>("the version"); r.ok() && version != Replay::kVersion) {
        error = path + " is a replay of version " + std::to_string(version) + "; this build reads version " +
                std::to_string(Replay::kVersion);
        return std::nullopt;
    }
    replay.data_fingerprint = r.number<std::uint64_t>("the data fingerprint");
    replay.seed = r.number<std::uint64_t>("the seed");
    replay.first_level = r.number<std::int32_t>("the levels");
    replay.last_level = r.number<std::int32_t>("the levels");
    replay.demo = r.number<std::uint8_t>("the run's kind") != 0;
    replay.ads_fill = r.number<double>("the ad settings");
    replay.ads_latency = r.number<double>("the ad settings");
    read_store(r, replay.store);
    const auto frames = r.number<std::uint32_t>("the frame count");
    if (r.ok() && frames > kMaxFrames) r.fail(std::to_string(frames) + " frames");
    // Each frame takes at least one byte, so the file's size bounds the true count: a claim of 40
    // million frames in a file of 1000 bytes reserves room for 1000.
    if (r.ok()) replay.frames.reserve(std::min<std::size_t>(frames, data.size()));
    FrameInput before;
    for (std::uint32_t i = 0; r.ok() && i < frames; ++i) {
        // The frame just read is the base for the next, as in write_replay.
        before = read_frame(r, before);
        replay.frames.push_back(before);
    }
    const auto checks = r.number<std::uint32_t>("the checksum count");
    // At most one more checksum than frames: 100 frames allow 101. The frame limit above keeps the
    // addition from overflowing.
    if (r.ok() && checks > frames + 1) r.fail(std::to_string(checks) + " checksums for " + std::to_string(frames) + " frames");
    for (std::uint32_t i = 0; r.ok() && i < checks; ++i) {
        ReplayCheck c;
        c.frame = r.number<std::uint64_t>("a checksum");
        c.checksum = r.number<std::uint64_t>("a checksum");
        replay.checks.push_back(c);
    }
    replay.end_store_digest = r.number<std::uint64_t>("the end state");
    replay.end_events_digest = r.number<std::uint64_t>("the end state");
    char end[sizeof kEndMark] = {};
    if (r.bytes(end, sizeof end, "the end mark") && std::memcmp(end, kEndMark, sizeof kEndMark) != 0)
        r.fail("no end mark");
    // Leftover bytes mean that the counts and the content disagree, so the file is refused.
    if (r.ok() && !r.at_end()) r.fail("bytes after the end mark");
    // The one test for all the reads above; a Replay filled partly with zeros is not handed out.
    if (!r.ok()) {
        error = "the replay " + path + " is damaged: " + why;
        return std::nullopt;
    }
    return replay;
}

// Hashes each file's relative path and content, so moving the whole folder keeps the result while
// renaming or editing a file changes it. A folder that cannot be opened lists no files and gives
// the start value.
std::uint64_t data_fingerprint(const std::string& data_dir) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(data_dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    // Directory order is not fixed, and the hash depends on the order.
    std::sort(files.begin(), files.end());
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 1099511628211ull;
        }
    };
    for (const fs::path& file : files) {
        const std::string name = fs::relative(file, data_dir, ec).generic_string();
        // The extra byte is the name's closing null, which parts name from content: "ab" holding
        // "c" and "a" holding "bc" mix differently.
        mix(name.data(), name.size() + 1);
        std::ifstream in(file, std::ios::binary);
        // The last block is usually short: read then fails but gcount is above 0, so the loop
        // below still mixes those bytes and stops on the next pass.
        char buffer[4096];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) mix(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return h;
}

}  // namespace app
