#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "storms/storms.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

using namespace std::chrono_literals;

TEST(StormsRainbow, FadesInOverTenSecondsAndOutOverFifteen) {
    struct Case {
        float left, alpha;
    };
    for (const Case& c : {Case{150.0f, 0.0f}, Case{145.0f, 0.25f}, Case{140.0f, 0.5f}, Case{80.0f, 0.5f},
                          Case{15.0f, 0.5f}, Case{7.5f, 0.25f}, Case{0.0f, 0.0f}}) {
        SCOPED_TRACE(c.left);
        EXPECT_NEAR(0.5f * storms::rainbow_fade(c.left), c.alpha, 1e-6f);
    }
}

TEST(StormsRainbow, ItStandsAwayFromTheSun) {
    const glm::vec2 noon = storms::away_from_sun(sky::sun_direction(0.5f));
    EXPECT_NEAR(noon.x, 0.0f, 1e-6f);
    EXPECT_NEAR(noon.y, -1.0f, 1e-6f);
    EXPECT_EQ(storms::away_from_sun(glm::vec3(0, 1, 0)), glm::vec2(0, 1)) << "a sun straight up";
    const glm::vec2 morning = storms::away_from_sun(sky::sun_direction(0.3f));
    EXPECT_LT(morning.x, 0.0f) << "the morning sun in the east puts it west";
    EXPECT_NEAR(glm::length(morning), 1.0f, 1e-6f);
}

TEST(StormsRainbow, TheMeshesHaveTheirBandsAndThePot) {
    const eng::Mesh arc = storms::rainbow_mesh();
    EXPECT_EQ(arc.positions.size(), 896u * 4u);
    EXPECT_EQ(arc.indices.size(), 896u * 6u);
    float top = 0.0f, bottom = 1e9f;
    for (const glm::vec3 p : arc.positions) {
        top = std::max(top, std::hypot(p.x, p.y));
        bottom = std::min(bottom, std::hypot(p.x, p.y));
        ASSERT_GE(p.y, -1e-3f);
        ASSERT_EQ(p.z, 0.0f);
    }
    EXPECT_NEAR(top, 260.0f, 1e-3f);
    EXPECT_NEAR(bottom, 260.0f - 7.0f * 4.68f, 1e-3f);
    EXPECT_FALSE(storms::pot_mesh().positions.empty());
}

// A rainbow due after a storm, the player on foot at `at`, over the ground `layout`.
struct RainbowApp : test::HeadlessApp {
    eng::Entity player;
    explicit RainbowApp(worldgen::IslandLayout layout, glm::vec3 at = glm::vec3(0.0f), float time = 0.5f)
        : test::HeadlessApp(100ms) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<feedback::Stamp>().add_message<economy::Earn>();
        collect<feedback::Stamp>().collect<economy::Earn>().collect<common::SpawnFx>().collect<common::PlaySfx>();
        insert_resource(std::move(layout));
        init_resource<storms::Storm>().init_resource<economy::Stats>();
        init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        props::PropAssets shared;
        shared.prop_material = world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add({});
        insert_resource(std::move(shared));
        sky::TimeOfDay day;
        day.time = time;
        insert_resource(day);
        player = world().spawn(eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
        player::PlayerState state;
        state.body = player;
        insert_resource(state);
        storm().rainbow = storms::RainbowState{};
        add_systems(eng::Update, eng::systems<storms::show_rainbow, storms::find_pot_of_gold>());
    }
    storms::Storm& storm() { return *world().resource_mut<storms::Storm>(); }
    void move_player(glm::vec3 to) {
        *world().get_mut<eng::GlobalTransform>(player) = eng::GlobalTransform{eng::Transform::from_translation(to).matrix()};
    }
    float arc_alpha() {
        const auto* m = world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(*storm().rainbow_entity);
        return world().resource<eng::Assets<eng::StandardMaterial>>()->get(m->material)->base_color.a;
    }
};

TEST(StormsRainbow, AtNoonItStandsSouthWithThePotAtItsEastEnd) {
    RainbowApp app(test::flat_layout(8, 8, 3.0f), glm::vec3(10.0f, 3.0f, 20.0f));
    app.frames(1);
    ASSERT_TRUE(app.storm().rainbow);
    const storms::RainbowState& r = *app.storm().rainbow;
    EXPECT_NEAR(glm::distance(r.centre, glm::vec3(10.0f, 3.0f, -400.0f)), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(r.side, glm::vec3(1, 0, 0)), 0.0f, 1e-6f);
    EXPECT_EQ(r.radius, 260.0f);
    EXPECT_EQ(r.left, 150.0f);
    EXPECT_NEAR(glm::distance(app.storm().pot_at, glm::vec3(262.2f, 3.0f, -400.0f)), 0.0f, 1e-3f);
    ASSERT_TRUE(app.storm().rainbow_entity);
    ASSERT_TRUE(app.storm().pot_entity);
    const eng::Transform* arc = app.world().get<eng::Transform>(*app.storm().rainbow_entity);
    EXPECT_NEAR(glm::distance(arc->rotation * glm::vec3(0, 0, 1), glm::vec3(0, 0, 1)), 0.0f, 1e-6f)
        << "its face toward the player";
    EXPECT_EQ(app.world().get<eng::Name>(*app.storm().pot_entity)->text, "Pot of gold");
    app.frames(50);  // 5 s in
    EXPECT_NEAR(app.arc_alpha(), 0.25f, 1e-3f);
    app.frames(1460);  // past the end
    EXPECT_FALSE(app.storm().rainbow);
    EXPECT_FALSE(app.storm().rainbow_entity);
    EXPECT_FALSE(app.storm().pot_entity);
}

TEST(StormsRainbow, NoRainbowAtNightOrWithTheSunLow) {
    for (const float time : {0.1f, 0.85f, 0.2f + 0.005f, 0.8f - 0.005f}) {
        SCOPED_TRACE(time);
        RainbowApp app(test::flat_layout(8, 8, 3.0f), glm::vec3(0.0f), time);
        app.frames(1);
        EXPECT_FALSE(app.storm().rainbow);
        EXPECT_FALSE(app.storm().rainbow_entity);
    }
}

TEST(StormsRainbow, ADueRainbowWaitsForThePlayer) {
    RainbowApp app(test::flat_layout(8, 8, 3.0f));
    app.world().despawn(app.player);
    app.frames(3);
    ASSERT_TRUE(app.storm().rainbow);
    EXPECT_LT(app.storm().rainbow->left, 0.0f);
    EXPECT_FALSE(app.storm().rainbow_entity);
}

TEST(StormsRainbow, ThePotGoesToTheEndOnLandOrTheFirstOverTheSea) {
    struct Case {
        const char* what;
        worldgen::IslandLayout layout;
        glm::vec3 pot;
    };
    // Land west of x = 0, sea east of it.
    const auto west_land = test::grid_layout(1025, 1025, [](std::size_t c, std::size_t) { return c < 512 ? 3.0f : -2.0f; });
    for (const Case& c : {Case{"the first end in the sea", west_land, {-252.2f, 3.0f, -420.0f}},
                          Case{"both in the sea", test::flat_layout(8, 8, -4.0f), {252.2f, 0.0f, -420.0f}}}) {
        SCOPED_TRACE(c.what);
        RainbowApp app(c.layout);
        app.frames(1);
        EXPECT_NEAR(glm::distance(app.storm().pot_at, c.pot), 0.0f, 1e-3f);
    }
}

TEST(StormsRainbow, ThePotPaysOnceWithinThreeAndAHalfMetres) {
    RainbowApp app(test::flat_layout(8, 8, 0.0f));
    app.frames(1);
    const glm::vec3 pot = app.storm().pot_at;
    app.move_player(pot + glm::vec3(3.5001f, 0.0f, 0.0f));
    app.frames(1);
    EXPECT_TRUE(app.storm().pot_entity) << "3.5001 m is too far";
    app.move_player(pot + glm::vec3(0.0f, 0.0f, 3.5f));
    app.frames(1);
    EXPECT_FALSE(app.storm().pot_entity);
    app.frames(2);
    const economy::Stats& stats = *app.world().resource<economy::Stats>();
    EXPECT_EQ(stats.pots_of_gold, 1u);
    EXPECT_EQ(stats.resources[3], 10u);
    const auto& earned = app.collected<economy::Earn>();
    ASSERT_EQ(earned.size(), 1u);
    EXPECT_EQ(earned[0].reason, "THE POT OF GOLD");
    EXPECT_EQ(earned[0].amount, 750);
    EXPECT_FALSE(earned[0].at);
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "THE END OF THE RAINBOW!");
    ASSERT_EQ(app.collected<common::SpawnFx>().size(), 1u);
    EXPECT_EQ(app.collected<common::SpawnFx>()[0].kind, common::FxKind::Confetti);
    EXPECT_EQ(app.collected<common::SpawnFx>()[0].count, 120u);
    EXPECT_EQ(app.collected<common::SpawnFx>()[0].at, pot + glm::vec3(0, 1, 0));
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Fanfare);
    EXPECT_FLOAT_EQ(app.collected<common::PlaySfx>()[0].pitch, 1.25f);
    EXPECT_TRUE(app.storm().rainbow_entity) << "the rainbow stays";
}

TEST(StormsRainbow, GoldSaturates) {
    RainbowApp app(test::flat_layout(8, 8, 0.0f));
    app.world().resource_mut<economy::Stats>()->resources[3] = 0xFFFFFFFAu;
    app.frames(1);
    app.move_player(app.storm().pot_at);
    app.frames(1);
    EXPECT_EQ(app.world().resource<economy::Stats>()->resources[3], 0xFFFFFFFFu);
}

}  // namespace
