// The dressing pass on small fixture towns: which towns, where spots may go, the roll
// table, torii at the ring, tree numbers, stands, the bridge and the log line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "culture/culture.h"
#include "engine/log.h"
#include <fmt/format.h>
#include "engine/physics.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/roads.h"
#include "worldgen/queries.h"

namespace {

using worldgen::IslandLayout;

worldgen::Town town_at(glm::vec2 centre, float radius, std::uint8_t culture) {
    worldgen::Town t;
    t.centre = centre;
    t.radius = radius;
    t.culture = culture;
    return t;
}

// A street of the town: pavement on, its town at both ends.
worldgen::Road street(std::vector<glm::vec3> points, std::int64_t town, float half_width = 4.0f) {
    worldgen::Road r = test::road(std::move(points), half_width, true);
    r.from = r.to = town;
    return r;
}

// A grid of streets 40 m apart through a town at the origin.
IslandLayout town_grid(std::uint8_t culture, float ground = 2.0f) {
    IslandLayout l = test::flat_layout(worldgen::island_cells, worldgen::island_cells, ground);
    l.seed = 1337;
    l.towns.push_back(town_at({0.0f, 0.0f}, 90.0f, culture));
    l.island_town_count = 1;
    for (float v = -80.0f; v <= 80.0f; v += 40.0f) {
        l.roads.push_back(street({{-100.0f, ground, v}, {100.0f, ground, v}}, 0));
        l.roads.push_back(street({{v, ground, -100.0f}, {v, ground, 100.0f}}, 0));
    }
    l.island_road_count = l.roads.size();
    return l;
}

struct Thing {
    std::uint64_t index;
    std::string name;
    glm::vec3 at;
    glm::quat turn;
};

struct Dressed {
    culture::Decorated counts;
    std::vector<Thing> things;  // in spawn order
    std::vector<std::uint32_t> tree_ids;
    std::vector<std::string> stand_signs;
    std::map<std::string, std::string> hints;
    std::size_t meshes = 0;
    std::vector<std::pair<glm::vec4, eng::Mesh>> bulbs;
    std::optional<eng::Mesh> bridge;
};

props::PropAssets fixture_assets(std::vector<std::uint8_t> tree_kinds, eng::Assets<eng::Mesh>& meshes) {
    props::PropAssets a;
    for (const std::uint8_t kind : tree_kinds)
        for (int v = 0; v < 2; ++v)
            a.tree_variants.push_back(props::TreeVariant{meshes.add(eng::Mesh{}), 0.3f, kind, 2.5f, {}});
    return a;
}

Dressed dress(const IslandLayout& world, std::vector<std::uint8_t> tree_kinds = {}) {
    test::HeadlessApp app;
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    props::PropAssets assets = fixture_assets(std::move(tree_kinds), *app.world().resource_mut<eng::Assets<eng::Mesh>>());
    const std::size_t fixture_meshes = app.world().resource<eng::Assets<eng::Mesh>>()->len();
    worldgen::IslandOnly island;
    static_cast<IslandLayout&>(island) = world;
    app.insert_resource(IslandLayout(world));
    app.insert_resource(std::move(island));
    app.insert_resource(std::move(assets));
    Dressed out;
    app.add_systems(eng::Update, eng::system("dress", [&out](eng::Commands commands, eng::Res<IslandLayout> w,
                                                            eng::Res<worldgen::IslandOnly> i, eng::Res<props::PropAssets> a,
                                                            eng::ResMut<eng::Assets<eng::Mesh>> m,
                                                            eng::ResMut<eng::Assets<eng::StandardMaterial>> mat) {
                        out.counts = culture::decorate_world(*w, *i, *a, *m, *mat, commands);
                    }));
    app.update();
    for (auto [e, name, t] : app.world().query<eng::Entity, const eng::Name&, const eng::Transform&>())
        out.things.push_back({e.index, name.text, t.translation, t.rotation});
    std::sort(out.things.begin(), out.things.end(), [](const Thing& a, const Thing& b) { return a.index < b.index; });
    std::vector<std::pair<std::uint64_t, std::uint32_t>> trees;
    for (auto [e, tree] : app.world().query<eng::Entity, const props::Tree&>()) trees.emplace_back(e.index, tree.id);
    std::sort(trees.begin(), trees.end());
    for (const auto& [index, id] : trees) out.tree_ids.push_back(id);
    std::vector<std::pair<std::uint64_t, std::string>> stands;
    for (auto [e, stand, hint] : app.world().query<eng::Entity, const culture::SnackStand&, const common::Hint&>()) {
        stands.emplace_back(e.index, stand.sign);
        out.hints[stand.sign] = hint.text;
    }
    std::sort(stands.begin(), stands.end());
    for (const auto& [index, sign] : stands) out.stand_signs.push_back(sign);
    out.meshes = app.world().resource<eng::Assets<eng::Mesh>>()->len() - fixture_meshes;
    const auto& materials = *app.world().resource<eng::Assets<eng::StandardMaterial>>();
    const auto& meshes = *app.world().resource<eng::Assets<eng::Mesh>>();
    for (auto [name, mesh, material] : app.world().query<const eng::Name&, const eng::Mesh3d&,
                                                         const eng::MeshMaterial3d<eng::StandardMaterial>&>()) {
        if (name.text == "Bridge bulbs")
            out.bulbs.emplace_back(materials.get(material.material)->base_color, *meshes.get(mesh.mesh));
        if (name.text == "Reina Emma Dorvel (floating bridge)") out.bridge = *meshes.get(mesh.mesh);
    }
    return out;
}

std::vector<const Thing*> named(const Dressed& d, std::string_view name) {
    std::vector<const Thing*> out;
    for (const Thing& t : d.things)
        if (t.name == name) out.push_back(&t);
    return out;
}

float flat_distance(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

TEST(CultureDecor, TownsWithoutACultureGetNothingAndNoLogLine) {
    eng::LogCapture log;
    IslandLayout plain = town_grid(0);
    plain.towns.push_back(town_at({400.0f, 0.0f}, 50.0f, 0));
    test::HeadlessApp app;
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    worldgen::IslandOnly island;
    static_cast<IslandLayout&>(island) = plain;
    app.insert_resource(std::move(plain));
    app.insert_resource(std::move(island));
    app.insert_resource(props::PropAssets{});
    app.add_systems(eng::Update, eng::systems<culture::decorate_towns>());
    app.update();
    EXPECT_EQ(app.world().query<const eng::Name&>().count(), 0u);
    EXPECT_EQ(app.world().resource<eng::Assets<eng::Mesh>>()->len(), 0u);
    EXPECT_FALSE(log.contains(eng::LogLevel::Info, "Decorated the towns"));
}

TEST(CultureDecor, TheSystemLogsItsCounts) {
    eng::LogCapture log;
    IslandLayout dutch = town_grid(3);
    test::HeadlessApp app;
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    worldgen::IslandOnly island;
    static_cast<IslandLayout&>(island) = dutch;
    const Dressed expect = dress(dutch);
    app.insert_resource(std::move(dutch));
    app.insert_resource(std::move(island));
    app.insert_resource(props::PropAssets{});
    app.add_systems(eng::Update, eng::systems<culture::decorate_towns>());
    app.update();
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, fmt::format("Decorated the towns with a culture: {} things (and {} extras)",
                                                              expect.counts.things, expect.counts.extras)));
    EXPECT_GT(expect.counts.things, 0u);
}

TEST(CultureDecor, TwoRunsDressTheSameWorldAlike) {
    const IslandLayout world = town_grid(4);
    const Dressed a = dress(world, {3}), b = dress(world, {3});
    ASSERT_EQ(a.things.size(), b.things.size());
    for (std::size_t i = 0; i < a.things.size(); ++i) {
        EXPECT_EQ(a.things[i].name, b.things[i].name) << i;
        EXPECT_EQ(a.things[i].at, b.things[i].at) << i;
        EXPECT_EQ(a.things[i].turn, b.things[i].turn) << i;
    }
    EXPECT_EQ(a.counts.things, b.counts.things);
}

TEST(CultureDecor, SpotsKeepApartOffTheRoadsAndStandsKeepFurther) {
    const IslandLayout world = town_grid(3);
    const Dressed d = dress(world);
    std::vector<glm::vec3> spots;
    for (const Thing& t : d.things)
        if (t.name == "Bike rack" || t.name == "Tulips") spots.push_back(t.at);
    const std::vector<const Thing*> stands = named(d, "Snack stand");
    ASSERT_GT(spots.size(), 10u);
    ASSERT_FALSE(stands.empty());
    for (std::size_t i = 0; i < spots.size(); ++i) {
        for (std::size_t k = i + 1; k < spots.size(); ++k) EXPECT_GE(flat_distance(spots[i], spots[k]), 2.6f);
        for (const worldgen::Road& road : world.roads)
            EXPECT_GE(worldgen::road_nearest(road, spots[i].x, spots[i].z).d, road.half_width + 0.4f);
        for (const Thing* stand : stands) EXPECT_GE(flat_distance(spots[i], stand->at), 3.2f);
        EXPECT_LE(std::hypot(spots[i].x, spots[i].z), 0.95f * 90.0f + 3.2f + 4.0f);
    }
    for (const Thing* stand : stands)
        for (const worldgen::Road& road : world.roads)
            EXPECT_GE(worldgen::road_nearest(road, stand->at.x, stand->at.z).d, road.half_width + 1.3f);
}

TEST(CultureDecor, TheRollBoundsAreStrict) {
    using culture::Item;
    struct Case { std::uint8_t culture; float u; Item item; std::uint8_t tree_kind; };
    for (const Case& c : {Case{1, 0.3499999f, Item::Tree, 5}, Case{1, 0.35f, Item::StoneLantern, 0},
                          Case{1, 0.65f, Item::VendingMachine, 0}, Case{2, 0.75f, Item::CafeTable, 0},
                          Case{3, 0.0f, Item::BikeRack, 0}, Case{3, 0.45f, Item::Tulips, 0}, Case{3, 0.75f, Item::Tree, 2},
                          Case{4, 0.7f, Item::Flamingos, 0}, Case{5, 0.55f, Item::HotDogCart, 0},
                          Case{5, 0.7f, Item::Tree, 2}, Case{6, 0.78f, Item::Tumbleweed, 0},
                          Case{7, 0.62f, Item::Kicksled, 0}, Case{7, 0.9999999f, Item::DalaHorse, 0},
                          Case{8, 0.2799999f, Item::Tree, 8}, Case{8, 0.82f, Item::MilkChurn, 0},
                          Case{0, 0.5f, Item::Nothing, 0}}) {
        const culture::StreetPick pick = culture::pick_street_item(c.culture, c.u);
        EXPECT_EQ(pick.item, c.item) << int(c.culture) << " at " << c.u;
        if (c.item == Item::Tree) {
            EXPECT_EQ(pick.tree_kind, c.tree_kind) << int(c.culture) << " at " << c.u;
        }
    }
}

TEST(CultureDecor, FlamingosComeInTriosThatCountAsOneThing) {
    const Dressed d = dress(town_grid(4), {3});
    const std::size_t flamingos = named(d, "plastic flamingo").size();
    const std::size_t stalls = named(d, "Market stall").size();
    const std::size_t trees = named(d, "Tree").size();
    ASSERT_GT(flamingos, 0u);
    EXPECT_EQ(flamingos % 3, 0u);
    EXPECT_EQ(d.counts.things, stalls + trees + flamingos / 3);
}

TEST(CultureDecor, TreesAreNumberedFrom2000001InSpawnOrderAndEmptyKindsStillCount) {
    const IslandLayout world = town_grid(1);
    const Dressed with = dress(world, {5});
    ASSERT_FALSE(with.tree_ids.empty());
    for (std::size_t i = 0; i < with.tree_ids.size(); ++i) EXPECT_EQ(with.tree_ids[i], 2'000'001u + i);

    const Dressed without = dress(world);
    EXPECT_TRUE(without.tree_ids.empty());
    std::size_t seen = 0;
    for (const char* name : {"Stone lantern", "vending machine", "Torii gate"}) seen += named(without, name).size();
    EXPECT_GT(without.counts.things, seen) << "spots that rolled a tree of no variant still count";
}

TEST(CultureDecor, ToriiStandOnlyWhereANarrowRoadCrossesTheRing) {
    IslandLayout world = town_grid(1);
    const float ring = 90.0f + 8.0f;
    auto outbound = [&](glm::vec2 dir, float half_width, std::int64_t from, std::int64_t to) {
        worldgen::Road r = test::road({{dir.x * 60.0f, 2.0f, dir.y * 60.0f}, {dir.x * 300.0f, 2.0f, dir.y * 300.0f}},
                                      half_width, false);
        r.from = from;
        r.to = to;
        return r;
    };
    world.roads.push_back(outbound({1.0f, 0.0f}, 4.0f, 0, -1));   // gets a gate
    world.roads.push_back(outbound({-1.0f, 0.0f}, 5.5f, 0, -1));  // too broad
    world.roads.push_back(outbound({0.0f, 1.0f}, 4.0f, 3, 2));    // other towns' road
    world.roads.push_back(outbound({0.0f, -1.0f}, 3.0f, 2, 0));   // this town at its far end
    world.island_road_count = world.roads.size();
    const Dressed d = dress(world);
    const std::vector<const Thing*> gates = named(d, "Torii gate");
    ASSERT_EQ(gates.size(), 2u);
    for (const Thing* g : gates) EXPECT_LT(std::fabs(std::hypot(g->at.x, g->at.z) - ring), 1.2f);
    EXPECT_GT(gates[0]->at.x, 0.0f);
    EXPECT_LT(gates[1]->at.z, 0.0f);
}

TEST(CultureDecor, StandsComeInListOrderWithTheirPrompts) {
    const Dressed dutch = dress(town_grid(3));
    ASSERT_FALSE(dutch.stand_signs.empty());
    EXPECT_LE(dutch.stand_signs.size(), 2u);
    EXPECT_EQ(dutch.stand_signs[0], "STROOPWAFELS");
    if (dutch.stand_signs.size() == 2) {
        EXPECT_EQ(dutch.stand_signs[1], "HARING");
    }
    EXPECT_EQ(dutch.hints.at("STROOPWAFELS"), "STROOPWAFELS: G for a stroopwafel ($2)");

    IslandLayout no_streets = town_grid(3);
    for (worldgen::Road& r : no_streets.roads) r.has_pavement = 0;
    const Dressed bare = dress(no_streets);
    EXPECT_TRUE(bare.stand_signs.empty());
    EXPECT_EQ(bare.counts.extras, 0u);
    EXPECT_EQ(bare.meshes, 38u) << "the shared meshes and their six far twins, once, and no stand of its own";
}

TEST(CultureDecor, VendorRowsAreFoundByTheirWholeSign) {
    struct Case { const char* name; std::size_t from; bool found; std::size_t index; };
    for (const Case& c : {Case{"STROOPWAFELS", 0, true, 0}, Case{"KESHI YENA", 0, true, 3}, Case{"STRUDEL", 0, true, 10},
                          Case{"KESHI", 0, false, 11}, Case{"STRUDELS", 0, false, 11}, Case{"HARING", 2, false, 11},
                          Case{"", 0, false, 11}}) {
        const culture::SnackFind f = culture::find_snack(c.name, c.from);
        EXPECT_EQ(f.row != nullptr, c.found) << c.name;
        EXPECT_EQ(f.index, c.index) << c.name;
    }
    std::vector<std::string> prompts;
    for (const culture::Snack& s : culture::vendor_table()) prompts.push_back(culture::snack_prompt(s));
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), "KESHI YENA: G for keshi yena ($5)"), prompts.end());
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), "BRATWURST: G for a Bratwurst ($3)"), prompts.end());
    for (std::uint8_t culture = 0; culture <= 8; ++culture)
        for (const culture::StandOffer& o : culture::stands_of(culture))
            EXPECT_TRUE(culture::find_snack(o.sign).row) << o.sign;
}

TEST(CultureDecor, NoWaterNoBridgeButTheStandsStillCome) {
    const Dressed d = dress(town_grid(4));
    EXPECT_TRUE(named(d, "Reina Emma Dorvel (floating bridge)").empty());
    EXPECT_TRUE(d.bulbs.empty());
    EXPECT_EQ(d.counts.extras, d.stand_signs.size());
    EXPECT_FALSE(d.stand_signs.empty());
}

TEST(CultureDecor, TheBridgeRampsFromTheShoreOntoPontoonsUnder143Bulbs) {
    // Sea from x = 152 m on; marching east from half the 90 m radius in 4 m steps, the first
    // ground below -1.5 m is at r = 153, so the bridge starts at x = 143.
    struct Case { float land; float first_plank; };
    for (const Case& c : {Case{2.0f, 2.2f}, Case{0.0f, 0.5f}}) {
        IslandLayout world = town_grid(4, c.land);
        for (std::size_t row = 0; row < world.grid_rows; ++row)
            for (std::size_t col = 0; col < world.grid_width; ++col)
                if (test::cell_position(col, row).x >= 152.0f) world.heights[row * world.grid_width + col] = -5.0f;
        const Dressed d = dress(world);
        const std::vector<const Thing*> bridge = named(d, "Reina Emma Dorvel (floating bridge)");
        ASSERT_EQ(bridge.size(), 1u) << c.land;
        EXPECT_EQ(d.counts.extras, d.stand_signs.size() + 1) << c.land;
        ASSERT_EQ(d.bulbs.size(), 4u);

        meshgen::MeshBuilder one;
        meshgen::add_ellipsoid(one, glm::vec3(0.0f), glm::vec3(0.09f), 3, 5, glm::vec4(1.0f), glm::vec4(1.0f), 0.0f, 0);
        std::size_t bulb_vertices = 0;
        const glm::vec3 first_bulb{143.0f + 14.0f, 3.95f, 2.5f};
        std::optional<glm::vec4> first_colour;
        for (const auto& [colour, m] : d.bulbs) {
            bulb_vertices += m.positions.size();
            for (const glm::vec3& p : m.positions)
                if (glm::distance(p, first_bulb) < 0.1f) first_colour = colour;
        }
        EXPECT_EQ(bulb_vertices, 143u * one.positions.size());
        ASSERT_TRUE(first_colour) << "nearest bulb vertex " << [&] {
            float best = 1e9f;
            glm::vec3 at(0.0f);
            for (const auto& [colour, m] : d.bulbs)
                for (const glm::vec3& p : m.positions)
                    if (glm::distance(p, first_bulb) < best) best = glm::distance(p, first_bulb), at = p;
            return fmt::format("({}, {}, {})", at.x, at.y, at.z);
        }();
        EXPECT_EQ(*first_colour, eng::srgb_to_linear(glm::vec4(1.0f, 0.85f, 0.25f, 1.0f))) << "the first bulb is yellow";

        // The planks' tops at the shore and the first pontoon.
        ASSERT_TRUE(d.bridge);
        const eng::Mesh* deck = &*d.bridge;
        const glm::vec4 pontoon = eng::srgb_to_linear(glm::vec4(0.25f, 0.26f, 0.3f, 1.0f));
        const glm::vec4 wood = eng::srgb_to_linear(glm::vec4(0.62f, 0.45f, 0.3f, 1.0f));
        float first_pontoon = 1e9f, shore_top = -1e9f;
        for (std::size_t i = 0; i < deck->positions.size(); ++i) {
            const glm::vec3 p = deck->positions[i];
            if (deck->colors[i] == pontoon) first_pontoon = std::min(first_pontoon, p.x);
            if (deck->colors[i] == wood && p.x < 144.0f) shore_top = std::max(shore_top, p.y);
        }
        EXPECT_NEAR(first_pontoon, 143.0f + 12.2f, 1e-3f) << c.land;
        EXPECT_NEAR(shore_top, c.first_plank + 0.08f, 1e-3f) << c.land;
    }
}
