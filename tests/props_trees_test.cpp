// The tree planting on small layouts: the same trees on any thread count, the ground's
// thresholds, the regions' gates, the saved felled trees and the far oaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <map>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "props/planting.h"
#include "support/app.h"
#include "support/layout.h"
#include "terrain/edits.h"
#include "worldgen/pristine.h"
#include "worldgen/queries.h"
#include "worldgen/woods.h"

namespace {

using worldgen::GroundKind;

struct Fixture {
    worldgen::IslandLayout layout;
    landmarks::LandmarkSites sites;
    std::vector<props::TreeVariant> variants;
    props::SpanGrid spans{{}};

    explicit Fixture(worldgen::IslandLayout l) : layout(std::move(l)) {
        layout.seed = 1337;
        for (std::uint8_t k = 0; k < 10; ++k)
            for (int v = 0; v < (k == 8 ? 6 : 3); ++v) variants.push_back({{}, 0.3f + 0.1f * v, k, 2.0f + v, {}});
    }
    props::PlantInputs inputs() const { return {&layout, &sites, &variants, &spans, std::nullopt, std::nullopt}; }
};

Fixture flat(float height, GroundKind kind = GroundKind::Grass, std::size_t cols = 1025) {
    worldgen::IslandLayout l = test::flat_layout(cols, 1025, height);
    std::fill(l.ground_kinds.begin(), l.ground_kinds.end(), kind);
    return Fixture(std::move(l));
}

TEST(PropsTrees, TheSameSeedGrowsTheSameTreesOnAnyThreadCount) {
    const Fixture f = flat(20.0f);
    const props::TreePlan one = props::plan_trees(f.inputs(), 1);
    const props::TreePlan four = props::plan_trees(f.inputs(), 4);
    ASSERT_FALSE(one.island.empty());
    ASSERT_EQ(one.island.size(), four.island.size());
    for (std::size_t i = 0; i < one.island.size(); ++i) {
        const props::TreePlant &a = one.island[i], &b = four.island[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.species, b.species);
        EXPECT_EQ(a.variant, b.variant);
        EXPECT_EQ(a.scale, b.scale);
        EXPECT_EQ(a.yaw, b.yaw);
        EXPECT_EQ(f.variants[a.variant].species, a.species);
        if (i > 0) {
            EXPECT_LT(one.island[i - 1].id, a.id) << "in id order";
        }
        EXPECT_GE(a.scale, 0.75f);
        EXPECT_LT(a.scale, 1.35f);
    }
    EXPECT_TRUE(one.north.empty()) << "no north below 2050 columns";
    EXPECT_FALSE(one.woods_ran);
    // A single cell gives what the grid gave it.
    const props::TreePlant& t = one.island.front();
    const std::optional<props::TreePlant> alone = props::island_candidate(f.inputs(), t.id / 292, t.id % 292);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->yaw, t.yaw);
}

TEST(PropsTrees, IslandGroundDecidesWhetherAndWhatGrows) {
    const struct {
        float height;
        GroundKind kind;
        bool grows;
        int only_species;  // -1: any
    } cases[] = {
        {1.1f, GroundKind::Grass, false, -1}, {151.0f, GroundKind::Grass, false, -1},
        {80.0f, GroundKind::Grass, true, 0},  {4.0f, GroundKind::Sand, false, -1},
        {3.0f, GroundKind::Sand, true, 3},    {20.0f, GroundKind::Road, false, -1},
        {20.0f, GroundKind::Field, false, -1}, {20.0f, GroundKind::Dirt, true, 4},
    };
    for (const auto& c : cases) {
        const Fixture f = flat(c.height, c.kind);
        const props::TreePlan plan = props::plan_trees(f.inputs(), 2);
        EXPECT_EQ(!plan.island.empty(), c.grows) << "h " << c.height << " kind " << int(c.kind);
        if (c.only_species < 0) continue;
        for (const props::TreePlant& t : plan.island) ASSERT_EQ(t.species, c.only_species) << "h " << c.height;
    }
}

TEST(PropsTrees, TownsSitesAndIsletsKeepTheirGround) {
    Fixture f = flat(20.0f);
    f.layout.towns.push_back({"Treeless", {0.0f, 0.0f}, 100.0f});
    f.sites.sites.push_back({{}, {400.0f, 0.0f, 400.0f}, 0.0f, 60.0f, landmarks::LandmarkKind::Lighthouse});
    worldgen::Islet islet;
    islet.centre = {-500.0f, -500.0f};
    islet.radius = 50.0f;
    f.layout.islets.push_back(islet);
    const props::TreePlan plan = props::plan_trees(f.inputs(), 2);
    ASSERT_FALSE(plan.island.empty());
    for (const props::TreePlant& t : plan.island) {
        EXPECT_GE(glm::length(glm::vec2(t.at.x, t.at.z)), 106.0f);
        EXPECT_GE(glm::length(glm::vec2(t.at.x - 400.0f, t.at.z - 400.0f)), 60.0f);
        EXPECT_GE(glm::length(glm::vec2(t.at.x + 500.0f, t.at.z + 500.0f)), 55.0f);
    }
}

TEST(PropsTrees, TheWoodsNeedTheirFlagAndTheNorthItsColumns) {
    const Fixture narrow = flat(20.0f, GroundKind::Grass, 2049);
    EXPECT_TRUE(props::plan_trees(narrow.inputs(), 4).north.empty());
    const Fixture wide = flat(20.0f, GroundKind::Grass, 3075);
    const props::TreePlan plan = props::plan_trees(wide.inputs(), 4);
    EXPECT_FALSE(plan.woods_ran) << "no woods record";
    EXPECT_TRUE(plan.woods.empty());
}

TEST(PropsTrees, TheRoadFieldMeasuresFromTheValleyRoadsEdge) {
    worldgen::IslandLayout l = test::flat_layout(3075, 1025, 20.0f);
    l.woods_area = worldgen::WoodsArea{{9000.0f, 9000.0f}, {10.0f, 10.0f}, 0.0f};  // its core far off
    worldgen::Road road;
    road.points = {{5200.0f, 0.0f, 0.0f}, {5400.0f, 0.0f, 0.0f}};
    road.lengths = {0.0f, 200.0f};
    road.half_width = 3.0f;
    l.roads.push_back(road);
    worldgen::Road paved = road;
    paved.has_pavement = 1;
    paved.points = {{5200.0f, 0.0f, 300.0f}, {5400.0f, 0.0f, 300.0f}};
    l.roads.push_back(paved);
    const std::vector<float> field = props::woods_road_field(l);
    auto at = [&](float x, float z) {
        const auto row = static_cast<std::size_t>((z + 1024.0f) / 6.0f);
        return field[row * 341 + static_cast<std::size_t>((x - 5120.0f) / 6.0f)];
    };
    EXPECT_LT(at(5300.0f, 0.0f), 3.0f);
    EXPECT_GT(at(5300.0f, 0.0f), -3.5f);
    EXPECT_EQ(at(5300.0f, 300.0f), std::numeric_limits<float>::max()) << "paved roads give no bonus";
    EXPECT_EQ(at(5300.0f, 100.0f), std::numeric_limits<float>::max());
}

// The planting run as the game runs it, on a flat world with the woods: the gingerbread house's
// spot stays clear by 24 m, though the core grows thick right up to that ring.
TEST(PropsTrees, TheWoodsKeepTheirTreesOffTheGingerbreadHouse) {
    worldgen::IslandLayout l = test::flat_layout(4200, 1025, 20.0f);
    l.seed = 1337;
    l.woods_area = worldgen::WoodsArea{{5600.0f, 0.0f}, {300.0f, 300.0f}, 20.0f};
    const std::optional<glm::vec3> house = woods::clear_spot_in_woods(l);
    ASSERT_TRUE(house);

    test::HeadlessApp app;
    app.init_resource<eng::Assets<eng::Mesh>>();
    props::PropAssets assets;
    for (std::uint8_t k = 0; k < 10; ++k)
        assets.tree_variants.push_back(
            {app.world().resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh{}), 0.4f, k, 3.0f, {}});
    app.insert_resource(std::move(assets));
    app.init_resource<props::TreeEdits>();
    app.insert_resource(std::move(l));
    app.add_systems(eng::Update, eng::systems<props::plant_trees>());
    app.update();

    std::size_t ring = 0, woods = 0;
    for (auto [tree, t] : app.world().query<const props::Tree&, const eng::Transform&>()) {
        if (tree.id < 4'000'000) continue;
        ++woods;
        const float d = glm::length(glm::vec2(t.translation.x - house->x, t.translation.z - house->z));
        EXPECT_GE(d, 24.0f) << "tree " << tree.id;
        if (d < 40.0f) ++ring;
    }
    EXPECT_GT(woods, 1000u);
    EXPECT_GT(ring, 5u) << "the clearing is the house's, not an empty woods";
}

// Spawns a hand-made plan into a headless world and reads the trees back.
struct Spawned {
    props::PlantCounts counts;
    props::TreeEdits edits;
    std::size_t meshes_added = 0;
    std::size_t far_children = 0;
};

struct TreeRow {
    props::Tree tree;
    eng::Transform transform;
    bool breakable;
    bool declutter;
    std::string name;
};

TEST(PropsTrees, SavedFelledTreesComeBackAsLogsAndOthersAreSortedOut) {
    test::HeadlessApp app;
    app.init_resource<eng::Assets<eng::Mesh>>();
    props::PropAssets assets;
    for (std::uint8_t k = 0; k < 10; ++k)
        assets.tree_variants.push_back(
            {app.world().resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh{}), 0.4f, k, 3.0f, {}});
    props::TreePlan plan;
    plan.island.push_back({1234, {10.0f, 5.0f, 20.0f}, {0.0f, 1.0f, 0.0f}, 1, 1.0f, 0.5f, 0.0f, 1});
    plan.island.push_back({1235, {17.0f, 5.0f, 20.0f}, {0.0f, 1.0f, 0.0f}, 1, 1.0f, 0.5f, 0.0f, 1});
    plan.woods_ran = true;
    props::TreePlant core_giant{4'000'010, {6000.0f, 9.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 9, 1.2f, 0.0f, 0.8f, 9,
                                props::TreeRegion::Woods};
    props::TreePlant edge_giant = core_giant;
    edge_giant.id = 4'000'011;
    edge_giant.core = 0.5f;
    plan.woods = {core_giant, edge_giant};

    props::TreeEdits edits;
    edits.decor_removals = {2'000'100};
    edits.pending = std::vector<std::uint32_t>{77, 2'000'005, 1234};
    const std::size_t before = app.world().resource<eng::Assets<eng::Mesh>>()->len();
    Spawned out;
    auto plant = [&](eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> m) {
        out.counts = props::spawn_planted_trees(commands, plan, assets, edits, *m);
    };
    app.add_systems(eng::Update, eng::system("plant", plant));
    app.update();
    out.meshes_added = app.world().resource<eng::Assets<eng::Mesh>>()->len() - before;

    EXPECT_FALSE(edits.pending);
    EXPECT_EQ(edits.felled, std::vector<std::uint32_t>{1234}) << "77 matches no tree and is dropped";
    EXPECT_EQ(edits.decor_removals, std::vector<std::uint32_t>{2'000'005}) << "replaced, not appended";
    EXPECT_EQ(out.counts.island, 2u);
    EXPECT_EQ(out.counts.woods, 2u);
    EXPECT_EQ(out.counts.old_oaks, 2u);
    EXPECT_EQ(out.meshes_added, 3u) << "the three far oaks";

    std::map<std::uint32_t, TreeRow> rows;
    for (auto [tree, t, name, breakable, declutter] :
         app.world().query<const props::Tree&, const eng::Transform&, const eng::Name&,
                           const common::Breakable*, const props::Declutter*>())
        rows[tree.id] = {tree, t, breakable != nullptr, declutter != nullptr, name.text};
    ASSERT_EQ(rows.size(), 4u);
    const TreeRow& log = rows[1234];
    const TreeRow& standing = rows[1235];
    EXPECT_TRUE(log.tree.fallen);
    EXPECT_FALSE(log.breakable);
    EXPECT_FLOAT_EQ(log.transform.translation.y, 5.0f - 0.15f + 0.4f);
    EXPECT_FLOAT_EQ(standing.transform.translation.y, 5.0f - 0.15f);
    EXPECT_FALSE(standing.tree.fallen);
    EXPECT_TRUE(standing.breakable);
    EXPECT_TRUE(standing.declutter);
    EXPECT_FLOAT_EQ(standing.tree.wood, 30.0f);
    EXPECT_EQ(standing.tree.hits, 4u);
    for (const std::uint32_t id : {4'000'010u, 4'000'011u}) {
        EXPECT_EQ(rows[id].name, "Old oak");
        EXPECT_FALSE(rows[id].breakable) << "old giants are never breakable";
        EXPECT_EQ(rows[id].tree.wood, 400.0f);
        EXPECT_EQ(rows[id].tree.hits, 12u);
    }
    std::size_t children = 0;
    for (auto [child, range] : app.world().query<const eng::ChildOf&, const eng::VisibilityRange&>()) {
        ++children;
        EXPECT_EQ(range.start_begin, 430.0f);
        EXPECT_EQ(range.end_end, 1050.0f);
    }
    EXPECT_EQ(children, 1u) << "only the giant in the core gets a far stand-in";
}

}  // namespace

namespace {

// Trunks at these distances from the player, some already standing in the physics world.
struct TrunkCase {
    float distance;
    bool had_body;
    bool body_after;
};

TEST(PropsTrunks, OnlyTheTrunksRoundThePlayerStandInThePhysicsWorld) {
    const std::vector<TrunkCase> cases{
        {10.0f, false, true},    {149.0f, false, true},  {151.0f, false, false},  // woken inside the wake radius
        {170.0f, true, true},    {180.0f, true, true},                            // kept up to the sleep radius
        {180.5f, true, false},   {900.0f, true, false},                           // and put to sleep beyond it
    };
    test::HeadlessApp app;
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    app.init_resource<props::TrunkWake>();
    eng::World& w = app.world();
    const glm::vec3 me{40.0f, 2.0f, -30.0f};
    player::PlayerState player;
    player.body = w.spawn(eng::Transform::from_xyz(me.x, me.y, me.z),
                          eng::GlobalTransform{eng::Transform::from_xyz(me.x, me.y, me.z).matrix()});
    w.insert_resource(player);
    const eng::Collider trunk = eng::Collider::cylinder(0.3f, 4.0f);
    std::vector<eng::Entity> trees;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const float a = 0.7f * float(i);
        const glm::vec3 at = me + cases[i].distance * glm::vec3(std::cos(a), 0.0f, std::sin(a));
        const eng::Entity e = w.spawn(props::TrunkBody{trunk}, eng::Transform::from_xyz(at.x, at.y, at.z));
        if (cases[i].had_body) w.insert(e, eng::RigidBody::Static, trunk, eng::CollisionLayers{1, 0xFFFFFFFF});
        trees.push_back(e);
    }
    app.add_systems(eng::Update, eng::systems<props::wake_near_trunks>());
    for (int i = 0; i < 3; ++i) app.update();  // the check, then the physics steps that follow it

    const eng::PhysicsWorld& physics = *w.resource<eng::PhysicsWorld>();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].distance << " m away");
        EXPECT_EQ(w.get<eng::Collider>(trees[i]) != nullptr, cases[i].body_after);
        EXPECT_EQ(physics.find(trees[i]).valid(), cases[i].body_after);
        EXPECT_NE(w.get<props::TrunkBody>(trees[i]), nullptr) << "kept for when the player comes back";
    }
}

// A trunk the player walked away from goes back to the planted trunks' table: its body's pose
// and weight go with the body, so trunks coming and going ask for no new tables or room.
TEST(PropsTrunks, ATrunkPutBackToSleepTakesItsPoseWithItsBody) {
    test::HeadlessApp app;
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    app.init_resource<props::TrunkWake>();
    eng::World& w = app.world();
    player::PlayerState player;
    player.body = w.spawn(eng::Transform::from_xyz(0, 2, 0));
    w.insert_resource(player);
    const eng::Entity tree = w.spawn(props::TrunkBody{eng::Collider::cylinder(0.3f, 4.0f)}, eng::Transform::from_xyz(60, 0, 0));
    app.add_systems(eng::Update, eng::systems<props::wake_near_trunks>());
    for (int i = 0; i < 4; ++i) app.update();
    ASSERT_TRUE(w.resource<eng::PhysicsWorld>()->find(tree).valid());
    ASSERT_NE(w.get<eng::Position>(tree), nullptr);

    w.get_mut<eng::Transform>(*player.body)->translation = {1000, 2, 0};
    app.update();  // the player's place propagated before the next check
    w.resource_mut<props::TrunkWake>()->timer = 0.0f;
    for (int i = 0; i < 4; ++i) app.update();
    EXPECT_FALSE(w.resource<eng::PhysicsWorld>()->find(tree).valid());
    EXPECT_EQ(w.get<eng::Collider>(tree), nullptr);
    EXPECT_EQ(w.get<eng::Position>(tree), nullptr);
    EXPECT_EQ(w.get<eng::Rotation>(tree), nullptr);
    EXPECT_EQ(w.get<eng::MassProperties>(tree), nullptr);
    EXPECT_EQ(w.get<eng::Transform>(tree)->translation, glm::vec3(60, 0, 0));

    // Woken again, its body stands where it stood.
    w.get_mut<eng::Transform>(*player.body)->translation = {0, 2, 0};
    app.update();  // the player's place propagated before the next check
    w.resource_mut<props::TrunkWake>()->timer = 0.0f;
    for (int i = 0; i < 4; ++i) app.update();
    ASSERT_NE(w.get<eng::Position>(tree), nullptr);
    EXPECT_EQ(w.get<eng::Position>(tree)->value, glm::vec3(60, 0, 0));
}

// Felled trees are saved by id, and a tree is planted only with its id: a crater dug where a
// tree stood must not drop it, or its felled id goes at the next save and the tree stands
// again once the crater mends.
TEST(PropsTrees, ASavedCraterDropsNoTreeAndItsFelledIdStays) {
    const Fixture f = flat(20.0f);
    const props::TreePlan fresh = props::plan_trees(f.inputs(), 1);
    const auto inside = std::find_if(fresh.island.begin(), fresh.island.end(),
                                     [](const props::TreePlant& t) { return t.at.x > -600.0f && t.at.z > -600.0f; });
    ASSERT_NE(inside, fresh.island.end());
    const props::TreePlant felled = *inside;
    worldgen::IslandLayout dug = f.layout;
    terrain::TerrainEdits scratch;
    terrain::dig_crater(dug, scratch, felled.at, 10.0f, 6.0f);
    const Fixture on_dug(dug);
    const props::TreePlan shifted = props::plan_trees(on_dug.inputs(), 1);
    ASSERT_TRUE(std::none_of(shifted.island.begin(), shifted.island.end(),
                             [&](const props::TreePlant& t) { return t.id == felled.id; }))
        << "the crater should refuse the tree when read from the dug island";

    // The planting as the game runs it: the felled tree from the save, the loading's kept cells.
    test::HeadlessApp app;
    app.init_resource<eng::Assets<eng::Mesh>>();
    props::PropAssets assets;
    for (props::TreeVariant v : f.variants) {
        v.mesh = app.world().resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh{});
        assets.tree_variants.push_back(v);
    }
    app.insert_resource(std::move(assets));
    props::TreeEdits edits;
    edits.pending = std::vector<std::uint32_t>{felled.id};
    app.insert_resource(std::move(edits));
    app.insert_resource(worldgen::changed_cells(f.layout.heights, f.layout.ground_kinds, dug));
    app.insert_resource(dug);
    app.add_systems(eng::Update, eng::systems<props::plant_trees>());
    app.update();

    std::vector<std::uint32_t> planted;
    for (auto [tree, t] : app.world().query<const props::Tree&, const eng::Transform&>()) {
        planted.push_back(tree.id);
        if (tree.id != felled.id) continue;
        EXPECT_TRUE(tree.fallen) << "a log, as saved";
        EXPECT_FLOAT_EQ(t.translation.y, worldgen::height_at(dug, felled.at.x, felled.at.z) - 0.15f + 0.4f)
            << "on the crater's floor";
    }
    std::sort(planted.begin(), planted.end());
    std::vector<std::uint32_t> expected;
    for (const props::TreePlant& t : fresh.island) expected.push_back(t.id);
    EXPECT_EQ(planted, expected);
    const std::vector<std::uint32_t>& kept = app.world().resource<props::TreeEdits>()->felled;
    EXPECT_EQ(kept, std::vector<std::uint32_t>{felled.id}) << "the next save keeps it";
}

}  // namespace
