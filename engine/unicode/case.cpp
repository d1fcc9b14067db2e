#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/unicode.h"

namespace eng::unicode {
namespace {

struct Special {
    char32_t from;
    std::array<char32_t, 3> to;  // 0 ends a shorter mapping
};

// SpecialCasing's unconditional upper-case rows that grow a character, by code point, except
// the Greek letters with iota below, which follow a rule (below).
constexpr std::array<Special, 39> kUpper{{
    {0x00DF, {0x0053, 0x0053, 0}},      {0x0149, {0x02BC, 0x004E, 0}},      {0x01F0, {0x004A, 0x030C, 0}},
    {0x0390, {0x0399, 0x0308, 0x0301}}, {0x03B0, {0x03A5, 0x0308, 0x0301}}, {0x0587, {0x0535, 0x0552, 0}},
    {0x1E96, {0x0048, 0x0331, 0}},      {0x1E97, {0x0054, 0x0308, 0}},      {0x1E98, {0x0057, 0x030A, 0}},
    {0x1E99, {0x0059, 0x030A, 0}},      {0x1E9A, {0x0041, 0x02BE, 0}},      {0x1F50, {0x03A5, 0x0313, 0}},
    {0x1F52, {0x03A5, 0x0313, 0x0300}}, {0x1F54, {0x03A5, 0x0313, 0x0301}}, {0x1F56, {0x03A5, 0x0313, 0x0342}},
    {0x1FB6, {0x0391, 0x0342, 0}},      {0x1FC6, {0x0397, 0x0342, 0}},      {0x1FD2, {0x0399, 0x0308, 0x0300}},
    {0x1FD3, {0x0399, 0x0308, 0x0301}}, {0x1FD6, {0x0399, 0x0342, 0}},      {0x1FD7, {0x0399, 0x0308, 0x0342}},
    {0x1FE2, {0x03A5, 0x0308, 0x0300}}, {0x1FE3, {0x03A5, 0x0308, 0x0301}}, {0x1FE4, {0x03A1, 0x0313, 0}},
    {0x1FE6, {0x03A5, 0x0342, 0}},      {0x1FE7, {0x03A5, 0x0308, 0x0342}}, {0x1FF6, {0x03A9, 0x0342, 0}},
    {0xFB00, {0x0046, 0x0046, 0}},      {0xFB01, {0x0046, 0x0049, 0}},      {0xFB02, {0x0046, 0x004C, 0}},
    {0xFB03, {0x0046, 0x0046, 0x0049}}, {0xFB04, {0x0046, 0x0046, 0x004C}}, {0xFB05, {0x0053, 0x0054, 0}},
    {0xFB06, {0x0053, 0x0054, 0}},      {0xFB13, {0x0544, 0x0546, 0}},      {0xFB14, {0x0544, 0x0535, 0}},
    {0xFB15, {0x0544, 0x053B, 0}},      {0xFB16, {0x054E, 0x0546, 0}},      {0xFB17, {0x0544, 0x053D, 0}},
}};

// Greek with iota below (and the capitals with prosgegrammeni): the base letter's capital,
// then capital iota.
std::size_t upper_with_iota(char32_t c, char32_t out[3]) {
    const auto two = [&](char32_t a) {
        out[0] = a, out[1] = 0x0399;
        return std::size_t{2};
    };
    if (c >= 0x1F80 && c <= 0x1FAF) {
        const char32_t base = c >= 0x1FA0 ? 0x1F68 : c >= 0x1F90 ? 0x1F28 : 0x1F08;
        return two(base + (c & 0x7));
    }
    switch (c) {
        case 0x1FB3:
        case 0x1FBC: return two(0x0391);
        case 0x1FC3:
        case 0x1FCC: return two(0x0397);
        case 0x1FF3:
        case 0x1FFC: return two(0x03A9);
        case 0x1FB2: return two(0x1FBA);
        case 0x1FB4: return two(0x0386);
        case 0x1FC2: return two(0x1FCA);
        case 0x1FC4: return two(0x0389);
        case 0x1FF2: return two(0x1FFA);
        case 0x1FF4: return two(0x038F);
        case 0x1FB7: out[0] = 0x0391, out[1] = 0x0342, out[2] = 0x0399; return 3;
        case 0x1FC7: out[0] = 0x0397, out[1] = 0x0342, out[2] = 0x0399; return 3;
        case 0x1FF7: out[0] = 0x03A9, out[1] = 0x0342, out[2] = 0x0399; return 3;
        default: return 0;
    }
}

std::size_t copy_special(const Special& s, char32_t out[3]) {
    std::size_t n = 0;
    for (char32_t t : s.to) {
        if (t == 0) break;
        out[n++] = t;
    }
    return n;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_letter_or_digit(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO: return true;
        default: return false;
    }
}

bool is_lower_case_letter(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LL;
}

std::size_t full_upper(char32_t c, char32_t out[3]) {
    if (c < 0x80) {
        out[0] = (c >= 'a' && c <= 'z') ? c ^ 0x20 : c;
        return 1;
    }
    const auto it =
        std::lower_bound(kUpper.begin(), kUpper.end(), c, [](const Special& s, char32_t v) { return s.from < v; });
    if (it != kUpper.end() && it->from == c) return copy_special(*it, out);
    if (const std::size_t n = upper_with_iota(c, out)) return n;
    out[0] = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
    return 1;
}

std::size_t full_lower(char32_t c, char32_t out[3]) {
    if (c < 0x80) {
        out[0] = (c >= 'A' && c <= 'Z') ? c ^ 0x20 : c;
        return 1;
    }
    if (c == 0x0130) {
        out[0] = 0x0069, out[1] = 0x0307;
        return 2;
    }
    out[0] = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    return 1;
}

void append_upper(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const auto b = static_cast<unsigned char>(text.front());
        if (b < 0x80) {
            out.push_back(static_cast<char>(b >= 'a' && b <= 'z' ? b ^ 0x20 : b));
            text.remove_prefix(1);
            continue;
        }
        const std::optional<Decoded> d = decode(text);
        if (!d) {
            out.push_back(text.front());
            text.remove_prefix(1);
            continue;
        }
        char32_t mapped[3];
        const std::size_t n = full_upper(d->c, mapped);
        for (std::size_t i = 0; i < n; ++i) append_utf8(out, mapped[i]);
        text.remove_prefix(d->length);
    }
}

std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    append_upper(out, text);
    return out;
}

}  // namespace eng::unicode
