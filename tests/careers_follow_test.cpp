// Following the careers' call-outs: the five kinds judged by the work vehicle, the fire's
// ending, the hints, the road crew's holes and the places the six place careers are sent to.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "careers/careers.h"
#include "flight/flight.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/roads.h"

namespace {

using CareerOutcome = careers::Outcome;
using eng::Entity;

constexpr float kGround = 5.0f;

careers::VehicleFacts facts(float dt, bool in_vehicle, glm::vec3 at, float speed) {
    careers::VehicleFacts f;
    f.dt = dt;
    f.in_vehicle = in_vehicle;
    f.at = at;
    f.speed = speed;
    f.m = 1.5f;
    return f;
}

worldgen::IslandLayout runway_layout() {
    worldgen::IslandLayout layout = test::flat_layout(1025, 1025, kGround);
    layout.runway = worldgen::Footprint{{0.0f, 0.0f}, {1.0f, 0.0f}, 400.0f, 40.0f, kGround};
    layout.footprints.push_back(worldgen::Footprint{{900.0f, 0.0f}, {0.0f, 1.0f}, 600.0f, 50.0f, kGround});
    return layout;
}

bool has(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

// ---- the vehicle call-outs ------------------------------------------------------------------

TEST(CareersVehicleCallOuts, ABusBoardsAfterMoreThanTwoSecondsStandingAtTheStop) {
    struct Case {
        float elapsed_before;
        int frames;  // of 0.25 s, standing at the stop
        CareerOutcome expect;
        const char* stamp;
    };
    // Eight frames of 0.25 s make exactly 2.0 s: not yet; a ninth boards.
    for (const Case& c : {Case{0.0f, 8, CareerOutcome::Running, ""}, Case{0.0f, 9, CareerOutcome::Succeeded, "RIGHT ON TIME"},
                          Case{89.0f, 9, CareerOutcome::Succeeded, "ALL ABOARD"}}) {
        const worldgen::IslandLayout layout = test::flat_layout(8, 8, kGround);
        careers::BusStop bus;
        bus.stop = {10.0f, kGround, 10.0f};
        bus.elapsed = c.elapsed_before;
        bus.waiting = {Entity::from_bits(7), Entity::from_bits(8)};
        careers::CallOut call{bus};
        careers::FollowOut out;
        careers::Step step;
        for (int i = 0; i < c.frames; ++i)
            step = careers::progress_vehicle_call_out(call, layout, nullptr,
                                                      facts(0.25f, true, {15.0f, kGround, 10.0f}, 1.0f), out);
        EXPECT_EQ(step.outcome, c.expect) << c.frames;
        if (c.expect == CareerOutcome::Succeeded) {
            EXPECT_EQ(step.pay, 30) << "no entry pays 30";
            ASSERT_EQ(out.stamps.size(), 1u);
            EXPECT_EQ(out.stamps[0], c.stamp);
            EXPECT_EQ(out.despawn.size(), 2u) << "the waiting people board";
            EXPECT_TRUE(std::get<careers::BusStop>(call).waiting.empty());
        }
    }
}

TEST(CareersVehicleCallOuts, PizzaPaysForTheTimeLeftHalfWhenColdAndFailsAtTwoAndAHalfLimits) {
    struct Case {
        float limit, elapsed, dt;
        glm::vec3 at;
        CareerOutcome expect;
        std::int64_t pay;
        const char* text;
    };
    const glm::vec3 door{0.0f, kGround, 0.0f}, away{100.0f, kGround, 0.0f};
    const float m = 1.5f;
    for (const Case& c : {
             Case{60.0f, 45.0f, 5.0f, door, CareerOutcome::Succeeded, std::int64_t(m * 34.0f), "HOT PIZZA: $51"},
             Case{60.0f, 70.0f, 0.1f, door, CareerOutcome::Succeeded, std::int64_t(m * 12.0f), "COLD PIZZA. HALF PAY."},
             Case{60.0f, 149.9f, 0.1f, away, CareerOutcome::Running, 0, ""},
             Case{60.0f, 150.0f, 0.1f, away, CareerOutcome::Failed, 0,
                  "They ordered from somewhere else. Pizza Dorvele will remember this."},
         }) {
        const worldgen::IslandLayout layout = test::flat_layout(8, 8, kGround);
        careers::Pizza pizza;
        pizza.door = door;
        pizza.limit = c.limit;
        pizza.elapsed = c.elapsed;
        careers::CallOut call{pizza};
        tasks::Task entry;
        careers::FollowOut out;
        const careers::Step step =
            careers::progress_vehicle_call_out(call, layout, &entry, facts(c.dt, true, c.at, 1.0f), out);
        EXPECT_EQ(step.outcome, c.expect) << c.elapsed;
        EXPECT_EQ(step.pay, c.pay) << c.elapsed;
        if (c.expect == CareerOutcome::Succeeded) {
            EXPECT_TRUE(has(out.stamps, c.text)) << c.elapsed;
        }
        if (c.expect == CareerOutcome::Failed) {
            EXPECT_TRUE(has(out.notices, c.text));
        }
        if (c.elapsed < 60.0f) {
            EXPECT_EQ(entry.description, "10 s left. Stop at the door.");
        }
    }
}

TEST(CareersVehicleCallOuts, HarvestCountsOnlyDrivingOverCropsNearTheField) {
    worldgen::IslandLayout layout = test::flat_layout(1025, 1025, kGround);
    for (worldgen::GroundKind& k : layout.ground_kinds) k = worldgen::GroundKind::Field;
    struct Case {
        glm::vec3 at;
        float speed;
        float expect;
    };
    for (const Case& c : {Case{{100.0f, kGround, 0.0f}, 10.0f, 10.0f}, Case{{160.0f, kGround, 0.0f}, 10.0f, 0.0f},
                          Case{{10.0f, kGround, 0.0f}, 1.5f, 0.0f}}) {
        careers::Harvest h;
        careers::CallOut call{h};
        careers::FollowOut out;
        careers::progress_vehicle_call_out(call, layout, nullptr, facts(1.0f, true, c.at, c.speed), out);
        EXPECT_EQ(std::get<careers::Harvest>(call).harvested, c.expect) << c.at.x << " at " << c.speed;
    }
    careers::Harvest done;
    done.harvested = 259.0f;
    careers::CallOut call{done};
    careers::FollowOut out;
    const careers::Step step =
        careers::progress_vehicle_call_out(call, layout, nullptr, facts(0.1f, true, {0, kGround, 0}, 10.0f), out);
    EXPECT_EQ(step.outcome, CareerOutcome::Succeeded);
    EXPECT_EQ(step.pay, 45);
    EXPECT_TRUE(has(out.stamps, "HARVESTED. MOSTLY."));
}

TEST(CareersVehicleCallOuts, FortyPerCentDownIsDemolishedAndAGoneBuildingCounts) {
    struct Case {
        std::uint64_t start, left;
        CareerOutcome expect;
    };
    for (const Case& c : {Case{1000, 600, CareerOutcome::Succeeded}, Case{1000, 601, CareerOutcome::Running},
                          Case{1000, 0, CareerOutcome::Succeeded}}) {
        const worldgen::IslandLayout layout = test::flat_layout(8, 8, kGround);
        careers::Demolish d;
        d.voxels_at_start = c.start;
        careers::CallOut call{d};
        tasks::Task entry;
        careers::FollowOut out;
        careers::VehicleFacts f = facts(0.1f, false, {}, 0.0f);
        f.voxels_left = c.left;
        const careers::Step step = careers::progress_vehicle_call_out(call, layout, &entry, f, out);
        EXPECT_EQ(step.outcome, c.expect) << c.left;
        if (c.expect == CareerOutcome::Succeeded) {
            EXPECT_EQ(step.pay, std::int64_t(1.5f * (std::sqrt(1000.0f) * 0.8f + 60.0f)));
            EXPECT_FLOAT_EQ(entry.progress, entry.goal - 0.001f) << "the bar is full";
        }
    }
}

TEST(CareersVehicleCallOuts, AFlightLandsAfterClimbingEightMetresAndPaysByTheGrade) {
    const worldgen::IslandLayout layout = runway_layout();
    struct Case {
        std::optional<std::string_view> grade;
        std::int64_t pay;
        const char* stamp;
        const char* said;
    };
    for (const Case& c : {Case{"BUTTER!", std::int64_t(1.5f * 150.0f), "FLIGHT DONE: A BUTTER LANDING", "*APPLAUSE*"},
                          Case{"SMOOTH", std::int64_t(1.5f * (70.0f * 0.6f + 80.0f)), "FLIGHT DONE: A SMOOTH ONE",
                               "*APPLAUSE*"},
                          Case{"HARD", std::int64_t(1.5f * 80.0f), "FLIGHT DONE: EVERYBODY'S ALIVE",
                               "*NERVOUS CLAPPING*"},
                          Case{std::nullopt, std::int64_t(1.5f * 80.0f), "FLIGHT DONE: EVERYBODY'S ALIVE",
                               "*NERVOUS CLAPPING*"}}) {
        careers::CallOut call{careers::FlightLeg{}};
        careers::FollowOut out;
        careers::VehicleFacts low = facts(0.1f, true, {50.0f, kGround + 1.0f, 10.0f}, 3.0f);
        low.grade = c.grade;
        EXPECT_EQ(careers::progress_vehicle_call_out(call, layout, nullptr, low, out).outcome, CareerOutcome::Running)
            << "never 8 m up: not landed";
        careers::VehicleFacts high = low;
        high.at.y = kGround + 8.5f;
        high.speed = 50.0f;
        careers::progress_vehicle_call_out(call, layout, nullptr, high, out);
        const careers::Step step = careers::progress_vehicle_call_out(call, layout, nullptr, low, out);
        EXPECT_EQ(step.outcome, CareerOutcome::Succeeded);
        EXPECT_EQ(step.pay, c.pay);
        EXPECT_TRUE(has(out.stamps, c.stamp));
        ASSERT_EQ(out.says.size(), 1u);
        EXPECT_EQ(out.says[0].text, c.said);
    }
    careers::FlightLeg nowhere;
    nowhere.airport = 5;
    nowhere.airborne = true;
    careers::CallOut call{nowhere};
    careers::FollowOut out;
    EXPECT_EQ(careers::progress_vehicle_call_out(call, layout, nullptr,
                                                 facts(0.1f, true, {0.0f, kGround, 0.0f}, 0.0f), out)
                  .outcome,
              CareerOutcome::Running)
        << "a runway the island lacks only times out";
}

// ---- the follower's rules -------------------------------------------------------------------

TEST(CareersFollowRules, AFireEndsByTheTreesLost) {
    struct Case {
        bool seen;
        std::size_t lost;
        std::int64_t pay;
        const char* stamp;
    };
    for (const Case& c : {Case{true, 3, std::int64_t(1.5f * 134.0f), "FIRE OUT. 3 TREES LOST."},
                          Case{true, 2, std::int64_t(1.5f * 146.0f), "FIRE OUT. HERO."},
                          Case{true, 20, std::int64_t(1.5f * 60.0f), "FIRE OUT. 20 TREES LOST."},
                          Case{false, 0, std::int64_t(1.5f * 15.0f), ""}}) {
        const careers::FireEnding end = careers::fire_out(c.seen, c.lost, 1.5f);
        EXPECT_EQ(end.pay, c.pay) << c.lost;
        EXPECT_EQ(end.stamp, c.stamp);
        EXPECT_EQ(end.notice.empty(), c.seen);
    }
}

TEST(CareersFollowRules, HintsByKindAndHowThePlayerStands) {
    struct Case {
        careers::CallOut call;
        bool in_vehicle;
        float speed;
        std::optional<std::string_view> expect;
    };
    const std::string_view back = "Back in the work vehicle: the job only counts from behind its wheel.";
    for (const Case& c : {
             Case{careers::BusStop{}, true, 1.5f, "Stop here, wheels still: nobody jumps on a moving bus."},
             Case{careers::BusStop{}, true, 1.4f, std::nullopt},
             Case{careers::BusStop{}, false, 0.0f, back},
             Case{careers::Pizza{}, true, 2.5f, "Stop here: in the light, wheels still."},
             Case{careers::Pickup{}, true, 2.4f, std::nullopt},
             Case{careers::Pickup{}, false, 9.0f, back},
             Case{careers::Pothole{}, true, 9.0f, "Get out and stand in the hole: you'll shovel it full."},
             Case{careers::FlightLeg{}, true, 0.0f, "Land on the runway and stop."},
         })
        EXPECT_EQ(careers::hint_for(c.call, c.in_vehicle, c.speed), c.expect) << c.call.index();
}

// ---- the road crew --------------------------------------------------------------------------

namespace {

careers::Pothole hole_at_origin() {
    careers::Pothole h;
    h.at = {0.0f, kGround, 0.0f};
    h.radius = 2.6f;
    h.depth = 1.0f;
    return h;
}

}  // namespace

TEST(CareersRoadCrew, ShovellingNeedsTheHoleOnFootForNineTenthsOfASecond) {
    careers::Pothole h = hole_at_origin();
    const glm::vec3 inside{1.0f, kGround, 0.0f};
    EXPECT_FALSE(careers::advance_pothole(h, 1.0f, true, std::nullopt, 1.5f).load) << "in a vehicle";
    EXPECT_EQ(h.shovel_timer, 0.0f);
    careers::advance_pothole(h, 0.8f, true, inside, 1.5f);
    careers::advance_pothole(h, 0.1f, true, glm::vec3(5.0f, kGround, 0.0f), 1.5f);
    EXPECT_EQ(h.shovel_timer, 0.0f) << "stepping out resets";
    EXPECT_FALSE(careers::advance_pothole(h, 0.8f, true, inside, 1.5f).load);
    EXPECT_TRUE(careers::advance_pothole(h, 0.1f, true, inside, 1.5f).load);
    EXPECT_EQ(h.shovels, 1u);
    const glm::vec3 edge{0.9f * h.radius, kGround, 0.0f};
    EXPECT_FALSE(careers::advance_pothole(h, 1.0f, true, edge, 1.5f).load) << "exactly 0.9 r is out";
}

TEST(CareersRoadCrew, AGoneHolePaysByLoadsAndTheRank) {
    struct Case {
        std::uint32_t shovels;
        float m;
        std::int64_t pay;
        const char* stamp;
    };
    for (const Case& c : {Case{6, careers::pay_multiplier(careers::rank_index(3)), 120, "FILLED. LOVELY."},
                          Case{6, careers::pay_multiplier(careers::rank_index(4)), 138, "FILLED. LOVELY."},
                          Case{5, 1.5f, std::int64_t(1.5f * 75.0f), "FILLED. LOVELY."},
                          Case{4, 1.5f, std::int64_t(1.5f * 70.0f), "SOMEBODY BEAT YOU TO IT"}}) {
        careers::Pothole h = hole_at_origin();
        h.crater_found = true;
        h.shovels = c.shovels;
        const careers::PotholeStep step = careers::advance_pothole(h, 0.1f, false, std::nullopt, c.m);
        EXPECT_EQ(step.step.outcome, CareerOutcome::Succeeded) << c.shovels;
        EXPECT_EQ(step.step.pay, c.pay) << c.shovels << " at " << c.m;
        EXPECT_EQ(step.stamp, c.stamp);
    }
}

TEST(CareersRoadCrew, NeverSeenFailsSilentlyAfterFiveSecondsAndTheCouncilAfterEightMinutes) {
    careers::Pothole h = hole_at_origin();
    EXPECT_EQ(careers::advance_pothole(h, 5.0f, false, std::nullopt, 1.5f).step.outcome, CareerOutcome::Running);
    const careers::PotholeStep late = careers::advance_pothole(h, 0.01f, false, std::nullopt, 1.5f);
    EXPECT_EQ(late.step.outcome, CareerOutcome::Failed);
    EXPECT_TRUE(late.notice.empty() && late.stamp.empty());

    careers::Pothole old = hole_at_origin();
    old.elapsed = 480.0f;
    const careers::PotholeStep council = careers::advance_pothole(old, 0.01f, true, std::nullopt, 1.5f);
    EXPECT_EQ(council.step.outcome, CareerOutcome::Failed);
    EXPECT_EQ(council.notice, "The council sent someone else. They had a bigger shovel.");
}

TEST(CareersRoadCrew, AClaimLastsOnlyWhileItNamesTheShiftsHole) {
    careers::Shift shift;
    shift.call = hole_at_origin();
    std::optional<careers::Shift> on{shift};
    const terrain::Crater mine{{0.0f, kGround, 0.0f}, 2.6f, 1.0f};
    std::optional<terrain::Crater> claim = mine;
    EXPECT_FALSE(careers::keep_claim(claim, on));
    EXPECT_TRUE(claim);
    claim = terrain::Crater{{0.0f, kGround, 0.0f}, 2.6f, 1.01f};
    EXPECT_TRUE(careers::keep_claim(claim, on)) << "another crater's claim goes at once";
    EXPECT_FALSE(claim);
    claim = mine;
    EXPECT_TRUE(careers::keep_claim(claim, std::nullopt)) << "off shift";
    EXPECT_FALSE(claim);
}

// ---- the places -----------------------------------------------------------------------------

TEST(CareersPlaces, TheFireGoesToTheNearestStandingTree) {
    props::Tree standing, fallen;
    fallen.fallen = true;
    using Item = std::tuple<Entity, props::Tree, eng::GlobalTransform>;
    auto at = [](float x) { return eng::GlobalTransform{eng::Transform::from_translation({x, 0.0f, 0.0f}).matrix()}; };
    std::vector<Item> trees{{Entity::from_bits(1), fallen, at(1.0f)},
                            {Entity::from_bits(2), standing, at(20.0f)},
                            {Entity::from_bits(3), standing, at(-20.0f)},
                            {Entity::from_bits(4), standing, at(31.0f)}};
    const auto found = careers::tree_near(trees, glm::vec3(0.0f));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->tree, Entity::from_bits(2)) << "a launched tree is never chosen; the first keeps a tie";
    std::vector<Item> far{{Entity::from_bits(4), standing, at(30.0f)}};
    EXPECT_FALSE(careers::tree_near(far, glm::vec3(0.0f)));
}

TEST(CareersPlaces, ThePilotFliesToTheFarthestRunwayTheLaterOnATie) {
    worldgen::IslandLayout layout = runway_layout();
    // The runway's index, or none; read through a value so that an empty answer fails plainly.
    const auto runway_from = [&layout](float x) {
        const auto r = careers::farthest_runway(layout, x, 0.0f);
        return r ? std::optional<std::size_t>(r->first) : std::nullopt;
    };
    EXPECT_EQ(runway_from(0.0f), std::optional<std::size_t>(1));
    layout.footprints.push_back(worldgen::Footprint{{-900.0f, 0.0f}, {1.0f, 0.0f}, 300.0f, 40.0f, kGround});
    EXPECT_EQ(runway_from(0.0f), std::optional<std::size_t>(2)) << "a tie goes to the later runway";
    EXPECT_EQ(runway_from(900.0f), std::optional<std::size_t>(2));
}

TEST(CareersPlaces, ADoorStandsBesideTheNearestRoadTowardTheHouse) {
    worldgen::IslandLayout layout = test::flat_layout(1025, 1025, kGround);
    layout.roads.push_back(test::road({{-100.0f, kGround, 50.0f}, {100.0f, kGround, 50.0f}}, 4.0f));
    layout.roads.push_back(test::road({{-100.0f, kGround, 0.0f}, {100.0f, kGround, 0.0f}}, 4.0f));
    const auto road = careers::nearest_road(layout.roads, 10.0f, 20.0f);
    ASSERT_TRUE(road);
    EXPECT_EQ(road->road, 1u);
    EXPECT_NEAR(road->s, 110.0f, 1e-3f);
    const glm::vec3 door = careers::door_spot(10.0f, 20.0f, layout, layout.roads[1], road->s);
    EXPECT_NEAR(door.x, 10.0f, 1e-3f);
    EXPECT_NEAR(door.z, 6.5f, 1e-3f);
    EXPECT_EQ(door.y, kGround);
    const glm::vec3 on = careers::door_spot(10.0f, 0.0f, layout, layout.roads[1], road->s);
    EXPECT_NEAR(on.x, 16.5f, 1e-3f) << "exactly on the road: toward +X";
    EXPECT_FALSE(careers::nearest_road({}, 0.0f, 0.0f));
}

TEST(CareersPlaces, ANewPotholeLiesOnALongRoadAwayFromItsEnds) {
    worldgen::IslandLayout layout = test::flat_layout(1025, 1025, kGround);
    layout.roads.push_back(test::road({{300.0f, kGround, -19.0f}, {300.0f, kGround, 19.0f}}));  // 38 m: too short
    layout.roads.push_back(test::road({{100.0f, kGround, 0.0f}, {700.0f, kGround, 0.0f}}));
    for (std::uint64_t seed = 1; seed < 40; ++seed) {
        SplitMix64 rng{seed};
        const auto p = careers::road_spot_for_hole(layout, rng, glm::vec3(0.0f, kGround, 0.0f));
        ASSERT_TRUE(p) << seed;
        EXPECT_EQ(p->z, 0.0f) << "never on the short road";
        EXPECT_GE(p->x, 150.0f);
        EXPECT_LT(p->x, 650.0f);
        EXPECT_LE(p->x, 690.0f) << "10 m from the end";
    }
    SplitMix64 rng{3};
    EXPECT_FALSE(careers::road_spot_for_hole(layout, rng, glm::vec3(3000.0f, kGround, 0.0f))) << "all too far";
}

// ---- following in a small world -------------------------------------------------------------


namespace {

// The follower alone on a flat island, the player sitting in the work vehicle at the origin;
// frames of 0.1 s.
struct FollowWorld : test::HeadlessApp {
    FollowWorld() : test::HeadlessApp(std::chrono::milliseconds(100)) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<economy::Stats>();
        init_resource<fires::Fires>();
        init_resource<tasks::Tasks>();
        init_resource<careers::Careers>();
        add_message<feedback::Stamp>().add_message<npc::Say>().add_message<economy::Earn>();
        add_message<vehicles::VehicleImpact>();
        worldgen::IslandLayout layout = test::flat_layout(1025, 1025, kGround);
        layout.towns.push_back(worldgen::Town{.name = "Middling", .centre = {0.0f, 0.0f}, .radius = 100.0f});
        insert_resource(std::move(layout));
        add_systems(eng::Update, eng::systems<careers::follow_call_out>());
        collect<common::Notify>();
        collect<feedback::Stamp>();
        vehicles::Vehicle v;
        v.controller = vehicles::kPlayer;
        v.half_extents = {1.0f, 1.2f, 2.5f};
        van = world().spawn(v, eng::GlobalTransform{}, eng::LinearVelocity{});
        player::PlayerState state;
        state.vehicle = van;
        insert_resource(state);
    }
    // A shift of `career` with `call` and its task entry, targeted at the origin.
    void start(std::uint8_t career, careers::CallOut call, std::int64_t reward = 50) {
        tasks::Task t;
        t.id = 77;
        t.target = glm::vec3(0.0f, kGround, 0.0f);
        t.radius = 9.0f;
        t.reward = reward;
        t.goal = 1000.0f;
        world().resource_mut<tasks::Tasks>()->tasks.push_back(t);
        careers::Shift s;
        s.vehicle = van;
        s.boarded = true;
        s.career = career;
        s.call = std::move(call);
        s.task_live = true;
        s.task_id = 77;
        world().resource_mut<careers::Careers>()->shift = std::move(s);
    }
    std::optional<careers::Shift>& shift() { return world().resource_mut<careers::Careers>()->shift; }
    std::vector<std::string> notice_texts() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    std::vector<std::string> stamp_texts() {
        std::vector<std::string> out;
        for (const feedback::Stamp& s : collected<feedback::Stamp>()) out.push_back(s.text);
        return out;
    }
    Entity van;
};

careers::CallOut far_ice_cream() {
    careers::IceCream c;
    c.quota = 3;
    return c;
}

}  // namespace

TEST(CareersFollowing, AWorkVehicleGoneOverTwoSecondsEndsTheShift) {
    FollowWorld app;
    app.start(careers::kIceCream, far_ice_cream());
    app.frames(1);
    app.world().remove<vehicles::Vehicle>(app.van);
    app.frames(19);
    ASSERT_TRUE(app.shift()) << "1.9 s away keeps the shift";
    vehicles::Vehicle back;
    app.world().insert(app.van, back);
    app.frames(1);
    app.world().remove<vehicles::Vehicle>(app.van);
    app.frames(19);
    EXPECT_TRUE(app.shift()) << "coming back starts the count again";
    app.frames(3);
    EXPECT_FALSE(app.shift());
    EXPECT_TRUE(has(app.notice_texts(), "THE WORK VEHICLE'S GONE. SO'S THE SHIFT."));
}

TEST(CareersFollowing, AWreckOrASkippedCallEndsTheShift) {
    {
        FollowWorld app;
        app.start(careers::kIceCream, far_ice_cream());
        app.world().get_mut<vehicles::Vehicle>(app.van)->wrecked = true;
        app.frames(1);
        EXPECT_FALSE(app.shift());
        EXPECT_TRUE(has(app.notice_texts(), "THE WORK VEHICLE IS A WRECK. YOU'RE SUSPENDED (ON FULL PAY)."));
        EXPECT_TRUE(app.world().resource<tasks::Tasks>()->tasks.empty()) << "the call-out failed";
    }
    {
        FollowWorld app;
        app.start(careers::kIceCream, far_ice_cream());
        app.world().resource_mut<tasks::Tasks>()->tasks.clear();
        app.frames(1);
        EXPECT_FALSE(app.shift());
        EXPECT_TRUE(has(app.notice_texts(), "YOU SKIPPED A CALL. CLOCKED OUT (THE HARD WAY)."));
        EXPECT_EQ(app.world().resource<economy::Stats>()->jobicecream, 0u);
    }
}

TEST(CareersFollowing, AHintAfterASecondAndAHalfInTheZoneThenEverySixSeconds) {
    FollowWorld app;
    app.start(careers::kIceCream, far_ice_cream());
    const std::string hint = "Park, play the tune (H), and stay put: they'll come to you.";
    auto hints = [&] {
        const std::vector<std::string> all = app.notice_texts();
        return std::count(all.begin(), all.end(), hint);
    };
    app.frames(14);
    EXPECT_EQ(hints(), 0) << "1.4 s in the zone";
    app.frames(2);
    EXPECT_EQ(hints(), 1);
    app.frames(58);
    EXPECT_EQ(hints(), 1) << "not again within 6 s";
    app.frames(3);
    EXPECT_EQ(hints(), 2);
}

TEST(CareersFollowing, IceCreamCountsSalesInTownWithAPositionOnly) {
    FollowWorld app;
    app.start(careers::kIceCream, far_ice_cream(), 61);
    eng::World& w = app.world();
    w.write_message(economy::Earn{"ICE CREAM SOLD", glm::vec3(119.0f, 0.0f, 0.0f), 5, false});
    w.write_message(economy::Earn{"ICE CREAM SOLD", glm::vec3(120.0f, 0.0f, 0.0f), 5, false});
    w.write_message(economy::Earn{"ICE CREAM SOLD", std::nullopt, 5, false});
    w.write_message(economy::Earn{"CONE SOLD", glm::vec3(0.0f), 5, false});
    app.frames(1);
    ASSERT_TRUE(app.shift() && app.shift()->call);
    EXPECT_EQ(std::get<careers::IceCream>(*app.shift()->call).sold, 1u);
    w.write_message(economy::Earn{"ICE CREAM SOLD", glm::vec3(0.0f), 5, false});
    w.write_message(economy::Earn{"ICE CREAM SOLD", glm::vec3(0.0f), 5, false});
    app.frames(1);
    EXPECT_FALSE(app.shift()->call);
    EXPECT_TRUE(has(app.stamp_texts(), "SOLD OUT"));
    EXPECT_EQ(w.resource<tasks::Tasks>()->tasks.front().reward, 61);
}

TEST(CareersFollowing, AnArrivalAsTheTimeRunsOutIsPaidAndNotWalkedAway) {
    FollowWorld app;
    careers::Pickup p;
    p.aboard = true;
    p.elapsed = 359.95f;
    p.trip = 600.0f;
    p.drop_at = glm::vec3(3.0f, kGround, 0.0f);
    app.start(careers::kParamedic, p);
    app.frames(1);
    ASSERT_TRUE(app.shift());
    EXPECT_FALSE(app.shift()->call);
    EXPECT_EQ(app.shift()->calls, 1u);
    EXPECT_TRUE(has(app.stamp_texts(), "DELIVERED. NOT A SCRATCH."));
    EXPECT_FALSE(has(app.notice_texts(), "They got out and walked. Faster, apparently."));
    EXPECT_EQ(app.world().resource<economy::Stats>()->jobmedic, 1u);
    // The base alone (no time bonus left), by the rank-0 multiplier.
    EXPECT_EQ(app.world().resource<tasks::Tasks>()->tasks.front().reward, std::int64_t(1.5f * (600.0f / 30.0f + 40.0f)));
}

// The flight keeps its last landing for good: a leg is graded only by a landing made after it
// took off, never by one from before.
TEST(CareersFollowing, AFlightLegTakesOnlyALandingMadeOnTheLeg) {
    for (const bool landed_on_leg : {false, true}) {
        FollowWorld app;
        *app.world().resource_mut<worldgen::IslandLayout>() = runway_layout();
        flight::Flight flown;
        flown.last_landing = flight::Landing{"BUTTER!", 0.5f, true};
        flown.landings = 1;
        app.insert_resource(flown);
        app.start(careers::kPilot, careers::CallOut{careers::FlightLeg{}});
        const auto put = [&](glm::vec3 at) {
            app.world().get_mut<eng::GlobalTransform>(app.van)->m = glm::translate(glm::mat4(1.0f), at);
        };
        put({50.0f, kGround + 20.0f, 0.0f});
        app.frames(1);  // aloft: the landing from before the leg is noted, and the leg is airborne
        if (landed_on_leg) {
            flight::Flight& f = *app.world().resource_mut<flight::Flight>();
            f.last_landing = flight::Landing{"SMOOTH", 1.5f, true};
            f.landings = 2;
        }
        put({50.0f, kGround + 1.0f, 0.0f});
        app.frames(1);
        ASSERT_TRUE(app.shift());
        EXPECT_FALSE(app.shift()->call) << landed_on_leg;
        EXPECT_TRUE(has(app.stamp_texts(), landed_on_leg ? "FLIGHT DONE: A SMOOTH ONE" : "FLIGHT DONE: EVERYBODY'S ALIVE"))
            << landed_on_leg;
    }
}

TEST(CareersFollowing, APursuitEndsInATicketAWreckOrAnEscape) {
    struct Case {
        glm::vec3 car_at;
        bool wrecked;
        int before, more;  // frames still running, then frames until it ends
        const char* stamp;
        const char* notice;
        std::int64_t pay;
    };
    for (const Case& c : {Case{{10.0f, 0.0f, 0.0f}, false, 24, 3, "TICKET ISSUED: $82", "", 82},
                          Case{{10.0f, 0.0f, 0.0f}, true, 0, 1, "CASE CLOSED (FORCEFULLY)", "", 37},
                          Case{{851.0f, 0.0f, 0.0f}, false, 0, 1, "", "They got away. Somewhere, a speeder is laughing.", -1}}) {
        FollowWorld app;
        app.world().get_mut<vehicles::Vehicle>(app.van)->siren_on = true;
        vehicles::Vehicle speeder;
        speeder.controller = vehicles::kNonPlayer;
        speeder.wrecked = c.wrecked;
        const Entity car = app.world().spawn(
            speeder, npc::TrafficAi{}, careers::Speeder{}, eng::LinearVelocity{},
            eng::GlobalTransform{eng::Transform::from_translation(c.car_at).matrix()});
        careers::Pursuit p;
        p.car = car;
        app.start(careers::kTrafficCop, p);
        app.frames(c.before);
        EXPECT_TRUE(app.shift()->call) << c.stamp << c.notice;
        app.frames(c.more);
        EXPECT_FALSE(app.shift()->call) << c.stamp << c.notice;
        if (*c.stamp) {
            EXPECT_TRUE(has(app.stamp_texts(), c.stamp));
            EXPECT_EQ(app.world().resource<tasks::Tasks>()->tasks.front().reward, c.pay);
        }
        if (*c.notice) {
            EXPECT_TRUE(has(app.notice_texts(), c.notice));
            EXPECT_EQ(app.world().get<npc::TrafficAi>(car)->cruise_speed, 13.0f);
        }
        if (!c.wrecked) {
            EXPECT_FALSE(app.world().has<careers::Speeder>(car));
        }
    }
}

TEST(CareersFollowing, PickUpsTheSelfMadeCustomerTheFirstTownAndTheTenDollarFloor) {
    {
        FollowWorld app;
        characters::Character look;
        const Entity patient = app.world().spawn(
            careers::Patient{}, look, eng::GlobalTransform{eng::Transform::from_xyz(50.0f, 0.0f, 0.0f).matrix()});
        const Entity bystander = app.world().spawn(
            look, characters::Ragdoll{2.0f}, eng::GlobalTransform{eng::Transform::from_xyz(3.0f, 0.0f, 0.0f).matrix()});
        careers::Pickup p;
        p.person = patient;
        p.drop_at = glm::vec3(500.0f, 0.0f, 0.0f);
        app.start(careers::kParamedic, p);
        app.frames(1);
        ASSERT_TRUE(app.shift()->call);
        EXPECT_TRUE(std::get<careers::Pickup>(*app.shift()->call).aboard);
        EXPECT_TRUE(has(app.stamp_texts(), "SELF-MADE CUSTOMER"));
        EXPECT_FALSE(app.world().alive(bystander)) << "into the ambulance";
        EXPECT_TRUE(app.world().alive(patient));
        EXPECT_FALSE(app.world().has<careers::Patient>(patient));
        EXPECT_TRUE(app.world().has<npc::Pedestrian>(patient));
        EXPECT_EQ(app.world().resource<tasks::Tasks>()->tasks.front().title, "Get them to the hospital");
    }
    {
        FollowWorld app;
        characters::Character look;
        const Entity fare = app.world().spawn(
            careers::Patient{1.0f, true, 0}, look,
            eng::GlobalTransform{eng::Transform::from_xyz(4.0f, 0.0f, 0.0f).matrix()});
        careers::Pickup p;
        p.person = fare;
        app.start(careers::kTaxi, p);
        app.frames(1);
        const careers::Pickup& now = std::get<careers::Pickup>(*app.shift()->call);
        EXPECT_TRUE(now.aboard);
        EXPECT_EQ(now.destination, "Middling") << "no town 250..1300 m off: the first";
        EXPECT_FALSE(app.world().alive(fare));
    }
    {
        FollowWorld app;
        careers::Pickup p;
        p.aboard = true;
        p.bumps = 20;
        p.trip = 300.0f;
        app.start(careers::kParamedic, p);
        app.frames(1);
        EXPECT_TRUE(has(app.stamp_texts(), "DELIVERED. 20 NEW INJURIES."));
        EXPECT_EQ(app.world().resource<tasks::Tasks>()->tasks.front().reward, 10);
    }
}
