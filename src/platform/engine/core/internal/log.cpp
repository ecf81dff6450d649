/*
 * Filters lines by level and passes them to the sinks on the owning thread. Other threads only
 * append to a mutex-guarded queue, which the owner empties before delivering a line of its own.
 * Lines delivered before the first sink arrives are also stored for replay.
 */
#include "platform/engine/core/internal/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

const char* log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "INFO";
        case LogLevel::Warning: return "WARNING";
        case LogLevel::Error: return "ERROR";
        case LogLevel::Exception: return "EXCEPTION";
    }
    return "?";
}

void ConsoleSink::write(const LogLine& line) {
    std::fprintf(stderr, "%s %s\n", log_level_name(line.level), line.text.c_str());
}

FileSink::FileSink(const std::string& path) : out_(path, std::ios::app) {}

void FileSink::write(const LogLine& line) {
    if (!out_) return;
    out_ << log_level_name(line.level) << ' ' << line.text << '\n';
    out_.flush();
}

bool CaptureSink::contains(std::string_view text, std::size_t from) const {
    for (std::size_t i = from; i < lines_.size(); ++i)
        if (lines_[i].text.find(text) != std::string::npos) return true;
    return false;
}

void Log::exception(const std::exception& e, std::string_view where) {
    std::string text = where.empty() ? std::string() : std::string(where) + ": ";
    text += e.what();
    write(LogLevel::Exception, text);
}

void Log::write(LogLevel level, std::string_view text) {
    // Levels compare in enum order: a minimum of Error drops Info and Warning but keeps Exception.
    if (level < min_level_) return;
    LogLine line{level, std::string(text)};
    if (std::this_thread::get_id() != owner_) {
        std::lock_guard lock(pending_mutex_);
        pending_.push_back(std::move(line));
        return;
    }
    deliver_pending();
    deliver(line);
}

void Log::deliver_pending() {
    // Swapping the queue out keeps the lock short and lets sinks run without it; a sink that logs
    // would otherwise lock the same mutex again.
    std::vector<LogLine> lines;
    {
        std::lock_guard lock(pending_mutex_);
        lines.swap(pending_);
    }
    for (const LogLine& line : lines) deliver(line);
}

void Log::deliver(const LogLine& line) {
    // When the limit is reached the oldest lines are the ones kept.
    if (!had_sink_ && early_.size() < kEarlyLineLimit) early_.push_back(line);
    for (const auto& sink : sinks_) sink->write(line);
}

void Log::add_sink(std::shared_ptr<LogSink> sink) {
    // Set before the replay, so a line the sink itself logs cannot grow early_ while the loop
    // walks it.
    had_sink_ = true;
    for (const LogLine& line : early_) sink->write(line);
    sinks_.push_back(std::move(sink));
}

void Log::remove_sink(const LogSink* sink) {
    std::erase_if(sinks_, [sink](const auto& s) { return s.get() == sink; });
}

}  // namespace engine
