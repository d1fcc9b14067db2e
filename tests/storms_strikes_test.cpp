#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <cmath>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "storms/storms.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

using namespace std::chrono_literals;

TEST(StormsStrikes, ThunderFollowsAtTheSpeedOfSoundAndFadesWithDistance) {
    struct Case {
        float distance, delay, loudness;
    };
    for (const Case& c : {Case{340.0f, 1.0f, 1.6f - 340.0f / 300.0f}, Case{0.0f, 0.0f, 1.6f},
                          Case{390.0f, 390.0f / 340.0f, 0.3f}, Case{1000.0f, 1000.0f / 340.0f, 0.3f}}) {
        SCOPED_TRACE(c.distance);
        const storms::Thunder t = storms::thunder_for(10.0f, glm::vec3(1, 2, 3), c.distance);
        EXPECT_NEAR(t.due, 10.0f + c.delay, 1e-5f);
        EXPECT_NEAR(t.loudness, c.loudness, 1e-5f);
        EXPECT_EQ(t.at, glm::vec3(1, 2, 3));
    }
    EXPECT_NEAR(storms::thunder_for(0.0f, glm::vec3(0), 340.0f).loudness, 0.4667f, 1e-4f);
}

TEST(StormsStrikes, ABoltFlashesTwice) {
    struct Case {
        float age;
        bool lit;
    };
    for (const Case& c : {Case{0.0f, true}, Case{0.079f, true}, Case{0.08f, false}, Case{0.1299f, false},
                          Case{0.13f, true}, Case{0.2199f, true}, Case{0.22f, false}, Case{0.29f, false}}) {
        SCOPED_TRACE(c.age);
        EXPECT_EQ(storms::bolt_lit(c.age), c.lit);
    }
}

TEST(StormsStrikes, BoltSegmentsTurnOntoTheirDirection) {
    struct Case {
        const char* what;
        glm::vec3 dir;
        glm::vec3 up_goes_to;
    };
    for (const Case& c : {Case{"up", {0, 5, 0}, {0, 1, 0}}, Case{"down", {0, -2, 0}, {0, -1, 0}},
                          Case{"zero length: down", {0, 0, 0}, {0, -1, 0}},
                          Case{"slanted", {3, -4, 0}, {0.6f, -0.8f, 0}}}) {
        SCOPED_TRACE(c.what);
        const glm::vec3 got = storms::segment_rotation(c.dir) * glm::vec3(0, 1, 0);
        EXPECT_NEAR(glm::distance(got, c.up_goes_to), 0.0f, 1e-5f);
    }
    storms::Storm storm;
    const std::vector<glm::vec3> points = storms::bolt_points(storm, 10.0f, 2.0f, -4.0f);
    ASSERT_EQ(points.size(), 15u);
    EXPECT_EQ(points.back(), glm::vec3(10.0f, 2.0f, -4.0f)) << "down to the strike point exactly";
    EXPECT_FLOAT_EQ(points.front().y, 262.0f);
    EXPECT_LE(std::abs(points.front().x - 10.0f), 30.0f);
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const float t = 1.0f - float(i) / 14.0f;
        EXPECT_NEAR(points[i].y, 2.0f + 260.0f * t, 1e-3f);
        EXPECT_LE(std::abs(points[i].x - 10.0f), 9.0f * t + 1e-4f);
    }
    storms::Storm same;
    for (int i = 0; i < 28; ++i) storms::draw_unit(same);
    EXPECT_EQ(storm.rng, same.rng) << "28 draws, two for the top and two for each inner point";
    const eng::Mesh mesh = storms::bolt_mesh(points);
    EXPECT_EQ(mesh.positions.size(), 14u * 24u);
}

// A storm over flat ground 2 m high, the player standing at the origin.
struct StrikeApp : test::HeadlessApp {
    eng::Entity player;
    explicit StrikeApp(eng::Duration frame = 16ms) : test::HeadlessApp(frame) {
        in_state(common::AppState::Playing);
        add_message<feedback::Stamp>().add_message<common::Shake>();
        collect<feedback::Stamp>().collect<common::Shake>();
        insert_resource(test::flat_layout(8, 8, 2.0f));
        init_resource<storms::Storm>().init_resource<fires::Fires>().init_resource<economy::Stats>();
        init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        player = world().spawn(eng::GlobalTransform{});
        player::PlayerState state;
        state.body = player;
        insert_resource(state);
        add_systems(eng::Update, eng::systems<storms::strike_lightning>());
    }
    storms::Storm& storm() { return *world().resource_mut<storms::Storm>(); }
    eng::Entity tree(glm::vec3 at, bool burning = false) {
        const eng::Entity e =
            world().spawn(props::Tree{}, eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
        if (burning) world().insert(e, fires::Burning{});
        return e;
    }
    // One strike in the next frame, from generator state `rng`.
    void strike(std::uint64_t rng) {
        storm().active = 100.0f;
        storm().next_bolt_in = 0.01f;
        storm().rng = rng;
        frames(1);
    }
    std::vector<glm::vec3> scorches() {
        std::vector<glm::vec3> out;
        world().query<const storms::Scorch&, const eng::Transform&>().each(
            [&](const storms::Scorch&, const eng::Transform& t) { out.push_back(t.translation); });
        return out;
    }
};

// The first generator state from 1 on whose draws after the timer's pick `branch`.
enum class Branch { Near, Tree, Annulus };
std::uint64_t state_for(Branch branch) {
    for (std::uint64_t s = 1;; ++s) {
        SplitMix64 rng{s};
        rng.next_unit();  // the next strike's timer
        const float first = rng.next_unit();
        const float second = rng.next_unit();
        if (branch == Branch::Near && first < 0.08f) return s;
        if (branch == Branch::Tree && first >= 0.08f && second < 0.75f) return s;
        if (branch == Branch::Annulus && first >= 0.08f && second >= 0.75f) return s;
    }
}

TEST(StormsStrikes, TreesFromFortyToUnderTwoHundredTwentyMetresAreCandidates) {
    StrikeApp app;
    app.tree({30, 5, 0});
    app.tree({40, 5, 0});
    app.tree({0, 5, -100});
    app.tree({220, 5, 0});
    app.tree({0, 5, 150}, true);
    app.tree({0, 90, 219.99f});
    struct Found {
        std::vector<glm::vec3> list;
    };
    app.init_resource<Found>();
    app.add_systems(eng::Update, eng::system("candidates", [](storms::TreeQuery trees, eng::ResMut<Found> found) {
                        found->list = storms::strike_candidates(glm::vec3(0, 50, 0), trees);
                    }));
    app.frames(1);
    const std::vector<glm::vec3>& list = app.world().resource<Found>()->list;
    EXPECT_EQ(list, (std::vector<glm::vec3>{{40, 5, 0}, {0, 5, -100}, {0, 90, 219.99f}}));
}

TEST(StormsStrikes, SeededStrikesLandNearIntoATreeOrInTheAnnulus) {
    {
        SCOPED_TRACE("a near strike");
        StrikeApp app;
        app.tree({0, 5, -100});
        app.strike(state_for(Branch::Near));
        const std::vector<glm::vec3> marks = app.scorches();
        ASSERT_EQ(marks.size(), 1u);
        const float across = std::hypot(marks[0].x, marks[0].z);
        EXPECT_GE(across, 5.0f);
        EXPECT_LE(across, 8.0f);
        EXPECT_FLOAT_EQ(marks[0].y, 2.04f);
        EXPECT_EQ(app.world().resource<economy::Stats>()->near_strikes, 1u);
        const auto& stamps = app.collected<feedback::Stamp>();
        ASSERT_EQ(stamps.size(), 1u);
        EXPECT_EQ(stamps[0].text, "THAT WAS CLOSE");
        EXPECT_EQ(stamps[0].color, glm::vec4(1.0f, 0.83f, 0.26f, 1.0f));
        ASSERT_EQ(app.collected<common::Shake>().size(), 1u);
        EXPECT_FLOAT_EQ(app.collected<common::Shake>()[0].strength, 0.8f);
        ASSERT_EQ(app.storm().thunder.size(), 1u);
        const float d = glm::length(glm::vec3(marks[0].x, 2.0f, marks[0].z));
        EXPECT_NEAR(app.storm().thunder[0].loudness, 1.6f - d / 300.0f, 1e-5f);
        EXPECT_GE(app.storm().next_bolt_in, 3.5f);
        EXPECT_LT(app.storm().next_bolt_in, 11.0f);
        EXPECT_FLOAT_EQ(app.storm().last_strike, app.storm().clock);
    }
    {
        SCOPED_TRACE("into a tree");
        StrikeApp app;
        const glm::vec3 trees[] = {{60, 5, 0}, {0, 5, -100}, {-150, 5, 20}};
        for (const glm::vec3 t : trees) app.tree(t);
        const std::uint64_t s = state_for(Branch::Tree);
        SplitMix64 rng{s};
        for (int i = 0; i < 3; ++i) rng.next_unit();
        const glm::vec3 hit = trees[rng.next_u64() % 3];
        app.strike(s);
        const auto& fires = app.world().resource<fires::Fires>()->ignite_at;
        ASSERT_EQ(fires.size(), 1u);
        EXPECT_EQ(fires[0], hit) << "the fire at the tree's own height";
        const std::vector<glm::vec3> marks = app.scorches();
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0], glm::vec3(hit.x, 2.04f, hit.z)) << "the mark on the ground";
        EXPECT_TRUE(app.collected<feedback::Stamp>().empty());
        EXPECT_EQ(app.world().resource<economy::Stats>()->near_strikes, 0u);
    }
    for (const bool with_trees : {true, false}) {
        SCOPED_TRACE(with_trees ? "the annulus past the trees" : "the annulus with no trees");
        StrikeApp app;
        if (with_trees) app.tree({0, 5, -100});
        app.tree({0, 5, -250});  // too far to count
        app.strike(state_for(Branch::Annulus));
        const std::vector<glm::vec3> marks = app.scorches();
        ASSERT_EQ(marks.size(), 1u);
        const float across = std::hypot(marks[0].x, marks[0].z);
        EXPECT_GE(across, 50.0f);
        EXPECT_LE(across, 240.0f);
        ASSERT_EQ(app.world().resource<fires::Fires>()->ignite_at.size(), 1u);
        EXPECT_EQ(app.world().resource<fires::Fires>()->ignite_at[0].y, 2.0f);
    }
}

TEST(StormsStrikes, EachStrikeSpawnsABoltWithItsLightAFlashAndAScorchOverTheSea) {
    StrikeApp app;
    app.insert_resource(test::flat_layout(8, 8, -6.0f));
    app.strike(state_for(Branch::Annulus));
    std::size_t bolts = 0, lights = 0, flashes = 0;
    app.world().query<const storms::Bolt&, const eng::Name&>().each([&](const storms::Bolt&, const eng::Name& n) {
        EXPECT_EQ(n.text, "Lightning");
        ++bolts;
    });
    app.world().query<const storms::BoltLight&, const eng::PointLight&, const eng::Transform&>().each(
        [&](const storms::BoltLight&, const eng::PointLight& l, const eng::Transform& t) {
            EXPECT_FLOAT_EQ(l.intensity, 800'000'000.0f);
            EXPECT_FLOAT_EQ(l.range, 400.0f);
            EXPECT_FLOAT_EQ(t.translation.y, 20.0f) << "20 m above the sea";
            ++lights;
        });
    app.world().query<const storms::FlashScreen&, const eng::ui::GlobalZIndex&>().each(
        [&](const storms::FlashScreen&, const eng::ui::GlobalZIndex& z) {
            EXPECT_EQ(z.value, 89);
            ++flashes;
        });
    EXPECT_EQ(bolts, 1u);
    EXPECT_EQ(lights, 1u);
    EXPECT_EQ(flashes, 1u);
    ASSERT_EQ(app.scorches().size(), 1u);
    EXPECT_FLOAT_EQ(app.scorches()[0].y, 0.04f) << "floating on the sea";
}

TEST(StormsStrikes, NoStrikeWithoutAStormOrAPlayer) {
    StrikeApp app;
    app.storm().next_bolt_in = 0.01f;
    app.frames(1);
    EXPECT_TRUE(app.scorches().empty());
    EXPECT_FLOAT_EQ(app.storm().next_bolt_in, 0.01f) << "the timer waits for a storm";
    app.world().despawn(app.player);
    app.strike(state_for(Branch::Near));
    EXPECT_TRUE(app.scorches().empty());
    EXPECT_GE(app.storm().next_bolt_in, 3.5f) << "the timer was reset all the same";
}

// Bolts and flashes of given ages, flickered on the real clock.
struct FlickerApp : test::HeadlessApp {
    explicit FlickerApp(eng::Duration frame) : test::HeadlessApp(frame) {
        in_state(common::AppState::Playing);
        add_systems(eng::Update, eng::systems<storms::flicker_flashes>());
    }
    std::pair<eng::Entity, eng::Entity> bolt(float age) {
        const eng::Entity b = world().spawn(storms::Bolt{age}, eng::Visibility{});
        eng::PointLight light;
        light.intensity = storms::kBoltLumens;
        const eng::Entity l = world().spawn(storms::BoltLight{}, light, eng::ChildOf{b});
        return {b, l};
    }
};

TEST(StormsStrikes, BoltsAndFlashesFlickerOnTheRealClockCappedPerFrame) {
    struct Case {
        float age_before;
        bool lit;
    };
    // Steps of 0.01 s: the age after the frame decides.
    for (const Case& c : {Case{0.06f, true}, Case{0.07f, false}, Case{0.12f, true}, Case{0.21f, false}}) {
        SCOPED_TRACE(c.age_before);
        FlickerApp app(10ms);
        const auto [b, l] = app.bolt(c.age_before);
        app.frames(1);
        EXPECT_EQ(app.world().get<eng::Visibility>(b)->mode == eng::Visibility::Inherited, c.lit);
        EXPECT_FLOAT_EQ(app.world().get<eng::PointLight>(l)->intensity, c.lit ? storms::kBoltLumens : 0.0f);
    }
    FlickerApp app(500ms);
    const auto [b, l] = app.bolt(0.0f);
    const eng::Entity flash = app.world().spawn(storms::FlashScreen{}, eng::ui::BackgroundColor{});
    app.frames(1);
    EXPECT_FLOAT_EQ(app.world().get<storms::Bolt>(b)->age, 0.05f) << "a long frame ages it by 0.05 s only";
    EXPECT_NEAR(app.world().get<eng::ui::BackgroundColor>(flash)->color.a, 0.35f, 1e-6f);
    app.frames(3);  // 0.2 s: lit again, the flash nearly faded out
    EXPECT_TRUE(app.world().alive(b));
    EXPECT_NEAR(app.world().get<eng::ui::BackgroundColor>(flash)->color.a, 0.05f, 1e-5f);
    app.frames(3);
    EXPECT_FALSE(app.world().alive(b)) << "gone past 0.3 s";
    EXPECT_FALSE(app.world().alive(l));
    EXPECT_FALSE(app.world().alive(flash));
}

}  // namespace
