// The levels below the island: the volume, the builders and their pinned looks, and the live
// systems (the hum and the light, the tubes, the bobbing, the prizes).
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs/name.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "glitches_state/glitches_state.h"
#include "player_state/player_state.h"
#include "realities/realities.h"
#include "support/app.h"
#include "support/hash.h"
#include "worldgen/rooms.h"

namespace {

using realities::kNoRoom;

eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }

TEST(RealitiesVolume, TheBandIsInclusiveAndTheBoxSidesAreNot) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        glm::vec3 p;
        std::uint8_t room;
    };
    const Case cases[] = {
        {{0.0f, -290.0f, 0.0f}, 0},      {{0.0f, -480.0f, 0.0f}, 0},     {{0.0f, -289.9f, 0.0f}, kNoRoom},
        {{0.0f, -480.1f, 0.0f}, kNoRoom}, {{74.0f, -400.0f, 0.0f}, kNoRoom}, {{0.0f, -400.0f, 74.0f}, kNoRoom},
        {{73.9f, -400.0f, 0.0f}, 0},     {{150.0f, -400.0f, 0.0f}, kNoRoom}, {{300.0f, -400.0f, 56.9f}, 1},
        {{-300.0f, -420.0f, -69.9f}, 2}, {{0.0f, -420.0f, 429.9f}, 3},   {{0.0f, -420.0f, -469.9f}, 4},
        {{0.0f, -420.0f, -470.0f}, kNoRoom}, {{0.0f, nan, 0.0f}, kNoRoom}, {{0.0f, 0.0f, 0.0f}, kNoRoom},
    };
    for (const Case& c : cases)
        EXPECT_EQ(realities::room_index_at(c.p), c.room) << c.p.x << ", " << c.p.y << ", " << c.p.z;
    for (float x = -480.0f; x <= 480.0f; x += 7.5f)
        for (float z = -480.0f; z <= 480.0f; z += 7.5f)
            for (float y : {-480.0f, -420.0f, -290.0f, -300.5f})
                EXPECT_EQ(realities::room_index_at({x, y, z}) != kNoRoom, worldgen::in_rooms_volume({x, y, z}));
}

// A world with the stores a level needs and nothing else of the game.
struct Builder {
    eng::World world;
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    realities::LevelKit kit{meshes, materials, nullptr, nullptr, {}, {}, {}, {}, {}, {}};

    void build(std::uint8_t level, std::uint8_t& built) {
        eng::CommandQueue queue;
        eng::Commands commands(world, queue);
        realities::build_level(commands, kit, level, built);
        queue.apply(world);
    }
    std::size_t named(std::string_view text) {
        std::size_t n = 0;
        world.query<const eng::Name&>().each([&](const eng::Name& name) { n += name.text == text; });
        return n;
    }
    std::size_t entities() { return world.query<eng::Entity>().count(); }
};

TEST(RealitiesBuild, EachLevelIsBuiltOnceWithOnePortalAndTheRoomOnlyMarksItsBit) {
    Builder b;
    std::uint8_t built = 0;
    b.build(0, built);
    EXPECT_EQ(built, 1u);
    EXPECT_EQ(b.entities(), 0u);
    const char* roots[] = {"The Backrooms", "The Pool Rooms", "The Void", "The Synthwave Zone"};
    for (std::uint8_t level = 1; level <= 4; ++level) {
        b.build(level, built);
        const std::size_t after_first = b.entities();
        b.build(level, built);
        EXPECT_EQ(b.entities(), after_first) << int(level);
        EXPECT_EQ(b.named(roots[level - 1]), 1u);
        EXPECT_EQ(b.named("Exit portal"), level);
        EXPECT_EQ(built, (1u << (level + 1)) - 1u);
    }
    EXPECT_EQ(b.named("Enclosure"), 2u);
    EXPECT_EQ(b.named("Unloaded chunk"), 8u);
    EXPECT_EQ(b.named("Wet floor sign"), 3u);
}

TEST(RealitiesBuild, TheBackroomsPortalAndItsLightAreScaledDown) {
    Builder b;
    std::uint8_t built = 0;
    b.build(1, built);
    std::vector<float> scales;
    b.world.query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
        if (n.text == "Exit portal") scales.push_back(t.scale.x);
    });
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_FLOAT_EQ(scales[0], 0.45f);
    std::vector<eng::PointLight> portal_lights;
    b.world.query<const eng::PointLight&, const eng::Transform&>().each(
        [&](const eng::PointLight& l, const eng::Transform& t) {
            if (t.translation == glm::vec3(0.0f, 0.0f, 2.5f)) portal_lights.push_back(l);
        });
    ASSERT_EQ(portal_lights.size(), 1u);
    EXPECT_FLOAT_EQ(portal_lights[0].intensity, 9'000'000.0f);
    EXPECT_FLOAT_EQ(portal_lights[0].range, 13.5f);
}

TEST(RealitiesGrid, LinesEachWayAndTheFadeReachesBlackAtTheEdge) {
    struct Case {
        float half, spacing;
        std::uint32_t lines;
    };
    EXPECT_EQ(realities::glow_grid_half_lines(1.0f, 0.0f), UINT32_MAX);
    for (const Case c : {Case{70.0f, 5.0f, 29}, Case{90.0f, 6.0f, 31}, Case{std::nanf(""), 5.0f, 1}}) {
        const std::uint64_t n = realities::glow_grid_half_lines(c.half, c.spacing);
        EXPECT_EQ(2u * n + 1u, c.lines) << c.half << " / " << c.spacing;
    }
    meshgen::MeshBuilder grid;
    realities::add_glow_grid(grid, 70.0f, 5.0f, 0.07f, {1.0f, 1.0f, 1.0f}, true);
    ASSERT_EQ(grid.positions.size(), 29u * 16u * 2u * 4u);
    // The outermost line's end pieces lie 70 m or more out: black. The middle ones shine.
    bool some_black = false, some_bright = false;
    for (std::size_t v = 0; v < grid.positions.size(); v += 4) {
        const glm::vec3 mid = (grid.positions[v] + grid.positions[v + 2]) * 0.5f;
        const float d = glm::length(glm::vec2(mid.x, mid.z));
        if (d >= 70.5f) {
            EXPECT_EQ(grid.colours[v], glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)) << mid.x << ", " << mid.z;
            some_black = true;
        }
        some_bright |= grid.colours[v].r > 0.9f;
    }
    EXPECT_TRUE(some_black);
    EXPECT_TRUE(some_bright);
}

// Follows the arrows from a cell to the exit, corridor by corridor.
TEST(RealitiesBackrooms, EveryCellReachesTheExitAndTheArrowsFollowAShortestPath) {
    ::SplitMix64 rng{0x9E3779B9C58A7C15ull};
    const realities::Maze m = realities::carve_maze(rng);
    EXPECT_TRUE(realities::passage_open(m, 0, 8, 0, -1));
    EXPECT_TRUE(realities::passage_open(m, 0, 7, 0, 1));
    for (int r = 0; r < realities::kMazeSize; ++r)
        for (int c = 0; c < realities::kMazeSize; ++c) {
            ASSERT_GE(m.distance[r][c], 0) << r << ", " << c;
            if (r == 8 && c == 0) {
                EXPECT_FALSE(m.toward_exit[r][c].set);
                continue;
            }
            const realities::Step s = m.toward_exit[r][c];
            ASSERT_TRUE(s.set);
            ASSERT_TRUE(realities::passage_open(m, r, c, s.dr, s.dc));
            EXPECT_EQ(m.distance[r + s.dr][c + s.dc], m.distance[r][c] - 1);
        }
    // The grid edges are never open, even where a neighbour index would wrap.
    for (int i = 0; i < realities::kMazeSize; ++i) {
        EXPECT_FALSE(realities::passage_open(m, 0, i, -1, 0));
        EXPECT_FALSE(realities::passage_open(m, i, 0, 0, -1));
        EXPECT_FALSE(realities::passage_open(m, 8, i, 1, 0));
        EXPECT_FALSE(realities::passage_open(m, i, 8, 0, 1));
    }
}

TEST(RealitiesBackrooms, ThePrizeGoesToTheDeadEndFurthestDownTheRowsFirstOnATie) {
    realities::Maze open{};
    // No walls at all: no dead end, so the fallback.
    EXPECT_EQ(realities::prize_cell(open), std::make_pair(8, 8));
    realities::Maze m{};
    for (auto& row : m.between_rows)
        for (bool& w : row) w = true;
    for (auto& row : m.between_columns)
        for (bool& w : row) w = true;
    // Every cell walled in: none has exactly one side open. Open three dead ends.
    m.between_rows[7][0] = false;     // (8, 0) the exit and (7, 0): both dead ends
    m.between_columns[6][2] = false;  // (6, 2) and (6, 3): scores 12 and 11
    m.between_columns[7][1] = false;  // (7, 1) and (7, 2): scores 14 and 13; (7, 0) scores 15 but is joined
    EXPECT_EQ(realities::prize_cell(m), std::make_pair(7, 0));
    m.between_rows[7][0] = true;
    EXPECT_EQ(realities::prize_cell(m), std::make_pair(7, 1));
    // A tie: (5, 0) and (6, 1) both score 13 ((6, 2) is a corridor now), the first in row order wins.
    m.between_columns[7][1] = true;
    m.between_columns[5][0] = false;
    m.between_columns[6][1] = false;
    EXPECT_EQ(realities::prize_cell(m), std::make_pair(5, 0));
}

TEST(RealitiesBackrooms, StripesPerWallAndArrowsOnlyAtTheStartAndAtForks) {
    struct Case {
        float length;
        std::uint32_t stripes;
    };
    for (const Case c : {Case{6.0f, 12}, Case{54.0f, 108}, Case{0.4f, 0}, Case{-3.0f, 0}, Case{std::nanf(""), 0}})
        EXPECT_EQ(realities::wall_stripes(c.length), c.stripes) << c.length;
    meshgen::MeshBuilder wall;
    std::vector<eng::ColliderPart> parts;
    ::SplitMix64 rng{1};
    realities::add_backrooms_wall({1, 1, 1, 1}, {1, 1, 1, 1}, wall, parts, rng, {0, 0, 0}, 6.0f, true);
    EXPECT_EQ(wall.positions.size(), 2u * 24u + 12u * 2u * 4u);
    EXPECT_EQ(parts.size(), 1u);
    // The stripes face away from the wall on both sides.
    for (std::size_t v = 48; v < wall.normals.size(); v += 4)
        EXPECT_NEAR(std::abs(wall.normals[v].z), 1.0f, 1e-5f);
    for (std::size_t v = 48; v < wall.normals.size(); v += 4)
        EXPECT_GT(wall.normals[v].z * wall.positions[v].z, 0.0f);

    const realities::BackroomsMeshes b = realities::backrooms_meshes();
    ::SplitMix64 again{0x9E3779B9C58A7C15ull};
    const realities::Maze m = realities::carve_maze(again);
    std::size_t arrows = 0;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            int open = 0;
            for (const auto& [dr, dc] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
                open += realities::passage_open(m, r, c, dr, dc);
            const bool start = r == 0 && c == 8, exit = r == 8 && c == 0;
            arrows += !exit && (start || open >= 3);
        }
    EXPECT_EQ(b.arrows.positions.size(), arrows * 3u * 24u);
    for (const glm::vec3& s : b.wet_signs) {
        const float fx = std::fmod(s.x + 27.0f, 6.0f), fz = std::fmod(s.z + 27.0f, 6.0f);
        EXPECT_LE(std::abs(fx - 3.0f), 1.5f);
        EXPECT_LE(std::abs(fz - 3.0f), 1.5f);
    }
    EXPECT_NE(b.prize, std::make_pair(8, 0));
}

TEST(RealitiesPoolRooms, PoolsPillarsBoxesAndTheNoodle) {
    EXPECT_TRUE(realities::in_pool(-9.5f, -7.5f));
    EXPECT_FALSE(realities::in_pool(10.5f, -7.5f));
    EXPECT_TRUE(realities::in_pool(-22.0f, -27.5f));
    EXPECT_TRUE(realities::in_pool(22.0f, 16.5f));
    const realities::PoolRoomsMeshes p = realities::pool_rooms_meshes();
    EXPECT_EQ(p.parts.size(), 49u);
    // 39 pillars, four partition pieces and the chair's six boxes, then the noodle.
    const std::size_t boxes = (39u + 4u + 6u) * 24u;
    EXPECT_GT(p.props.positions.size(), boxes);
    EXPECT_EQ(p.floor.positions.size(), 6400u * 4u);
    EXPECT_EQ(p.walls.positions.size(), (2880u + 1600u) * 4u);
    const glm::quat q = realities::noodle_turn();
    EXPECT_NEAR(q.x, 0.17494f, 1e-5f);
    EXPECT_NEAR(q.y, 0.17494f, 1e-5f);
    EXPECT_NEAR(q.z, 0.68512f, 1e-5f);
    EXPECT_NEAR(q.w, 0.68512f, 1e-5f);
}

TEST(RealitiesVoid, ACeilingCubeTakesSixDrawsAndTheSpinnerDoesNotBob) {
    // The enclosure's cubes, drawn by hand: a ceiling cube shifts every later one by a draw.
    const realities::Enclosure e = realities::void_enclosure();
    const meshgen::MeshBuilder built = realities::build_enclosure(e);
    ::SplitMix64 rng{e.seed};
    bool saw_ceiling = false;
    std::size_t v = 4u * 4u * 4u + 4u;
    for (std::uint32_t i = 0; i < e.cubes; ++i, v += 24) {
        const std::uint64_t side = rng.next_u64() % 5;
        for (int k = 0; k < 4; ++k) (void)rng.next_unit();
        if (side == 4) {
            (void)rng.next_unit();
            saw_ceiling = true;
        }
        // Box vertex 0 to 23: the centre is the average of all of them.
        glm::vec3 c(0.0f);
        for (std::size_t k = 0; k < 24; ++k) c += built.positions[v + k];
        c /= 24.0f;
        if (side == 4) EXPECT_NEAR(c.y, 190.0f - 20.0f - 0.5f, 1e-3f) << i;
        else EXPECT_LT(c.y, 169.0f) << i;
    }
    EXPECT_TRUE(saw_ceiling);
    EXPECT_EQ(v, built.positions.size());

    // The spinner turns about z and stays put.
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.add_systems(eng::Update, eng::systems<realities::bob_floaties>());
    const glm::vec3 spot(13.0f, -404.0f, 263.0f);
    const eng::Entity spinner = app.world().spawn(eng::Transform::from_translation(spot),
                                                  realities::Floaty{spot, 0.0f, 0.0f, {0.0f, 0.0f, -3.0f}});
    app.frames(30);
    const eng::Transform& t = *app.world().get<eng::Transform>(spinner);
    EXPECT_EQ(t.translation, spot);
    EXPECT_LT(t.rotation.z, 0.0f);
    EXPECT_NEAR(std::abs(t.rotation.x) + std::abs(t.rotation.y), 0.0f, 1e-6f);
}

TEST(RealitiesSynthwave, FiftyTwoSunStripsAndTheGapsAtTheBottom) {
    std::vector<int> left_out;
    for (int k = 0; k < 64; ++k)
        if (!realities::sun_strip_drawn(k)) left_out.push_back(k);
    EXPECT_EQ(left_out, (std::vector<int>{0, 1, 2, 6, 7, 8, 12, 13, 18, 19, 24, 30}));
    const realities::SynthwaveMeshes s = realities::synthwave_meshes();
    EXPECT_EQ(s.sun.positions.size(), 52u * 4u);
    // The grid's 31 lines each way, the road, two edge lines and 26 dashes.
    EXPECT_EQ(s.glow.positions.size(), (31u * 16u * 2u + 1u + 2u + 26u) * 4u);
}

// Pins each level's meshes for this toolchain: a change in a draw's order shows here.
TEST(RealitiesLooks, TheLevelsLookTheSameOnEveryBuild) {
    const realities::BackroomsMeshes b = realities::backrooms_meshes();
    const realities::PoolRoomsMeshes p = realities::pool_rooms_meshes();
    const realities::SynthwaveMeshes s = realities::synthwave_meshes();
    const meshgen::MeshBuilder void_box = realities::build_enclosure(realities::void_enclosure());
    const meshgen::MeshBuilder synth_box = realities::build_enclosure(realities::synthwave_enclosure());
    test::Fnv pieces;
    for (const realities::DriftPiece& d : realities::drift_pieces()) {
        pieces.u(d.shape), pieces.v3(d.local), pieces.f(d.turn.w), pieces.f(d.turn.x), pieces.f(d.turn.y);
        pieces.f(d.turn.z), pieces.f(d.amplitude), pieces.f(d.phase), pieces.v3(d.spin);
    }
    const std::uint64_t got[] = {test::mesh_hash(b.walls),  test::mesh_hash(b.carpet),  test::mesh_hash(b.ceiling),
                                 test::mesh_hash(b.panels), test::mesh_hash(b.arrows),  test::mesh_hash(p.floor),
                                 test::mesh_hash(p.walls),  test::mesh_hash(p.props),   test::mesh_hash(p.panels),
                                 test::mesh_hash(void_box), test::mesh_hash(synth_box), test::mesh_hash(s.sun),
                                 test::mesh_hash(s.glow),   test::mesh_hash(s.mountains), test::mesh_hash(s.palms),
                                 pieces.h};
    const std::uint64_t pinned[] = {
        0x7b5d5a6ccb60e965ull, 0xaa434f7a4f23ef45ull, 0xd818eafafd6a511dull, 0x2b80545a2d9f333ull,
        0x1a40e50aed35b2e9ull, 0x18f79d463f80594dull, 0x8fb441b702ae195ull, 0xad1825d58db5902full,
        0x67c1ed9533e53a65ull, 0xc3fae7bdb3551c63ull, 0x834b2efb41500257ull, 0x3be23250bf035029ull,
        0x26700654f83053dfull, 0xbc2843b416cd5be1ull, 0xf8e21ded660cbc01ull, 0xec2b0f435d3b13caull};
    for (std::size_t i = 0; i < std::size(got); ++i)
        EXPECT_EQ(got[i], pinned[i]) << "mesh " << i << std::hex << " 0x" << got[i];
}

// ---- the live systems

struct Live : test::HeadlessApp {
    Live() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<player::PlayerState>();
        add_message<economy::Earn>();
        add_plugins(realities::RealitiesPlugin{});
        collect<common::Notify>().collect<economy::Earn>().collect<common::SpawnFx>();
    }
    realities::Ambience& ambience() { return *world().resource_mut<realities::Ambience>(); }
};

TEST(RealitiesLive, TheLightChangesOnlyWhenTheLevelDoes) {
    Live app;
    EXPECT_EQ(app.ambience().room, kNoRoom);
    EXPECT_EQ(app.ambience().speed, 0.0f);
    const eng::Entity camera = app.world().spawn(common::MainCamera{}, at({0.0f, 50.0f, 0.0f}),
                                                 eng::GeneratedEnvironmentMapLight{{}, 1300.0f});
    auto go = [&](glm::vec3 p, float light_before) {
        *app.world().get_mut<eng::GlobalTransform>(camera) = at(p);
        app.world().get_mut<eng::GeneratedEnvironmentMapLight>(camera)->intensity = light_before;
        app.frames(1);
        return app.world().get<eng::GeneratedEnvironmentMapLight>(camera)->intensity;
    };
    // Outside to outside: nothing written.
    EXPECT_EQ(go({0.0f, 50.0f, 0.0f}, 7.0f), 7.0f);
    EXPECT_EQ(go({0.0f, -400.0f, 0.0f}, 7.0f), 1300.0f);
    EXPECT_EQ(app.ambience().room, 0u);
    EXPECT_EQ(go({0.0f, -400.0f, 330.0f}, 7.0f), 52.0f);
    EXPECT_FLOAT_EQ(app.ambience().volume, 0.22f);
    EXPECT_FLOAT_EQ(app.ambience().speed, 0.4f);
    EXPECT_EQ(go({300.0f, -400.0f, 0.0f}, 7.0f), 260.0f);
    // Standing still: the hum is written, the light never.
    EXPECT_EQ(go({301.0f, -400.0f, 0.0f}, 7.0f), 7.0f);
    EXPECT_FLOAT_EQ(app.ambience().volume, 0.32f);
    EXPECT_EQ(go({-300.0f, -400.0f, 0.0f}, 7.0f), 650.0f);
    EXPECT_FLOAT_EQ(app.ambience().speed, 1.35f);
    EXPECT_EQ(go({0.0f, -400.0f, -350.0f}, 7.0f), 195.00002f);
    EXPECT_EQ(go({0.0f, 40.0f, -350.0f}, 7.0f), 1300.0f);
    EXPECT_EQ(app.ambience().room, kNoRoom);
    // A second camera: neither is the one, nothing changes.
    app.world().spawn(common::MainCamera{}, at({0.0f, -400.0f, 0.0f}));
    EXPECT_EQ(go({0.0f, -400.0f, 0.0f}, 7.0f), 7.0f);
}

TEST(RealitiesLive, TubesFlickerOnlyInTheBackrooms) {
    Live app;
    const eng::Entity tube = app.world().spawn(realities::Flicker{0.0f, 100.0f, true}, eng::PointLight{},
                                               eng::Visibility{});
    app.ambience().room = 3;
    app.frames(20);
    EXPECT_EQ(app.world().get<realities::Flicker>(tube)->timer, 0.0f);
    EXPECT_TRUE(app.world().get<realities::Flicker>(tube)->on);
    app.ambience().room = 1;
    // track_room would put it back outside without a camera in the Backrooms.
    app.world().spawn(common::MainCamera{}, at({300.0f, -418.0f, 0.0f}));
    app.frames(1);
    const realities::Flicker f = *app.world().get<realities::Flicker>(tube);
    EXPECT_FALSE(f.on);
    EXPECT_GE(f.timer, 0.03f);
    EXPECT_LE(f.timer, 0.18f);
    EXPECT_FLOAT_EQ(app.world().get<eng::PointLight>(tube)->intensity, 8.0f);
    EXPECT_EQ(app.world().get<eng::Visibility>(tube)->mode, eng::Visibility::Hidden);
    bool came_on = false;
    for (int i = 0; i < 30 && !came_on; ++i) {
        app.frames(1);
        came_on = app.world().get<realities::Flicker>(tube)->on;
    }
    EXPECT_TRUE(came_on);
    EXPECT_FLOAT_EQ(app.world().get<eng::PointLight>(tube)->intensity, 100.0f);
    EXPECT_EQ(app.world().get<eng::Visibility>(tube)->mode, eng::Visibility::Inherited);
}

TEST(RealitiesLive, PrizesWithinReachAreFoundOnceFromTheBodyOrTheCar) {
    Live app;
    const eng::Entity me = app.world().spawn(at({0.0f, -419.0f, 0.0f}));
    const eng::Entity car = app.world().spawn(at({50.0f, -419.0f, 0.0f}));
    app.world().resource_mut<player::PlayerState>()->body = me;
    const eng::Entity edge = app.world().spawn(realities::Prize{"A PEBBLE", 5}, at({2.6f, -419.0f, 0.0f}));
    app.world().spawn(realities::Prize{"A BOTTLE OF ALMOND WATER", 200}, at({1.0f, -419.0f, 1.0f}));
    app.world().spawn(realities::Prize{"AN AWESOME MIXTAPE (VOL. 2)", 250}, at({0.0f, -417.0f, 0.0f}));
    app.world().spawn(realities::Prize{"A SUSPICIOUSLY CALM RUBBER DUCK", 200}, at({51.0f, -419.0f, 0.0f}));
    app.frames(2);
    EXPECT_TRUE(app.world().alive(edge));
    ASSERT_EQ(app.collected<economy::Earn>().size(), 2u);
    std::int64_t sum = 0;
    for (const economy::Earn& e : app.collected<economy::Earn>()) sum += e.amount;
    EXPECT_EQ(sum, 450);
    ASSERT_EQ(app.collected<common::Notify>().size(), 2u);
    EXPECT_EQ(app.collected<common::Notify>()[0].kind, 1u);
    EXPECT_EQ(app.collected<common::Notify>()[0].text.rfind("YOU FOUND A", 0), 0u);
    EXPECT_EQ(app.collected<common::SpawnFx>().size(), 2u);
    // In the car, the duck beside it is in reach and the pebble beside the body no longer.
    app.world().resource_mut<player::PlayerState>()->vehicle = car;
    app.frames(2);
    ASSERT_EQ(app.collected<common::Notify>().size(), 3u);
    EXPECT_EQ(app.collected<common::Notify>()[2].text, "YOU FOUND A SUSPICIOUSLY CALM RUBBER DUCK");
    EXPECT_TRUE(app.world().alive(edge));
}

TEST(RealitiesLive, AFloatyIsPutBackOnItsAnchorEveryFrame) {
    Live app;
    const glm::vec3 anchor(1.0f, 2.0f, 3.0f);
    const glm::quat turned = glm::angleAxis(0.3f, glm::vec3(1.0f, 0.0f, 0.0f));
    const eng::Entity e = app.world().spawn(eng::Transform{{9.0f, 9.0f, 9.0f}, turned, glm::vec3(1.0f)},
                                            realities::Floaty{anchor, 0.5f, 0.25f, glm::vec3(0.0f)});
    app.frames(1);
    const eng::Transform& t = *app.world().get<eng::Transform>(e);
    const float elapsed = app.world().resource<eng::Time>()->elapsed_secs();
    EXPECT_FLOAT_EQ(t.translation.y, 2.0f + 0.5f * std::sin(0.25f + 0.7f * elapsed));
    EXPECT_EQ(t.translation.x, 1.0f);
    EXPECT_EQ(t.rotation, turned);
}

}  // namespace
