#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/unicode.h"

namespace {

using eng::unicode::is_valid_utf8;
using eng::unicode::split_white_space;
using eng::unicode::trim;

}  // namespace

TEST(Unicode, WellFormedUtf8IsToldApartFromBrokenBytes) {
    struct Case {
        std::string text;
        bool valid;
    };
    for (const Case& c : {Case{"", true}, Case{"plain", true}, Case{"caf\xC3\xA9", true},
                          Case{"\xE2\x82\xAC 5", true}, Case{"\xF0\x9F\x90\x84", true}, Case{std::string("a\0b", 3), true},
                          Case{"\xC3", false},                // cut short
                          Case{"\x80", false},                // a lone continuation byte
                          Case{"\xC0\xAF", false},            // overlong slash
                          Case{"\xE0\x80\xAF", false},        // overlong again, three bytes
                          Case{"\xED\xA0\x80", false},        // a surrogate
                          Case{"\xF4\x90\x80\x80", false},    // above U+10FFFF
                          Case{"\xFF", false}, Case{"ok\xE2\x82", false}}) {
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
    }
}

TEST(Unicode, WhiteSpaceSplitsAndTrimsIncludingTheWideSpaces) {
    const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", em = "\xE2\x80\x83";
    using Words = std::vector<std::string_view>;
    EXPECT_EQ(split_white_space(" a\tb\r\n  c "), (Words{"a", "b", "c"}));
    EXPECT_EQ(split_white_space("x" + nbsp + "y" + ideographic + em + "z"), (Words{"x", "y", "z"}));
    EXPECT_EQ(split_white_space(""), Words{});
    EXPECT_EQ(split_white_space(" \t "), Words{});
    // Letters made of several bytes stay whole; a broken byte is part of its word.
    EXPECT_EQ(split_white_space("caf\xC3\xA9 \xFF!"), (Words{"caf\xC3\xA9", "\xFF!"}));

    EXPECT_EQ(trim(nbsp + " v1 " + ideographic), "v1");
    EXPECT_EQ(trim("\xC3\xA9 "), "\xC3\xA9");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("\xFF "), "\xFF");
}

TEST(Unicode, FullCaseMappingsGrowWhereSpecialCasingSaysSo) {
    using eng::unicode::to_upper;
    struct Case {
        std::string_view in, upper;
    };
    for (const Case& c : {Case{"straße", "STRASSE"}, Case{"ﬁne ﬄy", "FINE FFLY"}, Case{"ǰ", "J\xCC\x8C"},
                          Case{"ᾳ", "ΑΙ"}, Case{"ᾷ", "Α\xCD\x82Ι"}, Case{"ᾀ", "ἈΙ"}, Case{"և", "ԵՒ"},
                          Case{"grüß gott, ça va?", "GRÜSS GOTT, ÇA VA?"}, Case{"ÿ", "Ÿ"}, Case{"123 ok!", "123 OK!"},
                          Case{"bad \xFF byte", "BAD \xFF BYTE"}}) {
        EXPECT_EQ(to_upper(c.in), c.upper) << c.in;
    }
    char32_t out[3];
    ASSERT_EQ(eng::unicode::full_lower(U'İ', out), 2u);
    EXPECT_EQ(out[0], U'i');
    EXPECT_EQ(out[1], char32_t{0x0307});
    ASSERT_EQ(eng::unicode::full_lower(U'Σ', out), 1u);
    EXPECT_EQ(out[0], U'σ');
}

TEST(Unicode, LettersAndDigitsAreToldFromSignsInEveryScript) {
    using eng::unicode::is_letter_or_digit;
    for (char32_t c : {U'a', U'Z', U'7', U'é', U'ß', U'Ж', U'ж', U'ا', U'٣', U'漢', U'ｶ', U'Ⅻ'})
        EXPECT_TRUE(is_letter_or_digit(c)) << std::uint32_t(c);
    for (char32_t c : {U' ', U'!', U'-', U'€', U'·', char32_t{0x0307}, char32_t{0xE000}, U'🐄', U'。'})
        EXPECT_FALSE(is_letter_or_digit(c)) << std::uint32_t(c);
    EXPECT_TRUE(eng::unicode::is_lower_case_letter(U'ü'));
    EXPECT_FALSE(eng::unicode::is_lower_case_letter(U'Ü'));
    std::string s;
    for (char32_t c : {U'a', U'é', U'€', U'🐄'}) eng::unicode::append_utf8(s, c);
    EXPECT_EQ(s, "aé€🐄");
    const std::optional<eng::unicode::Decoded> d = eng::unicode::decode("€x");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->c, U'€');
    EXPECT_EQ(d->length, 3u);
    EXPECT_FALSE(eng::unicode::decode(""));
}
