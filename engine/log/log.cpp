#include "engine/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace eng {
namespace {

struct Sink {
    std::mutex mutex;
    int captures = 0;
    std::vector<LogRecord> captured;
};

Sink& sink() {
    static Sink s;
    return s;
}

std::atomic<bool> debug_on{false};

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO ";
        case LogLevel::Warn: return "WARN ";
        case LogLevel::Error: return "ERROR";
    }
    return "?";
}

}  // namespace

void log_line(LogLevel level, std::string_view text) {
    if (level == LogLevel::Debug && !debug_on.load(std::memory_order_relaxed)) return;
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    std::fprintf(stderr, "%s %.*s\n", level_name(level), static_cast<int>(text.size()), text.data());
    if (s.captures > 0) s.captured.push_back({level, std::string(text)});
}

void set_log_debug(bool on) { debug_on.store(on, std::memory_order_relaxed); }

bool log_debug_enabled() { return debug_on.load(std::memory_order_relaxed); }

LogCapture::LogCapture() {
    std::lock_guard lock(sink().mutex);
    if (sink().captures++ == 0) sink().captured.clear();
}

LogCapture::~LogCapture() {
    std::lock_guard lock(sink().mutex);
    if (--sink().captures == 0) sink().captured.clear();
}

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(sink().mutex);
    return sink().captured;
}

bool LogCapture::contains(LogLevel level, std::string_view needle) const {
    std::lock_guard lock(sink().mutex);
    for (const LogRecord& r : sink().captured)
        if (r.level == level && r.text.find(needle) != std::string::npos) return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(sink().mutex);
    sink().captured.clear();
}

}  // namespace eng
