// The mainland's layout step on small made-up worlds: where its towns go, which
// roads it lays and in what order, the airport, the ground and the lots.
#include "worldgen/mainland_build.h"
#include "worldgen/queries.h"

#include "engine/log.h"
#include "support/hash.h"
#include "support/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

using namespace mainland;
using worldgen::GroundKind;
using worldgen::IslandLayout;

namespace {

constexpr std::uint64_t world_seed = 1337;

IslandLayout widened(const test::CellHeight& height) {
    IslandLayout l = test::grid_layout(worldgen::world_columns, worldgen::island_cells, height);
    l.seed = world_seed;
    l.gen = 2;
    return l;
}

IslandLayout level_world(float h) {
    return widened([h](std::size_t, std::size_t) { return h; });
}

std::uint32_t seed() { return mainland_noise_seed(world_seed); }

// Level ground with one island town, laid out once and shared.
struct Laid {
    IslandLayout layout;
    std::vector<eng::LogRecord> log;
};

// One island town on the land, then the mainland laid out round it, with what it logged.
Laid with_a_home_town_laid_out(Laid out) {
    worldgen::Town home;
    home.name = "Home";
    home.centre = {500.0f, 0.0f};
    home.radius = 100.0f;
    home.base_height = 10.0f;
    out.layout.towns.push_back(home);
    out.layout.island_town_count = 1;
    eng::LogCapture cap;
    lay_out_mainland(out.layout, seed());
    out.log = cap.records();
    return out;
}

const Laid& level_with_an_island_town() {
    static const Laid laid = [] {
        Laid out{level_world(10.0f), {}};
        return with_a_home_town_laid_out(std::move(out));
    }();
    return laid;
}

// Level land with one island town, but open sea from the island's edge to the coast: no
// town stands in the strait, so the airport finds room there.
const Laid& a_strait_of_sea() {
    static const Laid laid = [] {
        Laid out{widened([](std::size_t c, std::size_t r) {
                     const glm::vec2 p = test::cell_position(c, r);
                     return p.x > 1024.0f && p.x < 1024.0f + coast_line(seed(), p.y) ? -8.0f : 10.0f;
                 }),
                 {}};
        return with_a_home_town_laid_out(std::move(out));
    }();
    return laid;
}

std::vector<const worldgen::Town*> mainland_towns(const IslandLayout& l) {
    std::vector<const worldgen::Town*> out;
    for (std::size_t i = l.island_town_count; i < l.towns.size(); ++i) out.push_back(&l.towns[i]);
    return out;
}

}  // namespace

TEST(MainlandLayout, NoSiteForAnyTownLeavesTheLayoutAlone) {
    IslandLayout l = level_world(-2.0f);
    const std::uint64_t before = test::layout_hash(l);
    lay_out_mainland(l, seed());
    EXPECT_EQ(test::layout_hash(l), before);
}

TEST(MainlandLayout, TheCityTakesTheFirstSiteFarEnoughInland) {
    const IslandLayout& l = level_with_an_island_town().layout;
    const auto towns = mainland_towns(l);
    ASSERT_FALSE(towns.empty());
    const worldgen::Town& city = *towns[0];
    EXPECT_EQ(city.name, "Dorvel York");
    const float inland = city.centre.x - 1024.0f - coast_line(seed(), city.centre.y);
    // All ground is equally rough, so the first eligible point of its row wins: 180 m in is
    // eligible, and the point 32 m west of it was not.
    EXPECT_GE(inland, 180.0f);
    EXPECT_LT(inland, 180.0f + 32.0f);
    for (const worldgen::Town* t : towns) {
        EXPECT_GE(t->base_height, 4.0f);
        EXPECT_GE(t->angle, 0.0f);
        EXPECT_LT(t->angle, 1.5707964f);
        EXPECT_EQ(t->ground_style, t->culture == 6 ? worldgen::GroundStyle::Dirt : worldgen::GroundStyle::Grass)
            << t->name;
    }
}

TEST(MainlandLayout, TheRoadsComeInTheirOrderThenTheStreets) {
    const IslandLayout& l = level_with_an_island_town().layout;
    const std::int64_t n = static_cast<std::int64_t>(l.island_town_count);
    const std::size_t placed = l.towns.size() - l.island_town_count;
    ASSERT_EQ(placed, 5u) << "the level world has room for every town";
    const auto far_from_works = [&](std::size_t i) { return glm::length(l.towns[n + i].centre - l.towns[n + 4].centre); };
    const std::int64_t p = far_from_works(2) > far_from_works(3) ? 3 : 2;
    std::vector<std::pair<std::int64_t, std::int64_t>> want{
        {0, n},         {n, n + 2},     {n + 2, n + 3}, {n + 3, worldgen::open_end},
        {n, n + 1},     {n + p, n + 4}, {n + 1, n + 3},
    };
    if (!l.footprints.empty()) want.push_back({-2, worldgen::no_town});  // from: checked below
    std::size_t i = l.island_road_count;
    for (const auto& [from, to] : want) {
        ASSERT_LT(i, l.roads.size());
        const worldgen::Road& r = l.roads[i++];
        if (from != -2) {
            EXPECT_EQ(r.from, from) << i;
        }
        EXPECT_EQ(r.to, to) << i;
        EXPECT_EQ(r.has_pavement, 0) << i;
        EXPECT_EQ(r.half_width, i - l.island_road_count <= 4 ? 8.5f : 5.0f) << i;
    }
    ASSERT_LT(i, l.roads.size());
    for (; i < l.roads.size(); ++i) {
        EXPECT_EQ(l.roads[i].has_pavement, 1);
        EXPECT_EQ(l.roads[i].from, l.roads[i].to);
    }
}

TEST(MainlandLayout, TheCityMissingShiftsEveryPosition) {
    // Level ground only far north and south, where the city may not stand.
    IslandLayout l = widened([](std::size_t, std::size_t r) {
        const float z = 2.0f * static_cast<float>(r) - 1024.0f;
        return std::fabs(z) >= 600.0f ? 10.0f : 60.0f;
    });
    lay_out_mainland(l, seed());
    const auto towns = mainland_towns(l);
    ASSERT_GE(towns.size(), 2u);
    for (const worldgen::Town* t : towns) EXPECT_NE(t->name, "Dorvel York");
    // No island town: the first road is the chain from position 0 to position 2, or
    // with fewer than three towns the road to the north from position 0.
    ASSERT_GT(l.roads.size(), 0u);
    EXPECT_EQ(l.roads[0].from, 0);
    EXPECT_EQ(l.roads[0].to, towns.size() >= 3 ? 2 : worldgen::open_end);
}

TEST(MainlandLayout, TheAirportSitsInTheStraitWithItsRoadIn) {
    const Laid& laid = a_strait_of_sea();
    const IslandLayout& l = laid.layout;
    const auto said = [&](std::string_view start) {
        return std::count_if(laid.log.begin(), laid.log.end(),
                             [&](const eng::LogRecord& r) { return r.text.starts_with(start); });
    };
    EXPECT_EQ(said("No room for Dorvel Intercontinental in the strait"), 0);
    ASSERT_EQ(l.footprints.size(), 1u);
    const worldgen::Footprint& f = l.footprints[0];
    EXPECT_GE(f.centre.x, 1173.0f);
    EXPECT_LE(std::fabs(f.centre.y), 624.0f);
    EXPECT_EQ(f.axis, glm::vec2(0.0f, -1.0f));
    EXPECT_EQ(f.length, 740.0f);
    EXPECT_EQ(f.width, 50.0f);
    const auto access = std::find_if(l.roads.begin(), l.roads.end(),
                                     [](const worldgen::Road& r) { return r.to == worldgen::no_town; });
    ASSERT_NE(access, l.roads.end());
    const glm::vec2 end{access->points.back().x, access->points.back().z};
    EXPECT_NEAR(glm::length(end - (f.centre + glm::vec2{204.0f, 0.0f})), 0.0f, 1e-3f);
    std::size_t nearest = l.island_town_count;
    for (std::size_t i = nearest; i < l.towns.size(); ++i)
        if (glm::length(l.towns[i].centre - end) < glm::length(l.towns[nearest].centre - end)) nearest = i;
    EXPECT_EQ(access->from, static_cast<std::int64_t>(nearest));
    const std::string line = fmt::format("Dorvel Intercontinental: a 740 m runway at [{:.0f}, {:.0f}], heading "
                                         "Vec2(0.00, -1.00) (the road in from {})",
                                         f.centre.x, f.centre.y, l.towns[nearest].name);
    EXPECT_EQ(said(line), 1) << line;
    // The runway is painted as such, its apron paved.
    EXPECT_EQ(worldgen::ground_kind_at(l, f.centre.x, f.centre.y + 100.0f), GroundKind::Runway);
    EXPECT_EQ(worldgen::ground_kind_at(l, f.centre.x + 130.0f, f.centre.y - 150.0f), GroundKind::TownPaint);
}

TEST(MainlandLayout, OnlyTheMainlandsColumnsChangeWithoutAnIslandTown) {
    IslandLayout l = level_world(10.0f);
    lay_out_mainland(l, seed());
    ASSERT_GT(l.towns.size(), 0u);
    for (std::size_t r = 0; r < l.grid_rows; ++r)
        for (std::size_t c = 0; c < 1025; ++c) ASSERT_EQ(l.heights[r * l.grid_width + c], 10.0f) << c << " " << r;
}

// --- ground -----------------------------------------------------------------------------

namespace {

worldgen::Road straight_road(glm::vec3 a, glm::vec3 b, float half_width, std::uint8_t pavement = 0) {
    worldgen::Road r;
    for (int i = 0; i <= 10; ++i) r.points.push_back(a + (b - a) * (static_cast<float>(i) / 10.0f));
    r.lengths = worldgen::running_lengths(r.points);
    r.half_width = half_width;
    r.has_pavement = pavement;
    return r;
}

float at(const IslandLayout& l, float x, float z) { return l.heights[worldgen::cell_index(l, x, z)]; }

}  // namespace

TEST(MainlandGround, RoadsPullTheGroundToTheLowerDeckButNotOverWaterOrHighDecks) {
    IslandLayout l = widened([](std::size_t c, std::size_t) { return c < 1400 ? 10.0f : -3.0f; });
    MainlandBuild b{l};
    b.roads.push_back(straight_road({1500.0f, 12.0f, -100.0f}, {1500.0f, 12.0f, 100.0f}, 5.0f));
    b.roads.push_back(straight_road({1400.0f, 14.0f, 0.0f}, {1600.0f, 14.0f, 0.0f}, 5.0f));
    b.roads.push_back(straight_road({1650.0f, 30.0f, -100.0f}, {1650.0f, 30.0f, 100.0f}, 5.0f));
    b.roads.push_back(straight_road({1900.0f, 1.6f, -100.0f}, {1900.0f, 1.6f, 100.0f}, 5.0f));
    grade_mainland_ground(b);
    struct Case {
        const char* what;
        glm::vec2 p;
        float want;
    };
    const Case cases[] = {
        {"the crossing takes the lower road", {1500.0f, 0.0f}, 11.94f},
        {"along the lower road", {1500.0f, 60.0f}, 11.94f},
        {"along the higher road", {1560.0f, 0.0f}, 13.94f},
        {"a deck far above the ground", {1650.0f, 50.0f}, 10.0f},
        {"the sea bed under a road", {1900.0f, 50.0f}, -3.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(at(l, c.p.x, c.p.y), c.want, 1e-4f) << c.what;
    EXPECT_EQ(b.ground.weight_at(750, 512), 0.0f);  // outside every road's reach
}

TEST(MainlandGround, RoadSurfaceOutlastsEveryPaint) {
    IslandLayout l = level_world(150.0f);  // snow height, and level
    MainlandBuild b{l};
    for (const auto& [kind, culture, x] :
         {std::tuple{worldgen::TownKind::Town, 6, 1400.0f}, std::tuple{worldgen::TownKind::Town, 5, 1800.0f},
          std::tuple{worldgen::TownKind::Factory, 6, 2200.0f}}) {
        worldgen::Town t;
        t.centre = {x, 0.0f};
        t.radius = 130.0f;
        t.base_height = 150.0f;
        t.kind = kind;
        t.culture = static_cast<std::uint8_t>(culture);
        b.towns.push_back(t);
    }
    b.roads.push_back(straight_road({1300.0f, 150.0f, 20.0f}, {2300.0f, 150.0f, 20.0f}, 5.0f));
    grade_mainland_ground(b);
    paint_mainland_ground(b);
    struct Case {
        const char* what;
        glm::vec2 p;
        GroundKind want;
    };
    const Case cases[] = {
        {"open snow beside the towns", {1600.0f, 400.0f}, GroundKind::Snow},
        {"the road through the snow", {1600.0f, 20.0f}, GroundKind::Road},
        {"the road through a desert town", {1400.0f, 20.0f}, GroundKind::Road},
        {"a desert town's block", {1400.0f + 26.0f, -26.0f}, GroundKind::Dirt},
        {"a town's street band", {1400.0f + 52.0f, -26.0f}, GroundKind::TownPaint},
        {"a big-city town's block", {1800.0f + 26.0f, -26.0f}, GroundKind::Grass},
        {"the works", {2200.0f + 26.0f, -26.0f}, GroundKind::TownPaint},
    };
    for (const Case& c : cases) EXPECT_EQ(worldgen::ground_kind_at(l, c.p.x, c.p.y), c.want) << c.what;
}

// --- lots ----------------------------------------------------------------------------------

namespace {

std::vector<worldgen::Lot> lots_with(std::vector<worldgen::Road> roads) {
    IslandLayout l = level_world(10.0f);
    MainlandBuild b{l};
    const std::array<std::pair<worldgen::TownKind, std::uint8_t>, 5> rows{{{worldgen::TownKind::Capital, 5},
                                                                           {worldgen::TownKind::Town, 5},
                                                                           {worldgen::TownKind::Town, 6},
                                                                           {worldgen::TownKind::Village, 6},
                                                                           {worldgen::TownKind::Factory, 6}}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        worldgen::Town t;
        t.centre = {1300.0f + 400.0f * static_cast<float>(i), 100.0f};
        t.radius = i == 0 ? 250.0f : 130.0f;
        t.angle = 0.3f * static_cast<float>(i);
        t.kind = rows[i].first;
        t.culture = rows[i].second;
        b.towns.push_back(t);
    }
    b.roads = std::move(roads);
    lay_out_mainland_lots(b);
    return l.lots;
}

bool same_lot(const worldgen::Lot& a, const worldgen::Lot& b) {
    return a.centre == b.centre && a.size == b.size && a.town == b.town && a.kind == b.kind && a.angle == b.angle;
}

}  // namespace

TEST(MainlandLots, TheRoadCheckDropsLotsWithoutMovingTheOthers) {
    const std::vector<worldgen::Lot> free = lots_with({});
    const worldgen::Road through = straight_road({900.0f, 10.0f, 100.0f}, {3400.0f, 10.0f, 100.0f}, 8.5f);
    const std::vector<worldgen::Lot> crossed = lots_with({through});
    ASSERT_LT(crossed.size(), free.size());
    std::size_t j = 0;
    for (const worldgen::Lot& lot : crossed) {
        while (j < free.size() && !same_lot(free[j], lot)) ++j;
        ASSERT_LT(j, free.size()) << "a lot the road left moved or changed";
        const glm::vec2 half = lot.size * 0.5f;
        EXPECT_GE(std::fabs(lot.centre.y - 100.0f), 8.5f + glm::length(half) + 4.0f);
    }
}

TEST(MainlandLots, KindsByTown) {
    const std::vector<worldgen::Lot> lots = lots_with({});
    using worldgen::BuildingKind;
    for (std::int64_t town = 0; town < 5; ++town) {
        std::map<BuildingKind, std::size_t> count;
        for (const worldgen::Lot& lot : lots)
            if (lot.town == town) ++count[lot.kind];
        EXPECT_GT(count.size(), 0u) << town;
        for (const BuildingKind once : {BuildingKind::Supermarket, BuildingKind::GasStation, BuildingKind::TownHall})
            EXPECT_LE(count[once], 1u) << town;
        if (town == 3) {
            EXPECT_EQ(count[BuildingKind::Shop], 0u) << "a village's quarter lots are all houses";
        }
        if (town == 4) {
            for (const auto& [kind, n] : count)
                EXPECT_TRUE(kind == BuildingKind::Factory || kind == BuildingKind::Warehouse || n == 0);
        }
    }
    for (const worldgen::Lot& lot : lots) {
        const glm::vec2 c{1300.0f + 400.0f * static_cast<float>(lot.town), 100.0f};
        EXPECT_LE(glm::length(lot.centre - c), (lot.town == 0 ? 250.0f : 130.0f) - 12.0f + 20.0f);
    }
}
