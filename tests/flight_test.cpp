// The flight display's panel as built, which runway lies under a ground point, and a runway's
// two ends with their numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/ecs.h"
#include "engine/ui.h"
#include "flight/flight.h"
#include "support/layout.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;

struct Panel {
    eng::World w;
    eng::Entity root;
    Panel() {
        root = w.spawn(ui::Node{}, flight::Pfd{});
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        flight::fill_pfd(commands, root);
        queue.apply(w);
    }
};

TEST(FlightPanel, NinetyEightHorizonCellsEveryRowOnceAsSkyAndOnceAsGround) {
    Panel p;
    std::set<std::pair<int, bool>> seen;
    std::size_t cells = 0, sky_closed = 0;
    p.w.query<const flight::HorizonCell&, const ui::Node&>().each([&](const flight::HorizonCell& c, const ui::Node& n) {
        ++cells;
        EXPECT_TRUE(seen.insert({c.row, c.ground}).second) << "row " << int(c.row) << " twice";
        EXPECT_LT(c.row, 49);
        // At first every row shows only ground.
        if (c.ground) {
            EXPECT_EQ(n.flex_grow, 1.0f);
        } else {
            sky_closed += n.width == ui::Val::px(0.0f);
        }
    });
    EXPECT_EQ(cells, 98u);
    EXPECT_EQ(seen.size(), 98u);
    EXPECT_EQ(sky_closed, 49u);
}

TEST(FlightPanel, ThreeColumnsInOrderAndTheLiveTextsWithTheirFirstWords) {
    Panel p;
    ASSERT_TRUE(p.w.get<eng::Children>(p.root));
    const std::vector<eng::Entity> columns = p.w.get<eng::Children>(p.root)->list;
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(p.w.get<ui::Node>(columns[0])->width, ui::Val::px(92.0f));
    EXPECT_EQ(p.w.get<ui::Node>(columns[1])->width, ui::Val::px(150.0f));
    EXPECT_EQ(p.w.get<ui::Node>(columns[2])->width, ui::Val::px(120.0f));
    std::map<int, std::pair<std::string, float>> texts;
    std::map<int, eng::Entity> parents;
    p.w.query<const flight::PfdText&, const ui::Text&, const ui::TextFont&, const eng::ChildOf&>().each(
        [&](const flight::PfdText& k, const ui::Text& t, const ui::TextFont& f, const eng::ChildOf& c) {
            EXPECT_TRUE(texts.emplace(k.kind, std::pair{t.text, f.size}).second);
            parents[k.kind] = c.parent;
        });
    const std::map<int, std::pair<std::string, float>> expected = {
        {0, {"0", 22.0f}}, {1, {"0 m", 20.0f}}, {2, {"", 12.0f}}, {3, {"HDG 000", 12.0f}}, {4, {"", 13.0f}}};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(parents[0], columns[0]);
    for (int k : {1, 2, 3, 4}) EXPECT_EQ(parents[k], columns[2]) << k;
}

TEST(FlightRunways, TheRectangleIsStrictTwoMetresWiderAndTheStripWinsOverlaps) {
    worldgen::IslandLayout l = test::flat_layout(8, 8, 0.0f);
    l.runway = test::footprint({0.0f, 0.0f}, {0.0f, 1.0f}, 600.0f, 30.0f);          // along z
    l.footprints = {test::footprint({1000.0f, 0.0f}, {1.0f, 0.0f}, 740.0f, 50.0f),  // along x
                    test::footprint({0.0f, 250.0f}, {1.0f, 0.0f}, 400.0f, 40.0f)};  // across the strip's end
    struct Case {
        const char* what;
        glm::vec2 at;
        std::optional<std::size_t> runway;
    };
    for (const Case c : {Case{"the strip's centre", {0.0f, 0.0f}, 0},
                         Case{"exactly half its length along", {0.0f, 300.0f}, std::nullopt},
                         Case{"just short of its end", {0.0f, 299.99f}, 0},
                         Case{"exactly W/2 + 2 across", {17.0f, 0.0f}, std::nullopt},
                         Case{"1.5 m past the paving", {16.5f, 0.0f}, 0},
                         Case{"a terminal runway", {1300.0f, -26.5f}, 1},
                         Case{"the overlap", {0.0f, 250.0f}, 0},
                         Case{"the second terminal runway off the strip", {150.0f, 250.0f}, 2},
                         Case{"nowhere", {500.0f, 500.0f}, std::nullopt}})
        EXPECT_EQ(flight::runway_at(l, c.at.x, c.at.y), c.runway) << c.what;
}

TEST(FlightRunways, ADirectionWithoutLengthReadsAsAlongZ) {
    worldgen::IslandLayout l = test::flat_layout(8, 8, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const glm::vec2 axis : {glm::vec2{0.0f, 0.0f}, glm::vec2{nan, 0.0f}, glm::vec2{0.0f, 3.0f}}) {
        l.runway = test::footprint({0.0f, 0.0f}, axis, 600.0f, 30.0f);
        EXPECT_EQ(flight::runway_at(l, 0.0f, 290.0f), 0u);
        EXPECT_EQ(flight::runway_at(l, 290.0f, 0.0f), std::nullopt);
    }
}

TEST(FlightRunways, ANumberIsATenthOfTheHeadingRoundedHalfAwayFromZero) {
    struct Case {
        float heading;
        std::uint32_t number;
    };
    // 355 degrees: 35.5 rounds to 36, which wraps to 0 and is written 36. A vector drawn at
    // 355 degrees reads 354.99997 in f32 and is runway 35.
    for (const Case c : {Case{355.0f, 36}, Case{354.99997f, 35}, Case{4.0f, 36}, Case{5.0f, 1}, Case{0.0f, 36},
                         Case{360.0f, 36}, Case{175.0f, 18}, Case{185.0f, 19}, Case{94.9f, 9}, Case{264.0f, 26}})
        EXPECT_EQ(flight::designator(c.heading), c.number) << c.heading;
    struct Heading {
        glm::vec2 v;
        float degrees;
    };
    for (const Heading h : {Heading{{0.0f, -1.0f}, 0.0f}, Heading{{1.0f, 0.0f}, 90.0f}, Heading{{0.0f, 1.0f}, 180.0f},
                            Heading{{-1.0f, 0.0f}, 270.0f}, Heading{{-1.0f, -1.0f}, 315.0f}})
        EXPECT_NEAR(flight::heading_of(h.v), h.degrees, 1e-4f) << h.v.x << ", " << h.v.y;
}

TEST(FlightRunways, EachEndLiesHalfALengthOutAndLandsTowardTheCentre) {
    worldgen::Footprint f = test::footprint({100.0f, -50.0f}, {3.0f, 4.0f}, 1000.0f, 40.0f);
    f.level = 6.5f;
    const flight::RunwayEnds r = flight::runway_ends(f);
    EXPECT_EQ(r.direction, glm::vec2(0.6f, 0.8f));
    EXPECT_EQ(r.elevation, 6.5f);
    EXPECT_EQ(r.width, 40.0f);
    EXPECT_NEAR(glm::distance(r.end[0].position, glm::vec3(400.0f, 6.5f, 350.0f)), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(r.end[1].position, glm::vec3(-200.0f, 6.5f, -450.0f)), 0.0f, 1e-3f);
    EXPECT_EQ(r.end[0].inward, glm::vec2(-0.6f, -0.8f));
    EXPECT_EQ(r.end[1].inward, glm::vec2(0.6f, 0.8f));
    // Landing along (-0.6, -0.8) heads 323.13 degrees, along (0.6, 0.8) 143.13.
    EXPECT_EQ(r.end[0].designator, 32u);
    EXPECT_EQ(r.end[1].designator, 14u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const glm::vec2 axis : {glm::vec2{0.0f, 0.0f}, glm::vec2{nan, 1.0f}}) {
        const flight::RunwayEnds z = flight::runway_ends(test::footprint({0.0f, 0.0f}, axis, 600.0f, 30.0f));
        EXPECT_EQ(z.direction, glm::vec2(0.0f, 1.0f));
        EXPECT_EQ(z.end[0].position, glm::vec3(0.0f, 0.0f, 300.0f));
        EXPECT_EQ(z.end[0].designator, 36u);
        EXPECT_EQ(z.end[1].designator, 18u);
    }
}

}  // namespace
