// Rain streaks around the camera and the player's breath in the cold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "characters/characters.h"
#include "common/common.h"
#include "effects/effects.h"
#include "effects/ambient.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/app.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"

namespace {

using common::FxKind;
using common::SpawnFx;

TEST(EffectsRain, StreaksComeDueWithTheRainAndKeepTheirFraction) {
    // A light drizzle over one second at 30 frames a second.
    float carried = 0.0f;
    std::uint32_t made = 0;
    for (int f = 0; f < 30; ++f) made += effects::streaks_due(carried, 0.05f, 1.0f / 30.0f);
    EXPECT_EQ(made, 14u);

    // Full rain: 9.33 due a frame, 9 made and the third carried.
    carried = 0.0f;
    EXPECT_EQ(effects::streaks_due(carried, 1.0f, 1.0f / 30.0f), 9u);
    EXPECT_NEAR(carried, 1.0f / 3.0f, 1e-4f);
    EXPECT_EQ(effects::streaks_due(carried, 1.0f, 1.0f / 30.0f), 9u);
    EXPECT_EQ(effects::streaks_due(carried, 1.0f, 1.0f / 30.0f), 10u);

    // More than 24 at once: 24 fall and the rest is lost, the fraction kept.
    carried = 0.5f;
    EXPECT_EQ(effects::streaks_due(carried, 3.0f, 1.0f / 30.0f), 24u);
    EXPECT_NEAR(carried, 0.5f, 1e-4f);
    carried = 0.0f;
    EXPECT_EQ(effects::streaks_due(carried, std::numeric_limits<float>::quiet_NaN(), 0.1f), 0u);
    EXPECT_EQ(carried, 0.0f) << "no NaN carried on";
}

TEST(EffectsRain, NoRainReachesTheLevelsBelowOrTheNorth) {
    struct Case {
        glm::vec3 eye;
        bool rains;
    };
    for (const Case& c : {Case{{0, -300, 50}, false}, Case{{0, -300, 80}, true}, Case{{0, -200, 0}, true},
                          Case{{300, -480, 57}, false}, Case{{0, -350, -470}, false}, Case{{0, -500, 0}, true},
                          Case{{2922, 50, 0}, true}, Case{{2923, 50, 0}, false}, Case{{5369, 50, 0}, false},
                          Case{{5370, 50, 0}, true}}) {
        EXPECT_EQ(effects::rain_reaches(c.eye), c.rains) << c.eye.x << ", " << c.eye.y << ", " << c.eye.z;
    }
}

// The effects in a playing app with a camera, the weather and the sky's weights.
struct WeatherApp : test::HeadlessApp {
    eng::Entity camera;
    WeatherApp() : HeadlessApp(std::chrono::milliseconds(100)) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<common::Shake>().add_message<terrain::DeformTerrain>().add_message<vehicles::VehicleImpact>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(eng::TransformPlugin{}, effects::EffectsPlugin{});
        init_resource<sky::Weather>().init_resource<sky::SkyTint>().init_resource<player::PlayerState>();
        collect<SpawnFx>();
        camera = world().spawn(common::MainCamera{}, eng::Transform::from_xyz(100, 20, -40));
        update();
    }
    std::vector<SpawnFx> sent(FxKind kind) {
        std::vector<SpawnFx> out;
        for (const SpawnFx& s : collected<SpawnFx>())
            if (s.kind == kind) out.push_back(s);
        return out;
    }
};

TEST(EffectsRain, StreaksFallInAColumnAboveTheCamera) {
    WeatherApp app;
    app.world().resource_mut<sky::Weather>()->rain = 0.04f;
    app.frames(10);
    EXPECT_TRUE(app.sent(FxKind::Rain).empty()) << "too light to see";
    app.world().resource_mut<sky::Weather>()->rain = 0.5f;
    app.frames(10);
    const std::vector<SpawnFx> rain = app.sent(FxKind::Rain);
    EXPECT_GE(rain.size(), 130u);  // 14 a frame
    EXPECT_LE(rain.size(), 140u);
    for (const SpawnFx& s : rain) {
        EXPECT_GE(s.at.x, 76.0f);
        EXPECT_LT(s.at.x, 124.0f);
        EXPECT_GE(s.at.y, 24.0f);
        EXPECT_LT(s.at.y, 42.0f);
        EXPECT_GE(s.at.z, -64.0f);
        EXPECT_LT(s.at.z, -16.0f);
        EXPECT_EQ(s.velocity, glm::vec3(2.5f, -26.0f, 0.8f));
        EXPECT_EQ(s.count, 1u);
    }
    EXPECT_NE(rain.front().at, rain.back().at);
}

TEST(EffectsBreath, PuffsShowOnFootInTheColdOnly) {
    struct Case {
        float north, tunnel;
        bool in_vehicle, shows;
    };
    for (const Case& c : {Case{0.6f, 0.5f, false, true}, Case{0.59f, 0.0f, false, false},
                          Case{1.0f, 0.51f, false, false}, Case{1.0f, 0.0f, true, false}}) {
        sky::SkyTint tint;
        tint.north = c.north;
        tint.tunnel = c.tunnel;
        EXPECT_EQ(effects::breath_shows(tint, c.in_vehicle), c.shows) << c.north << " " << c.tunnel;
    }
    const SpawnFx puff = effects::breath_puff({10, 0, 0}, {2, 5, 0});
    EXPECT_NEAR(glm::distance(puff.at, glm::vec3(10.3f, 0.72f, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(puff.velocity, glm::vec3(0.5f, 0.1f, 0)), 0.0f, 1e-5f);
    EXPECT_EQ(puff.count, 3u);
    EXPECT_EQ(puff.kind, FxKind::Breath);
    EXPECT_NEAR(effects::breath_puff({}, {0, 1, 0}).at.z, -0.3f, 1e-6f) << "straight up counts as ahead";
}

TEST(EffectsBreath, ThePlayerBreathesOutEveryFewSecondsInTheNorthButNotInACar) {
    WeatherApp app;
    const eng::Entity body = app.world().spawn(characters::Character{}, eng::Transform::from_xyz(4000, 5, 0));
    app.world().get_mut<characters::Character>(body)->yaw = 1.5707964f;  // facing -x
    app.world().resource_mut<player::PlayerState>()->body = body;
    app.world().resource_mut<sky::SkyTint>()->north = 1.0f;
    app.frames(60);  // six seconds
    const std::vector<SpawnFx> puffs = app.sent(FxKind::Breath);
    EXPECT_GE(puffs.size(), 2u);
    EXPECT_LE(puffs.size(), 3u);
    ASSERT_FALSE(puffs.empty());
    EXPECT_NEAR(glm::distance(puffs[0].at, glm::vec3(3999.7f, 5.72f, 0)), 0.0f, 1e-3f) << "ahead of the face";

    app.collected<SpawnFx>().clear();
    app.world().resource_mut<player::PlayerState>()->vehicle = app.camera;
    app.frames(60);
    EXPECT_TRUE(app.sent(FxKind::Breath).empty());
}

}  // namespace
