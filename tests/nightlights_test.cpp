#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/common.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "nightlights/nightlights.h"
#include "sky/sky.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

using namespace std::chrono_literals;

float radians(float degrees) { return degrees * glm::pi<float>() / 180.0f; }

// The time in the afternoon at which the sun stands at elevation `e`, found by halving.
float afternoon_at(float e) {
    float lo = 0.5f, hi = 0.8f;  // the sun sinks all the way between noon and setting
    for (int i = 0; i < 60; ++i) {
        const float mid = 0.5f * (lo + hi);
        (sky::sun_direction(mid).y > e ? lo : hi) = mid;
    }
    return 0.5f * (lo + hi);
}

// Distance of a point from a beam's axis, which runs along −z through (x, 0).
float off_axis(glm::vec3 p, float x) { return std::hypot(p.x - x, p.y); }

// The world with the asset stores the attach steps fill; `attach` runs one step's commands.
struct LightWorld {
    eng::App& app;
    nightlights::LightCache cache;

    eng::World& w() { return app.world(); }
    eng::Assets<eng::Mesh>& meshes() { return *w().resource_mut<eng::Assets<eng::Mesh>>(); }
    eng::Assets<eng::StandardMaterial>& materials() { return *w().resource_mut<eng::Assets<eng::StandardMaterial>>(); }

    explicit LightWorld(eng::App& a) : app(a) {
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    }
    template <typename F>
    void attach(F&& step) {
        eng::CommandQueue queue;
        eng::Commands commands(w(), queue);
        step(commands);
        queue.apply(w());
    }
    eng::Entity lamp(std::uint8_t kind, const glm::mat4& at = glm::mat4(1.0f)) {
        const eng::Entity e = w().spawn(eng::GlobalTransform{at});
        attach([&](eng::Commands& c) { nightlights::attach_pool(c, cache, meshes(), materials(), e, kind); });
        return e;
    }
    eng::Entity headlight(float spacing, float intensity) {
        eng::SpotLight light;
        light.intensity = intensity;
        const eng::Entity e = w().spawn(eng::GlobalTransform{}, light);
        attach([&](eng::Commands& c) { nightlights::attach_beam(c, cache, meshes(), materials(), e, spacing); });
        return e;
    }
    std::vector<eng::Entity> children(eng::Entity e) {
        const eng::Children* list = w().get<eng::Children>(e);
        return list ? list->list : std::vector<eng::Entity>{};
    }
    eng::Entity only_child(eng::Entity e) {
        const std::vector<eng::Entity> list = children(e);
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? eng::Entity{} : list.front();
    }
    bool shown(eng::Entity parent) {
        return w().get<eng::Visibility>(only_child(parent))->mode == eng::Visibility::Inherited;
    }
};

// Night lights in a playing headless app, the clock and the weather set by the test.
struct NightApp : test::HeadlessApp {
    LightWorld lights{*this};
    NightApp() {
        in_state(common::AppState::Playing);
        init_resource<sky::TimeOfDay>().init_resource<sky::Weather>();
        add_plugins(nightlights::NightLightsPlugin{});
    }
    void set_sky(float time, float fog) {
        world().resource_mut<sky::TimeOfDay>()->time = time;
        world().resource_mut<sky::Weather>()->fog = fog;
    }
};

struct PoolWrites {
    std::size_t count = 0;
};

}  // namespace

TEST(NightLightsMeshes, PoolIsAnUpFacingDiscFadingFromWarmToBlack) {
    const eng::Mesh pool = nightlights::build_pool_mesh();
    ASSERT_EQ(pool.positions.size(), 1u + 3u * 25u);
    ASSERT_EQ(pool.indices.size(), 3u * (24u + 2u * 2u * 24u));
    // sRGB (1, 0.85, 0.6) in the middle, nothing left at the rim.
    EXPECT_NEAR(pool.colors[0].g, 0.6921f, 1e-3f);
    EXPECT_NEAR(pool.colors[0].b, 0.3185f, 1e-3f);
    float rim = 0.0f;
    for (std::size_t i = 0; i < pool.positions.size(); ++i) {
        const glm::vec3 p = pool.positions[i];
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(pool.normals[i], glm::vec3(0, 1, 0));
        EXPECT_EQ(pool.colors[i].a, 1.0f);
        const float r = std::hypot(p.x, p.z);
        rim = std::max(rim, r);
        if (r > 5.5f) {
            EXPECT_EQ(glm::vec3(pool.colors[i]), glm::vec3(0.0f)) << i;
        }
    }
    EXPECT_NEAR(rim, 5.6f, 1e-5f);
    for (std::size_t t = 0; t < pool.indices.size(); t += 3) {
        const glm::vec3 a = pool.positions[pool.indices[t]], b = pool.positions[pool.indices[t + 1]],
                        c = pool.positions[pool.indices[t + 2]];
        EXPECT_GT(glm::cross(b - a, c - a).y, 0.0f) << "triangle " << t / 3;
    }
}

TEST(NightLightsMeshes, BeamsAreConesAheadThatWidenAndFadeOut) {
    struct Case {
        float spacing;
        std::vector<float> axes;
    };
    for (const Case& c : {Case{1.4f, {-0.7f, 0.7f}}, Case{0.04f, {0.0f}}, Case{0.05f, {-0.025f, 0.025f}}}) {
        SCOPED_TRACE(c.spacing);
        const eng::Mesh beam = nightlights::build_beam_mesh(c.spacing);
        // Two uncapped 12-sided frustums per lamp, the seam column doubled.
        ASSERT_EQ(beam.positions.size(), c.axes.size() * 2u * 13u * 2u);
        for (std::size_t i = 0; i < beam.positions.size(); ++i) {
            const glm::vec3 p = beam.positions[i];
            const float axis = c.axes[i / 52];
            struct Ring {
                float z, radius, brightness;
            };
            bool on_a_ring = false;
            for (const Ring& ring : {Ring{0.0f, 0.12f, 1.0f}, Ring{-6.0f, 1.1f, 0.4f}, Ring{-18.0f, 2.8f, 0.0f}}) {
                if (std::abs(p.z - ring.z) > 1e-4f) continue;
                on_a_ring = true;
                EXPECT_NEAR(off_axis(p, axis), ring.radius, 1e-4f) << i;
                EXPECT_NEAR(beam.colors[i].r, eng::srgb_to_linear(ring.brightness), 1e-5f) << i;
                EXPECT_NEAR(beam.colors[i].b, eng::srgb_to_linear(0.85f * ring.brightness), 1e-5f) << i;
            }
            EXPECT_TRUE(on_a_ring) << i << " at z " << p.z;
        }
    }
}

TEST(NightLightsMeshes, SpacingsShareAKeyByTheTenthOfAMetre) {
    struct Case {
        float spacing;
        std::uint32_t key;
    };
    for (const Case& c :
         {Case{1.42f, 14}, Case{1.38f, 14}, Case{0.04f, 0}, Case{0.06f, 1}, Case{-0.3f, 0}, Case{2.0f, 20}}) {
        SCOPED_TRACE(c.spacing);
        EXPECT_EQ(nightlights::beam_key(c.spacing), c.key);
    }
}

TEST(NightLightsAttach, OnlyLampsGetAPoolButEveryPropIsMarked) {
    eng::App app;
    LightWorld lights(app);
    const eng::Entity hydrant = lights.lamp(1);
    EXPECT_TRUE(lights.w().has<nightlights::HasPool>(hydrant));
    EXPECT_TRUE(lights.children(hydrant).empty());

    const eng::Entity lamp = lights.lamp(nightlights::kStreetLamp);
    const eng::Entity other = lights.lamp(nightlights::kStreetLamp);
    EXPECT_TRUE(lights.w().has<nightlights::HasPool>(lamp));
    const eng::Entity pool = lights.only_child(lamp);
    eng::World& w = lights.w();
    EXPECT_TRUE(w.has<nightlights::Pool>(pool));
    EXPECT_TRUE(w.has<eng::NotShadowCaster>(pool));
    EXPECT_TRUE(w.has<eng::Visibility>(pool));
    const eng::Transform& at = *w.get<eng::Transform>(pool);
    EXPECT_EQ(at.translation, glm::vec3(0.0f, 0.07f, -1.5f));
    EXPECT_EQ(at.rotation, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(at.scale, glm::vec3(1.0f));

    // Every lamp shares the one pool mesh and material.
    const eng::Entity other_pool = lights.only_child(other);
    EXPECT_EQ(w.get<eng::Mesh3d>(pool)->mesh, w.get<eng::Mesh3d>(other_pool)->mesh);
    const auto& material = w.get<eng::MeshMaterial3d<eng::StandardMaterial>>(pool)->material;
    EXPECT_EQ(material, w.get<eng::MeshMaterial3d<eng::StandardMaterial>>(other_pool)->material);
    EXPECT_EQ(lights.meshes().get(w.get<eng::Mesh3d>(pool)->mesh)->positions.size(), 76u);
    const eng::StandardMaterial& look = *lights.materials().get(material);
    EXPECT_EQ(look.base_color, glm::vec4(0.32f, 0.30f, 0.26f, 1.0f));
    EXPECT_TRUE(look.unlit);
    EXPECT_FALSE(look.fog_enabled);
    EXPECT_EQ(look.alpha_mode, eng::AlphaMode::Add);
}

TEST(NightLightsAttach, HeadlightsWithinATenthShareOneBeamMesh) {
    eng::App app;
    LightWorld lights(app);
    const eng::Entity wide = lights.headlight(1.42f, 0.0f);
    const eng::Entity narrow = lights.headlight(1.38f, 0.0f);
    const eng::Entity single = lights.headlight(0.04f, 0.0f);
    eng::World& w = lights.w();
    for (eng::Entity e : {wide, narrow, single}) {
        EXPECT_TRUE(w.has<nightlights::HasBeam>(e));
        const eng::Entity beam = lights.only_child(e);
        EXPECT_TRUE(w.has<nightlights::Beam>(beam));
        EXPECT_TRUE(w.has<eng::NotShadowCaster>(beam));
        EXPECT_EQ(w.get<eng::Transform>(beam)->translation, glm::vec3(0.0f));
    }
    const auto mesh_of = [&](eng::Entity e) { return w.get<eng::Mesh3d>(lights.only_child(e))->mesh; };
    EXPECT_EQ(mesh_of(wide), mesh_of(narrow));
    EXPECT_NE(mesh_of(wide), mesh_of(single));
    ASSERT_EQ(lights.cache.beams.size(), 2u);
    EXPECT_EQ(lights.cache.beams[0].first, 14u);
    // The shared mesh is the one for 1.4 m, not for either vehicle's own spacing.
    EXPECT_EQ(lights.meshes().get(mesh_of(wide))->positions, nightlights::build_beam_mesh(1.4f).positions);
    EXPECT_EQ(lights.meshes().get(mesh_of(single))->positions.size(), 52u);

    const eng::StandardMaterial& look =
        *lights.materials().get(w.get<eng::MeshMaterial3d<eng::StandardMaterial>>(lights.only_child(wide))->material);
    EXPECT_EQ(look.base_color, glm::vec4(0.10f, 0.095f, 0.085f, 1.0f));
    EXPECT_TRUE(look.unlit);
    EXPECT_FALSE(look.fog_enabled);
    EXPECT_EQ(look.alpha_mode, eng::AlphaMode::Add);
}

TEST(NightLightsDarkness, FollowsTheSunBelowTheHorizonOrTheFog) {
    // The sun at elevation 0.05 and 0: a quarter and half way into the dusk band.
    EXPECT_NEAR(nightlights::darkness(afternoon_at(0.05f), 0.0f), 0.15625f, 1e-3f);
    EXPECT_NEAR(nightlights::darkness(afternoon_at(0.0f), 0.0f), 0.5f, 1e-3f);
    EXPECT_EQ(nightlights::darkness(0.5f, 0.0f), 0.0f);
    EXPECT_EQ(nightlights::darkness(0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(nightlights::darkness(0.5f, 0.4f), 0.4f);
}

TEST(NightLightsUpdate, PoolsShowInTheDarkOrFogUnderUprightLamps) {
    struct Case {
        const char* what;
        float time, fog, tilt_degrees;
        bool shown;
    };
    const Case cases[] = {
        {"dusk, sun just up", afternoon_at(0.05f), 0.0f, 0.0f, false},
        {"sun on the horizon", afternoon_at(0.0f), 0.0f, 0.0f, true},
        {"foggy noon", 0.5f, 0.4f, 0.0f, true},
        {"clear noon", 0.5f, 0.0f, 0.0f, false},
        {"midnight, lamp leaning 15 degrees", 0.0f, 0.0f, 15.0f, true},
        {"midnight, lamp knocked 20 degrees", 0.0f, 0.0f, 20.0f, false},
        {"midnight, lamp on its side", 0.0f, 0.0f, 90.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NightApp app;
        app.set_sky(c.time, c.fog);
        const glm::mat4 at = glm::mat4_cast(glm::angleAxis(radians(c.tilt_degrees), glm::vec3(0, 0, 1)));
        const eng::Entity lamp = app.lights.lamp(nightlights::kStreetLamp, at);
        app.frames(1);
        EXPECT_EQ(app.lights.shown(lamp), c.shown);
    }
}

TEST(NightLightsUpdate, APoolWithoutAPlacedLampIsHidden) {
    NightApp app;
    app.set_sky(0.0f, 0.0f);
    const eng::Entity lamp = app.lights.lamp(nightlights::kStreetLamp);
    app.world().remove<eng::GlobalTransform>(lamp);
    app.frames(1);
    EXPECT_FALSE(app.lights.shown(lamp));
}

TEST(NightLightsUpdate, BeamsShowOnlyAboveTheHeadlightsOnIntensity) {
    NightApp app;
    app.set_sky(0.5f, 0.0f);  // beams follow the vehicle's switch, not the sky
    const eng::Entity off = app.lights.headlight(1.4f, 10000.0f);
    const eng::Entity on = app.lights.headlight(1.4f, 10001.0f);
    const eng::Entity dark = app.lights.headlight(1.4f, 0.0f);
    const eng::Entity unlit = app.lights.headlight(1.4f, 0.0f);
    app.world().remove<eng::SpotLight>(unlit);
    app.frames(1);
    EXPECT_FALSE(app.lights.shown(off));
    EXPECT_TRUE(app.lights.shown(on));
    EXPECT_FALSE(app.lights.shown(dark));
    EXPECT_FALSE(app.lights.shown(unlit));
}

TEST(NightLightsUpdate, VehicleHeadlightsGetOneBeamEachSizedByTheirLamps) {
    NightApp app;
    app.set_sky(0.5f, 0.0f);
    const auto headlight = [&](float spacing) {
        return app.world().spawn(vehicles::Headlight{spacing}, eng::SpotLight{}, eng::GlobalTransform{});
    };
    const eng::Entity pair = headlight(1.4f), near_pair = headlight(1.42f), single = headlight(0.0f);
    app.frames(3);  // attached once, however many frames pass
    const auto beam_mesh = [&](eng::Entity e) {
        EXPECT_NE(app.world().get<nightlights::HasBeam>(e), nullptr);
        const eng::Entity beam = app.lights.only_child(e);
        EXPECT_NE(app.world().get<nightlights::Beam>(beam), nullptr);
        const eng::Mesh3d* mesh = app.world().get<eng::Mesh3d>(beam);
        return mesh ? mesh->mesh.id() : eng::AssetId{};
    };
    EXPECT_EQ(beam_mesh(pair), beam_mesh(near_pair));
    EXPECT_NE(beam_mesh(pair), beam_mesh(single));
}

TEST(NightLightsUpdate, LooksAgainFourTimesASecondAndOnlyWritesChanges) {
    NightApp app;  // 16 ms frames
    app.set_sky(0.0f, 0.0f);
    const eng::Entity lamp = app.lights.lamp(nightlights::kStreetLamp);
    app.frames(1);
    ASSERT_TRUE(app.lights.shown(lamp));

    // Dawn comes at once, but the pool goes out only at the next look, a quarter second on.
    app.set_sky(0.5f, 0.0f);
    app.frames(14);  // 224 ms
    EXPECT_TRUE(app.lights.shown(lamp));
    app.frames(2);
    EXPECT_FALSE(app.lights.shown(lamp));

    // Later looks that change nothing leave the visibility untouched.
    app.init_resource<PoolWrites>();
    app.add_systems(
        eng::Last,
        eng::system("count_pool_writes",
                    [](eng::Query<eng::Entity, eng::With<nightlights::Pool>, eng::Changed<eng::Visibility>> written,
                       eng::ResMut<PoolWrites> writes) { writes->count += written.count(); }));
    app.frames(1);  // the counter's first look sees every pool as new
    app.world().resource_mut<PoolWrites>()->count = 0;
    app.frames(40);
    EXPECT_FALSE(app.lights.shown(lamp));
    EXPECT_EQ(app.world().resource<PoolWrites>()->count, 0u);
}

TEST(NightLightsUpdate, RestsOutsidePlay) {
    NightApp app;
    app.world().resource_mut<eng::NextState<common::AppState>>()->set(common::AppState::Loading);
    app.frames(1);
    app.set_sky(0.5f, 0.0f);
    const eng::Entity lamp = app.lights.lamp(nightlights::kStreetLamp);
    app.frames(20);
    EXPECT_TRUE(app.lights.shown(lamp));  // left as attached
}
