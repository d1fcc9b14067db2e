// The island strip dressed on small worlds of the tests' own: the glide paths from the ground
// beyond each end, the closed end's X and sign, the PAPI lamps and how they turn white.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "flight/flight.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/gl.h"
#include "support/layout.h"
#include "worldgen/layout.h"

namespace {

using namespace std::chrono_literals;

constexpr float kRadians = 3.14159265358979f / 180.0f;

// Flat ground at `ground` with a runway 400 m long along z at `level`: end 0 at z = 200 (aim
// point z = 140), end 1 at z = -200 (aim point z = -140).
worldgen::IslandLayout field(float ground, float level, float length = 400.0f) {
    worldgen::IslandLayout l = test::flat_layout(8, 8, ground);
    l.runway = test::footprint({0.0f, 0.0f}, {0.0f, 1.0f}, length, 40.0f, level);
    return l;
}

TEST(FlightGlide, TheGroundBeyondEachEndSetsItsAngleLoggedAndRoundedUpToAQuarter) {
    struct Case {
        const char* what;
        float ground, level;
        float angle;
        const char* log;
    };
    const Case cases[] = {
        {"flat at the runway's height", 0.0f, 0.0f, 5.75f, "5.7 degrees needed (the ground 0 m up, 150 m out)"},
        {"flat at its height, high up", 120.0f, 120.0f, 5.75f, "5.7 degrees needed (the ground 0 m up, 150 m out)"},
        {"7.2 m above flat ground", 0.0f, 7.2f, 3.0f, "3.0 degrees needed (the ground 0 m up, 0 m out)"},
        {"the sea beyond counts as 0", -30.0f, 0.0f, 5.75f, "5.7 degrees needed (the ground 0 m up, 150 m out)"},
        {"ground a little below", 0.0f, 4.0f, 4.25f, "4.2 degrees needed (the ground -4 m up, 150 m out)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::LogCapture log;
        const std::array<float, 2> a = flight::glide_slope_angles(field(c.ground, c.level));
        EXPECT_EQ(a[0], c.angle);
        EXPECT_EQ(a[1], c.angle);
        const std::vector<eng::LogRecord> lines = log.records();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, std::string("Runway end 0: ") + c.log);
        EXPECT_EQ(lines[1].text, std::string("Runway end 1: ") + c.log);
    }
}

TEST(FlightGlide, AHillBeyondEndZeroSteepensOnlyItsPath) {
    // A 60 m ridge across z 600..640, beyond end 0 (the aim point is z = 140, so 460..500 m out),
    // the runway 7.2 m above the plain.
    worldgen::IslandLayout l = test::grid_layout(1024, 1024, [](std::size_t c, std::size_t r) {
        const float z = test::cell_position(c, r).y;
        return z >= 600.0f && z <= 640.0f ? 60.0f : 0.0f;
    });
    l.runway = test::footprint({0.0f, 0.0f}, {0.0f, 1.0f}, 400.0f, 40.0f, 7.2f);
    eng::LogCapture log;
    const std::array<float, 2> a = flight::glide_slope_angles(l);
    // atan(67.8 / 475) = 8.12 degrees, up to 8.25.
    EXPECT_EQ(a[0], 8.25f);
    EXPECT_EQ(a[1], 3.0f);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Runway end 0: 8.1 degrees needed (the ground 53 m up, 475 m out)"));
}

TEST(FlightGlide, NeededAnglesGoUpToTheNextQuarterAndStopAtFourteen) {
    struct Case {
        float needed, angle;
    };
    for (const Case c : {Case{13.9f, 14.0f}, Case{20.0f, 14.0f}, Case{4.0f, 4.0f}, Case{5.71f, 5.75f},
                         Case{3.0f, 3.0f}, Case{3.01f, 3.25f}})
        EXPECT_EQ(flight::quarter_up(c.needed), c.angle) << c.needed;
}

// Everything the dressing spawned, by name.
struct Dressed {
    test::HeadlessApp app{100ms};
    explicit Dressed(worldgen::IslandLayout layout) {
        app.in_state(common::AppState::Playing);
        app.add_plugins(eng::TransformPlugin{});
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        app.init_resource<player::PlayerState>();
        app.init_resource<flight::Flight>();
        app.insert_resource(std::move(layout));
        app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<flight::spawn_runway_furniture>());
        app.add_systems(eng::Update, eng::systems<flight::update_papi_lamps>());
        app.frames(1);
    }
    std::vector<eng::Entity> named(std::string_view name) {
        std::vector<eng::Entity> found;
        app.world().query<eng::Entity, const eng::Name&>().each([&](eng::Entity e, const eng::Name& n) {
            if (n.text == name) found.push_back(e);
        });
        return found;
    }
    const eng::Transform& at(eng::Entity e) { return *app.world().get<eng::Transform>(e); }
    const eng::StandardMaterial& material(eng::Entity e) {
        const auto* m = app.world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(e);
        return *app.world().resource<eng::Assets<eng::StandardMaterial>>()->get(m->material);
    }
    std::vector<eng::Entity> lamps() {
        std::vector<eng::Entity> found(4);
        app.world().query<eng::Entity, const flight::PapiLamp&>().each(
            [&](eng::Entity e, const flight::PapiLamp& l) { found.at(l.index) = e; });
        return found;
    }
};

glm::vec3 forward_of(const eng::Transform& t) { return t.rotation * glm::vec3(0.0f, 0.0f, -1.0f); }

TEST(FlightFurniture, EndZeroIsClosedByAnXAndASignFacingTheRunway) {
    // A runway along +x: end 0 at x = 200 is landed on heading 270 (runway 27), its left is +z.
    worldgen::IslandLayout l = test::flat_layout(8, 8, 2.0f);
    l.runway = test::footprint({0.0f, 0.0f}, {3.0f, 0.0f}, 400.0f, 40.0f, 2.5f);
    eng::LogCapture log;
    Dressed d(std::move(l));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Runway glide paths: 5.75 and 5.75 degrees"));

    const std::vector<eng::Entity> bars = d.named("Closed runway X");
    ASSERT_EQ(bars.size(), 2u);
    std::set<float> turns;
    for (const eng::Entity bar : bars) {
        const eng::Transform& t = d.at(bar);
        EXPECT_NEAR(glm::distance(t.translation, glm::vec3(155.0f, 2.58f, 0.0f)), 0.0f, 1e-4f);
        // yaw(inward) = atan2(-1, 0) = -90 degrees, and 0.7 rad either way.
        const float yaw = glm::angle(t.rotation) * glm::sign(glm::axis(t.rotation).y);
        turns.insert(std::round((yaw + 1.5707963f) * 100.0f) / 100.0f);
        EXPECT_TRUE(d.material(bar).unlit) << "the paint glows alike by day and night";
        EXPECT_EQ(d.material(bar).base_color, eng::srgb_to_linear(glm::vec4(1.0f, 0.82f, 0.1f, 1.0f)));
    }
    EXPECT_EQ(turns, (std::set<float>{-0.7f, 0.7f}));

    const std::vector<eng::Entity> signs = d.named("Closed runway sign");
    ASSERT_EQ(signs.size(), 1u);
    const eng::Transform& sign = d.at(signs[0]);
    // 12 m out beyond the end, W/2 + 10 m to the left of the landing direction, on the ground.
    EXPECT_NEAR(glm::distance(sign.translation, glm::vec3(212.0f, 2.0f, 30.0f)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(forward_of(sign), glm::vec3(-1.0f, 0.0f, 0.0f)), 0.0f, 1e-5f)
        << "the lettered face looks along the landing direction";
    EXPECT_EQ(*d.app.world().get<eng::RigidBody>(signs[0]), eng::RigidBody::Static);
    ASSERT_TRUE(d.app.world().get<eng::Collider>(signs[0]));
    EXPECT_NEAR(d.app.world().get<eng::Collider>(signs[0])->volume(), 5.8f * 4.6f * 0.3f, 1e-3f);

    // The board's red and the letters' white-ish, stored linear, the letters off the -Z face.
    const eng::Mesh& mesh =
        *d.app.world().resource<eng::Assets<eng::Mesh>>()->get(d.app.world().get<eng::Mesh3d>(signs[0])->mesh);
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4(0.85f, 0.12f, 0.1f, 1.0f));
    const glm::vec4 ink = eng::srgb_to_linear(glm::vec4(1.0f, 1.0f, 0.95f, 1.0f));
    std::size_t board = 0, letters = 0;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        board += mesh.colors[i] == red;
        if (mesh.colors[i] == ink) {
            ++letters;
            EXPECT_LT(mesh.positions[i].z, -0.08f + 1e-4f);
        }
    }
    EXPECT_EQ(board, 24u);
    EXPECT_GT(letters, 24u * 20u);
}

TEST(FlightFurniture, ASignReadsItsRunwayWithTwoDigits) {
    EXPECT_EQ(flight::closed_sign_line(5), "RUNWAY 05 CLOSED");
    EXPECT_EQ(flight::closed_sign_line(36), "RUNWAY 36 CLOSED");
}

TEST(FlightFurniture, FourLampsStandLeftOfEndOnesAimPointEachWithItsOwnMaterial) {
    worldgen::IslandLayout l = test::flat_layout(8, 8, -3.0f);  // the sea beside the runway
    l.runway = test::footprint({0.0f, 0.0f}, {0.0f, 1.0f}, 400.0f, 40.0f, 1.0f);
    Dressed d(std::move(l));
    const std::vector<eng::Entity> lamps = d.lamps();
    std::set<eng::AssetId> materials;
    for (std::uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const eng::Entity lamp = lamps[k];
        const flight::PapiLamp& p = *d.app.world().get<flight::PapiLamp>(lamp);
        EXPECT_EQ(p.glide, 5.5f) << "atan(14 / 150) up to a quarter, the sea counting as 0";
        EXPECT_FALSE(p.white);
        // End 1 at z = -200 lands along +z, its left is +x; the aim point is 60 m in.
        const float across = static_cast<float>(3 - k) * 2.2f + 20.0f + 12.0f;
        EXPECT_NEAR(glm::distance(d.at(lamp).translation, glm::vec3(across, 0.65f, -140.0f)), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::distance(forward_of(d.at(lamp)), glm::vec3(0.0f, 0.0f, -1.0f)), 0.0f, 1e-5f);
        EXPECT_TRUE(d.app.world().has<eng::NotShadowCaster>(lamp));
        const auto* own = d.app.world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(lamp);
        EXPECT_EQ(own->material, p.material);
        materials.insert(p.material.id());
        EXPECT_EQ(d.material(lamp).emissive, glm::vec4(4.0f, 0.0f, 0.0f, 1.0f));
        const eng::Children* posts = d.app.world().get<eng::Children>(lamp);
        ASSERT_TRUE(posts && posts->list.size() == 1u);
        EXPECT_EQ(d.at(posts->list[0]).translation, glm::vec3(0.0f, -0.4f, 0.0f));
    }
    EXPECT_EQ(materials.size(), 4u);
    EXPECT_NEAR(d.at(lamps[0]).translation.x, 20.0f + 18.6f, 1e-4f);
    EXPECT_NEAR(d.at(lamps[3]).translation.x, 20.0f + 12.0f, 1e-4f);
}

TEST(FlightFurniture, ARunwayOfFiftyMetresIsDressedAndOneOf49Point9IsNot) {
    for (const float length : {50.0f, 49.9f}) {
        eng::LogCapture log;
        Dressed d(field(0.0f, 0.0f, length));
        const bool dressed = length >= 50.0f;
        EXPECT_EQ(d.named("PAPI lamp").size(), dressed ? 4u : 0u) << length;
        EXPECT_EQ(d.named("Closed runway sign").size(), dressed ? 1u : 0u) << length;
        EXPECT_EQ(log.records().empty(), !dressed) << length;
    }
}

TEST(FlightLamps, TheSeenAngleAndEachLampsThreshold) {
    EXPECT_NEAR(flight::seen_angle({0.5f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}), 45.0f, 1e-4f) << "measured 1 m away";
    EXPECT_NEAR(flight::seen_angle({30.0f, 0.0f, 40.0f}, {0.0f, 0.0f, 0.0f}), 0.0f, 1e-6f);
    EXPECT_NEAR(flight::seen_angle({0.0f, -50.0f, 50.0f}, {0.0f, 0.0f, 0.0f}), -45.0f, 1e-4f);
    struct Case {
        std::uint32_t index;
        float seen;
        bool white;
    };
    // Glide path 3 degrees: thresholds 3.5, 3.17, 2.83, 2.5; exactly on one is red.
    for (const Case c : {Case{0, 3.5f, false}, Case{0, 3.5001f, true}, Case{1, 3.17f, false}, Case{1, 3.2f, true},
                         Case{2, 2.83f, false}, Case{2, 3.0f, true}, Case{3, 2.5f, false}, Case{3, 2.51f, true},
                         Case{4, 90.0f, false}})
        EXPECT_EQ(flight::lamp_white(c.seen, 3.0f, c.index), c.white) << c.index << " at " << c.seen;
}

struct Approach : Dressed {
    std::optional<eng::Entity> camera;
    Approach() : Dressed(field(0.0f, 0.0f)) {
        camera = app.world().spawn(eng::GlobalTransform{}, common::MainCamera{});
        (void)app.world().resource_mut<eng::Assets<eng::StandardMaterial>>()->drain_events();
    }
    // A point `out` metres out on end 1's approach, `above` degrees above its aim point.
    static glm::vec3 on_approach(float out, float degrees) {
        return {0.0f, out * std::tan(degrees * kRadians), -140.0f - out};
    }
    void view_from(eng::Entity e, glm::vec3 at) {
        app.world().get_mut<eng::GlobalTransform>(e)->m = glm::translate(glm::mat4(1.0f), at);
    }
    std::vector<bool> whites() {
        std::vector<bool> w;
        for (const eng::Entity lamp : lamps()) w.push_back(app.world().get<flight::PapiLamp>(lamp)->white);
        return w;
    }
    std::size_t rewritten() {
        return app.world().resource_mut<eng::Assets<eng::StandardMaterial>>()->drain_events().changed.size();
    }
};

TEST(FlightLamps, OnThePathTwoRedTwoWhiteAboveAllWhiteBelowAllRed) {
    Approach a;
    struct Case {
        const char* what;
        float degrees;
        std::vector<bool> white;
        std::size_t rewritten;
    };
    const Case cases[] = {
        {"on the path", 5.75f, {false, false, true, true}, 2},
        {"0.6 above", 6.35f, {true, true, true, true}, 2},
        {"0.3 above", 6.05f, {false, true, true, true}, 1},
        {"0.6 below", 5.15f, {false, false, false, false}, 3},
        {"still below", 5.0f, {false, false, false, false}, 0},
    };
    for (const Case& c : cases) {
        a.view_from(*a.camera, Approach::on_approach(2000.0f, c.degrees));
        a.app.frames(1);
        EXPECT_EQ(a.whites(), c.white) << c.what;
        EXPECT_EQ(a.rewritten(), c.rewritten) << c.what << ": only the lamps that turned";
    }
    a.view_from(*a.camera, Approach::on_approach(2000.0f, 5.75f));
    a.app.frames(1);
    const eng::StandardMaterial& white = a.material(a.lamps()[3]);
    EXPECT_EQ(white.base_color, glm::vec4(1.0f));
    EXPECT_EQ(white.emissive, glm::vec4(9.0f, 9.0f, 8.5f, 1.0f));
    const eng::StandardMaterial& red = a.material(a.lamps()[0]);
    EXPECT_EQ(red.base_color, eng::srgb_to_linear(glm::vec4(1.0f, 0.1f, 0.05f, 1.0f)));
}

TEST(FlightLamps, FlyingTheAircraftIsTheViewerAndWithoutOneNothingChanges) {
    Approach a;
    const eng::Entity jet = a.app.world().spawn(eng::GlobalTransform{});
    a.view_from(*a.camera, Approach::on_approach(2000.0f, 9.0f));  // all white from here
    a.view_from(jet, Approach::on_approach(2000.0f, 5.75f));
    a.app.world().resource_mut<player::PlayerState>()->vehicle = jet;
    a.app.world().resource_mut<flight::Flight>()->flying = true;
    a.app.frames(1);
    EXPECT_EQ(a.whites(), (std::vector<bool>{false, false, true, true})) << "the aircraft sees them";

    a.app.world().despawn(jet);
    a.app.frames(1);
    EXPECT_EQ(a.whites(), (std::vector<bool>{false, false, true, true})) << "no aircraft: as they were";
    a.app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    a.app.frames(1);
    EXPECT_EQ(a.whites(), (std::vector<bool>{false, false, true, true}));

    // Landed: the camera again, but only the one camera.
    a.app.world().resource_mut<flight::Flight>()->flying = false;
    const eng::Entity second = a.app.world().spawn(eng::GlobalTransform{}, common::MainCamera{});
    a.app.frames(1);
    EXPECT_EQ(a.whites(), (std::vector<bool>{false, false, true, true})) << "two cameras";
    a.app.world().despawn(second);
    a.app.world().despawn(*a.camera);
    a.app.frames(1);
    EXPECT_EQ(a.whites(), (std::vector<bool>{false, false, true, true})) << "no camera";
    EXPECT_EQ(a.rewritten(), 2u);
    const eng::Entity only = a.app.world().spawn(eng::GlobalTransform{}, common::MainCamera{});
    a.view_from(only, Approach::on_approach(2000.0f, 9.0f));
    a.app.frames(1);
    EXPECT_EQ(a.whites(), (std::vector<bool>{true, true, true, true}));
}

// The lamps as the runway puts them up, drawn through a game camera's tone mapping and bloom,
// by day and by night: red reads red (not pale orange) beside the lamps' white.
class FlightLampsGl : public test::RendererFixture {
protected:
    FlightLampsGl() : RendererFixture(64) {}
};

TEST_F(FlightLampsGl, TheRedLampsShowRedByDayAndNight) {
    worldgen::IslandLayout l = test::flat_layout(8, 8, 1.0f);
    l.runway = test::footprint({0.0f, 0.0f}, {0.0f, 1.0f}, 400.0f, 40.0f, 1.0f);
    Dressed d(std::move(l));
    eng::Material lamp;
    lamp.standard = d.material(d.lamps()[0]);
    renderer->set_mesh(1, eng::Mesh::cuboid(glm::vec3(1)));
    renderer->set_material(1, lamp);
    for (const float sun : {13000.0f, 0.0f}) {
        SCOPED_TRACE(sun);
        eng::FrameData f;
        eng::CameraView c;
        c.target = eng::RenderTarget::to_image(kTarget);
        c.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 1, 4), glm::vec3(0), glm::vec3(0, 1, 0)));
        c.projection.fov_y = glm::radians(40.0f);
        c.clear = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
        eng::Bloom bloom;
        bloom.intensity = 0.12f;
        c.bloom = bloom;
        f.cameras.push_back(c);
        if (sun > 0.0f) {
            eng::DirectionalLight light;
            light.direction = glm::normalize(glm::vec3(0.3f, -1.0f, -0.6f));
            light.illuminance = sun;
            f.directional_lights.push_back(light);
        }
        f.items.push_back(test::draw_item(1, 1, glm::vec3(0.0f)));
        const std::vector<std::uint8_t> px = draw(f);
        const std::size_t i = (32u * 64u + 32u) * 4u;
        EXPECT_GT(px[i], 220);
        EXPECT_LT(px[i + 1], 90) << "no pale orange";
        EXPECT_LT(px[i + 2], 80);
    }
}

}  // namespace
