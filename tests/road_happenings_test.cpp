// The road happenings: the columns' and the pack's starts, the wedding's horn, honk and crash,
// and the runners' stride and shouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "happenings/happenings.h"
#include "happenings/roads.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/placed.h"
#include "support/roads.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using happenings::Column;
using happenings::Convoy;

using test::placed_at;

}  // namespace

TEST(HappeningsConvoyStart, TheWholeColumnFitsOnTheRoadAndNobodyPilesUp) {
    struct Case {
        const char* what;
        float s, length;
        bool tractors;
        float direction, lead;
    };
    for (const Case& c : std::vector<Case>{
             {"room ahead: comes back from 170 m on", 100.0f, 400.0f, false, -1.0f, 270.0f},
             {"near the far end: 170 m before, forward", 390.0f, 400.0f, false, 1.0f, 220.0f},
             {"s < 175 near the end: not before 31 m", 150.0f, 300.0f, false, 1.0f, 31.0f},
             {"a 100 m road, the middle", 50.0f, 100.0f, false, 1.0f, 31.0f},
             {"tractors on the 100 m road", 50.0f, 100.0f, true, 1.0f, 48.0f},
             {"tractors, room ahead", 10.0f, 300.0f, true, -1.0f, 130.0f},
             {"tractors, 120 m before the end", 250.0f, 300.0f, true, 1.0f, 130.0f},
             {"ahead but the tail would overrun the end", 10.0f, 185.0f, false, -1.0f, 154.0f},
         }) {
        const Column col = c.tractors ? happenings::tractor_column(c.s, c.length) : happenings::wedding_column(c.s, c.length);
        ASSERT_EQ(col.along.size(), c.tractors ? 6u : 3u) << c.what;
        EXPECT_EQ(col.direction, c.direction) << c.what;
        EXPECT_FLOAT_EQ(col.along[0], c.lead) << c.what;
        for (std::size_t i = 0; i < col.along.size(); ++i) {
            EXPECT_GE(col.along[i], 3.0f) << c.what << " #" << i;
            EXPECT_LE(col.along[i], c.length - 3.0f) << c.what << " #" << i;
            if (i > 0) {
                EXPECT_GE(std::abs(col.along[i] - col.along[i - 1]), 9.0f) << c.what << " #" << i;
                EXPECT_LT((col.along[i] - col.along[0]) * col.direction, 0.0f) << c.what << ": behind the lead";
            }
        }
    }
}

TEST(HappeningsConvoyStart, ThePoseKeepsRightOfTheLineAndFacesTheWayItDrives) {
    const worldgen::Road road = test::road({{0, 0, 0}, {100, 0, 0}});
    struct Case {
        float along, direction;
        glm::vec3 position;
        float yaw, kept;
    };
    const float half_pi = 1.5707964f;
    for (const Case& c : {Case{50.0f, 1.0f, {50.0f, 1.3f, 2.3f}, -half_pi, 50.0f},
                          Case{50.0f, -1.0f, {50.0f, 1.3f, -2.3f}, half_pi, 50.0f},
                          Case{1.0f, 1.0f, {3.0f, 1.3f, 2.3f}, -half_pi, 3.0f},
                          Case{99.0f, -1.0f, {97.0f, 1.3f, -2.3f}, half_pi, 97.0f}}) {
        const happenings::RoadPose p = happenings::road_pose(road, c.along, c.direction);
        EXPECT_NEAR(glm::distance(p.position, c.position), 0.0f, 1e-4f) << c.along << " " << c.direction;
        EXPECT_NEAR(p.yaw, c.yaw, 1e-5f);
        EXPECT_FLOAT_EQ(p.along, c.kept);
        // The vehicle's forward (local -z) points the way it drives.
        const glm::vec3 forward = glm::angleAxis(p.yaw, glm::vec3(0, 1, 0)) * glm::vec3(0, 0, -1);
        EXPECT_NEAR(forward.x, c.direction, 1e-5f);
    }
}

TEST(HappeningsConvoyRules, OnlyTheLeadHonksAndAWreckKeepsQuiet) {
    struct Case {
        const char* what;
        Convoy c;
        float dt;
        bool wedding, wrecked, honks;
        float timer_after;
    };
    for (const Case& c : std::vector<Case>{
             {"wedding lead due", {0.01f, true, false}, 0.01f, true, false, true, 2.2f},
             {"tractor lead due", {0.01f, true, false}, 0.02f, false, false, true, 4.0f},
             {"not yet", {0.5f, true, false}, 0.25f, true, false, false, 0.25f},
             {"a follower only counts down", {0.01f, false, false}, 0.02f, true, false, false, -0.01f},
             {"a wreck keeps quiet", {0.01f, true, false}, 0.02f, true, true, false, -0.01f},
         }) {
        Convoy cv = c.c;
        EXPECT_EQ(happenings::horn_due(cv, c.dt, c.wedding, c.wrecked), c.honks) << c.what;
        EXPECT_NEAR(cv.horn_timer, c.timer_after, 1e-6f) << c.what;
    }
}

TEST(HappeningsConvoyRules, HonksAnswerWithin40MetresOnceAndCrashesNeedTheirForceAndThePlayer) {
    const glm::vec3 lead{0.0f, 1.0f, 0.0f};
    const std::vector<glm::vec3> near{{39.9f, 1.0f, 0.0f}}, far{{40.0f, 1.0f, 0.0f}};
    EXPECT_TRUE(happenings::honk_answers(false, lead, near));
    EXPECT_FALSE(happenings::honk_answers(false, lead, far)) << "40 m is not less than 40";
    EXPECT_FALSE(happenings::honk_answers(true, lead, near)) << "answered already";
    EXPECT_FALSE(happenings::honk_answers(false, lead, {}));

    struct Case {
        const char* what;
        bool crashed;
        float impact;
        std::optional<glm::vec3> player;
        bool counts;
    };
    const float half_length = 4.0f;  // reach 12 m
    for (const Case& c : std::vector<Case>{
             {"hard and near", false, 6.01f, glm::vec3{11.9f, 1.0f, 0.0f}, true},
             {"exactly 6 is no crash", false, 6.0f, glm::vec3{1.0f, 1.0f, 0.0f}, false},
             {"another car's hit, the player 30 m off", false, 20.0f, glm::vec3{30.0f, 1.0f, 0.0f}, false},
             {"at the reach's edge", false, 20.0f, glm::vec3{12.0f, 1.0f, 0.0f}, false},
             {"no player", false, 20.0f, std::nullopt, false},
             {"crashed once already", true, 20.0f, glm::vec3{1.0f, 1.0f, 0.0f}, false},
         }) {
        const Convoy cv{1.0f, true, c.crashed};
        EXPECT_EQ(happenings::crash_counts(cv, c.impact, c.player, lead, half_length), c.counts) << c.what;
    }
}

namespace {

// A wedding convoy under way on a straight road, the player on foot.
struct ConvoyScene {
    test::HeadlessApp app;
    test::TestCharacterAssets people;
    eng::Entity body, limo, second;
    ConvoyScene() {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>();
        app.insert_resource(people.set);
        app.collect<npc::Say>().collect<economy::Earn>().collect<common::PlaySfx>().collect<common::SpawnFx>();
        app.add_plugins(happenings::HappeningsPlugin{});
        body = world().spawn(placed_at({0, 1, 100}), characters::Character{});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(p);
        limo = car({0, 1, 0}, {1.0f, true, false});
        second = car({60, 1, 0}, {3.0f, false, false});
        happenings::Happenings& h = *world().resource_mut<happenings::Happenings>();
        h.current = happenings::kWeddingConvoy;
        h.time_left = 100.0f;
        h.wait = 1000.0f;
    }
    eng::World& world() { return app.world(); }
    eng::Entity car(glm::vec3 at, Convoy c) {
        vehicles::Vehicle v;
        v.controller = vehicles::kNonPlayer;
        v.half_extents = {1.0f, 0.8f, 4.0f};
        npc::TrafficAi ai;
        ai.cruise_speed = 11.0f;
        vehicles::VehicleInput input;
        input.throttle = 0.8f;
        return world().spawn(placed_at(at), v, ai, input, c, happenings::Part{});
    }
    void honk(glm::vec3 at, bool by_player = true) {
        world().write_message(common::GameEvent{common::event::Honk{at, by_player}});
    }
    void stand(glm::vec3 p) { *world().get_mut<eng::GlobalTransform>(body) = placed_at(p); }
    std::int64_t earned(const std::string& reason) {
        std::int64_t sum = 0;
        for (const economy::Earn& e : app.collected<economy::Earn>())
            if (e.reason == reason) sum += e.amount;
        return sum;
    }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    std::size_t people_standing() {
        std::size_t n = 0;
        world().query<const npc::Pedestrian&, const happenings::Part&>().each(
            [&](const npc::Pedestrian&, const happenings::Part&) { ++n; });
        return n;
    }
};

}  // namespace

TEST(HappeningsConvoyScene, AHonkPaysOnceAndOnlyThePlayersNearTheLead) {
    ConvoyScene s;
    s.honk({30, 1, 0}, false);  // another driver
    s.honk({62, 1, 0});         // by the second car, 62 m from the lead
    s.app.frames(1);
    EXPECT_EQ(s.earned("WEDDING WELL-WISHER"), 0);
    s.honk({39.9f, 1, 0});
    s.app.frames(1);
    EXPECT_EQ(s.earned("WEDDING WELL-WISHER"), 25);
    EXPECT_EQ(s.stats().weddingluck, 1u);
    EXPECT_TRUE(s.world().resource<happenings::Happenings>()->wished);
    const auto& bursts = s.app.collected<common::SpawnFx>();
    EXPECT_TRUE(std::any_of(bursts.begin(), bursts.end(),
                            [](const common::SpawnFx& f) { return f.kind == common::FxKind::Confetti; }));
    s.honk({1, 1, 0});
    s.app.frames(1);
    EXPECT_EQ(s.earned("WEDDING WELL-WISHER"), 25) << "a second honk pays nothing";
    EXPECT_EQ(s.stats().weddingluck, 1u);
}

TEST(HappeningsConvoyScene, ACrashStopsTheLimoDeadAndLetsTheCoupleOut) {
    ConvoyScene s;
    s.stand({5, 1, 0});
    s.world().get_mut<vehicles::Vehicle>(s.limo)->last_impact = 6.0f;
    s.app.frames(1);
    EXPECT_EQ(s.earned("WEDDING CRASHER"), 0) << "exactly 6 is no crash";
    s.world().get_mut<vehicles::Vehicle>(s.limo)->last_impact = 9.0f;
    s.app.frames(2);
    EXPECT_EQ(s.earned("WEDDING CRASHER"), 100);
    EXPECT_EQ(s.stats().weddingscrashed, 1u);
    const vehicles::Vehicle& v = *s.world().get<vehicles::Vehicle>(s.limo);
    EXPECT_EQ(v.controller, vehicles::kNobody);
    EXPECT_EQ(v.last_impact, 0.0f);
    EXPECT_TRUE(s.world().get<npc::TrafficAi>(s.limo)->halted);
    const vehicles::VehicleInput& in = *s.world().get<vehicles::VehicleInput>(s.limo);
    EXPECT_EQ(in.throttle, 0.0f) << "the traffic's last input would keep it rolling";
    EXPECT_TRUE(in.handbrake);
    EXPECT_EQ(s.people_standing(), 2u) << "the couple";
    std::vector<std::string> fighters;
    s.world().query<const brawl::Brawler&, const happenings::Part&>().each(
        [&](const brawl::Brawler& b, const happenings::Part&) { fighters.push_back(b.line); });
    EXPECT_EQ(fighters, std::vector<std::string>{"YOU RUINED OUR BIG DAY!"}) << "one of them picks the fight";
    s.world().get_mut<vehicles::Vehicle>(s.limo)->last_impact = 30.0f;
    s.app.frames(2);
    EXPECT_EQ(s.earned("WEDDING CRASHER"), 100) << "once";
    EXPECT_EQ(s.people_standing(), 2u);
    s.honk({3, 1, 0});
    s.app.frames(1);
    EXPECT_EQ(s.earned("WEDDING WELL-WISHER"), 25) << "a honk still counts after the crash";
}

TEST(HappeningsConvoyScene, TractorsOnlyHonkAndShoutAndNothingPays) {
    ConvoyScene s;
    s.world().resource_mut<happenings::Happenings>()->current = happenings::kTractorParade;
    s.stand({5, 1, 0});
    s.world().get_mut<vehicles::Vehicle>(s.limo)->last_impact = 20.0f;
    s.honk({1, 1, 0});
    s.app.frames(70);  // 1.1 s: the lead's first horn
    EXPECT_TRUE(s.app.collected<economy::Earn>().empty());
    EXPECT_EQ(s.people_standing(), 0u);
    const auto& horns = s.app.collected<common::PlaySfx>();
    ASSERT_EQ(horns.size(), 1u) << "the lead only";
    EXPECT_FLOAT_EQ(horns[0].pitch, 0.7f);
    const auto& says = s.app.collected<npc::Say>();
    ASSERT_EQ(says.size(), 1u);
    EXPECT_EQ(says[0].text, "PARADE COMING THROUGH! AT 5 KM/H!");
    EXPECT_EQ(says[0].speaker, s.limo);
}

TEST(HappeningsMarathon, StartsRunTowardTheFarEndAndStaySpreadNearAnEnd) {
    EXPECT_EQ(happenings::marathon_direction(100.0f, 200.0f), -1.0f) << "the middle runs back";
    EXPECT_EQ(happenings::marathon_direction(99.9f, 200.0f), 1.0f);
    struct Case {
        const char* what;
        float s, length, dir, first;
    };
    for (const Case& c : std::vector<Case>{
             {"room behind", 200.0f, 400.0f, 1.0f, 140.0f},
             {"20 m from the start, forward", 20.0f, 400.0f, 1.0f, 74.5f},
             {"20 m from the end, back", 380.0f, 400.0f, -1.0f, 325.5f},
         }) {
        const std::vector<float> starts = happenings::marathon_starts(c.s, c.length, c.dir);
        ASSERT_EQ(starts.size(), happenings::kRunners);
        EXPECT_FLOAT_EQ(starts[0], c.first) << c.what;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            EXPECT_NEAR((starts[i - 1] - starts[i]) * c.dir, 5.5f, 1e-3f) << c.what << " #" << i;
            EXPECT_GE(starts[i], 3.0f);
            EXPECT_LE(starts[i], c.length - 3.0f);
        }
    }
}

TEST(HappeningsMarathon, ARunnerTurnsAtTheEndKeepingItsLaneAndResyncsWhenKnockedAway) {
    const worldgen::Road road = test::road({{0, 0, 0}, {100, 0, 0}});
    happenings::Runner r{0, 96.9f, 1.0f, 4.0f, 2.0f};
    // Right of the line seen along the road is +z here.
    const happenings::Stride turn = happenings::runner_stride(road, r, {96.9f, 2.0f}, {4.0f, 0.0f}, 0.05f);
    EXPECT_EQ(turn.runner.dir, -1.0f);
    EXPECT_FLOAT_EQ(turn.runner.along, 97.0f);
    EXPECT_EQ(turn.runner.lateral, 2.0f);
    EXPECT_LT(turn.dv.x, 0.0f) << "brakes back the other way";
    EXPECT_LE(glm::length(turn.dv), 20.0f * 0.05f + 1e-5f) << "20 m/s² at most";
    const happenings::Stride back = happenings::runner_stride(road, turn.runner, {97.0f, 2.0f}, {0.0f, 0.0f}, 0.05f);
    EXPECT_NEAR(back.dv.y, 0.0f, 1e-6f) << "the lane stays on the road's own right, not pulled across";

    const happenings::Stride knocked = happenings::runner_stride(road, r, {40.0f, 9.0f}, {0.0f, 0.0f}, 0.05f);
    EXPECT_NEAR(knocked.runner.along, 40.2f, 1e-4f) << "picks up from where it is";
}

TEST(HappeningsMarathon, EachRunnerShoutsOncePerNineSecondsAtAnyFrameRate) {
    for (const float dt : {0.016f, 0.033f, 0.05f}) {
        for (const std::uint64_t id : {std::uint64_t{7}, std::uint64_t{(3ull << 32) | 41}, std::uint64_t{49}}) {
            int shouts = 0;
            double t = 0.0;
            for (int frame = 0; t < 90.0 - 1e-9; ++frame) {
                t += dt;
                if (const std::optional<std::size_t> s = happenings::runner_shout(t, id, dt)) {
                    ++shouts;
                    EXPECT_LT(*s, 6u);
                }
            }
            EXPECT_EQ(shouts, 10) << "dt " << dt << " id " << id;
        }
    }
    EXPECT_FALSE(happenings::runner_shout(std::nan(""), 3, 0.05f));
    EXPECT_FALSE(happenings::runner_shout(-5.0, 0, 0.05f)) << "a negative phase is wrapped, not taken as due";
    EXPECT_EQ(happenings::runner_shout(0.01, 9, 0.05f), std::optional<std::size_t>(3));
    EXPECT_EQ(happenings::runner_shout(0.01, 9 + 6 * 50, 0.05f), std::optional<std::size_t>(3)) << "the table wraps";
}
