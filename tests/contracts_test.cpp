// The contracts board: the catalogue, the daily offers, where boards stand, reading and signing
// them, the opened board's panel and the boards' map pins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contracts/contracts.h"
#include "contracts/systems.h"
#include "economy/economy.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "support/layout.h"
#include "support/roads.h"
#include "tasks/tasks.h"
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

// --- The catalogue ---

namespace {

economy::Stats at_rank(std::uint64_t rank) {
    economy::Stats s;
    s.rank = rank;
    return s;
}

worldgen::IslandLayout with_places(bool cows, bool quarry) {
    worldgen::IslandLayout l = test::flat_layout(129, 129, 5.0f);
    if (cows) l.places.push_back(worldgen::Place{"Moo Meadow", {-900.0f, -880.0f}, worldgen::PlaceKind::CowField});
    if (quarry) l.places.push_back(worldgen::Place{"The Pit", {-870.0f, -910.0f}, worldgen::PlaceKind::Quarry});
    return l;
}

}  // namespace

TEST(ContractsCatalogue, GoalsStayInTheirBandsAtEachRankLevel) {
    const worldgen::IslandLayout layout = with_places(false, false);
    struct Case {
        std::uint8_t kind;
        std::uint64_t rank;
        float lo, hi;
    } cases[] = {
        {0, 0, 150.0f, 170.0f}, {0, 10, 210.0f, 230.0f}, {0, 25, 210.0f, 230.0f},  // the level stops at 10
        {1, 0, 3.0f, 4.0f},     {1, 10, 5.5f, 6.5f},     {7, 3, 4.0f, 6.0f},
        {9, 0, 7.0f, 10.0f},    {12, 0, 30.0f, 49.0f},   {14, 0, 5.0f, 8.0f},
    };
    for (const Case& c : cases) {
        float low = 1e9f, high = -1e9f;
        for (std::uint64_t seed = 0; seed < 400; ++seed) {
            SplitMix64 rng{seed * 7919};
            const contracts::Contract k = contracts::make_contract(c.kind, "Dorvel Bay", at_rank(c.rank), layout, rng);
            low = std::min(low, k.goal);
            high = std::max(high, k.goal);
        }
        EXPECT_GE(low, c.lo) << int(c.kind) << " at rank " << c.rank;
        EXPECT_LE(high, c.hi) << int(c.kind) << " at rank " << c.rank;
        EXPECT_GT(high - low, 0.5f * (c.hi - c.lo)) << int(c.kind) << ": the draw spreads over the band";
    }
    // The air mail's goal is kept to a tenth, its brief shows the unrounded draw to one decimal.
    SplitMix64 rng{99};
    const contracts::Contract air = contracts::make_contract(1, "Dorvel Bay", at_rank(0), layout, rng);
    EXPECT_FLOAT_EQ(air.goal * 10.0f, std::round(air.goal * 10.0f));
    EXPECT_NE(air.brief.find(" s in something with wheels. If it works, Dorvel Bay gets air mail."), std::string::npos);
    EXPECT_EQ(air.task_kind, tasks::code(tasks::TaskKind::Airtime));
}

TEST(ContractsCatalogue, TheGetawayAskStarsByRankAndDrawsNothing) {
    const worldgen::IslandLayout layout = with_places(false, false);
    struct Case {
        std::uint64_t rank;
        float stars;
        std::uint64_t reward;
    } cases[] = {{0, 2.0f, 500}, {3, 2.0f, 650}, {4, 3.0f, 784}};
    for (const Case& c : cases) {
        SplitMix64 rng{1234};
        const contracts::Contract k = contracts::make_contract(13, "Snorbury", at_rank(c.rank), layout, rng);
        EXPECT_EQ(rng.state, 1234u) << "the generator is left as it was";
        EXPECT_EQ(k.goal, c.stars);
        EXPECT_EQ(k.reward, c.reward) << "rank " << c.rank;
        EXPECT_EQ(k.task_kind, tasks::code(tasks::TaskKind::WantedStars));
    }
    for (std::uint8_t kind = 0; kind < contracts::kKinds; ++kind) {
        if (kind == 13) continue;
        SplitMix64 rng{1234}, once{1234};
        contracts::make_contract(kind, "Snorbury", at_rank(2), layout, rng);
        once.next_u64();
        EXPECT_EQ(rng.state, once.state) << "kind " << int(kind) << " takes exactly one output";
    }
}

TEST(ContractsCatalogue, RewardsAreCutFromTheSinglePrecisionProduct) {
    const worldgen::IslandLayout layout = with_places(false, false);
    struct Case {
        std::uint8_t kind;
        std::uint64_t rank;
        std::uint64_t reward;
    } cases[] = {{1, 3, 428}, {0, 3, 390}, {0, 0, 300}, {14, 10, 840}, {3, 1, 418}};
    for (const Case& c : cases) {
        SplitMix64 rng{5};
        EXPECT_EQ(contracts::make_contract(c.kind, "Snorbury", at_rank(c.rank), layout, rng).reward, c.reward)
            << int(c.kind) << " at rank " << c.rank;
    }
    // The tour: its kilometres in the brief and in the pay, metres in the goal.
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        SplitMix64 rng{seed};
        const contracts::Contract tour = contracts::make_contract(8, "Snorbury", at_rank(0), layout, rng);
        const float km = tour.goal / 1000.0f;
        EXPECT_EQ(km, std::round(km));
        EXPECT_GE(km, 6.0f);
        EXPECT_LE(km, 10.0f);
        EXPECT_EQ(tour.reward, static_cast<std::uint64_t>(20.0f * km + 280.0f));
        EXPECT_EQ(tour.brief, "Drive " + std::to_string(int(km)) +
                                  " km. See the island. Send Snorbury a postcard (optional).");
    }
}

TEST(ContractsCatalogue, CowsAndGoldGoToTheirPlacesWhenTheIslandHasThem) {
    struct Case {
        std::uint8_t kind;
        bool cows, quarry;
        std::optional<glm::vec2> at;
        std::string category;
        float radius;
    } cases[] = {
        {4, true, true, glm::vec2(-900.0f, -880.0f), "Cows", 50.0f},
        {14, true, true, glm::vec2(-870.0f, -910.0f), "Quarry", 60.0f},
        {4, false, true, std::nullopt, "", 12.0f},
        {14, true, false, std::nullopt, "", 12.0f},
        {2, true, true, std::nullopt, "", 12.0f},
    };
    for (const Case& c : cases) {
        const worldgen::IslandLayout layout = with_places(c.cows, c.quarry);
        SplitMix64 rng{3};
        const contracts::Contract k = contracts::make_contract(c.kind, "Snorbury", at_rank(0), layout, rng);
        ASSERT_EQ(k.place.has_value(), c.at.has_value()) << int(c.kind);
        if (c.at) {
            EXPECT_EQ(glm::vec2(k.place->x, k.place->z), *c.at);
            EXPECT_FLOAT_EQ(k.place->y, 5.0f) << "the ground there";
        }
        EXPECT_EQ(k.category, c.category);
        EXPECT_EQ(k.radius, c.radius);
        EXPECT_FALSE(k.taken);
    }
}

// --- Daily offers ---

TEST(ContractsOffers, AWorldDayAndTownAlwaysGiveTheSameThreeDistinctKinds) {
    worldgen::IslandLayout layout = with_places(true, true);
    layout.seed = 1337;
    layout.towns = {worldgen::Town{.name = "Dorvel City"}, worldgen::Town{.name = "Snorbury"}};
    const economy::Stats stats = at_rank(2);
    const auto briefs = [&](std::size_t town, std::uint32_t day) {
        std::vector<std::string> out;
        for (const contracts::Contract& c : contracts::day_offers(layout, town, day, stats)) out.push_back(c.brief);
        return out;
    };
    EXPECT_EQ(briefs(0, 3), briefs(0, 3));
    EXPECT_NE(briefs(0, 3), briefs(0, 4)) << "the next day draws anew";
    EXPECT_NE(briefs(0, 3), briefs(1, 3));
    // Days above 4095 reach bits a 32-bit shift would drop.
    EXPECT_NE(briefs(0, 5000), briefs(0, 5000 - 4096));
    EXPECT_NE(contracts::offer_rng(1337, 1u << 12, 0).state, contracts::offer_rng(1337, 0, 0).state);
    for (std::uint32_t day = 0; day < 200; ++day) {
        SplitMix64 rng = contracts::offer_rng(1337, day, 1);
        const std::array<std::uint8_t, 3> k = contracts::draw_offer_kinds(rng);
        EXPECT_TRUE(k[0] != k[1] && k[1] != k[2] && k[0] != k[2]) << "day " << day;
        for (const std::uint8_t kind : k) EXPECT_LT(kind, contracts::kKinds);
    }
}

TEST(ContractsOffers, ARenewalReplacesEvenATakenOffer) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.add_systems(eng::Update, eng::systems<contracts::refresh_offers>());
    eng::World& w = app.world();
    worldgen::IslandLayout layout = with_places(true, true);
    layout.towns = {worldgen::Town{.name = "Dorvel City"}};
    w.insert_resource(layout);
    w.insert_resource(sky::TimeOfDay{});
    w.insert_resource(economy::Stats{});
    w.insert_resource(contracts::Contracts{});
    contracts::Contracts& c = *w.resource_mut<contracts::Contracts>();
    c.boards.push_back(contracts::Board{});
    app.frames(1);
    EXPECT_TRUE(c.boards[0].offers.empty()) << "nothing before the boards stand";
    c.placed = true;
    app.frames(2);
    ASSERT_EQ(c.boards[0].offers.size(), 3u);
    EXPECT_EQ(c.changes, 1u) << "once, right after placing";
    c.boards[0].offers[0].taken = true;
    const std::string before = c.boards[0].offers[0].brief;
    w.resource_mut<sky::TimeOfDay>()->day = 1;
    app.frames(1);
    EXPECT_EQ(c.changes, 2u);
    EXPECT_EQ(c.offer_day, 1u);
    ASSERT_EQ(c.boards[0].offers.size(), 3u);
    for (const contracts::Contract& o : c.boards[0].offers) EXPECT_FALSE(o.taken);
}

// --- Placement ---

namespace {

constexpr float kGround = 5.0f;

// A flat town at the middle of a small grid, with one straight street of its own through it
// along x, `offset` metres off its centre.
struct TownFixture {
    worldgen::IslandLayout layout = test::flat_layout(257, 257, kGround);
    glm::vec2 centre = test::cell_position(128, 128);

    explicit TownFixture(float offset = 0.0f, float radius = 100.0f) {
        layout.seed = 77;
        layout.towns.push_back(worldgen::Town{.name = "Snorbury", .centre = centre, .radius = radius});
        add_street(0, offset);
    }
    void add_street(std::int64_t town, float offset) {
        worldgen::Road r = straight(offset, kGround, 4.0f, false);
        r.from = r.to = town;
        layout.roads.push_back(r);
    }
    // 400 m along x with a point every 10 m, as the island's roads have them.
    worldgen::Road straight(float offset, float y, float half_width, bool pavement) const {
        std::vector<glm::vec3> points;
        for (int i = 0; i <= 40; ++i) points.push_back({centre.x - 200.0f + 10.0f * float(i), y, centre.y + offset});
        return test::road(points, half_width, pavement);
    }
    std::vector<contracts::BoardSpot> plan(const std::vector<careers::JobSite>& sites = {},
                                           const contracts::RoomCheck& blocked = nullptr) const {
        return contracts::plan_boards(layout, sites, blocked);
    }
};

}  // namespace

TEST(ContractsPlacement, BoardsStandBesideTheRoadNearTheCentreFirst) {
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        TownFixture town;
        town.layout.seed = seed;
        const std::vector<contracts::BoardSpot> spots = town.plan();
        ASSERT_EQ(spots.size(), 1u) << seed;
        const contracts::BoardSpot& s = spots[0];
        EXPECT_NEAR(std::abs(s.position.z - town.centre.y), 4.0f + 3.4f, 1e-3f) << "beside the road's edge";
        EXPECT_LE(std::abs(s.position.x - town.centre.x), 55.0f) << "within 0.55 of the radius (along the road)";
        EXPECT_FLOAT_EQ(s.position.y, kGround);
        EXPECT_NEAR(glm::length(s.side), 7.4f, 1e-4f);
    }
    // A street that never comes within 0.55 of the radius still gets a board from the wider search.
    TownFixture outskirts(70.0f);
    const std::vector<contracts::BoardSpot> far = outskirts.plan();
    ASSERT_EQ(far.size(), 1u);
    EXPECT_LE(std::hypot(far[0].position.x - outskirts.centre.x, 70.0f), 100.0f);
    TownFixture beyond(150.0f);
    EXPECT_TRUE(beyond.plan().empty()) << "nothing of the road lies in the town";
    TownFixture roadless;
    roadless.layout.roads[0].from = roadless.layout.roads[0].to = -1;
    EXPECT_TRUE(roadless.plan().empty()) << "a town without roads of its own gets no board";
}

TEST(ContractsPlacement, SpotsRefuseRoadGroundSlopesOccupancyAndClutter) {
    struct Case {
        const char* what;
        std::function<void(TownFixture&)> spoil;
        contracts::RoomCheck blocked;
    } cases[] = {
        {"road ground everywhere",
         [](TownFixture& t) { t.layout.ground_kinds.assign(t.layout.ground_kinds.size(), worldgen::GroundKind::Road); },
         nullptr},
        {"a slope of one in two",
         [](TownFixture& t) {
             for (std::size_t r = 0; r < 257; ++r)
                 for (std::size_t c = 0; c < 257; ++c) t.layout.heights[r * 257 + c] = float(c);
         },
         nullptr},
        {"every cell occupied", [](TownFixture& t) { t.layout.occupancy.assign(257 * 257, 1); }, nullptr},
        {"something solid everywhere", [](TownFixture&) {}, [](glm::vec3) { return true; }},
    };
    for (const Case& c : cases) {
        TownFixture town;
        c.spoil(town);
        EXPECT_TRUE(town.plan({}, c.blocked).empty()) << c.what;
    }
    // The box is asked about 1.5 m over the spot's base.
    TownFixture town;
    std::vector<glm::vec3> asked;
    const std::vector<contracts::BoardSpot> spots = town.plan({}, [&](glm::vec3 at) {
        asked.push_back(at);
        return asked.size() < 3;
    });
    ASSERT_EQ(spots.size(), 1u);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_FLOAT_EQ(asked.back().y, kGround + 1.5f);
    EXPECT_EQ(glm::vec2(asked.back().x, asked.back().z), glm::vec2(spots[0].position.x, spots[0].position.z));
}

TEST(ContractsPlacement, BoardsKeepFortyMetresApartAndTwelveFromPads) {
    TownFixture town;
    const contracts::BoardSpot alone = town.plan()[0];
    // A pad on that very spot pushes the board at least 12 m along.
    careers::JobSite pad;
    pad.pad = alone.position;
    const std::vector<contracts::BoardSpot> moved = town.plan({pad});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_GE(glm::distance(moved[0].position, pad.pad), 12.0f);

    // Ten towns on one spot: each board stands 40 m or more from every other.
    TownFixture crowd;
    for (std::int64_t t = 1; t < 10; ++t) {
        crowd.layout.towns.push_back(crowd.layout.towns[0]);
        crowd.add_street(t, 0.0f);
    }
    const std::vector<contracts::BoardSpot> spots = crowd.plan();
    EXPECT_GE(spots.size(), 2u);
    EXPECT_LT(spots.size(), 10u) << "one street of a town has no room for ten boards 40 m apart";
    for (std::size_t i = 0; i < spots.size(); ++i)
        for (std::size_t j = i + 1; j < spots.size(); ++j)
            EXPECT_GE(glm::distance(spots[i].position, spots[j].position), 40.0f) << i << " and " << j;
}

TEST(ContractsPlacement, OnAPavementTheBoardStandsOnItsTop) {
    int on_pavement = 0;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        TownFixture town;
        town.layout.seed = seed;
        // A pavement of another road runs along the street's +z side.
        town.layout.roads.push_back(town.straight(13.0f, kGround + 0.5f, 4.0f, true));
        const std::vector<contracts::BoardSpot> spots = town.plan();
        ASSERT_EQ(spots.size(), 1u);
        const bool plus = spots[0].position.z > town.centre.y;
        EXPECT_FLOAT_EQ(spots[0].position.y, plus ? kGround + 0.5f + 0.19f : kGround) << seed;
        on_pavement += plus ? 1 : 0;
    }
    EXPECT_GT(on_pavement, 5);
    EXPECT_LT(on_pavement, 35);
}

// --- Reading and signing ---

namespace {

using Keys = eng::ButtonInput<eng::KeyCode>;

struct BoardWorld {
    test::HeadlessApp app;
    eng::World& w = app.world();
    Entity body;

    BoardWorld() {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<feedback::Stamp>();
        app.collect<common::Notify>().collect<feedback::Stamp>().collect<common::PlaySfx>();
        app.init_resource<common::UiFocus>();
        app.init_resource<tasks::Tasks>();
        app.init_resource<economy::Stats>();
        app.add_plugins(contracts::ContractsPlugin{});
        worldgen::IslandLayout layout;
        layout.towns = {worldgen::Town{.name = "Snorbury"}, worldgen::Town{.name = "Dorvel City"}};
        w.insert_resource(layout);
        body = w.spawn(eng::GlobalTransform{}, eng::Transform{});
        player::PlayerState me;
        me.body = body;
        me.hotbar = 4;
        w.insert_resource(me);
        contracts::Contracts& c = *w.resource_mut<contracts::Contracts>();
        c.placed = c.pinned = c.offers_made = true;
        c.boards.push_back(board(0, {0.0f, 0.0f, 0.0f}));
        c.boards.push_back(board(1, {100.0f, 0.0f, 0.0f}));
    }
    static contracts::Board board(std::size_t town, glm::vec3 at) {
        contracts::Board b;
        b.town = town;
        b.position = at;
        for (int k = 0; k < 3; ++k) {
            contracts::Contract o;
            o.title = "Job " + std::to_string(town) + std::to_string(k);
            o.brief = "Do job " + std::to_string(k) + ".";
            o.reward = 100 + static_cast<std::uint64_t>(k);
            o.goal = 5.0f;
            o.task_kind = 9;
            b.offers.push_back(o);
        }
        return b;
    }
    contracts::Contracts& c() { return *w.resource_mut<contracts::Contracts>(); }
    tasks::Tasks& list() { return *w.resource_mut<tasks::Tasks>(); }
    player::PlayerState& me() { return *w.resource_mut<player::PlayerState>(); }
    void stand(glm::vec3 at) { w.get_mut<eng::GlobalTransform>(body)->m[3] = glm::vec4(at, 1.0f); }
    void tap(std::initializer_list<eng::KeyCode> keys) {
        for (eng::KeyCode k : keys) app.keys().press(k);
        app.frames(1);
        for (eng::KeyCode k : keys) app.keys().release(k);
        app.keys().clear();
        app.frames(1);
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : app.collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    std::vector<std::string> stamps() {
        std::vector<std::string> out;
        for (const feedback::Stamp& s : app.collected<feedback::Stamp>()) out.push_back(s.text);
        return out;
    }
    std::size_t cards() { return w.query<Entity, eng::With<contracts::ContractCard>>().count(); }
};

}  // namespace

TEST(ContractsBoard, GOpensWithinReachOnFootOnly) {
    struct Case {
        glm::vec3 at;
        bool vehicle;
        bool opens;
    } cases[] = {
        {{3.39f, 0.0f, 0.0f}, false, true},  {{3.4f, 0.0f, 0.0f}, false, false},
        {{0.0f, 2.9f, 2.0f}, false, true},   {{0.0f, -3.0f, 0.0f}, false, false},
        {{1.0f, 0.0f, 0.0f}, true, false},
    };
    for (const Case& k : cases) {
        BoardWorld b;
        b.stand(k.at);
        if (k.vehicle) b.me().vehicle = b.w.spawn(eng::Transform{});
        b.tap({eng::KeyCode::KeyG});
        EXPECT_EQ(b.c().reading, k.opens) << k.at.x << " " << k.at.y;
        EXPECT_EQ(b.cards(), k.opens ? 1u : 0u);
    }
    // Two boards in reach: the one placed first opens.
    BoardWorld b;
    b.c().boards[1].position = {2.0f, 0.0f, 0.0f};
    b.stand({1.0f, 0.0f, 0.0f});
    b.tap({eng::KeyCode::KeyG});
    ASSERT_TRUE(b.c().reading);
    EXPECT_EQ(b.c().board, 0u);
    const std::vector<common::PlaySfx>& sfx = b.app.collected<common::PlaySfx>();
    ASSERT_EQ(sfx.size(), 1u);
    EXPECT_EQ(sfx[0].sound, common::Sfx::Pop);
    EXPECT_FLOAT_EQ(sfx[0].pitch, 0.8f);
    // A screen holding the keys closes it.
    b.w.resource_mut<common::UiFocus>()->ui_open = true;
    b.app.frames(1);
    EXPECT_FALSE(b.c().reading);
}

TEST(ContractsBoard, WhileOpenTheHotbarAndFistsRestAndWalkingOffCloses) {
    BoardWorld b;
    b.stand({1.0f, 0.0f, 0.0f});
    b.tap({eng::KeyCode::KeyG});
    ASSERT_TRUE(b.c().reading);
    ASSERT_EQ(b.cards(), 1u);
    const Entity card = *b.w.query<Entity, eng::With<contracts::ContractCard>>().begin();
    b.me().hotbar = 7;  // as the player module would on a digit
    b.me().punch_cooldown = 0.0f;
    b.app.frames(1);
    EXPECT_EQ(b.me().hotbar, 4u);
    EXPECT_GE(b.me().punch_cooldown, 0.3f);
    b.stand({3.4f, 0.0f, 0.0f});
    b.app.frames(1);
    EXPECT_FALSE(b.c().reading);
    EXPECT_EQ(b.me().hotbar, 4u);
    b.app.frames(1);
    EXPECT_EQ(b.cards(), 0u);
    ASSERT_TRUE(b.w.alive(card));
    EXPECT_EQ(b.w.get<ui_kit::Anim>(card)->kind, ui_kit::AnimKind::ShrinkOut) << "the card shrinks away";
    EXPECT_FLOAT_EQ(b.w.get<ui_kit::Anim>(card)->duration, 0.22f);
}

TEST(ContractsBoard, SigningPostsOneEntryAndRefusesASecond) {
    BoardWorld b;
    b.stand({1.0f, 0.0f, 0.0f});
    b.tap({eng::KeyCode::KeyG});
    b.tap({eng::KeyCode::Digit1, eng::KeyCode::Digit2});
    EXPECT_FALSE(b.c().reading) << "signing puts the board back";
    const contracts::Board& board = b.c().boards[0];
    EXPECT_TRUE(board.offers[0].taken) << "1 and 2 together sign the first";
    EXPECT_FALSE(board.offers[1].taken);
    ASSERT_EQ(b.list().tasks.size(), 1u);
    const tasks::Task& t = b.list().tasks[0];
    EXPECT_EQ(t.title, "Contract: Job 00");
    EXPECT_EQ(t.description, "Do job 0.");
    EXPECT_EQ(t.reward, 100);
    EXPECT_EQ(t.kind, 9);
    EXPECT_EQ(t.goal, 5.0f);
    EXPECT_EQ(b.list().contract, t.id);
    EXPECT_EQ(b.stamps(), std::vector<std::string>{"CONTRACT SIGNED"});
    EXPECT_EQ(b.notices(), std::vector<std::string>{"Contract: Job 00. Do job 0. ($100)"});

    // Taken, then another while one runs, the board staying open for both.
    b.tap({eng::KeyCode::KeyG});
    b.tap({eng::KeyCode::Digit1});
    b.tap({eng::KeyCode::Digit3});
    EXPECT_TRUE(b.c().reading);
    const std::vector<std::string> said = b.notices();
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[1], "SOMEBODY ALREADY TOOK THAT ONE. IT WAS YOU.");
    EXPECT_EQ(said[2], "ONE CONTRACT AT A TIME. FINISH 'Contract: Job 00' FIRST.");
    for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(b.app.collected<common::Notify>()[i].kind, 1);
    EXPECT_EQ(b.app.collected<common::PlaySfx>().back().sound, common::Sfx::NoticeChime);
    EXPECT_EQ(b.list().tasks.size(), 1u);

    // Done but not yet retired: a new one may be signed, and each is announced once.
    b.list().tasks[0].done = true;
    b.app.frames(3);
    b.tap({eng::KeyCode::Digit3});
    EXPECT_TRUE(b.c().boards[0].offers[2].taken);
    ASSERT_EQ(b.list().tasks.size(), 2u);
    EXPECT_EQ(b.list().contract, b.list().tasks[1].id);
    b.app.frames(3);
    b.list().tasks[1].done = true;
    b.app.frames(3);
    EXPECT_EQ(b.stamps(), (std::vector<std::string>{"CONTRACT SIGNED", "CONTRACT COMPLETE", "CONTRACT SIGNED",
                                                    "CONTRACT COMPLETE"}));
    EXPECT_EQ(b.w.resource<economy::Stats>()->contracts, 2u);
    b.list().tasks.clear();
    b.app.frames(1);
    EXPECT_FALSE(b.list().contract) << "the retired entry frees the slot";
}

TEST(ContractsBoard, ASkippedEntryAnnouncesNothingAndAnEmptyBoardIgnoresKeys) {
    BoardWorld b;
    b.c().boards[0].offers.resize(2);
    b.stand({1.0f, 0.0f, 0.0f});
    b.tap({eng::KeyCode::KeyG});
    b.tap({eng::KeyCode::Digit3});
    EXPECT_TRUE(b.c().reading) << "no third offer: nothing happens";
    EXPECT_TRUE(b.list().tasks.empty());
    b.tap({eng::KeyCode::Digit2});
    ASSERT_EQ(b.list().tasks.size(), 1u);
    b.list().tasks.clear();  // skipped from the list
    b.app.frames(2);
    EXPECT_FALSE(b.list().contract);
    EXPECT_EQ(b.stamps(), std::vector<std::string>{"CONTRACT SIGNED"});
    EXPECT_EQ(b.w.resource<economy::Stats>()->contracts, 0u);

    // Nothing offered yet: 3 does nothing either.
    BoardWorld fresh;
    fresh.c().boards[0].offers.clear();
    fresh.stand({1.0f, 0.0f, 0.0f});
    fresh.tap({eng::KeyCode::KeyG});
    fresh.tap({eng::KeyCode::Digit3});
    EXPECT_TRUE(fresh.list().tasks.empty());
    EXPECT_TRUE(fresh.notices().empty());
}

TEST(ContractsBoard, ARenewalWhileOpenSwapsTheCardAtOnce) {
    BoardWorld b;
    b.stand({1.0f, 0.0f, 0.0f});
    b.tap({eng::KeyCode::KeyG});
    ASSERT_EQ(b.cards(), 1u);
    const Entity first = *b.w.query<Entity, eng::With<contracts::ContractCard>>().begin();
    b.c().boards[0].offers[1].title = "Fresh Job";
    b.c().changes += 1;
    b.app.frames(2);
    EXPECT_FALSE(b.w.alive(first)) << "gone at once, not shrinking";
    ASSERT_EQ(b.cards(), 1u);
    const Entity now = *b.w.query<Entity, eng::With<contracts::ContractCard>>().begin();
    EXPECT_EQ(b.w.get<ui_kit::Anim>(now)->kind, ui_kit::AnimKind::PopIn);
    EXPECT_EQ(b.w.get<ui::GlobalZIndex>(now)->value, 25);
    bool fresh = false;
    std::function<void(Entity)> walk = [&](Entity e) {
        if (const ui::Text* t = b.w.get<ui::Text>(e)) fresh = fresh || t->text == "Fresh Job";
        if (const eng::Children* kids = b.w.get<eng::Children>(e))
            for (Entity k : *kids) walk(k);
    };
    walk(now);
    EXPECT_TRUE(fresh);
}
