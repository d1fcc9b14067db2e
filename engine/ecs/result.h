#pragma once
// What a system, run condition, command or observer returns when it may fail.
#include <optional>
#include <string>
#include <utility>

namespace eng {

class [[nodiscard]] Result {
public:
    Result() = default;
    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return *error_; }

    friend Result fail(std::string text);

private:
    std::optional<std::string> error_;
};

inline Result fail(std::string text) {
    Result r;
    r.error_ = std::move(text);
    return r;
}

// The kinds of things whose errors the app's error handler reports.
enum class ErrorSource { System, RunCondition, Command, Observer };

}  // namespace eng
