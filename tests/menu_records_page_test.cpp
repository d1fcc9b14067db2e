// The journal's card of pastimes: every chip at nothing done, the formats of the bests, the
// wheel's day, the photo theme by the date, the passport's stamps and the profile's posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "economy/economy.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "menu/records_page.h"
#include "menu_widgets/menu_widgets.h"
#include "records/records.h"
#include "save/save.h"
#include "support/menu_tree.h"
#include "zerorivazi/zerorivazi.h"

namespace {

using menu::MenuState;

// "HEADING/label" → value, for every chip of every row.
std::map<std::string, std::string> chips(const economy::Stats& stats, std::uint64_t today) {
    std::map<std::string, std::string> out;
    for (const menu::PastimeRow& row : menu::pastime_rows(stats, today))
        for (const menu::PastimeChip& chip : row.chips)
            out[std::string(row.heading.substr(0, row.heading.find(" ("))) + "/" + std::string(chip.label)] =
                chip.value;
    return out;
}

TEST(MenuRecordsPage, NothingDoneReadsAsDashesButTheSetsAndTheBoard) {
    const economy::Stats none;
    const std::map<std::string, std::string> always{
        {"THE VOLKSTUIN/Crops grown", "0/6"}, {"THE NIGHT SKY/Constellations", "0/8"},
        {"ISLAND RECORDS/Yours", "0/12"},     {"ISLAND RECORDS/Each", "$50"},
        {"HET RAD/Today", "ready!"},          {"ISLAND RECORDS/Closest", records::next_record_line(none)},
    };
    const std::map<std::string, std::string> got = chips(none, 20000);
    for (const auto& [key, value] : got) {
        const auto special = always.find(key);
        EXPECT_EQ(value, special == always.end() ? "-" : special->second) << key;
    }
    for (const auto& [key, value] : always) EXPECT_TRUE(got.contains(key)) << key;
    const std::vector<menu::PastimeRow> rows = menu::pastime_rows(none, 0);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().heading, "ARCADE (the big towns)");
    EXPECT_EQ(rows.back().heading, "PARAGLIDING (Mount Unnecessary)");
}

TEST(MenuRecordsPage, BestsInTheirFormats) {
    struct Case {
        void (*set)(economy::Stats&);
        std::string key, value;
    };
    const Case cases[] = {
        {[](economy::Stats& s) { s.golf_best = 18; }, "MINI GOLF/Best round", "18 (par 16)"},
        {[](economy::Stats& s) { s.golf_best = 0; }, "MINI GOLF/Best round", "-"},
        {[](economy::Stats& s) { s.dg_best = 1; }, "ZERORIVAZI/Best post", "1 likes"},
        {[](economy::Stats& s) { s.snail_best = 40; }, "THE SLAKKENRACE/Best payout", "$40"},
        {[](economy::Stats& s) { s.tramp_best_height = 7; }, "TRAMPOLINES/Highest", "7 m"},
        {[](economy::Stats& s) { s.striker_best = 97; }, "THE FAIR/Striker best", "97%"},
        {[](economy::Stats& s) { s.coaster_kmh = 88; }, "THE ZOREREDUDA/Top speed", "88 km/h"},
        {[](economy::Stats& s) { s.glide_m = 12345; }, "PARAGLIDING/In all", "12345 m"},
        {[](economy::Stats& s) { s.garden_kinds = 0b100101; }, "THE VOLKSTUIN/Crops grown", "3/6"},
        {[](economy::Stats& s) { s.constellations = 0xFF; }, "THE NIGHT SKY/Constellations", "8/8"},
        {[](economy::Stats& s) { s.pet_days = 3; }, "ARCADE/Bessie's good days", "3"},
        {[](economy::Stats& s) { s.hide_quick = 1; }, "HIDE AND SEEK/Under 45 s", "1"},
    };
    for (const Case& c : cases) {
        economy::Stats s;
        c.set(s);
        EXPECT_EQ(chips(s, 0).at(c.key), c.value) << c.key;
    }
}

TEST(MenuRecordsPage, TheWheelIsSpunOnlyOnItsOwnDay) {
    struct Case {
        std::uint32_t wheel_day;
        std::uint64_t today;
        std::string shown;
    };
    for (const Case& c : {Case{20450, 20450, "spun"}, Case{20449, 20450, "ready!"}, Case{20451, 20450, "ready!"},
                          // Today past 32 bits never matches the day its low bits name.
                          Case{5, (1ull << 32) + 5, "ready!"}}) {
        economy::Stats s;
        s.wheel_day = c.wheel_day;
        EXPECT_EQ(chips(s, c.today).at("HET RAD/Today"), c.shown) << c.wheel_day << " " << c.today;
    }
}

TEST(MenuRecordsPage, TodaysThemeFollowsTheDate) {
    struct Case {
        std::uint64_t unix_seconds;
        std::string_view theme;
    };
    for (const Case& c : {Case{0, "the night"}, Case{86399, "the night"}, Case{86400, "the Zorereduda"},
                          Case{2 * 86400, "a selfie"}})
        EXPECT_EQ(menu::theme_of_the_day(c.unix_seconds), c.theme) << c.unix_seconds;
}

struct RecordsPage : test::MenuPageApp {
    RecordsPage() { app.init_resource<eng::Assets<eng::Image>>(); }
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }
    glm::vec4 colour(std::string_view t) {
        const std::optional<eng::Entity> e = text(t);
        EXPECT_TRUE(e) << t;
        return e ? app.world().get<eng::ui::TextColor>(*e)->color : glm::vec4(0.0f);
    }
    // The background of the box a text stands in.
    glm::vec4 box_of(std::string_view t) {
        const std::optional<eng::Entity> e = text(t);
        EXPECT_TRUE(e) << t;
        if (!e) return glm::vec4(0.0f);
        const eng::ui::BackgroundColor* bg = app.world().get<eng::ui::BackgroundColor>(
            app.world().get<eng::ChildOf>(*e)->parent);
        return bg ? bg->color : glm::vec4(0.0f);
    }
    std::size_t images() { return app.world().query<const eng::ui::ImageNode&>().count(); }
};

TEST(MenuRecordsPage, ThePassportStampsWhatWasDone) {
    RecordsPage p;
    p.show(MenuState::Journal);
    EXPECT_TRUE(p.shows("ISLAND PASSPORT 0/16"));
    EXPECT_EQ(p.colour("HELICOPTER"), menu::palette::kFaint);
    EXPECT_FLOAT_EQ(p.box_of("HELICOPTER").a, 0.03f);
    EXPECT_FALSE(p.shows("+ HELICOPTER"));

    RecordsPage q;
    q.stats().heli_flights = 1;
    q.stats().personal_records.cannon_shots = 2;  // the cannon's counter lives on the records line
    q.show(MenuState::Journal);
    EXPECT_TRUE(q.shows("ISLAND PASSPORT 2/16"));
    EXPECT_EQ(q.colour("+ HELICOPTER"), menu::palette::kNearWhite);
    EXPECT_FLOAT_EQ(q.box_of("+ HELICOPTER").a, 0.32f);
    EXPECT_TRUE(q.shows("+ CANNON"));
    EXPECT_TRUE(q.shows("ARCADE")) << "a stamp not earned keeps its bare name";
}

TEST(MenuRecordsPage, TheProfileShowsItsPostsOrSaysThereAreNone) {
    const std::string no_posts = "No posts yet. Press P to take a photo: it's posted, and the island has opinions.";
    RecordsPage empty;
    empty.stats().followers = 3;
    empty.show(MenuState::Journal);
    EXPECT_TRUE(empty.shows(no_posts)) << "no profile at all";
    EXPECT_TRUE(empty.shows("MY ZERORIVAZI (3 followers)"));
    EXPECT_TRUE(empty.shows(fmt::format("today's theme: {} (x3 likes)", menu::theme_of_the_day(save::unix_now()))));
    EXPECT_EQ(empty.images(), 0u);

    RecordsPage p;
    zerorivazi::Profile profile;
    const eng::Handle<eng::Image> shot =
        p.app.world().resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::filled(4, 4, {9, 9, 9, 255}));
    profile.posts = {{"A cow. On a roof.", shot, 12, 2}, {"Blurry, but it's the mayor.", std::nullopt, 0, 1}};
    p.app.insert_resource(std::move(profile));
    p.show(MenuState::Journal);
    EXPECT_FALSE(p.shows(no_posts));
    EXPECT_EQ(p.images(), 1u) << "the post without a picture gets an empty box";
    EXPECT_TRUE(p.shows("12 likes"));
    EXPECT_TRUE(p.shows("0 likes"));
    EXPECT_EQ(p.colour("Blurry, but it's the mayor."), menu::palette::kFaint);
    const std::vector<std::string> texts = p.tree.texts(p.panel());
    const auto first = std::find(texts.begin(), texts.end(), "A cow. On a roof.");
    const auto second = std::find(texts.begin(), texts.end(), "Blurry, but it's the mayor.");
    ASSERT_NE(first, texts.end());
    EXPECT_LT(first, second) << "the profile's order, newest first";
}

}  // namespace
