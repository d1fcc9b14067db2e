// The contracts board: the opened board's panel and the boards' map pins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/contracts.h"
#include "engine/ecs.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "support/app.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;
using eng::Entity;

struct PanelWorld {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands{world, queue};
    Entity panel = world.spawn(ui::Node{}, contracts::ContractCard{});

    explicit PanelWorld(const contracts::Board& board, std::string_view town = "Dorvel Bay") {
        contracts::fill_board_panel(commands, panel, town, board);
        queue.apply(world);
    }
    std::vector<Entity> of(Entity e) {
        const eng::Children* kids = world.get<eng::Children>(e);
        return kids ? std::vector<Entity>(kids->begin(), kids->end()) : std::vector<Entity>{};
    }
    // Every text below `e`, depth first in child order.
    std::vector<std::string> texts(Entity e) {
        std::vector<std::string> out;
        if (const ui::Text* t = world.get<ui::Text>(e)) out.push_back(t->text);
        for (Entity k : of(e))
            for (std::string& s : texts(k)) out.push_back(std::move(s));
        return out;
    }
};

contracts::Contract offer(std::string title, std::string brief, std::uint64_t reward, bool taken) {
    contracts::Contract c;
    c.title = std::move(title);
    c.brief = std::move(brief);
    c.reward = reward;
    c.taken = taken;
    return c;
}

}  // namespace

TEST(ContractsPanel, AnEmptyBoardShowsHeaderEmptyRowAndFooter) {
    PanelWorld p{contracts::Board{}};
    const std::vector<Entity> parts = p.of(p.panel);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(p.texts(parts[0]), (std::vector<std::string>{"CONTRACTS", "pinned up in Dorvel Bay"}));
    EXPECT_TRUE(p.of(parts[1]).empty());
    EXPECT_EQ(p.texts(parts[2]), (std::vector<std::string>{std::string(contracts::kBoardFooter)}));
    EXPECT_EQ(contracts::kBoardFooter,
              "1, 2 or 3 to take one (one contract at a time).  G to put the "
              "board back.  New ones go up every day.");
}

// A taken offer keeps its place and number; only its look changes and the
// reward gives way.
TEST(ContractsPanel, CardsKeepTheirNumbersAndATakenOneSaysSo) {
    contracts::Board board;
    board.offers = {offer("Cow Census", "Count the cows of Dorvel Bay.", 1250, false),
                    offer("Rock Collection", "Bring the quarry a rock. Any rock.", 12000, true),
                    offer("Moo Patrol", "Keep an eye on the herd.", 80, false)};
    PanelWorld p{board};
    const std::vector<Entity> cards = p.of(p.of(p.panel)[1]);
    ASSERT_EQ(cards.size(), 3u);
    const std::vector<std::vector<std::string>> want{
        {"1", "Cow Census", "Count the cows of Dorvel Bay.", "$1250"},
        {"2", "Rock Collection", "Bring the quarry a rock. Any rock.", "TAKEN"},
        {"3", "Moo Patrol", "Keep an eye on the herd.", "$80"}};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.texts(cards[k]), want[k]);
        const ui_kit::Anim* anim = p.world.get<ui_kit::Anim>(cards[k]);
        ASSERT_NE(anim, nullptr);
        EXPECT_EQ(anim->kind, ui_kit::AnimKind::SlideIn);
        EXPECT_FLOAT_EQ(anim->delay, 0.05f + 0.06f * float(k));
        EXPECT_EQ(p.world.get<ui::Node>(cards[k])->width, ui::Val::px(282.0f));
    }
    EXPECT_GT(p.world.get<ui::BackgroundColor>(cards[0])->color.a, p.world.get<ui::BackgroundColor>(cards[1])->color.a);
    EXPECT_EQ(p.world.get<ui::BorderColor>(cards[1])->top, glm::vec4(1.0f, 1.0f, 1.0f, 0.06f));
}

TEST(ContractsPins, BoardPinsNameTheirTownOnceTheBoardsAndTheMapExist) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.add_plugins(contracts::ContractsPlugin{});
    eng::World& w = app.world();
    hud::MAP_REGION.store(0);
    worldgen::IslandLayout layout;
    layout.towns.push_back(worldgen::Town{.name = "Dorvel City"});
    layout.towns.push_back(worldgen::Town{.name = "Little Mooing"});
    w.insert_resource(layout);
    {
        contracts::Contracts& c = *w.resource_mut<contracts::Contracts>();
        contracts::Board a, b;
        a.town = 1;
        a.position = {0, 0, 0};
        b.town = 0;
        b.position = {512, 0, -512};
        c.boards = {a, b};
    }
    const Entity map = w.spawn(ui::Node{}, hud::Minimap{});
    app.frames(2);
    EXPECT_EQ(w.query<const hud::MapPin&>().count(), 0u) << "the boards are not placed yet";
    w.resource_mut<contracts::Contracts>()->placed = true;
    app.frames(1);
    EXPECT_TRUE(w.resource<contracts::Contracts>()->pinned);
    std::vector<std::string> labels;
    w.query<const hud::MapLabel&, const ui::Node&, const eng::ChildOf&>().each(
        [&](const hud::MapLabel& l, const ui::Node& n, const eng::ChildOf& up) {
            EXPECT_EQ(up.parent, map);
            EXPECT_EQ(n.width, ui::Val::px(13.0f));
            labels.push_back(l.name);
        });
    EXPECT_EQ(labels, (std::vector<std::string>{"Contracts board (Little Mooing)", "Contracts board (Dorvel City)"}));
}
