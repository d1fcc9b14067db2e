#pragma once
// UTF-8 text as the player's files and the website hand it over: checking it, and the
// white space that separates and surrounds values in it.
#include <string_view>
#include <vector>

namespace eng::unicode {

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
