#include "dunk/dunk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "aim_hint/aim_hint.h"
#include "dunk/systems.h"
#include "engine/ecs/name.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "engine/log.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

using dunk::Dunk;
using dunk::DunkOutput;

worldgen::IslandLayout dunk_island(float height) {
    worldgen::IslandLayout l = test::flat_layout(1025, 1025, height);
    l.seed = 1337;
    worldgen::Town t;
    t.centre = {100.0f, -50.0f};
    t.radius = 50.0f;
    l.towns.push_back(t);
    return l;
}

const attractions::BoxFree kFree = [](glm::vec3, glm::vec3, glm::quat) { return true; };

// ---- placement ---------------------------------------------------------------------------

TEST(DunkPlacement, TheSameSeedAndPlacesGiveTheSameTankFacingTheCentre) {
    const worldgen::IslandLayout l = dunk_island(4.0f);
    const glm::vec2 centre = l.towns[0].centre;
    const auto a = dunk::find_tank(l, centre, glm::vec2(120.0f, -50.0f), glm::vec2(80.0f, -40.0f), kFree);
    const auto b = dunk::find_tank(l, centre, glm::vec2(120.0f, -50.0f), glm::vec2(80.0f, -40.0f), kFree);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->origin, b->origin);
    EXPECT_EQ(a->facing, b->facing);
    const glm::vec2 p{a->origin.x, a->origin.z};
    EXPECT_GE(glm::distance(p, centre), 10.0f);
    EXPECT_LE(glm::distance(p, centre), 28.0f);  // the first try took it
    EXPECT_NEAR(glm::dot(a->facing, glm::normalize(centre - p)), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(a->origin.y, 4.0f);
    // Another seed, another place.
    worldgen::IslandLayout other = dunk_island(4.0f);
    other.seed = 7;
    EXPECT_NE(dunk::find_tank(other, centre, std::nullopt, std::nullopt, kFree)->origin, a->origin);
}

TEST(DunkPlacement, KeepsFourteenMetresFromTheCarouselAndTenFromTheTeller) {
    const glm::vec2 p{0.0f, 0.0f};
    struct Case { std::optional<glm::vec2> carousel, teller; bool clear; };
    for (const Case& c : {Case{glm::vec2(13.9f, 0.0f), std::nullopt, false}, Case{glm::vec2(14.0f, 0.0f), std::nullopt, true},
                          Case{std::nullopt, glm::vec2(0.0f, 9.99f), false}, Case{std::nullopt, glm::vec2(0.0f, 10.0f), true},
                          Case{std::nullopt, std::nullopt, true}})
        EXPECT_EQ(dunk::keeps_clear(p, c.carousel, c.teller), c.clear);
    // In the search: a carousel on the first pick sends the tank elsewhere, at 14 m or more.
    const worldgen::IslandLayout l = dunk_island(4.0f);
    const auto first = dunk::find_tank(l, l.towns[0].centre, std::nullopt, std::nullopt, kFree);
    const glm::vec2 ride{first->origin.x + 3.0f, first->origin.z};
    const auto moved = dunk::find_tank(l, l.towns[0].centre, ride, std::nullopt, kFree);
    ASSERT_TRUE(moved);
    EXPECT_GE(glm::distance(glm::vec2(moved->origin.x, moved->origin.z), ride), 14.0f);
}

TEST(DunkPlacement, SpreadLowGroundRoadsRunwaysAndBuiltCellsTurnItAway) {
    const auto span = [](float lowest, float highest) { return attractions::GroundSpan{true, lowest, highest}; };
    EXPECT_TRUE(dunk::ground_fits(span(2.0f, 2.5f)));
    EXPECT_FALSE(dunk::ground_fits(span(2.0f, 2.75f)));
    struct Case {
        const char* what;
        float height;
        worldgen::GroundKind kind;
        bool built;
        bool found;
    };
    for (const Case& c : {Case{"grass", 4.0f, worldgen::GroundKind::Grass, false, true},
                          Case{"low", 0.99f, worldgen::GroundKind::Grass, false, false},
                          Case{"road", 4.0f, worldgen::GroundKind::Road, false, false},
                          Case{"runway", 4.0f, worldgen::GroundKind::Runway, false, false},
                          Case{"town paint", 4.0f, worldgen::GroundKind::TownPaint, false, true},
                          Case{"built", 4.0f, worldgen::GroundKind::Grass, true, false}}) {
        worldgen::IslandLayout l = dunk_island(c.height);
        l.ground_kinds.assign(l.ground_kinds.size(), c.kind);
        if (c.built) l.occupancy.assign(l.ground_kinds.size(), 1);
        int asked = 0;
        const auto pick = dunk::find_tank(l, l.towns[0].centre, std::nullopt, std::nullopt,
                                          [&](glm::vec3, glm::vec3, glm::quat) { return ++asked, true; });
        EXPECT_EQ(pick.has_value(), c.found) << c.what;
        EXPECT_EQ(asked, c.found ? 1 : 0) << c.what;
    }
}

struct TankApp : test::HeadlessApp {
    TankApp() : test::HeadlessApp(std::chrono::milliseconds(100)) {
        in_state(common::AppState::Playing);
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        insert_resource(Dunk{});
        insert_resource(dunk_island(4.0f));
        add_systems(eng::Update, eng::systems<dunk::place_tank>());
    }
    Dunk& d() { return *world().resource_mut<Dunk>(); }
};

// The player's body is a character's, which moves; a shed stands still.
TEST(DunkPlacement, ThePlayerOnTheSpotDoesNotBlockItButAShedDoes) {
    const worldgen::IslandLayout l = dunk_island(4.0f);
    const auto first = dunk::find_tank(l, l.towns[0].centre, std::nullopt, std::nullopt, kFree);
    const glm::vec3 spot = first->origin + 3.5f * glm::vec3(first->facing.x, 0.0f, first->facing.y) +
                           glm::vec3(0.0f, 2.0f, 0.0f);
    for (const bool player : {true, false}) {
        TankApp app;
        const eng::Entity e = app.world().spawn(eng::Transform::from_translation(spot),
                                                player ? eng::RigidBody::Dynamic : eng::RigidBody::Static,
                                                eng::GravityScale{0.0f}, eng::Collider::cuboid(1.8f, 1.4f, 4.2f));
        if (player) app.world().insert(e, player::Player{});
        eng::LogCapture log;
        app.frames(97);
        ASSERT_TRUE(app.d().spawned);
        ASSERT_TRUE(app.d().pos);
        EXPECT_EQ(*app.d().pos == first->origin, player) << player;
        const glm::vec3 o = *app.d().pos;
        EXPECT_TRUE(log.contains(eng::LogLevel::Info,
                                 fmt::format("[dunk] the dunk tank at [{:.0f}, {:.0f}, {:.0f}]", o.x, o.y, o.z)));
        EXPECT_TRUE(app.d().target && app.d().mayor);
        EXPECT_NEAR(glm::distance(app.d().line, o), 7.0f, 1e-4f);
    }
}

TEST(DunkPlacement, WithNoRoomItSaysSoOnceAndNeverTriesAgain) {
    TankApp app;
    worldgen::IslandLayout& l = *app.world().resource_mut<worldgen::IslandLayout>();
    l.ground_kinds.assign(l.ground_kinds.size(), worldgen::GroundKind::Road);
    eng::LogCapture log;
    app.frames(94);
    EXPECT_FALSE(app.d().spawned);  // 9.4 s: still waiting
    app.frames(30);
    EXPECT_TRUE(app.d().spawned);
    EXPECT_FALSE(app.d().pos);
    int lines = 0;
    for (const eng::LogRecord& r : log.records()) lines += r.text == "[dunk] no room for the dunk tank" ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

// The tank as it stands and the crosshair's hint together: pointed at from the white line the
// tank gives its prompt, out of reach; from beside the tank, in reach.
TEST(DunkTank, ThePromptShowsUnderTheCrosshairAtTheLine) {
    TankApp app;
    app.add_plugins(aim_hint::AimHintPlugin{});
    const eng::Entity text = app.world().spawn(hud::AimHintText{}, eng::ui::Text{});
    const eng::Entity body = app.world().spawn(player::Player{}, eng::GlobalTransform{});
    app.frames(97);
    ASSERT_TRUE(app.d().pos);
    std::optional<eng::Entity> tank;
    for (auto [e, name] : app.world().query<eng::Entity, const eng::Name&>())
        if (name.text == "Dunk tank") tank = e;
    ASSERT_TRUE(tank);
    const glm::vec3 face = *app.d().pos + app.d().facing + glm::vec3(0.0f, 1.4f, 0.0f);
    for (const float from : {6.0f, 2.0f}) {
        player::PlayerState p;
        p.body = body;
        p.aim = player::Aim{*tank, face, app.d().facing};
        app.insert_resource(std::move(p));
        *app.world().get_mut<eng::GlobalTransform>(body) =
            eng::GlobalTransform{eng::Transform::from_translation(face + from * app.d().facing).matrix()};
        app.frames(1);
        EXPECT_EQ(app.world().get<eng::ui::Text>(text)->text,
                  dunk::hint_text() + (from > 3.6f ? "\n(too far)" : ""))
            << from << " m off";
    }
}

TEST(DunkTank, ThePromptAndTheMeshesAreWhole) {
    EXPECT_EQ(dunk::hint_text(), "Dunk the Mayor: G at the white line ($2, 3 balls)");
    for (const meshgen::MeshBuilder& b : {dunk::tank_mesh(), dunk::target_mesh(), dunk::mayor_mesh()}) {
        EXPECT_FALSE(b.positions.empty());
        EXPECT_EQ(b.positions.size(), b.colours.size());
        for (const std::uint32_t i : b.indices) ASSERT_LT(i, b.positions.size());
    }
}

// ---- the game ----------------------------------------------------------------------------

struct Game {
    Dunk dunk;
    economy::Stats stats;
    DunkOutput out;
    Game() {
        dunk::TankPick pick;
        pick.origin = {10.0f, 2.0f, 20.0f};
        pick.facing = {0.0f, 1.0f};
        dunk::stand_tank(dunk, pick);
        stats.money = 10;
    }
    glm::vec3 line() const { return dunk.line; }
    bool start(glm::vec3 at) {
        out.clear();
        return dunk::try_start(dunk, stats, true, false, false, at, out) && dunk.balls.has_value();
    }
    // A throw from the line, the camera looking at `look` from just behind the player.
    std::optional<dunk::DunkBall> shoot(glm::vec3 look, bool ui_open = false) {
        out.clear();
        const glm::vec3 eye = line() + glm::vec3(0.0f, 1.6f, 0.0f);
        auto ball = dunk::make_throw(dunk, stats, true, ui_open, line(), eye, look, 0.0f, out);
        if (ball) dunk.ball = ball;
        return ball;
    }
    // Flies the ball in 1/60 s frames until it lands.
    void land() {
        for (int i = 0; i < 60 && dunk.ball; ++i) {
            out.clear();
            dunk::advance_ball(dunk, stats, 1.0f / 60.0f, out);
        }
    }
};

TEST(DunkGame, StartsWithinThreeMetresOfTheLineOnFootAndForTwoDollars) {
    for (const auto& [off, starts] : {std::pair{3.0f, true}, std::pair{3.01f, false}}) {
        Game g;
        EXPECT_EQ(g.start(g.line() + glm::vec3(0.0f, 5.0f, off)), starts) << off;
    }
    Game g;
    EXPECT_FALSE(dunk::try_start(g.dunk, g.stats, true, false, true, g.line(), g.out));
    EXPECT_FALSE(dunk::try_start(g.dunk, g.stats, true, true, false, g.line(), g.out));
    EXPECT_FALSE(g.dunk.balls);
    g.stats.money = 1;
    EXPECT_FALSE(g.start(g.line()));
    EXPECT_EQ(g.stats.money, 1);
    ASSERT_EQ(g.out.notices.size(), 1u);
    EXPECT_EQ(g.out.notices[0].text, "$2. THE MAYOR DOES NOT GET DUNKED FOR FREE. THERE'S A BUDGET.");
    g.stats.money = 2;
    EXPECT_TRUE(g.start(g.line()));
    EXPECT_EQ(g.stats.money, 0);
    EXPECT_EQ(*g.dunk.balls, 3u);
    EXPECT_EQ(g.out.notices[0].text, "THREE BALLS. AIM AT THE TARGET, CLICK TO THROW. THE MAYOR IS WAITING.");
}

TEST(DunkGame, TheHitConeIsTheTargetsRadiusAtAMetreAndBeyond) {
    const glm::vec3 target{0.0f, 0.0f, -10.0f};
    struct Case { float distance, miss_by; bool hit; };
    for (const Case& c : {Case{10.0f, 0.31f, true}, Case{10.0f, 0.33f, false}, Case{1.0f, 0.31f, true},
                          Case{1.0f, 0.33f, false}, Case{0.5f, 0.15f, true}, Case{40.0f, 0.3f, true}}) {
        const glm::vec3 eye = target + glm::vec3(0.0f, 0.0f, c.distance);
        // Looking at a point beside the target, off by `miss_by` at its distance.
        const dunk::Aim a = dunk::aim(eye, target + glm::vec3(c.miss_by, 0.0f, 0.0f), 0.0f, target);
        EXPECT_EQ(a.hit, c.hit) << c.distance << " " << c.miss_by;
    }
    // Dead on, from every side: rounding must never turn a perfect aim into a miss.
    for (int i = 0; i < 2000; ++i) {
        const float u = static_cast<float>(i) * 0.0137f, w = static_cast<float>(i) * 0.291f;
        const glm::vec3 dir{std::cos(u) * std::cos(w), std::sin(w), std::sin(u) * std::cos(w)};
        const glm::vec3 eye = target - (3.0f + static_cast<float>(i % 17)) * dir;
        ASSERT_TRUE(dunk::aim(eye, eye + 0.7f * dir, 0.0f, target).hit) << i;
    }
    // No look point: the yaw's heading.
    EXPECT_TRUE(dunk::aim(target + glm::vec3(0.0f, 0.0f, 5.0f), target + glm::vec3(0.0f, 0.0f, 5.0f), 0.0f, target).hit);
}

TEST(DunkGame, AThrowFliesForTheFlightTimeAndHitsLandOnTheTarget) {
    Game g;
    g.start(g.line());
    const auto ball = g.shoot(g.dunk.target_pos);
    ASSERT_TRUE(ball);
    EXPECT_TRUE(ball->hit);
    EXPECT_EQ(ball->to, g.dunk.target_pos);
    EXPECT_EQ(*g.dunk.balls, 2u);
    EXPECT_EQ(g.stats.dunk_throws, 1u);
    EXPECT_NEAR(dunk::ball_point(*ball, 0.5f).y, 0.5f * (ball->from.y + ball->to.y) + 0.3f, 1e-5f);
    // A click while it flies costs nothing.
    EXPECT_FALSE(g.shoot(g.dunk.target_pos));
    EXPECT_EQ(*g.dunk.balls, 2u);
    int frames = 0;
    while (g.dunk.ball) {
        g.out.clear();
        dunk::advance_ball(g.dunk, g.stats, 0.05f, g.out);
        ++frames;
    }
    EXPECT_EQ(frames, 9);  // 0.45 s
    EXPECT_EQ(g.stats.dunks, 1u);
    ASSERT_EQ(g.out.stamps.size(), 1u);
    EXPECT_EQ(g.out.stamps[0].text, "SPLOSH!");
    ASSERT_EQ(g.out.earnings.size(), 1u);
    EXPECT_EQ(g.out.earnings[0].amount, 5);
    EXPECT_EQ(g.out.earnings[0].reason, "DUNKED THE MAYOR");
    EXPECT_TRUE(g.dunk.splash);
    // A miss lands two metres past the target's distance along the sight line.
    const auto miss = g.shoot(g.dunk.target_pos + glm::vec3(0.0f, 3.0f, 0.0f));
    ASSERT_TRUE(miss);
    EXPECT_FALSE(miss->hit);
    const glm::vec3 eye = g.line() + glm::vec3(0.0f, 1.6f, 0.0f);
    EXPECT_NEAR(glm::distance(miss->to, eye), glm::distance(g.dunk.target_pos, eye) + 2.0f, 1e-4f);
}

TEST(DunkGame, ASecondHitWhileTheMayorIsWetLandsAsAMiss) {
    Game g;
    g.start(g.line());
    g.shoot(g.dunk.target_pos);
    g.land();
    g.shoot(g.dunk.target_pos);
    g.land();
    EXPECT_EQ(g.stats.dunks, 1u);
    EXPECT_EQ(g.dunk.hits, 1u);
    ASSERT_EQ(g.out.sounds.size(), 1u);
    EXPECT_EQ(g.out.sounds[0].sound, common::Sfx::Thud);
    EXPECT_TRUE(g.out.earnings.empty());
}

TEST(DunkGame, TheLinesFollowTheLifetimeDunks) {
    EXPECT_EQ(dunk::dunk_line(1), "The Mayor goes in. The top hat floats. The top hat has never looked happier.");
    EXPECT_EQ(dunk::dunk_line(4),
              "SPLOSH! The Mayor is in the water. An emergency meeting has been called about it.");
    Game g;
    g.stats.dunks = 3;
    g.start(g.line());
    g.shoot(g.dunk.target_pos);
    g.land();
    ASSERT_EQ(g.out.notices.size(), 1u);
    EXPECT_EQ(g.out.notices[0].text, dunk::dunk_line(4));
}

std::string line(const Game& g) {
    std::string out;
    EXPECT_TRUE(dunk::chip_line(g.dunk, g.stats, out));
    return out;
}

TEST(DunkGame, TheChipCountsBallsAndThreeMissesEndWithTheWave) {
    Game g;
    g.start(g.line());
    EXPECT_EQ(line(g),
              "DUNK THE MAYOR  3 balls left   (aim at the target, click)   dunks so far: 0");
    const glm::vec3 wide = g.dunk.target_pos + glm::vec3(5.0f, 0.0f, 0.0f);
    g.shoot(wide);
    g.land();
    g.shoot(wide);
    EXPECT_EQ(line(g),
              "DUNK THE MAYOR  1 ball left   (aim at the target, click)   dunks so far: 0");
    g.land();
    g.shoot(wide);
    EXPECT_EQ(line(g),
              "DUNK THE MAYOR  0 balls left   (aim at the target, click)   dunks so far: 0");
    g.land();
    g.out.clear();
    dunk::advance_ball(g.dunk, g.stats, 0.016f, g.out);
    EXPECT_FALSE(g.dunk.balls);
    std::string none;
    EXPECT_FALSE(dunk::chip_line(g.dunk, g.stats, none));
    ASSERT_EQ(g.out.notices.size(), 1u);
    EXPECT_EQ(g.out.notices[0].text, "Three balls, no dunk. The Mayor waves. Graciously. Unbearably.");
}

TEST(DunkGame, AClickOnAMenuThrowsNothing) {
    Game g;
    g.start(g.line());
    EXPECT_FALSE(g.shoot(g.dunk.target_pos, true));
    EXPECT_EQ(*g.dunk.balls, 3u);
    EXPECT_EQ(g.stats.dunk_throws, 0u);
}

TEST(DunkMayor, FallsBobsAndClimbsBackInFourSeconds) {
    struct Case { float s, drop, swing; };
    for (const Case& c : {Case{0.2f, -1.5f * (0.2f / 0.35f) * (0.2f / 0.35f), 0.2f / 0.35f},
                          Case{1.0f, -1.5f + 0.05f * std::sin(3.0f * 0.65f), 1.0f}, Case{3.5f, -0.75f, 0.5f},
                          Case{4.1f, 0.0f, 0.0f}}) {
        const dunk::MayorPose p = dunk::mayor_pose(c.s);
        EXPECT_NEAR(p.drop, c.drop, 1e-5f) << c.s;
        EXPECT_NEAR(p.swing, c.swing, 1e-5f) << c.s;
    }
    EXPECT_EQ(dunk::mayor_pose(std::nullopt).drop, 0.0f);
}

TEST(DunkMayor, TheSystemLowersHimAndRightsTheTargetWhenHeIsOut) {
    test::HeadlessApp app(std::chrono::milliseconds(100));
    Game g;
    g.dunk.mayor = app.world().spawn(eng::Transform{});
    g.dunk.target = app.world().spawn(eng::Transform{});
    g.dunk.splash = 0.0f;
    app.insert_resource(g.dunk);
    app.add_systems(eng::Update, eng::systems<dunk::animate_mayor>());
    app.frames(10);  // one second in
    const Dunk& d = *app.world().resource<Dunk>();
    EXPECT_NEAR(app.world().get<eng::Transform>(*d.mayor)->translation.y, d.pos->y + 2.1f - 1.5f, 0.06f);
    app.frames(32);
    EXPECT_FALSE(app.world().resource<Dunk>()->splash);
    EXPECT_NEAR(app.world().get<eng::Transform>(*d.mayor)->translation.y, d.pos->y + 2.1f, 1e-5f);
}

}  // namespace
