// The task cards, the guide pin and the world markers on a made-up task list, and the
// shortcut strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "economy/economy.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "hud/board.h"
#include "menu_state/menu_state.h"
#include "support/allocations.h"
#include "support/app.h"
#include "ui_kit/ui_kit.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

tasks::Task task(std::uint32_t id, std::string title, std::optional<glm::vec3> target = std::nullopt) {
    tasks::Task t;
    t.id = id;
    t.title = std::move(title);
    t.description = "Do the thing with " + t.title;
    t.target = target;
    return t;
}

// The HUD tree with the board's systems over a list the test owns.
struct BoardApp : test::HeadlessApp {
    BoardApp() : HeadlessApp(16ms) {
        in_state(common::AppState::Playing).with_shared_messages().collect<common::Notify>().collect<common::PlaySfx>();
        init_resource<hud::HudState>();
        const eng::Entity root = world().spawn(ui::Node{}, hud::HudRoot{});
        eng::CommandQueue queue;
        eng::Commands commands{world(), queue};
        hud::build_hud_tree(commands, root, {1, 2}, worldgen::IslandLayout{});
        queue.apply(world());
        add_systems(eng::Update, eng::systems<hud::update_task_list, hud::pin_task_guide>());
    }
    tasks::Tasks& list() { return *world().resource_mut<tasks::Tasks>(); }
    template <typename Marker>
    eng::Entity part(std::size_t index) {
        eng::Entity found{};
        world().query<eng::Entity, const Marker&>().each([&](eng::Entity e, const Marker& m) {
            if (m.index == index) found = e;
        });
        return found;
    }
    std::string text(eng::Entity e) { return world().get<ui::Text>(e)->text; }
    std::string more() {
        std::string out;
        world().query<const ui::Text&, eng::With<hud::TaskMore>>().each([&](const ui::Text& t) { out = t.text; });
        return out;
    }
    bool card_shown(std::size_t i) { return world().get<ui::Node>(part<hud::TaskSlot>(i))->display != ui::Display::None; }
    const ui_kit::Anim* anim(std::size_t i) { return world().get<ui_kit::Anim>(part<hud::TaskSlot>(i)); }
    void drop_anims() {
        for (std::size_t i = 0; i < 4; ++i) world().remove<ui_kit::Anim>(part<hud::TaskSlot>(i));
    }
};

TEST(HudTaskCards, TwoCardsShowAndTheLineCountsTheRest) {
    struct Case {
        std::size_t n;
        bool first, second;
        std::string line;
    };
    for (const Case& c : {Case{3, true, true, "+1 more   (T: skip one, $25)"}, Case{1, true, false, "T: skip a task ($25)"},
                          Case{0, false, false, ""}, Case{5, true, true, "+3 more   (T: skip one, $25)"}}) {
        BoardApp app;
        tasks::Tasks list;
        for (std::size_t i = 0; i < c.n; ++i) list.tasks.push_back(task(std::uint32_t(i), "Job"));
        app.insert_resource(list);
        app.frames(1);
        EXPECT_EQ(app.card_shown(0), c.first) << c.n;
        EXPECT_EQ(app.card_shown(1), c.second) << c.n;
        EXPECT_FALSE(app.card_shown(2));
        EXPECT_FALSE(app.card_shown(3));
        EXPECT_EQ(app.more(), c.line);
    }
}

// The cards' lines are written again only when their task changes, into the room they had:
// a timed task ticking on takes no new memory, and a new task under an old id shows its own title.
TEST(HudTaskCards, TheLinesFollowTheirTasksInTheRoomTheyHad) {
    BoardApp app;
    tasks::Tasks list;
    list.tasks = {task(0, "Tree Punching Certification"), task(1, "Speed Test (Unauthorised)")};
    list.tasks[0].kind = 8;  // seconds
    list.tasks[0].goal = 30.0f;
    list.tasks[0].progress = 10.0f;
    list.tasks[0].reward = 1250000;
    list.tasks.push_back(task(2, "Job"));
    app.insert_resource(list);
    app.frames(2);
    EXPECT_EQ(app.text(app.part<hud::TaskReward>(0)), "10.0/30.0s  $1,250,000");
    EXPECT_EQ(app.more(), "+1 more   (T: skip one, $25)");

    const std::uint64_t before = test::heap_allocations();
    for (int i = 0; i < 20; ++i) {
        app.list().tasks[0].progress = 10.0f + 0.1f * float(i);
        app.frames(1);
    }
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(app.text(app.part<hud::TaskReward>(0)), "11.9/30.0s  $1,250,000");

    app.list().guided = 1;
    app.frames(1);
    EXPECT_EQ(app.text(app.part<hud::TaskTitle>(1)), "> Speed Test (Unauthorised)");
    app.list().tasks[0].title = "Get In The Truck";  // a new game's first task
    app.list().tasks[0].reward = 60;
    app.list().tasks.pop_back();
    app.frames(1);
    EXPECT_EQ(app.text(app.part<hud::TaskTitle>(0)), "Get In The Truck");
    EXPECT_EQ(app.text(app.part<hud::TaskReward>(0)), "11.9/30.0s  $60");
    EXPECT_EQ(app.more(), "T: skip a task ($25)");
}

TEST(HudTaskCards, WithoutAListEveryCardIsHidden) {
    BoardApp app;
    app.frames(1);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(app.card_shown(i));
    EXPECT_EQ(app.more(), "");
}

TEST(HudTaskCards, AFinishedTaskPulsesOnceAndARemovalSlidesTheRestIn) {
    BoardApp app;
    tasks::Tasks list;
    list.tasks = {task(7, "Cow Tipping"), task(8, "Hat Hunt"), task(9, "Lamp Licking")};
    app.insert_resource(list);
    app.frames(1);
    ASSERT_TRUE(app.anim(0) && app.anim(1));
    EXPECT_EQ(app.anim(0)->kind, ui_kit::AnimKind::SlideIn);
    EXPECT_FLOAT_EQ(app.anim(0)->delay, 0.0f);
    EXPECT_FLOAT_EQ(app.anim(1)->delay, 0.05f);
    app.drop_anims();

    app.list().tasks[0].done = true;
    app.frames(1);
    ASSERT_TRUE(app.anim(0));
    EXPECT_EQ(app.anim(0)->kind, ui_kit::AnimKind::Wobble);
    EXPECT_FALSE(app.anim(1));
    EXPECT_EQ(app.text(app.part<hud::TaskTitle>(0)), "DONE! Cow Tipping");
    app.drop_anims();
    app.frames(3);
    EXPECT_FALSE(app.anim(0));  // one pulse

    app.list().tasks.erase(app.list().tasks.begin());
    app.frames(1);
    ASSERT_TRUE(app.anim(0) && app.anim(1));
    EXPECT_EQ(app.anim(0)->kind, ui_kit::AnimKind::SlideIn);
    EXPECT_EQ(app.text(app.part<hud::TaskTitle>(0)), "Hat Hunt");
    EXPECT_EQ(app.text(app.part<hud::TaskTitle>(1)), "Lamp Licking");
}

TEST(HudTaskCards, TheTopIdIsAsGoodAsAnyOther) {
    // An id at the very top of its range is still told apart from an empty card.
    hud::TaskCardMemory memory;
    const tasks::Task top = task(0xFFFFFFFFu, "Last");
    EXPECT_EQ(hud::card_move(memory, &top), hud::CardMove::SlideIn);
    EXPECT_EQ(hud::card_move(memory, &top), hud::CardMove::None);
    EXPECT_EQ(hud::card_move(memory, nullptr), hud::CardMove::None);
    const tasks::Task zero = task(0, "First");
    EXPECT_EQ(hud::card_move(memory, &zero), hud::CardMove::SlideIn);
}

TEST(HudTaskCards, TitlesAndCounts) {
    struct Case {
        std::uint8_t kind;
        float progress, goal;
        std::int64_t reward;
        std::string text;
    };
    for (const Case& c : {Case{26, 350.0f, 300.0f, 250, "300/300m  $250"}, Case{8, 12.34f, 10.0f, 100, "12.3/10.0s  $100"},
                          Case{23, 1234.0f, 3000.0f, 1500, "1.2/3.0km  $1,500"}, Case{0, 7.0f, 5.0f, 90, "5/5  $90"},
                          Case{0, 0.0f, 0.0f, 100, "  $100"}, Case{0, 0.0f, 1.0f, 100, "  $100"}}) {
        tasks::Task t = task(1, "x");
        t.kind = c.kind;
        t.progress = c.progress;
        t.goal = c.goal;
        t.reward = c.reward;
        EXPECT_EQ(hud::task_reward_text(t), c.text) << int(c.kind);
    }
    tasks::Task t = task(1, "Speed Test");
    EXPECT_EQ(hud::task_title_text(t, false), "Speed Test");
    EXPECT_EQ(hud::task_title_text(t, true), "> Speed Test");
    t.done = true;
    EXPECT_EQ(hud::task_title_text(t, true), "DONE! Speed Test");
    const glm::vec4 gold{1.0f, 0.83f, 0.26f, 1.0f};
    EXPECT_EQ(hud::task_title_colour(false, true, 0.0f), gold);
    EXPECT_EQ(hud::task_title_colour(true, false, 0.1f), gold);                       // sin 0.8 > 0
    EXPECT_EQ(hud::task_title_colour(true, false, 0.5f), glm::vec4(0.5f, 1.0f, 0.5f, 1.0f));  // sin 4 < 0
    EXPECT_EQ(hud::task_title_colour(false, false, 0.1f), glm::vec4(1.0f));
}

TEST(HudTaskPin, ClicksPinUnpinAndRefuseAThingToDo) {
    tasks::Tasks list;
    list.tasks = {task(4, "Cow Tipping", glm::vec3(1, 0, 1)), task(5, "Be Nice To A Seagull")};
    struct Step {
        std::size_t index;
        std::optional<std::uint32_t> guided;
        std::optional<std::string> said;
    };
    for (const Step& s : {Step{0, 4, "GUIDING YOU TO: Cow Tipping"},
                          Step{1, 4, "THAT ONE ISN'T A PLACE: IT'S A THING TO DO"},
                          Step{0, std::nullopt, "GUIDE: THE NEAREST THING AGAIN"}, Step{2, std::nullopt, std::nullopt}}) {
        EXPECT_EQ(hud::pin_task(list, s.index), s.said) << s.index;
        EXPECT_EQ(list.guided, s.guided) << s.index;
    }
    // A pinned task that has lost its place still unpins.
    list.guided = 5;
    EXPECT_EQ(hud::pin_task(list, 1), "GUIDE: THE NEAREST THING AGAIN");
}

TEST(HudTaskPin, HoldingTheCardDownClicksOnce) {
    BoardApp app;
    tasks::Tasks list;
    list.tasks = {task(4, "Cow Tipping", glm::vec3(1, 0, 1))};
    app.insert_resource(list);
    app.frames(1);
    *app.world().get_mut<ui::Interaction>(app.part<hud::TaskSlot>(0)) = ui::Interaction::Pressed;
    app.frames(3);
    EXPECT_EQ(app.list().guided, 4u);
    ASSERT_EQ(app.collected<common::Notify>().size(), 1u);
    EXPECT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(app.text(app.part<hud::TaskTitle>(0)), "> Cow Tipping");
}

// ---- markers ----

TEST(HudMarkers, LabelsStayClearOfTheEdgesAndThePanels) {
    struct Case {
        std::optional<glm::vec2> seen;
        bool right;
        std::size_t index;
        glm::vec2 screen, at;
    };
    for (const Case& c : {
             Case{glm::vec2(800, 450), false, 0, {1600, 900}, {800, 450}},
             Case{std::nullopt, true, 2, {1600, 900}, {1120, 498}},
             Case{std::nullopt, false, 1, {1600, 900}, {40, 474}},
             Case{glm::vec2(100, 0), false, 0, {1600, 900}, {350, 90}},
             Case{glm::vec2(1590, 880), false, 0, {1600, 900}, {1400, 740}},
             Case{glm::vec2(150, 150), false, 3, {300, 200}, {350, 90}},
         }) {
        const glm::vec2 at = hud::marker_spot(c.seen, c.right, c.index, c.screen);
        EXPECT_EQ(at, c.at) << c.index << " " << c.screen.x;
    }
    tasks::Task t = task(1, "Speed Test");
    EXPECT_EQ(hud::marker_text(t, 119.6f), "v Speed Test  120m");
}

// A marker's distance changes as its place moves: written into the room its text had.
TEST(HudMarkers, ADistanceThatChangesEveryFrameTakesNoMemory) {
    BoardApp app;
    app.add_systems(eng::Update, eng::systems<hud::place_markers>());
    app.world().spawn(eng::Window{}, eng::PrimaryWindow{});
    app.world().spawn(eng::Camera{}, eng::Perspective{}, common::MainCamera{}, eng::GlobalTransform{});
    tasks::Tasks list;
    list.tasks = {task(0, "Tree Punching Certification", glm::vec3(0, 0, -100))};
    app.insert_resource(list);
    app.frames(2);
    const std::uint64_t before = test::heap_allocations();
    for (int i = 0; i < 20; ++i) {
        app.list().tasks[0].target = glm::vec3(0, 0, -100.0f - 3.0f * float(i));
        app.frames(1);
    }
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(app.text(app.part<hud::Marker>(0)), "v Tree Punching Certification  157m");
}

// ---- shortcut strip ----

TEST(HudDock, GarageNewsFollowsMoneyRankAndOwnership) {
    economy::Stats stats;
    stats.owned = {0};
    stats.money = 0;
    stats.upgrades = {1, 1, 1, 1, 0};
    EXPECT_EQ(hud::garage_news(stats), 0u);
    // Kind 12 sits second in the garage's order and needs no rank.
    stats.money = std::int64_t(vehicles::vehicle_spec(static_cast<vehicles::VehicleKind>(12)).price);
    const std::uint64_t news = hud::garage_news(stats);
    EXPECT_TRUE(news & (1u << 1));
    stats.owned.push_back(12);
    EXPECT_FALSE(hud::garage_news(stats) & (1u << 1));
    // Kind 7 needs rank 3.
    stats.money = 10'000'000;
    EXPECT_FALSE(hud::garage_news(stats) & (std::uint64_t(1) << 21));
    stats.rank = 3;
    EXPECT_TRUE(hud::garage_news(stats) & (std::uint64_t(1) << 21));
    // Upgrades not bought are news at their prices.
    stats.upgrades = {0, 1, 1, 0, 0};
    stats.money = 4500;
    const std::uint64_t upgrades = hud::garage_news(stats) >> 40;
    EXPECT_EQ(upgrades, 0b0011u);  // Super Jump 4500 and Auto-Repair 3500
}

TEST(HudDock, SeenNewsStaysSeenAcrossAFallAndRise) {
    std::uint64_t seen = 0;
    EXPECT_EQ(hud::unseen_news(0b101, seen, std::nullopt), 0b101u);
    EXPECT_EQ(hud::unseen_news(0b101, seen, hud::dock::kGaragePage), 0u);
    EXPECT_EQ(hud::unseen_news(0b001, seen, std::nullopt), 0u);  // money fell
    EXPECT_EQ(hud::unseen_news(0b101, seen, std::nullopt), 0u);  // and rose again
    EXPECT_EQ(hud::unseen_news(0b111, seen, std::optional<std::uint8_t>(14)), 0b010u);
}

TEST(HudDock, NewsThrobsOverTheHoverGrowth) {
    const hud::DockLook still = hud::dock_look(false, false, 1.0f);
    EXPECT_FLOAT_EQ(still.scale, 1.0f);
    EXPECT_EQ(still.background, glm::vec4(0.0f));
    const hud::DockLook hovered = hud::dock_look(true, false, 1.0f);
    EXPECT_FLOAT_EQ(hovered.scale, 1.06f);
    EXPECT_EQ(hovered.background, glm::vec4(1.0f, 1.0f, 1.0f, 0.14f));
    const float t = 0.3f;
    const hud::DockLook throbbing = hud::dock_look(true, true, t);
    EXPECT_FLOAT_EQ(throbbing.scale, std::abs(std::sin(4.0f * t)) * 0.08f + 1.0f);
    EXPECT_EQ(throbbing.background, glm::vec4(1.0f, 1.0f, 1.0f, 0.14f));
}

TEST(HudDock, TheStripsOwnKeysActAndThePageKeysOpenTheirPage) {
    struct Case {
        std::uint8_t action;
        bool map, help, radio;
        std::optional<menu::MenuState::Screen> page;
    };
    using S = menu::MenuState;
    for (const Case& c : {Case{hud::dock::kMap, true, false, false, {}}, Case{hud::dock::kHelp, false, true, false, {}},
                          Case{hud::dock::kRadio, false, false, true, {}}, Case{hud::dock::kPhone, false, false, false, {}},
                          Case{hud::dock::kThingsToDo, false, false, false, S::ThingsToDo},
                          Case{hud::dock::kJobs, false, false, false, S::Jobs},
                          Case{hud::dock::kGarage, false, false, false, S::Garage},
                          Case{hud::dock::kToys, false, false, false, S::Toys},
                          Case{hud::dock::kJournal, false, false, false, S::Journal},
                          Case{hud::dock::kMenu, false, false, false, S::Pause}}) {
        hud::HudState state;
        state.map_zoom = 4.0f;
        state.map_center = {0.2f, 0.3f};
        menu::MenuState menu;
        menu.message = "BOUGHT A HAT";
        hud::dock_action(c.action, state, &menu);
        EXPECT_EQ(state.map_open, c.map) << int(c.action);
        EXPECT_EQ(state.help_open, c.help) << int(c.action);
        EXPECT_EQ(state.radio_request, c.radio) << int(c.action);
        EXPECT_EQ(menu.current(), c.page.value_or(S::Closed)) << int(c.action);
        EXPECT_EQ(menu.rebuild, c.page.has_value()) << int(c.action);
        if (c.page) {
            EXPECT_EQ(menu.message, "") << "a new page drops the old notice";
            hud::dock_action(c.action, state, &menu);
            EXPECT_EQ(menu.current(), *c.page) << "a second click keeps the page open";
            hud::dock_action(c.action, state, nullptr);  // no menu: only the click
        }
        if (c.map) {
            EXPECT_EQ(state.map_zoom, 1.0f);
            EXPECT_EQ(state.map_center, glm::vec2(0.5f));
            hud::dock_action(c.action, state, &menu);  // closing resets the view too
            EXPECT_FALSE(state.map_open);
            EXPECT_EQ(state.map_zoom, 1.0f);
        }
    }
}

// The garage's dot follows the money from frame to frame, and the stats going away and coming
// back.
TEST(HudDock, TheGarageDotFollowsTheMoneyAsItChanges) {
    BoardApp app;
    app.add_systems(eng::Update, eng::systems<hud::update_dock>());
    app.insert_resource(economy::Stats{});
    app.world().resource_mut<economy::Stats>()->money = 0;
    eng::World& w = app.world();
    eng::Entity garage_dot{};
    w.query<eng::Entity, const hud::DockDot&>().each([&](eng::Entity e, const hud::DockDot& d) {
        if (d.action == hud::dock::kGarage) garage_dot = e;
    });
    const auto dot_shown = [&] { return w.get<ui::Node>(garage_dot)->display != ui::Display::None; };
    app.frames(2);
    EXPECT_FALSE(dot_shown()) << "nothing to buy with no money";
    w.resource_mut<economy::Stats>()->money = 1'000'000;
    app.frames(1);
    EXPECT_TRUE(dot_shown()) << "rich at once";
    app.frames(2);
    EXPECT_TRUE(dot_shown()) << "and still, with the stats unchanged";
    w.resource_mut<economy::Stats>()->money = 0;
    app.frames(1);
    EXPECT_FALSE(dot_shown()) << "spent";
    w.remove_resource<economy::Stats>();
    app.frames(1);
    EXPECT_FALSE(dot_shown());
    economy::Stats rich;
    rich.money = 1'000'000;
    app.insert_resource(rich);
    app.frames(1);
    EXPECT_TRUE(dot_shown()) << "stats back, rich";
}

// The strip's system over the HUD's tree: a click reaches the menu, and the garage page open
// there puts the news it showed out of the dot.
TEST(HudDock, AClickOpensItsPageAndTheGaragePageSeesTheNews) {
    BoardApp app;
    app.add_systems(eng::Update, eng::systems<hud::update_dock>());
    app.init_resource<menu::MenuState>();
    economy::Stats stats;
    stats.money = 1'000'000;
    app.insert_resource(stats);
    eng::World& w = app.world();
    eng::Entity garage_key{}, garage_dot{};
    w.query<eng::Entity, const hud::DockKey&>().each([&](eng::Entity e, const hud::DockKey& k) {
        if (k.action == hud::dock::kGarage) garage_key = e;
    });
    w.query<eng::Entity, const hud::DockDot&>().each([&](eng::Entity e, const hud::DockDot& d) {
        if (d.action == hud::dock::kGarage) garage_dot = e;
    });
    const auto dot_shown = [&] { return w.get<ui::Node>(garage_dot)->display != ui::Display::None; };
    app.frames(1);
    EXPECT_TRUE(dot_shown());

    *w.get_mut<ui::Interaction>(garage_key) = ui::Interaction::Pressed;
    app.frames(1);
    EXPECT_EQ(w.resource<menu::MenuState>()->current(), menu::MenuState::Garage);
    app.frames(1);
    EXPECT_FALSE(dot_shown()) << "seen on the garage page";
    w.resource_mut<menu::MenuState>()->screen = menu::MenuState::Closed;
    app.frames(1);
    EXPECT_FALSE(dot_shown()) << "and it stays seen";
}

}  // namespace
