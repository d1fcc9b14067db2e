// The open road in play, on a fixture road: drift runs, trap readings, board smashes (and
// the system that hears hits and punches) and barn finds.
#include "horizon/road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "attractions/attractions.h"
#include "engine/physics.h"
#include "menu/garage_page.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "support/app.h"

namespace {

using horizon::HorizonSites;

worldgen::IslandLayout east_road() {
    worldgen::IslandLayout l;
    worldgen::Road r;
    for (int i = 0; i <= 10; ++i) {
        r.points.push_back({100.0f * static_cast<float>(i), 10.0f, 0.0f});
        r.lengths.push_back(100.0f * static_cast<float>(i));
    }
    r.half_width = 5.0f;
    l.roads.push_back(r);
    return l;
}

HorizonSites zone_sites() {
    HorizonSites s;
    s.zones.push_back({"The Noodle", 0, 100.0f, 400.0f, {100.0f, 10.0f, 0.0f}});
    return s;
}

horizon::DriftCar car_at(float x, glm::vec3 vel, float z = 0.0f) {
    return {{x, 10.5f, z}, vel, {1.0f, 0.0f, 0.0f}};
}

struct Drive {
    worldgen::IslandLayout road = east_road();
    HorizonSites sites = zone_sites();
    economy::Stats stats;
    horizon::RoadOutput out;
    void step(const std::optional<horizon::DriftCar>& car, float dt = 0.1f) {
        out.clear();
        horizon::step_drift(sites, stats, road, car, dt, out);
    }
    // A run on zone 0 going its way with `score` points, finished just past the end.
    void finish_with(float score) {
        sites.drift = horizon::DriftRun{0, score, 1.0f};
        step(car_at(401.0f, glm::vec3(0.0f)));
    }
};

TEST(HorizonDrift, RunsStartAtEitherEndMovingIn) {
    struct Case { const char* what; float x, vx; bool starts; float direction; };
    for (const Case& c : {Case{"into the start at 3 m/s", 100.0f, 3.0f, false, 0.0f},
                          Case{"into the start at 3.5 m/s", 100.0f, 3.5f, true, 1.0f},
                          Case{"out past the start", 100.0f, -10.0f, false, 0.0f},
                          Case{"into the end, against the road", 400.0f, -10.0f, true, -1.0f},
                          Case{"out past the end", 400.0f, 10.0f, false, 0.0f},
                          Case{"5 m short of the start", 95.0f, 10.0f, false, 0.0f}}) {
        Drive d;
        d.step(car_at(c.x, {c.vx, 0.0f, 0.0f}));
        ASSERT_EQ(d.sites.drift.has_value(), c.starts) << c.what;
        if (!c.starts) continue;
        EXPECT_EQ(d.sites.drift->direction, c.direction) << c.what;
        ASSERT_EQ(d.out.stamps.size(), 1u);
        EXPECT_EQ(d.out.stamps[0].text, "DRIFT ZONE: The Noodle");
        EXPECT_EQ(d.out.stamps[0].color, attractions::opaque(attractions::kPink));
    }
    // Entered from the end, the run finishes past the start.
    Drive d;
    d.step(car_at(400.0f, {-10.0f, 0.0f, 0.0f}));
    d.step(car_at(101.0f, {-10.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(d.sites.drift);
    d.step(car_at(99.0f, {-10.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(d.sites.drift);
    ASSERT_EQ(d.out.stamps.size(), 1u);
    EXPECT_EQ(d.out.stamps[0].text, "DRIFT ZONE  0  ---");
}

TEST(HorizonDrift, OnlySidewaysAndFastScores) {
    const auto sideways = [](float degrees, float speed) {
        const float a = degrees * 3.14159265358979f / 180.0f;
        return glm::vec3(std::cos(a), 0.0f, std::sin(a)) * speed;
    };
    // Right at 12 and 95 degrees a float angle may land a hair either side, so the table
    // brackets each edge by a thousandth of a degree.
    struct Case { float degrees, speed, points; };
    for (const Case& c : {Case{11.9f, 20.0f, 0.0f}, Case{12.001f, 20.0f, 20.0f * 18.0f * 0.20792f},
                          Case{94.9f, 20.0f, 20.0f * 18.0f * 0.99635f}, Case{95.001f, 20.0f, 0.0f},
                          Case{90.0f, 8.0f, 0.0f}, Case{90.0f, 8.5f, 8.5f * 18.0f}}) {
        Drive d;
        d.sites.drift = horizon::DriftRun{0, 0.0f, 1.0f};
        d.step(car_at(200.0f, sideways(c.degrees, c.speed)), 1.0f);
        ASSERT_TRUE(d.sites.drift) << c.degrees;
        EXPECT_NEAR(d.sites.drift->score, c.points, 0.05f) << c.degrees << " at " << c.speed;
    }
}

TEST(HorizonDrift, FinishesPayEachNewStarOnce) {
    Drive d;
    d.finish_with(2999.9f);
    ASSERT_EQ(d.out.stamps.size(), 1u);
    EXPECT_EQ(d.out.stamps[0].text, "DRIFT ZONE  2,999  ---");
    EXPECT_TRUE(d.out.earnings.empty());
    EXPECT_EQ(d.stats.drifts[0], 2999u);
    d.stats.drifts[0] = 0;

    d.finish_with(15000.0f);
    EXPECT_EQ(d.out.stamps[0].text, "DRIFT ZONE  15,000  ***");
    EXPECT_EQ(d.out.stamps[0].color, attractions::opaque(attractions::kGold));
    ASSERT_EQ(d.out.notices.size(), 1u);
    EXPECT_EQ(d.out.notices[0].text, "Drift zone, The Noodle: 15,000 points ***") << "no record on a first run";
    EXPECT_EQ(d.out.notices[0].kind, 2u);
    ASSERT_EQ(d.out.earnings.size(), 3u);
    EXPECT_EQ(d.out.earnings[0].amount, 150);
    EXPECT_EQ(d.out.earnings[1].amount, 300);
    EXPECT_EQ(d.out.earnings[2].amount, 600);
    EXPECT_EQ(d.out.earnings[2].reason, "DRIFT ZONE STAR");

    d.finish_with(15000.0f);
    EXPECT_TRUE(d.out.earnings.empty());
    EXPECT_EQ(d.out.notices[0].text, "Drift zone, The Noodle: 15,000 points ***");
    d.finish_with(16000.5f);
    EXPECT_EQ(d.out.notices[0].text, "Drift zone, The Noodle: 16,000 points *** (new record)");
    EXPECT_EQ(d.stats.drifts[0], 16000u);
    d.finish_with(std::nanf(""));
    EXPECT_EQ(d.out.stamps[0].text, "DRIFT ZONE  0  ---");
}

TEST(HorizonDrift, LeavingTheRoadAbortsAndLeavingTheCarClears) {
    struct Case { const char* what; glm::vec3 at; bool aborts; };
    for (const Case& c : {Case{"31 m off the road", {200.0f, 10.0f, 31.0f}, true},
                          Case{"29 m off the road", {200.0f, 10.0f, 29.0f}, false},
                          Case{"31 m back before the start", {69.0f, 10.0f, 0.0f}, true}}) {
        Drive d;
        d.stats.drifts[0] = 5000;
        d.sites.drift = horizon::DriftRun{0, 9000.0f, 1.0f};
        d.step(horizon::DriftCar{c.at, glm::vec3(0.0f), {1.0f, 0.0f, 0.0f}});
        EXPECT_EQ(!d.sites.drift, c.aborts) << c.what;
        if (!c.aborts) continue;
        ASSERT_EQ(d.out.notices.size(), 1u);
        EXPECT_EQ(d.out.notices[0].text, "Drift zone: you left the road. The judges saw.");
        EXPECT_TRUE(d.out.earnings.empty());
        EXPECT_EQ(d.stats.drifts[0], 5000u) << "the best stays";
    }
    Drive d;
    d.sites.drift = horizon::DriftRun{0, 9000.0f, 1.0f};
    d.step(std::nullopt);
    EXPECT_FALSE(d.sites.drift);
    EXPECT_TRUE(d.out.notices.empty());
}

TEST(HorizonDrift, TheChipShowsTheRunningScore) {
    HorizonSites s = zone_sites();
    std::string line;
    EXPECT_FALSE(horizon::drift_line(s, line));
    s.drift = horizon::DriftRun{0, 12345.9f, 1.0f};
    ASSERT_TRUE(horizon::drift_line(s, line));
    EXPECT_EQ(line, "DRIFT: 12,345  The Noodle");
    EXPECT_EQ(horizon::star_bar(0), "---");
    EXPECT_EQ(horizon::star_bar(2), "**-");
    EXPECT_EQ(horizon::star_bar(3), "***");
}

struct Trap {
    HorizonSites sites;
    economy::Stats stats;
    horizon::RoadOutput out;
    Trap() { sites.traps.push_back({"Mild Mile", 0, {500.0f, 10.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 500.0f}); }
    // Past the post from 2 m before to 2 m after it, at `kmh` (negative: reversing).
    void pass(float kmh, float aside = 0.0f, float up = 0.0f) {
        horizon::TrapCar car{{498.0f, 10.0f + up, aside}, kmh / 3.6f};
        out.clear();
        horizon::step_traps(sites, stats, car, out);
        car.position.x = 502.0f;
        out.clear();
        horizon::step_traps(sites, stats, car, out);
        sites.last_pos.reset();
    }
};

TEST(HorizonTraps, ReadingsStarsRecordsAndMoney) {
    Trap t;
    t.pass(100.0f);
    ASSERT_EQ(t.out.stamps.size(), 1u);
    EXPECT_EQ(t.out.stamps[0].text, "SPEED TRAP  100 KM/H  *--");
    EXPECT_EQ(t.out.stamps[0].color, attractions::opaque(attractions::kBlue));
    ASSERT_EQ(t.out.notices.size(), 1u);
    EXPECT_EQ(t.out.notices[0].text, "Speed trap, Mild Mile: 100 km/h *--");
    ASSERT_EQ(t.out.earnings.size(), 1u);
    EXPECT_EQ(t.out.earnings[0].amount, 150);
    EXPECT_EQ(t.out.earnings[0].reason, "SPEED TRAP STAR");
    ASSERT_EQ(t.out.sounds.size(), 1u);
    EXPECT_EQ(t.out.sounds[0].sound, common::Sfx::Click);
    EXPECT_EQ(t.stats.traps[0], 100u);

    struct Case { float kmh; const char* notice; std::int64_t money; std::uint16_t best; };
    for (const Case& c : {Case{95.0f, "Speed trap, Mild Mile: 95 km/h *-- (record 100)", 0, 100},
                          Case{89.0f, "Speed trap, Mild Mile: 89 km/h --- (record 100)", 0, 100},
                          Case{-130.0f, "Speed trap, Mild Mile: 130 km/h **- (new record, was 100)", 300, 130},
                          Case{5000.0f, "Speed trap, Mild Mile: 999 km/h *** (new record, was 130)", 600, 999}}) {
        t.pass(c.kmh);
        ASSERT_EQ(t.out.notices.size(), 1u) << c.kmh;
        EXPECT_EQ(t.out.notices[0].text, c.notice);
        EXPECT_EQ(t.out.stamps.size(), 1u) << c.kmh;
        EXPECT_EQ(t.out.sounds.size(), 1u) << c.kmh;
        std::int64_t paid = 0;
        for (const economy::Earn& e : t.out.earnings) paid += e.amount;
        EXPECT_EQ(paid, c.money) << c.kmh;
        EXPECT_EQ(t.stats.traps[0], c.best) << c.kmh;
    }
    EXPECT_EQ(t.out.stamps[0].color, attractions::opaque(attractions::kGold));
}

TEST(HorizonTraps, OnlyACrossingNearThePostCounts) {
    struct Case { const char* what; float aside, up; bool reads; };
    for (const Case& c : {Case{"11 m aside", 11.0f, 0.0f, true}, Case{"13 m aside", 13.0f, 0.0f, false},
                          Case{"7 m up", 0.0f, 7.0f, true}, Case{"9 m up, on a bridge", 0.0f, 9.0f, false}}) {
        Trap t;
        t.pass(120.0f, c.aside, c.up);
        EXPECT_EQ(!t.out.stamps.empty(), c.reads) << c.what;
    }
    // Getting in right past the post only records where the car is.
    Trap t;
    horizon::step_traps(t.sites, t.stats, horizon::TrapCar{{502.0f, 10.0f, 0.0f}, 40.0f}, t.out);
    EXPECT_TRUE(t.out.stamps.empty());
    EXPECT_TRUE(t.sites.last_pos);
    horizon::step_traps(t.sites, t.stats, std::nullopt, t.out);
    EXPECT_FALSE(t.sites.last_pos);
}

TEST(HorizonBoards, EachBoardPaysOnceAndTheLastPaysBig) {
    economy::Stats stats;
    horizon::RoadOutput out;
    const glm::vec3 at{10.0f, 2.0f, 30.0f};
    EXPECT_TRUE(horizon::smash_board(stats, 3, 25, at, out));
    EXPECT_FALSE(horizon::smash_board(stats, 3, 25, at, out)) << "the same board twice";
    ASSERT_EQ(out.stamps.size(), 1u);
    EXPECT_EQ(out.stamps[0].text, "DORVEL BOARD 1/25");
    ASSERT_EQ(out.earnings.size(), 1u);
    EXPECT_EQ(out.earnings[0].amount, 100);
    ASSERT_EQ(out.effects.size(), 2u);
    EXPECT_EQ(out.effects[0].at, at + glm::vec3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(out.effects[1].kind, common::FxKind::Dust);
    ASSERT_EQ(out.sounds.size(), 1u);
    EXPECT_EQ(out.sounds[0].at, at);
    out.clear();
    stats.boards = (1u << 24) - 1;  // 24 smashed
    EXPECT_TRUE(horizon::smash_board(stats, 24, 25, at, out));
    EXPECT_EQ(out.stamps[0].text, "DORVEL BOARD 25/25");
    ASSERT_EQ(out.earnings.size(), 2u);
    EXPECT_EQ(out.earnings[0].amount, 100);
    EXPECT_EQ(out.earnings[1].reason, "EVERY DORVEL BOARD");
    EXPECT_EQ(out.earnings[1].amount, 2500);
}

TEST(HorizonBoards, AnIslandWithRoomForFewerBoardsPaysTheBonusOnItsLast) {
    // Seed 1337 places 24 of the 25 boards: the 24th is every board there is.
    economy::Stats stats;
    horizon::RoadOutput out;
    stats.boards = (1u << 23) - 1;
    EXPECT_TRUE(horizon::smash_board(stats, 23, 24, {}, out));
    EXPECT_EQ(out.stamps[0].text, "DORVEL BOARD 24/24");
    ASSERT_EQ(out.earnings.size(), 2u);
    EXPECT_EQ(out.earnings[1].reason, "EVERY DORVEL BOARD");
    out.clear();
    stats.boards = 0;
    EXPECT_TRUE(horizon::smash_board(stats, 0, 24, {}, out));
    EXPECT_EQ(out.earnings.size(), 1u) << "the first of many pays only its own";
}

struct Roadside : test::HeadlessApp {
    Roadside() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        add_message<feedback::Stamp>();
        add_message<economy::Earn>();
        init_resource<economy::Stats>();
        HorizonSites sites;
        sites.board_sites.resize(25);
        insert_resource(std::move(sites));
        collect<feedback::Stamp>();
        add_systems(eng::Update, eng::systems<horizon::smash_boards>());
    }
    eng::Entity board(std::uint32_t i) {
        return world().spawn(eng::Transform::from_translation({0.0f, 0.0f, 5.0f * static_cast<float>(i)}),
                             eng::GlobalTransform{}, horizon::DorvelBoard{i});
    }
};

TEST(HorizonBoards, HitsAndPunchesSmashOnlyBoards) {
    Roadside app;
    const eng::Entity a = app.board(0), b = app.board(1);
    const eng::Entity fence = app.world().spawn(eng::Transform{}, eng::GlobalTransform{});
    auto& hits = *app.world().resource_mut<eng::Messages<common::Hit>>();
    hits.write(common::Hit{a, std::nullopt, glm::vec3(0.0f), {1.0f, 0.0f, 0.0f}, 5.0f, 0.0f});
    hits.write(common::Hit{a, std::nullopt, glm::vec3(0.0f), {1.0f, 0.0f, 0.0f}, 5.0f, 0.0f});
    hits.write(common::Hit{fence, std::nullopt, glm::vec3(0.0f), {1.0f, 0.0f, 0.0f}, 5.0f, 0.0f});
    app.world().resource_mut<eng::Messages<common::Punch>>()->write(
        common::Punch{b, glm::vec3(0.0f), glm::vec3(0.0f), {0.0f, 0.0f, 1.0f}, 1.0f});
    app.frames(1);
    const auto& stamps = app.collected<feedback::Stamp>();
    ASSERT_EQ(stamps.size(), 2u) << "two hits on one board in a frame smash it once";
    EXPECT_EQ(stamps[1].text, "DORVEL BOARD 2/25");
    EXPECT_EQ(app.world().resource<economy::Stats>()->boards, 0b11u);
    ASSERT_TRUE(app.world().get<eng::LinearVelocity>(b));
    EXPECT_LT(glm::length(app.world().get<eng::LinearVelocity>(b)->value - glm::vec3(0.0f, 5.0f, 7.2f)), 1e-5f)
        << "thrown along the punch and up";
    EXPECT_EQ(*app.world().get<eng::RigidBody>(a), eng::RigidBody::Dynamic);
    EXPECT_FALSE(app.world().get<eng::RigidBody>(fence));
}

TEST(HorizonBarns, KindsInOrderThenTheHatchback) {
    using vehicles::VehicleKind;
    const auto code = [](VehicleKind k) { return eng::code_of(k); };
    struct Case { std::vector<std::uint8_t> owned; VehicleKind kind; };
    for (const Case& c : {Case{{0}, VehicleKind::Supercar}, Case{{0, code(VehicleKind::Supercar)}, VehicleKind::Limo},
                          Case{{code(VehicleKind::Limo), code(VehicleKind::Supercar)}, VehicleKind::MonsterTruck},
                          Case{{5, 20, 7}, VehicleKind::IceCreamVan}, Case{{17, 7, 20, 5}, VehicleKind::Hatchback}})
        EXPECT_EQ(horizon::barn_kind(c.owned), c.kind);
}

struct Farm {
    HorizonSites sites;
    economy::Stats stats;
    horizon::RoadOutput out;
    std::vector<horizon::BarnFind> finds;
    Farm() {
        stats.owned = {0, 5, 20, 7, 17, 2};
        sites.barn_sites.push_back({0.0f, 10.0f, 0.0f, 0.0f});  // doors towards -z, the trigger at z = -8
    }
    void step(std::optional<glm::vec3> player, float dt = 0.5f) {
        out.clear();
        finds.clear();
        horizon::step_barns(sites, stats, player, dt, out, finds);
    }
};

TEST(HorizonBarns, ElevenMetresFromTheDoorsFindsIt) {
    struct Case { const char* what; glm::vec3 at; bool found; };
    for (const Case& c : {Case{"11.0 m out", {0.0f, 10.0f, 3.0f}, true}, Case{"11.1 m out", {0.0f, 10.0f, 3.1f}, false},
                          Case{"on a bridge 12 m over the trigger", {0.0f, 22.0f, -8.0f}, false}}) {
        Farm f;
        f.step(c.at);
        EXPECT_EQ(f.finds.size(), c.found ? 1u : 0u) << c.what;
    }
    Farm f;
    f.step(glm::vec3(0.0f, 10.0f, -8.0f));
    ASSERT_EQ(f.finds.size(), 1u);
    EXPECT_EQ(f.finds[0].kind, vehicles::VehicleKind::Hatchback);
    EXPECT_EQ(f.stats.owned.size(), 6u) << "the hatchback is not owned twice";
    EXPECT_EQ(f.stats.barns, 1u);
    ASSERT_EQ(f.out.stamps.size(), 1u);
    EXPECT_EQ(f.out.stamps[0].text, "BARN FIND: Hatchback of Mild Regret");
    ASSERT_EQ(f.out.notices.size(), 1u);
    EXPECT_EQ(f.out.notices[0].text,
              "Barn find! A rusty Hatchback of Mild Regret, and it's yours (it's in the Garage now too). Barn finds: 1/3.")
        << "out of three though only one barn was placed";
    EXPECT_EQ(f.out.sounds.size(), 1u);
    // Found stays found; the check comes round every 0.4 s.
    f.step(glm::vec3(0.0f, 10.0f, -8.0f));
    EXPECT_TRUE(f.finds.empty());
    Farm paced;
    paced.step(glm::vec3(100.0f), 0.1f);  // checks at once and waits 0.4 s
    paced.step(glm::vec3(0.0f, 10.0f, -8.0f), 0.25f);
    EXPECT_TRUE(paced.finds.empty());
    paced.step(glm::vec3(0.0f, 10.0f, -8.0f), 0.25f);
    EXPECT_EQ(paced.finds.size(), 1u);
}

TEST(HorizonBarns, AFirstFindAddsTheSupercarToTheGarage) {
    Farm f;
    f.stats.owned = {0};
    f.step(glm::vec3(0.0f, 10.0f, -8.0f));
    ASSERT_EQ(f.finds.size(), 1u);
    EXPECT_EQ(f.stats.owned, (std::vector<std::uint8_t>{0, 5}));
    EXPECT_EQ(f.out.stamps[0].text, "BARN FIND: Legally Distinct Supercar");
}

}  // namespace

// What a barn gives is the player's in the garage: its tile says so, for each kind in turn, and
// the hatchback found again stands there once.
TEST(HorizonBarns, EachFindStandsOwnedInTheGarage) {
    HorizonSites sites;
    economy::Stats stats;  // the hatchback kind 0 only, as a new game starts
    for (int i = 0; i < 4; ++i) sites.barn_sites.push_back({200.0f * float(i), 10.0f, 0.0f, 0.0f});
    for (int i = 0; i < 4; ++i) {
        horizon::RoadOutput out;
        std::vector<horizon::BarnFind> finds;
        horizon::step_barns(sites, stats, glm::vec3(200.0f * float(i), 10.0f, -8.0f), 0.5f, out, finds);
        ASSERT_EQ(finds.size(), 1u) << "barn " << i;
        const std::uint8_t kind = eng::code_of(finds[0].kind);
        EXPECT_EQ(menu::vehicle_tile(kind, stats).state, "OWNED") << int(kind);
        EXPECT_NE(std::find(vehicles::GARAGE_ORDER.begin(), vehicles::GARAGE_ORDER.end(), kind),
                  vehicles::GARAGE_ORDER.end())
            << "the garage has a tile for kind " << int(kind);
    }
    EXPECT_EQ(stats.owned, (std::vector<std::uint8_t>{0, 5, 20, 7, 17}));
}
