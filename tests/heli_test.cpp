// The helicopter's pads on small worlds of the tests' own (where they go, their names, the home
// helipad with the parked helicopter) and the pad tour, the first flight's help and the rotor
// sound on a headless app.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "heli/heli.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "support/app.h"
#include "support/desert_world.h"
#include "support/layout.h"
#include "terrain/edits.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"
#include "worldgen/pristine.h"
#include "worldgen/queries.h"

namespace {

using namespace std::chrono_literals;

// The widened grid of the four lands at `height(x, z)`.
worldgen::IslandLayout lands(const std::function<float(float, float)>& height) {
    return test::grid_layout(worldgen::world_columns, worldgen::island_cells, [&](std::size_t c, std::size_t r) {
        const glm::vec2 p = test::cell_position(c, r);
        return height(p.x, p.y);
    });
}

// One hill a land, its top at `peak` of the land's own, falling 1 m every 10 m.
worldgen::IslandLayout hills() {
    return lands([](float x, float z) {
        const std::size_t k = heli::land_of(x);
        const glm::vec2 peak{2000.0f * static_cast<float>(k) - 300.0f + 150.0f * static_cast<float>(k), 100.0f};
        return 200.0f - glm::distance(glm::vec2{x, z}, peak) * 0.1f;
    });
}

TEST(HeliPads, TwoSitesALandHighestFirstAndAllFarApart) {
    const worldgen::IslandLayout l = hills();
    const std::vector<heli::Site> sites = heli::helipad_sites(l);
    ASSERT_EQ(sites.size(), 8u);
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_EQ(heli::land_of(sites[i].xz.x), i / 2) << "land by land, two each";
        EXPECT_FLOAT_EQ(sites[i].ground, worldgen::height_at(l, sites[i].xz.x, sites[i].xz.y));
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GE(glm::distance(sites[i].xz, sites[j].xz), 350.0f) << i << " and " << j;
    }
    // The highest sample of land 1 is its first site: the peak (1850, 100) lies on the grid of
    // samples 2000 - 950 + 40 i, -950 + 40 j.
    EXPECT_EQ(sites[2].xz, glm::vec2(1850.0f, 90.0f));
    // Its second is the highest sample 350 m or more from the first.
    EXPECT_GE(glm::distance(sites[3].xz, sites[2].xz), 350.0f);
    EXPECT_LT(glm::distance(sites[3].xz, sites[2].xz), 400.0f);
}

// A save's crater on a hill top would make another sample the highest and renumber the pads
// whose visits the save keeps as bits by number.
TEST(HeliPads, ASavedCraterOnAHillTopRenumbersNoPad) {
    const worldgen::IslandLayout generated = hills();
    const std::vector<heli::Site> fresh = heli::helipad_sites(generated);
    ASSERT_EQ(fresh.size(), 8u);
    worldgen::IslandLayout dug = generated;
    terrain::TerrainEdits scratch;
    terrain::dig_crater(dug, scratch, {fresh[2].xz.x, 0.0f, fresh[2].xz.y}, 30.0f, 12.0f);
    ASSERT_NE(heli::helipad_sites(dug)[2].xz, fresh[2].xz) << "the dug hill should move the pad";

    const worldgen::PristineCells pristine = worldgen::changed_cells(generated.heights, generated.ground_kinds, dug);
    const std::vector<heli::Site> kept = heli::kept_helipad_sites(dug, &pristine);
    ASSERT_EQ(kept.size(), fresh.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].xz, fresh[i].xz) << i;
        EXPECT_FLOAT_EQ(kept[i].ground, worldgen::height_at(dug, kept[i].xz.x, kept[i].xz.y)) << "on the crater's floor";
    }
    EXPECT_LT(kept[2].ground, fresh[2].ground);
    // Without craters (or a test app without the loading) the sites are the plain ones.
    const worldgen::PristineCells none;
    for (const worldgen::PristineCells* p : {&none, static_cast<const worldgen::PristineCells*>(nullptr)})
        EXPECT_EQ(heli::kept_helipad_sites(generated, p).size(), fresh.size());
}

TEST(HeliPads, RoadsAreNoPlaceForAPadAndABareLandGetsNone) {
    worldgen::IslandLayout l = hills();
    // A road over the island's hill top, and the woods all road.
    test::paint(l, {-500.0f, 0.0f}, {-100.0f, 200.0f}, worldgen::GroundKind::Road);
    test::paint(l, {5100.0f, -1100.0f}, {7200.0f, 1100.0f}, worldgen::GroundKind::Road);
    const std::vector<heli::Site> sites = heli::helipad_sites(l);
    ASSERT_EQ(sites.size(), 6u);
    for (const heli::Site& s : sites) EXPECT_NE(worldgen::ground_kind_at(l, s.xz.x, s.xz.y), worldgen::GroundKind::Road);
    EXPECT_EQ(heli::land_of(sites.back().xz.x), 2u);
}

TEST(HeliPads, OnLevelGroundTheListingOrderDecides) {
    const std::vector<heli::Site> sites = heli::helipad_sites(lands([](float, float) { return 10.0f; }));
    ASSERT_EQ(sites.size(), 8u);
    // Row by row from the north-west: the first sample, then the first 350 m or more along the row.
    EXPECT_EQ(sites[0].xz, glm::vec2(-950.0f, -950.0f));
    EXPECT_EQ(sites[1].xz, glm::vec2(-590.0f, -950.0f));
    // Land 1's samples start past x = 1024: its first column is 1050.
    EXPECT_EQ(sites[2].xz, glm::vec2(1050.0f, -950.0f));
    EXPECT_EQ(sites[3].xz, glm::vec2(1410.0f, -950.0f));
}

TEST(HeliPads, TheHomeHelipadLiesBesideTheRunwaysFootprint) {
    worldgen::Footprint f;
    f.centre = {100.0f, 50.0f};
    f.axis = {0.0f, -1.0f};
    f.length = 600.0f;
    f.width = 40.0f;
    heli::HomePad home = heli::home_helipad(f);
    EXPECT_NEAR(home.xz.x, 100.0f + 65.0f, 1e-4f);
    EXPECT_NEAR(home.xz.y, 50.0f - 150.0f, 1e-4f);
    // Facing along the axis.
    const glm::vec3 nose = glm::angleAxis(home.yaw, glm::vec3{0, 1, 0}) * glm::vec3{0, 0, -1};
    EXPECT_NEAR(nose.x, 0.0f, 1e-5f);
    EXPECT_NEAR(nose.z, -1.0f, 1e-5f);
    // An axis of no length reads as +x.
    f.axis = {0.0f, 0.0f};
    home = heli::home_helipad(f);
    EXPECT_NEAR(home.xz.x, 100.0f + 150.0f, 1e-4f);
    EXPECT_NEAR(home.xz.y, 50.0f + 65.0f, 1e-4f);
}

TEST(HeliPads, TheSpawnNamesThePadsWithoutGapsAndParksTheHelicopterOnItsPad) {
    worldgen::IslandLayout l = hills();
    test::paint(l, {5100.0f, -1100.0f}, {7200.0f, 1100.0f}, worldgen::GroundKind::Road);
    l.runway.centre = {-300.0f, 200.0f};
    l.runway.axis = {0.0f, 1.0f};
    l.runway.length = 600.0f;
    l.runway.width = 40.0f;
    const heli::HomePad home = heli::home_helipad(l.runway);
    const float ground = worldgen::height_at(l, home.xz.x, home.xz.y);

    test::HeadlessApp app(100ms);
    eng::LogCapture log;
    app.in_state(common::AppState::Playing).with_shared_messages();
    app.add_plugins(eng::TransformPlugin{});
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.insert_resource(props::PropAssets{});
    app.insert_resource(std::move(l));
    app.add_systems(eng::Startup, eng::systems<vehicles::build_model_cache>());
    app.add_systems(eng::Update, eng::systems<heli::spawn_helipads>());
    app.frames(1);

    std::vector<std::pair<std::string, std::uint32_t>> pads;
    app.world().query<const eng::Name&, const heli::Pad&, const eng::Transform&>().each(
        [&](const eng::Name& n, const heli::Pad& p, const eng::Transform& t) {
            pads.emplace_back(n.text, p.index);
            EXPECT_NEAR(p.point.y - t.translation.y, 0.2f, 1e-4f);
        });
    std::sort(pads.begin(), pads.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    ASSERT_EQ(pads.size(), 6u);
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(pads[i], std::pair("Landing pad " + std::to_string(i + 1), i));

    std::optional<glm::vec3> helipad;
    app.world().query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
        if (n.text == "Kestrove Air helipad") helipad = t.translation;
    });
    ASSERT_TRUE(helipad);
    EXPECT_NEAR(helipad->y, ground + 0.05f, 1e-4f);
    std::size_t helicopters = 0;
    app.world().query<const vehicles::Vehicle&, const eng::Transform&>().each(
        [&](const vehicles::Vehicle& v, const eng::Transform& t) {
            ++helicopters;
            EXPECT_EQ(v.kind, vehicles::VehicleKind::Helicopter);
            EXPECT_EQ(v.controller, vehicles::kNobody);
            EXPECT_NEAR(t.translation.x, home.xz.x, 1e-4f);
            EXPECT_NEAR(t.translation.y, ground + 2.2f, 1e-4f);
            EXPECT_NEAR(t.translation.z, home.xz.y, 1e-4f);
            const glm::vec3 nose = t.rotation * glm::vec3{0, 0, -1};
            EXPECT_NEAR(nose.z, 1.0f, 1e-5f) << "along the footprint's axis";
        });
    EXPECT_EQ(helicopters, 1u);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Helicopter: the helipad at ["));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "], 8 landing pads"));
}

// ---- the tour -----------------------------------------------------------------------------

struct Tour {
    test::HeadlessApp app{16ms};
    eng::Entity heli;
    eng::Entity car;
    std::vector<glm::vec3> pads;

    explicit Tour(std::size_t pad_count = 8) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<economy::Earn>();
        app.add_message<feedback::Stamp>();
        app.insert_resource(economy::Stats{});
        app.init_resource<player::PlayerState>();
        app.collect<economy::Earn>().collect<common::Notify>().collect<feedback::Stamp>().collect<common::HoldSfx>();
        app.add_systems(eng::Update, eng::systems<heli::pay_touchdowns, heli::count_take_offs, heli::hum_rotors>());
        for (std::size_t i = 0; i < pad_count; ++i) {
            const glm::vec3 p{500.0f * static_cast<float>(i), 20.4f, 0.0f};
            app.world().spawn(heli::Pad{static_cast<std::uint32_t>(i), p});
            pads.push_back(p);
        }
        heli = vehicle(vehicles::VehicleKind::Helicopter);
        car = vehicle(vehicles::VehicleKind::BeigeSedan);
        app.world().resource_mut<player::PlayerState>()->vehicle = heli;
    }
    eng::Entity vehicle(vehicles::VehicleKind kind) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.grounded_wheels = 0;
        return app.world().spawn(v, eng::GlobalTransform{}, eng::LinearVelocity{});
    }
    void put(glm::vec3 at, float speed, std::uint64_t grounded) {
        app.world().get_mut<eng::GlobalTransform>(heli)->m = glm::translate(glm::mat4{1.0f}, at);
        app.world().get_mut<eng::LinearVelocity>(heli)->value = {speed, 0.0f, 0.0f};
        app.world().get_mut<vehicles::Vehicle>(heli)->grounded_wheels = grounded;
        app.frames(1);
    }
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }
    std::vector<economy::Earn>& earned() { return app.collected<economy::Earn>(); }
    std::vector<common::Notify>& notices() { return app.collected<common::Notify>(); }
};

TEST(HeliTour, OnlyASettledTouchdownOnThePadPaysAndOnlyOnce) {
    struct Case {
        const char* what;
        glm::vec3 off;
        float speed;
        std::uint64_t grounded;
        bool pays;
    };
    for (const Case c : {Case{"rolling at 3 m/s", {0.0f, 0.0f, 0.0f}, 3.0f, 2, false},
                         Case{"settled at 2 m/s", {0.0f, 0.0f, 0.0f}, 2.0f, 2, true},
                         Case{"7 m off the centre", {7.0f, 0.0f, 0.0f}, 0.0f, 2, false},
                         Case{"6.5 m off the centre", {0.0f, 0.0f, 6.5f}, 0.0f, 2, true},
                         Case{"5 m above, the skids off the ground", {0.0f, 5.0f, 0.0f}, 0.0f, 0, false},
                         Case{"5 m above a roof beside it", {0.0f, 5.0f, 0.0f}, 0.0f, 2, false},
                         Case{"on its skids 4 m up", {0.0f, 4.0f, 0.0f}, 0.0f, 2, true}}) {
        Tour t;
        t.put(t.pads[0] + c.off, c.speed, c.grounded);
        t.put(t.pads[0] + c.off, c.speed, c.grounded);
        ASSERT_EQ(t.earned().size(), c.pays ? 1u : 0u) << c.what;
        EXPECT_EQ(t.app.collected<feedback::Stamp>().size(), c.pays ? 1u : 0u) << c.what;
        if (!c.pays) continue;
        const economy::Earn& e = t.earned()[0];
        EXPECT_EQ(e.amount, 150);
        EXPECT_EQ(e.reason, "LANDING PAD 1/8");
        EXPECT_FALSE(e.chaos);
        EXPECT_EQ(t.app.collected<feedback::Stamp>()[0].text, "TOUCHDOWN!");
        EXPECT_EQ(t.stats().heli_pads, 1u);
    }
}

TEST(HeliTour, TheEighthPadSendsTheNoticeAndFewerPadsNever) {
    Tour t;
    t.stats().heli_pads = 0b0111'1011;  // six visited, pads 2 and 7 to go
    t.put(t.pads[2], 0.0f, 1);
    ASSERT_EQ(t.earned().size(), 1u);
    EXPECT_EQ(t.earned()[0].reason, "LANDING PAD 7/8");
    EXPECT_TRUE(t.notices().empty());
    t.put(t.pads[7], 0.0f, 1);
    ASSERT_EQ(t.earned().size(), 2u);
    EXPECT_EQ(t.earned()[1].reason, "LANDING PAD 8/8");
    ASSERT_EQ(t.notices().size(), 1u);
    EXPECT_EQ(t.notices()[0].text, heli::kEveryPad);
    EXPECT_EQ(t.notices()[0].kind, 0);

    Tour few(3);
    for (std::size_t i = 0; i < 3; ++i) few.put(few.pads[i], 0.0f, 1);
    ASSERT_EQ(few.earned().size(), 3u);
    EXPECT_EQ(few.earned()[2].reason, "LANDING PAD 3/8");
    EXPECT_TRUE(few.notices().empty());
}

TEST(HeliTour, TheFirstTakeOffAloneShowsTheHelpAndACarKeepsTheFlag) {
    Tour t;
    auto& state = *t.app.world().resource_mut<player::PlayerState>();
    const glm::vec3 field{100.0f, 10.0f, 100.0f};
    t.put(field, 0.0f, 2);
    EXPECT_EQ(t.stats().heli_flights, 0u);
    t.put(field, 0.0f, 0);
    EXPECT_EQ(t.stats().heli_flights, 1u);
    ASSERT_EQ(t.notices().size(), 1u);
    EXPECT_EQ(t.notices()[0].text, heli::kFirstFlightHelp);
    EXPECT_EQ(t.notices()[0].kind, 2);
    t.put(field, 0.0f, 0);
    EXPECT_EQ(t.stats().heli_flights, 1u) << "still the same flight";
    t.put(field, 0.0f, 2);
    t.put(field, 0.0f, 0);
    EXPECT_EQ(t.stats().heli_flights, 2u);
    EXPECT_EQ(t.notices().size(), 1u) << "the help comes once";

    // In a car the airborne flag stays as the helicopter left it: back in the air, no new count.
    state.vehicle = t.car;
    t.app.frames(2);
    state.vehicle = t.heli;
    t.put(field, 0.0f, 0);
    EXPECT_EQ(t.stats().heli_flights, 2u);
    // On foot it clears: back in a hovering helicopter counts as a take-off.
    state.vehicle.reset();
    t.app.frames(1);
    state.vehicle = t.heli;
    t.put(field, 0.0f, 0);
    EXPECT_EQ(t.stats().heli_flights, 3u);
}

TEST(HeliTour, EveryTurningRotorIsHeardAboveItsLastTwentieth) {
    struct Case {
        float rotor;
        bool heard;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.05f, false}, Case{0.06f, true}, Case{1.0f, true}}) {
        Tour t;
        t.app.world().resource_mut<player::PlayerState>()->vehicle.reset();  // nobody aboard
        t.app.world().get_mut<vehicles::Vehicle>(t.heli)->throttle = c.rotor;
        t.app.world().get_mut<vehicles::Vehicle>(t.car)->throttle = 1.0f;  // a car's throttle is no rotor
        t.app.frames(1);
        const std::vector<common::HoldSfx>& held = t.app.collected<common::HoldSfx>();
        ASSERT_EQ(held.size(), c.heard ? 1u : 0u) << c.rotor;
        if (!c.heard) continue;
        EXPECT_EQ(held[0].owner, t.heli);
        EXPECT_EQ(held[0].sound, common::Sfx::HeliRotor);
        EXPECT_FLOAT_EQ(held[0].volume, 0.35f + 0.65f * c.rotor);
        EXPECT_FLOAT_EQ(held[0].pitch, 0.55f + 0.55f * c.rotor);
    }
}

}  // namespace
