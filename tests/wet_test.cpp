#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "common/common.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/shader_scene.h"
#include "terrain/material.h"
#include "terrain/terrain.h"
#include "wet/wet.h"

namespace {

using namespace std::chrono_literals;

TEST(Wetness, RatesAndRepaintThresholds) {
    struct Target {
        float rain, expect;
    };
    // 0.425 lies halfway up the ramp, where the smooth step gives exactly a half.
    for (const Target& c : {Target{0.0f, 0.0f}, Target{0.15f, 0.0f}, Target{0.425f, 0.5f}, Target{0.7f, 1.0f},
                            Target{1.0f, 1.0f}, Target{-1.0f, 0.0f}}) {
        SCOPED_TRACE(c.rain);
        EXPECT_NEAR(wet::wetness_target(c.rain), c.expect, 1e-6f);
    }

    struct Soak {
        float level, rain, dt, expect;
    };
    for (const Soak& c : {
             Soak{0.0f, 1.0f, 1.0f, 0.1f},     // soaking: a tenth a second
             Soak{0.95f, 1.0f, 1.0f, 1.0f},    // lands on soaked, not past it
             Soak{1.0f, 0.0f, 9.0f, 0.9f},     // drying: a ninetieth a second
             Soak{0.005f, 0.1f, 1.0f, 0.0f},   // lands on dry, not below it
             Soak{0.4f, 0.425f, 5.0f, 0.5f},   // soaks only up to what the rain gives
             Soak{0.6f, 0.425f, 18.0f, 0.5f},  // and dries only down to it
             Soak{0.5f, 0.425f, 1.0f, 0.5f},
         }) {
        SCOPED_TRACE(testing::Message() << c.level << " in rain " << c.rain << " for " << c.dt << " s");
        EXPECT_NEAR(wet::soak(c.level, c.rain, c.dt), c.expect, 1e-5f);
    }

    struct Repaint {
        std::optional<float> painted;
        float level;
        bool expect;
    };
    for (const Repaint& c : {
             Repaint{std::nullopt, 0.0f, true},  // nothing painted yet
             Repaint{0.5f, 0.505f, false},
             Repaint{0.5f, 0.495f, false},
             Repaint{0.5f, 0.52f, true},
             Repaint{0.5f, 0.48f, true},
             Repaint{0.004f, 0.0f, true},  // the last step to dry always shows
             Repaint{0.0f, 0.0f, false},
             Repaint{0.0f, 0.004f, false},
         }) {
        SCOPED_TRACE(testing::Message() << c.painted.value_or(-1.0f) << " -> " << c.level);
        EXPECT_EQ(wet::needs_repaint(c.painted, c.level), c.expect);
    }
}

TEST(Wetness, RoadsDarkenAndGlossFarMoreThanTheGround) {
    eng::StandardMaterial road;
    road.depth_bias = 8.0f;
    wet::paint_road(road, 0.0f);
    EXPECT_EQ(road.base_color, glm::vec4(1.0f));
    EXPECT_FLOAT_EQ(road.perceptual_roughness, 0.8f);
    EXPECT_FLOAT_EQ(road.reflectance, 0.3f);
    wet::paint_road(road, 1.0f);
    EXPECT_NEAR(road.base_color.r, eng::srgb_to_linear(0.55f), 1e-6f);
    EXPECT_EQ(road.base_color.g, road.base_color.r);
    EXPECT_EQ(road.base_color.a, 1.0f);
    EXPECT_FLOAT_EQ(road.perceptual_roughness, 0.3f);
    EXPECT_FLOAT_EQ(road.reflectance, 0.45f);
    EXPECT_EQ(road.depth_bias, 8.0f) << "the rest of the road's material stays";

    eng::StandardMaterial ground;
    ground.reflectance = 0.25f;
    wet::paint_ground(ground, 0.0f);
    EXPECT_EQ(ground.base_color, glm::vec4(1.0f));
    EXPECT_FLOAT_EQ(ground.perceptual_roughness, 0.93f);
    wet::paint_ground(ground, 1.0f);
    EXPECT_NEAR(ground.base_color.b, eng::srgb_to_linear(0.86f), 1e-6f);
    EXPECT_FLOAT_EQ(ground.perceptual_roughness, 0.68f);
    EXPECT_EQ(ground.reflectance, 0.25f) << "the ground's shine is not the rain's";
    EXPECT_GT(ground.base_color.r, road.base_color.r);
}

// The wet plugin with both terrain materials, created with looks of their own so that the
// first repaint shows; each frame is a quarter second of game time.
struct WetApp : test::HeadlessApp {
    explicit WetApp(common::AppState state = common::AppState::Playing) : HeadlessApp(250ms) {
        in_state(state);
        init_resource<sky::Weather>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<eng::Assets<terrain::TerrainMaterial>>();
        add_plugins(wet::WetPlugin{});
        eng::StandardMaterial r;
        r.perceptual_roughness = 0.5f;
        road = standard().add(r);
        terrain::TerrainMaterial g;
        g.base.perceptual_roughness = 0.5f;
        ground = terrain_materials().add(g);
        insert_resource(terrain::RoadMaterial{road});
        insert_resource(terrain::TerrainMaterialHandle{ground});
        repainted();
    }
    eng::Assets<eng::StandardMaterial>& standard() { return *world().resource_mut<eng::Assets<eng::StandardMaterial>>(); }
    eng::Assets<terrain::TerrainMaterial>& terrain_materials() {
        return *world().resource_mut<eng::Assets<terrain::TerrainMaterial>>();
    }
    float level() { return world().resource<wet::Wetness>()->level; }
    void rain(float r) { world().resource_mut<sky::Weather>()->rain = r; }
    // Whether each material was written since the last call.
    std::pair<bool, bool> repainted() {
        const auto has = [](const std::vector<eng::AssetId>& ids, eng::AssetId id) {
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        };
        return {has(standard().drain_events().changed, road.id()),
                has(terrain_materials().drain_events().changed, ground.id())};
    }
    // The wetness the road was last painted for, read back from its roughness.
    float road_paint() { return (0.8f - standard().get(road)->perceptual_roughness) / 0.5f; }

    eng::Handle<eng::StandardMaterial> road;
    eng::Handle<terrain::TerrainMaterial> ground;
};

TEST(WetnessApp, SoaksInTenSecondsDriesInNinetyAndRepaintsOnlyInSteps) {
    WetApp app;
    app.rain(1.0f);
    app.frames(4);
    EXPECT_NEAR(app.level(), 0.1f, 1e-5f);
    app.frames(36);
    EXPECT_NEAR(app.level(), 1.0f, 1e-5f) << "soaked after 10 s";
    app.update();
    EXPECT_EQ(app.level(), 1.0f) << "and exactly soaked, not past it";
    EXPECT_NEAR(app.standard().get(app.road)->base_color.r, eng::srgb_to_linear(0.55f), 1e-6f);
    EXPECT_NEAR(app.terrain_materials().get(app.ground)->base.perceptual_roughness, 0.68f, 1e-6f);

    app.repainted();
    app.rain(0.1f);
    float painted = 1.0f;
    int repaints = 0;
    for (int frame = 1; frame <= 370; ++frame) {
        app.update();
        const auto [road, ground] = app.repainted();
        EXPECT_EQ(road, ground) << "both materials are painted together";
        if (!road) continue;
        ++repaints;
        const float now = app.road_paint();
        EXPECT_NEAR(now, app.level(), 1e-5f);
        if (now != 0.0f) {
            EXPECT_GE(painted - now, 0.01f - 1e-5f) << "frame " << frame;
        }
        painted = now;
    }
    EXPECT_EQ(app.level(), 0.0f) << "dry after 90 s";
    EXPECT_EQ(app.standard().get(app.road)->perceptual_roughness, 0.8f) << "drying ends on exactly the dry look";
    EXPECT_EQ(app.standard().get(app.road)->base_color, glm::vec4(1.0f));
    EXPECT_EQ(app.terrain_materials().get(app.ground)->base.base_color, glm::vec4(1.0f));
    // A repaint every 0.01 or so of the way, not every frame.
    EXPECT_GE(repaints, 85);
    EXPECT_LE(repaints, 101);
}

TEST(WetnessApp, ModerateRainSettlesHalfWetAndStopsRepainting) {
    WetApp app;
    app.rain(0.425f);
    app.frames(20);
    EXPECT_NEAR(app.level(), 0.5f, 1e-5f);
    app.repainted();
    app.frames(40);
    EXPECT_NEAR(app.level(), 0.5f, 1e-5f);
    EXPECT_EQ(app.repainted(), std::make_pair(false, false));
    EXPECT_NEAR(app.road_paint(), 0.5f, 1e-4f);
}

TEST(WetnessApp, DryWeatherPaintsOnceWhenPlayBeginsAndLoadingFreezesTheLevel) {
    WetApp app(common::AppState::Loading);
    app.rain(1.0f);
    app.frames(3);
    EXPECT_EQ(app.level(), 0.0f);
    EXPECT_EQ(app.repainted(), std::make_pair(false, false));
    EXPECT_EQ(app.standard().get(app.road)->perceptual_roughness, 0.5f) << "untouched while loading";

    app.rain(0.0f);
    app.set_state(common::AppState::Playing);
    app.update();
    EXPECT_EQ(app.repainted(), std::make_pair(true, true)) << "the first frame of play paints the dry look";
    EXPECT_FLOAT_EQ(app.standard().get(app.road)->perceptual_roughness, 0.8f);
    EXPECT_FLOAT_EQ(app.terrain_materials().get(app.ground)->base.perceptual_roughness, 0.93f);
    app.frames(20);
    EXPECT_EQ(app.repainted(), std::make_pair(false, false));
}

TEST(WetnessApp, MissingMaterialsAreSkippedAndTheLevelStillRises) {
    test::HeadlessApp app(250ms);
    app.in_state(common::AppState::Playing);
    app.init_resource<sky::Weather>();
    app.add_plugins(wet::WetPlugin{});
    // A road handle whose asset is gone, and no ground material at all.
    app.insert_resource(terrain::RoadMaterial{eng::Handle<eng::StandardMaterial>::weak(42)});
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.world().resource_mut<sky::Weather>()->rain = 1.0f;
    app.frames(4);
    EXPECT_NEAR(app.world().resource<wet::Wetness>()->level, 0.1f, 1e-5f);
    EXPECT_EQ(app.world().resource<eng::Assets<eng::StandardMaterial>>()->len(), 0u);
}

// A road plane seen at a slant under a high sun: soaked, it is drawn darker than dry.
TEST(WetnessGl, AWetRoadIsDarkerThanADryOne) {
    test::ShaderScene scene;
    ASSERT_TRUE(scene.renderer);
    constexpr eng::MeshId kPlane = 1;
    scene.renderer->set_mesh(kPlane, eng::Mesh::plane({60.0f, 60.0f}));
    const auto road_at = [&](float level) {
        eng::Material m;
        wet::paint_road(m.standard, level);
        scene.renderer->set_material(scene.next, m);
        return scene.next++;
    };
    const eng::MaterialId dry = road_at(0.0f);
    const eng::MaterialId soaked = road_at(1.0f);
    const auto grey_at = [&](eng::MaterialId mat) {
        eng::FrameData f;
        f.cameras.push_back(scene.camera({0, 20, 20}, {0, 0, 0}));
        f.items.push_back(test::draw_item(kPlane, mat, {0, 0, 0}));
        f.ambient.brightness = 0;
        eng::DirectionalLight sun;
        sun.direction = glm::normalize(glm::vec3(0.3f, -1.0f, 0.2f));
        sun.illuminance = 1500;
        f.directional_lights = {sun};
        const test::Rgba p = scene.at(f, scene.draw(f), {0, 0, 0});
        return p.r + p.g + p.b;
    };
    const int d = grey_at(dry), w = grey_at(soaked);
    EXPECT_GT(d, 60) << "the dry road is lit";
    EXPECT_LT(w, d * 8 / 10) << w << " vs " << d;
}

}  // namespace
