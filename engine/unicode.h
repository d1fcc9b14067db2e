#pragma once
// UTF-8 text as the player's files and the website hand it over: checking it, and the
// white space that separates and surrounds values in it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng::unicode {

struct Decoded {
    char32_t c;
    std::size_t length;  // bytes
};

// The code point at the front of `s`, or none when the bytes there are not well-formed (or
// there are none).
std::optional<Decoded> decode(std::string_view s);

void append_utf8(std::string& out, char32_t c);

// Letters and digits in the Unicode sense (general categories L* and N*).
bool is_letter_or_digit(char32_t c);
bool is_lower_case_letter(char32_t c);

// Full case mappings: SpecialCasing's unconditional rows (ß to SS, ligatures, Greek with
// iota below; İ to i̇), then the simple mappings. They write 1 to 3 code points into `out`
// and return how many.
std::size_t full_upper(char32_t c, char32_t out[3]);
std::size_t full_lower(char32_t c, char32_t out[3]);

// The text in full upper case; bytes that are not well-formed UTF-8 are copied.
std::string to_upper(std::string_view text);
// The same, appended to `out`: no memory asked for once `out` has room.
void append_upper(std::string& out, std::string_view text);

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The code points with the Unicode White_Space property (tabs, line ends, the no-break
// and ideographic spaces, ...).
bool is_white_space(char32_t c);

// The text without white space at either end. Not well-formed UTF-8 is cut only at
// ASCII white space.
std::string_view trim(std::string_view text);

// The words between runs of white space, in order; empty for blank text.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace eng::unicode
