#include "trampolines/trampolines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "engine/log.h"
#include "golf/systems.h"
#include "support/app.h"
#include "support/foot_world.h"
#include "support/layout.h"
#include "trampolines/systems.h"

namespace {

using trampolines::BounceInput;
using trampolines::BounceOutput;
using trampolines::Trampolines;

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

// ---- rings -------------------------------------------------------------------------------

TEST(Rings, FourByFourLaysOutItsVerticesDirectionsAndTriangles) {
    meshgen::MeshBuilder b;
    trampolines::add_white_ring(b, glm::vec3(0.0f), kNoTurn, 1.0f, 0.25f, 4, 4);
    ASSERT_EQ(b.positions.size(), 25u);
    ASSERT_EQ(b.normals.size(), 25u);
    ASSERT_EQ(b.colours.size(), 25u);
    ASSERT_EQ(b.indices.size(), 96u);
    const auto near = [](glm::vec3 a, glm::vec3 e) { return glm::length(a - e) < 1e-5f; };
    EXPECT_TRUE(near(b.positions[0], {1.25f, 0.0f, 0.0f}));
    EXPECT_TRUE(near(b.normals[0], {1.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(near(b.positions[5], {0.0f, 1.25f, 0.0f}));  // vertex (1, 0)
    EXPECT_TRUE(near(b.normals[5], {0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(near(b.positions[1], {1.0f, 0.0f, 0.25f}));  // vertex (0, 1)
    EXPECT_TRUE(near(b.normals[1], {0.0f, 0.0f, 1.0f}));
    // The seams are separate vertices in the same places and colours.
    for (int j = 0; j <= 4; ++j) {
        EXPECT_TRUE(near(b.positions[20 + j], b.positions[j])) << j;
        EXPECT_EQ(b.colours[20 + j], b.colours[j]);
    }
    for (int i = 0; i <= 4; ++i) EXPECT_TRUE(near(b.positions[i * 5 + 4], b.positions[i * 5])) << i;
    // The first triangle faces out along +x, as the surface does there.
    const glm::vec3 a = b.positions[b.indices[0]], c = b.positions[b.indices[1]], d = b.positions[b.indices[2]];
    EXPECT_GT(glm::dot(glm::cross(c - a, d - a), glm::vec3(1.0f, 0.0f, 0.0f)), 0.0f);
    EXPECT_EQ((std::vector<std::uint32_t>(b.indices.begin(), b.indices.begin() + 6)),
              (std::vector<std::uint32_t>{0, 5, 6, 0, 6, 1}));
    // The plain one-colour form lays out the same torus.
    meshgen::MeshBuilder plain;
    meshgen::add_torus(plain, glm::vec3(0.0f), kNoTurn, 1.0f, 0.25f, 4, 4, glm::vec4(1.0f));
    EXPECT_EQ(plain.positions, b.positions);
    EXPECT_EQ(plain.indices, b.indices);
}

TEST(Rings, IndicesStartAfterTheVerticesAlreadyThere) {
    meshgen::MeshBuilder b;
    meshgen::add_box(b, glm::vec3(0.0f), glm::vec3(1.0f), kNoTurn, glm::vec4(1.0f), 1.0f);
    const std::size_t before = b.positions.size(), first = b.indices.size();
    trampolines::add_striped_ring(b, {2.0f, 0.0f, 0.0f}, kNoTurn, 1.0f, 0.25f, 4, 4, glm::vec4(1, 0, 0, 1));
    std::uint32_t lowest = ~0u, highest = 0;
    for (std::size_t i = first; i < b.indices.size(); ++i) {
        lowest = std::min(lowest, b.indices[i]);
        highest = std::max(highest, b.indices[i]);
    }
    EXPECT_EQ(lowest, before);
    EXPECT_EQ(highest, before + 24);
}

TEST(Rings, TwentyEightRingsTakeTheirStripesInWholeNumbers) {
    const std::vector<std::uint32_t> expect{0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 6,
                                            6, 6, 7, 7, 8, 8, 9, 9, 9, 10, 10, 11, 11, 12};
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4(0.95f, 0.2f, 0.2f, 1.0f));
    const glm::vec4 off_white = eng::srgb_to_linear(glm::vec4(0.97f, 0.97f, 0.95f, 1.0f));
    meshgen::MeshBuilder b;
    trampolines::add_striped_ring(b, glm::vec3(0.0f), kNoTurn, 1.4f, 0.12f, 28, 6, red);
    for (std::uint32_t i = 0; i <= 28; ++i) {
        EXPECT_EQ(trampolines::stripe(i, 28), expect[i]) << i;
        for (std::uint32_t j = 0; j <= 6; ++j)
            EXPECT_EQ(b.colours[i * 7 + j], expect[i] % 2 == 0 ? red : off_white) << i << " " << j;
    }
}

TEST(Rings, AQuarterTurnAboutXLaysTheRingFlat) {
    meshgen::MeshBuilder b;
    trampolines::add_white_ring(b, glm::vec3(0.0f),
                                glm::angleAxis(std::numbers::pi_v<float> / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f)), 1.0f,
                                0.1f, 12, 4);
    for (std::size_t v = 0; v < b.positions.size(); v += 5) EXPECT_NEAR(b.positions[v].y, 0.0f, 1e-5f);
}

// ---- the site ----------------------------------------------------------------------------

worldgen::IslandLayout island(float height) {
    worldgen::IslandLayout l = test::flat_layout(1025, 1025, height);
    l.seed = 1337;
    return l;
}

worldgen::Town town(glm::vec2 centre, float radius) {
    worldgen::Town t;
    t.centre = centre;
    t.radius = radius;
    return t;
}

TEST(TrampolinesSite, OneTownTakesAllSixHundredAttemptsOnAWideningRing) {
    worldgen::IslandLayout l = island(3.0f);
    l.towns.push_back(town({0.0f, 0.0f}, 40.0f));
    std::vector<glm::vec2> tried;
    const auto refuse = [&](glm::vec3, glm::vec3 at, glm::quat) {
        tried.push_back({at.x, at.z});
        return false;
    };
    EXPECT_FALSE(trampolines::find_site(l, std::nullopt, refuse));
    ASSERT_EQ(tried.size(), 600u);
    float farthest = 0.0f;
    for (std::size_t k = 0; k < tried.size(); ++k) {
        const float d = glm::length(tried[k]);
        EXPECT_GE(d, 30.0f + 4.0f - 1e-3f);
        EXPECT_LE(d, 30.0f + 4.0f + 21.0f + 0.4f * static_cast<float>(k) + 1e-3f) << k;
        farthest = std::max(farthest, d);
    }
    EXPECT_LE(farthest, 30.0f + 264.6f + 1e-3f);
    EXPECT_GT(farthest, 30.0f + 150.0f);

    // With four towns the first three take 200 attempts each and the fourth none.
    worldgen::IslandLayout four = island(3.0f);
    for (int i = 0; i < 4; ++i) four.towns.push_back(town({-450.0f + 300.0f * static_cast<float>(i), 0.0f}, 30.0f));
    std::vector<int> per_town(4, 0);
    trampolines::find_site(four, std::nullopt, [&](glm::vec3, glm::vec3 at, glm::quat) {
        int nearest = 0;
        for (int i = 1; i < 4; ++i)
            if (glm::distance(glm::vec2(at.x, at.z), four.towns[i].centre) <
                glm::distance(glm::vec2(at.x, at.z), four.towns[nearest].centre))
                nearest = i;
        ++per_town[nearest];
        return false;
    });
    EXPECT_EQ(per_town, (std::vector<int>{200, 200, 200, 0}));
}

TEST(TrampolinesSite, GroundSpreadLowSamplesAndRefusedKindsTurnCandidatesAway) {
    const auto span = [](float lowest, float highest) { return attractions::GroundSpan{true, lowest, highest}; };
    EXPECT_TRUE(trampolines::ground_fits(span(2.0f, 2.0f + 0.6f)));
    EXPECT_FALSE(trampolines::ground_fits(span(2.0f, 2.0f + 0.61f)));
    EXPECT_FALSE(trampolines::ground_fits(attractions::GroundSpan{false, 2.0f, 2.0f}));

    struct Case {
        const char* what;
        float height;
        worldgen::GroundKind kind;
        bool found;
    };
    for (const Case& c : {Case{"grass", 3.0f, worldgen::GroundKind::Grass, true},
                          Case{"shore", 0.9f, worldgen::GroundKind::Grass, false},
                          Case{"road", 3.0f, worldgen::GroundKind::Road, false},
                          Case{"town paint", 3.0f, worldgen::GroundKind::TownPaint, false},
                          Case{"runway", 3.0f, worldgen::GroundKind::Runway, false},
                          Case{"field", 3.0f, worldgen::GroundKind::Field, true}}) {
        worldgen::IslandLayout l = island(c.height);
        l.ground_kinds.assign(l.ground_kinds.size(), c.kind);
        l.towns.push_back(town({0.0f, 0.0f}, 40.0f));
        int asked = 0;
        const auto site = trampolines::find_site(l, std::nullopt, [&](glm::vec3, glm::vec3, glm::quat) {
            ++asked;
            return true;
        });
        EXPECT_EQ(site.has_value(), c.found) << c.what;
        EXPECT_EQ(asked, c.found ? 1 : 0) << c.what;
        if (site) {
            EXPECT_FLOAT_EQ(site->height, c.height);
            // Facing the town.
            EXPECT_NEAR(glm::dot(site->facing, glm::normalize(-site->base)), 1.0f, 1e-5f);
        }
    }
}

TEST(TrampolinesSite, KeepsThirtyMetresFromTheGardenWhateverTownItIsIn) {
    worldgen::IslandLayout l = island(3.0f);
    l.towns.push_back(town({0.0f, 0.0f}, 40.0f));
    l.towns.push_back(town({400.0f, 0.0f}, 40.0f));
    const glm::vec2 garden{0.0f, 60.0f};  // the first town's ring, yet the garden may be anyone's
    const auto closest = [&](std::optional<glm::vec2> beds) {
        float best = 1e9f;
        trampolines::find_site(l, beds, [&](glm::vec3, glm::vec3 at, glm::quat) {
            best = std::min(best, glm::distance(glm::vec2(at.x, at.z), garden));
            return false;
        });
        return best;
    };
    EXPECT_LT(closest(std::nullopt), 30.0f);
    EXPECT_GE(closest(garden), 30.0f);
}

struct SiteApp : test::HeadlessApp {
    SiteApp() : test::HeadlessApp(std::chrono::milliseconds(100)) {
        in_state(common::AppState::Playing);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        insert_resource(Trampolines{});
        worldgen::IslandLayout l = island(3.0f);
        l.towns.push_back(town({0.0f, 0.0f}, 40.0f));
        insert_resource(std::move(l));
        add_systems(eng::Update, eng::systems<trampolines::spawn_trampolines, trampolines::post_map_marker>());
    }
    Trampolines& t() { return *world().resource_mut<Trampolines>(); }
};

TEST(TrampolinesSite, BuildsFivePadsAfterEightSecondsAndLogsTheSite) {
    SiteApp app;
    eng::LogCapture log;
    app.frames(79);
    EXPECT_FALSE(app.t().spawned);
    app.frames(2);
    ASSERT_TRUE(app.t().spawned);
    ASSERT_TRUE(app.t().site);
    ASSERT_EQ(app.t().pads.size(), 5u);
    const glm::vec3 s = *app.t().site;
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, fmt::format("[trampolines] the trampolines at [{:.0f}, {:.0f}, {:.0f}]",
                                                              s.x, s.y, s.z)));
    const auto& pads = app.t().pads;
    const std::vector<float> gaps{4.4f, 4.6f, 4.6f, 4.4f};
    for (std::size_t p = 0; p < 5; ++p) {
        EXPECT_FLOAT_EQ(pads[p].radius, p == 2 ? 2.2f : 1.4f);
        EXPECT_NEAR(pads[p].centre.y, s.y + 0.55f, 1e-4f);
        EXPECT_NE(app.world().get<eng::Transform>(pads[p].mat), nullptr);
        if (p > 0) {
            EXPECT_NEAR(glm::distance(pads[p].centre, pads[p - 1].centre), gaps[p - 1], 1e-3f);
        }
    }
    EXPECT_NEAR(glm::distance(pads[2].centre, s + glm::vec3(0.0f, 0.55f, 0.0f)), 0.0f, 1e-3f);
    // Once only, whatever comes of it.
    app.frames(20);
    EXPECT_EQ(app.t().pads.size(), 5u);
}

// ---- bouncing ----------------------------------------------------------------------------

struct Bouncer {
    Trampolines t;
    economy::Stats stats;
    BounceOutput out;
    float now = 100.0f;
    Bouncer() {
        t.pads.push_back({eng::Entity{}, {0.0f, 3.55f, 0.0f}, 1.4f, 0.0f, 0.0f});
        t.pads.push_back({eng::Entity{}, {10.0f, 3.55f, 0.0f}, 2.2f, 0.0f, 0.0f});
        t.last_jump_press = -10.0f;
    }
    // The body coming down onto pad `p` at `speed`, Space held or not.
    std::optional<float> land(float speed, bool held = false, std::size_t p = 0) {
        BounceInput in;
        in.now = now;
        in.has_body = true;
        in.position = t.pads[p].centre + glm::vec3(0.2f, 0.83f - 0.1f, 0.0f);
        in.velocity = glm::vec3(0.0f, -speed, 0.0f);
        in.air_time = 1.0f;
        in.jump_held = held;
        out.clear();
        trampolines::step_bounce(t, stats, in, out);
        return out.launch;
    }
    // A jump in the air with `spin` and `flips` turned, then its landing.
    std::optional<float> jump(float spin, std::uint32_t flips, float peak = 3.0f) {
        t.spin = spin;
        t.flips = flips;
        t.peak = peak;
        return land(9.0f);
    }
    std::int64_t money() const {
        std::int64_t sum = 0;
        for (const economy::Earn& e : out.earnings) sum += e.amount;
        return sum;
    }
};

TEST(TrampolinesBounce, WalkingOntoAPadLaunchesAtTheFloor) {
    Bouncer b;
    BounceInput in;
    in.has_body = true;
    in.now = b.now;
    in.position = glm::vec3(0.3f, 3.0f + 0.83f, 0.0f);  // standing on the ground under the mat
    in.velocity = glm::vec3(0.0f);
    b.out.clear();
    trampolines::step_bounce(b.t, b.stats, in, b.out);
    ASSERT_TRUE(b.out.launch);
    EXPECT_FLOAT_EQ(*b.out.launch, 7.0f);
    EXPECT_TRUE(b.t.bouncing);
    EXPECT_EQ(b.stats.tramp_bounces, 1u);
    EXPECT_LT(b.t.pads[0].dip_speed, 0.0f);
    ASSERT_EQ(b.out.sounds.size(), 1u);
    EXPECT_EQ(b.out.sounds[0].sound, common::Sfx::Boing);
    // Off the mat's middle, above it, or still rising: no landing.
    for (const glm::vec3 p : {glm::vec3(1.31f, 3.83f, 0.0f), glm::vec3(0.0f, 3.55f + 0.83f + 0.1f, 0.0f),
                              glm::vec3(0.0f, 3.55f - 0.9f + 0.83f, 0.0f)}) {
        Bouncer c;
        in.position = p;
        c.out.clear();
        trampolines::step_bounce(c.t, c.stats, in, c.out);
        EXPECT_FALSE(c.out.launch) << p.x << " " << p.y;
    }
    Bouncer rising;
    in.position = glm::vec3(0.3f, 3.83f, 0.0f);
    in.velocity = glm::vec3(0.0f, 0.51f, 0.0f);
    trampolines::step_bounce(rising.t, rising.stats, in, rising.out);
    EXPECT_FALSE(rising.out.launch);
}

TEST(TrampolinesBounce, SpaceAddsTwoPointTwoAMetreUpToEachPadsCap) {
    struct Case { float impact; bool boost; float radius; float launch; };
    for (const Case& c : {Case{5.0f, false, 1.4f, 7.0f}, Case{7.75f, false, 1.4f, 7.0f}, Case{10.0f, false, 1.4f, 8.8f},
                          Case{7.0f, true, 1.4f, 9.2f}, Case{14.8f, true, 1.4f, 17.0f}, Case{20.0f, true, 2.0f, 17.0f},
                          Case{20.0f, true, 2.2f, 22.2f}, Case{22.0f, true, 2.2f, 24.0f}})
        EXPECT_NEAR(trampolines::launch_speed(c.impact, c.boost, c.radius), c.launch, 1e-5f) << c.impact;

    // Held all the way, the landings climb by 2.2 to each cap.
    for (const std::size_t pad : {std::size_t{0}, std::size_t{1}}) {
        Bouncer b;
        float v = 7.0f;
        for (int i = 0; i < 12; ++i) v = *b.land(v, true, pad);
        EXPECT_FLOAT_EQ(v, pad == 0 ? 17.0f : 24.0f);
    }
    // Without Space the same landings settle on the floor.
    Bouncer b;
    float v = 7.0f;
    for (int i = 0; i < 5; ++i) v = *b.land(v);
    EXPECT_FLOAT_EQ(v, 7.0f);
}

TEST(TrampolinesBounce, SpacePressedJustBeforeTheLandingStillBoosts) {
    for (const auto& [before, boosted] : {std::pair{0.29f, true}, std::pair{0.31f, false}}) {
        Bouncer b;
        b.t.last_jump_press = b.now - before;
        EXPECT_NEAR(*b.land(10.0f), boosted ? 12.2f : 8.8f, 1e-4f) << before;
    }
}

TEST(TrampolinesBounce, LandingsAreJudgedByTheTurnLeft) {
    struct Case { float spin; std::uint32_t flips; bool clean; };
    for (const Case& c : {Case{0.45f, 0, true}, Case{0.65f, 0, true}, Case{1.0f, 0, false},
                          Case{kTau + 0.3f, 1, true}, Case{kTau - 0.6f, 0, true}, Case{kTau + 1.0f, 1, false},
                          Case{-0.2f, 0, true}}) {
        Bouncer b;
        b.land(9.0f);  // the bout begins
        b.t.combo = 2;
        const float launch = *b.jump(c.spin, c.flips);
        EXPECT_EQ(trampolines::clean_landing(c.spin), c.clean) << c.spin;
        if (c.clean) {
            EXPECT_NE(launch, 4.0f) << c.spin;
            EXPECT_EQ(b.t.combo, c.flips > 0 ? 3u : 2u) << c.spin;
        } else {
            EXPECT_FLOAT_EQ(launch, 4.0f);
            EXPECT_EQ(b.t.combo, 0u);
            EXPECT_EQ(b.money(), 0);
            ASSERT_FALSE(b.out.stamps.empty());
            EXPECT_EQ(b.out.stamps[0].text, "SPLAT");
            ASSERT_FALSE(b.out.notices.empty());
            EXPECT_EQ(b.out.notices[0].text, "LAND THE FLIP FIRST. THEN LAND.");
        }
    }
}

TEST(TrampolinesBounce, CleanTricksStampPayAndTheComboStopsAtFive) {
    Bouncer b;
    b.land(9.0f);
    const std::vector<std::int64_t> single{1, 2, 3, 4, 5, 5};
    for (std::size_t i = 0; i < single.size(); ++i) {
        b.jump(kTau + 0.1f, 1);
        EXPECT_EQ(b.money(), single[i]) << i;
    }
    EXPECT_EQ(b.out.stamps[0].text, "FLIP! x6");
    b.jump(2.0f * kTau, 2);
    EXPECT_EQ(b.money(), 5 * 4);
    EXPECT_EQ(b.out.stamps[0].text, "DOUBLE FLIP! x7");
    EXPECT_EQ(b.stats.tramp_flips, 8u);
    EXPECT_EQ(b.stats.tramp_best_flips, 2u);
    // A double flip as the second clean trick in a row.
    Bouncer fresh;
    fresh.land(9.0f);
    fresh.jump(kTau, 1);
    fresh.jump(2.0f * kTau, 2);
    EXPECT_EQ(fresh.money(), 8);
    EXPECT_EQ(fresh.out.stamps[0].text, "DOUBLE FLIP! x2");
    for (const auto& [flips, name] : {std::pair{1u, "FLIP!"}, std::pair{3u, "TRIPLE FLIP!!"}, std::pair{4u, "QUADRUPLE?!"},
                                      std::pair{6u, "6 FLIPS. ARE YOU OK?"}})
        EXPECT_EQ(trampolines::trick_name(flips), name);
}

TEST(TrampolinesBounce, HeightRecordsTruncateAndTheNoticeRounds) {
    Bouncer b;
    b.land(9.0f);
    b.jump(0.0f, 0, 4.9f);
    EXPECT_EQ(b.stats.tramp_best_height, 0u);
    b.jump(0.0f, 0, 7.9f);
    EXPECT_EQ(b.stats.tramp_best_height, 7u);
    EXPECT_TRUE(b.out.notices.empty());
    b.jump(0.0f, 0, 13.4f);
    EXPECT_EQ(b.stats.tramp_best_height, 13u);
    ASSERT_EQ(b.out.notices.size(), 1u);
    EXPECT_EQ(b.out.notices[0].text, "Boing! 13 metres. Your highest yet. The birds have noticed.");
    EXPECT_EQ(b.out.notices[0].kind, 2);
    b.jump(0.0f, 0, 13.6f);  // no higher in whole metres
    EXPECT_TRUE(b.out.notices.empty());
    b.jump(0.0f, 0, 14.6f);
    ASSERT_EQ(b.out.notices.size(), 1u);
    EXPECT_EQ(b.out.notices[0].text, "Boing! 15 metres. Your highest yet. The birds have noticed.");
    EXPECT_EQ(b.stats.tramp_best_height, 14u);
}

TEST(TrampolinesBounce, OnlyAnImpactAboveFourteenThrowsUpDust) {
    for (const auto& [impact, burst] : {std::pair{14.0f, false}, std::pair{14.01f, true}}) {
        Bouncer b;
        b.land(impact);
        EXPECT_EQ(b.out.effects.size(), burst ? 1u : 0u) << impact;
    }
}

TEST(TrampolinesBounce, TheBoutEndsStandingStillOrInACar) {
    Bouncer b;
    b.land(9.0f);
    b.t.combo = 3;
    b.t.spin = 1.0f;
    BounceInput in;
    in.has_body = true;
    in.position = glm::vec3(30.0f, 3.83f, 0.0f);
    in.velocity = glm::vec3(0.0f, -0.5f, 0.0f);
    in.air_time = 0.0f;
    b.t.flipping = true;  // a turn still going keeps the bout
    trampolines::step_bounce(b.t, b.stats, in, b.out);
    EXPECT_TRUE(b.t.bouncing);
    b.t.flipping = false;
    trampolines::step_bounce(b.t, b.stats, in, b.out);
    EXPECT_FALSE(b.t.bouncing);
    EXPECT_EQ(b.t.combo, 0u);
    EXPECT_EQ(b.t.spin, 0.0f);

    Bouncer car;
    car.land(9.0f);
    car.t.combo = 3;
    in.in_vehicle = true;
    trampolines::step_bounce(car.t, car.stats, in, car.out);
    EXPECT_FALSE(car.t.bouncing);
    EXPECT_EQ(car.t.combo, 3u);
}

TEST(TrampolinesFlip, ALetGoFlipFinishesItsTurn) {
    Trampolines t;
    t.bouncing = true;
    const float dt = 1.0f / 60.0f;
    EXPECT_TRUE(trampolines::step_flip(t, true, dt));
    while (t.spin < 1.2f * kTau) EXPECT_FALSE(trampolines::step_flip(t, true, dt));
    EXPECT_EQ(t.flips, 1u);
    int frames = 0;
    while (t.flipping && frames < 100) {
        trampolines::step_flip(t, false, dt);
        ++frames;
    }
    EXPECT_FALSE(t.flipping);
    EXPECT_EQ(t.flips, 2u);
    EXPECT_FLOAT_EQ(t.spin, 2.0f * kTau);
    // Left alone it turns no further.
    trampolines::step_flip(t, false, dt);
    EXPECT_FLOAT_EQ(t.spin, 2.0f * kTau);
}

TEST(TrampolinesSprings, AKickDipsTheMatAndItSpringsBack) {
    Trampolines t;
    t.pads.push_back({eng::Entity{}, glm::vec3(0.0f), 1.4f, 0.0f, -(0.15f * 24.0f + 3.0f)});
    float lowest = 0.0f, highest = -1.0f;
    for (int i = 0; i < 240; ++i) {
        trampolines::step_springs(t, 1.0f / 60.0f);
        lowest = std::min(lowest, t.pads[0].dip);
        if (i > 20) highest = std::max(highest, t.pads[0].dip);
    }
    EXPECT_LT(lowest, -0.25f);
    EXPECT_GT(lowest, -0.35f);
    EXPECT_GT(highest, 0.0f);
    EXPECT_NEAR(t.pads[0].dip, 0.0f, 0.01f);
}

// A 24 m/s fall onto the middle mat, on the real body and physics, at three frame rates.
TEST(TrampolinesBounce, AFastFallLandsOnTheMatAtTwentySixtyAndAHundredFortyFourFrames) {
    for (const int fps : {20, 60, 144}) {
        test::FootWorld w(1025, eng::Duration{1'000'000'000 / fps});
        w.add_message<feedback::Stamp>().add_message<economy::Earn>();
        Trampolines t;
        t.pads.push_back({eng::Entity{}, {50.0f, 0.55f, 0.0f}, 2.2f, 0.0f, 0.0f});
        t.last_jump_press = -10.0f;  // no Space at all
        w.insert_resource(t);
        w.add_systems(eng::Update, eng::systems<trampolines::note_jump>());
        w.add_systems(eng::FixedPreUpdate, eng::systems<trampolines::bounce>());
        w.spawn_player({40.0f, 0.0f, 0.0f});  // beside the pad: standing under it would bounce
        w.frames(2);  // the body's physics parts come with the first fixed step
        w.place({50.0f, 0.55f + 0.83f + 3.0f, 0.0f}, {0.0f, -24.0f, 0.0f});
        float highest = -100.0f;
        for (int i = 0; i < fps / 2; ++i) {
            w.update();
            highest = std::max(highest, w.velocity().y);
        }
        const Trampolines& after = *w.world().resource<Trampolines>();
        EXPECT_EQ(w.world().resource<economy::Stats>()->tramp_bounces, 1u) << fps;
        EXPECT_TRUE(after.bouncing) << fps;
        EXPECT_EQ(w.ragdoll(), nullptr) << fps;
        // 0.8 x the impact + 0.8: thrown back up at about 20 m/s, not knocked flat.
        EXPECT_GT(highest, 18.0f) << fps;
    }
}

// ---- the pin -----------------------------------------------------------------------------

struct PinApp : test::HeadlessApp {
    PinApp() {
        in_state(common::AppState::Playing);
        insert_resource(Trampolines{});
        golf::Golf g;
        insert_resource(g);
        add_systems(eng::Update, eng::systems<trampolines::post_map_marker, golf::post_map_marker>());
    }
    std::vector<eng::Entity> pins() {
        std::vector<eng::Entity> out;
        for (auto [e, pin] : world().query<eng::Entity, const hud::MapPin&>()) out.push_back(e);
        return out;
    }
};

TEST(AttractionPins, TheTrampolinesPinGoesOnTheMapOnceWhereverItIs) {
    struct Case { glm::vec3 site; float left, top; };
    for (const Case& c : {Case{{0.0f, 3.0f, 0.0f}, 50.0f, 50.0f}, Case{{-1024.0f, 3.0f, 1024.0f}, 0.0f, 100.0f}}) {
        PinApp app;
        app.world().resource_mut<Trampolines>()->site = c.site;
        app.frames(3);
        EXPECT_FALSE(app.world().resource<Trampolines>()->marker_posted);  // no map yet
        const eng::Entity map = app.world().spawn(eng::ui::Node{}, hud::Minimap{});
        app.frames(5);
        EXPECT_TRUE(app.world().resource<Trampolines>()->marker_posted);
        const std::vector<eng::Entity> pins = app.pins();
        ASSERT_EQ(pins.size(), 1u);
        const eng::ui::Node& n = *app.world().get<eng::ui::Node>(pins[0]);
        EXPECT_EQ(n.left, eng::ui::Val::percent(c.left));
        EXPECT_EQ(n.top, eng::ui::Val::percent(c.top));
        EXPECT_EQ(app.world().get<eng::ChildOf>(pins[0])->parent, map);
        EXPECT_EQ(app.world().get<hud::MapLabel>(pins[0])->name, "Trampolines (boing!)");
        const eng::ui::UiTransform& shift = *app.world().get<eng::ui::UiTransform>(pins[0]);
        EXPECT_EQ(shift.x, eng::ui::Val::px(-6.5f));
        EXPECT_EQ(shift.y, eng::ui::Val::px(-6.5f));
    }
}

TEST(AttractionPins, GolfWithoutRoomSetsItsFlagAndPinsNothing) {
    PinApp app;
    app.world().spawn(eng::ui::Node{}, hud::Minimap{});
    app.frames(2);
    EXPECT_FALSE(app.world().resource<golf::Golf>()->marker_posted);  // not tried yet
    app.world().resource_mut<golf::Golf>()->spawned = true;
    app.frames(2);
    EXPECT_TRUE(app.world().resource<golf::Golf>()->marker_posted);
    EXPECT_TRUE(app.pins().empty());
    // The trampolines without a site keep looking and pin nothing either.
    EXPECT_FALSE(app.world().resource<Trampolines>()->marker_posted);
}

}  // namespace
