// The region pictures, the region the maps follow, the legend and tooltip beside the
// full-screen map, the player's arrow, and the HUD spawned as play starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "hud/hud.h"
#include "support/app.h"
#include "support/layout.h"
#include "worldgen/queries.h"

namespace {

namespace ui = eng::ui;

using Rgba = std::array<int, 4>;

Rgba pixel(const eng::Image& image, std::uint32_t column, std::uint32_t row) {
    const std::uint8_t* p = &image.data[(std::size_t(row) * image.width + column) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The pixel of a 512 px region picture that shows world point (x, z).
Rgba pixel_at(const eng::Image& image, float x0, float x, float z) {
    return pixel(image, std::uint32_t((x - x0) / 4.0f), std::uint32_t((z + 1024.0f) / 4.0f));
}

worldgen::Road road(std::vector<glm::vec3> points, float half_width, bool pavement) {
    worldgen::Road r;
    r.points = std::move(points);
    r.lengths.push_back(0.0f);
    for (std::size_t i = 1; i < r.points.size(); ++i)
        r.lengths.push_back(r.lengths.back() + glm::length(r.points[i] - r.points[i - 1]));
    r.half_width = half_width;
    r.has_pavement = pavement;
    return r;
}

TEST(HudRegionMap, PicturesAreFiveHundredTwelveSquareInSrgb) {
    const eng::Image image = hud::paint_region_map(test::flat_layout(2, 2, 3.0f), -1024.0f);
    EXPECT_EQ(image.width, 512u);
    EXPECT_EQ(image.height, 512u);
    EXPECT_EQ(image.format, eng::ImageFormat::Rgba8UnormSrgb);
    EXPECT_EQ(image.data.size(), 512u * 512u * 4u);
}

// Flat ground lit from the north-west: 0.914 of its colour, 1.002 in the north, whose shade
// is gentler; the sea is not shaded at all, and the north and the woods have no sea.
TEST(HudRegionMap, FlatGroundAndDeepWaterByRegion) {
    struct Case {
        const char* what;
        float height, x0;
        Rgba expect;
    };
    for (const Case& c : {
             Case{"island grass", 3.0f, -1024.0f, {81, 128, 51, 235}},
             Case{"mainland grass", 3.0f, 1024.0f, {81, 128, 51, 235}},
             Case{"north snow", 3.0f, 3072.0f, {237, 242, 252, 235}},
             Case{"woods without woods: island grass", 3.0f, 5120.0f, {81, 128, 51, 235}},
             Case{"island sea 30 m deep", -30.0f, -1024.0f, {17, 58, 114, 235}},
             Case{"mainland sea 30 m deep", -30.0f, 1024.0f, {17, 58, 114, 235}},
             Case{"north below sea level: still snow", -30.0f, 3072.0f, {237, 242, 252, 235}},
             Case{"shallow sea", -5.0f, -1024.0f, {28, 83, 135, 235}},
         }) {
        const eng::Image image = hud::paint_region_map(test::flat_layout(2, 2, c.height), c.x0);
        EXPECT_EQ(pixel(image, 40, 470), c.expect) << c.what;
        EXPECT_EQ(pixel(image, 0, 0), pixel(image, 511, 511)) << c.what;
    }
}

TEST(HudRegionMap, SlopesFacingTheLightAreBrighter) {
    // The light comes from the west and north: ground rising towards +x faces it.
    const auto ramp = [](float per_cell) {
        return test::grid_layout(1025, 2, [per_cell](std::size_t col, std::size_t) {
            return 300.0f + per_cell * float(col);
        });
    };
    const int flat = pixel(hud::paint_region_map(ramp(0.0f), -1024.0f), 200, 200)[1];
    EXPECT_GT(pixel(hud::paint_region_map(ramp(0.5f), -1024.0f), 200, 200)[1], flat);
    EXPECT_LT(pixel(hud::paint_region_map(ramp(-0.5f), -1024.0f), 200, 200)[1], flat);
}

TEST(HudRegionMap, TheNorthsLakeWandersWithTheSeed) {
    worldgen::IslandLayout layout = test::flat_layout(2, 2, 3.0f);
    for (const std::uint64_t seed : {1337ull, 42ull, 0xFFFF'FFFF'0000'0001ull}) {
        layout.seed = seed;
        const glm::vec2 lake = worldgen::frozen_lake_centre(seed);
        EXPECT_NEAR(lake.x, 4347.8f, 90.0f) << seed;
        const eng::Image image = hud::paint_region_map(layout, 3072.0f);
        // Lake ice, shaded like the snow around it.
        EXPECT_EQ(pixel_at(image, 3072.0f, lake.x, lake.y), (Rgba{178, 212, 242, 235})) << seed;
        EXPECT_EQ(pixel_at(image, 3072.0f, lake.x + 80.0f, lake.y), (Rgba{237, 242, 252, 235})) << seed;
        EXPECT_EQ(pixel_at(image, 3072.0f, lake.x, lake.y + 200.0f), (Rgba{237, 242, 252, 235})) << seed;
    }
    EXPECT_NE(worldgen::frozen_lake_centre(1337).x, worldgen::frozen_lake_centre(42).x);
    EXPECT_TRUE(worldgen::in_frozen_lake({4300.0f, 250.0f}, 4300.0f + 62.0f, 250.0f));
    EXPECT_FALSE(worldgen::in_frozen_lake({4300.0f, 250.0f}, 4300.0f + 68.0f, 250.0f));
    EXPECT_FALSE(worldgen::in_frozen_lake({4300.0f, 250.0f}, 4300.0f, 250.0f + 187.0f));
}

TEST(HudRegionMap, TheNorthShowsItsForestWhereTheCoverIsDeep) {
    // Snow ground at sea level, far below the snow line: the cover's patches alone decide.
    worldgen::IslandLayout layout = test::flat_layout(3073, 1025, 0.0f);
    std::fill(layout.ground_kinds.begin(), layout.ground_kinds.end(), worldgen::GroundKind::Snow);
    layout.seed = 1337;
    const std::uint32_t north_seed = static_cast<std::uint32_t>(layout.seed) ^ 0x5A04F12u;
    const glm::vec2 lake = worldgen::frozen_lake_centre(layout.seed);
    const eng::Image image = hud::paint_region_map(layout, 3072.0f);
    // Flat northern ground is shaded by 1.002: forest (0.30, 0.47, 0.38), snow (0.93, 0.95, 0.99).
    const Rgba forest{76, 120, 97, 235};
    const Rgba snow{237, 242, 252, 235};
    std::size_t forests = 0, snows = 0;
    for (std::uint32_t row = 3; row < 512; row += 8)
        for (std::uint32_t column = 5; column < 512; column += 8) {
            const float x = 3072.0f + (float(column) + 0.5f) * 4.0f;
            const float z = (float(row) + 0.5f) * 4.0f - 1024.0f;
            if (worldgen::in_frozen_lake(lake, x, z)) continue;
            const float cover = worldgen::snow_cover_at(north_seed, layout, x, z);
            const bool wooded = cover > 0.28f;
            EXPECT_EQ(pixel(image, column, row), wooded ? forest : snow) << x << " " << z << ": " << cover;
            (wooded ? forests : snows) += 1;
        }
    EXPECT_GT(forests, 300u);
    EXPECT_GT(snows, 300u);
}

TEST(HudRegionMap, TheWoodsDrawATreeInEveryNineByNineBlock) {
    worldgen::IslandLayout layout = test::flat_layout(2, 2, 3.0f);
    layout.woods_area = worldgen::WoodsArea{{6144.0f, 0.0f}, {3000.0f, 3000.0f}, 0.0f};
    const eng::Image image = hud::paint_region_map(layout, 5120.0f);
    const Rgba tree{69, 121, 69, 235};
    const Rgba under{34, 69, 39, 235};
    const std::array<int, 9> per_row{0, 1, 1, 3, 3, 5, 5, 7, 0};
    for (std::uint32_t block : {0u, 27u}) {
        for (std::uint32_t m = 0; m < 9; ++m) {
            int trees = 0;
            for (std::uint32_t c = 0; c < 9; ++c) {
                const Rgba p = pixel(image, block * 9 + c, block * 9 + m);
                EXPECT_TRUE(p == tree || p == under) << m << " " << c;
                trees += p == tree;
            }
            EXPECT_EQ(trees, per_row[m]) << "row " << m;
        }
        for (std::uint32_t c = 1; c <= 7; ++c) EXPECT_EQ(pixel(image, block * 9 + c, block * 9 + 7), tree) << c;
    }

    // Outside the ellipse the woods are an open meadow.
    layout.woods_area = worldgen::WoodsArea{{6144.0f, 0.0f}, {200.0f, 200.0f}, 0.0f};
    const eng::Image small = hud::paint_region_map(layout, 5120.0f);
    EXPECT_EQ(pixel_at(small, 5120.0f, 5300.0f, -900.0f), (Rgba{139, 146, 74, 235}));
    EXPECT_EQ(pixel_at(small, 5120.0f, 6144.0f, 0.0f)[3], 235);
}

TEST(HudRegionMap, RoadsDrawnWholeWhenOnePointIsInTheRegion) {
    worldgen::IslandLayout layout = test::flat_layout(2, 2, 3.0f);
    layout.roads = {
        road({{900.0f, 3.0f, 0.0f}, {1500.0f, 3.0f, 0.0f}}, 8.0f, false),     // crosses into the mainland
        road({{1025.0f, 3.0f, 100.0f}, {1100.0f, 3.0f, 100.0f}}, 8.0f, false),  // just past the island
        road({{0.0f, 3.0f, -500.0f}}, 8.0f, false),                             // one point
        road({{-500.0f, 3.0f, 400.0f}, {-300.0f, 3.0f, 400.0f}}, 8.0f, true),   // a town street
    };
    const eng::Image island = hud::paint_region_map(layout, -1024.0f);
    const eng::Image mainland = hud::paint_region_map(layout, 1024.0f);
    const Rgba ground{81, 128, 51, 235};

    EXPECT_EQ(pixel_at(island, -1024.0f, 1000.0f, 0.0f), (Rgba{249, 247, 237, 245}));
    EXPECT_EQ(pixel(island, 511, 256)[3], 245);  // clipped at the picture's edge
    EXPECT_EQ(pixel_at(mainland, 1024.0f, 1100.0f, 0.0f), (Rgba{249, 247, 237, 245}));
    EXPECT_EQ(pixel_at(mainland, 1024.0f, 1400.0f, 0.0f), (Rgba{249, 247, 237, 245}));

    // Its outline would reach the island's last column, but no point of it lies there.
    EXPECT_EQ(pixel(island, 511, 281), ground);
    EXPECT_EQ(pixel(island, 510, 281), ground);
    EXPECT_EQ(pixel_at(mainland, 1024.0f, 1050.0f, 100.0f), (Rgba{249, 247, 237, 245}));

    for (std::uint32_t row = 120; row < 140; ++row)
        for (std::uint32_t column = 245; column < 265; ++column) ASSERT_EQ(pixel(island, column, row), ground);

    // Streets are greyer and a little narrower; the dark outline edges every road.
    EXPECT_EQ(pixel_at(island, -1024.0f, -400.0f, 400.0f), (Rgba{214, 214, 209, 245}));
    const Rgba edge = pixel(island, 156, 354);
    EXPECT_EQ(edge[3], 245);
    EXPECT_LT(edge[1], ground[1]);
    EXPECT_EQ(pixel(island, 156, 352), ground);
}

// ---- the region the maps follow ----

TEST(HudMapRegion, BordersHaveAHundredAndTwentyMetreBand) {
    struct Case {
        float x;
        std::uint32_t current, expect;
    };
    for (const Case& c : {Case{1200.0f, 0, 0}, Case{1264.0f, 0, 0}, Case{1265.0f, 0, 1}, Case{1200.0f, 1, 1},
                          Case{1150.0f, 1, 1}, Case{1144.0f, 1, 0}, Case{1140.0f, 1, 0}, Case{3132.0f, 1, 1},
                          Case{3133.0f, 1, 2}, Case{3013.0f, 2, 2}, Case{3012.0f, 2, 1}, Case{5180.0f, 2, 2},
                          Case{5181.0f, 2, 3}, Case{5061.0f, 3, 3}, Case{5060.0f, 3, 2}, Case{9000.0f, 0, 3},
                          Case{-5000.0f, 3, 0}, Case{3100.0f, 3, 2}})
        EXPECT_EQ(hud::next_map_region(c.x, c.current), c.expect) << c.x << " from " << c.current;
}

struct TrackerScene {
    test::HeadlessApp app;
    eng::Assets<eng::Image> store;
    std::array<eng::Handle<eng::Image>, 4> pictures;
    eng::Entity body, car, minimap, map;

    TrackerScene() {
        hud::MAP_REGION.store(0);
        for (auto& p : pictures) p = store.add(eng::Image::filled(2, 2, glm::u8vec4(0)));
        eng::World& w = app.world();
        w.insert_resource(hud::IslandMapImage{pictures[0]});
        w.insert_resource(hud::MainlandMapImage{pictures[1]});
        w.insert_resource(hud::NorthMapImage{pictures[2]});
        w.insert_resource(hud::WoodsMapImage{pictures[3]});
        body = w.spawn(eng::Transform{});
        car = w.spawn(eng::Transform{});
        player::PlayerState state;
        state.body = body;
        w.insert_resource(state);
        minimap = w.spawn(ui::Node{}, hud::Minimap{}, ui::ImageNode{pictures[0].id()});
        map = w.spawn(ui::Node{}, hud::Minimap{}, ui::ImageNode{pictures[0].id()});
        app.add_systems(eng::Update, eng::systems<hud::track_map_region>());
    }
    ~TrackerScene() { hud::MAP_REGION.store(0); }

    void stand_at(eng::Entity e, float x) {
        app.world().get_mut<eng::Transform>(e)->translation.x = x;
        app.frames(1);
    }
    eng::AssetId shown(eng::Entity node) { return app.world().get<ui::ImageNode>(node)->image; }
};

TEST(HudMapRegion, TheMapsKeepTheirPictureWithinTheBand) {
    TrackerScene s;
    struct Step {
        float x;
        std::uint32_t region;
    };
    for (const Step& step : {Step{0.0f, 0}, Step{1300.0f, 1}, Step{1200.0f, 1}, Step{1150.0f, 1}, Step{1140.0f, 0},
                             Step{4000.0f, 2}, Step{6000.0f, 3}, Step{5100.0f, 3}}) {
        s.stand_at(s.body, step.x);
        EXPECT_EQ(hud::MAP_REGION.load(), step.region) << step.x;
        EXPECT_EQ(s.shown(s.minimap), s.pictures[step.region].id()) << step.x;
        EXPECT_EQ(s.shown(s.map), s.pictures[step.region].id()) << step.x;
    }
}

TEST(HudMapRegion, TheVehicleDrivenCountsAndNoPlayerIsTheIsland) {
    TrackerScene s;
    s.app.world().get_mut<eng::Transform>(s.car)->translation.x = 4000.0f;
    s.app.world().resource_mut<player::PlayerState>()->vehicle = s.car;
    s.app.frames(1);
    EXPECT_EQ(hud::MAP_REGION.load(), 2u);
    s.app.world().remove_resource<player::PlayerState>();
    s.app.frames(1);
    EXPECT_EQ(hud::MAP_REGION.load(), 0u);  // every border at once
}

TEST(HudMapRegion, PinsArePlacedOnTheFirstRunAndAtEachChange) {
    TrackerScene s;
    eng::World& w = s.app.world();
    struct Case {
        hud::MapPin pin;
        bool shown;
    };
    const std::vector<Case> cases{
        {{1024.0f, 0.0f, 0.01f, 0.0f}, true},   // u 1.01
        {{1024.0f, 0.0f, 0.02f, 0.0f}, false},  // u 1.02
        {{-1024.0f, 0.0f, -0.02f, 0.0f}, true},
        {{-1024.0f, 0.0f, -0.03f, 0.0f}, false},
        {{0.0f, 1024.0f, 0.0f, 0.01f}, true},
        {{0.0f, 1024.0f, 0.0f, 0.02f}, false},
        {{3000.0f, 0.0f, 0.0f, 0.0f}, false},  // a mainland pin
    };
    std::vector<eng::Entity> pins;
    for (const Case& c : cases) pins.push_back(w.spawn(ui::Node{}, c.pin));
    s.app.frames(1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ui::Node& n = *w.get<ui::Node>(pins[i]);
        EXPECT_EQ(n.display, cases[i].shown ? ui::Display::Flex : ui::Display::None) << i;
        const glm::vec2 uv = hud::pin_uv(cases[i].pin, 0);
        EXPECT_EQ(n.left, ui::Val::percent(uv.x * 100.0f)) << i;
        EXPECT_EQ(n.top, ui::Val::percent(uv.y * 100.0f)) << i;
    }
    EXPECT_FLOAT_EQ(w.get<ui::Node>(pins[0])->left.value, 101.0f);

    // Staying in the region leaves pins alone; crossing places them for the new one.
    w.get_mut<ui::Node>(pins[6])->left = ui::Val::px(5.0f);
    s.stand_at(s.body, 500.0f);
    EXPECT_EQ(w.get<ui::Node>(pins[6])->left, ui::Val::px(5.0f));
    s.stand_at(s.body, 1300.0f);
    EXPECT_EQ(w.get<ui::Node>(pins[6])->display, ui::Display::Flex);
    EXPECT_FLOAT_EQ(w.get<ui::Node>(pins[6])->left.value, (3000.0f - 1024.0f) / 2048.0f * 100.0f);
    EXPECT_EQ(w.get<ui::Node>(pins[0])->display, ui::Display::Flex);   // u 0.01 on the mainland
    EXPECT_EQ(w.get<ui::Node>(pins[2])->display, ui::Display::None);   // u −1.02
}

// ---- the legend and the tooltip beside the full-screen map ----

TEST(HudMapLegend, StandsLeftOfTheMapWhenThereIsRoom) {
    struct Case {
        glm::vec2 size;
        std::optional<glm::vec2> spot;
    };
    for (const Case& c : {Case{{1600, 900}, glm::vec2(186, 285)}, Case{{1000, 900}, std::nullopt},
                          Case{{1280, 720}, glm::vec2(116, 195)}, Case{{2560, 1440}, glm::vec2(526, 555)},
                          Case{{1200, 400}, glm::vec2(136, 35)}, Case{{300, 300}, std::nullopt}}) {
        const std::optional<glm::vec2> spot = hud::legend_spot(c.size);
        ASSERT_EQ(spot.has_value(), c.spot.has_value()) << c.size.x;
        if (spot) {
            EXPECT_EQ(*spot, *c.spot) << c.size.x;
        }
    }
}

struct LegendScene {
    test::HeadlessApp app;
    eng::Entity window, legend, tip, text;

    LegendScene() {
        eng::World& w = app.world();
        app.init_resource<hud::HudState>();
        eng::Window win;
        win.resolution = {1600, 900};
        window = w.spawn(win);
        ui::Node hidden;
        hidden.display = ui::Display::None;
        legend = w.spawn(hidden, hud::MapLegend{});
        tip = w.spawn(hidden, hud::MapTip{});
        text = w.spawn(ui::Node{}, ui::Text{""}, hud::MapTipText{});
        w.insert_resource(eng::CursorPosition{});
        app.add_systems(eng::Update, eng::systems<hud::place_map_legend, hud::update_map_tip>());
    }
    void open_map(bool open) {
        app.world().resource_mut<hud::HudState>()->map_open = open;
        app.frames(1);
    }
    const ui::Node& node(eng::Entity e) { return *app.world().get<ui::Node>(e); }
    // A named pin drawn `size` px square about `centre` (physical pixels).
    eng::Entity pin(std::string name, glm::vec2 centre, float size) {
        ui::ComputedNode computed;
        computed.layout.displayed = true;
        computed.layout.size = glm::vec2(size);
        computed.layout.position = centre - size * 0.5f;
        return app.world().spawn(hud::MapLabel{std::move(name)}, computed);
    }
};

TEST(HudMapLegend, ShowsOnlyWhileTheMapIsOpen) {
    LegendScene s;
    s.app.frames(1);
    EXPECT_EQ(s.node(s.legend).display, ui::Display::None);
    s.open_map(true);
    EXPECT_EQ(s.node(s.legend).display, ui::Display::Flex);
    EXPECT_EQ(s.node(s.legend).left, ui::Val::px(186.0f));
    EXPECT_EQ(s.node(s.legend).top, ui::Val::px(285.0f));
    // A UI scale of two on a screen twice as big leaves the same room.
    s.app.world().get_mut<eng::Window>(s.window)->resolution = {3200, 1800};
    s.app.world().insert_resource(ui::UiScale{2.0f});
    s.app.frames(1);
    EXPECT_EQ(s.node(s.legend).left, ui::Val::px(186.0f));
    s.app.world().get_mut<eng::Window>(s.window)->resolution = {2000, 1800};
    s.app.frames(1);
    EXPECT_EQ(s.node(s.legend).display, ui::Display::None);
    s.app.world().get_mut<eng::Window>(s.window)->resolution = {3200, 1800};
    s.open_map(false);
    EXPECT_EQ(s.node(s.legend).display, ui::Display::None);
}

TEST(HudMapTip, NamesTheNearerOfTwoPinsUnderTheCursor) {
    LegendScene s;
    s.pin("Dorvelton", {100.0f, 100.0f}, 20.0f);
    s.pin("Port Fizz", {110.0f, 100.0f}, 20.0f);
    const eng::Entity hidden = s.pin("Nowhere", {200.0f, 200.0f}, 20.0f);
    s.app.world().get_mut<ui::ComputedNode>(hidden)->layout.displayed = false;
    const eng::Entity unseen = s.pin("Nobody", {300.0f, 300.0f}, 20.0f);
    s.app.world().insert(unseen, eng::InheritedVisibility{false});

    auto point_at = [&](std::optional<glm::vec2> at) {
        s.app.world().resource_mut<eng::CursorPosition>()->position = at;
        s.app.frames(1);
    };
    s.open_map(true);
    EXPECT_EQ(s.node(s.tip).display, ui::Display::None);

    struct Case {
        glm::vec2 cursor;
        const char* name;  // none: the tip is hidden
    };
    for (const Case& c : {Case{{103, 100}, "Dorvelton"}, Case{{107, 100}, "Port Fizz"}, Case{{87, 100}, "Dorvelton"},
                          Case{{86, 100}, nullptr}, Case{{110, 113}, "Port Fizz"}, Case{{200, 200}, nullptr},
                          Case{{300, 300}, nullptr}, Case{{105, 100}, "Dorvelton"}}) {
        point_at(c.cursor);
        if (!c.name) {
            EXPECT_EQ(s.node(s.tip).display, ui::Display::None) << c.cursor.x;
            continue;
        }
        EXPECT_EQ(s.node(s.tip).display, ui::Display::Flex) << c.cursor.x;
        EXPECT_EQ(s.app.world().get<ui::Text>(s.text)->text, c.name) << c.cursor.x;
        EXPECT_EQ(s.node(s.tip).left, ui::Val::px(c.cursor.x + 16.0f));
        EXPECT_EQ(s.node(s.tip).top, ui::Val::px(c.cursor.y + 12.0f));
    }

    point_at(std::nullopt);
    EXPECT_EQ(s.node(s.tip).display, ui::Display::None);
    point_at(glm::vec2(103.0f, 100.0f));
    s.open_map(false);
    EXPECT_EQ(s.node(s.tip).display, ui::Display::None);
}

// ---- the player's arrow ----

TEST(HudArrow, RedInsideWhiteRimTransparentOutside) {
    const eng::Image arrow = hud::draw_player_arrow();
    ASSERT_EQ(arrow.width, 64u);
    ASSERT_EQ(arrow.height, 64u);
    EXPECT_EQ(arrow.format, eng::ImageFormat::Rgba8UnormSrgb);
    struct Case {
        std::uint32_t row, column;
        Rgba expect;
    };
    for (const Case& c : {Case{32, 32, {235, 126, 116, 255}}, Case{4, 31, {255, 255, 255, 255}},
                          Case{2, 31, {255, 255, 255, 65}}, Case{0, 0, {0, 0, 0, 0}}, Case{0, 63, {0, 0, 0, 0}},
                          Case{63, 0, {0, 0, 0, 0}}, Case{63, 63, {0, 0, 0, 0}}}) {
        const Rgba got = pixel(arrow, c.column, c.row);
        // Where nothing covers, the colour does not matter.
        const Rgba seen = c.expect[3] == 0 ? Rgba{0, 0, 0, got[3]} : got;
        EXPECT_EQ(seen, c.expect) << c.row << "," << c.column;
    }
    // The notch: between the left wing and the tail's middle lies nothing.
    EXPECT_EQ(pixel(arrow, 10, 50)[3], 0);
    EXPECT_EQ(pixel(arrow, 32, 52)[3], 0);
    // The arrow is its own mirror image.
    for (std::uint32_t row = 0; row < 64; ++row)
        for (std::uint32_t column = 0; column < 32; ++column)
            ASSERT_EQ(pixel(arrow, column, row), pixel(arrow, 63 - column, row)) << row << "," << column;
    // Darker towards the tail.
    EXPECT_GT(pixel(arrow, 32, 18)[0], pixel(arrow, 32, 32)[0]);
}

// ---- the HUD spawned as play starts ----

struct PlayScene {
    test::HeadlessApp app;

    PlayScene() {
        app.in_state(common::AppState::Loading).with_shared_messages();
        app.init_resource<eng::Assets<eng::Image>>();
        app.add_plugins(hud::HudPlugin{});
    }
    template <typename T>
    std::vector<eng::Entity> all() {
        std::vector<eng::Entity> out;
        app.world().query<eng::Entity, eng::With<T>>().each([&](eng::Entity e) { out.push_back(e); });
        return out;
    }
};

TEST(HudSetup, EnteringPlayPaintsTheMapsThenSpawnsTheHudOnThem) {
    PlayScene s;
    eng::World& w = s.app.world();
    worldgen::IslandLayout layout = test::flat_layout(2, 2, 3.0f);
    worldgen::Town town;
    town.name = "Dorvelton";
    layout.towns = {town};
    w.insert_resource(std::move(layout));
    s.app.frames(1);
    EXPECT_TRUE(s.all<hud::HudRoot>().empty());
    s.app.set_state(common::AppState::Playing);
    s.app.frames(1);

    const auto* island = w.resource<hud::IslandMapImage>();
    ASSERT_NE(island, nullptr);
    const auto& images = *w.resource<eng::Assets<eng::Image>>();
    for (const eng::AssetId id : {island->image.id(), w.resource<hud::MainlandMapImage>()->image.id(),
                                  w.resource<hud::NorthMapImage>()->image.id(),
                                  w.resource<hud::WoodsMapImage>()->image.id()}) {
        ASSERT_NE(images.get(id), nullptr);
        EXPECT_EQ(images.get(id)->width, 512u);
    }

    ASSERT_EQ(s.all<hud::HudRoot>().size(), 1u);
    const eng::Entity root = s.all<hud::HudRoot>().front();
    const auto* arrow = w.get<hud::PlayerArrowImage>(root);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(images.get(arrow->image), nullptr);
    EXPECT_EQ(images.get(arrow->image)->width, 64u);
    for (eng::Entity e : s.all<hud::MapPlayer>()) EXPECT_EQ(w.get<ui::ImageNode>(e)->image, arrow->image.id());
    for (eng::Entity e : s.all<hud::Minimap>()) EXPECT_EQ(w.get<ui::ImageNode>(e)->image, island->image.id());
    EXPECT_FALSE(s.all<hud::Minimap>().empty());

    // Legend and tooltip stand apart from the root and stay hidden while the map is shut.
    for (eng::Entity e : {s.all<hud::MapLegend>().at(0), s.all<hud::MapTip>().at(0)}) {
        EXPECT_EQ(w.get<eng::ChildOf>(e), nullptr);
        EXPECT_EQ(w.get<ui::Node>(e)->display, ui::Display::None);
    }
    EXPECT_EQ(w.get<ui::GlobalZIndex>(s.all<hud::MapTip>().front())->value, 60);
    EXPECT_EQ(w.get<ui::GlobalZIndex>(s.all<hud::MapLegend>().front())->value, 5);
    const eng::Entity legend = s.all<hud::MapLegend>().front();
    EXPECT_EQ(w.get<eng::Children>(legend)->list.size(), 13u + 2u);  // title, the rows, footer
    ASSERT_EQ(s.all<hud::MapTipText>().size(), 1u);
    EXPECT_EQ(w.get<eng::ChildOf>(s.all<hud::MapTipText>().front())->parent, s.all<hud::MapTip>().front());

    s.app.frames(3);
    EXPECT_EQ(s.all<hud::HudRoot>().size(), 1u);  // once per entry into play
    EXPECT_EQ(w.get<ui::Node>(legend)->display, ui::Display::None);
}

TEST(HudSetup, NothingWithoutAnIsland) {
    PlayScene s;
    s.app.frames(1);
    s.app.set_state(common::AppState::Playing);
    s.app.frames(2);
    EXPECT_EQ(s.app.world().resource<hud::IslandMapImage>(), nullptr);
    EXPECT_TRUE(s.all<hud::HudRoot>().empty());
}

}  // namespace
