// The desert in the whole game on seed 1337: its count line and the arch's line, the arch with
// its signs over its road at noon, a saguaro and sandstone close up, the mirage's sheet ahead of
// a car, a car driven under the arch paid once, and a roadrunner racing a car by day. With
// QUILL_SHOT_DIR set the pictures are kept there as desert_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "desert/desert.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "stunts/stunts.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "support/saves.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace {

std::size_t count_lines(const eng::LogCapture& log, std::string_view start) {
    std::size_t n = 0;
    for (const eng::LogRecord& r : log.records())
        if (r.text.starts_with(start)) {
            std::printf("%s\n", r.text.c_str());
            ++n;
        }
    return n;
}

std::optional<glm::vec3> nearest_named(eng::World& w, std::string_view name, glm::vec3 to) {
    std::optional<glm::vec3> best;
    w.query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
        if (n.text == name && (!best || glm::distance(t.translation, to) < glm::distance(*best, to)))
            best = t.translation;
    });
    return best;
}

}  // namespace

TEST(DesertGameGl, TheDesertIsDressedTheArchPaysOnceAndTheSightsShow) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;
    eng::LogCapture log;
    constexpr float kStep = 0.05f;  // long stretches of driving in few frames
    test::Game game({}, kStep);
    ASSERT_TRUE(game.playing());
    eng::World& w = game.world();
    EXPECT_EQ(count_lines(log, "The desert: "), 1u);
    EXPECT_EQ(count_lines(log, "Dorvel Arch: over road #"), 1u);
    test::empty_streets(w);
    test::quiet_progress(w);
    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.5f;
    clock.speed = 0.0f;
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const desert::ArchSite* site = w.resource<desert::ArchSite>();
    ASSERT_TRUE(site);
    const glm::vec3 centre = site->centre;
    // The ramps are down before the arch looks for its place, and it keeps clear of them.
    const stunts::StuntSites* stunt_sites = w.resource<stunts::StuntSites>();
    ASSERT_TRUE(stunt_sites);
    EXPECT_FALSE(stunt_sites->sites.empty());
    for (const stunts::StuntSite& s : stunt_sites->sites)
        EXPECT_GE(glm::distance(glm::vec2(s.position.x, s.position.z), glm::vec2(centre.x, centre.z)), 150.0f);
    const glm::vec3 along{site->across.z, 0.0f, -site->across.x};  // the road's way at the arch, give or take

    // From the road at noon: the lintel high over it and the far sign beyond.
    game.look(centre - along * 45.0f + glm::vec3(0.0f, 3.0f, 0.0f), centre + glm::vec3(0.0f, 8.0f, 0.0f));
    game.frames(3);
    const std::optional<eng::Screenshot> arch = game.shot("desert_arch");
    ASSERT_TRUE(arch);
    const std::optional<glm::vec2> crown = game.pixel_of(centre + glm::vec3(0.0f, 15.0f, 0.0f));
    ASSERT_TRUE(crown);
    const glm::vec3 stone = test::mean_around(*arch, *crown, 3);
    EXPECT_GT(stone.r, stone.b + 25.0f) << "warm sandstone over the road";
    std::size_t signs = 0, plants = 0;
    w.query<const eng::Name&>().each([&](const eng::Name& n) {
        signs += n.text == "Dorvel Arch signs";
        plants += n.text == "Desert plants";
    });
    EXPECT_EQ(signs, 1u);
    EXPECT_GT(plants, 10u);

    // A saguaro and a rock close up.
    for (const auto& [name, shot, lift] : {std::tuple{"Saguaro", "desert_saguaro", 2.5f},
                                           std::tuple{"Sandstone", "desert_sandstone", 0.5f}}) {
        const std::optional<glm::vec3> at = nearest_named(w, name, centre);
        ASSERT_TRUE(at) << name;
        const glm::vec3 target = *at + glm::vec3(0.0f, lift, 0.0f);
        // From the arch's road side, which is open ground; a fixed side may stand in a mesa.
        glm::vec2 open{centre.x - at->x, centre.z - at->z};
        open = glm::length(open) > 0.1f ? glm::normalize(open) : glm::vec2(0.707f, 0.707f);
        game.look(target + glm::vec3(12.7f * open.x, 3.0f, 12.7f * open.y), target);
        game.frames(3);
        const std::optional<eng::Screenshot> s = game.shot(shot);
        ASSERT_TRUE(s);
        const std::optional<glm::vec2> px = game.pixel_of(target);
        ASSERT_TRUE(px);
        const glm::vec3 c = test::mean_around(*s, *px, 2);
        if (std::string_view(name) == "Saguaro")
            EXPECT_GT(c.g, c.b) << "a green cactus";
        else
            EXPECT_GT(c.r, c.b) << "warm sandstone, pale in the noon sun";
    }

    // A car on the arch's road at 20 m/s.
    const worldgen::Road* road = nullptr;
    float s_arch = 0.0f;
    for (const worldgen::Road& r : layout.roads) {
        const worldgen::RoadDistance d = worldgen::road_nearest(r, centre.x, centre.z);
        if (d.d < 0.5f && !r.has_pavement) {
            road = &r;
            s_arch = d.s;
            break;
        }
    }
    ASSERT_TRUE(road);
    const worldgen::RoadPoint before = worldgen::road_point_at(*road, s_arch - 40.0f);
    const eng::Entity car = game.vehicle(vehicles::VehicleKind::BeigeSedan, before.point + glm::vec3(0, 0.3f, 0),
                                         before.point.y, std::atan2(-before.direction.x, -before.direction.z));
    game.frames(2);
    game.drive(car);
    const float speed = 20.0f;
    float s_car = s_arch - 40.0f;
    bool hold = false;  // stay at s_car rather than drive on
    game.each_frame = [&] {
        if (!hold) s_car += speed * kStep;
        const worldgen::RoadPoint p = worldgen::road_point_at(*road, s_car);
        if (auto* t = w.get_mut<eng::Transform>(car)) {
            t->translation = p.point + glm::vec3(0.0f, 0.6f, 0.0f);
            t->rotation = glm::angleAxis(std::atan2(-p.direction.x, -p.direction.z), glm::vec3(0, 1, 0));
        }
        if (auto* v = w.get_mut<eng::LinearVelocity>(car)) v->value = p.direction * speed;
    };

    // Through the arch and back: paid once.
    const std::int64_t money = w.resource<economy::Stats>()->money;
    game.seconds(4.0f);
    EXPECT_EQ(count_lines(log, "[arch] under Dorvel Arch"), 1u);
    EXPECT_EQ(w.resource<economy::Stats>()->desert & desert::kArchSeen, desert::kArchSeen);
    EXPECT_GT(w.resource<economy::Stats>()->money, money);
    s_car = s_arch - 40.0f;
    game.seconds(4.0f);
    EXPECT_EQ(count_lines(log, "[arch] under Dorvel Arch"), 1u) << "once a save";

    // Early afternoon: a sheet of water shimmers on the road ahead, wherever the road lines up.
    clock.time = 14.0f / 24.0f;
    bool seen = false;
    hold = true;
    for (float s = 200.0f; s + 200.0f < worldgen::total_length(*road) && !seen; s += 60.0f) {
        s_car = s;
        game.seconds(2.0f);
        w.query<const eng::Visibility&, const desert::Mirage&>().each(
            [&](const eng::Visibility& v, const desert::Mirage&) { seen = v.mode != eng::Visibility::Hidden; });
    }
    ASSERT_TRUE(seen) << "no stretch of the arch's road lines up for a mirage";
    const worldgen::RoadPoint here = worldgen::road_point_at(*road, s_car);
    const worldgen::RoadPoint ahead = worldgen::road_point_at(*road, s_car + 140.0f);
    game.look(here.point - here.direction * 6.0f + glm::vec3(0.0f, 3.0f, 0.0f), ahead.point);
    game.frames(2);
    const std::optional<eng::Screenshot> mirage = game.shot("desert_mirage");
    ASSERT_TRUE(mirage);
    const std::optional<glm::vec2> sheet = game.pixel_of(ahead.point + glm::vec3(0.0f, 0.25f, 0.0f));
    const std::optional<glm::vec2> road_near = game.pixel_of(worldgen::road_point_at(*road, s_car + 40.0f).point);
    ASSERT_TRUE(sheet && road_near);
    const glm::vec3 water = test::mean_around(*mirage, *sheet, 2);
    const glm::vec3 tarmac = test::mean_around(*mirage, *road_near, 2);
    EXPECT_GT(water.b - water.r, tarmac.b - tarmac.r + 8.0f) << "bluer where the water lies";

    // Noon, held at a steady 20 m/s: a roadrunner comes out of the scrub within 90 s and races.
    clock.time = 0.5f;
    game.draw_world(false);
    bool racing = false;
    for (int i = 0; i < 100 && !racing; ++i) {
        game.seconds(1.0f);
        racing = w.query<const desert::Roadrunner&>().count() > 0;
    }
    ASSERT_TRUE(racing);
    EXPECT_EQ(count_lines(log, "[roadrunner] out of the scrub on road #"), 1u);
    game.seconds(1.0f);
    std::optional<glm::vec3> bird;
    w.query<const eng::Transform&, const desert::Roadrunner&>().each(
        [&](const eng::Transform& t, const desert::Roadrunner&) { bird = t.translation; });
    ASSERT_TRUE(bird);
    EXPECT_LT(glm::distance(*bird, game.player_position()), 40.0f) << "beside the car";
    game.each_frame = nullptr;
}
