#pragma once
// A value or the text of what went wrong. The platform's fallible calls (files,
// processes, images, sounds, HTTPS) answer with this instead of throwing, so a
// failure never unwinds across a frame; systems, run conditions, commands and
// observers that may fail return `Result`.
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace eng {

// Wraps an error text so `Expected<std::string>` can tell value from error.
struct Error {
    std::string text;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

template <typename T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Expected(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const {
        assert(!ok());
        return std::get<1>(v_).text;
    }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Error e) : failed_(true), error_(std::move(e.text)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const {
        assert(!ok());
        return error_;
    }

private:
    bool failed_ = false;
    std::string error_;
};

// Nothing, or the text of what went wrong.
using Result = Expected<void>;

}  // namespace eng
