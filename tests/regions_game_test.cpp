// The north and the woods in the whole game on seed 1337 at midday, seen from the air:
// from over the north tunnel's exit the snow, the rock and Lagom's paved street bands,
// and from over the woods the forest floor, the grass and Bad Dorvel. Then the north in play:
// a car driven through the north tunnel at midnight under its pooled lights, the sky dimmed
// and the notice once; the portal's lettering, the gantry beyond, the lake's huts, the ski
// jump's banner and Lagom's horse by day. Then the woods: boughs over a road seen from a car,
// the gingerbread house and a giant toadstool; then the woods at play: The Very Big Cuckoo Clock
// striking three with its hands on the hour, a frikandel bought at the campsite's snack bar, the
// caravans under their bunting, a polite wolf turning to chat, and a car bursting a leaf pile.
// With QUILL_SHOT_DIR set the pictures are kept there as regions_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "economy/economy.h"
#include "juice/juice.h"
#include "north/north.h"
#include "npc/npc.h"
#include "say/say.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "support/saves.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/layout.h"
#include "worldgen/north.h"
#include "worldgen/queries.h"
#include "woods/systems.h"
#include "woods/woods.h"

namespace {

const worldgen::Town* town_named(const worldgen::IslandLayout& l, std::string_view name) {
    const auto it = std::find_if(l.towns.begin(), l.towns.end(), [&](const worldgen::Town& t) { return t.name == name; });
    return it == l.towns.end() ? nullptr : &*it;
}

struct Share {
    float snowy = 0.0f;  // bright and bluish-white
    float grey = 0.0f;   // mid grey: rock
    float warm = 0.0f;   // red over blue: forest floor, paving in the sun
    float green = 0.0f;  // green over red and blue: grass
};

// How the picture's lower two thirds, under the horizon, divide by colour.
Share shares(const eng::Screenshot& shot) {
    Share s;
    std::size_t n = 0;
    for (std::uint32_t y = shot.height / 3; y < shot.height; y += 3)
        for (std::uint32_t x = 0; x < shot.width; x += 3, ++n) {
            const std::size_t i = (std::size_t(y) * shot.width + x) * 4;
            const int r = shot.rgba[i], g = shot.rgba[i + 1], b = shot.rgba[i + 2];
            s.snowy += r > 170 && g > 170 && b > 180 && b >= r;
            s.grey += r > 60 && r < 170 && std::abs(r - g) < 14 && std::abs(g - b) < 20;
            s.warm += r > b + 12 && r > 40;
            s.green += g > r + 4 && g > b + 4;
        }
    const float total = static_cast<float>(std::max<std::size_t>(n, 1));
    return {s.snowy / total, s.grey / total, s.warm / total, s.green / total};
}

class RegionsGameGl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::has_gl()); }

    std::optional<eng::Screenshot> from_above(test::Game& game, glm::vec3 eye, glm::vec3 at, const char* name) {
        game.look(eye, at);
        game.frames(12);
        return game.shot(name);
    }

    test::TempSaves saves;
};

std::optional<glm::vec3> named(eng::World& w, std::string_view name) {
    std::optional<glm::vec3> at;
    w.query<const eng::Name&, const eng::GlobalTransform&>().each([&](const eng::Name& n, const eng::GlobalTransform& t) {
        if (!at && n.text == name) at = t.translation();
    });
    return at;
}

// The rectangle's pixels around `centre`, as brightness 0..255.
std::vector<int> brightness(const eng::Screenshot& shot, glm::vec2 centre, int half_w, int half_h) {
    std::vector<int> out;
    for (int y = int(centre.y) - half_h; y <= int(centre.y) + half_h; ++y)
        for (int x = int(centre.x) - half_w; x <= int(centre.x) + half_w; ++x) {
            if (x < 0 || y < 0 || x >= int(shot.width) || y >= int(shot.height)) continue;
            const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
            out.push_back((shot.rgba[i] + shot.rgba[i + 1] + shot.rgba[i + 2]) / 3);
        }
    return out;
}

// Pixels of the rectangle that are clearly red: well over green and blue.
int red_pixels(const eng::Screenshot& shot, glm::vec2 centre, int half_w, int half_h) {
    int n = 0;
    for (int y = int(centre.y) - half_h; y <= int(centre.y) + half_h; ++y)
        for (int x = int(centre.x) - half_w; x <= int(centre.x) + half_w; ++x) {
            if (x < 0 || y < 0 || x >= int(shot.width) || y >= int(shot.height)) continue;
            const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
            const int r = shot.rgba[i], g = shot.rgba[i + 1], b = shot.rgba[i + 2];
            n += r > 40 && 2 * r > 3 * g && 2 * r > 3 * b;
        }
    return n;
}

// Steps until no stamp is on screen or waiting: they run on the wall clock, so how far one has
// got by a given frame depends on how fast the machine steps, and one slamming down at 2.8 times
// its size covers the middle of the view.
bool stamps_passed(test::Game& game) {
    eng::World& w = game.world();
    const auto clear = [&] {
        const juice::StampQueue* queue = w.resource<juice::StampQueue>();
        return w.query<eng::Entity, eng::With<juice::StampUi>>().count() == 0 && (!queue || queue->pending.empty());
    };
    for (int i = 0; i < 32 * 20 && !clear(); ++i) game.frames(1);
    return clear();
}

TEST_F(RegionsGameGl, TheNorthAndTheWoodsFromTheAirAtMidday) {
    test::Game game;
    ASSERT_TRUE(game.playing());
    auto* clock = game.world().resource_mut<sky::TimeOfDay>();
    clock->time = 0.5f;
    clock->speed = 0.0f;
    const worldgen::IslandLayout& l = *game.world().resource<worldgen::IslandLayout>();
    ASSERT_FALSE(l.tunnels.empty());
    const worldgen::Town* lagom = town_named(l, "Lagom");
    const worldgen::Town* bad = town_named(l, "Bad Dorvel");
    ASSERT_TRUE(lagom && bad);

    // High over the channel below the exit, looking on down to Lagom.
    const glm::vec3 exit = l.tunnels.front().end;
    const glm::vec3 town{lagom->centre.x, lagom->base_height, lagom->centre.y};
    const std::optional<eng::Screenshot> north =
        from_above(game, 0.6f * exit + 0.4f * town + glm::vec3(0.0f, 190.0f, 0.0f), town, "regions_north");
    ASSERT_TRUE(north);
    const Share n = shares(*north);
    EXPECT_GT(n.snowy, 0.25f) << "snow";
    EXPECT_GT(n.grey + n.warm, 0.01f) << "rock and paving";
    EXPECT_LT(n.green, 0.1f) << "no grass in the snow";

    // High behind Bad Dorvel, looking over it on into the forest floor's basin.
    ASSERT_TRUE(l.woods_area);
    const glm::vec3 square{bad->centre.x, bad->base_height, bad->centre.y};
    const glm::vec3 basin{l.woods_area->centre.x, l.woods_area->level - 20.0f, l.woods_area->centre.y};
    const glm::vec3 back = square - 0.3f * (basin - square);
    const std::optional<eng::Screenshot> woods =
        from_above(game, glm::vec3(back.x, square.y + 260.0f, back.z), 0.6f * square + 0.4f * basin, "regions_woods");
    ASSERT_TRUE(woods);
    const Share w = shares(*woods);
    // Pale rock on the slopes, but far less white than the north's snowfield.
    EXPECT_LT(w.snowy, 0.5f * n.snowy) << "the woods are not snowed over";
    EXPECT_GT(w.warm, 0.05f) << "grass and floor in the sun";
    EXPECT_GT(w.green, 0.05f) << "grass";

    // ---- the north in play ----
    eng::World& world = game.world();
    test::Heard<common::Notify> notices;
    const worldgen::Tunnel& bore = l.tunnels.front();
    const glm::vec3 along = glm::normalize(bore.end - bore.start);
    const float length = glm::distance(bore.start, bore.end);
    const glm::quat heading = glm::angleAxis(std::atan2(-along.x, -along.z), glm::vec3(0.0f, 1.0f, 0.0f));
    // Midnight: only the tunnel's own lights show its lining.
    clock->time = 0.0f;
    float s_car = 10.0f;
    const eng::Entity car = game.vehicle(vehicles::VehicleKind::BeigeSedan, bore.start + along * s_car,
                                         bore.start.y, std::atan2(-along.x, -along.z));
    game.frames(2);
    game.drive(car);
    game.each_frame = [&] {
        s_car += 25.0f * test::Game::kFrameSecs;
        if (auto* t = world.get_mut<eng::Transform>(car)) {
            t->translation = bore.start + along * s_car + glm::vec3(0.0f, 0.6f, 0.0f);
            t->rotation = heading;
        }
        if (auto* v = world.get_mut<eng::LinearVelocity>(car)) v->value = along * 25.0f;
        notices.take(world);
    };
    game.draw_world(false);
    game.seconds(4.0f);
    EXPECT_GT(world.resource<sky::SkyTint>()->tunnel, 0.9f) << "the sky dimmed 100 m in";
    std::size_t lit = 0;
    world.query<const north::TunnelLight&, const eng::Visibility&, const eng::PointLight&>().each(
        [&](const north::TunnelLight&, const eng::Visibility& v, const eng::PointLight& p) {
            lit += v.mode != eng::Visibility::Hidden && p.intensity > 0.0f;
        });
    EXPECT_EQ(lit, north::kPooledLights);
    const glm::vec3 here = bore.start + along * s_car;
    game.look(here - along * 9.0f + glm::vec3(0.0f, 2.6f, 0.0f), here + along * 30.0f + glm::vec3(0.0f, 2.0f, 0.0f));
    game.frames(6);
    const std::optional<eng::Screenshot> inside = game.shot("regions_tunnel");
    ASSERT_TRUE(inside);
    const std::optional<glm::vec2> wall = game.pixel_of(here + along * 12.0f + glm::vec3(0.0f, 3.0f, 0.0f) +
                                                        bore.half_width * glm::vec3(-along.z, 0.0f, along.x));
    ASSERT_TRUE(wall);
    const glm::vec3 lining = test::mean_around(*inside, *wall, 3);
    EXPECT_GT(lining.r + lining.g + lining.b, 90.0f) << "the lamps light the lining at midnight";
    // Out past the far portal and back in: no second notice.
    s_car = length + 40.0f;
    game.seconds(0.5f);
    s_car = length - 80.0f;
    game.seconds(0.5f);
    // Parked out past the far portal, where the sky comes back.
    s_car = length + 60.0f;
    game.seconds(1.5f);
    game.each_frame = nullptr;
    EXPECT_FLOAT_EQ(world.resource<sky::SkyTint>()->tunnel, 0.0f);
    notices.take(world);
    EXPECT_EQ(std::count_if(notices.items.begin(), notices.items.end(),
                            [](const common::Notify& n) { return n.text == north::kTunnelNotice; }),
              1);

    // By day: the lettering over the mouth, the gantry beyond the tunnel, the lake, the jump, the horse.
    clock->time = 0.5f;
    game.draw_world(true);
    const glm::vec3 out{-along.x, 0.0f, -along.z};
    const glm::vec3 letters = bore.start + 0.25f * glm::normalize(out) + glm::vec3(0.0f, bore.clear_height + 3.4f, 0.0f);
    game.look(letters + glm::normalize(out) * 16.0f + glm::vec3(0.0f, -1.0f, 0.0f), letters);
    game.frames(6);
    const std::optional<eng::Screenshot> portal = game.shot("regions_portal");
    ASSERT_TRUE(portal);
    const std::optional<glm::vec2> text = game.pixel_of(letters);
    ASSERT_TRUE(text);
    // Dark block letters on pale concrete, however the sun falls on the portal.
    std::vector<int> v = brightness(*portal, *text, 60, 12);
    std::sort(v.begin(), v.end());
    const int bright = v[v.size() * 9 / 10];
    ASSERT_GT(bright, 15);
    const auto ink = std::count_if(v.begin(), v.end(), [&](int b) { return 2 * b < bright; });
    const auto concrete = std::count_if(v.begin(), v.end(), [&](int b) { return 5 * b > 4 * bright; });
    EXPECT_GT(ink, 150) << "dark block letters";
    EXPECT_GT(concrete, 150) << "on the pale portal";

    const std::optional<worldgen::RoadPoint> gantry = north::gantry_spot(l);
    ASSERT_TRUE(gantry);
    const glm::vec3 board = gantry->point + glm::vec3(0.0f, 9.2f, 0.0f);
    game.look(gantry->point - gantry->direction * 30.0f + glm::vec3(0.0f, 5.0f, 0.0f), board);
    game.frames(6);
    const std::optional<eng::Screenshot> sign = game.shot("regions_gantry");
    ASSERT_TRUE(sign);
    const std::optional<glm::vec2> face = game.pixel_of(board + glm::vec3(0.0f, 0.9f, 0.0f));
    ASSERT_TRUE(face);
    const glm::vec3 blue = test::mean_around(*sign, *face, 2);
    EXPECT_GT(blue.b, blue.r + 20.0f) << "THE NORTH on its blue board";

    const std::optional<glm::vec3> hut = named(world, "Ice fishing hut");
    ASSERT_TRUE(hut);
    const float lx = north::lake_x(l.seed);
    const glm::vec3 toward = glm::normalize(glm::vec3(hut->x - lx, 0.0f, hut->z - 250.0f) + glm::vec3(0.001f, 0.0f, 0.0f));
    // From over the middle of the lake, a hut in front and the ice around it.
    game.look(*hut - toward * 14.0f + glm::vec3(0.0f, 7.0f, 0.0f), *hut + glm::vec3(0.0f, 1.0f, 0.0f));
    game.frames(6);
    const std::optional<eng::Screenshot> lake = game.shot("regions_lake");
    ASSERT_TRUE(lake);
    const std::optional<glm::vec2> at_hut = game.pixel_of(*hut + glm::vec3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(at_hut);
    EXPECT_GT(red_pixels(*lake, *at_hut, 60, 60), 600) << "a red hut out on the ice";
    if (const std::optional<north::SkiSlope> slope = north::SKI_SLOPE.copy()) {
        const glm::vec3 top = slope->top;
        glm::vec3 down = slope->bottom - top;
        down.y = 0.0f;
        down = glm::normalize(down);
        const glm::vec3 banner = top + glm::vec3(0.0f, 5.3f, 0.0f);
        game.look(banner - down * 18.0f + glm::vec3(0.0f, 3.0f, 0.0f), banner);
        game.frames(6);
        const std::optional<eng::Screenshot> jump = game.shot("regions_ski_jump");
        ASSERT_TRUE(jump);
        const std::optional<glm::vec2> px = game.pixel_of(banner);
        ASSERT_TRUE(px);
        EXPECT_GT(red_pixels(*jump, *px, 200, 50), 1500) << "the red banner";
    }

    const std::optional<glm::vec3> horse = named(world, "The Very Big Dala Horse");
    ASSERT_TRUE(horse);
    const glm::vec3 from_town = glm::normalize(glm::vec3(horse->x - lagom->centre.x, 0.0f, horse->z - lagom->centre.y));
    // From the square's side, where the streets leave room to stand back.
    game.look(*horse - from_town * 20.0f + glm::vec3(0.0f, 6.0f, 0.0f), *horse + glm::vec3(0.0f, 4.0f, 0.0f));
    game.frames(6);
    const std::optional<eng::Screenshot> dala = game.shot("regions_horse");
    ASSERT_TRUE(dala);
    const std::optional<glm::vec2> body = game.pixel_of(*horse + glm::vec3(0.0f, 4.2f, 0.0f));
    ASSERT_TRUE(body);
    EXPECT_GT(red_pixels(*dala, *body, 80, 80), 3000) << "the red horse";

    // ---- the woods in play ----
    // From a car on a woods road under boughs, the batch farthest from any town: leaves, not
    // sky, over the road ahead.
    std::optional<glm::vec3> boughs;
    float best = -1.0f;
    world.query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
        if (n.text != "Boughs over the road") return;
        float nearest = 1e9f;
        for (const worldgen::Town& town : l.towns)
            nearest = std::min(nearest, glm::distance(glm::vec2(t.translation.x, t.translation.z), town.centre) - town.radius);
        if (nearest > best) {
            best = nearest;
            boughs = t.translation;
        }
    });
    ASSERT_TRUE(boughs);
    std::optional<worldgen::RoadPoint> under;
    for (const worldgen::Road& r : l.roads) {
        if (r.has_pavement) continue;
        const worldgen::RoadDistance d = worldgen::road_nearest(r, boughs->x, boughs->z);
        if (d.d < 0.5f) {
            under = worldgen::road_point_at(r, d.s + 40.0f);
            break;
        }
    }
    ASSERT_TRUE(under);
    const glm::vec3 ahead = glm::normalize(glm::vec3(under->direction.x, 0.0f, under->direction.z));
    game.vehicle(vehicles::VehicleKind::BeigeSedan, under->point, under->point.y, std::atan2(-ahead.x, -ahead.z));
    game.look(under->point - ahead * 7.0f + glm::vec3(0.0f, 2.2f, 0.0f),
              under->point + ahead * 25.0f + glm::vec3(0.0f, 6.0f, 0.0f));
    game.frames(6);
    const std::optional<eng::Screenshot> canopy = game.shot("regions_boughs");
    ASSERT_TRUE(canopy);
    // A band above the car, under the notices: dark or green leaves, not the bright sky.
    int leafy = 0, band = 0;
    for (std::uint32_t y = canopy->height * 36 / 100; y < canopy->height * 48 / 100; ++y)
        for (std::uint32_t x = canopy->width / 5; x < canopy->width * 4 / 5; x += 2) {
            const std::size_t i = (std::size_t(y) * canopy->width + x) * 4;
            const int r = canopy->rgba[i], g = canopy->rgba[i + 1], b = canopy->rgba[i + 2];
            leafy += (r + g + b < 240) || (g > b + 15 && g >= r);
            ++band;
        }
    EXPECT_GT(leafy * 2, band) << "boughs close over the road";

    // The gingerbread house from in front of its door.
    std::optional<eng::Transform> house;
    world.query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
        if (!house && n.text == "Gingerbread house") house = t;
    });
    ASSERT_TRUE(house);
    const glm::vec3 front = house->rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 door = house->translation + front * 2.0f + glm::vec3(0.0f, 1.6f, 0.0f);
    game.look(door + front * 12.0f + glm::vec3(0.0f, 2.0f, 0.0f), door);
    game.frames(6);
    const std::optional<eng::Screenshot> ginger = game.shot("regions_gingerbread");
    ASSERT_TRUE(ginger);
    const std::optional<glm::vec2> wall_px = game.pixel_of(door + glm::vec3(0.0f, 0.6f, 0.0f) - front * 0.1f + house->rotation * glm::vec3(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(wall_px);
    const glm::vec3 gingerbread = test::mean_around(*ginger, *wall_px, 3);
    EXPECT_GT(gingerbread.r, gingerbread.b + 20.0f) << "brown gingerbread walls";

    // A giant toadstool among the ferns.
    std::optional<eng::Transform> giant;
    world.query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
        if (!giant && n.text == "Toadstool" && t.scale.x > 2.0f) giant = t;
    });
    ASSERT_TRUE(giant);
    const glm::vec3 cap = giant->translation + glm::vec3(0.0f, 1.1f * giant->scale.x, 0.0f);
    game.look(cap + glm::vec3(6.0f, 1.5f, 6.0f) * (giant->scale.x / 2.5f), cap);
    game.frames(6);
    const std::optional<eng::Screenshot> stool = game.shot("regions_toadstool");
    ASSERT_TRUE(stool);
    const std::optional<glm::vec2> cap_px = game.pixel_of(cap);
    ASSERT_TRUE(cap_px);
    EXPECT_GT(red_pixels(*stool, *cap_px, 80, 60), 2000) << "the red cap";

    // ---- the woods at play ----
    game.reset();
    // Unseen but for the pictures: a drawn frame costs far more than a step.
    game.draw_world(false);
    test::quiet_progress(world);
    world.resource_mut<economy::Stats>()->money = 100;
    sky::TimeOfDay& day = *world.resource_mut<sky::TimeOfDay>();
    day.speed = 0.0f;
    std::optional<eng::Entity> cuckoo_clock;
    world.query<eng::Entity, const woods::CuckooClock&>().each(
        [&](eng::Entity e, const woods::CuckooClock&) { cuckoo_clock = e; });
    ASSERT_TRUE(cuckoo_clock);
    const eng::Transform clock_pose = *world.get<eng::Transform>(*cuckoo_clock);
    const auto on_clock = [&](glm::vec3 local) { return clock_pose.translation + clock_pose.rotation * local; };
    std::optional<eng::Entity> bird;
    glm::vec3 rest{0.0f};
    world.query<eng::Entity, const woods::ClockPart&>().each([&](eng::Entity e, const woods::ClockPart& p) {
        if (p.kind == woods::ClockPart::Kind::Cuckoo) {
            bird = e;
            rest = p.rest;
        }
    });
    ASSERT_TRUE(bird);
    // 02:59:50, seen from far off, then the camera 22 m before the face and the clock let run.
    game.look(on_clock({0.0f, 300.0f, 300.0f}), clock_pose.translation);
    day.time = (2.0f * 3600.0f + 59.0f * 60.0f + 50.0f) / 86400.0f;
    game.frames(2);
    const glm::vec3 dial = on_clock({0.0f, 11.0f, 1.9f});
    game.look(on_clock({0.0f, 11.0f, 22.0f}), dial);
    game.frames(2);
    test::Heard<common::Notify> strikes;
    test::Heard<common::PlaySfx> calls;
    float furthest = 0.0f;
    game.each_frame = [&] {
        strikes.take(world);
        calls.take(world);
        furthest = std::max(furthest, world.get<eng::Transform>(*bird)->translation.z - rest.z);
    };
    day.speed = 1.0f;
    game.seconds(0.8f);
    day.speed = 0.0f;
    game.seconds(3.2f);
    game.each_frame = nullptr;
    strikes.take(world);
    calls.take(world);
    EXPECT_EQ(std::count_if(strikes.items.begin(), strikes.items.end(),
                            [](const common::Notify& n) {
                                return n.text == "The Very Big Cuckoo Clock strikes 3. KUCKUCK! KUCKUCK! KUCKUCK!";
                            }),
              1);
    const glm::vec3 voice = clock_pose.translation + glm::vec3(0.0f, 16.0f, 0.0f);
    EXPECT_EQ(std::count_if(calls.items.begin(), calls.items.end(),
                            [&](const common::PlaySfx& c) {
                                return c.sound == common::Sfx::Cluck && c.at && glm::distance(*c.at, voice) < 0.01f;
                            }),
              3)
        << "three calls";
    EXPECT_GT(furthest, 1.0f) << "the bird came out";
    EXPECT_TRUE(world.resource<economy::Stats>()->woods & woods::kFirstCuckoo);
    // By day at three: the minute hand up at twelve and the hour hand out to three, dark on the
    // pale dial.
    day.time = 15.0f / 24.0f;
    ASSERT_TRUE(stamps_passed(game)) << "the KUCKUCK! stamps gone from the view";
    game.frames(6);
    const std::optional<eng::Screenshot> clock_shot = game.shot("regions_cuckoo_clock");
    ASSERT_TRUE(clock_shot);
    const auto shade = [&](glm::vec3 local) {
        const std::optional<glm::vec2> px = game.pixel_of(on_clock(local));
        const glm::vec3 c = px ? test::mean_around(*clock_shot, *px, 1) : glm::vec3(0.0f);
        return c.r + c.g + c.b;
    };
    const float pale = shade({-1.2f, 10.0f, 1.93f});
    EXPECT_GT(pale, 300.0f) << "the dial";
    EXPECT_LT(shade({0.0f, 12.2f, 2.0f}), 0.5f * pale) << "the minute hand at twelve";
    EXPECT_LT(shade({0.9f, 11.0f, 2.0f}), 0.5f * pale) << "the hour hand at three";

    // G at the snack bar, two steps before its counter: a frikandel.
    std::optional<eng::Transform> bar;
    world.query<const woods::Snackbar&, const eng::Transform&>().each(
        [&](const woods::Snackbar&, const eng::Transform& t) { bar = t; });
    ASSERT_TRUE(bar);
    const eng::Entity walker = *world.resource<player::PlayerState>()->body;
    world.get_mut<eng::Transform>(walker)->translation =
        bar->translation + bar->rotation * glm::vec3(0.0f, 0.0f, 2.2f) + glm::vec3(0.0f, 1.0f, 0.0f);
    game.seconds(0.5f);
    test::Heard<common::Notify> sold;
    sold.take(world);
    game.each_frame = [&] { sold.take(world); };
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    game.each_frame = nullptr;
    sold.take(world);
    EXPECT_TRUE(sold.any([](const common::Notify& n) { return n.text.rfind("Frikandel speciaal ($3)", 0) == 0; }));
    EXPECT_EQ(world.resource<economy::Stats>()->money, 97);
    EXPECT_TRUE(world.resource<economy::Stats>()->woods & woods::kFirstFrikandel);

    // The campsite from up the lane behind the flagpole: the caravans and the bunting.
    const std::optional<woods::Campsite> site = woods::CAMPSITE.copy();
    ASSERT_TRUE(site);
    const glm::vec2 d1{std::cos(site->facing), std::sin(site->facing)};
    const glm::vec3 centre{site->position.x, worldgen::height_at(l, site->position.x, site->position.y),
                           site->position.y};
    game.look(centre + glm::vec3(-62.0f * d1.x, 24.0f, -62.0f * d1.y), centre);
    ASSERT_TRUE(stamps_passed(game));
    game.frames(6);
    const std::optional<eng::Screenshot> camp = game.shot("regions_campsite");
    ASSERT_TRUE(camp);
    std::size_t caravans = 0, pale_caravans = 0;
    world.query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
        if (n.text != "Caravan") return;
        ++caravans;
        const std::optional<glm::vec2> px = game.pixel_of(t.translation + glm::vec3(0.0f, 2.0f, 0.0f));
        if (!px) return;
        const glm::vec3 c = test::mean_around(*camp, *px, 2);
        pale_caravans += c.r > 150.0f && c.g > 140.0f && c.b > 120.0f;
    });
    EXPECT_GE(caravans, 1u);
    EXPECT_GE(pale_caravans * 2, caravans) << "most caravans show white and cream";
    int orange = 0;
    for (std::uint32_t y = 0; y < camp->height; y += 2)
        for (std::uint32_t x = 0; x < camp->width; x += 2) {
            const std::size_t i = (std::size_t(y) * camp->width + x) * 4;
            const int r = camp->rgba[i], g = camp->rgba[i + 1], b = camp->rgba[i + 2];
            orange += r > 170 && g > 60 && g < 160 && b < 70;
        }
    EXPECT_GT(orange, 40) << "orange pennants and the snack bar's awning";

    // Walking up to a wolf: it turns to the player and makes conversation in a bubble.
    std::optional<eng::Entity> wolf;
    glm::vec2 home{0.0f};
    world.query<eng::Entity, const woods::Wolf&>().each([&](eng::Entity e, const woods::Wolf& w) {
        if (!wolf) {
            wolf = e;
            home = w.home;
        }
    });
    ASSERT_TRUE(wolf) << "seed 1337 has its loop road and its wolves";
    const glm::vec3 wolf_at = world.get<eng::Transform>(*wolf)->translation;
    const glm::vec3 stand{home.x + 6.0f, 0.0f, home.y};
    const glm::vec3 feet{stand.x, game.ground(stand.x, stand.z), stand.z};
    // The camera stands by, since the bubbles show only what is in view.
    game.look(feet + glm::vec3(0.0f, 3.0f, 0.0f) + 7.0f * glm::normalize(feet - wolf_at), wolf_at);
    test::Heard<npc::Say> said;
    bool bubble = false;
    game.each_frame = [&] {
        if (auto* t = world.get_mut<eng::Transform>(walker)) t->translation = feet + glm::vec3(0.0f, 1.0f, 0.0f);
        if (auto* v = world.get_mut<eng::LinearVelocity>(walker)) v->value = glm::vec3(0.0f);
        said.take(world);
        world.query<const npc::Bubble&>().each([&](const npc::Bubble& b) { bubble = bubble || b.speaker == *wolf; });
    };
    game.seconds(2.5f);
    game.each_frame = nullptr;
    EXPECT_TRUE(said.any([&](const npc::Say& s) {
        return s.speaker == *wolf &&
               std::find(woods::kWolfLines.begin(), woods::kWolfLines.end(), s.text) != woods::kWolfLines.end();
    })) << "a polite line";
    EXPECT_TRUE(bubble) << "in a bubble over the wolf";
    const eng::Transform now = *world.get<eng::Transform>(*wolf);
    const glm::vec3 head = now.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec2 to_player = glm::normalize(glm::vec2(feet.x - now.translation.x, feet.z - now.translation.z));
    EXPECT_GT(glm::dot(glm::normalize(glm::vec2(head.x, head.z)), to_player), 0.8f) << "facing the player";
    const glm::vec3 side{-to_player.y, 0.0f, to_player.x};
    const glm::vec3 wolf_mid = now.translation + glm::vec3(0.0f, 0.8f, 0.0f);
    game.look(wolf_mid + 5.0f * side + glm::vec3(0.0f, 1.5f, 0.0f), wolf_mid);
    game.frames(6);
    const std::optional<eng::Screenshot> polite = game.shot("regions_wolf");
    ASSERT_TRUE(polite);
    const std::optional<glm::vec2> fur_px = game.pixel_of(wolf_mid);
    ASSERT_TRUE(fur_px);
    const glm::vec3 fur = test::mean_around(*polite, *fur_px, 2);
    EXPECT_LT(std::abs(fur.r - fur.b), 30.0f) << "grey fur";

    // A car driven through a leaf pile bursts it.
    std::optional<std::pair<eng::Entity, glm::vec3>> pile;
    world.query<eng::Entity, const woods::LeafPile&, const eng::Transform&>().each(
        [&](eng::Entity e, const woods::LeafPile& p, const eng::Transform& t) {
            if (!pile && p.cooldown <= 0.0f) pile = {e, t.translation};
        });
    ASSERT_TRUE(pile);
    const std::uint32_t leaves_before = world.resource<economy::Stats>()->leaves;
    float x_car = -20.0f;
    const eng::Entity kicker = game.vehicle(vehicles::VehicleKind::BeigeSedan, pile->second + glm::vec3(x_car, 0.0f, 0.0f),
                                            pile->second.y, std::atan2(-1.0f, 0.0f));
    game.frames(2);
    game.drive(kicker);
    game.each_frame = [&] {
        x_car += 12.0f * test::Game::kFrameSecs;
        if (auto* t = world.get_mut<eng::Transform>(kicker)) t->translation = pile->second + glm::vec3(x_car, 0.6f, 0.0f);
        if (auto* v = world.get_mut<eng::LinearVelocity>(kicker)) v->value = glm::vec3(12.0f, 0.0f, 0.0f);
    };
    game.seconds(2.5f);
    game.each_frame = nullptr;
    game.draw_world(true);
    EXPECT_GE(world.resource<economy::Stats>()->leaves, leaves_before + 1) << "LEAVES!";
    EXPECT_EQ(world.get<eng::Visibility>(pile->first)->mode, eng::Visibility::Hidden) << "the pile is gone for now";
}

}  // namespace
