// The items the player places and takes back, digging by hand, the placed items' save lines
// and the jumps the seed puts down.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "props/items.h"
#include "save/save.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/placed.h"
#include "worldgen/geometry.h"
#include "worldgen/queries.h"

namespace {

using eng::Entity;
using props::ItemKind;

using test::transform_at;
eng::GlobalTransform placed_at(glm::vec3 p) { return eng::GlobalTransform{transform_at(p).matrix()}; }

// Six block materials that tell apart, and handles for the rest.
props::PropAssets test_assets(eng::Assets<eng::StandardMaterial>& materials) {
    props::PropAssets a;
    for (int i = 0; i < 6; ++i) a.block_materials.push_back(materials.add(eng::StandardMaterial{}));
    a.prop_material = materials.add(eng::StandardMaterial{});
    a.ramp_hull = {{-2, -0.9f, -3}, {2, -0.9f, -3}, {-2, -0.9f, 3}, {2, -0.9f, 3}, {-2, 0.9f, 3}, {2, 0.9f, 3}};
    a.stunt_ramp_hull = {{-5, -4, -11}, {5, -4, -11}, {-5, -4, 11}, {5, -4, 11}, {-5, 4, 11}, {5, 4, 11}};
    return a;
}

struct Items : test::HeadlessApp {
    Items() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        add_message<items::PlaceItem>().add_message<terrain::DeformTerrain>();
        init_resource<props::PlacedItems>();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        init_resource<common::UiFocus>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        insert_resource(test_assets(*world().resource_mut<eng::Assets<eng::StandardMaterial>>()));
        add_plugins(eng::TransformPlugin{});
        add_systems(eng::Update, eng::systems<props::place_items, props::pick_up_placed, props::dig_ground>());
        collect<common::Notify>().collect<common::SpawnFx>().collect<common::GameEvent>().collect<common::PlaySfx>();
        collect<terrain::DeformTerrain>();
    }
    eng::World& w() { return world(); }
    template <typename M>
    void send(M m) {
        w().resource_mut<eng::Messages<M>>()->write(std::move(m));
    }
    void place(ItemKind kind, glm::vec3 p, float yaw = 0.0f, bool quiet = false) {
        send(items::PlaceItem{p, yaw, eng::code_of(kind), false, quiet});
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    const props::PlacedItems& list() { return *w().resource<props::PlacedItems>(); }
    template <typename C>
    std::vector<Entity> with() {
        std::vector<Entity> out;
        w().query<Entity, const C&>().each([&](Entity e, const C&) { out.push_back(e); });
        return out;
    }
    std::size_t named(std::string_view name) {
        std::size_t n = 0;
        w().query<const eng::Name&>().each([&](const eng::Name& nm) { n += nm.text == name; });
        return n;
    }
    void press_c() {
        keys().press(eng::KeyCode::KeyC);
        update();
        keys().release(eng::KeyCode::KeyC);
        keys().clear();
    }
};

// ---- placing ------------------------------------------------------------------------------

TEST(PropsItems, LastingItemsAreRecordedButChargesCowsAndTheRoomsBelowAreNot) {
    struct Case {
        ItemKind kind;
        glm::vec3 pos;
        bool recorded;
        std::string notice;
    };
    const std::vector<Case> cases{
        {ItemKind::Block, {0.5f, 1.5f, 0.5f}, true, "BLOCK PLACED"},
        {ItemKind::Ramp, {10, 1, 0}, true, "RAMP PLACED"},
        {ItemKind::BoosterPad, {20, 1, 0}, true, "BOOSTER PAD PLACED"},
        {ItemKind::Trampoline, {30, 1, 0}, true, "TRAMPOLINE PLACED"},
        {ItemKind::Tnt, {40, 1, 0}, false, "TNT PLACED. RUN."},
        {ItemKind::FuelPump, {50, 1, 0}, true, "FUEL PUMP PLACED"},
        {ItemKind::Cow, {60, 1, 0}, false, "IT'S A COW"},
        {ItemKind::AutoMiner, {70, 1, 0}, true, "AUTO-MINER #1 ONLINE"},
        {ItemKind::Ramp, {300.0f, -300.0f, 0.0f}, false, "RAMP PLACED"},  // a room below the island
        {ItemKind::Ramp, {300.0f, -289.0f, 0.0f}, true, "RAMP PLACED"},  // just above the rooms
    };
    for (const Case& c : cases) {
        Items app;
        app.place(c.kind, c.pos, 0.5f);
        app.update();
        EXPECT_EQ(app.list().items.size(), c.recorded ? 1u : 0u) << c.notice << " at " << c.pos.y;
        EXPECT_EQ(app.with<props::Placed>().size(), c.recorded ? 1u : 0u) << c.notice;
        if (c.recorded && !app.list().items.empty()) {
            const props::PlacedEntry& e = app.list().items[0];
            EXPECT_EQ(e.pos, c.pos);
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_FLOAT_EQ(e.yaw, 0.5f);
        }
        EXPECT_EQ(app.notices(), std::vector<std::string>{c.notice});
        ASSERT_EQ(app.collected<common::GameEvent>().size(), 1u) << "every kind is announced";
        const auto* placed = std::get_if<common::event::Placed>(&app.collected<common::GameEvent>()[0]);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->what, props::item_display_name(c.kind));
        ASSERT_EQ(app.collected<common::SpawnFx>().size(), 1u);
        EXPECT_EQ(app.collected<common::SpawnFx>()[0].count, 6u);
    }
}

TEST(PropsItems, BodiesSitBelowTheAskedPointWhileTheEntryKeepsIt) {
    Items app;
    const glm::vec3 asked(5.0f, 10.0f, 5.0f);
    app.place(ItemKind::AutoMiner, asked);
    app.place(ItemKind::FuelPump, asked + glm::vec3(10, 0, 0));
    app.place(ItemKind::Cow, asked + glm::vec3(20, 0, 0));
    app.place(ItemKind::Ramp, asked + glm::vec3(30, 0, 0));
    app.update();
    const auto height = [&](Entity e) { return app.w().get<eng::Transform>(e)->translation.y; };
    ASSERT_EQ(app.with<props::AutoMiner>().size(), 1u);
    ASSERT_EQ(app.with<props::FuelPump>().size(), 1u);
    ASSERT_EQ(app.with<props::Cow>().size(), 1u);
    EXPECT_FLOAT_EQ(height(app.with<props::AutoMiner>()[0]), 8.6f);
    EXPECT_FLOAT_EQ(height(app.with<props::FuelPump>()[0]), 9.1f);
    EXPECT_FLOAT_EQ(height(app.with<props::Cow>()[0]), 9.2f);
    ASSERT_EQ(app.list().items.size(), 3u);
    EXPECT_EQ(app.list().items[0].pos, asked);
    EXPECT_EQ(app.list().items[1].pos, asked + glm::vec3(10, 0, 0));
    EXPECT_EQ(app.w().get<props::Placed>(app.with<props::FuelPump>()[0])->pos, asked + glm::vec3(10, 0, 0));
    EXPECT_EQ(app.named("Ramp"), 1u);
}

TEST(PropsItems, QuietReplaysCountTheirMinersSoTheNextOneIsNumberFour) {
    Items app;
    for (int i = 0; i < 3; ++i) app.place(ItemKind::AutoMiner, {10.0f * float(i), 0, 0}, 0.0f, true);
    app.update();
    EXPECT_TRUE(app.notices().empty());
    EXPECT_TRUE(app.collected<common::GameEvent>().empty());
    EXPECT_TRUE(app.collected<common::SpawnFx>().empty());
    EXPECT_EQ(app.list().items.size(), 3u) << "quiet items are kept like any other";
    app.place(ItemKind::AutoMiner, {50, 0, 0});
    app.update();
    EXPECT_EQ(app.notices(), std::vector<std::string>{"AUTO-MINER #4 ONLINE"});
    std::vector<std::uint32_t> numbers;
    app.w().query<const props::AutoMiner&>().each([&](const props::AutoMiner& m) { numbers.push_back(m.number); });
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST(PropsItems, BlockMaterialsCycleWithThePositionAndSaturate) {
    struct Case {
        float x, z;
        std::size_t index;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    for (const Case& c : std::vector<Case>{{0, 0, 0}, {1, 0, 1}, {0, 1, 3}, {-1, 0, 1}, {2.9f, 1.5f, 1},
                                           {nan, 0, 0}, {nan, nan, 0}, {huge, 0, 3}})
        EXPECT_EQ(props::block_material_index(c.x, c.z), c.index) << c.x << ", " << c.z;

    Items app;
    app.place(ItemKind::Block, {0.5f, 0.5f, 1.2f}, 1.0f);
    app.update();
    const std::vector<Entity> blocks = app.with<player::PlacedBlock>();
    ASSERT_EQ(blocks.size(), 1u);
    const props::PropAssets& assets = *app.w().resource<props::PropAssets>();
    EXPECT_EQ(app.w().get<eng::MeshMaterial3d<eng::StandardMaterial>>(blocks[0])->material, assets.block_materials[4]);
    EXPECT_EQ(app.w().get<eng::Transform>(blocks[0])->rotation, glm::quat(1, 0, 0, 0)) << "blocks ignore the yaw";
    EXPECT_TRUE(app.w().has<common::Breakable>(blocks[0]));
}

TEST(PropsItems, ABalloonAndAnUnknownKindMakeNothingHere) {
    Items app;
    app.send(items::PlaceItem{{0, 0, 0}, 0.0f, 8, false, false});
    app.send(items::PlaceItem{{0, 0, 0}, 0.0f, 9, false, false});
    app.send(items::PlaceItem{{0, 0, 0}, 0.0f, 255, false, false});
    app.update();
    EXPECT_EQ(app.w().query<const eng::Transform&>().count(), 0u);
    EXPECT_TRUE(app.list().items.empty());
    EXPECT_TRUE(app.notices().empty());
    EXPECT_TRUE(app.collected<common::GameEvent>().empty());
}

// ---- the save -----------------------------------------------------------------------------

TEST(PropsItems, TheSaveKeepsTheItemsAndRefusesLinesNamingNoItem) {
    props::PlacedItems kept;
    kept.items = {{{1.5f, 2.25f, -3.0f}, ItemKind::Ramp, 1.25f},
                  {{0.5f, 0.5f, 0.5f}, ItemKind::Block, 0.0f},
                  {{-40.0f, 7.0f, 12.5f}, ItemKind::AutoMiner, -3.0f}};
    economy::Stats stats;
    save::SaveState state;
    state.seed = 1337;
    state.stats = &stats;
    state.placed = save::placed_lines(kept);
    const std::string text = save::save_text(state) + "placed 9 1 2 3 0\nplaced 1 nan 2 3 0\nplaced 2 1 2 3 inf\n";
    const std::optional<save::SaveData> read = save::parse_save_text(text);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->placed.size(), 6u);
    const std::vector<items::PlaceItem> replay = save::replay_placed(read->placed);
    ASSERT_EQ(replay.size(), 3u) << "the three broken lines build nothing";
    for (std::size_t i = 0; i < replay.size(); ++i) {
        EXPECT_EQ(replay[i].position, kept.items[i].pos);
        EXPECT_FLOAT_EQ(replay[i].yaw, kept.items[i].yaw);
        EXPECT_EQ(replay[i].kind, eng::code_of(kept.items[i].kind));
        EXPECT_TRUE(replay[i].quiet);
    }

    // Replayed, they are the same list again.
    Items app;
    for (const items::PlaceItem& r : replay) app.send(r);
    app.update();
    ASSERT_EQ(app.list().items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(app.list().items[i].pos, kept.items[i].pos);
        EXPECT_EQ(app.list().items[i].kind, kept.items[i].kind);
    }
    EXPECT_TRUE(app.notices().empty());
}

// ---- refunds and picking up ---------------------------------------------------------------

TEST(PropsItems, RefundsFollowTheTableAndSaturate) {
    struct Case {
        ItemKind kind;
        std::string text;
        std::size_t material;
        std::uint32_t count;
        std::int64_t money;
    };
    const std::vector<Case> cases{
        {ItemKind::Block, "+1 Stone", 1, 1, 0},         {ItemKind::Ramp, "+3 Wood", 0, 3, 0},
        {ItemKind::BoosterPad, "+2 Iron", 2, 2, 0},     {ItemKind::Trampoline, "+2 Stuff", 5, 2, 0},
        {ItemKind::Tnt, "+2 Stuff", 5, 2, 0},           {ItemKind::FuelPump, "+3 Iron", 2, 3, 0},
        {ItemKind::Cow, "+1 Alien Goo", 4, 1, 0},       {ItemKind::AutoMiner, "+3 Iron +$600", 2, 3, 600},
        {ItemKind::Balloon, "+$30", 6, 0, 30},
    };
    for (const Case& c : cases) {
        economy::Stats stats;
        stats.resources = {};
        stats.money = 100;
        EXPECT_EQ(props::refund_placed_item(c.kind, stats), c.text);
        for (std::size_t m = 0; m < 6; ++m) EXPECT_EQ(stats.resources[m], m == c.material ? c.count : 0u) << c.text;
        EXPECT_EQ(stats.money, 100 + c.money) << c.text;
    }
    economy::Stats full;
    full.resources[2] = std::numeric_limits<std::uint32_t>::max() - 1;
    props::refund_placed_item(ItemKind::AutoMiner, full);
    EXPECT_EQ(full.resources[2], std::numeric_limits<std::uint32_t>::max());
    props::refund_placed_item(ItemKind::AutoMiner, full);
    EXPECT_EQ(full.resources[2], std::numeric_limits<std::uint32_t>::max()) << "the counter never wraps";
}

TEST(PropsItems, FindingAnEntryTakesTheFirstOfItsKindWithinFiveCentimetres) {
    const std::vector<props::PlacedEntry> list{{{0, 0, 0}, ItemKind::Ramp, 0.0f},
                                               {{0, 0, 0}, ItemKind::Block, 0.0f},
                                               {{0.04f, 0, 0}, ItemKind::Block, 0.0f}};
    EXPECT_EQ(props::find_placed_entry(list, {ItemKind::Block, {0.03f, 0, 0}}), 1u);
    EXPECT_EQ(props::find_placed_entry(list, {ItemKind::Block, {0.085f, 0, 0}}), 2u);
    EXPECT_EQ(props::find_placed_entry(list, {ItemKind::Block, {0.1f, 0, 0}}), std::nullopt);
    EXPECT_EQ(props::find_placed_entry(list, {ItemKind::Trampoline, {0, 0, 0}}), std::nullopt);
}

struct PickUp : Items {
    Entity body, ramp, tree;
    PickUp() {
        body = w().spawn(transform_at({0, 1, 0}), placed_at({0, 1, 0}));
        w().resource_mut<player::PlayerState>()->body = body;
        place(ItemKind::Ramp, {7, 0.85f, 0});
        update();
        ramp = with<props::Placed>().at(0);
        tree = w().spawn(props::Tree{}, transform_at({3, 0, 0}), placed_at({3, 0, 0}));
        collected<common::Notify>().clear();
        w().resource_mut<economy::Stats>()->resources = {};
    }
    void aim(Entity e, glm::vec3 point) { w().resource_mut<player::PlayerState>()->aim = player::Aim{e, point, {}}; }
};

TEST(PropsItems, CTakesBackAPlacedItemInReachAndRefundsIt) {
    PickUp app;
    app.aim(app.ramp, {7.5f, 1.0f, 0.0f});
    app.press_c();
    EXPECT_FALSE(app.w().alive(app.ramp));
    EXPECT_TRUE(app.list().items.empty());
    EXPECT_EQ(app.w().resource<economy::Stats>()->resources[0], 3u);
    EXPECT_EQ(app.notices(), std::vector<std::string>{"PICKED UP: RAMP (+3 Wood)"});
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Pop);
    EXPECT_FLOAT_EQ(app.collected<common::PlaySfx>()[0].pitch, 1.4f);
}

TEST(PropsItems, CDoesNothingAtTheWheelInAMenuAtATreeOrOutOfReach) {
    struct Case {
        const char* what;
        bool driving, menu, at_tree;
        float x;
    };
    for (const Case& c : std::vector<Case>{{"driving", true, false, false, 7.5f},
                                           {"a menu up", false, true, false, 7.5f},
                                           {"a tree", false, false, true, 7.5f},
                                           {"8.5 m off", false, false, false, 8.5f}}) {
        PickUp app;
        if (c.driving) app.w().resource_mut<player::PlayerState>()->vehicle = app.w().spawn(transform_at({0, 0, 0}));
        app.w().resource_mut<common::UiFocus>()->ui_open = c.menu;
        app.aim(c.at_tree ? app.tree : app.ramp, {c.x, 1.0f, 0.0f});
        app.press_c();
        EXPECT_TRUE(app.w().alive(app.ramp)) << c.what;
        EXPECT_EQ(app.list().items.size(), 1u) << c.what;
        EXPECT_EQ(app.w().resource<economy::Stats>()->resources[0], 0u) << c.what;
        EXPECT_TRUE(app.notices().empty()) << c.what;
    }
}

TEST(PropsItems, OfTwoBlocksAtOneSpotTheFirstEntryGoesAndAStrayStillRefunds) {
    Items app;
    app.w().resource_mut<economy::Stats>()->resources = {};
    app.place(ItemKind::Block, {0.5f, 0.5f, 0.5f}, 0.0f);
    app.place(ItemKind::Block, {0.5f, 0.5f, 0.5f}, 2.0f);
    app.update();
    const std::vector<Entity> blocks = app.with<props::Placed>();
    ASSERT_EQ(blocks.size(), 2u);
    app.w().resource_mut<player::PlayerState>()->aim = player::Aim{blocks[1], {0.5f, 1.0f, 0.5f}, {}};
    app.press_c();
    ASSERT_EQ(app.list().items.size(), 1u);
    EXPECT_FLOAT_EQ(app.list().items[0].yaw, 2.0f) << "the first matching entry left";
    EXPECT_TRUE(app.w().alive(blocks[0]));

    // An item whose entry is gone still goes and still pays.
    app.w().resource_mut<props::PlacedItems>()->items.clear();
    app.w().resource_mut<player::PlayerState>()->aim = player::Aim{blocks[0], {0.5f, 1.0f, 0.5f}, {}};
    app.press_c();
    EXPECT_FALSE(app.w().alive(blocks[0]));
    EXPECT_EQ(app.w().resource<economy::Stats>()->resources[1], 2u);
}

// ---- digging ------------------------------------------------------------------------------

TEST(PropsItems, EveryThirdGroundPunchYieldsAndARoadPunchNeitherDentsNorCounts) {
    Items app;
    worldgen::IslandLayout layout = test::flat_layout(64, 64, 1.0f);
    const glm::vec2 rock = test::cell_position(12, 12), grass = test::cell_position(40, 40);
    layout.ground_kinds[worldgen::cell_index(layout, rock.x, rock.y)] = worldgen::GroundKind::Rock;
    app.insert_resource(std::move(layout));
    const Entity ground = app.w().spawn(terrain::TerrainColliderChunk{});
    const Entity road = app.w().spawn(terrain::RoadSurface{});
    const auto punch = [&](Entity e, glm::vec3 p) { app.send(common::Punch{e, p, {0, 1, 0}, {1, 0, 0}, 10.0f}); };
    punch(ground, {rock.x, 1, rock.y});
    punch(road, {rock.x, 1, rock.y});
    punch(ground, {rock.x, 1, rock.y});
    app.update();
    EXPECT_EQ(app.collected<terrain::DeformTerrain>().size(), 2u);
    EXPECT_TRUE(app.notices().empty()) << "two ground punches so far";
    punch(ground, {rock.x + 0.4f, 1, rock.y - 0.4f});
    app.update();
    EXPECT_EQ(app.notices(), std::vector<std::string>{"+1 Stone"});
    ASSERT_EQ(app.collected<common::GameEvent>().size(), 1u);
    const auto* mined = std::get_if<common::event::Mined>(&app.collected<common::GameEvent>()[0]);
    ASSERT_TRUE(mined);
    EXPECT_EQ(mined->resource, 1);
    for (int i = 0; i < 3; ++i) punch(ground, {grass.x, 1, grass.y});
    app.update();
    EXPECT_EQ(app.notices(), (std::vector<std::string>{"+1 Stone", "+1 Stuff"})) << "grass gives stuff";
    const terrain::DeformTerrain& dent = app.collected<terrain::DeformTerrain>()[0];
    EXPECT_FLOAT_EQ(dent.radius, 1.3f);
    EXPECT_FLOAT_EQ(dent.depth, 0.35f);
}

}  // namespace
