// The mainland and the islets in the whole game on seed 1337: their count lines, a car driven
// across the strait on the interstate's deck into the mainland's title card, the welcome
// gantry at noon, a water tower, the pyramid, and the speedway's grandstand with its racers.
// With QUILL_SHOT_DIR set the pictures are kept there as mainland_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "islets/islets.h"
#include "mainland/mainland.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "support/saves.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/bridges.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace {

std::size_t count_lines(const eng::LogCapture& log, std::string_view start, std::string_view end = {}) {
    std::size_t n = 0;
    for (const eng::LogRecord& r : log.records())
        if (r.text.starts_with(start) && r.text.ends_with(end)) {
            std::printf("%s\n", r.text.c_str());
            ++n;
        }
    return n;
}

// The headlines and notices sent since the last call.
struct NoticeWatch {
    std::uint64_t next = 0;
    std::vector<std::string> seen;
    void take(eng::World& w) {
        const auto& m = *w.resource<eng::Messages<common::Notify>>();
        for (std::uint64_t id = std::max(next, m.oldest_id()); id < m.end_id(); ++id) seen.push_back(m.at(id).text);
        next = m.end_id();
    }
    bool has(std::string_view text) const { return std::find(seen.begin(), seen.end(), text) != seen.end(); }
};

std::vector<glm::vec3> named(eng::World& w, std::string_view name) {
    std::vector<glm::vec3> out;
    w.query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
        if (n.text == name) out.push_back(t.translation);
    });
    return out;
}

std::size_t count_named(eng::World& w, std::string_view name) {
    std::size_t n = 0;
    w.query<const eng::Name&>().each([&](const eng::Name& e) { n += e.text == name; });
    return n;
}

}  // namespace

TEST(MainlandGameGl, TheStraitIsBridgedTheMainlandGreetsAndTheIsletsShow) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;
    eng::LogCapture log;
    constexpr float kStep = 0.05f;
    test::Game game({}, kStep);
    ASSERT_TRUE(game.playing());
    eng::World& w = game.world();
    EXPECT_EQ(count_lines(log, "The Mainland: ", " tumbleweeds out in the desert"), 1u);
    test::empty_streets(w);
    test::quiet_progress(w);
    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.5f;
    clock.speed = 0.0f;
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    EXPECT_EQ(count_lines(log, std::to_string(layout.islets.size()) + " islets", " islets"), 1u);
    EXPECT_GE(count_named(w, "Bridge to Interstate 0"), 1u);
    EXPECT_EQ(count_named(w, "Mainland signs"), 1u);
    EXPECT_EQ(count_named(w, "Mainland sign posts"), 1u);

    // The interstate: the wide region road that starts on the island.
    std::optional<std::size_t> interstate;
    for (std::size_t i = layout.island_road_count; i < layout.roads.size() && !interstate; ++i) {
        const worldgen::Road& r = layout.roads[i];
        if (!r.has_pavement && r.half_width > 6.0f && !r.points.empty() && r.points.front().x < 1024.0f) interstate = i;
    }
    ASSERT_TRUE(interstate);
    const worldgen::Road& road = layout.roads[*interstate];
    std::optional<float> over;  // a bridge point over the strait
    for (float s = 0.0f; s < worldgen::total_length(road) && !over; s += 4.0f) {
        const worldgen::RoadPoint p = worldgen::road_point_at(road, s);
        if (p.point.x > 1040.0f && worldgen::height_at(layout, p.point.x, p.point.z) < 0.0f &&
            islets::is_on_bridge(layout, *interstate, s))
            over = s;
    }
    ASSERT_TRUE(over) << "the interstate crosses the strait on a bridge";

    // The deck from beside it at noon: concrete, not the sea.
    const worldgen::RoadPoint on = worldgen::road_point_at(road, *over);
    const glm::vec3 across{-on.direction.z, 0.0f, on.direction.x};
    const glm::vec3 deck = on.point - glm::vec3(0.0f, 0.6f, 0.0f);
    game.look(deck + glm::normalize(across) * 30.0f + glm::vec3(0.0f, -1.0f, 0.0f), deck);
    game.frames(3);
    const std::optional<eng::Screenshot> bridge = game.shot("mainland_deck");
    ASSERT_TRUE(bridge);
    const std::optional<glm::vec2> deck_px = game.pixel_of(deck);
    ASSERT_TRUE(deck_px);
    const glm::vec3 concrete = test::mean_around(*bridge, *deck_px, 2);
    EXPECT_LT(std::abs(concrete.r - concrete.b), 30.0f) << "grey concrete, not blue water";
    EXPECT_GT(concrete.r, 60.0f);

    // A car driven along the deck over the strait and on into the mainland.
    const worldgen::RoadPoint start = worldgen::road_point_at(road, *over - 60.0f);
    ASSERT_LT(start.point.x, 1224.0f);
    const eng::Entity car = game.vehicle(vehicles::VehicleKind::BeigeSedan, start.point + glm::vec3(0, 0.3f, 0),
                                         start.point.y, std::atan2(-start.direction.x, -start.direction.z));
    game.frames(2);
    game.drive(car);
    NoticeWatch notices;
    notices.take(w);
    float s_car = *over - 60.0f;
    const float speed = 25.0f;
    game.each_frame = [&] {
        s_car += speed * kStep;
        const worldgen::RoadPoint p = worldgen::road_point_at(road, s_car);
        if (auto* t = w.get_mut<eng::Transform>(car)) {
            t->translation = p.point + glm::vec3(0.0f, 0.6f, 0.0f);
            t->rotation = glm::angleAxis(std::atan2(-p.direction.x, -p.direction.z), glm::vec3(0, 1, 0));
        }
        if (auto* v = w.get_mut<eng::LinearVelocity>(car)) v->value = p.direction * speed;
    };
    game.draw_world(false);
    bool past = false;
    for (int i = 0; i < 400 && !past; ++i) {
        game.frames(1);
        notices.take(w);
        past = game.player_position().x > 1400.0f;
    }
    ASSERT_TRUE(past);
    game.frames(3);
    notices.take(w);
    EXPECT_TRUE(notices.has("THE MAINLAND (IT'S BIGGER)"));
    EXPECT_TRUE(notices.has(
        "Welcome to the Mainland: a big city, a desert, and a road that goes all the way to the mountains."));
    game.draw_world(true);
    {
        const worldgen::RoadPoint p = worldgen::road_point_at(road, s_car);
        game.look(p.point - p.direction * 14.0f + glm::vec3(0.0f, 5.0f, 0.0f), p.point + glm::vec3(0.0f, 1.0f, 0.0f));
    }
    game.frames(2);
    game.shot("mainland_card");
    game.each_frame = nullptr;
    EXPECT_GT(w.resource<sky::SkyTint>()->mainland, 0.0f) << "the mainland's weight rises";

    // The welcome gantry over the interstate, its orange board from the road.
    const mainland::SceneryPlan plan = mainland::plan_mainland_scenery(layout);
    // The first gantry along the interstate from the island is the welcome.
    std::optional<glm::vec3> first;
    float first_s = 1e30f;
    for (const glm::vec3& site : plan.gantry_sites) {
        const worldgen::RoadDistance d = worldgen::road_nearest(road, site.x, site.z);
        if (d.d < 0.5f && site.x > 1084.0f && d.s < first_s) {
            first = site;
            first_s = d.s;
        }
    }
    ASSERT_TRUE(first);
    const glm::vec3 gantry = *first;
    const worldgen::RoadDistance at_gantry = worldgen::road_nearest(road, gantry.x, gantry.z);
    const worldgen::RoadPoint before = worldgen::road_point_at(road, at_gantry.s - 40.0f);
    game.look(before.point + glm::vec3(0.0f, 4.0f, 0.0f), gantry + glm::vec3(0.0f, 9.2f, 0.0f));
    game.frames(3);
    const std::optional<eng::Screenshot> welcome = game.shot("mainland_gantry");
    ASSERT_TRUE(welcome);
    const std::optional<glm::vec2> board = game.pixel_of(gantry + glm::vec3(0.0f, 8.3f, 0.0f));
    ASSERT_TRUE(board);
    const glm::vec3 orange = test::mean_around(*welcome, *board, 1);
    EXPECT_GT(orange.r, orange.b + 40.0f) << "the welcome board is orange";

    // A water tower with its town's name, from the town's side.
    const std::vector<glm::vec3> towers = named(w, "Water tower");
    EXPECT_EQ(towers.size(), plan.towers.size());
    ASSERT_FALSE(towers.empty());
    const glm::vec3 tower = towers.front();
    const worldgen::Town& town = layout.towns[plan.towers.front().town];
    const glm::vec2 f = glm::normalize(town.centre - glm::vec2{tower.x, tower.z});
    const glm::vec3 tank = tower + glm::vec3(0.0f, 14.0f, 0.0f);
    game.look(tank + glm::vec3(f.x, 0.0f, f.y) * 22.0f + glm::vec3(0.0f, -3.0f, 0.0f), tank);
    game.frames(3);
    const std::optional<eng::Screenshot> tower_shot = game.shot("mainland_water_tower");
    ASSERT_TRUE(tower_shot);
    const std::optional<glm::vec2> tank_px =
        game.pixel_of(tank + glm::vec3(f.x, 0.0f, f.y) * 3.2f + glm::vec3(0.0f, -1.2f, 0.0f));
    ASSERT_TRUE(tank_px);
    const glm::vec3 rust = test::mean_around(*tower_shot, *tank_px, 2);
    EXPECT_GT(rust.r, rust.b + 20.0f) << "the tank's warm paint";

    // The pyramid on the Dunes.
    const worldgen::Islet* dunes = nullptr;
    const worldgen::Islet* speedway = nullptr;
    for (const worldgen::Islet& i : layout.islets) {
        if (i.kind == worldgen::IsletKind::Dunes && !dunes) dunes = &i;
        if (i.kind == worldgen::IsletKind::Speedway && !speedway) speedway = &i;
    }
    ASSERT_TRUE(dunes && speedway);
    EXPECT_EQ(count_named(w, "Totally Dorvel Pyramid"), 1u);
    const float g = worldgen::height_at(layout, dunes->centre.x, dunes->centre.y) - 0.3f;
    const glm::vec3 apex{dunes->centre.x, g + 8.0f, dunes->centre.y};
    game.look(apex + glm::vec3(55.0f, 12.0f, 40.0f), apex);
    game.frames(3);
    const std::optional<eng::Screenshot> pyramid = game.shot("mainland_pyramid");
    ASSERT_TRUE(pyramid);
    const std::optional<glm::vec2> stone = game.pixel_of(apex);
    ASSERT_TRUE(stone);
    const glm::vec3 sand = test::mean_around(*pyramid, *stone, 3);
    EXPECT_GT(sand.r, sand.b + 5.0f) << "sandstone steps, pale in the noon sun";
    EXPECT_GT(sand.g, 120.0f);

    // The speedway: the car brought near, three racers come; the grandstand's white roof.
    EXPECT_EQ(count_named(w, "Dorvel Speedway"), 1u);
    EXPECT_EQ(count_named(w, "Speedway walls"), 1u);
    const glm::vec2 c = speedway->centre;
    const float ground = worldgen::height_at(layout, c.x, c.y);
    game.each_frame = [&] {
        if (auto* t = w.get_mut<eng::Transform>(car)) t->translation = {c.x, ground + 0.6f, c.y};
        if (auto* v = w.get_mut<eng::LinearVelocity>(car)) v->value = glm::vec3(0.0f);
    };
    game.draw_world(false);
    game.seconds(3.0f);
    std::size_t racers = 0;
    w.query<const islets::SpeedwayRacer&>().each([&](const islets::SpeedwayRacer&) { ++racers; });
    EXPECT_EQ(racers, 3u);
    game.draw_world(true);
    const worldgen::Road& track = layout.roads[*speedway->ring_road];
    const glm::vec2 u = glm::normalize(c - speedway->bridge_start);
    glm::vec3 B = track.points.front();
    float most = -1e30f;
    for (const glm::vec3& p : track.points)
        if (const float a = glm::dot(glm::vec2{p.x, p.z} - c, u); a >= most) {
            most = a;
            B = p;
        }
    const glm::vec3 u3{u.x, 0.0f, u.y};
    const glm::vec3 roof = B + u3 * (track.half_width + 16.5f) + glm::vec3(0.0f, 5.2f, 0.0f);
    game.look(roof - u3 * 45.0f + glm::vec3(0.0f, 30.0f, 0.0f), roof);
    game.frames(3);
    const std::optional<eng::Screenshot> stand = game.shot("mainland_grandstand");
    ASSERT_TRUE(stand);
    const std::optional<glm::vec2> roof_px = game.pixel_of(roof);
    ASSERT_TRUE(roof_px);
    const glm::vec3 white = test::mean_around(*stand, *roof_px, 2);
    EXPECT_GT(std::min({white.r, white.g, white.b}), 140.0f) << "the grandstand's white roof";
    game.each_frame = nullptr;
}
