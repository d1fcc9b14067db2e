// The airports on small worlds of the tests' own: the build with no, one and two terminal
// runways, the runway lights and windsocks, the kiosks and the nearest-kiosk lookup, the
// aircraft models in their liveries and the aircraft spawner.
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "airports/airports.h"
#include "common/common.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "props/props.h"
#include "support/app.h"
#include "support/layout.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using namespace std::chrono_literals;
using airports::AircraftType;

constexpr float kGround = 5.0f;

// A flat island with its strip along z; the terminal runways given.
worldgen::IslandLayout airport_world(std::vector<worldgen::Footprint> terminals, float ground = kGround) {
    worldgen::IslandLayout l = test::flat_layout(worldgen::island_cells, worldgen::island_cells, ground);
    l.runway = test::footprint({-300.0f, 200.0f}, {0.0f, 1.0f}, 600.0f, 30.0f, ground);
    l.footprints = std::move(terminals);
    return l;
}

// The airport build run once on a world, with the vehicles' models for the parked jet.
struct BuildApp {
    test::HeadlessApp app{100ms};
    eng::LogCapture log;

    explicit BuildApp(worldgen::IslandLayout layout) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_plugins(eng::TransformPlugin{});
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(props::PropAssets{});
        app.insert_resource(std::move(layout));
        app.init_resource<airports::Tower>();
        app.add_systems(eng::Startup, eng::systems<vehicles::build_model_cache>());
        app.add_systems(eng::Update, eng::systems<airports::build_airports>());
        app.frames(1);
    }

    eng::World& world() { return app.world(); }

    std::vector<glm::vec3> named(std::string_view name) {
        std::vector<glm::vec3> out;
        world().query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
            if (n.text == name) out.push_back(t.translation);
        });
        return out;
    }
    std::size_t vehicles() { return world().query<const vehicles::Vehicle&>().count(); }
    const airports::Tower& tower() { return *world().resource<airports::Tower>(); }
};

void expect_near(glm::vec3 a, glm::vec3 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// ---- the build ------------------------------------------------------------------------------

TEST(AirportsBuild, WithoutTerminalRunwaysOnlyTheStripsKioskAndWindsockStand) {
    BuildApp b(airport_world({}));
    const airports::Tower& t = b.tower();
    ASSERT_EQ(t.stands.size(), 1u);
    EXPECT_TRUE(t.stands[0].empty());
    ASSERT_EQ(t.timers.size(), 1u);
    EXPECT_FLOAT_EQ(t.timers[0], 6.0f);
    EXPECT_FLOAT_EQ(t.overflight_timer, 12.0f);
    EXPECT_TRUE(b.log.contains(eng::LogLevel::Info, "Airports: 1 runways, 0 with terminals"));
    for (const char* gone : {"Dorvel Intercontinental terminal", "Control tower", "Hangar", "Runway lights",
                             "Approach light posts"})
        EXPECT_TRUE(b.named(gone).empty()) << gone;
    EXPECT_EQ(b.vehicles(), 0u) << "no parked jet";
    EXPECT_EQ(b.named("Windsock").size(), 1u);
    EXPECT_EQ(b.named("Ticket kiosk").size(), 1u);
}

TEST(AirportsBuild, EveryTerminalRunwayHasItsCountdownSixFreeStandsAndItsBuildings) {
    BuildApp b(airport_world({test::footprint({400.0f, -300.0f}, {0.0f, -1.0f}, 740.0f, 50.0f, 3.0f),
                              test::footprint({300.0f, 500.0f}, {1.0f, 0.0f}, 420.0f, 40.0f, 8.0f)}));
    const airports::Tower& t = b.tower();
    ASSERT_EQ(t.timers.size(), 3u);
    EXPECT_FLOAT_EQ(t.timers[0], 6.0f);
    EXPECT_FLOAT_EQ(t.timers[1], 15.0f);
    EXPECT_FLOAT_EQ(t.timers[2], 24.0f);
    ASSERT_EQ(t.stands.size(), 3u);
    EXPECT_TRUE(t.stands[0].empty());
    for (std::size_t i : {1u, 2u}) {
        ASSERT_EQ(t.stands[i].size(), 6u);
        for (const std::optional<eng::Entity>& slot : t.stands[i]) EXPECT_FALSE(slot);
    }
    EXPECT_TRUE(b.log.contains(eng::LogLevel::Info, "Airports: 3 runways, 2 with terminals"));
    for (const char* each : {"Dorvel Intercontinental terminal", "Control tower", "Hangar", "Runway lights",
                             "Approach light posts"})
        EXPECT_EQ(b.named(each).size(), 2u) << each;
    EXPECT_EQ(b.vehicles(), 2u) << "a parked jet at each";
    EXPECT_EQ(b.named("Windsock").size(), 3u);
    EXPECT_EQ(b.named("Ticket kiosk").size(), 3u);
    // The radar turns on the tower's top and the glass front hangs on the terminal.
    EXPECT_EQ(b.world().query<const airports::Radar&>().count(), 2u);
}

TEST(AirportsBuild, TheTowerStandsAheadAndTheHangarBehindWhateverTheLength) {
    const std::vector<worldgen::Footprint> runways = {
        test::footprint({400.0f, -300.0f}, {0.0f, -1.0f}, 300.0f, 50.0f, 3.0f),
        test::footprint({300.0f, 500.0f}, {0.6f, 0.8f}, 1500.0f, 40.0f, 8.0f)};
    BuildApp b(airport_world(runways));
    const std::vector<glm::vec3> towers = b.named("Control tower");
    const std::vector<glm::vec3> hangars = b.named("Hangar");
    const std::vector<glm::vec3> terminals = b.named("Dorvel Intercontinental terminal");
    ASSERT_EQ(towers.size(), 2u);
    ASSERT_EQ(hangars.size(), 2u);
    for (std::size_t i = 0; i < runways.size(); ++i) {
        const airports::RunwayFrame f = airports::frame_of(runways[i]);
        const float side = f.width * 0.5f;
        expect_near(towers[i], f.point(255.0f, side + 115.0f));
        expect_near(hangars[i], f.point(-260.0f, side + 105.0f));
        expect_near(terminals[i], f.point(0.0f, side + 141.0f));
    }
}

TEST(AirportsBuild, TheHeadingsTurnForwardOntoTheRunwayAndTheTerminalsFaceOntoIt) {
    for (const glm::vec2 d : {glm::vec2{0.0f, -1.0f}, glm::vec2{1.0f, 0.0f}, glm::vec2{-0.6f, 0.8f}}) {
        const airports::RunwayFrame f = airports::frame_of(test::footprint({0.0f, 0.0f}, d, 600.0f, 40.0f, 0.0f));
        const glm::quat forward = glm::angleAxis(f.runway_heading(), glm::vec3{0, 1, 0});
        const glm::quat facing = glm::angleAxis(f.terminal_heading(), glm::vec3{0, 1, 0});
        expect_near(forward * glm::vec3{0, 0, -1}, {d.x, 0.0f, d.y});
        expect_near(facing * glm::vec3{1, 0, 0}, {d.x, 0.0f, d.y});
        expect_near(facing * glm::vec3{0, 0, 1}, {f.p.x, 0.0f, f.p.y});
    }
}

TEST(AirportsBuild, ApronStandsRunSixtySixMetresApartInFrontOfTheTerminal) {
    const worldgen::Footprint r = test::footprint({100.0f, 50.0f}, {0.0f, -1.0f}, 740.0f, 50.0f, 2.5f);
    const airports::RunwayFrame f = airports::frame_of(r);
    const float o = r.width / 2.0f + 70.0f;
    const std::vector<airports::Stand> stands = airports::apron_stands(r, o, 0, 6);
    ASSERT_EQ(stands.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        const float a = -165.0f + 66.0f * static_cast<float>(k);
        expect_near(stands[k].stand, f.point(a, o + 25.0f));
        expect_near(stands[k].lead_in, f.point(a, o - 15.0f));
    }
    EXPECT_FLOAT_EQ(glm::distance(stands[0].stand, stands[5].stand), 330.0f);
    // A part of the row keeps its stands' places.
    const std::vector<airports::Stand> tail = airports::apron_stands(r, o, 4, 6);
    ASSERT_EQ(tail.size(), 2u);
    expect_near(tail[0].stand, stands[4].stand);
    EXPECT_TRUE(airports::apron_stands(r, o, 3, 3).empty());
    EXPECT_TRUE(airports::apron_stands(r, o, 5, 2).empty());
}

// ---- lights and windsocks -------------------------------------------------------------------

// The y range and the along-runway range of a mesh's vertices between two heights.
struct Span {
    std::size_t vertices = 0;
    float lo = 1e9f, hi = -1e9f;  // along the runway
    float y_lo = 1e9f, y_hi = -1e9f;
};

Span span(const meshgen::MeshBuilder& m, const airports::RunwayFrame& f, float y0, float y1) {
    Span s;
    for (const glm::vec3& p : m.positions) {
        if (p.y < y0 || p.y > y1) continue;
        ++s.vertices;
        const float a = glm::dot(glm::vec2{p.x, p.z} - f.centre, f.d);
        s.lo = std::min(s.lo, a);
        s.hi = std::max(s.hi, a);
        s.y_lo = std::min(s.y_lo, p.y);
        s.y_hi = std::max(s.y_hi, p.y);
    }
    return s;
}

TEST(AirportsLights, EdgeLightsEndAtBothEndsOnlyWhenTheLengthIsAMultipleOfSixty) {
    struct Case {
        float length;
        std::size_t per_side;
        float last;  // along the runway, the last light's centre
    };
    for (const Case c : {Case{600.0f, 11, 300.0f}, Case{740.0f, 13, 350.0f}, Case{659.0f, 11, 270.5f},
                         Case{660.0f, 12, 330.0f}}) {
        EXPECT_EQ(airports::edge_lights_per_side(c.length), c.per_side) << c.length;
        const worldgen::Footprint r = test::footprint({0.0f, 0.0f}, {1.0f, 0.0f}, c.length, 40.0f, kGround);
        const meshgen::MeshBuilder m = airports::runway_lights_mesh(r);
        // Edge lights sit 0.25 m up (0.05 .. 0.45), the bars 1.2 m up.
        const Span lights = span(m, airports::frame_of(r), kGround, kGround + 0.5f);
        EXPECT_EQ(lights.vertices, 2 * c.per_side * 24) << c.length;
        EXPECT_NEAR(lights.lo, -c.length / 2.0f - 0.2f, 1e-3f);
        EXPECT_NEAR(lights.hi, c.last + 0.2f, 1e-3f) << c.length;
        const Span bars = span(m, airports::frame_of(r), kGround + 0.5f, 100.0f);
        EXPECT_EQ(bars.vertices, 18u * 24u);
        EXPECT_NEAR(bars.hi, c.length / 2.0f + 270.0f + 3.0f, 1e-2f) << "the last bar 270 m past the end";
    }
}

TEST(AirportsLights, ALowRunwaysBarsStandOnPostsDownToTheGround) {
    // At 0.5 m, over a sea floor at -3 m: bars centred 1.8 m up, post tops at 1.7 m.
    EXPECT_FLOAT_EQ(airports::approach_bar_height(0.5f), 1.8f);
    EXPECT_FLOAT_EQ(airports::approach_bar_height(-2.0f), 1.8f);
    EXPECT_FLOAT_EQ(airports::approach_bar_height(4.0f), 5.2f);
    const worldgen::Footprint low = test::footprint({0.0f, 0.0f}, {0.0f, 1.0f}, 600.0f, 40.0f, 0.5f);
    const worldgen::IslandLayout sea = airport_world({}, -3.0f);
    const meshgen::MeshBuilder bars = airports::runway_lights_mesh(low);
    const Span b = span(bars, airports::frame_of(low), 1.0f, 10.0f);
    EXPECT_NEAR(b.y_lo, 1.65f, 1e-4f);
    EXPECT_NEAR(b.y_hi, 1.95f, 1e-4f);
    const meshgen::MeshBuilder posts = airports::approach_posts_mesh(sea, low);
    EXPECT_EQ(posts.positions.size(), 18u * 24u);
    const Span p = span(posts, airports::frame_of(low), -100.0f, 100.0f);
    EXPECT_NEAR(p.y_hi, 1.7f, 1e-4f);
    EXPECT_NEAR(p.y_lo, -3.0f, 1e-4f);

    // Ground above the bar still gets a post, 0.2 m tall, between the two heights.
    const worldgen::IslandLayout hill = airport_world({}, 10.0f);
    const Span stub = span(airports::approach_posts_mesh(hill, low), airports::frame_of(low), -100.0f, 100.0f);
    EXPECT_NEAR(stub.y_lo, (10.0f + 1.7f) / 2.0f - 0.1f, 1e-4f);
    EXPECT_NEAR(stub.y_hi, (10.0f + 1.7f) / 2.0f + 0.1f, 1e-4f);
}

TEST(AirportsLights, TheWindsockStandsOffTheFarSideWithItsSockAndPhase) {
    worldgen::IslandLayout world = airport_world({});
    const glm::vec3 foot = airports::windsock_foot(world, world.runway);
    // The strip runs along +z from (-300, 200), 600 m long, 30 m wide; p = (-1, 0).
    expect_near(foot, {-300.0f + 15.0f + 18.0f, kGround, 200.0f + 180.0f});
    BuildApp b(std::move(world));
    const std::vector<glm::vec3> poles = b.named("Windsock");
    ASSERT_EQ(poles.size(), 1u);
    expect_near(poles[0], foot);
    std::size_t socks = 0;
    b.world().query<const airports::Windsock&, const eng::Transform&>().each(
        [&](const airports::Windsock& w, const eng::Transform& t) {
            ++socks;
            EXPECT_FLOAT_EQ(w.phase, foot.x * 0.1f);
            expect_near(t.translation, {0.0f, 5.8f, 0.0f});
        });
    EXPECT_EQ(socks, 1u);
    // Five bands tapering from 0.45 m at the pole to 0.15 m at the tail, 3.5 m long.
    const meshgen::MeshBuilder sock = airports::windsock_sock_mesh();
    float tail = 0.0f, widest = 0.0f;
    for (const glm::vec3& p : sock.positions) {
        tail = std::min(tail, p.z);
        widest = std::max(widest, std::hypot(p.x, p.y));
    }
    EXPECT_NEAR(tail, -3.5f, 1e-4f);
    EXPECT_NEAR(widest, 0.45f, 1e-4f);
}

// ---- kiosks ---------------------------------------------------------------------------------

TEST(AirportsKiosks, TheStripsKioskTakesTheFirstLevelSideAndNoneWhenBothAreSteep) {
    struct Case {
        const char* what;
        float plus_side, minus_side;  // ground beside the strip's start
        std::optional<float> side;    // which side gets it
    };
    const worldgen::Footprint terminal = test::footprint({400.0f, -300.0f}, {0.0f, -1.0f}, 740.0f, 50.0f, 3.0f);
    for (const Case c : {Case{"both level", 5.0f, 5.0f, 1.0f}, Case{"only the minus side", 8.0f, 6.0f, -1.0f},
                         Case{"exactly 2.5 m off, then steep", 7.5f, 1.0f, std::nullopt},
                         Case{"both steep", 10.0f, 0.0f, std::nullopt}}) {
        // The strip along +z at x = -300: its +p side is -x.
        worldgen::IslandLayout l = test::grid_layout(worldgen::island_cells, worldgen::island_cells,
                                                     [&](std::size_t col, std::size_t) {
                                                         const float x = test::cell_position(col, 0).x;
                                                         return x < -300.0f ? c.plus_side : c.minus_side;
                                                     });
        l.runway = test::footprint({-300.0f, 200.0f}, {0.0f, 1.0f}, 600.0f, 30.0f, kGround);
        l.footprints = {terminal};
        const std::vector<airports::KioskPlacement> k = airports::kiosk_placements(l);
        ASSERT_EQ(k.size(), c.side ? 2u : 1u) << c.what;
        EXPECT_EQ(k.back().airport, 1u) << "the terminal's kiosk stands whatever the strip's ground";
        if (!c.side) continue;
        EXPECT_EQ(k[0].airport, 0u);
        // 70 m on from the strip's start, 27 m to the side.
        EXPECT_NEAR(k[0].at.x, -300.0f - *c.side * 27.0f, 1e-3f) << c.what;
        EXPECT_NEAR(k[0].at.z, 200.0f - 300.0f + 70.0f, 1e-3f) << c.what;
        // Its front (-Z) looks at the strip.
        const glm::vec3 front = glm::angleAxis(k[0].yaw, glm::vec3{0, 1, 0}) * glm::vec3{0, 0, -1};
        EXPECT_NEAR(front.x, *c.side, 1e-4f) << c.what;
    }
}

TEST(AirportsKiosks, TheTerminalsKioskStandsBehindItFacingAway) {
    const worldgen::Footprint r = test::footprint({400.0f, -300.0f}, {0.0f, -1.0f}, 740.0f, 50.0f, 3.0f);
    const std::vector<airports::KioskPlacement> k = airports::kiosk_placements(airport_world({r}));
    ASSERT_EQ(k.size(), 2u);
    const airports::RunwayFrame f = airports::frame_of(r);
    expect_near(k[1].at, {f.at(12.0f, 25.0f + 163.0f).x, kGround, f.at(12.0f, 25.0f + 163.0f).y});
    const glm::vec3 front = glm::angleAxis(k[1].yaw, glm::vec3{0, 1, 0}) * glm::vec3{0, 0, -1};
    expect_near(front, {f.p.x, 0.0f, f.p.y});
}

TEST(AirportsKiosks, PromptsNameTheOtherAirportAndTheFare) {
    EXPECT_EQ(airports::kiosk_prompt(0), "Tickets: G to fly to Dorvel Intercontinental ($40)");
    EXPECT_EQ(airports::kiosk_prompt(1), "Tickets: G to fly to Dorvel International (the island) ($40)");
    EXPECT_EQ(airports::kiosk_prompt(2), "Tickets: G to fly to Dorvel International (the island) ($40)");
    BuildApp b(airport_world({test::footprint({400.0f, -300.0f}, {0.0f, -1.0f}, 740.0f, 50.0f, 3.0f)}));
    std::vector<std::pair<std::size_t, std::string>> kiosks;
    b.world().query<const airports::Kiosk&, const common::Hint&, const eng::CollisionLayers&>().each(
        [&](const airports::Kiosk& k, const common::Hint& h, const eng::CollisionLayers& layers) {
            kiosks.emplace_back(k.airport, h.text);
            EXPECT_EQ(layers.memberships, 1u << 4);
        });
    std::sort(kiosks.begin(), kiosks.end());
    ASSERT_EQ(kiosks.size(), 2u);
    EXPECT_EQ(kiosks[0].second, airports::kiosk_prompt(0));
    EXPECT_EQ(kiosks[1].second, airports::kiosk_prompt(1));
}

TEST(AirportsKiosks, TheNearestKioskIsStrictlyInsideTheRadiusAndTheFirstMetOnTies) {
    eng::World w;
    auto kiosk = [&](std::size_t airport, glm::vec3 at) {
        w.spawn(airports::Kiosk{airport}, eng::GlobalTransform{glm::translate(glm::mat4{1.0f}, at)});
    };
    kiosk(0, {3.0f, 0.0f, 0.0f});
    auto nearest = [&](glm::vec3 p) {
        auto q = w.query<const airports::Kiosk&, const eng::GlobalTransform&>();
        const std::optional<airports::KioskFound> k = airports::nearest_kiosk(q, p, 3.0f);
        return k ? std::optional<std::size_t>{k->kiosk.airport} : std::nullopt;
    };
    EXPECT_EQ(nearest({0.0f, 0.0f, 0.0f}), std::nullopt) << "exactly 3 m is not at the kiosk";
    EXPECT_EQ(nearest({0.01f, 0.0f, 0.0f}), 0u);
    EXPECT_EQ(nearest({3.0f, 2.99f, 0.0f}), 0u) << "measured in three dimensions";
    EXPECT_EQ(nearest({3.0f, 3.0f, 0.0f}), std::nullopt);
    kiosk(1, {3.0f, 0.0f, 2.0f});
    kiosk(2, {3.0f, 0.0f, -2.0f});
    EXPECT_EQ(nearest({3.0f, 0.0f, 0.0f}), 0u) << "the nearest";
    EXPECT_EQ(nearest({3.0f, 0.0f, 1.0f}), 0u) << "equal distances: the first met";
    EXPECT_EQ(nearest({3.0f, 0.0f, 1.9f}), 1u);
}

// ---- models and spawning --------------------------------------------------------------------

bool has_colour(const meshgen::MeshBuilder& m, glm::vec4 c) {
    return std::any_of(m.colours.begin(), m.colours.end(),
                       [&](const glm::vec4& v) { return glm::all(glm::lessThan(glm::abs(v - c), glm::vec4{1e-5f})); });
}

TEST(AirportsModels, AirlineNamesFitTheirSideAndOnlyTheAirlinerWearsTheBodyColour) {
    const std::vector<landmarks::SignLine> short_name = airports::airline_lettering("DORVEL AIR");
    const std::vector<landmarks::SignLine> long_name = airports::airline_lettering("HAGELSLAG AIRLINES");
    ASSERT_EQ(short_name.size(), 1u);
    ASSERT_EQ(long_name.size(), 1u);
    EXPECT_NEAR(7.0f * short_name[0].cell_size, 0.75f, 1e-5f) << "scaled to the side's height";
    EXPECT_NEAR(long_name[0].cell_size, 11.0f / (6.0f * 18.0f - 1.0f), 1e-6f) << "sized by the width alone";
    for (const airports::Livery& l : airports::kLiveries) {
        const glm::vec4 body = airports::srgb(l.body.r, l.body.g, l.body.b);
        EXPECT_TRUE(has_colour(airports::airliner_mesh(l), body)) << l.airline;
        EXPECT_FALSE(has_colour(airports::business_jet_mesh(l), body)) << l.airline;
        EXPECT_FALSE(has_colour(airports::propeller_plane_mesh(l), body)) << l.airline;
        EXPECT_TRUE(has_colour(airports::propeller_plane_mesh(l), airports::srgb(l.tail.r, l.tail.g, l.tail.b)));
    }
}

struct AssetsWorld {
    eng::World w;
    airports::AirportAssets assets;
    props::PropAssets props;
    AssetsWorld() {
        w.init_resource<eng::Assets<eng::Mesh>>();
        w.init_resource<eng::Assets<eng::StandardMaterial>>();
        assets = airports::make_airport_assets(*w.resource_mut<eng::Assets<eng::Mesh>>(),
                                               *w.resource_mut<eng::Assets<eng::StandardMaterial>>());
    }
    eng::Entity spawn(AircraftType type, std::size_t livery) {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        const eng::Entity e =
            airports::spawn_aircraft(commands, assets, props, type, livery, {10.0f, 2.0f, -4.0f}, 1.0f, 0.0f);
        queue.apply(w);
        return e;
    }
};

TEST(AirportsModels, FifteenModelsLiveryByLiveryAndTheSpawnerPicksOrFallsBack) {
    AssetsWorld a;
    ASSERT_EQ(a.assets.aircraft.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(static_cast<std::size_t>(a.assets.aircraft[i].first), i % 3);
    EXPECT_EQ(a.assets.suitcases.size(), 5u);
    struct Case {
        AircraftType type;
        std::size_t livery;
        std::size_t entry;
    };
    for (const Case c : {Case{AircraftType::PropellerPlane, 4, 14}, Case{AircraftType::Airliner, 0, 0},
                         Case{AircraftType::BusinessJet, 2, 7}, Case{AircraftType::PropellerPlane, 5, 0},
                         Case{AircraftType::BusinessJet, 9, 0}}) {
        EXPECT_EQ(airports::aircraft_entry(a.assets, c.type, c.livery), c.entry);
        const eng::Entity e = a.spawn(c.type, c.livery);
        EXPECT_EQ(a.w.get<eng::Mesh3d>(e)->mesh, a.assets.aircraft[c.entry].second);
    }
}

TEST(AirportsModels, EveryAircraftHasItsLightsAndOnlyPropellersAndFansSpin) {
    AssetsWorld a;
    struct Case {
        AircraftType type;
        const char* name;
        std::size_t fans, propellers;
    };
    for (const Case c : {Case{AircraftType::Airliner, "Plane (airliner)", 2, 0},
                         Case{AircraftType::BusinessJet, "Plane (business jet)", 0, 0},
                         Case{AircraftType::PropellerPlane, "Plane (little propeller plane)", 0, 1}}) {
        const eng::Entity e = a.spawn(c.type, 1);
        EXPECT_EQ(a.w.get<eng::Name>(e)->text, c.name);
        EXPECT_EQ(*a.w.get<eng::RigidBody>(e), eng::RigidBody::Kinematic);
        // Nose along the given direction, +x.
        expect_near(a.w.get<eng::Transform>(e)->rotation * glm::vec3{0, 0, -1}, {1.0f, 0.0f, 0.0f});
        std::vector<eng::Handle<eng::StandardMaterial>> lights;
        std::size_t fans = 0, propellers = 0;
        a.w.query<const eng::ChildOf&, const eng::Mesh3d&, const eng::MeshMaterial3d<eng::StandardMaterial>&>().each(
            [&](const eng::ChildOf& parent, const eng::Mesh3d& m, const eng::MeshMaterial3d<eng::StandardMaterial>& mat) {
                if (parent.parent != e) return;
                if (m.mesh == a.assets.bulb) lights.push_back(mat.material);
                fans += m.mesh == a.assets.fan;
                propellers += m.mesh == a.assets.propeller;
            });
        ASSERT_EQ(lights.size(), 3u) << c.name;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lights[i], a.assets.lights[i]) << "red, green, white";
        EXPECT_EQ(fans, c.fans) << c.name;
        EXPECT_EQ(propellers, c.propellers) << c.name;
        std::size_t spinners = 0;
        a.w.query<const eng::ChildOf&, const airports::Spinner&>().each(
            [&](const eng::ChildOf& parent, const airports::Spinner&) { spinners += parent.parent == e; });
        EXPECT_EQ(spinners, c.fans + c.propellers);
    }
}

}  // namespace
