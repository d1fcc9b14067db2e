#include "engine/unicode.h"

#include <cstdint>
#include <optional>

namespace eng::unicode {

std::optional<Decoded> decode(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b0 = byte(0);
    if (b0 < 0x80) return Decoded{b0, 1};
    std::size_t n;
    char32_t c;
    char32_t lowest;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1F, lowest = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, lowest = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, lowest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (s.size() < n) return std::nullopt;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return Decoded{c, n};
}

namespace {

// The length of the white space at the front of `s`, 0 when there is none.
std::size_t space_at(std::string_view s) {
    const std::optional<Decoded> d = decode(s);
    return d && is_white_space(d->c) ? d->length : 0;
}

// The length of the white space that ends `s`, 0 when there is none.
std::size_t space_before_end(std::string_view s) {
    for (std::size_t n = 1; n <= 4 && n <= s.size(); ++n) {
        const std::string_view tail = s.substr(s.size() - n);
        if (const std::optional<Decoded> d = decode(tail); d && d->length == n) return is_white_space(d->c) ? n : 0;
    }
    return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const std::optional<Decoded> d = decode(text);
        if (!d) return false;
        text.remove_prefix(d->length);
    }
    return true;
}

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = space_at(text);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        const std::size_t n = space_before_end(text);
        if (n == 0) break;
        text.remove_suffix(n);
    }
    return text;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0, start = 0;
    bool in_word = false;
    while (i < text.size()) {
        const std::size_t n = space_at(text.substr(i));
        if (n > 0) {
            if (in_word) words.push_back(text.substr(start, i - start));
            in_word = false;
            i += n;
            continue;
        }
        if (!in_word) start = i;
        in_word = true;
        ++i;
    }
    if (in_word) words.push_back(text.substr(start));
    return words;
}

}  // namespace eng::unicode
