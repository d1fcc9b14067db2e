// Particles on screen: a burst over the floor, and a sedan driven into a wall, whose sparks
// and debris fly, bounce on the ground and are gone a few seconds later. The pictures are kept
// as effects_*.png in the test's working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstddef>
#include <vector>

#include "common/common.h"
#include "effects/effects.h"
#include "effects/marks.h"
#include "engine/kind.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "support/colour.h"
#include "support/crash_scene.h"
#include "support/gl.h"
#include "support/picture.h"
#include "terrain/terrain.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"
#include "worldgen/worldgen.h"

namespace {

using common::FxKind;
using effects::Particle;
using test::Picture;
using namespace test::crash;

// The crash scene with particles, bouncing on a flat island at the floor's height.
void with_effects(eng::App& app) {
    worldgen::IslandLayout ground;
    ground.grid_width = 2;
    ground.grid_rows = 2;
    ground.heights.assign(4, kFloorY);
    app.insert_resource(std::move(ground));
    app.add_message<common::Shake>().add_message<terrain::DeformTerrain>();
    app.add_plugins(effects::EffectsPlugin{});
}

// Live particles wearing one of `kind`'s looks.
std::vector<std::pair<Particle, glm::vec3>> particles_of(Scene& scene, FxKind kind) {
    const auto& looks = scene.world().resource<effects::FxAssets>()->materials[eng::code_of(kind)];
    std::vector<std::pair<Particle, glm::vec3>> out;
    scene.world()
        .query<const Particle&, const eng::Transform&, const eng::MeshMaterial3d<eng::StandardMaterial>&>()
        .each([&](const Particle& p, const eng::Transform& t, const eng::MeshMaterial3d<eng::StandardMaterial>& m) {
            if (std::find(looks.begin(), looks.end(), m.material) != looks.end()) out.emplace_back(p, t.translation);
        });
    return out;
}

// Pixels that glow a warm white: the sparks, never the grey floor and wall, the blue sky or the
// paint's highlights, which are white through and through.
std::size_t glowing(const Picture& p) {
    std::size_t n = 0;
    for (int y = 0; y < int(p.shot.height); ++y)
        for (int x = 0; x < int(p.shot.width); ++x) {
            const glm::vec3 c = p.at(x, y);
            n += c.r > 0.95f && c.g > 0.9f && c.b < c.r - 0.05f;
        }
    return n;
}

}  // namespace

TEST(EffectsBurstGl, ABurstOfSparksConfettiAndSmokeShowsAndClears) {
    ASSERT_TRUE(test::has_gl());
    Scene scene(with_effects);
    const Entity cam = scene.camera();
    const glm::vec3 centre(0.0f, kFloorY + 2.0f, -8.0f);
    scene.aim(cam, glm::vec3(0.0f, kFloorY + 2.5f, 0.0f), centre);
    const eng::Screenshot before = scene.picture(cam, "effects_burst_a_before.png");

    auto& requests = *scene.world().resource_mut<eng::Messages<common::SpawnFx>>();
    requests.write(common::SpawnFx{centre, {}, 60, 1.0f, FxKind::Sparks});
    requests.write(common::SpawnFx{centre, {}, 80, 1.0f, FxKind::Confetti});
    requests.write(common::SpawnFx{centre, {}, 12, 1.0f, FxKind::Smoke});
    scene.seconds(0.1f);
    const eng::Screenshot burst = scene.picture(cam, "effects_burst_b_flying.png");
    const Picture a{before}, b{burst};
    const glm::vec2 seen = scene.on_screen(cam, centre);
    ASSERT_TRUE(b.inside(seen));
    EXPECT_GT(changed_near(a, b, seen, 120), 400u) << "the burst covers the spot";
    EXPECT_GT(glowing(b), 50u) << "hot sparks";
    EXPECT_LT(glowing(a), 5u);
    // Confetti in at least four of its six colours: red, yellow, green, blue, purple, orange.
    const float confetti_hues[6] = {354.0f, 55.0f, 151.0f, 221.0f, 291.0f, 34.0f};
    int seen_hues = 0;
    for (float want : confetti_hues) {
        int n = 0;
        for (int y = 0; y < int(b.shot.height); ++y)
            for (int x = 0; x < int(b.shot.width); ++x)
                if (const std::optional<float> h = test::hue(b.at(x, y), 0.6f)) {
                    const float d = std::abs(*h - want);
                    n += std::min(d, 360.0f - d) < 10.0f;
                }
        seen_hues += n > 3;
    }
    EXPECT_GE(seen_hues, 4);

    scene.seconds(4.0f);
    EXPECT_EQ(scene.world().query<const Particle&>().count(), 0u);
    const eng::Screenshot after = scene.picture(cam, "effects_burst_c_gone.png");
    EXPECT_LT(changed_near(a, Picture{after}, seen, 120), 20u) << "nothing left where it burst";
}

TEST(EffectsCrashSceneGl, SparksAndDebrisFlyBounceAndFade) {
    ASSERT_TRUE(test::has_gl());
    Scene scene(with_effects);
    const Entity car = scene.spawn(standing(VehicleKind::BeigeSedan, 0.0f));
    const Entity cam = scene.camera();
    scene.seconds(1.0f);  // settle on the springs
    scene.world().get_mut<vehicles::VehicleInput>(car)->throttle = 1.0f;
    scene.world().get_mut<eng::LinearVelocity>(car)->value = {0.0f, 0.0f, -15.0f};
    // From beside the wall's end, looking along its face.
    scene.aim(cam, glm::vec3(-8.0f, kFloorY + 2.5f, kWallZ + 7.0f), glm::vec3(0.0f, kFloorY + 0.6f, kWallZ + 1.0f));

    int frames = 0;
    while (particles_of(scene, FxKind::Sparks).empty() && frames++ < 3 * kHz) scene.update();
    ASSERT_FALSE(particles_of(scene, FxKind::Sparks).empty()) << "the crash threw sparks";
    scene.world().get_mut<vehicles::VehicleInput>(car)->throttle = 0.0f;
    for (int i = 0; i < 4; ++i) scene.update();
    const eng::Screenshot flying = scene.picture(cam, "effects_crash_a_sparks.png");
    const std::size_t chunks = particles_of(scene, FxKind::Debris).size();
    EXPECT_GT(chunks, 3u) << "and debris";

    // Chunks come down on the floor and bounce back up, off it.
    int bounced = 0;
    for (int i = 0; i < kHz; ++i) {
        scene.update();
        for (const auto& [p, at] : particles_of(scene, FxKind::Debris))
            bounced += at.y < kFloorY + 0.05f && p.vel.y > 0.0f;
    }
    EXPECT_GT(bounced, 0);
    for (const auto& [p, at] : particles_of(scene, FxKind::Debris)) EXPECT_GT(at.y, kFloorY) << "none fell through";
    const eng::Screenshot landed = scene.picture(cam, "effects_crash_b_debris.png");

    scene.seconds(3.5f);
    EXPECT_TRUE(particles_of(scene, FxKind::Sparks).empty());
    EXPECT_TRUE(particles_of(scene, FxKind::Debris).empty());
    const eng::Screenshot faded = scene.picture(cam, "effects_crash_c_faded.png");
    const Picture a{flying}, b{landed}, c{faded};
    EXPECT_GT(glowing(a), 20u) << "the sparks glow";
    EXPECT_LT(glowing(c), 5u) << "and go out";
    const glm::vec2 impact = scene.on_screen(cam, glm::vec3(0.0f, kFloorY + 0.3f, kWallZ + 0.5f));
    ASSERT_TRUE(c.inside(impact));
    EXPECT_GT(changed_near(b, c, impact, 80), 10u) << "debris lay about, then faded";
}

TEST(EffectsSkidMarksGl, SlidingWheelsLeaveDarkMarksOnTheRoad) {
    ASSERT_TRUE(test::has_gl());
    Scene scene(with_effects);
    // An asphalt road along z, lighter than the marks, a little above the floor.
    eng::StandardMaterial asphalt;
    asphalt.base_color = eng::srgb_to_linear(glm::vec4(0.42f, 0.42f, 0.44f, 1.0f));
    asphalt.perceptual_roughness = 0.95f;
    auto& meshes = *scene.world().resource_mut<eng::Assets<eng::Mesh>>();
    scene.world().spawn(
        eng::Mesh3d{meshes.add(eng::Mesh::plane({7, 40}))},
        eng::MeshMaterial3d<eng::StandardMaterial>{scene.world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(asphalt)},
        eng::Transform::from_xyz(0, kFloorY + 0.01f, 0), eng::Visibility{});
    // The player's car as the marks see it: two sliding wheels 1.6 m apart, driving towards -z.
    vehicles::Vehicle car;
    car.forward_speed = 12.0f;
    for (const float x : {-0.8f, 0.8f}) {
        vehicles::WheelState w;
        w.contact_point = {x, kFloorY + 0.01f, 6.0f};
        w.slip = 0.6f;
        w.grounded = true;
        w.radius = 0.4f;
        car.wheels.push_back(w);
    }
    const Entity driven = scene.world().spawn(std::move(car));
    player::PlayerState state;
    state.vehicle = driven;
    scene.world().insert_resource(std::move(state));
    const Entity cam = scene.camera();
    scene.aim(cam, glm::vec3(0.0f, kFloorY + 16.0f, 2.0f), glm::vec3(0.0f, kFloorY, -0.5f));
    const eng::Screenshot before = scene.picture(cam, "effects_skid_a_road.png");

    for (int f = 0; f < 24; ++f) {
        for (vehicles::WheelState& w : scene.world().get_mut<vehicles::Vehicle>(driven)->wheels) w.contact_point.z -= 0.5f;
        scene.update();
    }
    EXPECT_GE(scene.world().resource<effects::SkidMarkBuffer>()->quads.size(), 40u);
    const eng::Screenshot after = scene.picture(cam, "effects_skid_b_marks.png");
    const Picture a{before}, b{after};

    // Along each wheel's line the road turns darker; between them and beside the road it stays.
    const auto luma = [](const Picture& p, glm::vec2 at) {
        const glm::vec3 c = p.at(int(at.x), int(at.y));
        return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    };
    int darker = 0, samples = 0;
    for (float z = -3.0f; z <= 3.0f; z += 1.0f)
        for (const float x : {-0.8f, 0.8f}) {
            const glm::vec2 at = scene.on_screen(cam, glm::vec3(x, kFloorY + 0.05f, z));
            ASSERT_TRUE(b.inside(at));
            ++samples;
            darker += luma(b, at) < luma(a, at) - 0.03f;
        }
    EXPECT_EQ(darker, samples) << "a mark all along both lines";
    for (float z = -3.0f; z <= 3.0f; z += 1.0f) {
        const glm::vec2 mid = scene.on_screen(cam, glm::vec3(0.0f, kFloorY + 0.05f, z));
        EXPECT_NEAR(luma(b, mid), luma(a, mid), 0.02f) << "between the wheels, z " << z;
    }
    // The newest stretch, nearest the car, is the darkest.
    const float newest = luma(b, scene.on_screen(cam, glm::vec3(0.8f, kFloorY + 0.05f, -5.0f)));
    const float oldest = luma(b, scene.on_screen(cam, glm::vec3(0.8f, kFloorY + 0.05f, 5.0f)));
    EXPECT_LT(newest, oldest);
}
