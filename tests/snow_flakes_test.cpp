#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "common/common.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;

TEST(SnowFlakes, TheMeshHoldsThirtyThousandFlakesTheSameEveryStart) {
    const eng::Mesh mesh = snow::build_flake_mesh();
    ASSERT_EQ(mesh.positions.size(), 120'000u);
    ASSERT_EQ(mesh.uv0.size(), 120'000u);
    ASSERT_EQ(mesh.colors.size(), 120'000u);
    ASSERT_EQ(mesh.indices.size(), 180'000u);
    const glm::vec2 corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::size_t large = 0, shown_at_half = 0;
    float last_threshold = -1.0f;
    for (std::uint32_t i = 0; i < snow::kFlakeCount; ++i) {
        const std::size_t v = 4 * i;
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(mesh.positions[v + k], mesh.positions[v]) << "flake " << i;
            ASSERT_EQ(mesh.colors[v + k], mesh.colors[v]) << "flake " << i;
            ASSERT_EQ(mesh.uv0[v + k], corners[k]) << "flake " << i;
        }
        for (int a = 0; a < 3; ++a) {
            ASSERT_GE(mesh.positions[v][a], 0.0f);
            ASSERT_LT(mesh.positions[v][a], 56.0f);
        }
        const glm::vec4 c = mesh.colors[v];
        ASSERT_EQ(c.w, 0.0f);
        ASSERT_GT(c.y, last_threshold) << "flakes appear in index order";
        last_threshold = c.y;
        if (c.x >= 0.07f) ++large;
        if (c.y < 0.5f) ++shown_at_half;
        const std::uint32_t expect[] = {4 * i, 4 * i + 1, 4 * i + 2, 4 * i, 4 * i + 2, 4 * i + 3};
        for (int k = 0; k < 6; ++k) ASSERT_EQ(mesh.indices[6 * i + k], expect[k]);
    }
    EXPECT_EQ(shown_at_half, 15'000u) << "the first half, always the same ones";
    EXPECT_NEAR(double(large) / snow::kFlakeCount, 0.03, 0.005);
    const eng::Mesh again = snow::build_flake_mesh();
    EXPECT_EQ(again.positions, mesh.positions);
    EXPECT_EQ(again.colors, mesh.colors);
}

TEST(SnowFlakes, SandTakesOverOnlyWhenItIsHeavierThanTheSnow) {
    const glm::vec3 horizon(0.5f, 0.6f, 0.7f);
    struct Case {
        float amount, sand;
        bool sandy;
    };
    for (const Case& c : {Case{0.3f, 0.31f, true}, Case{0.3f, 0.3f, false}, Case{0.8f, 0.2f, false}}) {
        SCOPED_TRACE(testing::Message() << c.amount << " against " << c.sand);
        const snow::SnowParams p = snow::flake_params(c.amount, c.sand, 0.0f, horizon, 1.0f, 0.0f, c.amount);
        if (c.sandy) {
            EXPECT_EQ(p.params, glm::vec4(c.sand, 0.25f, 56.0f, 0.5f));
            EXPECT_FLOAT_EQ(p.color.a, 0.7f);
            EXPECT_FLOAT_EQ(p.wind.w, snow::kRoot20 / (900.0f - 750.0f * c.sand));
        } else {
            EXPECT_EQ(p.params.x, c.amount);
            EXPECT_EQ(p.params.z, 56.0f);
            EXPECT_FLOAT_EQ(p.color.a, 0.85f);
        }
        EXPECT_EQ(p.fog, glm::vec4(horizon, 1.0f));
    }
}

TEST(SnowFlakes, ABlizzardSeesTwoHundredSixtyMetresAndTheNightDimsTheFlakes) {
    const glm::vec3 horizon(0.2f, 0.4f, 0.6f);
    const snow::SnowParams blizzard = snow::flake_params(1.0f, 0.0f, 0.0f, horizon, 1.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(blizzard.wind.w, 1.7308184f / 260.0f);
    EXPECT_EQ(blizzard.params, glm::vec4(1.0f, 1.7f, 56.0f, 1.8f));
    EXPECT_FLOAT_EQ(blizzard.wind.y, 1.5f);
    const snow::SnowParams foggy = snow::flake_params(1.0f, 0.0f, 0.0f, horizon, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(foggy.wind.w, 1.7308184f / 80.0f) << "fog pulls the view in to 80 m";
    const snow::SnowParams light = snow::flake_params(0.3f, 0.0f, 0.0f, horizon, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(light.wind.w, 1.7308184f / 650.0f);
    EXPECT_EQ(light.params, glm::vec4(0.3f, 1.1f, 56.0f, 1.0f)) << "no blizzard in it";
    const snow::SnowParams night = snow::flake_params(0.3f, 0.0f, 0.0f, horizon, 0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(night.color[k], (0.55f + 0.45f * horizon[k]) * 0.1f);
}

// The flakes' entity and its material in a playing app, the weights set by the test.
struct FlakeApp : test::HeadlessApp {
    eng::Entity flakes;
    eng::Handle<snow::SnowMaterial> material;
    FlakeApp() {
        in_state(common::AppState::Playing).with_shared_messages().collect<common::Notify>();
        init_resource<sky::TimeOfDay>().init_resource<sky::Weather>().init_resource<sky::SkyTint>();
        init_resource<snow::Snowfall>().init_resource<eng::Assets<snow::SnowMaterial>>();
        material = world().resource_mut<eng::Assets<snow::SnowMaterial>>()->add(snow::SnowMaterial{});
        flakes = world().spawn(snow::Flakes{}, eng::Visibility{}, eng::MeshMaterial3d<snow::SnowMaterial>{material});
        add_systems(eng::Update, eng::systems<snow::update_snowfall>());
    }
    const snow::SnowParams& params() { return world().resource<eng::Assets<snow::SnowMaterial>>()->get(material)->extension; }
    eng::Visibility::Mode mode() { return world().get<eng::Visibility>(flakes)->mode; }
};

TEST(SnowFlakes, TheFieldShowsInTheNorthOrASandstormAndStaysUpForTheFirstSeconds) {
    FlakeApp app;
    app.frames(10);
    EXPECT_EQ(app.mode(), eng::Visibility::Inherited) << "the first 4 s whatever the weights";
    app.frames(250);  // past 4 s
    EXPECT_EQ(app.mode(), eng::Visibility::Hidden);
    EXPECT_EQ(app.params().params.x, 0.0f) << "nothing falls in the south";
    // The north's edge, where no snow falls yet, draws no empty field.
    app.world().resource_mut<sky::SkyTint>()->north = 0.3f;
    app.frames(1);
    EXPECT_EQ(app.params().params.x, 0.0f);
    EXPECT_EQ(app.mode(), eng::Visibility::Hidden);
    app.world().resource_mut<sky::SkyTint>()->north = 1.0f;
    app.frames(1);
    EXPECT_EQ(app.mode(), eng::Visibility::Inherited);
    EXPECT_NEAR(app.params().params.x, app.world().resource<snow::Snowfall>()->amount, 1e-6f);
    EXPECT_GT(app.params().params.x, 0.3f);
    EXPECT_EQ(app.params().params.z, 56.0f);
    // Back south: the amount shown drops to nothing and stays there.
    app.world().resource_mut<sky::SkyTint>()->north = 0.0f;
    app.frames(1);
    EXPECT_EQ(app.params().params.x, 0.0f);
    EXPECT_EQ(app.mode(), eng::Visibility::Hidden);
}

TEST(SnowFlakes, ShadersAreRegisteredUnderTheirFixedIds) {
    test::HeadlessApp app;
    app.init_resource<eng::Assets<eng::Shader>>();
    app.add_systems(eng::Startup, eng::systems<snow::register_shaders>());
    app.frames(1);
    const auto& shaders = *app.world().resource<eng::Assets<eng::Shader>>();
    for (const eng::AssetId id : {snow::kSnowShader, snow::kAuroraShader}) {
        const eng::Shader* s = shaders.get(id);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s->source.find("material_vertex"), std::string::npos) << s->path;
        EXPECT_NE(s->source.find("material_fragment"), std::string::npos) << s->path;
    }
    EXPECT_EQ(shaders.get(snow::kSnowShader)->path, "quillmoor/snow.glsl");
    EXPECT_EQ(shaders.get(snow::kAuroraShader)->path, "quillmoor/aurora.glsl");
}

}  // namespace
