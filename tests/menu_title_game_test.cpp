// The title over the island in the whole game: the waving name in its six colours, the green
// start badge, the news at the bottom right and, with an offer, the prompt at the top right.
// With QUILL_SHOT_DIR set the pictures are kept there (menu_title.png, menu_title_update.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>
#include <string>

#include "engine/ui.h"
#include "menu_state/menu_state.h"
#include "support/game.h"
#include "support/gl.h"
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
    std::optional<ui::Rect> text_rect(std::string_view text) {
        std::optional<ui::Rect> found;
        world().query<const ui::Text&, const ui::ComputedNode&>().each(
            [&](const ui::Text& t, const ui::ComputedNode& n) {
                if (t.text == text && n.layout.displayed) found = n.layout.rect();
            });
        return found;
    }
    void TearDown() override {
        updates::reset_context();
        world().resource_mut<menu::MenuState>()->open(menu::MenuState::Closed);
        shared_game().frames(2);
    }
};

using MenuTitleGameGl = MenuTitleGame;

// Pixels near `want` (sRGB) inside `r`.
int pixels_like(const eng::Screenshot& shot, const ui::Rect& r, glm::vec3 want) {
    const test::Picture pic{shot};
    int n = 0;
    for (int y = int(r.min.y); y < int(r.max.y); ++y)
        for (int x = int(r.min.x); x < int(r.max.x); ++x) {
            if (!pic.inside({float(x), float(y)})) continue;
            n += glm::distance(pic.at(x, y), want) < 0.12f;
        }
    return n;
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
