// The world events in the whole game: the first event of play is the meteor, which falls
// burning, blows up and leaves a glowing rock whose goo can be punched out; F5 starts another
// event with its headline; a free crate parachutes in, shows its golden beam once down and
// stamps a reward when touched; a saucer hovers and a tornado's funnel stands on the land.
// The countdowns are brought near their end rather than played through. With QUILL_SHOT_DIR
// set the pictures are kept there: events_meteor.png, events_crate_falling.png,
// events_crate_beam.png, events_ufo.png and events_tornado.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs/name.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "events/events.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/hud_game.h"
#include "support/picture.h"
#include "tasks/tasks.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace {

template <typename T>
std::vector<eng::Entity> all(eng::World& w) {
    std::vector<eng::Entity> out;
    w.query<eng::Entity, const T&>().each([&](eng::Entity e, const T&) { out.push_back(e); });
    return out;
}

using test::heard;

// Whether `what` shows round `at`: a picture with it against one with it hidden.
float seen_difference(test::Game& game, eng::Entity what, glm::vec3 at, std::string_view name, int half = 40) {
    eng::World& w = game.world();
    game.frames(2);
    const std::optional<eng::Screenshot> with = game.shot(name);
    const std::optional<glm::vec2> p = game.pixel_of(at);
    if (!with || !p) return 0.0f;
    eng::Visibility* shown = w.get_mut<eng::Visibility>(what);
    if (!shown) return 0.0f;
    const eng::Visibility::Mode before = shown->mode;
    shown->mode = eng::Visibility::Hidden;
    const std::optional<eng::Screenshot> without = game.shot(std::string(name) + "_hidden");
    w.get_mut<eng::Visibility>(what)->mode = before;
    return without ? test::mean_difference(*with, *without, *p, half) : 0.0f;
}

// A point `distance` m from `at` with no building lot on the way to it: the free crate comes
// down where the clock drops it, and any change to the frames before moves it.
glm::vec3 crate_view_side(const worldgen::IslandLayout& layout, glm::vec3 at, float distance) {
    const auto in_a_lot = [&](glm::vec2 p) {
        for (const worldgen::Lot& lot : layout.lots) {
            const glm::vec2 d = p - lot.centre;
            const float c = std::cos(lot.angle), s = std::sin(lot.angle);
            const glm::vec2 local(c * d.x + s * d.y, -s * d.x + c * d.y);
            if (std::abs(local.x) < lot.size.x * 0.5f + 2.0f && std::abs(local.y) < lot.size.y * 0.5f + 2.0f)
                return true;
        }
        return false;
    };
    for (int i = 0; i < 16; ++i) {
        const float a = 3.14159265f / 8.0f * float(i);
        const glm::vec2 dir(std::sin(a), std::cos(a));
        bool clear = true;
        for (float t = 3.0f; t <= distance && clear; t += 1.0f) clear = !in_a_lot(glm::vec2(at.x, at.z) + t * dir);
        if (clear) return at + glm::vec3(dir.x, 0.0f, dir.y) * distance;
    }
    return at + glm::vec3(0.0f, 0.0f, distance);
}

// The events held off again, whatever a test left running.
void hold_events(eng::World& w) {
    w.resource_mut<events::EventDirector>()->countdown = std::numeric_limits<float>::max();
    w.resource_mut<events::MysterySchedule>()->countdown = std::numeric_limits<float>::max();
}

// Puts the island back when a test ends, however it ends: the events held off, their timers
// and what they changed undone, and what they spawned gone.
struct Cleanup {
    eng::World& w;
    ~Cleanup() {
        hold_events(w);
        events::EventDirector& d = *w.resource_mut<events::EventDirector>();
        d.gravity_timer = d.sun_timer = d.tint_timer = d.rain_timer = d.fog_timer = 0.0f;
        w.resource_mut<eng::Gravity>()->value = glm::vec3(0.0f, -9.81f, 0.0f);
        w.resource_mut<sky::SkyTint>()->target = 0.0f;
        sky::Weather& weather = *w.resource_mut<sky::Weather>();
        weather.rain_target = weather.fog_target = 0.0f;
        std::vector<eng::Entity> gone;
        for (eng::Entity e : all<events::Meteor>(w)) gone.push_back(e);
        for (eng::Entity e : all<events::MysteryCrate>(w)) gone.push_back(e);
        for (eng::Entity e : all<events::Ufo>(w)) gone.push_back(e);
        for (eng::Entity e : all<events::Tornado>(w)) gone.push_back(e);
        for (eng::Entity e : all<events::BigBall>(w)) gone.push_back(e);
        w.query<eng::Entity, const voxel::VoxelBody&>().each([&](eng::Entity e, const voxel::VoxelBody& b) {
            if (b.name == "Meteor") gone.push_back(e);
        });
        for (eng::Entity e : gone)
            if (w.alive(e)) w.despawn(e);
    }
};

}  // namespace

TEST_F(HudGameGl, TheFirstEventIsAMeteorThatLeavesARockOfGooAndF5StartsAnother) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    test::quiet_progress(w);
    const Cleanup cleanup{w};
    game.draw_world(false);
    test::Heard<common::Notify> notices;
    test::Heard<common::Explosion> blasts;
    game.each_frame = [&] {
        notices.take(w);
        blasts.take(w);
    };
    // No event handled yet, as when play begins, whatever the suite's tests before started;
    // and the last moment of the first 55 s.
    events::EventDirector& director = *w.resource_mut<events::EventDirector>();
    director.started = 0;
    director.last_kind = 255;
    director.countdown = 0.05f;
    game.frames(3);
    hold_events(w);
    const std::vector<eng::Entity> meteors = all<events::Meteor>(w);
    ASSERT_EQ(meteors.size(), 1u) << "the first event of play is the meteor";
    EXPECT_TRUE(notices.any([](const common::Notify& n) {
        return n.kind == 0 && n.text.rfind("METEOR IMPACT DETECTED - ", 0) == 0 && n.text.ends_with(" KM");
    }));
    const events::Meteor m = *w.get<events::Meteor>(meteors[0]);

    // In flight, burning: looked at from beside its path.
    game.seconds(2.0f);
    const glm::vec3 at = w.get<eng::GlobalTransform>(meteors[0])->translation();
    const glm::vec3 side = glm::normalize(glm::cross(m.velocity, glm::vec3(0.0f, 1.0f, 0.0f)));
    game.look(at + 60.0f * side, at);
    // Held still for its picture.
    w.get_mut<events::Meteor>(meteors[0])->velocity = glm::vec3(0.0f);
    EXPECT_GT(seen_difference(game, meteors[0], at, "events_meteor", 25), 0.08f) << "the meteor glows in the sky";
    w.get_mut<events::Meteor>(meteors[0])->velocity = m.velocity;
    game.look(game.player_position() + glm::vec3(0.0f, 30.0f, 40.0f), game.player_position());

    // Down: the blast, the notice and the rock with its green light.
    for (int i = 0; i < 32 * 8 && w.alive(meteors[0]); ++i) game.frames(1);
    game.frames(2);
    EXPECT_FALSE(w.alive(meteors[0]));
    EXPECT_TRUE(blasts.any([&](const common::Explosion& e) { return e.radius == 24.0f && e.crater; }));
    EXPECT_TRUE(heard(notices, "The meteor has landed. The crater is now a tourist attraction."));
    std::optional<eng::Entity> rock;
    w.query<eng::Entity, const voxel::VoxelBody&>().each([&](eng::Entity e, const voxel::VoxelBody& b) {
        if (b.name == "Meteor" && b.kind == 1) rock = e;
    });
    ASSERT_TRUE(rock) << "a rock is left in the crater";
    const auto* children = w.get<eng::Children>(*rock);
    ASSERT_TRUE(children);
    EXPECT_TRUE(std::any_of(children->list.begin(), children->list.end(), [&](eng::Entity c) { return w.has<eng::PointLight>(c); }));

    // Punched at its core: alien goo.
    const std::uint32_t goo = w.resource<economy::Stats>()->resources[4];
    const glm::vec3 core = w.get<eng::GlobalTransform>(*rock)->translation();
    game.send(common::Punch{*rock, core, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f), 1000.0f});
    game.frames(3);
    EXPECT_GT(w.resource<economy::Stats>()->resources[4], goo);

    // F5: another event, never the meteor again, with its headline when it has one.
    const events::EventDirector before = *w.resource<events::EventDirector>();
    notices.items.clear();
    game.tap(eng::KeyCode::F5);
    game.frames(2);
    const events::EventDirector& after = *w.resource<events::EventDirector>();
    EXPECT_EQ(after.started, before.started + 1);
    EXPECT_NE(after.last_kind, 0);
    const std::uint8_t k = after.last_kind;
    if (k != 10 && k != 12 && k != 15) {
        EXPECT_TRUE(notices.any([](const common::Notify& n) { return n.kind == 0; })) << int(k);
    }
}

TEST_F(HudGameGl, AFreeCrateParachutesInShowsItsBeamOnceDownAndStampsItsReward) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    test::quiet_progress(w);
    const Cleanup cleanup{w};
    game.draw_world(false);
    test::Heard<common::Notify> notices;
    test::Heard<feedback::Stamp> stamps;
    game.each_frame = [&] {
        notices.take(w);
        stamps.take(w);
    };
    w.resource_mut<events::MysterySchedule>()->countdown = 0.05f;
    game.frames(3);
    hold_events(w);
    EXPECT_TRUE(heard(notices, "A MYSTERY CRATE IS FALLING FROM THE SKY"));
    const std::vector<eng::Entity> crates = all<events::MysteryCrate>(w);
    ASSERT_EQ(crates.size(), 1u);
    const eng::Entity crate = crates[0];

    // Under its parachute, a few seconds down.
    game.seconds(3.0f);
    const events::MysteryCrate falling = *w.get<events::MysteryCrate>(crate);
    ASSERT_TRUE(falling.parachute);
    EXPECT_FALSE(falling.landed);
    const glm::vec3 high = w.get<eng::GlobalTransform>(crate)->translation();
    game.look(high + glm::vec3(0.0f, 2.0f, 22.0f), high + glm::vec3(0.0f, 3.0f, 0.0f));
    EXPECT_GT(seen_difference(game, *falling.parachute, high + glm::vec3(0.0f, 6.0f, 0.0f), "events_crate_falling"),
              0.05f)
        << "the canopy over the crate";

    // Down, at rest: the parachute gone, the beam up.
    for (int i = 0; i < 32 * 30 && !w.get<events::MysteryCrate>(crate)->landed; ++i) game.frames(1);
    const events::MysteryCrate down = *w.get<events::MysteryCrate>(crate);
    ASSERT_TRUE(down.landed);
    EXPECT_FALSE(w.alive(*falling.parachute));
    ASSERT_TRUE(down.beam);
    const glm::vec3 ground = w.get<eng::GlobalTransform>(crate)->translation();
    EXPECT_LT(ground.y, high.y - 20.0f);
    game.look(crate_view_side(*w.resource<worldgen::IslandLayout>(), ground, 30.0f) + glm::vec3(0.0f, 8.0f, 0.0f),
              ground + glm::vec3(0.0f, 12.0f, 0.0f));
    // The task list's own white beam stands in the same column, and gold added to white stays
    // white: out of this picture (the task list shows it again every frame).
    game.each_frame = [&] {
        notices.take(w);
        stamps.take(w);
        w.query<eng::Visibility&, eng::With<tasks::Beam>>().each([](eng::Visibility& v) { v.mode = eng::Visibility::Hidden; });
    };
    // Brightest at its foot, where it rises out of the crate's lid: gold, where the roofs and the
    // sky behind are white, grey or blue. (It cannot be hidden for a second picture: the crate
    // shows it again every frame.)
    EXPECT_EQ(w.get<eng::Visibility>(*down.beam)->mode, eng::Visibility::Inherited);
    game.frames(2);
    const std::optional<eng::Screenshot> lit = game.shot("events_crate_beam");
    ASSERT_TRUE(lit);
    // Read at a few heights up its foot: a walker or a car passing between it and the camera
    // covers one of them.
    float gold = -1.0f;
    for (const float up : {3.0f, 4.0f, 5.0f, 6.5f}) {
        const std::optional<glm::vec2> foot = game.pixel_of(ground + glm::vec3(0.0f, up, 0.0f));
        ASSERT_TRUE(foot);
        const glm::ivec2 f(*foot);
        const glm::vec3 in = test::mean_colour(*lit, f - glm::ivec2(3), f + glm::ivec2(3));
        gold = std::max(gold, in.r - in.b);
    }
    EXPECT_GT(gold, 0.12f) << "the golden beam stands over it";

    // Touched: a stamp, a hint and the crate's task done.
    const player::PlayerState& state = *w.resource<player::PlayerState>();
    ASSERT_TRUE(state.body);
    w.get_mut<eng::Position>(*state.body)->value = ground + glm::vec3(1.5f, 0.5f, 0.0f);
    w.get_mut<eng::LinearVelocity>(*state.body)->value = glm::vec3(0.0f);
    for (int i = 0; i < 16 && !w.get<events::MysteryCrate>(crate)->opened; ++i) game.frames(1);
    EXPECT_TRUE(w.get<events::MysteryCrate>(crate)->opened);
    game.frames(2);
    EXPECT_EQ(stamps.items.size(), 1u);
    EXPECT_TRUE(notices.any([](const common::Notify& n) { return n.text.rfind("Mystery crate: ", 0) == 0; }));
}

TEST_F(HudGameGl, ASaucerHoversAndATornadoStandsOnTheLand) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    test::quiet_progress(w);
    const Cleanup cleanup{w};
    game.draw_world(false);
    game.send(events::TriggerEvent{2});
    game.frames(2);
    const std::vector<eng::Entity> saucers = all<events::Ufo>(w);
    ASSERT_EQ(saucers.size(), 1u);
    // Come down to its hover height at once.
    events::Ufo& ufo = *w.get_mut<events::Ufo>(saucers[0]);
    ufo.age = 6.0f;
    w.get_mut<eng::Transform>(saucers[0])->translation = ufo.centre;
    game.frames(2);
    const glm::vec3 hover = w.get<eng::GlobalTransform>(saucers[0])->translation();
    game.look(hover + glm::vec3(0.0f, -8.0f, 55.0f), hover);
    EXPECT_GT(seen_difference(game, saucers[0], hover, "events_ufo"), 0.1f) << "the saucer over the spot";
    EXPECT_NEAR(w.resource<sky::SkyTint>()->target, 0.55f, 1e-6f);

    game.send(events::TriggerEvent{3});
    game.frames(2);
    const std::vector<eng::Entity> funnels = all<events::Tornado>(w);
    ASSERT_EQ(funnels.size(), 1u);
    const glm::vec3 base = w.get<eng::GlobalTransform>(funnels[0])->translation();
    EXPECT_NEAR(glm::distance(glm::vec2(base.x, base.z),
                              glm::vec2(game.player_position().x, game.player_position().z)),
                180.0f, 3.0f);
    const glm::vec3 mid = base + glm::vec3(0.0f, 25.0f, 0.0f);
    game.look(mid + glm::vec3(0.0f, 5.0f, 110.0f), mid);
    EXPECT_GT(seen_difference(game, funnels[0], mid, "events_tornado"), 0.05f) << "the grey funnel";
}
