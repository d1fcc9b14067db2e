#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "menu_state/menu_state.h"

TEST(MenuVersion, ThreeDottedWholeNumbersWithOptionalVsAndPluses) {
    using menu::Version;
    const std::string top = std::to_string(std::numeric_limits<std::uint32_t>::max());
    const std::string past_top = std::to_string(std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1);
    struct Case {
        std::string text;
        std::optional<Version> expect;
    };
    for (const Case& c : {
             Case{" v0.90.1 ", Version{0, 90, 1}},
             Case{"0.89.0", Version{0, 89, 0}},
             Case{"vv1.2.3", Version{1, 2, 3}},
             Case{"\t1.2.3\n", Version{1, 2, 3}},
             Case{"0.+90.1", Version{0, 90, 1}},
             Case{"+1.+2.+3", Version{1, 2, 3}},
             Case{"007.0.0", Version{7, 0, 0}},
             Case{"0." + top + ".1", Version{0, std::numeric_limits<std::uint32_t>::max(), 1}},
             Case{"0.90", std::nullopt},
             Case{"0.90.1.2", std::nullopt},
             Case{"0.-1.0", std::nullopt},
             Case{"0.9a.0", std::nullopt},
             Case{"0." + past_top + ".1", std::nullopt},
             Case{"0.++1.0", std::nullopt},
             Case{"0.+.0", std::nullopt},
             Case{"0..0", std::nullopt},
             Case{"1.2.3.", std::nullopt},
             Case{".1.2", std::nullopt},
             Case{"V1.2.3", std::nullopt},
             Case{"1 .2.3", std::nullopt},
             Case{"1.2.3 beta", std::nullopt},
             Case{"", std::nullopt},
             Case{"v", std::nullopt},
         }) {
        EXPECT_EQ(menu::parse_version(c.text), c.expect) << '"' << c.text << '"';
    }
}

TEST(MenuVersion, VersionsOrderByMajorThenMinorThenPatch) {
    EXPECT_LT((menu::Version{0, 89, 0}), (menu::Version{0, 89, 1}));
    EXPECT_LT((menu::Version{0, 89, 999}), (menu::Version{0, 90, 0}));
    EXPECT_LT((menu::Version{0, 4000, 0}), (menu::Version{1, 0, 0}));
    EXPECT_EQ(menu::parse_version("v0.89.0"), menu::parse_version("0.89.0"));
}

TEST(MenuVersion, EncodingCapsEachPartSoOrderHoldsWithinTheCaps) {
    struct Case {
        menu::Version v;
        std::uint32_t expect;
    };
    for (const Case& c : {
             Case{{0, 89, 0}, 89000u},
             Case{{0, 90, 1}, 90001u},
             Case{{5000, 1000, 1000}, 4000u * 1000000u + 999u * 1000u + 999u},
             Case{{std::numeric_limits<std::uint32_t>::max(), 0, 0}, 4000u * 1000000u},
             Case{{1, 999, 999}, 1999999u},
         }) {
        EXPECT_EQ(menu::encode_version(c.v), c.expect) << c.v.major << '.' << c.v.minor << '.' << c.v.patch;
    }
    EXPECT_LT(menu::encode_version({0, 999, 999}), menu::encode_version({1, 0, 0}));
}
