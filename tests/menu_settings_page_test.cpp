#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "difficulty/difficulty.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "menu/rebuild.h"
#include "menu/settings_page.h"
#include "menu/worlds_page.h"
#include "settings/settings.h"
#include "support/menu_tree.h"
#include "ui_kit/ui_kit.h"

namespace {

namespace ui = eng::ui;
using menu::MenuAction;
using K = MenuAction::Kind;

constexpr std::string_view kLenient =
    "Difficulty (this world): pays half as much again; the police are easily bored, and no helicopter";
constexpr std::string_view kMiddle =
    "Difficulty (this world): the police can be lost, and the helicopter isn't perfect";
constexpr std::string_view kRelentless =
    "Difficulty (this world): the police as they always were, relentless; pays a bit less";

// The difficulty is process-wide; each test leaves it as it found it.
struct KeepDifficulty {
    std::uint8_t was = difficulty::level();
    ~KeepDifficulty() { difficulty::set_level(was); }
};

struct SettingsApp : test::MenuPageApp {
    settings::Settings& values() { return *app.world().resource_mut<settings::Settings>(); }
    audio::AudioSettings& radio() { return *app.world().resource_mut<audio::AudioSettings>(); }
    void show() { MenuPageApp::show(menu::MenuState::Settings); }
    // The settings rows: the panel's children that slide in.
    std::vector<eng::Entity> rows() {
        std::vector<eng::Entity> out;
        for (eng::Entity child : tree.children(panel())) {
            const ui_kit::Anim* anim = app.world().get<ui_kit::Anim>(child);
            if (anim && anim->kind == ui_kit::AnimKind::SlideIn) out.push_back(child);
        }
        return out;
    }
    // The row's number, as its buttons carry it.
    std::uint8_t row_number(eng::Entity row) { return tree.actions(row).at(0).second; }
    eng::Entity row(std::uint8_t number) {
        for (eng::Entity r : rows())
            if (row_number(r) == number) return r;
        ADD_FAILURE() << "no row " << int(number);
        return rows().at(0);
    }
    // Label first, then the value text (a toggle's is its button's label).
    std::vector<std::string> row_texts(std::uint8_t number) { return tree.texts(row(number)); }
};

}  // namespace

TEST(MenuSettingsPage, RowsFollowTheDisplayOrderUnderSevenHeadings) {
    SettingsApp m;
    m.show();
    // Each heading text, and each row by its number, as the panel lists them.
    std::vector<std::string> shown;
    std::vector<float> heading_tops;
    for (eng::Entity child : m.tree.children(m.panel())) {
        const ui_kit::Anim* anim = m.app.world().get<ui_kit::Anim>(child);
        const ui::Node& node = *m.app.world().get<ui::Node>(child);
        if (anim && anim->kind == ui_kit::AnimKind::SlideIn) {
            shown.push_back(fmt::format("{}", m.row_number(child)));
        } else if (m.tree.text(child) && node.margin.left == ui::Val::px(4.0f)) {
            shown.push_back(*m.tree.text(child));
            heading_tops.push_back(node.margin.top.value);
        }
    }
    const std::vector<std::string> want{
        "THIS WORLD", "0", "GRAPHICS & SPEED", "11", "15", "12", "9", "SOUND", "1", "2", "3",
        "MOUSE & CAMERA", "4", "8", "5", "COMFORT & HELP", "6", "7", "10", "THE ISLAND", "13", "14", "PRIVACY", "16"};
    EXPECT_EQ(shown, want);
    EXPECT_EQ(heading_tops, (std::vector<float>{2.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f}));

    const std::vector<std::string> all = m.tree.texts(m.panel());
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], "SETTINGS");
    EXPECT_EQ(all.back(), "BACK (ESC)");
    EXPECT_EQ(m.tree.actions(m.panel()).back().kind, K::Back);
}

TEST(MenuSettingsPage, TogglesHaveOneButtonAndSteppersAMinusAValueAndAPlus) {
    for (std::uint8_t row = 0; row < 17; ++row) {
        const bool toggle = row == 7 || row == 8 || row == 9 || row == 10 || row == 14 || row == 16;
        EXPECT_EQ(menu::is_toggle_row(row), toggle) << int(row);
    }
    // Rows past the table are steppers, and asking about them is harmless.
    for (std::uint8_t row : {17, 31, 32, 200, 255}) EXPECT_FALSE(menu::is_toggle_row(row)) << int(row);

    SettingsApp m;
    m.show();
    ASSERT_EQ(m.rows().size(), 17u);
    for (eng::Entity row : m.rows()) {
        const std::uint8_t n = m.row_number(row);
        const std::vector<eng::Entity> parts = m.tree.children(row);
        const std::vector<MenuAction> actions = m.tree.actions(row);
        const std::string value = settings::value_label(n, m.values(), m.radio());
        if (menu::is_toggle_row(n)) {
            ASSERT_EQ(parts.size(), 2u) << int(n);
            EXPECT_EQ(actions, (std::vector<MenuAction>{MenuAction::adjust_setting(1, n)})) << int(n);
            EXPECT_EQ(m.tree.label(parts[1]), value) << int(n);
        } else {
            ASSERT_EQ(parts.size(), 4u) << int(n);
            const std::vector<MenuAction> steps{MenuAction::adjust_setting(-1, n), MenuAction::adjust_setting(1, n)};
            EXPECT_EQ(actions, steps) << int(n);
            EXPECT_EQ(m.tree.label(parts[1]), "-");
            EXPECT_EQ(m.tree.label(parts[2]), value) << int(n);  // a text, not a button
            EXPECT_FALSE(m.tree.action(parts[2]).has_value());
            EXPECT_EQ(m.tree.label(parts[3]), "+");
        }
    }
}

TEST(MenuSettingsPage, OnASoftwareRendererThePageSaysItIsSlow) {
    constexpr std::string_view kSlow =
        "This machine draws the game on a software renderer, which is slow: FAST suits it best.";
    for (const bool software : {false, true}) {
        SettingsApp m;
        m.app.insert_resource(eng::RendererInfo{software ? "llvmpipe (LLVM 15.0.6, 256 bits)" : "AMD Radeon", software});
        m.show();
        EXPECT_EQ(m.shows(kSlow), software);
    }
}

TEST(MenuSettingsPage, TheDifficultyRowSaysWhatTheLevelMeans) {
    struct Case {
        std::uint8_t level;
        std::string_view label;
    };
    for (const Case& c : {Case{0, kLenient}, Case{1, kMiddle}, Case{2, kRelentless}, Case{7, kMiddle}}) {
        EXPECT_EQ(menu::settings_row_label(menu::kSettingsRows[0], c.level), c.label) << int(c.level);
        // The other rows keep their words whatever the level.
        EXPECT_EQ(menu::settings_row_label(menu::kSettingsRows[5], c.level), "Master volume");
    }
}

TEST(MenuSettingsPage, AStepShowsOnTheNextRebuildWithoutReplayingTheSlide) {
    KeepDifficulty keep;
    difficulty::set_level(1);
    SettingsApp m;
    m.show();
    EXPECT_EQ(m.row_texts(0), (std::vector<std::string>{std::string(kMiddle), "-", "DORVEL", "+"}));
    EXPECT_EQ(m.row_texts(9), (std::vector<std::string>{"Show FPS", "OFF"}));
    EXPECT_EQ(m.row_texts(5).at(2), "70 deg");
    // A new page slides its rows in one after another.
    const ui_kit::Anim first = *m.app.world().get<ui_kit::Anim>(m.rows().at(0));
    const ui_kit::Anim third = *m.app.world().get<ui_kit::Anim>(m.rows().at(2));
    EXPECT_EQ(first.a, -30.0f);
    EXPECT_FLOAT_EQ(first.delay, 0.06f);
    EXPECT_FLOAT_EQ(third.delay, 0.12f);
    EXPECT_EQ(third.t, 0.0f);

    // What the press handler does for "-" on the difficulty, "ON" on the counter and "+" on the view.
    settings::adjust_setting(0, -1, m.values(), m.radio());
    settings::adjust_setting(9, 1, m.values(), m.radio());
    settings::adjust_setting(5, 1, m.values(), m.radio());
    m.show();
    EXPECT_EQ(m.row_texts(0), (std::vector<std::string>{std::string(kLenient), "-", "EASY", "+"}));
    EXPECT_EQ(m.row_texts(9), (std::vector<std::string>{"Show FPS", "ON"}));
    EXPECT_EQ(m.row_texts(5).at(2), "75 deg");
    for (eng::Entity row : m.rows()) {
        const ui_kit::Anim& at_rest = *m.app.world().get<ui_kit::Anim>(row);
        EXPECT_EQ(at_rest.delay, 0.0f);
        EXPECT_EQ(at_rest.t, at_rest.duration);
    }
}

TEST(MenuSettingsPage, TheDifficultyIsCalledWhatThePauseAndWorldsPagesCallIt) {
    KeepDifficulty keep;
    for (const auto& [level, name] : {std::pair<std::uint8_t, std::string_view>{0, "EASY"}, {1, "DORVEL"}, {2, "HARD"}}) {
        difficulty::set_level(level);
        SettingsApp m;
        m.show();
        EXPECT_EQ(m.row_texts(0).at(2), name) << int(level);
        EXPECT_EQ(menu::world_difficulty_name(level), name) << int(level);
    }
}
