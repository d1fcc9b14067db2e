// The lines the newspaper may quote: long enough to say something, short enough to
// print, and not all shouting.
#include "newspaper/newspaper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `n` characters: one lower-case letter and the rest capitals, or all capitals.
std::string line_of(std::size_t n, bool with_lower) {
    std::string s(n, 'M');
    if (with_lower && n > 0) s[n / 2] = 'o';
    return s;
}

std::string repeated(const std::string& piece, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

}  // namespace

TEST(NewspaperQuotes, LengthInCharactersAndALowerCaseLetter) {
    struct Case {
        const char* what;
        std::string line;
        bool quoted;
    };
    const Case cases[] = {
        {"capitals only", "KABOOM! THE COW HAS LANDED ON THE ROOF", false},
        {"23 characters", line_of(23, true), false},
        {"24 characters", line_of(24, true), true},
        {"110 characters", line_of(110, true), true},
        {"111 characters", line_of(111, true), false},
        {"110 two-byte characters", repeated("\xC3\xB6", 110), true},  // ö
        {"111 two-byte characters", repeated("\xC3\xB6", 111), false},
        {"lower case beyond ASCII", "\xC3\x89" + line_of(24, false) + "\xC3\xA9", true},  // É ... é
        {"capitals beyond ASCII", repeated("\xC3\x89", 30), false},                      // É
        {"Greek lower case", repeated("\xCE\xB1", 30), true},                             // α
        {"digits and marks", "1234567890 !?! 1234567890 ...", false},
        {"broken bytes count one each", "\xFF" + line_of(23, true), true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> out = newspaper::quotable_lines({c.line});
        EXPECT_EQ(out.size() == 1, c.quoted) << c.what;
    }
}

TEST(NewspaperQuotes, KeepsTheOrderOfThePassingLines) {
    const std::vector<std::string> lines{"The mayor's hat was found in the duck pond again.", "NO.",
                                         "Local cow declines to comment on the bridge.", "WHEEEEEEEEEEEEEEEEEEEEEEEEE!"};
    EXPECT_EQ(newspaper::quotable_lines(lines), (std::vector<std::string>{lines[0], lines[2]}));
    EXPECT_TRUE(newspaper::quotable_lines({}).empty());
}
