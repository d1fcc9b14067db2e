#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/asset.h"
#include "engine/transform.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "support/app.h"

namespace {

TEST(NorthernLights, StrengthByTheClockTheRegionAndTheSnow) {
    sky::SkyTint north;
    north.north = 1.0f;
    sky::SkyTint partway;
    partway.north = 0.6f;
    sky::SkyTint tunnel = north;
    tunnel.tunnel = 1.0f;
    struct Case {
        const char* what;
        float time;
        sky::SkyTint tint;
        float intensity, strength;
    };
    for (const Case& c : {Case{"noon", 0.5f, north, 0.0f, 0.0f}, Case{"midnight", 0.0f, north, 0.0f, 1.0f},
                          Case{"midnight, 60 % north", 0.0f, partway, 0.0f, 0.5f},
                          Case{"midnight in a blizzard", 0.0f, north, 1.0f, 0.45f},
                          Case{"midnight in a tunnel", 0.0f, tunnel, 0.0f, 0.0f},
                          Case{"midnight in the south", 0.0f, sky::SkyTint{}, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(snow::aurora_strength(c.time, c.tint, c.intensity), c.strength, 1e-5f);
    }
}

TEST(NorthernLights, SevenCurtainsOfNinetySevenColumns) {
    const eng::Mesh mesh = snow::build_curtain_mesh();
    ASSERT_EQ(mesh.positions.size(), 1358u);
    ASSERT_EQ(mesh.uv0.size(), 1358u);
    ASSERT_EQ(mesh.colors.size(), 1358u);
    ASSERT_EQ(mesh.indices.size(), 4032u);
    // The first curtain's first column: radius 1900 wavered by sin(0.9), at -0.9 - pi/2.
    const float r = 1900.0f * (1.0f + 0.06f * std::sin(0.9f));
    const float a = -0.9f - std::numbers::pi_v<float> / 2.0f;
    EXPECT_NEAR(mesh.positions[0].x, r * std::cos(a), 1e-2f);
    EXPECT_NEAR(mesh.positions[0].z, r * std::sin(a), 1e-2f);
    EXPECT_FLOAT_EQ(mesh.positions[0].y, 380.0f);
    EXPECT_FLOAT_EQ(mesh.positions[1].y, 800.0f);
    EXPECT_EQ(mesh.uv0[1], glm::vec2(0.0f, 1.0f));
    EXPECT_EQ(mesh.uv0[192], glm::vec2(1.0f, 0.0f));
    EXPECT_EQ(mesh.colors[0], glm::vec4(0.1f, 1900.0f, 0.0f, 1.0f));
    EXPECT_EQ(mesh.colors[194], glm::vec4(0.45f, 2300.0f, 0.0f, 1.0f)) << "the second curtain's phase";
    // Every triangle faces the centre of its arc.
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        const glm::vec3 p0 = mesh.positions[mesh.indices[i]], p1 = mesh.positions[mesh.indices[i + 1]],
                        p2 = mesh.positions[mesh.indices[i + 2]];
        const glm::vec3 n = glm::cross(p1 - p0, p2 - p0);
        const glm::vec3 centre = (p0 + p1 + p2) / 3.0f;
        ASSERT_LT(glm::dot(n, glm::vec3(centre.x, 0.0f, centre.z)), 0.0f) << "triangle " << i / 3;
    }
}

// The curtains and a camera in a playing app.
struct AuroraApp : test::HeadlessApp {
    eng::Entity curtains, camera;
    eng::Handle<snow::AuroraMaterial> material;
    AuroraApp() {
        in_state(common::AppState::Playing);
        init_resource<sky::TimeOfDay>().init_resource<sky::SkyTint>().init_resource<snow::Snowfall>();
        init_resource<economy::Stats>().init_resource<eng::Assets<snow::AuroraMaterial>>();
        material = world().resource_mut<eng::Assets<snow::AuroraMaterial>>()->add(snow::AuroraMaterial{});
        curtains = world().spawn(snow::Aurora{}, eng::Transform{}, eng::Visibility{},
                                 eng::MeshMaterial3d<snow::AuroraMaterial>{material});
        camera = world().spawn(common::MainCamera{},
                               eng::GlobalTransform{eng::Transform::from_translation({10, 100, -5}).matrix()});
        add_systems(eng::Update, eng::systems<snow::update_northern_lights>());
    }
    float shader_strength() {
        return world().resource<eng::Assets<snow::AuroraMaterial>>()->get(material)->extension.params.x;
    }
};

TEST(NorthernLights, MidnightInTheNorthShowsThemAndMarksThemSeenOnce) {
    AuroraApp app;
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.0f;
    app.world().resource_mut<sky::SkyTint>()->north = 1.0f;
    app.world().resource_mut<snow::Snowfall>()->intensity = 0.0f;
    app.world().resource_mut<economy::Stats>()->north = 1 | 16;  // the north's own flags stay
    app.frames(1);
    EXPECT_FLOAT_EQ(app.world().resource<snow::Snowfall>()->aurora, 1.0f);
    EXPECT_FLOAT_EQ(app.shader_strength(), 1.0f);
    EXPECT_EQ(app.world().resource<economy::Stats>()->north, 1u | 4u | 16u);
    EXPECT_EQ(app.world().get<eng::Transform>(app.curtains)->translation, glm::vec3(10, 100, -5));
    EXPECT_EQ(app.world().get<eng::Visibility>(app.curtains)->mode, eng::Visibility::Inherited);
    // By day they fade from view; the flag stays.
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.5f;
    app.frames(300);
    EXPECT_EQ(app.world().resource<snow::Snowfall>()->aurora, 0.0f);
    EXPECT_EQ(app.shader_strength(), 0.0f);
    EXPECT_EQ(app.world().get<eng::Visibility>(app.curtains)->mode, eng::Visibility::Hidden);
    EXPECT_EQ(app.world().resource<economy::Stats>()->north, 1u | 4u | 16u);
}

TEST(NorthernLights, FaintCurtainsLeaveTheFlagUnsetAndSmallChangesUnwritten) {
    AuroraApp app;
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.0f;
    app.world().resource_mut<sky::SkyTint>()->north = 0.53f;  // S a third or so
    app.world().resource_mut<snow::Snowfall>()->intensity = 0.0f;
    app.frames(1);
    const float s = app.world().resource<snow::Snowfall>()->aurora;
    ASSERT_GT(s, 0.002f);
    ASSERT_LE(s, 0.35f);
    EXPECT_EQ(app.world().resource<economy::Stats>()->north & 4u, 0u);
    app.world().resource_mut<eng::Assets<snow::AuroraMaterial>>()->get_mut(app.material)->extension.params.x =
        s + 0.0019f;
    app.frames(1);
    EXPECT_FLOAT_EQ(app.shader_strength(), s + 0.0019f);
}

}  // namespace
