// The spawned sky and its per-frame systems, in a headless app.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "common/common.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "sky/fog.h"
#include "sky/reflection.h"
#include "sky/sky.h"
#include "sky/spawn.h"
#include "sky/update.h"
#include "support/app.h"
#include "worldgen/layout.h"

namespace {

using namespace std::chrono_literals;

// The sky of a world with `seed`, playing from the first frame, with or without a camera.
struct SkyWorld : test::HeadlessApp {
    explicit SkyWorld(std::uint64_t seed = 1337, bool with_camera = true, eng::Duration frame = test::kFrame)
        : HeadlessApp(frame) {
        in_state(common::AppState::Playing);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<eng::Assets<eng::Image>>();
        init_resource<eng::AmbientLight>();
        init_resource<eng::ClearColor>();
        worldgen::IslandLayout layout;
        layout.seed = seed;
        insert_resource(std::move(layout));
        add_plugins(eng::TransformPlugin{}, sky::SkyPlugin{});
        if (with_camera) camera = world().spawn(common::MainCamera{}, eng::Transform{}, eng::GlobalTransform{}, eng::DistanceFog{});
    }
    sky::TimeOfDay& clock() { return *world().resource_mut<sky::TimeOfDay>(); }
    sky::Weather& weather() { return *world().resource_mut<sky::Weather>(); }
    void stop_clock() { clock().speed = 0.0f; }
    void move_camera(glm::vec3 to) { world().get_mut<eng::Transform>(camera)->translation = to; }

    template <typename Marker>
    eng::Entity only() {
        std::vector<eng::Entity> found;
        world().query<eng::Entity, eng::With<Marker>>().each([&](eng::Entity e) { found.push_back(e); });
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? eng::Entity{} : found.front();
    }
    template <typename T>
    const T& get(eng::Entity e) {
        return *world().get<T>(e);
    }
    const eng::StandardMaterial& material_of(eng::Entity e) {
        const auto& m = get<eng::MeshMaterial3d<eng::StandardMaterial>>(e);
        return *world().resource<eng::Assets<eng::StandardMaterial>>()->get(m.material);
    }
    const eng::DistanceFog& fog() { return get<eng::DistanceFog>(camera); }

    eng::Entity camera{};
};

float fog_reach(const eng::DistanceFog& fog) { return sky::kFogAt95 / fog.density; }

// ---- the plan --------------------------------------------------------------------------

TEST(SkySpawn, TheSameSeedGivesTheSameSkyAndAnotherSeedAnother) {
    const sky::SkyPlan a = sky::plan_sky(1337), b = sky::plan_sky(1337), c = sky::plan_sky(1338);
    EXPECT_EQ(a.stars.positions, b.stars.positions);
    EXPECT_EQ(a.stars.colours, b.stars.colours);
    ASSERT_EQ(a.cumulus.size(), sky::cumulus_count);
    ASSERT_EQ(a.wisps.size(), sky::wisp_count);
    for (std::size_t i = 0; i < a.cumulus.size(); ++i) {
        EXPECT_EQ(a.cumulus[i].position, b.cumulus[i].position);
        EXPECT_EQ(a.cumulus[i].scale, b.cumulus[i].scale);
        EXPECT_EQ(a.cumulus[i].velocity, b.cumulus[i].velocity);
        EXPECT_EQ(a.cumulus[i].mesh, b.cumulus[i].mesh);
    }
    // Another seed moves every star and every cloud.
    std::size_t same_stars = 0, same_clouds = 0;
    for (std::size_t i = 0; i < a.stars.positions.size(); i += 4)
        same_stars += a.stars.positions[i] == c.stars.positions[i];
    for (std::size_t i = 0; i < a.cumulus.size(); ++i)
        same_clouds += a.cumulus[i].position == c.cumulus[i].position || a.cumulus[i].scale == c.cumulus[i].scale ||
                       a.cumulus[i].velocity == c.cumulus[i].velocity;
    EXPECT_EQ(same_stars, 0u);
    EXPECT_EQ(same_clouds, 0u);
    std::set<std::uint32_t> shapes_a, shapes_c;
    for (const auto& cl : a.cumulus) shapes_a.insert(cl.mesh);
    EXPECT_EQ(shapes_a.size(), sky::cloud_shape_count);  // 55 clouds use all six shapes

    const std::vector<eng::Mesh> puffs_a = sky::build_cloud_shapes(1337), puffs_c = sky::build_cloud_shapes(99);
    ASSERT_EQ(puffs_a.size(), sky::cloud_shape_count);
    EXPECT_EQ(puffs_a[0].positions, sky::build_cloud_shapes(1337)[0].positions);
    EXPECT_NE(puffs_a[0].positions, puffs_c[0].positions);
}

TEST(SkySpawn, SevenHundredStarsStandAboveTheHorizonOnTheirSphere) {
    const sky::SkyPlan plan = sky::plan_sky(42);
    ASSERT_EQ(plan.stars.positions.size(), 4 * sky::star_count);
    float lowest = 1.0f;
    for (std::size_t q = 0; q < sky::star_count; ++q) {
        glm::vec3 centre{0.0f};
        for (std::size_t k = 0; k < 4; ++k) centre += plan.stars.positions[4 * q + k] / 4.0f;
        EXPECT_NEAR(glm::length(centre), 5600.0f, 0.5f);
        lowest = std::min(lowest, centre.y / glm::length(centre));
        // Square quads 8 to 22 m across, facing the centre of the sky.
        const float side = glm::distance(plan.stars.positions[4 * q], plan.stars.positions[4 * q + 1]);
        EXPECT_GE(side, 8.0f - 1e-3f);
        EXPECT_LT(side, 22.0f + 1e-3f);
        const glm::vec4 colour = plan.stars.colours[4 * q];
        EXPECT_GE(colour.r, 0.5f);
        EXPECT_LT(colour.r, 1.0f);
        EXPECT_FLOAT_EQ(colour.b, 1.05f * colour.r);
    }
    // 0.05 lifted and normalised again: no star lower than about 2.9°.
    EXPECT_GE(lowest, std::sin(glm::radians(2.8f)));
    EXPECT_LT(lowest, std::sin(glm::radians(8.0f)));  // and the band near the horizon is not empty
}

TEST(SkySpawn, CloudsAndWispsFloatInTheirBandsRoundTheOrigin) {
    for (std::uint64_t seed : {1ull, 1337ull, 0xFFFFFFFFFFFFull}) {
        const sky::SkyPlan plan = sky::plan_sky(seed);
        for (const sky::CloudPlacement& c : plan.cumulus) {
            EXPECT_GE(c.position.y, 330.0f);
            EXPECT_LE(c.position.y, 560.0f);
            EXPECT_LE(std::abs(c.position.x), 3200.0f);
            EXPECT_LE(std::abs(c.position.z), 3200.0f);
            EXPECT_GE(c.velocity.x, 2.0f);  // the wind blows toward +x
            EXPECT_LT(std::abs(c.velocity.z), 1.0f);
            EXPECT_EQ(c.velocity.y, 0.0f);
            EXPECT_LT(c.mesh, sky::cloud_shape_count);
        }
        for (const sky::CloudPlacement& w : plan.wisps) {
            EXPECT_GE(w.position.y, 640.0f);
            EXPECT_LE(w.position.y, 900.0f);
            EXPECT_LE(std::abs(w.position.x), 3200.0f);
            EXPECT_LE(std::abs(w.position.z), 3200.0f);
            EXPECT_LT(w.mesh, sky::wisp_mesh_count);
            EXPECT_LT(w.scale.y, 10.0f);  // broad and thin
            EXPECT_GE(w.scale.x, 170.0f);
            EXPECT_LE(std::abs(w.yaw), 0.35f);
        }
    }
}

TEST(SkySpawn, CloudShapesArePuffsAndWispsFadeAtTheirRim) {
    const std::uint32_t puff_vertices = 9 * 13;  // 8 rings and 12 segments, seams repeated
    for (const eng::Mesh& shape : sky::build_cloud_shapes(7)) {
        ASSERT_EQ(shape.positions.size() % puff_vertices, 0u);
        const std::size_t puffs = shape.positions.size() / puff_vertices;
        EXPECT_GE(puffs, 5u);
        EXPECT_LE(puffs, 9u);
        // White on top, blue-grey underneath.
        const auto top = std::max_element(shape.positions.begin(), shape.positions.end(),
                                          [](glm::vec3 a, glm::vec3 b) { return a.y < b.y; });
        const auto bottom = std::min_element(shape.positions.begin(), shape.positions.end(),
                                             [](glm::vec3 a, glm::vec3 b) { return a.y < b.y; });
        const glm::vec4 lit = shape.colors[std::size_t(top - shape.positions.begin())];
        const glm::vec4 shade = shape.colors[std::size_t(bottom - shape.positions.begin())];
        EXPECT_NEAR(lit.r, 1.0f, 0.05f);
        EXPECT_LT(shade.r, shade.b);
        EXPECT_LT(shade.b, lit.b);
    }
    for (const eng::Mesh& wisp : sky::build_wisp_meshes())
        for (std::size_t v = 0; v < wisp.positions.size(); ++v) {
            const float y = std::abs(wisp.positions[v].y);
            if (y <= 0.1f) {
                EXPECT_EQ(wisp.colors[v].a, 0.0f) << v;
            }
            if (y >= 0.95f) {
                EXPECT_EQ(wisp.colors[v].a, 1.0f) << v;
            }
        }
}

// ---- the spawn ------------------------------------------------------------------------------

TEST(SkySpawn, PlayStartsUnderTheWholeSky) {
    SkyWorld app;
    app.frames(1);
    eng::World& w = app.world();

    const eng::Entity dome = app.only<sky::SkyDome>();
    EXPECT_EQ(app.get<eng::Name>(dome).text, "SkyDome");
    const eng::Mesh* dome_mesh = w.resource<eng::Assets<eng::Mesh>>()->get(app.get<sky::SkyDome>(dome).mesh);
    ASSERT_NE(dome_mesh, nullptr);
    EXPECT_EQ(dome_mesh->positions.size(), 33u * 49u);
    EXPECT_NEAR(glm::length(dome_mesh->positions[100]), 6000.0f, 0.1f);
    EXPECT_TRUE(app.material_of(dome).double_sided);
    EXPECT_FALSE(app.material_of(dome).fog_enabled);

    EXPECT_EQ(app.get<eng::Transform>(app.only<sky::SunDisk>()).scale, glm::vec3(160.0f));
    EXPECT_EQ(app.get<eng::Transform>(app.only<sky::MoonDisk>()).scale, glm::vec3(110.0f));
    EXPECT_EQ(app.material_of(app.only<sky::Stars>()).alpha_mode, eng::AlphaMode::Add);

    const eng::Entity sun = app.only<sky::SunLight>();
    EXPECT_EQ(app.get<eng::Name>(sun).text, "Sun");
    const eng::DirectionalLight& light = app.get<eng::DirectionalLight>(sun);
    EXPECT_TRUE(light.shadows);
    EXPECT_EQ(light.shadow_depth_bias, 0.06f);
    EXPECT_EQ(light.shadow_normal_bias, 2.4f);
    EXPECT_GT(light.illuminance, 10000.0f);  // a morning sun
    const eng::CascadeShadowConfig& cascades = app.get<eng::CascadeShadowConfig>(sun);
    EXPECT_EQ(cascades.num_cascades, 4u);
    EXPECT_EQ(cascades.minimum_distance, 0.3f);
    EXPECT_EQ(cascades.maximum_distance, 420.0f);
    EXPECT_EQ(cascades.first_cascade_far_bound, 24.0f);
    EXPECT_EQ(cascades.overlap_proportion, 0.25f);
    EXPECT_EQ(w.resource<eng::DirectionalLightShadowMap>()->size, 4096u);

    std::size_t cumulus = 0, wisps = 0;
    w.query<const sky::Cloud&, const eng::Name*, const eng::NotShadowCaster*>().each(
        [&](const sky::Cloud&, const eng::Name* name, const eng::NotShadowCaster* no_shadow) {
            EXPECT_NE(no_shadow, nullptr);
            if (name && name->text == "Wisp of cloud")
                ++wisps;
            else
                ++cumulus;
        });
    EXPECT_EQ(cumulus, sky::cumulus_count);
    EXPECT_EQ(wisps, sky::wisp_count);
    ASSERT_NE(w.resource<sky::CloudMaterial>(), nullptr);
    ASSERT_NE(w.resource<sky::WispMaterial>(), nullptr);

    const sky::SkyReflection* reflection = w.resource<sky::SkyReflection>();
    ASSERT_NE(reflection, nullptr);
    const eng::Image* cube = w.resource<eng::Assets<eng::Image>>()->get(reflection->image);
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->cube);
    EXPECT_EQ(cube->width, 64u);
    EXPECT_EQ(cube->data.size(), sky::reflection_bytes);
    EXPECT_EQ(cube->format, eng::ImageFormat::Rgba8UnormSrgb);
    const auto* env = w.get<eng::GeneratedEnvironmentMapLight>(app.camera);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->environment_map, reflection->image);
    EXPECT_EQ(env->intensity, 1300.0f);
}

TEST(SkySpawn, WithoutACameraTheSkyStillComesButLightsNoCamera) {
    SkyWorld app(1337, false);
    app.frames(2);
    app.only<sky::SkyDome>();
    EXPECT_NE(app.world().resource<sky::SkyReflection>(), nullptr);
    std::size_t lit = 0;
    app.world().query<const eng::GeneratedEnvironmentMapLight&>().each(
        [&](const eng::GeneratedEnvironmentMapLight&) { ++lit; });
    EXPECT_EQ(lit, 0u);
}

// ---- each frame ---------------------------------------------------------------------------

TEST(SkyUpdate, TheSkyFollowsTheCameraAndTheDisksTheSun) {
    struct Case {
        float time;
        bool sun_shown, moon_shown, stars_shown;
    };
    // Sun and moon share the sky while the sun is within 0.1 of the horizon.
    const Case cases[] = {{0.5f, true, false, false}, {0.0f, false, true, true}, {0.2f, true, true, false},
                          {0.8f, true, true, false},  {0.23f, true, false, false}, {0.17f, false, true, true}};
    for (const Case& c : cases) {
        SkyWorld app;
        app.stop_clock();
        app.clock().time = c.time;
        app.move_camera({120.0f, 40.0f, -300.0f});
        app.frames(3);
        const glm::vec3 camera{120.0f, 40.0f, -300.0f};
        const glm::vec3 sun = sky::sun_direction(c.time);
        EXPECT_EQ(app.get<eng::Transform>(app.only<sky::SkyDome>()).translation, camera);
        EXPECT_EQ(app.get<eng::Transform>(app.only<sky::Stars>()).translation, camera);
        const glm::vec3 sun_at = app.get<eng::Transform>(app.only<sky::SunDisk>()).translation;
        EXPECT_NEAR(glm::distance(sun_at, camera + 5400.0f * sun), 0.0f, 0.05f) << c.time;
        const glm::vec3 moon_at = app.get<eng::Transform>(app.only<sky::MoonDisk>()).translation;
        EXPECT_NEAR(glm::distance(moon_at, camera - 5400.0f * sun), 0.0f, 0.05f) << c.time;
        const auto shown = [&](eng::Entity e) { return app.get<eng::Visibility>(e).mode != eng::Visibility::Hidden; };
        EXPECT_EQ(shown(app.only<sky::SunDisk>()), c.sun_shown) << c.time;
        EXPECT_EQ(shown(app.only<sky::MoonDisk>()), c.moon_shown) << c.time;
        EXPECT_EQ(shown(app.only<sky::Stars>()), c.stars_shown) << c.time;
    }
}

TEST(SkyUpdate, StarsBrightenWithTheNightAndTheLightTurnsToTheMoon) {
    SkyWorld app;
    app.stop_clock();
    app.clock().time = 0.9f;
    app.frames(2);
    glm::vec3 moon = sky::sun_direction(0.9f);
    const sky::SkyColours night = sky::compute_sky_colours(moon, sky::SkyTint{}, 0.0f);
    const eng::StandardMaterial& stars = app.material_of(app.only<sky::Stars>());
    EXPECT_NEAR(stars.base_color.r, 1.8f * night.night, 1e-5f);
    EXPECT_EQ(stars.base_color.a, 1.0f);
    const eng::Entity light = app.only<sky::SunLight>();
    const glm::vec3 forward = app.get<eng::Transform>(light).rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    EXPECT_NEAR(glm::dot(forward, -moon), 1.0f, 1e-4f);
    EXPECT_GT(moon.y, 0.0f);  // the moon is up and the light comes down from it
    EXPECT_EQ(app.get<eng::DirectionalLight>(light).illuminance, night.illuminance);
    // A little under one turn a day about the vertical.
    const glm::quat turned = glm::angleAxis(6.0f * 0.9f, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(std::abs(glm::dot(app.get<eng::Transform>(app.only<sky::Stars>()).rotation, turned)), 1.0f, 1e-5f);
}

TEST(SkyUpdate, FogAmbientAndClearColourFollowTheWeather) {
    SkyWorld app;
    app.stop_clock();
    app.clock().time = 0.5f;
    app.frames(2);
    EXPECT_NEAR(fog_reach(app.fog()), 2600.0f, 0.5f);
    EXPECT_EQ(app.fog().falloff, eng::FogFalloffKind::ExponentialSquared);
    glm::vec3 sun = sky::sun_direction(0.5f);
    const sky::SkyColours noon = sky::compute_sky_colours(sun, sky::SkyTint{}, 0.0f);
    EXPECT_EQ(app.world().resource<eng::ClearColor>()->color, glm::vec4(noon.horizon, 1.0f));
    EXPECT_NEAR(app.world().resource<eng::AmbientLight>()->brightness, 0.35f * noon.ambient, 1e-3f);
    const glm::vec4 dry_clouds = app.world()
                                      .resource<eng::Assets<eng::StandardMaterial>>()
                                      ->get(app.world().resource<sky::CloudMaterial>()->material)
                                      ->base_color;

    app.weather().rain = 1.0f;
    app.weather().rain_target = 1.0f;
    app.frames(2);
    EXPECT_NEAR(fog_reach(app.fog()), 800.0f, 0.5f);
    const glm::vec4 wet_clouds = app.world()
                                     .resource<eng::Assets<eng::StandardMaterial>>()
                                     ->get(app.world().resource<sky::CloudMaterial>()->material)
                                     ->base_color;
    EXPECT_LT(wet_clouds.r + wet_clouds.g + wet_clouds.b, dry_clouds.r + dry_clouds.g + dry_clouds.b);
    EXPECT_LE(std::max({dry_clouds.r, dry_clouds.g, dry_clouds.b}), 1.0f);
}

TEST(SkyUpdate, TheRoomsBelowTheIslandBringTheirOwnLook) {
    SkyWorld app;
    app.stop_clock();
    app.clock().time = 0.5f;
    app.move_camera({300.0f, -300.0f, 0.0f});
    app.frames(2);
    const glm::vec4 brown{0.62f, 0.54f, 0.26f, 1.0f};
    EXPECT_EQ(app.fog().color, brown);
    EXPECT_NEAR(fog_reach(app.fog()), 80.0f, 0.01f);
    EXPECT_EQ(app.fog().directional_light_color, glm::vec4(0.0f));
    EXPECT_EQ(app.world().resource<eng::ClearColor>()->color, brown);
    EXPECT_EQ(app.world().resource<eng::AmbientLight>()->brightness, 240.0f);
    EXPECT_EQ(app.get<eng::DirectionalLight>(app.only<sky::SunLight>()).illuminance, 0.0f);

    // The plain room under the middle keeps the sky.
    app.move_camera({0.0f, -300.0f, 0.0f});
    app.frames(2);
    EXPECT_NEAR(fog_reach(app.fog()), 2600.0f, 0.5f);
    EXPECT_GT(app.get<eng::DirectionalLight>(app.only<sky::SunLight>()).illuminance, 10000.0f);
}

TEST(SkyUpdate, AFrameWithoutOneMainCameraLeavesTheSkyAlone) {
    SkyWorld app;
    app.stop_clock();
    app.frames(2);
    app.world().despawn(app.camera);
    app.world().resource_mut<eng::AmbientLight>()->brightness = 1.0f;
    const glm::vec3 dome = app.get<eng::Transform>(app.only<sky::SkyDome>()).translation;
    app.clock().time = 0.0f;
    app.frames(2);
    EXPECT_EQ(app.world().resource<eng::AmbientLight>()->brightness, 1.0f);
    EXPECT_EQ(app.get<eng::Transform>(app.only<sky::SkyDome>()).translation, dome);
}

TEST(SkyUpdate, TheDomeIsRecolouredFiveTimesASecond) {
    SkyWorld app(1337, true, 50ms);
    app.stop_clock();
    app.frames(1);
    eng::World& w = app.world();
    const eng::Entity dome = app.only<sky::SkyDome>();
    const auto colours = [&] { return w.resource<eng::Assets<eng::Mesh>>()->get(app.get<sky::SkyDome>(dome).mesh)->colors; };
    const std::vector<glm::vec4> morning = colours();

    app.clock().time = 0.78f;
    app.frames(3);  // 150 ms: the next recolouring is not due yet
    EXPECT_EQ(colours(), morning);
    app.frames(2);
    const std::vector<glm::vec4> dusk = colours();
    EXPECT_NE(dusk, morning);
    // The new colours are the sky's own gradient seen along each vertex.
    const glm::vec3 sun = sky::sun_direction(0.78f);
    glm::vec3 light = sun;
    const sky::SkyColours p = sky::compute_sky_colours(light, sky::SkyTint{}, 0.0f);
    const eng::Mesh* mesh = w.resource<eng::Assets<eng::Mesh>>()->get(app.get<sky::SkyDome>(dome).mesh);
    for (std::size_t i : {std::size_t{0}, std::size_t{700}, mesh->positions.size() - 1})
        EXPECT_EQ(dusk[i], sky::sky_colour_toward(glm::normalize(mesh->positions[i]), sun, p.palette()));
}

TEST(SkyUpdate, CloudsDriftWithTheWindAndCatchUpWithATeleportedCamera) {
    SkyWorld app(1337, true, 1s);
    app.stop_clock();
    app.frames(1);
    eng::World& w = app.world();
    const auto farthest = [&](glm::vec2 centre) {
        float far = 0.0f;
        w.query<const eng::Transform&, const sky::Cloud&>().each([&](const eng::Transform& t, const sky::Cloud&) {
            far = std::max({far, std::abs(t.translation.x - centre.x), std::abs(t.translation.z - centre.y)});
        });
        return far;
    };
    // Each second a cloud moves by its velocity.
    std::vector<std::pair<glm::vec3, glm::vec3>> before;
    w.query<const eng::Transform&, const sky::Cloud&>().each(
        [&](const eng::Transform& t, const sky::Cloud& c) { before.emplace_back(t.translation, c.velocity); });
    app.frames(1);
    std::size_t i = 0;
    w.query<const eng::Transform&, const sky::Cloud&>().each([&](const eng::Transform& t, const sky::Cloud&) {
        const auto& [at, velocity] = before[i++];
        EXPECT_NEAR(glm::distance(t.translation, at + velocity), 0.0f, 1e-2f);
    });

    // 10 km away: a period of 6600 m per frame until every cloud is round the camera again.
    app.move_camera({10000.0f, 50.0f, -10000.0f});
    app.frames(2);  // the camera's new place propagates, then the first jump
    EXPECT_GT(farthest({10000.0f, -10000.0f}), 3300.0f);
    app.frames(2);
    EXPECT_LE(farthest({10000.0f, -10000.0f}), 3300.0f);
}

TEST(SkyUpdate, TheReflectionIsRepaintedOnTheFirstFrameThenEveryOneAndAHalfSeconds) {
    SkyWorld app(1337, true, 500ms);
    app.stop_clock();
    app.clock().time = 0.5f;
    app.frames(1);  // the spawn, and the first repaint right after it
    eng::World& w = app.world();
    const auto texels = [&] {
        return w.resource<eng::Assets<eng::Image>>()->get(w.resource<sky::SkyReflection>()->image)->data;
    };
    const std::vector<std::uint8_t> noon = texels();
    std::vector<std::uint8_t> want(sky::reflection_bytes);
    glm::vec3 sun = sky::sun_direction(0.5f), light = sun;
    sky::paint_reflection(want, sun, sky::compute_sky_colours(light, sky::SkyTint{}, 0.0f));
    EXPECT_EQ(noon, want);

    app.clock().time = 0.78f;
    app.frames(2);  // 1 s later: not yet
    EXPECT_EQ(texels(), want);
    app.frames(1);  // 1.5 s after the last repaint
    EXPECT_NE(texels(), want);
}

// ---- dark lights -----------------------------------------------------------------------------------

TEST(SkyDarkLights, LightsWithoutIntensityAreHiddenUntilTheyShineAgain) {
    SkyWorld app;
    eng::World& w = app.world();
    const eng::Entity lamp = w.spawn(eng::PointLight{.intensity = 0.0f}, eng::Transform{}, eng::Visibility{});
    const eng::Entity spot = w.spawn(eng::SpotLight{.intensity = 0.0f}, eng::Transform{}, eng::Visibility{});
    // Another module hid this lamp and showed that one: neither is the sky's to touch.
    const eng::Entity hidden = w.spawn(eng::PointLight{.intensity = 0.0f}, eng::Transform{},
                                       eng::Visibility{eng::Visibility::Hidden});
    const eng::Entity shown = w.spawn(eng::SpotLight{.intensity = 0.0f}, eng::Transform{},
                                      eng::Visibility{eng::Visibility::Visible});
    app.frames(1);
    for (eng::Entity e : {lamp, spot}) {
        EXPECT_EQ(w.get<eng::Visibility>(e)->mode, eng::Visibility::Hidden);
        EXPECT_NE(w.get<sky::DarkHidden>(e), nullptr);
        // Hidden the same frame: the renderer skips it.
        EXPECT_FALSE(w.get<eng::InheritedVisibility>(e)->visible);
    }
    EXPECT_EQ(w.get<sky::DarkHidden>(hidden), nullptr);
    EXPECT_EQ(w.get<eng::Visibility>(shown)->mode, eng::Visibility::Visible);
    EXPECT_EQ(w.get<sky::DarkHidden>(shown), nullptr);

    w.get_mut<eng::PointLight>(lamp)->intensity = 800.0f;
    w.get_mut<eng::SpotLight>(spot)->intensity = 800.0f;
    w.get_mut<eng::PointLight>(hidden)->intensity = 800.0f;
    app.frames(1);
    for (eng::Entity e : {lamp, spot}) {
        EXPECT_EQ(w.get<eng::Visibility>(e)->mode, eng::Visibility::Inherited);
        EXPECT_EQ(w.get<sky::DarkHidden>(e), nullptr);
    }
    EXPECT_EQ(w.get<eng::Visibility>(hidden)->mode, eng::Visibility::Hidden);
}

}  // namespace
