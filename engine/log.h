#pragma once
// Log lines: info, warnings and errors on stderr, and a capture for tests.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Debug, Info, Warn, Error };

void log_line(LogLevel level, std::string_view text);

// Debug lines are dropped unless switched on (they are chatty).
void set_log_debug(bool on);
// Whether debug lines are written: lets callers skip work done only for them.
bool log_debug_enabled();

// Formats nothing while debug lines are off.
template <typename... Args>
void log_debug(fmt::format_string<Args...> f, Args&&... args) {
    if (log_debug_enabled()) log_line(LogLevel::Debug, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void log_info(fmt::format_string<Args...> f, Args&&... args) {
    log_line(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void log_warn(fmt::format_string<Args...> f, Args&&... args) {
    log_line(LogLevel::Warn, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void log_error(fmt::format_string<Args...> f, Args&&... args) {
    log_line(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}

struct LogRecord {
    LogLevel level;
    std::string text;
};

// While one lives, every line (from any thread) is also recorded here, for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // True when some recorded line of `level` contains `needle`.
    bool contains(LogLevel level, std::string_view needle) const;
    void clear();
};

}  // namespace eng
