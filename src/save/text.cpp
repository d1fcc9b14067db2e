#include "save/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace save::text {
namespace {

// The shortest round-trip digits in scientific form, spread out into plain decimal:
// 1e20 becomes a 1 and twenty zeros (not the float's exact 100000002004087734272).
template <typename F>
void append_shortest(std::string& out, F v) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    char buf[64];
    // Below this every whole number is exact, so the plain form has no digits the scientific
    // one lacks and the library writes it directly; tiny values would outgrow the buffer.
    constexpr F kExactWhole = F(std::uint64_t(1) << std::numeric_limits<F>::digits);
    if (std::abs(v) < kExactWhole && std::abs(v) >= F(1e-5)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        out.append(buf, static_cast<std::size_t>(r.ptr - buf));
        return;
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const std::size_t e = sci.find('e');
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    char digits[32];
    std::size_t n = 0;
    for (char c : sci.substr(0, e))
        if (c != '.') digits[n++] = c;
    // `digits` reads d.ddd × 10^exponent; the point goes after digit exponent + 1.
    const int point = exponent + 1;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits, n);
    } else if (static_cast<std::size_t>(point) >= n) {
        out.append(digits, n);
        out.append(static_cast<std::size_t>(point) - n, '0');
    } else {
        out.append(digits, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits + point, n - static_cast<std::size_t>(point));
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_nocase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Only the grammar the format allows, before the library reads it.
bool float_syntax(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::string_view body = t.substr(i);
    if (equals_nocase(body, "inf") || equals_nocase(body, "infinity") || equals_nocase(body, "nan")) return true;
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == t.size();
}

// Whether a number the type cannot hold lies below its range rather than above: the
// power of ten of its first significant digit is negative. Read from the digits, since
// 0.000...1 is as tiny as 1e-400 without saying so in an exponent. `t` has no sign.
bool below_range(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == '0') ++i;
    std::int64_t lead = 0;  // the power of ten of the first significant digit
    std::size_t whole = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++whole;
    if (whole > 0) {
        lead = static_cast<std::int64_t>(whole) - 1;
    } else if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] == '0') ++i, --lead;
        --lead;
    }
    while (i < t.size() && t[i] != 'e' && t[i] != 'E') ++i;
    std::int64_t exponent = 0;
    if (i < t.size()) {
        ++i;
        const bool down = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        // Any exponent this long is out of range whatever the digits before it say.
        constexpr std::int64_t kFar = std::int64_t(1) << 40;
        for (; i < t.size() && exponent < kFar; ++i) exponent = exponent * 10 + (t[i] - '0');
        if (down) exponent = -exponent;
    }
    return lead + exponent < 0;
}

template <typename F>
std::optional<F> read_float(std::string_view t) {
    if (!float_syntax(t)) return std::nullopt;
    const bool negative = t.front() == '-';
    // The library takes neither a "+" nor a sign before "nan" as we spell them.
    if (t.front() == '+' || t.front() == '-') t.remove_prefix(1);
    F v{};
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too far from zero for the type either way: past its largest value or below its
        // smallest.
        v = below_range(t) ? F(0) : std::numeric_limits<F>::infinity();
    } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

template <typename U>
void append_unsigned(std::string& out, U v) {
    char buf[48];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    out.append(p, static_cast<std::size_t>(buf + sizeof buf - p));
}

// Digits alone, with the value kept below `max`.
template <typename U>
std::optional<U> read_digits(std::string_view t, U max) {
    if (t.empty()) return std::nullopt;
    U v = 0;
    for (char c : t) {
        if (!is_digit(c)) return std::nullopt;
        const U d = static_cast<U>(c - '0');
        if (d > max || v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::string_view drop_plus(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    return t;
}

// The length of the white-space character at the start of `s`, or 0.
std::size_t space_at(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (c < 0x80) return 0;
    if (c == 0xc2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xa0)) return 2;
    if (s.size() < 3) return 0;
    if (c == 0xe1 && b(1) == 0x9a && b(2) == 0x80) return 3;  // ogham space mark
    if (c == 0xe2 && b(1) == 0x80 && (b(2) <= 0x8a || b(2) == 0xa8 || b(2) == 0xa9 || b(2) == 0xaf)) return 3;
    if (c == 0xe2 && b(1) == 0x81 && b(2) == 0x9f) return 3;
    if (c == 0xe3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    return 0;
}

}  // namespace

void append_int(std::string& out, std::int64_t v) {
    if (v < 0) {
        out += '-';
        append_unsigned(out, std::uint64_t(0) - static_cast<std::uint64_t>(v));
    } else {
        append_unsigned(out, static_cast<std::uint64_t>(v));
    }
}

void append_uint(std::string& out, std::uint64_t v) { append_unsigned(out, v); }
void append_u128(std::string& out, u128 v) { append_unsigned(out, v); }
void append_float(std::string& out, float v) { append_shortest(out, v); }
void append_double(std::string& out, double v) { append_shortest(out, v); }

std::optional<std::uint64_t> read_uint(std::string_view token, std::uint64_t max) {
    return read_digits<std::uint64_t>(drop_plus(token), max);
}

std::optional<std::uint32_t> read_u32(std::string_view token) {
    const auto v = read_uint(token, std::numeric_limits<std::uint32_t>::max());
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
}

std::optional<std::uint64_t> read_u64(std::string_view token) {
    return read_uint(token, std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::uint8_t> read_u8(std::string_view token) {
    const auto v = read_uint(token, 255);
    return v ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*v)) : std::nullopt;
}

std::optional<std::int64_t> read_s64(std::string_view token) {
    const bool negative = !token.empty() && token.front() == '-';
    if (negative) token.remove_prefix(1);
    else token = drop_plus(token);
    const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
    const auto v = read_digits<std::uint64_t>(token, limit);
    if (!v) return std::nullopt;
    return negative ? static_cast<std::int64_t>(std::uint64_t(0) - *v) : static_cast<std::int64_t>(*v);
}

std::optional<u128> read_u128(std::string_view token) {
    return read_digits<u128>(drop_plus(token), ~u128(0));
}

std::optional<float> read_f32(std::string_view token) { return read_float<float>(token); }
std::optional<double> read_f64(std::string_view token) { return read_float<double>(token); }

bool valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII eight bytes at a time: most of a save.
        while (end - p >= 8) {
            std::uint64_t w;
            std::copy(p, p + 8, reinterpret_cast<unsigned char*>(&w));
            if (w & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t n = 0;
        unsigned char lo = 0x80, hi = 0xbf;  // the allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf) n = 1;
        else if (c == 0xe0) n = 2, lo = 0xa0;
        else if (c >= 0xe1 && c <= 0xec) n = 2;
        else if (c == 0xed) n = 2, hi = 0x9f;  // no surrogates
        else if (c >= 0xee && c <= 0xef) n = 2;
        else if (c == 0xf0) n = 3, lo = 0x90;
        else if (c >= 0xf1 && c <= 0xf3) n = 3;
        else if (c == 0xf4) n = 3, hi = 0x8f;
        else return false;
        if (static_cast<std::size_t>(end - p) <= n) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (std::size_t i = 2; i <= n; ++i)
            if ((p[i] & 0xc0) != 0x80) return false;
        p += n + 1;
    }
    return true;
}

void split_tokens(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t s;
        while (i < line.size() && (s = space_at(line.substr(i))) != 0) i += s;
        if (i >= line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && space_at(line.substr(i)) == 0) ++i;
        out.push_back(line.substr(start, i - start));
    }
}

std::string_view next_line(std::string_view& rest) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view trim(std::string_view s) {
    const auto is_space = [](char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace save::text
