#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "audio/audio_settings.h"
#include "daily/daily.h"
#include "economy/economy.h"
#include "engine/ui.h"
#include "halloween_flag/halloween_flag.h"
#include "menu/rebuild.h"
#include "menu/title_page.h"
#include "save/save.h"
#include "settings/settings.h"
#include "support/saves.h"
#include "ui_kit/ui_kit.h"
#include "updates/updates.h"

namespace {

namespace ui = eng::ui;
using K = menu::MenuAction::Kind;
using namespace std::chrono;

constexpr std::string_view kHalloweenBadge = "HAPPY HALLOWEEN: PUMPKINS ON EVERY DOORSTEP";

// The title built by the menu's rebuild over a bare world, with what it reads set up first.
struct TitleApp {
    eng::App app;
    explicit TitleApp(const std::function<void(eng::App&)>& setup) {
        app.insert_resource(menu::MenuState{});
        app.insert_resource(economy::Stats{});
        app.insert_resource(audio::AudioSettings{});
        app.insert_resource(settings::Settings{});
        setup(app);
        app.add_systems(eng::Update, eng::systems<menu::rebuild_menu>());
        menu::MenuState& state = *app.world().resource_mut<menu::MenuState>();
        state.screen = menu::MenuState::Title;
        state.rebuild = true;
        app.update();
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        app.world().query<const ui::Text&>().each([&](const ui::Text& t) { out.push_back(t.text); });
        return out;
    }
    bool shows(std::string_view text) {
        const std::vector<std::string> all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    int count(std::string_view text) {
        const std::vector<std::string> all = texts();
        return static_cast<int>(std::count(all.begin(), all.end(), text));
    }
    int update_cards() {
        int n = 0;
        app.world().query<const updates::UpdateCard&>().each([&](const updates::UpdateCard&) { ++n; });
        return n;
    }
    std::vector<K> actions() {
        std::vector<K> out;
        app.world().query<const menu::MenuAction&>().each([&](const menu::MenuAction& a) { out.push_back(a.kind); });
        return out;
    }
};

// The update slot and the season flag are the run's; each case starts and ends with them clear.
class MenuTitle : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        updates::reset_context();
        halloween::SEASON_ON = false;
    }
};

}  // namespace

TEST_F(MenuTitle, TheConditionalPartsFollowWhatThePageReads) {
    struct Case {
        std::string_view what;
        std::function<void(eng::App&)> setup;
        std::string_view start;  // the start button's label
        bool halloween;
        int cards;
        bool notes_line;
    };
    const auto offer = [](std::string version, std::string notes, std::uint32_t skipped) {
        return [=](eng::App& app) {
            updates::context().set_offer(updates::UpdateOffer{version, "https://quillmoor.invalid/get", notes});
            app.world().resource_mut<settings::Settings>()->skipped_version = skipped;
        };
    };
    const Case cases[] = {
        {"a fresh start", [](eng::App&) {}, "PLAY", false, 0, false},
        {"a save was read",
         [](eng::App& app) {
             save::LoadedSave loaded;
             loaded.save.saved_at = 1'800'000'000;
             app.insert_resource(loaded);
         },
         "CONTINUE", false, 0, false},
        // A world made on the worlds page and never played holds no save of a game yet.
        {"a new world's file was read", [](eng::App& app) { app.insert_resource(save::LoadedSave{}); }, "PLAY", false,
         0, false},
        {"in season", [](eng::App&) { halloween::SEASON_ON = true; }, "PLAY", true, 0, false},
        {"an offer with notes", offer("0.90.1", "Cows now moo in stereo.", 0), "PLAY", false, 1, true},
        {"an offer without notes", offer("0.90.1", "", 0), "PLAY", false, 1, false},
        {"an offer put off", offer("0.90.0", "Cows now moo in stereo.", 90000), "PLAY", false, 0, false},
        {"a newer offer after one put off", offer("0.90.1", "Cows now moo in stereo.", 90000), "PLAY", false, 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        TitleApp t(c.setup);
        EXPECT_EQ(t.count(c.start), 1);
        EXPECT_FALSE(t.shows(c.start == "PLAY" ? "CONTINUE" : "PLAY"));
        EXPECT_EQ(t.shows(kHalloweenBadge), c.halloween);
        EXPECT_EQ(t.update_cards(), c.cards);
        EXPECT_EQ(t.shows("Cows now moo in stereo."), c.notes_line);
        const std::vector<K> actions = t.actions();
        EXPECT_EQ(std::count(actions.begin(), actions.end(), K::StartPlaying), 1);
        EXPECT_EQ(std::count(actions.begin(), actions.end(), K::OpenWorlds), 1);
        EXPECT_EQ(std::count(actions.begin(), actions.end(), K::OpenDownloadPage), c.cards);
        EXPECT_EQ(std::count(actions.begin(), actions.end(), K::SkipUpdate), c.cards);
        EXPECT_EQ(t.shows("GET IT"), c.cards == 1);
        EXPECT_EQ(t.shows("LATER"), c.cards == 1);
        // The news panel is there whatever else is.
        EXPECT_TRUE(t.shows("IN v0.89.0"));
        EXPECT_TRUE(t.shows("You can text back now. R, in MESSAGES."));
    }
}

// The start button reads the world's own file as the loading screen read it: one made on the
// worlds page holds a seed, a name and a difficulty, nothing of a game, and is started; one
// saved from play is continued.
TEST_F(MenuTitle, OnlyAWorldSavedFromPlayIsContinued) {
    test::TempSaves saves;
    const std::optional<std::string> made = save::create_world_file(1, 1);
    ASSERT_TRUE(made);
    const economy::Stats stats;
    save::SaveState played;
    played.seed = 99;
    played.stats = &stats;
    played.player = glm::vec3(10.0f, 5.0f, -20.0f);
    struct Case {
        std::string_view what;
        std::string file;
        std::string_view start;
    };
    for (const Case& c : {Case{"made on the worlds page", saves.read(*made), "PLAY"},
                          Case{"saved from play", save::save_text(played), "CONTINUE"}}) {
        SCOPED_TRACE(c.what);
        const std::optional<save::SaveData> read = save::parse_save_text(c.file);
        ASSERT_TRUE(read);
        TitleApp t([&](eng::App& app) {
            save::LoadedSave loaded;
            loaded.save = *read;
            app.insert_resource(std::move(loaded));
        });
        EXPECT_EQ(t.count(c.start), 1);
        EXPECT_FALSE(t.shows(c.start == "PLAY" ? "CONTINUE" : "PLAY"));
    }
}

TEST_F(MenuTitle, TheLettersWaveOneAfterAnother) {
    TitleApp t([](eng::App&) {});
    std::vector<float> phases;
    t.app.world().query<const ui_kit::Anim&>().each([&](const ui_kit::Anim& a) {
        if (a.kind == ui_kit::AnimKind::Sway && a.a == 7.0f) phases.push_back(a.t);
    });
    std::sort(phases.begin(), phases.end());
    ASSERT_EQ(phases.size(), menu::kTitleWord.size());
    for (std::size_t i = 0; i < phases.size(); ++i) EXPECT_FLOAT_EQ(phases[i], 0.37f * static_cast<float>(i));
    // One text per letter, each in the colour of its place.
    for (std::size_t i = 0; i < menu::kTitleWord.size(); ++i) {
        bool found = false;
        t.app.world().query<const ui::Text&, const ui::TextColor&>().each(
            [&](const ui::Text& text, const ui::TextColor& colour) {
                if (text.text == std::string(1, menu::kTitleWord[i]) && colour.color == menu::kTitleColours[i % 6])
                    found = true;
            });
        EXPECT_TRUE(found) << i;
    }
}

TEST_F(MenuTitle, TheChipsNameTheWorldAndTheStanding) {
    economy::Stats stats;
    stats.money = 1234567;
    stats.daily.row = 1;
    menu::PageInputs page;
    page.stats = &stats;
    page.world_name = "The First Island";
    struct Want {
        std::string_view label;
        std::string value;
    };
    const Want want[] = {{"World", "The First Island"},
                         {"Rank", economy::rank_title(stats.rank)},
                         {"Money", "$1,234,567"},
                         {"Trophies", "0/197"},
                         {"Today", "Fell 25 trees"}};
    const std::vector<menu::Chip> chips = menu::title_chips(page);
    ASSERT_EQ(chips.size(), std::size(want));
    for (std::size_t i = 0; i < chips.size(); ++i) {
        EXPECT_EQ(chips[i].label, want[i].label);
        EXPECT_EQ(chips[i].value, want[i].value) << want[i].label;
    }
    page.trophies_earned = 5;
    EXPECT_EQ(menu::title_chips(page)[3].value, "5/197");

    // On the page, from the run's own numbers.
    TitleApp t([](eng::App& app) { app.world().resource_mut<economy::Stats>()->money = 1234567; });
    EXPECT_TRUE(t.shows("$1,234,567"));
    EXPECT_TRUE(t.shows("0/197"));
    EXPECT_TRUE(t.shows(daily::challenge_text(t.app.world().resource<economy::Stats>()->daily)));
}

TEST(MenuHalloween, TheSeasonIsOctoberAndTheFirstOfNovember) {
    struct Case {
        year_month_day date;
        bool on;
        bool want;
    };
    const Case cases[] = {
        {2026y / September / 30, true, false}, {2026y / October / 1, true, true},
        {2026y / October / 31, true, true},    {2026y / November / 1, true, true},
        {2026y / November / 2, true, false},   {2026y / October / 15, false, false},
        {2026y / November / 1, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu::halloween_season(c.on, c.date), c.want)
            << static_cast<unsigned>(c.date.month()) << "/" << static_cast<unsigned>(c.date.day()) << " on " << c.on;
}

TEST(MenuHalloween, TheCivilDateIsUtcFrom1970) {
    EXPECT_EQ(halloween::civil_date(0), 1970y / January / 1);
    EXPECT_EQ(halloween::civil_date(-86400 * 40), 1970y / January / 1);
    // 2026-10-31 23:59:59 and the second after it.
    const std::int64_t last = sys_days{2026y / November / 1}.time_since_epoch().count() * 86400 - 1;
    EXPECT_EQ(halloween::civil_date(last), 2026y / October / 31);
    EXPECT_EQ(halloween::civil_date(last + 1), 2026y / November / 1);
}

TEST(MenuHalloween, FlippingTheSeasonsRowSetsTheFlag) {
    settings::Settings s;
    audio::AudioSettings a;
    s.seasons = true;
    halloween::SEASON_ON = true;
    settings::adjust_setting(14, 1, s, a);
    EXPECT_FALSE(s.seasons);
    EXPECT_FALSE(halloween::SEASON_ON);
    settings::adjust_setting(14, -1, s, a);
    EXPECT_TRUE(s.seasons);
    EXPECT_EQ(halloween::SEASON_ON.load(), halloween::in_season(halloween::today()));
    // Other rows leave it alone.
    halloween::SEASON_ON = true;
    settings::adjust_setting(7, 1, s, a);
    EXPECT_TRUE(halloween::SEASON_ON);
    halloween::SEASON_ON = false;
}
