// The woods' systems in play, each in a small app of its own: the clock's strikes and hands, the
// wolves' manners, the convoy's countdown, the vendors, the leaf piles, the ambience and the
// firsts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "sky/sky.h"
#include "support/app.h"
#include "voxel/voxel.h"
#include "woods/systems.h"
#include "woods/woods.h"
#include "worldgen/queries.h"

namespace {

using namespace std::chrono_literals;

constexpr float kPi = 3.14159265f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

eng::GlobalTransform placed(glm::vec3 at, glm::quat turn = {1.0f, 0.0f, 0.0f, 0.0f}) {
    return eng::GlobalTransform{eng::Transform{at, turn, glm::vec3{1.0f}}.matrix()};
}

void move_to(eng::World& w, eng::Entity e, glm::vec3 at) { *w.get_mut<eng::GlobalTransform>(e) = placed(at); }

// The woods' ellipse round (6200, 0), radius 300, and two tunnels, the second ending at (5300, 0, 0).
worldgen::IslandLayout play_world() {
    worldgen::IslandLayout l;
    l.seed = 1337;
    l.woods_area = worldgen::WoodsArea{{6200.0f, 0.0f}, {300.0f, 300.0f}, 0.0f};
    l.tunnels.push_back(worldgen::Tunnel{{3000.0f, 0.0f, 2000.0f}, {3200.0f, 0.0f, 2000.0f}, 5.5f, 7.6f});
    l.tunnels.push_back(worldgen::Tunnel{{5000.0f, 0.0f, 0.0f}, {5300.0f, 0.0f, 0.0f}, 5.5f, 7.6f});
    return l;
}

worldgen::Road road_through(std::vector<glm::vec3> points, float half_width = 4.0f, std::uint8_t pavement = 0) {
    worldgen::Road r;
    r.points = std::move(points);
    float s = 0.0f;
    for (std::size_t i = 0; i < r.points.size(); ++i) {
        if (i > 0) s += glm::distance(r.points[i - 1], r.points[i]);
        r.lengths.push_back(s);
    }
    r.half_width = half_width;
    r.has_pavement = pavement;
    return r;
}

// ---- the clock ---------------------------------------------------------------------------

TEST(WoodsClock, HoursCountsAndTheWrittenStrike) {
    struct Hour {
        float hours;
        std::int32_t hour;
        std::uint32_t count;
    };
    for (const Hour& h : {Hour{0.5f, 0, 12}, Hour{3.99f, 3, 3}, Hour{12.0f, 12, 12}, Hour{15.2f, 15, 3},
                          Hour{-0.5f, -1, 11}, Hour{kNaN, 0, 12}, Hour{1e20f, std::numeric_limits<std::int32_t>::max(), 7},
                          Hour{-1e20f, std::numeric_limits<std::int32_t>::min(), 4}}) {
        EXPECT_EQ(woods::clock_hour(h.hours), h.hour) << h.hours;
        EXPECT_EQ(woods::strike_count(woods::clock_hour(h.hours)), h.count) << h.hours;
    }
    EXPECT_EQ(woods::strike_notice(3), "The Very Big Cuckoo Clock strikes 3. KUCKUCK! KUCKUCK! KUCKUCK!");
    EXPECT_EQ(woods::strike_notice(4), "The Very Big Cuckoo Clock strikes 4. KUCKUCK! KUCKUCK! KUCKUCK! KUCKUCK!");
    EXPECT_EQ(woods::strike_notice(5),
              "The Very Big Cuckoo Clock strikes 5. KUCKUCK! KUCKUCK! KUCKUCK! KUCKUCK! (and so on)");
    EXPECT_EQ(woods::strike_notice(12),
              "The Very Big Cuckoo Clock strikes 12. KUCKUCK! KUCKUCK! KUCKUCK! KUCKUCK! (and so on)");
}

// The clock at (6000, 0, 0) with its four parts, a camera and 0.1 s frames.
struct ClockApp {
    test::HeadlessApp app{100ms};
    eng::Entity clock, camera, hour_hand, minute_hand, pendulum, bird;
    const glm::vec3 rest{0.0f, 16.5f, 1.2f};

    ClockApp() {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>().insert_resource(sky::TimeOfDay{});
        app.collect<common::Notify>().collect<common::PlaySfx>().collect<feedback::Stamp>();
        app.add_systems(eng::Update, eng::systems<woods::run_cuckoo_clock>());
        clock = app.world().spawn(woods::CuckooClock{}, placed({6000.0f, 0.0f, 0.0f}));
        camera = app.world().spawn(common::MainCamera{}, placed({6000.0f, 5.0f, 40.0f}));
        auto part = [&](woods::ClockPart::Kind kind) {
            return app.world().spawn(woods::ClockPart{kind, rest}, eng::Transform::from_translation(rest));
        };
        hour_hand = part(woods::ClockPart::Kind::HourHand);
        minute_hand = part(woods::ClockPart::Kind::MinuteHand);
        pendulum = part(woods::ClockPart::Kind::Pendulum);
        bird = part(woods::ClockPart::Kind::Cuckoo);
    }
    void at_hours(float hours) { app.world().resource_mut<sky::TimeOfDay>()->time = hours / 24.0f; }
    std::vector<common::Notify>& notices() { return app.collected<common::Notify>(); }
    std::size_t calls() { return app.collected<common::PlaySfx>().size(); }
    float bird_out() { return app.world().get<eng::Transform>(bird)->translation.z - rest.z; }
};

TEST(WoodsClock, StrikesOnTheHourOncePerHourStruck) {
    struct Case {
        float before, after;
        std::uint32_t count;
    };
    for (const Case& c : {Case{2.99f, 3.0f, 3}, Case{23.99f, 0.01f, 12}, Case{3.9f, 4.0f, 4}, Case{4.99f, 5.0f, 5},
                          Case{11.99f, 12.0f, 12}, Case{5.5f, 2.5f, 2}}) {
        ClockApp a;
        a.at_hours(c.before);
        a.app.frames(3);
        EXPECT_TRUE(a.notices().empty()) << "the first hour seen is only recorded";
        a.at_hours(c.after);
        float furthest = 0.0f;
        for (int i = 0; i < 160; ++i) {
            a.app.frames(1);
            furthest = std::max(furthest, a.bird_out());
        }
        ASSERT_EQ(a.notices().size(), 1u) << c.after;
        EXPECT_EQ(a.notices()[0].text, woods::strike_notice(c.count));
        EXPECT_EQ(a.notices()[0].kind, 2u);
        ASSERT_EQ(a.app.collected<feedback::Stamp>().size(), 1u);
        EXPECT_EQ(a.app.collected<feedback::Stamp>()[0].text, "KUCKUCK!");
        EXPECT_EQ(a.calls(), c.count) << "one call a pop, at " << c.after;
        for (const common::PlaySfx& s : a.app.collected<common::PlaySfx>()) {
            EXPECT_EQ(s.sound, common::Sfx::Cluck);
            EXPECT_EQ(*s.at, glm::vec3(6000.0f, 16.0f, 0.0f));
        }
        EXPECT_GT(furthest, 1.3f) << "the bird comes out";
        EXPECT_LE(furthest, 1.4f + 1e-5f);
        EXPECT_FLOAT_EQ(a.bird_out(), 0.0f) << "and goes back in";
        EXPECT_TRUE(a.app.world().resource<economy::Stats>()->woods & woods::kFirstCuckoo);
    }
}

TEST(WoodsClock, TwelvePopsLast14Point4Seconds) {
    ClockApp a;
    a.at_hours(11.5f);
    a.app.frames(1);
    a.at_hours(12.0f);
    a.app.frames(1);
    a.app.frames(142);
    EXPECT_GT(a.bird_out(), 0.0f) << "still popping at 14.3 s";
    a.app.frames(2);
    EXPECT_FLOAT_EQ(a.bird_out(), 0.0f);
    EXPECT_EQ(a.calls(), 12u);
}

TEST(WoodsClock, AnHourTurnedOutOfEarshotIsNeverStruck) {
    ClockApp a;
    a.at_hours(6.5f);
    a.app.frames(1);
    move_to(a.app.world(), a.camera, {6000.0f, 5.0f, 160.0f});
    a.at_hours(7.2f);
    a.app.frames(2);
    move_to(a.app.world(), a.camera, {6000.0f, 5.0f, 20.0f});
    a.app.frames(5);
    EXPECT_TRUE(a.notices().empty()) << "160 m is out of earshot, and arriving later strikes nothing";
    a.at_hours(10.1f);
    a.app.frames(2);
    ASSERT_EQ(a.notices().size(), 1u) << "three hours on, one strike";
    EXPECT_EQ(a.notices()[0].text, woods::strike_notice(10));
}

TEST(WoodsClock, WithoutACameraTheHandsTurnButNothingStrikes) {
    ClockApp a;
    a.app.world().despawn(a.camera);
    a.at_hours(1.5f);
    a.app.frames(1);
    const glm::quat hour = a.app.world().get<eng::Transform>(a.hour_hand)->rotation;
    a.at_hours(4.75f);
    a.app.frames(30);
    EXPECT_TRUE(a.notices().empty());
    EXPECT_EQ(a.calls(), 0u);
    const glm::vec3 up = a.app.world().get<eng::Transform>(a.hour_hand)->rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    EXPECT_NE(a.app.world().get<eng::Transform>(a.hour_hand)->rotation, hour);
    EXPECT_NEAR(std::atan2(up.x, up.y), 4.75f / 12.0f * 2.0f * kPi, 1e-4f)
        << "clockwise as seen from the front, from twelve at the top";
    const glm::vec3 minute = a.app.world().get<eng::Transform>(a.minute_hand)->rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(minute.x, -1.0f, 1e-4f) << "a quarter to: the minute hand points to nine";
    EXPECT_NEAR(minute.y, 0.0f, 1e-4f);
    EXPECT_NEAR(std::abs(a.app.world().get<eng::Transform>(a.pendulum)->rotation.z), 0.0f, 0.16f);

    // A second clock: which is the clock is unclear, so nothing moves.
    a.app.world().spawn(woods::CuckooClock{}, placed({7000.0f, 0.0f, 0.0f}));
    const glm::quat before = a.app.world().get<eng::Transform>(a.hour_hand)->rotation;
    a.at_hours(8.0f);
    a.app.frames(2);
    EXPECT_EQ(a.app.world().get<eng::Transform>(a.hour_hand)->rotation, before);
}

// ---- the wolves --------------------------------------------------------------------------

TEST(WoodsWolves, TheTurnIsTheShortWayRoundAndNeverSpins) {
    struct Case {
        float heading, yaw, turn;
    };
    for (const Case& c : {Case{0.5f, 0.0f, 0.5f}, Case{3.5f, 0.0f, 3.5f - 2.0f * kPi}, Case{-3.5f, 0.0f, 2.0f * kPi - 3.5f},
                          Case{0.1f, 6.2f, 0.1f + 2.0f * kPi - 6.2f}, Case{kNaN, 0.0f, 0.0f},
                          Case{std::numeric_limits<float>::infinity(), 1.0f, 0.0f}}) {
        EXPECT_NEAR(woods::heading_difference(c.heading, c.yaw), c.turn, 1e-4f) << c.heading << " from " << c.yaw;
    }
    const float huge = woods::heading_difference(3e38f, -3e38f);
    EXPECT_TRUE(std::isfinite(huge));
    EXPECT_LE(std::abs(huge), kPi);
}

TEST(WoodsWolves, TheLoopRoadIsTheFirstClosedUnpavedRoadInTheWoods) {
    const std::vector<glm::vec3> ring{{6000.0f, 5.0f, 0.0f}, {6100.0f, 5.0f, 0.0f}, {6100.0f, 5.0f, 100.0f},
                                      {6000.0f, 5.0f, 0.0f}};
    auto with_end = [&](glm::vec3 last) {
        std::vector<glm::vec3> p = ring;
        p.back() = last;
        return p;
    };
    struct Case {
        const char* what;
        worldgen::Road road;
        bool wolves;
    };
    const std::vector<Case> cases{
        {"closed", road_through(ring), true},
        {"ends a millimetre apart", road_through(with_end({6000.0f, 5.001f, 0.0f})), false},
        {"paved", road_through(ring, 4.0f, 1), false},
        {"two points", road_through({{6000.0f, 5.0f, 0.0f}, {6000.0f, 5.0f, 0.0f}}), false},
        {"reaching west of the woods", road_through({{5100.0f, 5.0f, 0.0f}, {6100.0f, 5.0f, 0.0f},
                                                     {6100.0f, 5.0f, 100.0f}, {5100.0f, 5.0f, 0.0f}}),
         false},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout l = play_world();
        l.roads.push_back(road_through({{5200.0f, 0.0f, 0.0f}, {5900.0f, 0.0f, 0.0f}}));
        l.roads.push_back(c.road);
        EXPECT_EQ(woods::wolf_road(l).has_value(), c.wolves) << c.what;
        if (c.wolves) {
            EXPECT_EQ(*woods::wolf_road(l), 1u) << c.what;
        }
    }
}

struct WolfApp {
    test::HeadlessApp app{100ms};
    WolfApp() {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<npc::Say>();
        app.collect<npc::Say>();
        app.init_resource<eng::Assets<eng::Mesh>>().insert_resource(props::PropAssets{});
        app.init_resource<player::PlayerState>();
    }
    std::vector<std::pair<eng::Entity, woods::Wolf>> wolves() {
        std::vector<std::pair<eng::Entity, woods::Wolf>> out;
        app.world().query<eng::Entity, const woods::Wolf&>().each(
            [&](eng::Entity e, const woods::Wolf& w) { out.emplace_back(e, w); });
        return out;
    }
};

TEST(WoodsWolves, TwoWolvesBesideTheLoopOnceARunAndNoneWithoutIt) {
    const worldgen::Road loop = road_through({{6000.0f, 0.0f, 0.0f}, {6200.0f, 0.0f, 0.0f}, {6200.0f, 0.0f, 200.0f},
                                              {6000.0f, 0.0f, 200.0f}, {6000.0f, 0.0f, 0.0f}},
                                             5.0f);
    WolfApp w;
    worldgen::IslandLayout l = play_world();
    l.roads.push_back(loop);
    w.app.insert_resource(l);
    w.app.add_systems(eng::Update, eng::systems<woods::spawn_wolves>());
    w.app.frames(3);
    const auto wolves = w.wolves();
    ASSERT_EQ(wolves.size(), 2u) << "once a run";
    const std::array<float, 2> spots{0.33f * 800.0f, 0.7f * 800.0f};
    for (std::size_t i = 0; i < 2; ++i) {
        const woods::Wolf& wolf = wolves[i].second;
        EXPECT_EQ(wolf.line, i == 0 ? 3u : 7u);
        EXPECT_FLOAT_EQ(wolf.timer, 2.0f);
        const worldgen::RoadPoint at = worldgen::road_point_at(loop, spots[i]);
        EXPECT_NEAR(glm::distance(wolf.home, glm::vec2(at.point.x, at.point.z)), 10.0f, 1e-3f) << "5 m past the edge";
        const eng::Transform& t = *w.app.world().get<eng::Transform>(wolves[i].first);
        const glm::vec3 head = t.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
        const glm::vec2 to_road = glm::normalize(glm::vec2(at.point.x, at.point.z) - wolf.home);
        EXPECT_GT(glm::dot(glm::vec2(head.x, head.z), to_road), 0.999f) << "the head turned to the road";
        EXPECT_FLOAT_EQ(t.translation.y, 0.1f);
        EXPECT_EQ(w.app.world().get<common::Grabbable>(wolves[i].first)->name, "Wolf");
        EXPECT_FLOAT_EQ(w.app.world().get<eng::Mass>(wolves[i].first)->value, 60.0f);
        EXPECT_EQ(w.app.world().get<eng::CollisionLayers>(wolves[i].first)->memberships, 0x10u);
    }

    WolfApp none;
    none.app.insert_resource(play_world());
    none.app.add_systems(eng::Update, eng::systems<woods::spawn_wolves>());
    none.app.frames(1);
    none.app.world().resource_mut<worldgen::IslandLayout>()->roads.push_back(loop);
    none.app.frames(2);
    EXPECT_TRUE(none.wolves().empty()) << "no loop at the first look, and no second look";
}

// One wolf at home at (6000, 0, 0) facing +Z (its head to -Z), and the player's body.
struct SteerApp : WolfApp {
    eng::Entity wolf, body;
    SteerApp(glm::vec3 player_at, glm::vec3 player_velocity, glm::vec3 wolf_at = {6000.0f, 0.0f, 0.0f},
             glm::quat wolf_turn = {1.0f, 0.0f, 0.0f, 0.0f}) {
        app.add_systems(eng::Update, eng::systems<woods::steer_wolves>());
        wolf = app.world().spawn(woods::Wolf{{6000.0f, 0.0f}, 3, 0.0f, 2.0f, false},
                                 eng::Transform{wolf_at, wolf_turn, glm::vec3{1.0f}}, eng::LinearVelocity{},
                                 eng::AngularVelocity{});
        body = app.world().spawn(placed(player_at), eng::LinearVelocity{player_velocity});
        app.world().resource_mut<player::PlayerState>()->body = body;
    }
    const woods::Wolf& state() { return *app.world().get<woods::Wolf>(wolf); }
    glm::vec3 velocity() { return app.world().get<eng::LinearVelocity>(wolf)->value; }
    std::vector<npc::Say>& says() { return app.collected<npc::Say>(); }
};

TEST(WoodsWolves, ASlowPlayerIsFacedApproachedAndSpokenTo) {
    struct Case {
        const char* what;
        glm::vec3 player, player_velocity, wolf;
        std::size_t lines;       // in 20 s
        float speed;             // the wolf's, eased to
        bool faces_player;
    };
    for (const Case& c : {
             Case{"walking up, 6 m off", {6006.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {6000.0f, 0.0f, 0.0f}, 3, 2.2f, true},
             Case{"standing close", {6000.0f, 0.0f, 3.0f}, {}, {6000.0f, 0.0f, 0.0f}, 3, 0.0f, true},
             Case{"too far to chat", {6012.0f, 0.0f, 0.0f}, {}, {6000.0f, 0.0f, 0.0f}, 0, 2.2f, true},
             Case{"racing past", {6006.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {6000.0f, 0.0f, 0.0f}, 0, 0.0f, false},
             Case{"racing past a wolf away from home", {6006.0f, 0.0f, 10.0f}, {30.0f, 0.0f, 0.0f},
                  {6000.0f, 0.0f, 10.0f}, 0, 1.2f, false},
             Case{"within 3 m of home", {6900.0f, 0.0f, 0.0f}, {}, {6000.0f, 0.0f, 2.9f}, 0, 0.0f, false},
         }) {
        SteerApp s(c.player, c.player_velocity, c.wolf);
        std::vector<int> said_at;
        for (int frame = 1; frame <= 200; ++frame) {
            const std::size_t before = s.says().size();
            s.app.frames(1);
            if (s.says().size() > before) said_at.push_back(frame);
        }
        ASSERT_EQ(said_at.size(), c.lines) << c.what;
        for (std::size_t i = 0; i < said_at.size(); ++i) {
            EXPECT_EQ(s.says()[i].text, woods::kWolfLines[3 + i]) << c.what << ": rows from 3";
            EXPECT_EQ(s.says()[i].speaker, s.wolf);
            EXPECT_FLOAT_EQ(s.says()[i].height, 1.6f);
            if (i > 0) {
                EXPECT_GE(said_at[i] - said_at[i - 1], 70) << c.what << ": 7 s between lines";
            }
        }
        EXPECT_NEAR(glm::length(s.velocity()), c.speed, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(s.velocity().y, 0.0f);
        const float facing = std::atan2(-(c.player.x - c.wolf.x), -(c.player.z - c.wolf.z));
        if (c.faces_player) {
            EXPECT_NEAR(s.state().heading, facing, 1e-5f) << c.what;
        } else if (c.speed == 0.0f) {
            EXPECT_FLOAT_EQ(s.state().heading, 0.0f) << c.what << ": keeps its last heading";
        }
        EXPECT_NEAR(s.app.world().get<eng::AngularVelocity>(s.wolf)->value.y,
                    2.5f * woods::heading_difference(s.state().heading, 0.0f), 1e-4f)
            << c.what << ": turns toward its heading";
    }
}

TEST(WoodsWolves, AFallenWolfApologisesOnceAndRightsItself) {
    const glm::quat on_side = glm::angleAxis(kPi / 2.0f, glm::vec3(0.0f, 0.0f, 1.0f)) *
                              glm::angleAxis(0.4f, glm::vec3(0.0f, 1.0f, 0.0f));
    SteerApp s({6003.0f, 0.0f, 0.0f}, {}, {6000.0f, 0.0f, 0.0f}, on_side);
    s.app.frames(30);
    ASSERT_EQ(s.says().size(), 1u) << "one apology a fall, however long it lies";
    EXPECT_EQ(s.says()[0].text, woods::kWolfApology);
    EXPECT_TRUE(s.state().fallen);
    EXPECT_EQ(glm::length(s.velocity()), 0.0f) << "no walking while down";
    const glm::vec3 spin = s.app.world().get<eng::AngularVelocity>(s.wolf)->value;
    const glm::vec3 f = on_side * glm::vec3(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(spin.x, -f.x * 3.0f * 2.5f, 1e-3f) << "rolled by its forward axis";
    EXPECT_NEAR(spin.z, -f.z * 3.0f * 2.5f, 1e-3f);

    // Up again 3 s after the fall: the apology holds the next line off until 6 s.
    s.app.world().get_mut<eng::Transform>(s.wolf)->rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    s.app.frames(29);
    EXPECT_EQ(s.says().size(), 1u);
    EXPECT_FALSE(s.state().fallen);
    s.app.frames(3);
    ASSERT_EQ(s.says().size(), 2u);
    EXPECT_EQ(s.says()[1].text, woods::kWolfLines[3]);
    // Down once more: a new fall, a new apology.
    s.app.world().get_mut<eng::Transform>(s.wolf)->rotation = on_side;
    s.app.frames(2);
    ASSERT_EQ(s.says().size(), 3u);
    EXPECT_EQ(s.says()[2].text, woods::kWolfApology);
}

// ---- the convoy --------------------------------------------------------------------------

// A road along x through the second tunnel's woods end at (5300, 0, 0).
worldgen::IslandLayout convoy_world(bool road = true) {
    worldgen::IslandLayout l = play_world();
    l.roads.push_back(road_through({{5400.0f, 0.0f, 40.0f}, {5500.0f, 0.0f, 40.0f}}, 4.0f, 0));
    l.roads.push_back(road_through({{5300.0f, 0.0f, 1.0f}, {5400.0f, 0.0f, 1.0f}}, 4.0f, 1));
    if (road) l.roads.push_back(road_through({{4800.0f, 0.0f, 2.0f}, {5300.0f, 0.0f, 2.0f}, {6000.0f, 0.0f, 2.0f}}));
    return l;
}

// Seconds from now until the next call, in 1 s steps (the camera fixed); -1 when none in an hour.
int seconds_to_call(woods::ConvoyClock& clock, const worldgen::IslandLayout& l, glm::vec3 camera,
                    std::optional<woods::ConvoyCall>* call = nullptr) {
    for (int s = 1; s <= 3600; ++s) {
        const std::uint64_t convoys = clock.convoys;
        std::optional<woods::ConvoyCall> c = woods::convoy_due(clock, l, camera, 1.0f);
        if (c || clock.convoys != convoys) {
            if (call) *call = c;
            return s;
        }
    }
    return -1;
}

TEST(WoodsConvoy, FirstAfterFourMinutesInTheWoodsThenEveryEightToTwelve) {
    const worldgen::IslandLayout l = convoy_world();
    woods::ConvoyClock clock;
    const glm::vec3 camera{5500.0f, 10.0f, 0.0f};
    std::optional<woods::ConvoyCall> call;
    EXPECT_EQ(seconds_to_call(clock, l, camera, &call), 240);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->road, 2u) << "the first unpaved road at the portal";
    EXPECT_NEAR(call->s0, 500.0f, 1e-3f);
    EXPECT_EQ(clock.convoys, 1u);
    for (int i = 0; i < 5; ++i) {
        const int wait = seconds_to_call(clock, l, camera);
        EXPECT_GE(wait, 480);
        EXPECT_LE(wait, 721);
    }
    // Out of the woods the countdown stands still.
    const float left = clock.countdown;
    for (int s = 0; s < 100; ++s) EXPECT_FALSE(woods::convoy_due(clock, l, {5100.0f, 10.0f, 0.0f}, 1.0f));
    EXPECT_EQ(clock.countdown, left);
}

TEST(WoodsConvoy, OutOfSightOfThePortalItRetriesWithoutANumber) {
    struct Case {
        const char* what;
        glm::vec3 camera;
    };
    worldgen::IslandLayout l = convoy_world();
    l.tunnels.push_back(worldgen::Tunnel{{5600.0f, 0.0f, 300.0f}, {5800.0f, 0.0f, 300.0f}, 5.5f, 7.6f});
    for (const Case& c : {Case{"too near", {5400.0f, 10.0f, 0.0f}}, Case{"too far", {5950.0f, 10.0f, 0.0f}},
                          Case{"in a tunnel", {5700.0f, 1.0f, 300.0f}}}) {
        woods::ConvoyClock clock;
        EXPECT_EQ(seconds_to_call(clock, l, c.camera), -1) << c.what;
        EXPECT_EQ(clock.convoys, 0u) << c.what;
        EXPECT_LE(clock.countdown, 20.0f) << c.what;
        EXPECT_EQ(seconds_to_call(clock, l, {5500.0f, 10.0f, 0.0f}), int(std::ceil(clock.countdown)))
            << c.what << ": the retry comes within 20 s";
    }
}

TEST(WoodsConvoy, NoRoadAtThePortalUsesUpTheConvoyAndNoTunnelNeverCalls) {
    woods::ConvoyClock clock;
    const worldgen::IslandLayout l = convoy_world(false);
    std::optional<woods::ConvoyCall> call;
    EXPECT_EQ(seconds_to_call(clock, l, {5500.0f, 10.0f, 0.0f}, &call), 240);
    EXPECT_FALSE(call);
    EXPECT_EQ(clock.convoys, 1u);
    EXPECT_GE(clock.countdown, 480.0f) << "the countdown starts over";
    const int wait = seconds_to_call(clock, l, {5500.0f, 10.0f, 0.0f});
    EXPECT_GE(wait, 480);
    EXPECT_EQ(clock.convoys, 2u);

    worldgen::IslandLayout one = convoy_world();
    one.tunnels.pop_back();
    woods::ConvoyClock idle;
    EXPECT_EQ(seconds_to_call(idle, one, {5500.0f, 10.0f, 0.0f}), -1);
    EXPECT_EQ(idle.countdown, 0.0f);
}

TEST(WoodsConvoy, SixCarsTwelveMetresApartRightOfTheLine) {
    const worldgen::Road road = convoy_world().roads[2];
    std::vector<woods::ConvoyCar> cars;
    for (std::size_t i = 0; i < woods::kConvoyCars; ++i) cars.push_back(woods::convoy_car(road, 500.0f, i));
    for (std::size_t i = 0; i < cars.size(); ++i) {
        EXPECT_NEAR(cars[i].along, 350.0f - 12.0f * float(i), 1e-3f);
        EXPECT_NEAR(cars[i].position.x, 4800.0f + cars[i].along, 1e-3f);
        EXPECT_NEAR(cars[i].position.z, 2.0f + 2.3f, 1e-4f) << "2.3 m right of a road running +x";
        EXPECT_FLOAT_EQ(cars[i].position.y, 1.3f);
        EXPECT_NEAR(cars[i].yaw, std::atan2(-1.0f, -0.0f), 1e-5f) << "facing along the road";
        if (i > 0) {
            EXPECT_NEAR(glm::distance(cars[i].position, cars[i - 1].position), 12.0f, 1e-3f);
        }
    }
    EXPECT_FLOAT_EQ(woods::convoy_car(road, 100.0f, 5).along, 0.0f) << "no further back than the road's start";
}

// ---- the vendors -------------------------------------------------------------------------

TEST(WoodsVendors, PricesRefusalsAndTheFreeGingerbread) {
    struct Case {
        const char* what;
        woods::Stand stand;
        std::int64_t money;
        std::uint32_t presses;
        std::int64_t left;
        std::string_view starts;
        bool served;
    };
    for (const Case& c : {
             Case{"$3 buys a frikandel", woods::Stand::Snackbar, 3, 1, 0, "Frikandel speciaal ($3)", true},
             Case{"$2 does not", woods::Stand::Snackbar, 2, 1, 2, "A frikandel speciaal is $3. You have less.", false},
             Case{"the fourth row", woods::Stand::Snackbar, 50, 4, 47, "Frikandel ($3). Behind you", true},
             Case{"three rows go round", woods::Stand::Kurhaus, 50, 4, 42, "The Kurhaus ($8): an hour", true},
             Case{"a Brezel", woods::Stand::Bakery, 3, 2, 0, "Another Brezel ($3).", true},
             Case{"no Brezel on $1", woods::Stand::Bakery, 1, 2, 1, "A Brezel is $3. You have less.", false},
             Case{"gingerbread in debt", woods::Stand::Gingerbread, -40, 1, -40, "You nibble the gingerbread", true},
             Case{"gingerbread when broke", woods::Stand::Gingerbread, 0, 4, 0, "\"It's only the wind,\"", true},
         }) {
        economy::Stats stats;
        stats.money = c.money;
        stats.woods = 0;
        const woods::Treat& treat = woods::treat_of(c.stand);
        const woods::Sale sale = woods::sell_treat(stats, c.presses, treat);
        EXPECT_EQ(sale.notice.rfind(c.starts, 0), 0u) << c.what << ": " << sale.notice;
        EXPECT_EQ(stats.money, c.left) << c.what;
        EXPECT_EQ(sale.stamp.has_value(), c.served) << c.what;
        EXPECT_EQ(stats.woods, c.served ? treat.first : 0u) << c.what;
        if (sale.stamp) {
            EXPECT_EQ(sale.stamp->text, treat.stamp);
        }
    }
    EXPECT_FALSE(woods::treat_of(woods::Stand::Gingerbread).refusal.size()) << "never refused";
}

// The snack bar at (6000, 0, 0), the gingerbread house 10 m off, three shops further along.
struct VendorApp {
    test::HeadlessApp app;
    eng::Entity body;
    VendorApp(glm::vec3 at, bool driving = false, bool menu = false) {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.init_resource<common::UiFocus>().add_message<feedback::Stamp>();
        app.collect<common::Notify>().collect<feedback::Stamp>();
        app.world().resource_mut<common::UiFocus>()->ui_open = menu;
        economy::Stats stats;
        stats.money = 100;
        app.insert_resource(stats);
        app.world().spawn(woods::Snackbar{}, placed({6000.0f, 0.0f, 0.0f}));
        app.world().spawn(woods::Gingerbread{}, placed({6010.0f, 0.0f, 0.0f}));
        for (const auto& [name, x] : {std::pair{"Kurhaus (spa)", 6100.0f}, std::pair{"Bakery (pretzels)", 6200.0f},
                                      std::pair{"Cuckoo clocks", 6300.0f}, std::pair{"Bakery", 6400.0f}}) {
            voxel::VoxelBody b;
            b.name = name;
            app.world().spawn(std::move(b), placed({x, 0.0f, 0.0f}));
        }
        player::PlayerState p;
        body = app.world().spawn(placed(at));
        p.body = body;
        if (driving) p.vehicle = app.world().spawn(eng::Name{"a car"});
        app.insert_resource(p);
        app.add_systems(eng::Update, eng::systems<woods::serve_woods_vendors>());
    }
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.frames(1);
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear();
        app.frames(1);
    }
    std::vector<common::Notify>& notices() { return app.collected<common::Notify>(); }
};

TEST(WoodsVendors, GServesTheFirstPlaceInReach) {
    struct Case {
        const char* what;
        glm::vec3 at;
        bool driving, menu;
        std::string_view first;
    };
    for (const Case& c : {
             Case{"by the house and the bar", {6005.0f, 0.0f, 0.0f}, false, false, "You nibble the gingerbread"},
             Case{"by the bar only", {5995.0f, 0.0f, 0.0f}, false, false, "Frikandel speciaal ($3)"},
             Case{"at the Kurhaus", {6100.0f, 0.0f, 9.0f}, false, false, "The Kurhaus ($8)"},
             Case{"at the bakery", {6200.0f, 50.0f, 9.0f}, false, false, "A Brezel ($3)"},
             Case{"in the clock shop", {6300.0f, 0.0f, 5.0f}, false, false, woods::kClockShopNotice},
             Case{"at a bakery of another name", {6400.0f, 0.0f, 0.0f}, false, false, ""},
             Case{"at the wheel", {5995.0f, 0.0f, 0.0f}, true, false, ""},
             Case{"behind a menu", {5995.0f, 0.0f, 0.0f}, false, true, ""},
         }) {
        VendorApp v(c.at, c.driving, c.menu);
        v.press_g();
        if (c.first.empty()) {
            EXPECT_TRUE(v.notices().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(v.notices().size(), 1u) << c.what;
        EXPECT_EQ(v.notices()[0].text.rfind(c.first, 0), 0u) << c.what << ": " << v.notices()[0].text;
        EXPECT_EQ(v.notices()[0].kind, 2u);
        EXPECT_EQ(v.app.collected<feedback::Stamp>().size(), c.first == woods::kClockShopNotice ? 0u : 1u) << c.what;
    }
}

TEST(WoodsVendors, TheNamedShopsArePlacesToUseGAtAndANearerPlaceTakesThePress) {
    VendorApp v({6100.0f, 0.0f, 9.0f});
    v.app.add_systems(eng::Update, eng::systems<woods::mark_woods_shops>());
    v.app.frames(1);
    std::vector<std::string> marked;
    v.app.world().query<const voxel::VoxelBody&, const common::UsePlace&>().each(
        [&](const voxel::VoxelBody& b, const common::UsePlace& u) {
            if (u.taker == woods::kVendorTaker) marked.push_back(b.name);
        });
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked, (std::vector<std::string>{"Bakery (pretzels)", "Cuckoo clocks", "Kurhaus (spa)"}));

    // Another taker's place a step off, open at this press and nearer than the Kurhaus: its
    // press, not the Kurhaus's.
    v.app.world().spawn(common::UsePlace{2.4f, "bench", true}, placed({6100.0f, 0.0f, 8.0f}));
    v.press_g();
    EXPECT_TRUE(v.notices().empty());
    EXPECT_EQ(v.app.world().resource<economy::Stats>()->money, 100);
}

TEST(WoodsVendors, StrayPressesTurnTheRowsButNotInACarOrOutsideTheWoods) {
    VendorApp v({5000.0f, 0.0f, 0.0f});
    v.press_g();  // west of the woods: not counted
    v.app.world().resource_mut<player::PlayerState>()->vehicle = v.app.world().spawn(eng::Name{"a car"});
    v.press_g();  // in a car: not counted
    v.app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    move_to(v.app.world(), v.body, {5500.0f, 0.0f, 0.0f});
    for (int i = 0; i < 3; ++i) v.press_g();
    EXPECT_TRUE(v.notices().empty());
    move_to(v.app.world(), v.body, {5995.0f, 0.0f, 0.0f});
    v.press_g();
    ASSERT_EQ(v.notices().size(), 1u);
    EXPECT_EQ(v.notices()[0].text.rfind("Frikandel ($3). Behind you", 0), 0u) << v.notices()[0].text;
    const economy::Stats& stats = *v.app.world().resource<economy::Stats>();
    EXPECT_EQ(stats.money, 97);
    EXPECT_EQ(stats.woods, woods::kFirstFrikandel);
    ASSERT_EQ(v.app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(v.app.collected<feedback::Stamp>()[0].text, "LEKKER!");
}

// ---- the leaf piles ----------------------------------------------------------------------

// Piles along x at 6000, 6010, ...; the player's body with a velocity; frames of `frame`.
struct PileApp {
    test::HeadlessApp app;
    eng::Entity body;
    std::vector<eng::Entity> piles;
    explicit PileApp(std::size_t count = 1, eng::Duration frame = 100ms) : app(frame) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<economy::Earn>().init_resource<economy::Stats>().init_resource<player::PlayerState>();
        app.collect<common::SpawnFx>().collect<common::PlaySfx>().collect<economy::Earn>();
        app.add_systems(eng::Update, eng::systems<woods::burst_leaf_piles>());
        for (std::size_t i = 0; i < count; ++i)
            piles.push_back(app.world().spawn(woods::LeafPile{}, placed({6000.0f + 10.0f * float(i), 0.0f, 0.0f}),
                                              eng::Visibility{}));
        body = app.world().spawn(placed({5990.0f, 0.5f, 0.0f}), eng::LinearVelocity{});
        app.world().resource_mut<player::PlayerState>()->body = body;
    }
    void body_at(glm::vec3 at, glm::vec3 v) {
        move_to(app.world(), body, at);
        app.world().get_mut<eng::LinearVelocity>(body)->value = v;
    }
    bool shown(std::size_t i) { return app.world().get<eng::Visibility>(piles[i])->mode != eng::Visibility::Hidden; }
    std::uint32_t leaves() { return app.world().resource<economy::Stats>()->leaves; }
};

TEST(WoodsLeafPiles, TwoMetresASecondWithinThreeMetresBurstsAPile) {
    struct Case {
        const char* what;
        glm::vec3 at;
        float speed;
        bool bursts;
    };
    for (const Case& c : {Case{"jogging through", {6000.0f, 0.5f, 0.0f}, 2.0f, true},
                          Case{"just under jogging", {6000.0f, 0.5f, 0.0f}, 1.99f, false},
                          Case{"3 m off", {6000.0f, 0.0f, 3.0f}, 5.0f, true},
                          Case{"3.1 m off", {6000.0f, 0.0f, 3.1f}, 5.0f, false}}) {
        PileApp p;
        p.body_at(c.at, {c.speed, 0.0f, 0.0f});
        p.app.frames(1);
        EXPECT_EQ(p.app.collected<economy::Earn>().size(), c.bursts ? 1u : 0u) << c.what;
        EXPECT_EQ(p.shown(0), !c.bursts) << c.what;
        EXPECT_EQ(p.leaves(), c.bursts ? 1u : 0u) << c.what;
        if (!c.bursts) continue;
        const economy::Earn& e = p.app.collected<economy::Earn>()[0];
        EXPECT_EQ(e.reason, "LEAVES!");
        EXPECT_EQ(e.amount, 5);
        EXPECT_TRUE(e.chaos);
        ASSERT_EQ(p.app.collected<common::SpawnFx>().size(), 1u);
        const common::SpawnFx& fx = p.app.collected<common::SpawnFx>()[0];
        EXPECT_EQ(fx.kind, common::FxKind::Leaves);
        EXPECT_EQ(fx.count, 40u);
        EXPECT_EQ(fx.at, glm::vec3(6000.0f, 0.6f, 0.0f));
        EXPECT_NEAR(fx.velocity.x, 0.35f * c.speed, 1e-5f);
        EXPECT_FLOAT_EQ(fx.velocity.y, 3.5f);
        ASSERT_EQ(p.app.collected<common::PlaySfx>().size(), 1u);
        EXPECT_EQ(p.app.collected<common::PlaySfx>()[0].sound, common::Sfx::Whoosh);
    }
}

TEST(WoodsLeafPiles, BackAfterThreeMinutesAndBurstableTheFrameAfter) {
    PileApp p(1, 1s);
    p.body_at({6000.0f, 0.5f, 0.0f}, {3.0f, 0.0f, 0.0f});
    p.app.frames(1);
    ASSERT_EQ(p.leaves(), 1u);
    p.app.frames(179);
    EXPECT_FALSE(p.shown(0)) << "179 s on";
    EXPECT_EQ(p.leaves(), 1u);
    p.app.frames(1);
    EXPECT_TRUE(p.shown(0)) << "back in the frame the cooldown runs out";
    EXPECT_EQ(p.leaves(), 1u) << "and not burst in that frame";
    p.app.frames(1);
    EXPECT_EQ(p.leaves(), 2u) << "burst again the frame after";

    // Without the body the cooldowns stand still.
    p.app.world().resource_mut<player::PlayerState>()->body.reset();
    p.app.frames(200);
    EXPECT_FLOAT_EQ(p.app.world().get<woods::LeafPile>(p.piles[0])->cooldown, 180.0f);
    EXPECT_FALSE(p.shown(0));
}

TEST(WoodsLeafPiles, ACarDrivenDownARowBurstsEachOnce) {
    PileApp p(5, 50ms);
    const eng::Entity car = p.app.world().spawn(placed({5980.0f, 0.6f, 0.5f}), eng::LinearVelocity{{20.0f, 0.0f, 0.0f}});
    p.app.world().resource_mut<player::PlayerState>()->vehicle = car;
    for (int i = 0; i < 80; ++i) {
        move_to(p.app.world(), car, {5980.0f + 1.0f * float(i), 0.6f, 0.5f});
        p.app.frames(1);
    }
    EXPECT_EQ(p.leaves(), 5u);
    EXPECT_EQ(p.app.collected<economy::Earn>().size(), 5u);
    EXPECT_EQ(p.app.collected<common::SpawnFx>().size(), 5u);
    EXPECT_EQ(p.app.collected<common::PlaySfx>().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(p.shown(i));
}

// ---- the ambience ------------------------------------------------------------------------

TEST(WoodsAmbience, TheAccumulatorCarriesWhatIsNotYetWhole) {
    float acc = 0.0f;
    EXPECT_EQ(woods::take_whole(acc, 14.0f, 0.05f), 0u);
    EXPECT_NEAR(acc, 0.7f, 1e-6f);
    EXPECT_EQ(woods::take_whole(acc, 14.0f, 0.05f), 1u);
    EXPECT_NEAR(acc, 0.4f, 1e-6f);
    float negative = -3.0f;
    EXPECT_EQ(woods::take_whole(negative, 5.0f, 0.1f), 0u);
    float huge = 0.0f;
    EXPECT_EQ(woods::take_whole(huge, 1e30f, 1.0f), std::numeric_limits<std::uint32_t>::max());
    float nan = 0.0f;
    EXPECT_EQ(woods::take_whole(nan, kNaN, 1.0f), 0u);

    EXPECT_EQ(woods::ringing_cow(1.0, 5), 13u % 5u);
    EXPECT_EQ(woods::ringing_cow(1e300, 7), std::numeric_limits<std::uint64_t>::max() % 7u) << "saturates";
    EXPECT_EQ(woods::ringing_cow(std::nan(""), 3), 0u);
    EXPECT_EQ(woods::ringing_cow(-5.0, 3), 0u);
}

// The camera alone, 0.05 s frames, 10 s: what the three systems send.
struct AmbienceApp {
    test::HeadlessApp app{50ms};
    eng::Entity camera;
    AmbienceApp(glm::vec3 at, float day_fraction, worldgen::IslandLayout layout = play_world()) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.insert_resource(std::move(layout)).insert_resource(sky::TimeOfDay{day_fraction});
        app.collect<common::SpawnFx>().collect<common::PlaySfx>();
        app.add_systems(eng::Update,
                        eng::systems<woods::drift_falling_leaves, woods::spawn_fireflies, woods::ring_cowbells>());
        camera = app.world().spawn(common::MainCamera{}, placed(at));
    }
    std::size_t effects(common::FxKind kind) {
        std::size_t n = 0;
        for (const common::SpawnFx& fx : app.collected<common::SpawnFx>()) n += fx.kind == kind;
        return n;
    }
};

TEST(WoodsAmbience, LeavesAndFirefliesByPlaceAndHour) {
    worldgen::IslandLayout tunnel = play_world();
    tunnel.tunnels.push_back(worldgen::Tunnel{{6100.0f, 0.0f, 0.0f}, {6300.0f, 0.0f, 0.0f}, 5.5f, 7.6f});
    struct Case {
        const char* what;
        glm::vec3 at;
        float day;
        worldgen::IslandLayout layout;
        float leaves, fireflies;  // a second
    };
    for (const Case& c : {
             Case{"deep in the woods at night", {6200.0f, 2.0f, 0.0f}, 0.0f, play_world(), 14.0f, 9.0f},
             Case{"deep in the woods at noon", {6200.0f, 2.0f, 0.0f}, 0.5f, play_world(), 14.0f, 0.0f},
             Case{"just outside the ellipse at night", {6200.0f, 2.0f, 320.0f}, 0.0f, play_world(), 5.0f, 0.0f},
             Case{"in a tunnel", {6200.0f, 2.0f, 0.0f}, 0.0f, tunnel, 0.0f, 9.0f},
             Case{"west of the woods", {5000.0f, 2.0f, 0.0f}, 0.0f, play_world(), 0.0f, 0.0f},
         }) {
        AmbienceApp a(c.at, c.day, c.layout);
        a.app.frames(200);
        EXPECT_NEAR(float(a.effects(common::FxKind::Leaves)), 10.0f * c.leaves, 1.0f) << c.what;
        EXPECT_NEAR(float(a.effects(common::FxKind::Fireflies)), 10.0f * c.fireflies, 1.0f) << c.what;
        for (const common::SpawnFx& fx : a.app.collected<common::SpawnFx>()) {
            const float r = glm::distance(glm::vec2(fx.at.x, fx.at.z), glm::vec2(c.at.x, c.at.z));
            if (fx.kind == common::FxKind::Leaves) {
                EXPECT_GE(r, 5.99f);
                EXPECT_LE(r, 28.01f);
                EXPECT_GE(fx.at.y, 7.0f);
                EXPECT_LE(fx.at.y, 13.0f);
            } else {
                EXPECT_LE(fx.at.y, 3.0f);
                EXPECT_GE(fx.at.y, 0.6f);
            }
        }
    }
    // Where the weight is under 0.3 no firefly shows, even at night.
    const float e = 1.06f - 0.16f * 0.35f;  // a weight of about 0.22
    AmbienceApp edge({6200.0f, 2.0f, 300.0f * e}, 0.0f);
    edge.app.frames(200);
    EXPECT_EQ(edge.effects(common::FxKind::Fireflies), 0u);
    EXPECT_GT(edge.effects(common::FxKind::Leaves), 0u);
}

TEST(WoodsAmbience, CowbellsRingNearCowsAndTheCountdownRunsWithoutThem) {
    AmbienceApp a({6200.0f, 2.0f, 0.0f}, 0.5f);
    a.app.world().spawn(props::Cow{}, placed({6200.0f, 0.0f, 80.0f}));
    a.app.frames(200);
    EXPECT_TRUE(a.app.collected<common::PlaySfx>().empty()) << "80 m is out of reach";
    const eng::Entity cow = a.app.world().spawn(props::Cow{}, placed({6200.0f, 0.0f, 60.0f}));
    a.app.frames(75);
    ASSERT_FALSE(a.app.collected<common::PlaySfx>().empty()) << "a bell within 3.7 s of the cow's coming";
    a.app.frames(125);
    const auto& bells = a.app.collected<common::PlaySfx>();
    EXPECT_GE(bells.size(), 3u);
    EXPECT_LE(bells.size(), 9u) << "every 1.2 to 3.7 s";
    for (const common::PlaySfx& s : bells) {
        EXPECT_EQ(s.sound, common::Sfx::Bell);
        EXPECT_EQ(*s.at, glm::vec3(6200.0f, 1.2f, 60.0f));
        EXPECT_FLOAT_EQ(s.volume, 0.35f);
        EXPECT_GE(s.pitch, 1.55f);
        EXPECT_LE(s.pitch, 1.85f);
    }
    (void)cow;
}

// ---- the firsts --------------------------------------------------------------------------

TEST(WoodsFirsts, TheRoadTripWantsOneCarThroughAllFourLands) {
    struct Case {
        const char* what;
        std::vector<float> xs;  // one frame each; NaN: a frame on foot
        bool second_car;        // the last frame in another car
        bool trip;
    };
    for (const Case& c : {
             Case{"island to woods in one car", {0.0f, 2000.0f, 4000.0f, 5200.0f}, false, true},
             Case{"skipping the mainland in a frame", {0.0f, 4000.0f, 5200.0f}, false, false},
             Case{"out for a moment in the north", {0.0f, 2000.0f, 4000.0f, kNaN, 4000.0f, 5200.0f}, false, false},
             Case{"a change of car at the end", {0.0f, 2000.0f, 4000.0f, 5200.0f}, true, false},
         }) {
        test::HeadlessApp app;
        app.in_state(common::AppState::Playing).init_resource<economy::Stats>().init_resource<player::PlayerState>();
        app.add_systems(eng::Update, eng::systems<woods::track_woods_firsts>());
        const eng::Entity car = app.world().spawn(placed({0.0f, 0.0f, 0.0f}));
        const eng::Entity other = app.world().spawn(placed({0.0f, 0.0f, 0.0f}));
        const eng::Entity body = app.world().spawn(placed({0.0f, 0.0f, 0.0f}));
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            player::PlayerState& p = *app.world().resource_mut<player::PlayerState>();
            const bool last = i + 1 == c.xs.size();
            const eng::Entity driven = last && c.second_car ? other : car;
            if (std::isnan(c.xs[i])) {
                p.vehicle.reset();
                p.body = body;
            } else {
                p.vehicle = driven;
                p.body.reset();
                move_to(app.world(), driven, {c.xs[i], 0.0f, 0.0f});
            }
            app.frames(1);
        }
        const std::uint32_t flags = app.world().resource<economy::Stats>()->woods;
        EXPECT_EQ((flags & woods::kFirstRoadTrip) != 0, c.trip) << c.what;
        EXPECT_EQ(flags & woods::kFirstDeepWoods, 0u) << c.what << ": 5200 is not deep yet";
    }
}

TEST(WoodsFirsts, DeepWoodsOnFootOrByCar) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing).init_resource<economy::Stats>().init_resource<player::PlayerState>();
    app.add_systems(eng::Update, eng::systems<woods::track_woods_firsts>());
    const eng::Entity body = app.world().spawn(placed({5520.0f, 0.0f, 0.0f}));
    app.world().resource_mut<player::PlayerState>()->body = body;
    app.frames(1);
    EXPECT_EQ(app.world().resource<economy::Stats>()->woods, 0u) << "5520 itself is not past it";
    move_to(app.world(), body, {5521.0f, 0.0f, 0.0f});
    app.frames(1);
    EXPECT_EQ(app.world().resource<economy::Stats>()->woods, woods::kFirstDeepWoods);
}

}  // namespace
