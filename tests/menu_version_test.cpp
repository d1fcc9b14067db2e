#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "menu/version.h"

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
