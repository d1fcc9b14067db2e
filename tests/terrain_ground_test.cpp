// Ground colours: the texture's classification by region, slope, height, craters,
// place records, footprints and towns; the grid colours; the texel encoding; the
// mip chain; and the per-chunk repaints.
#include "noise/noise.h"
#include "support/layout.h"
#include "terrain/ground_colours.h"
#include "terrain/terrain.h"
#include "worldgen/queries.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <functional>

using namespace terrain;
using worldgen::GroundKind;
using worldgen::GroundStyle;
using worldgen::TownKind;

namespace {

constexpr std::uint64_t test_seed = 0x1234567800000007ull;  // only the low 32 bits count

// Heights by world position (x, z).
worldgen::IslandLayout grid(std::size_t cols, std::size_t rows, const std::function<float(float, float)>& height) {
    worldgen::IslandLayout l = test::grid_layout(cols, rows, [&](std::size_t c, std::size_t r) {
        const glm::vec2 p = test::cell_position(c, r);
        return height(p.x, p.y);
    });
    l.seed = test_seed;
    return l;
}

worldgen::IslandLayout flat(float h, std::size_t cols = 1025, std::size_t rows = 1025) {
    return grid(cols, rows, [h](float, float) { return h; });
}

void set_kind(worldgen::IslandLayout& l, float x, float z, GroundKind kind) {
    l.ground_kinds[worldgen::nearest_cell(z, l.grid_rows) * l.grid_width + worldgen::nearest_cell(x, l.grid_width)] =
        kind;
}

SampleContext context_at(const worldgen::IslandLayout& l, float x, float z, float h, bool forest_everywhere = false) {
    const auto seed = static_cast<std::uint32_t>(l.seed);
    SampleContext c;
    c.seed = seed;
    c.h = h;
    c.region = region_at(x);
    c.mainland = c.region == Region::Mainland;
    c.broad = noise2(0.013f * x, 0.013f * z, seed + 11u);
    c.mid = noise2(0.09f * x, 0.09f * z, seed + 12u);
    c.fine = noise2(0.45f * x, 0.45f * z, seed + 13u);
    if (c.region == Region::Island || forest_everywhere) c.forest = worldgen::forest_mask_at(seed, x, z);
    return c;
}

// On level ground the shade is its noise term alone.
glm::vec3 shaded(glm::vec3 colour, const SampleContext& c) { return colour * (0.96f + 0.04f * c.fine); }

glm::vec3 expected_flat(const worldgen::IslandLayout& l, GroundKind kind, float x, float z, float h) {
    const SampleContext c = context_at(l, x, z, h);
    return shaded(glm::vec3(kind_colour(kind, c, x, z)), c);
}

glm::vec3 srgb(float r, float g, float b) { return glm::vec3(eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f})); }

void expect_near(glm::vec4 got, glm::vec3 want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
    EXPECT_EQ(got.a, 1.0f) << what;
}

worldgen::Town town(glm::vec2 centre, float radius, TownKind kind, GroundStyle style = GroundStyle::Grass,
                    float angle = 0.0f) {
    worldgen::Town t;
    t.centre = centre;
    t.radius = radius;
    t.kind = kind;
    t.ground_style = style;
    t.angle = angle;
    return t;
}

// A world-wide grid with hills, a sea, craters, towns, a place record, a footprint
// and the woods: every branch of the texture on one layout.
worldgen::IslandLayout busy_world() {
    worldgen::IslandLayout l = grid(worldgen::world_columns, worldgen::island_cells, [](float x, float z) {
        return 40.0f * std::sin(0.011f * x) * std::cos(0.007f * z) + 25.0f + 60.0f * std::sin(0.003f * x + 1.0f) +
               8.0f * std::sin(0.09f * x + 0.05f * z);
    });
    for (std::size_t i = 0; i < l.ground_kinds.size(); i += 7) l.ground_kinds[i] = static_cast<GroundKind>(i % 9);
    l.towns.push_back(town({40.0f, 60.0f}, 150.0f, TownKind::Capital, GroundStyle::Grass, 0.3f));
    l.towns.push_back(town({-300.0f, 200.0f}, 60.0f, TownKind::Village, GroundStyle::Grass, 1.1f));
    l.towns.push_back(town({2000.0f, -100.0f}, 90.0f, TownKind::Town, GroundStyle::Dirt));
    l.towns.push_back(town({4000.0f, 0.0f}, 90.0f, TownKind::Factory, GroundStyle::Snow));
    worldgen::Islet islet;
    islet.centre = {700.0f, -500.0f};
    l.islets.push_back(islet);
    l.runway = {{-200.0f, -300.0f}, {0.8f, 0.6f}, 400.0f, 60.0f, 10.0f};
    l.footprints.push_back({{2500.0f, 300.0f}, {0.0f, 1.0f}, 200.0f, 40.0f, 20.0f});
    l.woods_area = worldgen::WoodsArea{{6200.0f, 0.0f}, {700.0f, 500.0f}, 30.0f};
    return l;
}

}  // namespace

TEST(TerrainGround, RegionsSplitAtTheirEdges) {
    // Level ground at 40 m: grass on the island, dry dirt on the mainland, snow in the
    // north and the woods' grass.
    const worldgen::IslandLayout l = flat(40.0f, worldgen::world_columns, 8);
    struct Case {
        float x;
        Region region;
        GroundKind kind;
    };
    using enum GroundKind;
    for (const Case& c : {Case{1024.0f, Region::Island, Grass}, Case{1024.5f, Region::Mainland, Dirt},
                          Case{3072.0f, Region::Mainland, Dirt}, Case{3072.5f, Region::North, Snow},
                          Case{5120.0f, Region::North, Snow}, Case{5120.5f, Region::Woods, Grass}}) {
        EXPECT_EQ(region_at(c.x), c.region) << c.x;
        const float z = -1013.5f;
        expect_near(texel_colour(l, c.x, z), expected_flat(l, c.kind, c.x, z, 40.0f), 1e-6f, std::to_string(c.x));
    }
    // The woods' colours and the common ones differ, so the last case did pick the woods.
    const SampleContext woods = context_at(l, 5120.5f, -1013.5f, 40.0f);
    SampleContext common = woods;
    common.region = Region::Island;
    EXPECT_NE(kind_colour(GroundKind::Grass, woods, 5120.5f, -1013.5f),
              kind_colour(GroundKind::Grass, common, 5120.5f, -1013.5f));
    EXPECT_FALSE(woods_ground_colour(GroundKind::Field, 40.0f, woods.broad, woods.mid, woods.fine).has_value());
    // The north's snow is its own too, and its runway falls back to the common tarmac.
    const SampleContext north_ctx = context_at(l, 4000.0f, -1013.5f, 40.0f);
    SampleContext plain = north_ctx;
    plain.region = Region::Island;
    EXPECT_NE(kind_colour(GroundKind::Snow, north_ctx, 4000.0f, -1013.5f),
              kind_colour(GroundKind::Snow, plain, 4000.0f, -1013.5f));
    EXPECT_EQ(kind_colour(GroundKind::Runway, north_ctx, 4000.0f, -1013.5f),
              kind_colour(GroundKind::Runway, plain, 4000.0f, -1013.5f));
}

TEST(TerrainGround, WoodsFloorIsDirtInsideItsEllipse) {
    worldgen::IslandLayout l = flat(40.0f, worldgen::world_columns, 8);
    const float z = -1013.5f;
    l.woods_area = worldgen::WoodsArea{{6200.0f, z}, {700.0f, 500.0f}, 30.0f};
    // The floor's edge lies where the ellipse's measure crosses 0.98.
    for (auto [x, kind] : {std::pair<float, GroundKind>{6200.0f, GroundKind::Dirt},
                           {6200.0f + 0.97f * 700.0f, GroundKind::Dirt},
                           {6200.0f + 0.99f * 700.0f, GroundKind::Grass},
                           {6200.0f - 1.2f * 700.0f, GroundKind::Grass}})
        expect_near(texel_colour(l, x, z), expected_flat(l, kind, x, z, 40.0f), 1e-6f, std::to_string(x));
    // Without woods in the layout the whole band is grass.
    l.woods_area.reset();
    expect_near(texel_colour(l, 6200.0f, z), expected_flat(l, GroundKind::Grass, 6200.0f, z, 40.0f), 1e-6f, "no woods");
}

TEST(TerrainGround, SteepIslandGroundIsRockUnlessHighEnoughForSnow) {
    // Planes rising along x: the slope measure of a plane is its gradient.
    struct Case {
        float gradient, h;
        GroundKind kind;
    };
    using enum GroundKind;
    for (const Case& c : {Case{0.8f, 60.0f, Rock}, Case{0.8f, 200.0f, Snow}, Case{0.95f, 200.0f, Rock},
                          Case{0.3f, 20.0f, Grass}, Case{0.6f, 50.0f, Rock}, Case{0.3f, 1.0f, Sand}}) {
        const float x = 0.5f;
        const float z = 10.5f;
        const worldgen::IslandLayout l = grid(1025, 1025, [&](float px, float) { return c.h + c.gradient * (px - x); });
        // Shade on a plane is 1 to within rounding.
        expect_near(texel_colour(l, x, z), expected_flat(l, c.kind, x, z, c.h), 2e-4f,
                    std::to_string(c.gradient) + " at " + std::to_string(c.h));
    }
}

TEST(TerrainGround, StoredKindsShowInCratersAndNearPlaceRecords) {
    worldgen::IslandLayout l = flat(10.0f);
    const float x = 100.5f, z = 50.5f;
    set_kind(l, x, z, GroundKind::Dirt);
    expect_near(texel_colour(l, x, z), expected_flat(l, GroundKind::Dirt, x, z, 10.0f), 1e-6f, "crater");
    // Only dirt is read away from place records.
    set_kind(l, x + 20.0f, z, GroundKind::Sand);
    expect_near(texel_colour(l, x + 20.0f, z), expected_flat(l, GroundKind::Grass, x + 20.0f, z, 10.0f), 1e-6f,
                "stored sand");
    // A footprint over the crater wins.
    l.footprints.push_back({{x, z}, {1.0f, 0.0f}, 10.0f, 4.0f, 10.0f});
    expect_near(texel_colour(l, x, z), expected_flat(l, GroundKind::Runway, x, z, 10.0f), 1e-6f, "footprint");

    // Within 1.3 radii of a place record the stored grid speaks, except for its
    // roads, pavements, fields and tarmac.
    worldgen::IslandLayout p = flat(10.0f);
    worldgen::Islet islet;
    islet.centre = {300.0f, 0.0f};
    p.islets.push_back(islet);
    std::fill(p.ground_kinds.begin(), p.ground_kinds.end(), GroundKind::Sand);
    const float inside = 300.0f + 1.29f * 165.0f, outside = 300.0f + 1.31f * 165.0f;
    expect_near(texel_colour(p, inside, 0.5f), expected_flat(p, GroundKind::Sand, inside, 0.5f, 10.0f), 1e-6f,
                "record sand");
    expect_near(texel_colour(p, outside, 0.5f), expected_flat(p, GroundKind::Grass, outside, 0.5f, 10.0f), 1e-6f,
                "beyond");
    // Every kind the classification draws by itself.
    for (const GroundKind k : {GroundKind::Road, GroundKind::TownPaint, GroundKind::Field, GroundKind::Runway}) {
        std::fill(p.ground_kinds.begin(), p.ground_kinds.end(), k);
        expect_near(texel_colour(p, inside, 0.5f), expected_flat(p, GroundKind::Grass, inside, 0.5f, 10.0f), 1e-6f,
                    "record kind " + std::to_string(eng::code_of(k)));
    }
}

TEST(TerrainGround, TownCoresTakeTheirStyleAndPaveTheirStreets) {
    const worldgen::IslandLayout base = flat(10.0f);
    struct Case {
        const char* what;
        TownKind town_kind;
        GroundStyle style;
        float x, z;
        GroundKind kind;  // under the paving
        float pave;
    };
    // Towns of radius 200 at the origin, axes along x and z: streets every 52 m (44 m
    // in the capital), the capital's plaza 22 m out along both axes.
    for (const Case& c : {
             Case{"off the streets: grass", TownKind::Town, GroundStyle::Grass, 26.0f, 26.0f, GroundKind::Grass, 0.0f},
             Case{"snow style", TownKind::Town, GroundStyle::Snow, 26.0f, 26.0f, GroundKind::Snow, 0.0f},
             Case{"dirt style", TownKind::Town, GroundStyle::Dirt, 26.0f, 26.0f, GroundKind::Dirt, 0.0f},
             Case{"an unnamed style is grass", TownKind::Town, static_cast<GroundStyle>(3), 26.0f, 26.0f,
                  GroundKind::Grass, 0.0f},
             Case{"on a street", TownKind::Town, GroundStyle::Grass, 0.5f, 26.0f, GroundKind::Grass, 1.0f},
             Case{"7.5 m from a street", TownKind::Town, GroundStyle::Grass, 7.5f, 26.0f, GroundKind::Grass, 0.5f},
             Case{"factory paved throughout", TownKind::Factory, GroundStyle::Snow, 26.0f, 26.0f, GroundKind::Snow,
                  1.0f},
             Case{"capital plaza", TownKind::Capital, GroundStyle::Grass, 32.0f, 32.0f, GroundKind::Grass, 1.0f},
             Case{"capital off its streets", TownKind::Capital, GroundStyle::Grass, -20.0f, -20.0f, GroundKind::Grass,
                  0.0f},
             Case{"core weight 0.75 takes the style", TownKind::Town, GroundStyle::Snow, 139.83f, 139.83f,
                  GroundKind::Snow, 0.0f},
             Case{"core weight 0.25 keeps the ground", TownKind::Town, GroundStyle::Snow, 140.1825f, 140.1825f,
                  GroundKind::Grass, 0.0f},
         }) {
        worldgen::IslandLayout l = base;
        l.towns.push_back(town({0.0f, 0.0f}, 200.0f, c.town_kind, c.style));
        const SampleContext ctx = context_at(l, c.x, c.z, 10.0f);
        glm::vec3 want = glm::vec3(kind_colour(c.kind, ctx, c.x, c.z));
        want = want + (glm::vec3(kind_colour(GroundKind::TownPaint, ctx, c.x, c.z)) - want) * c.pave;
        expect_near(texel_colour(l, c.x, c.z), shaded(want, ctx), 1e-5f, c.what);
    }
    // A footprint in a snowy town keeps its tarmac.
    worldgen::IslandLayout l = base;
    l.towns.push_back(town({0.0f, 0.0f}, 200.0f, TownKind::Town, GroundStyle::Snow));
    l.footprints.push_back({{26.0f, 26.0f}, {1.0f, 0.0f}, 10.0f, 10.0f, 10.0f});
    expect_near(texel_colour(l, 26.0f, 26.0f), expected_flat(l, GroundKind::Runway, 26.0f, 26.0f, 10.0f), 1e-6f,
                "tarmac");
    // A capital after the first is paved through its whole inner quarter.
    worldgen::IslandLayout later = base;
    later.towns.push_back(town({600.0f, 600.0f}, 50.0f, TownKind::Town));
    later.towns.push_back(town({0.0f, 0.0f}, 200.0f, TownKind::Capital));
    const SampleContext ctx = context_at(later, -20.0f, -20.0f, 10.0f);
    expect_near(texel_colour(later, -20.0f, -20.0f),
                shaded(glm::vec3(kind_colour(GroundKind::TownPaint, ctx, -20.0f, -20.0f)), ctx), 1e-5f,
                "later capital");
}

TEST(TerrainGround, FarmStripsAverageFourSamples) {
    worldgen::IslandLayout l = flat(10.0f);
    l.towns.push_back(town({0.0f, 0.0f}, 50.0f, TownKind::Village));
    // On a strip boundary (x = 84: strip 5 is field, strip 6 grass) and at -84 (strip -7
    // field, -6 grass); inside a strip all four samples are field; beyond the fields grass.
    struct Case {
        float x;
        std::array<GroundKind, 2> kinds;  // left and right samples
    };
    using enum GroundKind;
    for (const Case& c : {Case{84.0f, {Field, Grass}}, Case{-84.0f, {Field, Grass}}, Case{100.0f, {Field, Field}},
                          Case{90.5f, {Grass, Grass}}}) {
        const float z = 0.5f;
        const SampleContext ctx = context_at(l, c.x, z, 10.0f);
        const glm::vec3 sum = glm::vec3(kind_colour(c.kinds[0], ctx, c.x - 0.25f, z - 0.25f)) +
                              glm::vec3(kind_colour(c.kinds[1], ctx, c.x + 0.25f, z - 0.25f)) +
                              glm::vec3(kind_colour(c.kinds[0], ctx, c.x - 0.25f, z + 0.25f)) +
                              glm::vec3(kind_colour(c.kinds[1], ctx, c.x + 0.25f, z + 0.25f));
        expect_near(texel_colour(l, c.x, z), shaded(sum * 0.25f, ctx), 1e-6f, std::to_string(c.x));
    }
    expect_near(texel_colour(l, 131.0f, 0.5f), expected_flat(l, GroundKind::Grass, 131.0f, 0.5f, 10.0f), 1e-6f,
                "beyond");
}

TEST(TerrainGround, SeaFloorDarkensToBlueGrey) {
    const glm::vec3 sea = srgb(0.12f, 0.22f, 0.25f);
    const float x = 10.5f, z = 10.5f;
    for (float h : {0.3f, 1.0f}) {
        const worldgen::IslandLayout l = flat(h);
        expect_near(texel_colour(l, x, z), expected_flat(l, GroundKind::Sand, x, z, h), 1e-6f,
                    std::to_string(h));  // shore sand
    }
    for (float h : {-12.0f, -30.0f}) {
        const worldgen::IslandLayout l = flat(h);
        expect_near(texel_colour(l, x, z), shaded(sea, context_at(l, x, z, h)), 1e-6f, std::to_string(h));
        expect_near(cell_colour(l, 517, 517), shaded(sea, context_at(l, 10.0f, 10.0f, h)), 1e-6f, "cell");
    }
    // Halfway down the blend.
    const worldgen::IslandLayout l = flat(-5.85f);
    const glm::vec3 land = glm::vec3(kind_colour(GroundKind::Sand, context_at(l, x, z, -5.85f), x, z));
    expect_near(texel_colour(l, x, z), shaded(land + (sea - land) * 0.5f, context_at(l, x, z, -5.85f)), 1e-5f,
                "half");
}

TEST(TerrainGround, ShadeDarkensHollowsAndLightensRidges) {
    // Paraboloids h = base + curve (x^2 + z^2): around the centre the eight neighbours
    // stand 34 curve higher on average (36 on the axes, 32 on the diagonals).
    struct Case {
        float base, curve;
        GroundKind kind;
        float shade;
    };
    using enum GroundKind;
    for (const Case& c : {Case{20.0f, 0.05f, Grass, 1.0f - 0.06f * 1.7f},
                          Case{200.0f, -0.05f, Snow, 1.0f + 0.06f * 1.7f}, Case{20.0f, 0.5f, Grass, 0.62f},
                          Case{200.0f, -0.5f, Snow, 1.12f}}) {
        const auto l = grid(1025, 1025, [&](float x, float z) { return c.base + c.curve * (x * x + z * z); });
        const SampleContext ctx = context_at(l, 0.5f, 0.5f, c.base + c.curve * 0.5f);
        const glm::vec3 want = glm::vec3(kind_colour(c.kind, ctx, 0.5f, 0.5f)) * c.shade * (0.96f + 0.04f * ctx.fine);
        expect_near(texel_colour(l, 0.5f, 0.5f), want, 3e-3f, std::to_string(c.curve));
    }
}

TEST(TerrainGround, GridColoursFollowTheStoredKinds) {
    worldgen::IslandLayout l = flat(10.0f, worldgen::world_columns, 9);
    const std::size_t row = 4;
    const float z = 2.0f * row - 1024.0f;
    // A mainland vertex under forest: the grid has no desert colours, and its grass
    // darkens under trees in every region.
    std::size_t col = 1600;
    while (worldgen::forest_mask_at(static_cast<std::uint32_t>(l.seed), 2.0f * col - 1024.0f, z) < 0.3f) ++col;
    const float x = 2.0f * col - 1024.0f;
    ASSERT_GT(x, 1024.0f);
    ASSERT_LE(x, 3072.0f);
    const SampleContext ctx = context_at(l, x, z, 10.0f, true);
    SampleContext common = ctx;
    common.mainland = false;
    common.region = Region::Island;
    const float u = 0.5f + 0.5f * ctx.mid;
    const glm::vec3 pavement = srgb(0.6f, 0.59f, 0.56f) + (srgb(0.52f, 0.51f, 0.49f) - srgb(0.6f, 0.59f, 0.56f)) * u;
    const float furrow = 0.9f + 0.1f * (0.5f + 0.5f * std::sin(2.2f * x));
    struct Case {
        GroundKind kind;
        glm::vec3 want;  // before the shade
    };
    using enum GroundKind;
    for (const Case& c : {Case{Road, srgb(0.2f, 0.2f, 0.21f)}, Case{Runway, srgb(0.17f, 0.17f, 0.18f)},
                          Case{TownPaint, pavement}, Case{Sand, glm::vec3(kind_colour(Sand, common, x, z))},
                          Case{Rock, glm::vec3(kind_colour(Rock, common, x, z))},
                          Case{Snow, glm::vec3(kind_colour(Snow, common, x, z))},
                          Case{Dirt, glm::vec3(kind_colour(Dirt, common, x, z))},
                          Case{Grass, glm::vec3(kind_colour(Grass, common, x, z))},
                          Case{Field, glm::vec3(kind_colour(Field, common, x, z)) / furrow},
                          // A code the grid has no name for reads as grass.
                          Case{static_cast<GroundKind>(200), glm::vec3(kind_colour(Grass, common, x, z))}}) {
        l.ground_kinds[row * l.grid_width + col] = c.kind;
        expect_near(cell_colour(l, col, row), shaded(c.want, ctx), 1e-5f, std::to_string(eng::code_of(c.kind)));
    }
    SampleContext bare = common;
    bare.forest = 0.0f;
    EXPECT_GT(glm::length(kind_colour(GroundKind::Grass, common, x, z) - kind_colour(GroundKind::Grass, bare, x, z)),
              0.01f);

    // The shade reads neighbours three vertices out, clamped at the grid's edges.
    const auto slope = grid(9, 9, [](float px, float) { return 600.0f + 0.5f * px; });
    const std::vector<float>& hs = slope.heights;
    const float h = hs[0];
    const float m8 = (hs[3] + hs[0] + hs[0] + hs[0] + hs[0] + hs[2] + hs[0] + hs[2]) / 8.0f;
    const SampleContext cc = context_at(slope, -1024.0f, -1024.0f, h, true);
    const float s = std::clamp(1.0f - 0.06f * (m8 - h), 0.62f, 1.12f) * (0.96f + 0.04f * cc.fine);
    expect_near(cell_colour(slope, 0, 0), glm::vec3(kind_colour(GroundKind::Grass, cc, -1024.0f, -1024.0f)) * s, 1e-5f,
                "corner");
}

TEST(TerrainGround, EncodingClampsAndKeepsAlphaOpaque) {
    struct Case {
        glm::vec4 linear;
        glm::u8vec4 bytes;
    };
    for (const Case& c : {Case{{1.5f, -0.2f, 0.5f, 0.3f}, {255, 0, 187, 255}},
                          Case{{0.0f, 0.002f, 0.2140411f, 7.0f}, {0, 6, 127, 255}},
                          Case{{100.0f, -100.0f, 0.0031308f, -1.0f}, {255, 0, 10, 255}}}) {
        const glm::u8vec4 got = encode_texel(c.linear);
        EXPECT_EQ(glm::uvec4(got), glm::uvec4(c.bytes)) << c.linear.r << " " << c.linear.g << " " << c.linear.b;
    }
    // Every byte by the rule itself, over a dense sweep of [0, 1.2] and its negatives.
    const auto rule = [](float v) {
        v = std::max(v, 0.0f);
        const float e = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
        return static_cast<unsigned>(std::clamp(e, 0.0f, 1.0f) * 255.0f);
    };
    std::size_t wrong = 0;
    for (std::uint32_t bits = 0; bits < std::bit_cast<std::uint32_t>(1.2f); bits += 331) {
        const float v = std::bit_cast<float>(bits);
        wrong += encode_texel({v, -v, v, 1.0f}) != glm::u8vec4(rule(v), 0, rule(v), 255);
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(encode_texel({std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0f, 1.0f}),
              glm::u8vec4(0, 255, rule(1.0f), 255));
}

TEST(TerrainGround, MipChainAveragesClampedChildren) {
    EXPECT_EQ(mip_level_count(8192, 2048), 14u);
    EXPECT_EQ(mip_level_count(4, 1), 3u);
    EXPECT_EQ(mip_level_count(1, 1), 1u);
    eng::Image image;
    image.width = 4;
    image.height = 1;
    image.data = {10, 0, 255, 255, 13, 1, 255, 255, 100, 3, 0, 255, 200, 4, 1, 255};
    build_mip_chain(image);
    ASSERT_EQ(image.mip_levels, 3u);
    ASSERT_EQ(image.data.size(), 16u + 8u + 4u);
    // The one row is its own clamped neighbour: (a + b + a + b) >> 2, truncated.
    const std::vector<std::uint8_t> level1(image.data.begin() + 16, image.data.begin() + 24);
    EXPECT_EQ(level1, (std::vector<std::uint8_t>{11, 0, 255, 255, 150, 3, 0, 255}));
    const std::vector<std::uint8_t> level2(image.data.begin() + 24, image.data.end());
    EXPECT_EQ(level2, (std::vector<std::uint8_t>{80, 1, 127, 255}));

    // A 2 x 2 level averages its four texels, each channel apart.
    eng::Image square;
    square.width = 2;
    square.height = 2;
    square.data = {0, 4, 8, 255, 1, 5, 9, 255, 2, 6, 10, 255, 3, 7, 11, 254};
    build_mip_chain(square);
    EXPECT_EQ(std::vector<std::uint8_t>(square.data.begin() + 16, square.data.end()),
              (std::vector<std::uint8_t>{1, 5, 9, 254}));
}

TEST(TerrainGround, RowsAndChunkRepaintsMatchTheTexelRule) {
    const worldgen::IslandLayout l = busy_world();
    const auto check_row = [&](std::size_t row) {
        std::vector<std::uint8_t> bytes(std::size_t{ground_texture_width} * 4);
        paint_ground_rows(l, bytes, row);
        const float z = static_cast<float>(row) + 0.5f - 1024.0f;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < ground_texture_width; ++i) {
            const glm::u8vec4 want = encode_texel(texel_colour(l, static_cast<float>(i) + 0.5f - 1024.0f, z));
            wrong += want != glm::u8vec4(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]);
        }
        EXPECT_EQ(wrong, 0u) << "row " << row;
    };
    for (std::size_t row : {0u, 524u, 1000u, 1024u, 1700u, 2047u}) check_row(row);

    // A blank texture with its chain; two chunks repainted, one at the far corner.
    eng::Image image = blank_ground_texture();
    std::fill(image.data.begin(), image.data.begin() + static_cast<std::ptrdiff_t>(image.level_size(0)), 90);
    build_mip_chain(image);
    repaint_chunk_texels(l, image, 8, 6);
    repaint_chunk_texels(l, image, 63, 15);
    EXPECT_EQ(image.changed_regions,
              (std::vector<eng::ImageRegion>{{1024, 768, 128, 128}, {8064, 1920, 128, 128}}));
    std::size_t wrong = 0;
    for (auto [cx, cz] : {std::pair<std::uint32_t, std::uint32_t>{8, 6}, {63, 15}})
        for (std::uint32_t j = 128 * cz; j < 128 * cz + 128; ++j)
            for (std::uint32_t i = 128 * cx; i < 128 * cx + 128; ++i) {
                const glm::u8vec4 want = encode_texel(
                    texel_colour(l, static_cast<float>(i) + 0.5f - 1024.0f, static_cast<float>(j) + 0.5f - 1024.0f));
                const std::size_t at = (std::size_t{j} * image.width + i) * 4;
                wrong += want != glm::u8vec4(image.data[at], image.data[at + 1], image.data[at + 2], image.data[at + 3]);
            }
    EXPECT_EQ(wrong, 0u);
    // Every mip agrees with a chain built afresh from the repainted level 0.
    eng::Image fresh = image;
    fresh.data.resize(image.level_size(0));
    build_mip_chain(fresh, 4);
    EXPECT_TRUE(fresh.data == image.data);
}

// Once the texture's pixels are dropped after upload, a repaint sends patches: laid over the
// texture as it was, in order, they give every level exactly what the repaint of the kept
// pixels gives, for blocks that share their upper mips and for the far corner.
TEST(TerrainGround, RepaintsOfADroppedTextureMatchThoseOfTheKeptPixels) {
    const worldgen::IslandLayout l = busy_world();
    eng::Image before = blank_ground_texture();
    for (std::size_t i = 0; i < before.level_size(0); ++i) before.data[i] = static_cast<std::uint8_t>(i * 7 / 3);
    build_mip_chain(before);
    eng::Image kept = before;
    eng::Image kept_top = top_levels_of(kept);
    ASSERT_EQ(kept_top.width, 64u);
    ASSERT_EQ(kept_top.height, 16u);
    ASSERT_EQ(kept_top.mip_levels, 7u);
    eng::Image dropped = before;
    dropped.cpu_copy = eng::CpuCopy::DropAfterUpload;
    dropped.data.clear();
    eng::Image dropped_top = top_levels_of(before);
    EXPECT_TRUE(top_levels_of(dropped).data.empty()) << "no pixels, no top";

    const std::pair<std::uint64_t, std::uint64_t> chunks[] = {{8, 6}, {9, 6}, {8, 7}, {63, 15}, {0, 0}, {8, 6}};
    for (auto [cx, cz] : chunks) {
        repaint_chunk_texels(l, kept, kept_top, cx, cz);
        repaint_chunk_texels(l, dropped, dropped_top, cx, cz);
    }
    repaint_chunk_texels(l, dropped, dropped_top, 64, 0);  // past the texture: nothing
    EXPECT_TRUE(dropped.data.empty());
    EXPECT_TRUE(dropped.changed_regions.empty());
    EXPECT_EQ(dropped.patches.size(), std::size(chunks) * 14u);
    EXPECT_TRUE(kept.patches.empty());
    EXPECT_TRUE(kept_top.data == top_levels_of(kept).data) << "the kept pixels' repaint refreshes the top too";
    EXPECT_TRUE(dropped_top.data == kept_top.data);

    eng::Image patched = before;
    for (const eng::ImagePatch& p : dropped.patches) {
        const std::uint32_t lw = std::max(1u, patched.width >> p.level);
        ASSERT_EQ(p.bytes.size(), std::size_t{p.region.width} * p.region.height * 4);
        for (std::uint32_t y = 0; y < p.region.height; ++y)
            std::copy_n(p.bytes.data() + std::size_t{y} * p.region.width * 4, std::size_t{p.region.width} * 4,
                        patched.data.data() + patched.level_offset(p.level) +
                            (std::size_t{p.region.y + y} * lw + p.region.x) * 4);
    }
    for (std::uint32_t level = 0; level < kept.mip_levels; ++level) {
        const auto from = static_cast<std::ptrdiff_t>(kept.level_offset(level));
        const auto to = static_cast<std::ptrdiff_t>(kept.level_offset(level + 1));
        EXPECT_TRUE(std::equal(kept.data.begin() + from, kept.data.begin() + to, patched.data.begin() + from))
            << "level " << level;
    }
}

TEST(TerrainGround, GridFillsAndChunkRefills) {
    const worldgen::IslandLayout small = grid(37, 11, [](float x, float z) { return 0.1f * x - 0.05f * z; });
    const std::vector<glm::u8vec4> colours = compute_ground_colours(small, 3);
    ASSERT_EQ(colours.size(), 37u * 11u);
    std::size_t wrong = 0;
    for (std::size_t r = 0; r < 11; ++r)
        for (std::size_t c = 0; c < 37; ++c) wrong += colours[r * 37 + c] != encode_texel(cell_colour(small, c, r));
    EXPECT_EQ(wrong, 0u);

    // A chunk refill writes its 65 x 65 vertices, or what is left of them at the far edges.
    const worldgen::IslandLayout l = busy_world();
    const std::size_t cols = l.grid_width;
    std::vector<glm::u8vec4> grid_colours(cols * l.grid_rows, glm::u8vec4(1, 2, 3, 4));
    refill_chunk_colours(l, grid_colours, 63, 15);
    refill_chunk_colours(l, grid_colours, 2, 3);
    std::size_t written = 0;
    wrong = 0;
    for (std::size_t r = 0; r < l.grid_rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            const bool in = (r >= 960 && c >= 4032) || (r >= 192 && r <= 256 && c >= 128 && c <= 192);
            const glm::u8vec4 got = grid_colours[r * cols + c];
            if (in) {
                ++written;
                wrong += got != encode_texel(cell_colour(l, c, r));
            } else {
                wrong += got != glm::u8vec4(1, 2, 3, 4);
            }
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(written, 65u * 65u * 2u);
}

TEST(TerrainGround, PaintedTextureHasItsFormatSamplerAndChain) {
    // Five workers: pieces of 410 rows, the last of 408, each copied into its place.
    const worldgen::IslandLayout l = busy_world();
    const eng::Image image = paint_ground_texture(l, 5);
    EXPECT_EQ(image.width, 8192u);
    EXPECT_EQ(image.height, 2048u);
    EXPECT_EQ(image.format, eng::ImageFormat::Rgba8UnormSrgb);
    EXPECT_EQ(image.mip_levels, 14u);
    ASSERT_EQ(image.data.size(), image.level_offset(14));
    EXPECT_EQ(image.level_size(0), 64u << 20);
    EXPECT_EQ(image.level_size(11), 16u);  // 4 x 1
    EXPECT_TRUE(image.sampler.linear);
    EXPECT_FALSE(image.sampler.repeat);
    EXPECT_EQ(image.sampler.anisotropy, 8);
    EXPECT_TRUE(image.changed_regions.empty());

    // Rows at the pieces' seams are the rows painted alone.
    std::vector<std::uint8_t> row(std::size_t{ground_texture_width} * 4);
    for (std::size_t r : {0u, 409u, 410u, 1639u, 1640u, 2047u}) {
        paint_ground_rows(l, row, r);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), image.data.begin() + static_cast<std::ptrdiff_t>(r * row.size())))
            << r;
    }
    // The mips are the chain of level 0.
    eng::Image again = image;
    again.data.resize(image.level_size(0));
    build_mip_chain(again);
    EXPECT_TRUE(again.data == image.data);
    const eng::Image blank = blank_ground_texture();
    EXPECT_EQ(blank.data.size(), image.data.size());
    EXPECT_EQ(blank.mip_levels, 14u);
}
