#include <gtest/gtest.h>

#include <string>

#include "engine/log.h"
#include "menu/web.h"

TEST(MenuWeb, OnlyPlainHttpAddressesGoToTheBrowser) {
    struct Case {
        std::string address;
        bool plain;
    };
    for (const Case& c : {
             Case{"https://quillmoor.invalid/privacy", true},
             Case{"http://x.y/a-b_c~d?e=f#g", true},
             Case{"http://", true},
             Case{"http:/", false},
             Case{"https:", false},
             Case{"", false},
             Case{"ftp://x.y/", false},
             Case{"HTTPS://X.Y/", false},
             Case{" https://x.y/", false},
             Case{"https://x.y/a b", false},
             Case{"https://x.y/?a=1&b=2", false},
             Case{"https://x.y/%20", false},
             Case{"https://x.y/\"", false},
             Case{"https://x.y/caf\xc3\xa9", false},
         }) {
        EXPECT_EQ(menu::is_plain_address(c.address), c.plain) << c.address;
    }
}

TEST(MenuWeb, ARefusedAddressIsLoggedQuotedAndEscaped) {
    eng::LogCapture log;
    EXPECT_FALSE(menu::open_web_page("https://x.y/\"a b\"&calc"));
    EXPECT_FALSE(menu::open_web_page("ftp://x.y/"));
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn, R"(not opening "https://x.y/\"a b\"&calc": not a plain address)"));
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn, R"(not opening "ftp://x.y/": not a plain address)"));
}

TEST(MenuWeb, ReleaseDatesReadDayMonthYear) {
    struct Case {
        std::string text, expect;
    };
    for (const Case& c : {
             Case{"2026-10-08", "8 Oct 2026"},
             Case{"2026-13-01", "1 Dec 2026"},
             Case{"2026-00-31", "31 Jan 2026"},
             Case{"2026", "1 Jan 2026"},
             Case{"2026-02", "1 Feb 2026"},
             Case{"", "1 Jan "},
             Case{"2026-+3-+4", "4 Mar 2026"},
             Case{"2026-x-", "1 Jan 2026"},
             Case{"2026-5-9-extra", "9 May 2026"},
         }) {
        EXPECT_EQ(menu::format_release_date(c.text), c.expect) << '"' << c.text << '"';
    }
}
