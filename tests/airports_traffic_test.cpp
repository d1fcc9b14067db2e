// The airports' traffic on a flat world of the tests' own: the tower's seeded schedule, the
// aircraft's phases from approach to climb-out, go-arounds and the holding point, passengers
// with suitcases, the shuttle's ticket sale and flights both ways, and the small animations.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "airports/airports.h"
#include "camera/camera.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using namespace std::chrono_literals;
using airports::Aircraft;
using airports::AircraftPhase;
using airports::AircraftType;
using airports::Charter;
using airports::CharterPhase;

constexpr float kIslandLevel = 5.0f;
constexpr std::uint64_t kSeed = 1337;

// A flat island: its strip along +z at x = -300, one terminal runway along +x at z = 500.
worldgen::IslandLayout traffic_world(bool terminal = true) {
    worldgen::IslandLayout l = test::flat_layout(worldgen::island_cells, worldgen::island_cells, kIslandLevel);
    l.seed = kSeed;
    l.runway = test::footprint({-300.0f, 200.0f}, {0.0f, 1.0f}, 600.0f, 30.0f, kIslandLevel);
    if (terminal) l.footprints = {test::footprint({300.0f, 500.0f}, {1.0f, 0.0f}, 1200.0f, 45.0f, kIslandLevel)};
    l.spawn_point = {0.0f, kIslandLevel, 0.0f};
    return l;
}

// Both chains of the airports on that world, at the game's longest frame, without the builds:
// the tower is sized and the assets made here.
struct TrafficApp {
    test::HeadlessApp app{50ms};
    test::TestCharacterAssets people;
    eng::LogCapture log;
    std::optional<eng::Entity> body;

    explicit TrafficApp(worldgen::IslandLayout layout = traffic_world(), bool with_assets = true) {
        eng::set_log_debug(true);
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<feedback::Stamp>().add_message<feed::Post>();
        app.add_plugins(eng::TransformPlugin{});
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(props::PropAssets{});
        app.insert_resource(people.set);
        app.init_resource<player::PlayerState>();
        app.init_resource<economy::Stats>();
        app.init_resource<camera::CamRig>();
        app.init_resource<common::UiFocus>();
        airports::Tower tower;
        airports::reset_tower(tower, layout.footprints.size());
        for (std::size_t i = 1; i < tower.stands.size(); ++i) tower.stands[i].assign(airports::kStandsPerTerminal, std::nullopt);
        app.insert_resource(std::move(tower));
        app.insert_resource(std::move(layout));
        if (with_assets) {
            eng::World& w = app.world();
            w.insert_resource(airports::make_airport_assets(*w.resource_mut<eng::Assets<eng::Mesh>>(),
                                                            *w.resource_mut<eng::Assets<eng::StandardMaterial>>()));
        }
        app.add_systems(eng::Update, eng::systems<airports::schedule_traffic, airports::fly_aircraft,
                                                  airports::walk_passengers, airports::spin_spinners,
                                                  airports::turn_radar, airports::swing_windsocks>()
                                         .chain());
        app.add_systems(eng::Update, eng::systems<airports::sell_tickets, airports::fly_charter>().chain());
        app.collect<common::Notify>().collect<feedback::Stamp>().collect<feed::Post>().collect<common::SpawnFx>();
        app.collect<common::PlaySfx>().collect<common::HoldSfx>();
    }
    ~TrafficApp() { eng::set_log_debug(false); }

    eng::World& world() { return app.world(); }
    airports::Tower& tower() { return *world().resource_mut<airports::Tower>(); }
    const worldgen::IslandLayout& layout() { return *world().resource<worldgen::IslandLayout>(); }
    void frames(int n) { app.frames(n); }

    // No timers run out unless a test sets them.
    void quiet() {
        airports::Tower& t = tower();
        for (float& timer : t.timers) timer = 1e9f;
        t.overflight_timer = 1e9f;
    }

    // The player standing at `at` (the body's centre).
    eng::Entity stand_player(glm::vec3 at) {
        const eng::Entity e = world().spawn(eng::Transform::from_translation(at), player::Player{});
        world().resource_mut<player::PlayerState>()->body = e;
        body = e;
        return e;
    }

    std::vector<std::pair<eng::Entity, Aircraft>> aircraft() {
        std::vector<std::pair<eng::Entity, Aircraft>> out;
        world().query<eng::Entity, const Aircraft&>().each([&](eng::Entity e, const Aircraft& a) { out.emplace_back(e, a); });
        return out;
    }
    std::size_t passengers() { return world().query<const airports::Passenger&>().count(); }

    // An aircraft put straight into a phase, as if the schedule had sent it.
    eng::Entity place(Aircraft a, glm::vec3 at) {
        const airports::AirportAssets& assets = *world().resource<airports::AirportAssets>();
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const eng::Entity e = airports::spawn_aircraft(commands, assets, props::PropAssets{}, a.kind, 0, at, a.heading.x,
                                                       a.heading.y);
        commands.entity(e).insert(std::move(a));
        queue.apply(world());
        return e;
    }

    // An arrival to `runway` as the schedule would make it, stand slot `stand` taken.
    Aircraft arrival(std::uint64_t runway, AircraftType kind, glm::vec2 d, std::optional<std::size_t> stand) {
        const worldgen::Footprint& r = *airports::runway_record(layout(), runway);
        const airports::ApproachPoints p = airports::approach_points(r, d);
        Aircraft a;
        a.runway = runway;
        a.kind = kind;
        a.heading = d;
        a.stand = stand;
        a.speed = airports::kind_of(kind).approach_speed;
        a.deplaning = a.boarding = runway == 0 ? 0 : airports::kind_of(kind).passengers;
        a.yaw = std::atan2(-d.x, -d.y);
        a.start = p.start;
        a.touchdown = p.touchdown;
        return a;
    }

    std::size_t logged(std::string_view text) {
        std::size_t n = 0;
        for (const eng::LogRecord& r : log.records()) n += r.text.find(text) != std::string::npos;
        return n;
    }
};

float horizontal(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2{a.x - b.x, a.z - b.z}); }

// ---- the schedule ---------------------------------------------------------------------------

TEST(AirportsSchedule, TheSameSeedAndDrawGiveTheSameArrivalsAndOverflights) {
    struct Case {
        std::uint64_t seed, draws;
        bool strip;
    };
    // Every draw is in its range, the strip only ever gets propeller planes the stored way,
    // and a draw repeats exactly.
    bool reversed = false, straight = false;
    std::vector<AircraftType> kinds;
    for (const Case c : {Case{1337, 1, false}, Case{1337, 2, false}, Case{1337, 3, false}, Case{1, 1, false},
                         Case{1, 7, false}, Case{99, 4, false}, Case{1337, 1, true}, Case{1337, 2, true},
                         Case{7, 9, true}}) {
        const airports::ArrivalDraw a = airports::draw_arrival(c.draws, c.seed, c.strip);
        const airports::ArrivalDraw again = airports::draw_arrival(c.draws, c.seed, c.strip);
        EXPECT_EQ(a.timer, again.timer);
        EXPECT_EQ(a.kind, again.kind);
        EXPECT_EQ(a.airline, again.airline);
        EXPECT_EQ(a.reversed, again.reversed);
        EXPECT_LT(a.airline, 5u);
        if (c.strip) {
            EXPECT_EQ(a.kind, AircraftType::PropellerPlane);
            EXPECT_FALSE(a.reversed);
            EXPECT_GE(a.timer, 70.0f);
            EXPECT_LT(a.timer, 130.0f);
        } else {
            EXPECT_GE(a.timer, 28.0f);
            EXPECT_LT(a.timer, 55.0f);
            kinds.push_back(a.kind);
            (a.reversed ? reversed : straight) = true;
        }
        const airports::OverflightDraw o = airports::draw_overflight(c.draws, c.seed);
        EXPECT_GE(o.timer, 25.0f);
        EXPECT_LT(o.timer, 60.0f);
        EXPECT_NEAR(glm::length(o.course), 1.0f, 1e-5f);
        EXPECT_GE(o.offset, -1200.0f);
        EXPECT_LT(o.offset, 1200.0f);
        EXPECT_GE(o.altitude, 650.0f);
        EXPECT_LT(o.altitude, 1100.0f);
        EXPECT_LT(o.airline, 5u);
    }
    EXPECT_TRUE(reversed && straight) << "both ways round";
    // The draws are the seeded generator's: worked through by hand for seed 1337, draw 1.
    SplitMix64 rng{(1u * 7654321u) ^ 1337u ^ 0x9E3779B97F4A7C15ull};
    const float timer = 28.0f + 27.0f * rng.next_unit();
    const std::uint64_t kind = rng.next_u64() % 5;
    const std::uint64_t airline = rng.next_u64() % 5;
    const bool back = rng.next_unit() >= 0.5f;
    const airports::ArrivalDraw first = airports::draw_arrival(1, 1337, false);
    EXPECT_EQ(first.timer, timer);
    EXPECT_EQ(first.kind, kind < 3 ? AircraftType::Airliner : kind == 3 ? AircraftType::BusinessJet
                                                                       : AircraftType::PropellerPlane);
    EXPECT_EQ(first.airline, airline);
    EXPECT_EQ(first.reversed, back);
}

TEST(AirportsSchedule, AnArrivalStartsTwoKilometresOutAndAimsFiftyMetresIn) {
    TrafficApp t;
    t.quiet();
    t.stand_player({300.0f, kIslandLevel + 1.0f, 500.0f});
    t.tower().timers[1] = 0.01f;
    t.frames(2);
    const auto all = t.aircraft();
    ASSERT_EQ(all.size(), 1u);
    const Aircraft& a = all[0].second;
    EXPECT_EQ(a.runway, 1u);
    EXPECT_EQ(a.phase, AircraftPhase::Approach);
    ASSERT_TRUE(a.stand);
    EXPECT_EQ(*a.stand, 0u);
    EXPECT_EQ(t.tower().stands[1][0], all[0].first);
    const float d = a.heading.x;  // along +x or reversed
    EXPECT_NEAR(std::abs(d), 1.0f, 1e-6f);
    EXPECT_NEAR(a.touchdown.x, 300.0f - d * 550.0f, 1e-3f);
    EXPECT_NEAR(a.touchdown.y, kIslandLevel, 1e-4f);
    EXPECT_NEAR(a.start.x, a.touchdown.x - d * 2000.0f, 1e-3f);
    EXPECT_NEAR(a.start.y, kIslandLevel + 122.0f, 1e-4f);
    EXPECT_EQ(a.deplaning, airports::kind_of(a.kind).passengers);
    EXPECT_EQ(t.tower().draws, 1u);
    EXPECT_EQ(t.logged("on approach to runway 1"), 1u);
    EXPECT_GE(t.tower().timers[1], 27.0f);
}

TEST(AirportsSchedule, CapsStandsDistanceAndAssetsHoldArrivalsBack) {
    // Runway 0 takes one propeller plane at a time.
    {
        TrafficApp t;
        t.quiet();
        t.stand_player({-300.0f, kIslandLevel + 1.0f, 200.0f});
        t.tower().timers[0] = 0.01f;
        t.frames(2);
        ASSERT_EQ(t.aircraft().size(), 1u);
        EXPECT_EQ(t.aircraft()[0].second.kind, AircraftType::PropellerPlane);
        EXPECT_FALSE(t.aircraft()[0].second.stand);
        t.tower().timers[0] = 0.01f;
        t.frames(2);
        EXPECT_EQ(t.aircraft().size(), 1u) << "the strip is in use";
        EXPECT_NEAR(t.tower().timers[0], 6.0f, 0.1f) << "retried in 6 s";
    }
    // Six taken stands keep a terminal runway with fewer than four aircraft empty.
    {
        TrafficApp t;
        t.quiet();
        t.stand_player({300.0f, kIslandLevel + 1.0f, 500.0f});
        for (auto& slot : t.tower().stands[1]) slot = t.world().spawn(Aircraft{});
        t.tower().timers[1] = 0.01f;
        t.frames(2);
        EXPECT_EQ(t.aircraft().size(), 6u) << "no arrival";
        // A slot whose aircraft is gone is free again.
        t.world().despawn(*t.tower().stands[1][3]);
        t.tower().timers[1] = 0.01f;
        t.frames(2);
        ASSERT_TRUE(t.tower().stands[1][3]);
        const Aircraft* a = t.world().get<Aircraft>(*t.tower().stands[1][3]);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->stand, std::optional<std::size_t>{3});
    }
    // 2600 m from every runway: no arrivals, but the overflight comes, around the player.
    {
        TrafficApp t;
        t.quiet();
        const glm::vec3 far{300.0f, kIslandLevel + 1.0f, 500.0f + 2600.0f};
        t.stand_player(far);
        t.tower().timers = {0.01f, 0.01f};
        t.tower().overflight_timer = 0.01f;
        t.frames(2);
        const auto all = t.aircraft();
        ASSERT_EQ(all.size(), 1u);
        const Aircraft& o = all[0].second;
        EXPECT_EQ(o.phase, AircraftPhase::Overflight);
        EXPECT_EQ(o.runway, airports::kNoRunway);
        EXPECT_EQ(o.kind, AircraftType::Airliner);
        EXPECT_FLOAT_EQ(o.speed, 150.0f);
        EXPECT_GT(o.start.y, 649.0f);
        EXPECT_NEAR(horizontal(o.start, far), 3500.0f, 1201.0f);
        EXPECT_NEAR(t.tower().timers[1], 6.0f, 0.1f);
        // Its contrail trails behind it.
        std::size_t trails = 0;
        const auto beam = t.world().resource<airports::AirportAssets>()->beam;
        t.world().query<const eng::ChildOf&, const eng::Mesh3d&>().each([&](const eng::ChildOf& c, const eng::Mesh3d& m) {
            trails += c.parent == all[0].first && m.mesh == beam;
        });
        EXPECT_EQ(trails, 1u);
    }
    // Without the aircraft's assets nothing runs, not even a timer.
    {
        TrafficApp t(traffic_world(), false);
        t.stand_player({300.0f, kIslandLevel + 1.0f, 500.0f});
        const std::vector<float> before = t.tower().timers;
        const float overflight = t.tower().overflight_timer;
        t.frames(5);
        EXPECT_EQ(t.tower().timers, before);
        EXPECT_EQ(t.tower().overflight_timer, overflight);
        EXPECT_TRUE(t.aircraft().empty());
    }
}

// ---- the phases -----------------------------------------------------------------------------

// Runs one aircraft until it is gone, recording each new phase; the seconds it took.
struct Flown {
    std::vector<AircraftPhase> phases;
    float seconds = 0.0f;
    bool gone = false;
};

Flown fly_out(TrafficApp& t, eng::Entity e, float limit) {
    Flown f;
    for (; f.seconds < limit; f.seconds += 0.05f) {
        const Aircraft* a = t.world().get<Aircraft>(e);
        if (!a) {
            f.gone = true;
            break;
        }
        if (f.phases.empty() || f.phases.back() != a->phase) f.phases.push_back(a->phase);
        t.frames(1);
    }
    return f;
}

TEST(AirportsPhases, ATerminalArrivalAndAStripArrivalRunTheirWholeOrderAndLeave) {
    TrafficApp t;
    t.quiet();
    t.stand_player({0.0f, kIslandLevel + 1.0f, 0.0f});
    const eng::Entity jet = t.place(t.arrival(1, AircraftType::BusinessJet, {1.0f, 0.0f}, 2), t.arrival(1, AircraftType::BusinessJet, {1.0f, 0.0f}, 2).start);
    t.tower().stands[1][2] = jet;
    bool freed_at_push = false;
    Flown f;
    for (; f.seconds < 600.0f; f.seconds += 0.05f) {
        const Aircraft* a = t.world().get<Aircraft>(jet);
        if (!a) {
            f.gone = true;
            break;
        }
        if (f.phases.empty() || f.phases.back() != a->phase) {
            if (a->phase == AircraftPhase::Pushback) freed_at_push = !t.tower().stands[1][2] && !a->stand;
            f.phases.push_back(a->phase);
        }
        t.frames(1);
    }
    const std::vector<AircraftPhase> terminal = {
        AircraftPhase::Approach, AircraftPhase::Rollout,   AircraftPhase::TaxiIn, AircraftPhase::AtStand,
        AircraftPhase::Pushback, AircraftPhase::TaxiOut,   AircraftPhase::HoldShort, AircraftPhase::LineUp,
        AircraftPhase::TakeoffRoll, AircraftPhase::Climb};
    EXPECT_EQ(f.phases, terminal);
    EXPECT_TRUE(f.gone) << "despawned after its climb, not circling a waypoint";
    EXPECT_TRUE(freed_at_push) << "the stand is free from the push-back on";
    std::printf("a business jet's visit to runway 1: %.0f s\n", f.seconds);

    const eng::Entity prop = t.place(t.arrival(0, AircraftType::PropellerPlane, {0.0f, 1.0f}, std::nullopt),
                                     t.arrival(0, AircraftType::PropellerPlane, {0.0f, 1.0f}, std::nullopt).start);
    const Flown s = fly_out(t, prop, 400.0f);
    const std::vector<AircraftPhase> strip = {AircraftPhase::Approach,  AircraftPhase::Rollout,
                                              AircraftPhase::TaxiIn,    AircraftPhase::HoldShort,
                                              AircraftPhase::TakeoffRoll, AircraftPhase::Climb};
    EXPECT_EQ(s.phases, strip);
    EXPECT_TRUE(s.gone);
    std::printf("a propeller plane's visit to the strip: %.0f s\n", s.seconds);
    EXPECT_EQ(t.world().resource<test::Collected<common::SpawnFx>>()->items.size(), 2u) << "a puff at each touchdown";
}

TEST(AirportsPhases, ACarOnTheRunwaySendsTheArrivalRoundOnceAndFreesItsStand) {
    TrafficApp t;
    t.quiet();
    Aircraft a = t.arrival(1, AircraftType::Airliner, {1.0f, 0.0f}, 4);
    const glm::vec3 at = a.touchdown - glm::vec3{650.0f, -40.0f, 0.0f};
    const eng::Entity e = t.place(a, at);
    t.tower().stands[1][4] = e;
    // A car parked on the centreline, the player in it.
    const eng::Entity car = t.world().spawn(eng::Transform::from_xyz(300.0f, kIslandLevel + 0.8f, 510.0f), vehicles::Vehicle{});
    t.world().resource_mut<player::PlayerState>()->vehicle = car;
    t.frames(3);
    const Aircraft* now = t.world().get<Aircraft>(e);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->phase, AircraftPhase::Climb);
    EXPECT_FALSE(now->stand);
    EXPECT_FALSE(t.tower().stands[1][4]);
    t.frames(20);
    EXPECT_EQ(t.logged("[airports] a airliner went around"), 1u);
}

TEST(AirportsPhases, AnApproachWithinElevenHundredMetresKeepsTheHolderWaiting) {
    TrafficApp t;
    t.quiet();
    t.stand_player({0.0f, kIslandLevel + 1.0f, 0.0f});
    const worldgen::Footprint& r = t.layout().footprints[0];
    Aircraft holder;
    holder.runway = 1;
    holder.kind = AircraftType::BusinessJet;
    holder.heading = {1.0f, 0.0f};
    holder.phase = AircraftPhase::HoldShort;
    const glm::vec3 hold{r.centre.x - 190.0f, kIslandLevel, r.centre.y + r.width * 0.5f + 16.0f};
    const eng::Entity waiting = t.place(holder, hold);
    Aircraft in = t.arrival(1, AircraftType::Airliner, {1.0f, 0.0f}, 0);
    const eng::Entity landing = t.place(in, in.touchdown - glm::vec3{1000.0f, -60.0f, 0.0f});
    t.frames(2);
    EXPECT_EQ(t.world().get<Aircraft>(waiting)->phase, AircraftPhase::HoldShort) << "the approach is 1000 m out";
    // Until the arrival has landed and rolled out the holder stays put.
    int frames = 0;
    while (t.world().get<Aircraft>(landing)->phase <= AircraftPhase::Rollout && frames < 2000) {
        EXPECT_EQ(t.world().get<Aircraft>(waiting)->phase, AircraftPhase::HoldShort);
        t.frames(1);
        ++frames;
    }
    EXPECT_EQ(t.world().get<Aircraft>(landing)->phase, AircraftPhase::TaxiIn);
    t.frames(2);
    EXPECT_EQ(t.world().get<Aircraft>(waiting)->phase, AircraftPhase::LineUp);
}

TEST(AirportsPhases, TheTouchdownBrakeReachesTaxiSpeedByTheExitAndNeverFallsBelowItsFloor) {
    struct Case {
        float speed, distance, brake;
    };
    for (const Case c : {Case{9.0f, 500.0f, 1.5f}, Case{5.0f, 500.0f, 1.5f}, Case{68.0f, 740.0f, (68.0f * 68.0f - 81.0f) / 1480.0f},
                         Case{68.0f, 10.0f, (68.0f * 68.0f - 81.0f) / 120.0f}, Case{20.0f, 400.0f, 1.5f}})
        EXPECT_FLOAT_EQ(airports::touchdown_brake(c.speed, c.distance), c.brake) << c.speed << " m/s, " << c.distance << " m";
    // In flight: a touchdown at 9 m/s.
    TrafficApp t;
    t.quiet();
    Aircraft a = t.arrival(1, AircraftType::BusinessJet, {1.0f, 0.0f}, 0);
    a.speed = 9.0f;
    const eng::Entity e = t.place(a, a.touchdown - glm::vec3{0.3f, 0.0f, 0.0f});
    t.frames(2);
    EXPECT_GE(t.world().get<Aircraft>(e)->phase, AircraftPhase::Rollout) << "down";
    EXPECT_FLOAT_EQ(t.world().get<Aircraft>(e)->brake, 1.5f);
    t.world().despawn(e);  // off the runway, or the next ones go round
    // On the strip the exit is its centre, 250 m past the touchdown; on a terminal runway 190 m
    // beyond the centre, 740 m past it.
    struct Landing {
        std::uint64_t runway;
        AircraftType kind;
        glm::vec2 d;
        float to_exit;
    };
    for (const Landing l : {Landing{0, AircraftType::PropellerPlane, {0.0f, 1.0f}, 250.0f},
                            Landing{1, AircraftType::Airliner, {1.0f, 0.0f}, 740.0f},
                            Landing{1, AircraftType::Airliner, {-1.0f, 0.0f}, 740.0f}}) {
        Aircraft in = t.arrival(l.runway, l.kind, l.d, std::nullopt);
        const glm::vec3 at = in.touchdown - glm::vec3{l.d.x, 0.0f, l.d.y} * 0.2f;
        const eng::Entity down = t.place(in, at);
        t.frames(1);
        const float moved = airports::kind_of(l.kind).approach_speed * 0.05f - 0.2f;
        EXPECT_NEAR(t.world().get<Aircraft>(down)->brake, airports::touchdown_brake(in.speed, l.to_exit - moved), 1e-3f)
            << "runway " << l.runway;
        t.world().despawn(down);
    }
}

TEST(AirportsPhases, SeedsWrapsAndNumbersStayInRange) {
    struct Case {
        double elapsed;
        std::uint64_t seed;
    };
    for (const Case c : {Case{0.0, 0}, Case{-3.0, 0}, Case{std::nan(""), 0}, Case{1.2345, 1234},
                         Case{1e30, std::numeric_limits<std::uint64_t>::max()}})
        EXPECT_EQ(airports::frame_seed(c.elapsed), c.seed) << c.elapsed;
    const float pi = std::numbers::pi_v<float>;
    for (const float a : {0.0f, 1.0f, -1.0f, 3.0f * pi, -3.0f * pi, 7.5f, -100.0f, pi}) {
        const float w = airports::wrap_angle(a);
        EXPECT_GE(w, -pi);
        EXPECT_LT(w, pi);
        EXPECT_NEAR(std::remainder(w - a, 2.0f * pi), 0.0f, 1e-4f) << a;
    }
}

// ---- passengers ------------------------------------------------------------------------------

TEST(AirportsPassengers, ABusinessJetTradesThreeOffForThreeOnAndOnlyBoardsAfterTwentySeconds) {
    TrafficApp t;
    t.quiet();
    const worldgen::Footprint& r = t.layout().footprints[0];
    Aircraft a = t.arrival(1, AircraftType::BusinessJet, {1.0f, 0.0f}, 1);
    a.phase = AircraftPhase::AtStand;
    a.timer = 50.0f;
    a.pax_timer = 3.0f;
    a.yaw = std::atan2(0.0f, 1.0f);  // nose toward -z, away from the terminal
    const airports::Stand s = airports::apron_stands(r, r.width * 0.5f + 70.0f, 1, 2)[0];
    const eng::Entity e = t.place(a, s.stand);
    struct Seen {
        float at;
        bool boarding;
        glm::vec3 from, to;
    };
    std::vector<Seen> seen;
    std::vector<eng::Entity> known;
    for (int i = 0; i < 60 * 20 && t.world().get<Aircraft>(e)->phase == AircraftPhase::AtStand; ++i) {
        t.frames(1);
        t.world().query<eng::Entity, const airports::Passenger&, const eng::Transform&>().each(
            [&](eng::Entity p, const airports::Passenger& w, const eng::Transform& tr) {
                if (std::find(known.begin(), known.end(), p) != known.end()) return;
                known.push_back(p);
                seen.push_back({static_cast<float>(i + 1) * 0.05f, horizontal(w.target, s.stand) < 12.0f, tr.translation,
                                w.target});
            });
    }
    ASSERT_EQ(seen.size(), 6u);
    const glm::vec3 door = s.stand + glm::vec3{0.0f, 0.0f, -5.6f} + glm::vec3{-4.625f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].boarding, i >= 3) << "three off, then three on";
        const glm::vec3 at_door = seen[i].boarding ? seen[i].to : seen[i].from - glm::vec3{0.0f, 1.0f, 0.0f};
        const glm::vec3 at_terminal = seen[i].boarding ? seen[i].from - glm::vec3{0.0f, 1.0f, 0.0f} : seen[i].to;
        EXPECT_LT(glm::distance(at_door, door), 1e-3f) << i;
        EXPECT_NEAR(at_terminal.z, r.centre.y + r.width * 0.5f + 124.0f, 1e-3f) << i;
        EXPECT_NEAR(at_terminal.x, s.stand.x, 6.0f) << i;
        EXPECT_NEAR(at_terminal.y, kIslandLevel, 1e-4f);
    }
    EXPECT_GE(seen[0].at, 3.0f);
    EXPECT_GE(seen[3].at, 20.0f) << "boarding waits until 20 s at the stand";
    EXPECT_EQ(t.world().get<Aircraft>(e)->phase, AircraftPhase::Pushback);
    // Each carries a suitcase by the right hand, on the turning part of the person.
    const auto& cases = t.world().resource<airports::AirportAssets>()->suitcases;
    std::size_t carried = 0;
    t.world().query<const eng::ChildOf&, const eng::Mesh3d&, const eng::Transform&>().each(
        [&](const eng::ChildOf& c, const eng::Mesh3d& m, const eng::Transform& tr) {
            if (tr.translation != glm::vec3{0.35f, 0.05f, 0.0f}) return;
            EXPECT_TRUE(std::find(cases.begin(), cases.end(), m.mesh) != cases.end());
            EXPECT_TRUE(t.world().get<characters::CharacterVisual>(c.parent));
            ++carried;
        });
    EXPECT_EQ(carried, t.passengers());
}

TEST(AirportsPassengers, WalkersTurnAndSpeedUpWithinTheirLimitAndLeaveWhenThereOrTooLate) {
    TrafficApp t;
    t.quiet();
    eng::World& w = t.world();
    // Heading +x from rest: a frame's change is capped at 12 m/s2 x 0.05 s.
    const eng::Entity walker = w.spawn(eng::Transform::from_xyz(0.0f, 1.0f, 0.0f), eng::LinearVelocity{glm::vec3{0.0f, -2.0f, 0.0f}},
                                       airports::Passenger{{20.0f, 1.0f, 0.0f}, 60.0f});
    // Walled in: never gets closer.
    const eng::Entity stuck = w.spawn(eng::Transform::from_xyz(50.0f, 1.0f, 50.0f), eng::LinearVelocity{},
                                      airports::Passenger{{50.0f, 1.0f, 80.0f}, 60.0f});
    const eng::Entity there = w.spawn(eng::Transform::from_xyz(-5.0f, 1.0f, 0.0f), eng::LinearVelocity{},
                                      airports::Passenger{{-5.0f, 1.0f, 1.0f}, 60.0f});
    t.frames(2);
    const glm::vec3 v = w.get<eng::LinearVelocity>(walker)->value;
    EXPECT_NEAR(v.x, 1.2f, 1e-4f) << "two frames of 0.6 m/s";
    EXPECT_FLOAT_EQ(v.y, -2.0f) << "falling is the physics' own";
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    EXPECT_FALSE(w.get<airports::Passenger>(there)) << "within 1.2 m: arrived";
    t.frames(40);
    EXPECT_NEAR(w.get<eng::LinearVelocity>(walker)->value.x, 1.7f, 1e-4f) << "walking pace";
    w.get_mut<eng::Transform>(stuck)->translation = {50.0f, 1.0f, 50.0f};
    t.frames(60 * 20 - 42 - 2);
    EXPECT_TRUE(w.get<airports::Passenger>(stuck));
    t.frames(4);
    EXPECT_FALSE(w.get<airports::Passenger>(stuck)) << "gone at 60 s";
}

TEST(AirportsPassengers, WithoutSuitcasesPassengersStillComeOffEmptyHanded) {
    TrafficApp t;
    t.quiet();
    t.world().resource_mut<airports::AirportAssets>()->suitcases.clear();
    const worldgen::Footprint& r = t.layout().footprints[0];
    Aircraft a = t.arrival(1, AircraftType::PropellerPlane, {1.0f, 0.0f}, 0);
    a.phase = AircraftPhase::AtStand;
    a.timer = 50.0f;
    a.pax_timer = 0.0f;
    t.place(a, airports::apron_stands(r, r.width * 0.5f + 70.0f, 0, 1)[0].stand);
    t.frames(3);
    EXPECT_EQ(t.passengers(), 1u);
}

// ---- the shuttle -----------------------------------------------------------------------------

struct Shuttle : TrafficApp {
    using TrafficApp::TrafficApp;
    std::optional<glm::vec3> kiosk(std::size_t airport) {
        for (const airports::KioskPlacement& k : airports::kiosk_placements(layout()))
            if (k.airport == airport) return k.at;
        return std::nullopt;
    }
    void put_kiosks() {
        for (const airports::KioskPlacement& k : airports::kiosk_placements(layout()))
            world().spawn(airports::Kiosk{k.airport}, eng::Transform::from_translation(k.at));
    }
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        frames(1);
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear();
    }
    std::size_t charters() { return world().query<const Charter&>().count(); }
    std::int64_t& money() { return world().resource_mut<economy::Stats>()->money; }
    std::vector<common::Notify>& notices() { return app.collected<common::Notify>(); }
};

TEST(AirportsShuttle, ATicketCostsFortyAndTooLittleMoneySaysSo) {
    struct Case {
        std::int64_t money;
        bool sold;
        std::int64_t left;
        const char* notice;
    };
    for (const Case c : {Case{40, true, 0, "Dorvel Air shuttle to Dorvel Intercontinental. Seat 1A. Sit back and enjoy a completely dorvel flight."},
                         Case{39, false, 39, "A TICKET'S $40. YOU'VE GOT $39."},
                         Case{-5, false, -5, "A TICKET'S $40. YOU'VE GOT $0."}}) {
        Shuttle s;
        s.quiet();
        s.put_kiosks();
        s.stand_player(*s.kiosk(0) + glm::vec3{0.0f, 0.0f, 2.9f});
        s.money() = c.money;
        s.frames(1);
        s.press_g();
        EXPECT_EQ(s.money(), c.left) << c.money;
        EXPECT_EQ(s.charters(), c.sold ? 1u : 0u) << c.money;
        ASSERT_EQ(s.notices().size(), 1u) << c.money;
        EXPECT_EQ(s.notices()[0].text, c.notice);
        EXPECT_EQ(s.notices()[0].kind, c.sold ? 2 : 1);
        EXPECT_EQ(!s.world().resource<player::PlayerState>()->body, c.sold) << "the player rides along unseen";
        if (c.sold) {
            ASSERT_EQ(s.app.collected<feedback::Stamp>().size(), 1u);
            EXPECT_EQ(s.app.collected<feedback::Stamp>()[0].text, "BOARDING: DORVEL AIR SHUTTLE");
            EXPECT_EQ(s.logged("[shuttle] off from runway 0 to runway 1"), 1u);
            ASSERT_EQ(s.app.collected<common::PlaySfx>().size(), 1u);
            EXPECT_EQ(s.app.collected<common::PlaySfx>()[0].sound, common::Sfx::Bell);
        }
    }
}

TEST(AirportsShuttle, NothingIsSoldAwayFromAKioskAtTheWheelInAMenuOrWithAShuttleAloft) {
    enum class Why { Away, Driving, Menu, Aloft, NoTerminal, ShortStrip };
    for (const Why why : {Why::Away, Why::Driving, Why::Menu, Why::Aloft, Why::NoTerminal, Why::ShortStrip}) {
        worldgen::IslandLayout l = traffic_world(why != Why::NoTerminal);
        if (why == Why::ShortStrip) l.runway.length = 49.0f;
        Shuttle s(std::move(l));
        s.quiet();
        s.put_kiosks();
        const std::size_t airport = why == Why::NoTerminal || why == Why::ShortStrip ? 0 : 1;
        ASSERT_TRUE(s.kiosk(airport)) << static_cast<int>(why);
        s.stand_player(*s.kiosk(airport) + glm::vec3{why == Why::Away ? 3.0f : 1.0f, 0.0f, 0.0f});
        if (why == Why::Driving) s.world().resource_mut<player::PlayerState>()->vehicle = s.world().spawn(eng::Transform{});
        if (why == Why::Menu) s.world().resource_mut<common::UiFocus>()->ui_open = true;
        if (why == Why::Aloft) s.world().spawn(Charter{}, eng::Transform{});
        s.frames(1);
        s.press_g();
        EXPECT_EQ(s.money(), 250) << static_cast<int>(why);
        EXPECT_EQ(s.charters(), why == Why::Aloft ? 1u : 0u) << static_cast<int>(why);
        EXPECT_TRUE(s.notices().empty()) << static_cast<int>(why);
        EXPECT_TRUE(s.world().resource<player::PlayerState>()->body) << static_cast<int>(why);
    }
}

TEST(AirportsShuttle, ASecondTerminalsKioskFliesToTheStripAsItsPromptSays) {
    worldgen::IslandLayout l = traffic_world();
    l.footprints.push_back(test::footprint({300.0f, -500.0f}, {1.0f, 0.0f}, 900.0f, 40.0f, kIslandLevel));
    Shuttle s(std::move(l));
    s.quiet();
    s.put_kiosks();
    s.stand_player(*s.kiosk(2) + glm::vec3{1.0f, 0.0f, 0.0f});
    s.frames(1);
    s.press_g();
    EXPECT_EQ(s.logged("[shuttle] off from runway 2 to runway 0"), 1u);
    std::optional<Charter> c;
    s.world().query<const Charter&>().each([&](const Charter& ch) { c = ch; });
    ASSERT_TRUE(c);
    EXPECT_EQ(c->destination, 0u);
    const airports::RunwayEnd end = airports::primary_runway_end(s.layout());
    EXPECT_LT(glm::distance(c->touchdown, end.at + 60.0f * glm::vec3{end.landing.x, 0.0f, end.landing.y}), 1e-3f);
}

// Flies the shuttle bought at `airport`'s kiosk until it is gone; what was seen on the way.
struct Trip {
    int set_down = 0;  // frames on which a new body appeared
    std::uint32_t flights = 0;
    float stopped_for = -1.0f;  // seconds from stopping to being gone
    bool gone = false;
    bool chased = false;
    std::optional<glm::vec3> spot;
    glm::vec3 stopped_at{0.0f};
};

Trip ride(Shuttle& s, std::size_t airport) {
    s.put_kiosks();
    s.stand_player(*s.kiosk(airport) + glm::vec3{0.5f, 0.0f, 0.0f});
    s.frames(1);
    s.press_g();
    Trip trip;
    std::optional<eng::Entity> jet;
    s.world().query<eng::Entity, const Charter&>().each([&](eng::Entity e, const Charter&) { jet = e; });
    if (!jet) return trip;
    std::optional<float> stopped;
    std::optional<eng::Entity> last_body;
    for (float time = 0.0f; time < 400.0f; time += 0.05f) {
        const Charter* c = s.world().get<Charter>(*jet);
        if (!c) {
            trip.gone = true;
            if (stopped) trip.stopped_for = time - *stopped;
            break;
        }
        if (c->phase == CharterPhase::Arrived && !stopped) {
            stopped = time;
            trip.stopped_at = s.world().get<eng::Transform>(*jet)->translation;
        }
        trip.chased = trip.chased || s.world().resource<camera::CamRig>()->override_pose.has_value();
        s.frames(1);
        const std::optional<eng::Entity> body = s.world().resource<player::PlayerState>()->body;
        if (body && body != last_body) {
            ++trip.set_down;
            trip.spot = s.world().get<eng::Transform>(*body)->translation;
        }
        last_body = body;
    }
    trip.flights = s.world().resource<economy::Stats>()->flights;
    return trip;
}

TEST(AirportsShuttle, FlightsBothWaysSetThePlayerDownOnceAndLeaveEightSecondsAfterStopping) {
    for (const std::size_t from : {0u, 1u}) {
        Shuttle s;
        s.quiet();
        const Trip trip = ride(s, from);
        EXPECT_TRUE(trip.chased) << from;
        EXPECT_EQ(trip.set_down, 1) << from;
        EXPECT_EQ(trip.flights, 1u) << from;
        EXPECT_TRUE(trip.gone) << from;
        EXPECT_NEAR(trip.stopped_for, 8.0f, 0.11f) << from;
        const std::uint64_t to = from == 0 ? 1 : 0;
        const worldgen::Footprint& r = *airports::runway_record(s.layout(), to);
        ASSERT_TRUE(trip.spot);
        // On the destination runway's ground, beside the jet.
        EXPECT_LT(horizontal(*trip.spot, trip.stopped_at), 7.0f) << from;
        EXPECT_NEAR(trip.spot->y, r.level + 1.2f, 0.2f) << from;
        const glm::vec2 rel = glm::vec2{trip.stopped_at.x, trip.stopped_at.z} - r.centre;
        EXPECT_LT(std::abs(glm::dot(rel, r.axis)), r.length * 0.5f + 200.0f) << "stopped at the runway " << from;
        const auto& stamps = s.app.collected<feedback::Stamp>();
        ASSERT_EQ(stamps.size(), 2u);
        EXPECT_EQ(stamps[1].text, to == 1 ? "WELCOME TO DORVEL INTERCONTINENTAL" : "WELCOME TO DORVEL INTERNATIONAL");
        ASSERT_EQ(s.app.collected<feed::Post>().size(), 1u);
        EXPECT_EQ(s.logged(fmt::format("[shuttle] landed at runway {}, off at [", to)), 1u);
        EXPECT_FALSE(s.world().resource<camera::CamRig>()->override_pose) << "the fixed view is off";
        std::printf("shuttle from runway %zu: stopped %.0f m from the destination's centre\n", from, glm::length(rel));
    }
}

TEST(AirportsShuttle, AnOverflownLastWaypointStillLandsOnTheLine) {
    Shuttle s;
    s.quiet();
    eng::World& w = s.world();
    // Aloft past the touchdown on its last leg, 100 m beyond it and 40 m off the line.
    Charter c;
    c.phase = CharterPhase::Airborne;
    c.destination = 1;
    c.approach_fix = {-1000.0f, kIslandLevel + 92.0f, 500.0f};
    c.touchdown = {500.0f, kIslandLevel, 500.0f};
    c.path = {c.touchdown};
    c.speed = 70.0f;
    c.heading = {1.0f, 0.0f, 0.0f};
    const eng::Entity jet = w.spawn(c, eng::Transform::from_xyz(600.0f, kIslandLevel + 10.0f, 540.0f));
    s.frames(1);
    const Charter* now = w.get<Charter>(jet);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->phase, CharterPhase::Rollout);
    const glm::vec3 p = w.get<eng::Transform>(jet)->translation;
    EXPECT_NEAR(p.z, 500.0f, 1e-3f) << "on the landing line";
    EXPECT_NEAR(p.y, kIslandLevel, 1e-4f);
    EXPECT_NEAR(now->heading.x, 1.0f, 1e-5f);
}

// ---- the animations ---------------------------------------------------------------------------

TEST(AirportsAnimations, SpinnersRadarsAndWindsocksTurnAsTheClockSays) {
    const auto yaw_pitch = [](glm::quat q) {
        const glm::vec3 f = q * glm::vec3{0.0f, 0.0f, -1.0f};
        const glm::vec3 flat = glm::normalize(glm::vec3{f.x, 0.0f, f.z});
        return glm::vec2{std::atan2(-flat.x, -flat.z), std::asin(std::clamp(f.y, -1.0f, 1.0f))};
    };
    const glm::quat tilted = glm::normalize(glm::quat{0.9f, 0.1f, 0.3f, -0.2f});
    struct Case {
        const char* what;
        glm::quat got, want;
    };
    const float s1 = static_cast<float>(0.25 * std::sin(0.7 * 10.0 + 1.0) + 0.06 * std::sin(2.3 * 10.0 + 1.0));
    for (const Case c : {
             Case{"a still spinner", airports::spun(tilted, 0.0f, 0.05f), tilted},
             Case{"a spinner in a frame of nothing", airports::spun(tilted, 45.0f, 0.0f), tilted},
             Case{"a fan turns about its own axis", airports::spun(tilted, 20.0f, 0.05f),
                  tilted * glm::angleAxis(1.0f, glm::vec3{0, 0, 1})},
             Case{"the radar at 2 s", airports::radar_rotation(2.0), glm::angleAxis(2.8f, glm::vec3{0, 1, 0})},
             Case{"a sock at rest time", airports::windsock_rotation(0.0, 0.0f),
                  glm::angleAxis(0.9f, glm::vec3{0, 1, 0}) * glm::angleAxis(-0.25f, glm::vec3{1, 0, 0})},
             Case{"a sock at 10 s, phase 1", airports::windsock_rotation(10.0, 1.0f),
                  glm::angleAxis(s1 + 0.9f, glm::vec3{0, 1, 0}) * glm::angleAxis(0.4f * s1 - 0.25f, glm::vec3{1, 0, 0})},
         }) {
        EXPECT_NEAR(std::abs(glm::dot(c.got, c.want)), 1.0f, 1e-5f) << c.what;
        EXPECT_NEAR(glm::length(c.got), 1.0f, 1e-5f) << c.what;
    }
    const glm::vec2 sock = yaw_pitch(airports::windsock_rotation(0.0, 0.0f));
    EXPECT_NEAR(sock.x, 0.9f, 1e-5f);
    EXPECT_NEAR(sock.y, -0.25f, 1e-5f);

    // In the app: two radars point alike; a spinner spun for a long while stays a rotation.
    TrafficApp t;
    t.quiet();
    eng::World& w = t.world();
    const eng::Entity a = w.spawn(eng::Transform{}, airports::Radar{});
    const eng::Entity b = w.spawn(eng::Transform::from_xyz(40.0f, 0.0f, 0.0f).with_rotation(tilted), airports::Radar{});
    const eng::Entity fan = w.spawn(eng::Transform{}, airports::Spinner{45.0f});
    const eng::Entity still = w.spawn(eng::Transform{}.with_rotation(tilted), airports::Spinner{0.0f});
    t.frames(400);
    EXPECT_NEAR(std::abs(glm::dot(w.get<eng::Transform>(a)->rotation, w.get<eng::Transform>(b)->rotation)), 1.0f, 1e-6f);
    EXPECT_EQ(w.get<eng::Transform>(b)->translation, glm::vec3(40.0f, 0.0f, 0.0f));
    EXPECT_NEAR(glm::length(w.get<eng::Transform>(fan)->rotation), 1.0f, 1e-5f);
    EXPECT_EQ(w.get<eng::Transform>(still)->rotation, tilted);
}

}  // namespace
