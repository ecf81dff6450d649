#pragma once

#include <cstddef>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error, Exception };

/// Short upper-case name of a level ("INFO", "WARNING", ...).
[[nodiscard]] const char* log_level_name(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

/// Receives every line written to the log it is added to. Called on the main thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogLine& line) = 0;
};

/// Writes "LEVEL text" lines to standard error.
class ConsoleSink final : public LogSink {
public:
    void write(const LogLine& line) override;
};

/// Appends "LEVEL text" lines to a file, flushed after each line so a crash loses nothing.
class FileSink final : public LogSink {
public:
    explicit FileSink(const std::string& path);
    [[nodiscard]] bool is_open() const { return out_.is_open(); }
    void write(const LogLine& line) override;

private:
    std::ofstream out_;
};

/// Keeps every line in memory; tests and the script runner read them back.
class CaptureSink final : public LogSink {
public:
    void write(const LogLine& line) override { lines_.push_back(line); }
    [[nodiscard]] const std::vector<LogLine>& lines() const { return lines_; }
    /// True when some line written since line `from` contains `text`.
    [[nodiscard]] bool contains(std::string_view text, std::size_t from = 0) const;
    void clear() { lines_.clear(); }

private:
    std::vector<LogLine> lines_;
};

/// The engine's log. Lines go to every sink in the order the sinks were added. Lines
/// written before the first sink was added (the store opens in the engine's constructor,
/// before a front end can attach one) are kept, up to kEarlyLineLimit, and replayed to
/// every sink as it is added. Any thread may write: a line written off the thread that made
/// the log waits, in order, until that thread next writes or calls `deliver_pending`, so
/// sinks only ever run on that one thread.
class Log {
public:
    static constexpr std::size_t kEarlyLineLimit = 256;

    void info(std::string_view text) { write(LogLevel::Info, text); }
    void warning(std::string_view text) { write(LogLevel::Warning, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }
    /// Logs an exception caught at a boundary, with the place it was caught.
    void exception(const std::exception& e, std::string_view where = {});
    void write(LogLevel level, std::string_view text);

    /// Adds a sink; the log shares ownership so a caller may keep a handle to read it.
    void add_sink(std::shared_ptr<LogSink> sink);
    void remove_sink(const LogSink* sink);
    /// Lines below this level are dropped before they reach any sink.
    void set_min_level(LogLevel level) { min_level_ = level; }
    /// Owning thread: hands the lines other threads wrote to the sinks (the engine calls it
    /// at the end of every frame and when it goes).
    void deliver_pending();

private:
    void deliver(const LogLine& line);

    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex pending_mutex_;
    std::vector<LogLine> pending_;
    std::vector<std::shared_ptr<LogSink>> sinks_;
    std::vector<LogLine> early_;
    bool had_sink_ = false;
    LogLevel min_level_ = LogLevel::Info;
};

}  // namespace engine
