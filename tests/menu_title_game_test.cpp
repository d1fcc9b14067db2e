// The title over the island in the whole game: the waving name in its six colours, the green
// start badge, the news at the bottom right and, with an offer, the prompt at the top right;
// and the settings page, whose "+" steps a row and saves it. With QUILL_SHOT_DIR set the
// pictures are kept there (menu_title.png, menu_title_update.png, menu_settings.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/os.h"
#include "engine/ui.h"
#include "menu_state/menu_state.h"
#include "save/save.h"
#include "settings_values/settings_values.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/menu_tree.h"
#include "support/picture.h"
#include "updates/updates.h"

namespace {

namespace ui = eng::ui;

class MenuTitleGame : public test::GameSuite {
protected:
    eng::World& world() { return shared_game().world(); }
    void show_title() {
        menu::MenuState& menu = *world().resource_mut<menu::MenuState>();
        menu.open(menu::MenuState::Title);
        shared_game().frames(2);
        shared_game().seconds(1.6f);  // the entrances have come to rest
    }
    std::optional<ui::Rect> text_rect(std::string_view text) { return test::MenuTree{world()}.shown_rect(text); }
    void TearDown() override {
        updates::reset_context();
        world().resource_mut<menu::MenuState>()->open(menu::MenuState::Closed);
        shared_game().frames(2);
    }
};

using MenuTitleGameGl = MenuTitleGame;

// Pixels near `want` (sRGB) inside `r`.
int pixels_like(const eng::Screenshot& shot, const ui::Rect& r, glm::vec3 want) {
    return test::pixels_where(test::Picture{shot}, r.min, r.max,
                              [&](glm::vec3 c) { return glm::distance(c, want) < 0.12f; });
}

}  // namespace

TEST_F(MenuTitleGameGl, TheNameWavesOverTheIslandWithTheNewsInTheCorner) {
    show_title();
    const std::optional<eng::Screenshot> shot = shared_game().shot("menu_title");
    ASSERT_TRUE(shot);
    const float w = float(shot->width), h = float(shot->height);
    const glm::vec3 colours[] = {{1.0f, 0.83f, 0.26f}, {1.0f, 0.42f, 0.70f}, {0.32f, 0.93f, 0.64f},
                                 {0.38f, 0.82f, 1.0f}, {0.70f, 0.48f, 1.0f}, {1.0f, 0.40f, 0.32f}};
    // The big letters from left to right, each in the colour of its place.
    std::vector<ui::Rect> letters;
    world().query<const ui::Text&, const ui::ComputedNode&>().each([&](const ui::Text& t, const ui::ComputedNode& n) {
        if (t.text.size() == 1 && n.layout.displayed && n.layout.rect().size().y > 60.0f)
            letters.push_back(n.layout.rect());
    });
    std::sort(letters.begin(), letters.end(), [](const ui::Rect& a, const ui::Rect& b) { return a.min.x < b.min.x; });
    ASSERT_EQ(letters.size(), 9u);
    for (std::size_t i = 0; i < letters.size(); ++i) EXPECT_GT(pixels_like(*shot, letters[i], colours[i % 6]), 30) << i;
    const std::optional<ui::Rect> play = text_rect("PLAY");
    ASSERT_TRUE(play);
    ui::Rect badge = *play;
    badge.min -= glm::vec2(60.0f, 6.0f);
    badge.max += glm::vec2(60.0f, 6.0f);
    EXPECT_GT(pixels_like(*shot, badge, {0.32f, 0.93f, 0.64f}), 200);
    const std::optional<ui::Rect> news = text_rect("IN v0.89.0");
    ASSERT_TRUE(news);
    EXPECT_GT(news->min.x, 0.6f * w);
    EXPECT_GT(news->min.y, 0.6f * h);
    EXPECT_FALSE(text_rect("GET IT"));
}

TEST_F(MenuTitleGameGl, AnOfferShowsThePromptAtTheTopRight) {
    updates::context().set_offer(updates::UpdateOffer{"0.90.1", "https://quillmoor.invalid/get", "Cows now moo."});
    show_title();
    const std::optional<eng::Screenshot> shot = shared_game().shot("menu_title_update");
    ASSERT_TRUE(shot);
    const std::optional<ui::Rect> head = text_rect("v0.90.1 is out");
    ASSERT_TRUE(head);
    EXPECT_GT(head->min.x, 0.6f * float(shot->width));
    EXPECT_LT(head->max.y, 0.3f * float(shot->height));
    EXPECT_TRUE(text_rect("GET IT"));
    EXPECT_TRUE(text_rect("LATER"));
}

TEST_F(MenuTitleGameGl, TheSettingsPageShowsItsHeadingsInGoldAndPlusWidensTheViewAndSavesIt) {
    world().resource_mut<menu::MenuState>()->open(menu::MenuState::Settings);
    shared_game().frames(2);
    shared_game().seconds(1.6f);
    const std::optional<eng::Screenshot> shot = shared_game().shot("menu_settings");
    ASSERT_TRUE(shot);
    const glm::vec3 gold{1.0f, 0.83f, 0.26f};
    // The headings above the fold are drawn in gold; the rest wait below it.
    for (const char* heading : {"SETTINGS", "THIS WORLD", "GRAPHICS & SPEED", "SOUND", "MOUSE & CAMERA"}) {
        const std::optional<ui::Rect> at = text_rect(heading);
        ASSERT_TRUE(at) << heading;
        EXPECT_GT(pixels_like(*shot, *at, gold), 12) << heading;
    }
    for (const char* heading : {"COMFORT & HELP", "THE ISLAND", "PRIVACY"}) EXPECT_TRUE(text_rect(heading)) << heading;
    EXPECT_TRUE(text_rect("DORVEL")) << "the difficulty of this world, as the pause page names it";
    ASSERT_TRUE(text_rect("70 deg"));

    // The "+" on the row of the field of view, brought up from the fold and clicked as the
    // mouse does it.
    shared_game().tap(eng::KeyCode::PageDown);
    shared_game().seconds(0.5f);
    std::optional<ui::Rect> plus;
    world().query<const menu::MenuAction&, const ui::ComputedNode&>().each(
        [&](const menu::MenuAction& a, const ui::ComputedNode& n) {
            if (a == menu::MenuAction::adjust_setting(1, 5)) plus = n.layout.rect();
        });
    ASSERT_TRUE(plus);
    const float s = world().resource<ui::UiTarget>()->scale_factor;
    shared_game().point((plus->min + plus->max) * 0.5f / s);
    shared_game().frames(2);
    shared_game().click(eng::MouseButton::Left);
    shared_game().frames(4);
    EXPECT_TRUE(text_rect("75 deg"));
    const auto saved = eng::os::read_file(save::context().saves_dir / "settings.cfg");
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->rfind("settings 1 75 ", 0), 0u) << *saved;
    world().resource_mut<settings::Settings>()->field_of_view = 70.0f;
}
