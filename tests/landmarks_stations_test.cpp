// The human cannon and the zipline stations: the ride points in world space, the cable
// stretched between its ends, and a zipline top that has no bottom after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "landmarks/spawners.h"
#include "support/landmark_spawn.h"
#include "support/near.h"

namespace {

using landmarks::LandmarkKind;
using landmarks::LandmarkSite;

constexpr float kHalfTurn = std::numbers::pi_v<float>;

LandmarkSite station_site(LandmarkKind kind, glm::vec3 at, float yaw = 0.0f) {
    LandmarkSite s;
    s.kind = kind;
    s.position = at;
    s.yaw = yaw;
    return s;
}

using test::expect_near;

struct StationWorld : test::LandmarkSpawnWorld {
    landmarks::MeshSetCache cache;

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const eng::Name& n : app.world().query<const eng::Name&>()) out.push_back(n.text);
        std::sort(out.begin(), out.end());
        return out;
    }
    eng::Entity only(std::string_view name) {
        const std::vector<eng::Entity> out = named(name);
        EXPECT_EQ(out.size(), 1u) << name;
        return out.empty() ? eng::Entity{} : out[0];
    }
};

}  // namespace

TEST(LandmarkStations, RotationOntoYHandlesEveryDirection) {
    for (const glm::vec3 d : {glm::vec3(0, 1, 0), glm::vec3(0, -1, 0), glm::normalize(glm::vec3(0, -0.2724f, -0.9622f)),
                              glm::vec3(1, 0, 0), glm::normalize(glm::vec3(1e-4f, -1.0f, 0.0f)),
                              glm::normalize(glm::vec3(-3, 2, 5))}) {
        const glm::quat q = landmarks::rotation_onto_y(d);
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
        expect_near(q * glm::vec3(0, 1, 0), d, 2e-3f, "onto y");
    }
}

TEST(LandmarkStations, CannonPointsTurnWithTheSite) {
    struct Case {
        glm::vec3 p;
        float yaw;
        glm::vec3 aim, hold, muzzle, mat;
    };
    for (const Case& c : {Case{{0, 0, 0}, 0.0f, {0, 0.644218f, -0.764842f}, {0, 2.08653f, -0.258905f},
                               {0, 3.43939f, -1.86507f}, {0, 1, 3.3f}},
                          Case{{0, 0, 0}, kHalfTurn, {0, 0.644218f, 0.764842f}, {0, 2.08653f, 0.258905f},
                               {0, 3.43939f, 1.86507f}, {0, 1, -3.3f}},
                          Case{{100, 7, -20}, kHalfTurn / 2.0f, {-0.764842f, 0.644218f, 0}, {99.741095f, 9.08653f, -20},
                               {98.13493f, 10.43939f, -20}, {103.3f, 8, -20}}}) {
        const cannon::Cannon k = landmarks::cannon_record(c.p, landmarks::site_rotation(c.yaw));
        expect_near(k.aim, c.aim, 1e-5f, "aim");
        expect_near(k.hold, c.hold, 1e-4f, "hold");
        expect_near(k.muzzle, c.muzzle, 1e-4f, "muzzle");
        expect_near(k.mat, c.mat, 1e-4f, "mat");
        EXPECT_NEAR(glm::length(k.aim), 1.0f, 1e-5f);
        expect_near(k.muzzle - k.hold, 2.1f * k.aim, 1e-4f, "barrel");
        EXPECT_NEAR(std::asin(k.aim.y), 0.7f, 1e-4f);
        EXPECT_EQ(k.cooldown, 0.0f);
    }
}

TEST(LandmarkStations, TheCannonIsAStaticBodyCarryingItsRide) {
    StationWorld w;
    const LandmarkSite s = station_site(LandmarkKind::Cannon, {12, 3, -8}, 0.4f);
    w.spawn([&](eng::Commands& commands, eng::Assets<eng::Mesh>& meshes) {
        landmarks::spawn_cannon(commands, meshes, w.cache, w.white, s);
    });
    const eng::Entity e = w.only("Human Cannon");
    eng::World& world = w.app.world();
    const cannon::Cannon* ride = world.get<cannon::Cannon>(e);
    ASSERT_NE(ride, nullptr);
    expect_near(ride->muzzle, landmarks::cannon_record(s.position, landmarks::site_rotation(s.yaw)).muzzle, 1e-6f,
                "muzzle");
    EXPECT_EQ(world.get<eng::Transform>(e)->translation, s.position);
    EXPECT_EQ(*world.get<eng::RigidBody>(e), eng::RigidBody::Static);
    EXPECT_EQ(world.get<eng::MeshMaterial3d<eng::StandardMaterial>>(e)->material, w.white);
    float volume = 0.0f;
    for (const landmarks::BodyBox& b : landmarks::cannon_boxes()) volume += 8.0f * b.half.x * b.half.y * b.half.z;
    EXPECT_NEAR(world.get<eng::Collider>(e)->volume(), volume, 1e-3f);
    ASSERT_EQ(w.cache.rows.size(), 1u);
    EXPECT_EQ(w.cache.rows[0].first, static_cast<std::uint8_t>(LandmarkKind::Cannon));
}

TEST(LandmarkStations, TheCableRunsBetweenItsEnds) {
    StationWorld w;
    // The planner turns both ends so that their -z points down the line.
    const LandmarkSite top = station_site(LandmarkKind::ZiplineTop, {0, 50, 0}, 0.0f);
    const LandmarkSite bottom = station_site(LandmarkKind::ZiplineBottom, {0, 20, -130}, 0.0f);
    w.spawn([&](eng::Commands& commands, eng::Assets<eng::Mesh>& meshes) {
        EXPECT_TRUE(landmarks::spawn_zipline(commands, meshes, w.cache, w.white, top, &bottom));
    });
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Zipline (bottom)", "Zipline (top)", "Zipline cable"}));
    eng::World& world = w.app.world();

    const eng::Entity cable = w.only("Zipline cable");
    const eng::Transform& t = *world.get<eng::Transform>(cable);
    expect_near(t.translation, {0, 41.6f, -65}, 1e-4f, "cable centre");
    EXPECT_NEAR(t.scale.y, 135.1f, 0.05f);
    EXPECT_NEAR(t.scale.y, std::sqrt(36.8f * 36.8f + 130.0f * 130.0f), 1e-3f);
    EXPECT_EQ(t.scale.x, 1.0f);
    EXPECT_EQ(t.scale.z, 1.0f);
    expect_near(t.rotation * glm::vec3(0, 1, 0), {0, -0.2724f, -0.9622f}, 1e-4f, "cable axis");
    // The mesh's ends, 0.5 m either side of its origin along y, land on the cable's ends.
    expect_near(t.translation + t.rotation * (t.scale * glm::vec3(0, 0.5f, 0)), {0, 23.2f, -130}, 1e-3f, "lower end");
    EXPECT_EQ(world.get<eng::Collider>(cable), nullptr);
    EXPECT_EQ(world.get<eng::RigidBody>(cable), nullptr);

    const eng::Entity up = w.only("Zipline (top)");
    const zipline::Zipline* ride = world.get<zipline::Zipline>(up);
    ASSERT_NE(ride, nullptr);
    expect_near(ride->start, {0, 60, 0}, 1e-5f, "start");
    expect_near(ride->end, {0, 23.2f, -130}, 1e-5f, "end");
    expect_near(ride->boarding, {0, 51.4f, 1.1f}, 1e-5f, "boarding");
    EXPECT_EQ(ride->cooldown, 0.0f);
    EXPECT_EQ(*world.get<eng::RigidBody>(up), eng::RigidBody::Static);

    const eng::Entity down = w.only("Zipline (bottom)");
    EXPECT_EQ(world.get<zipline::Zipline>(down), nullptr);
    EXPECT_EQ(world.get<eng::Transform>(down)->translation, bottom.position);
    EXPECT_EQ(world.get<eng::Transform>(down)->rotation, world.get<eng::Transform>(up)->rotation);
    // The landing pad lies down the line, away from the top.
    const eng::Transform& bt = *world.get<eng::Transform>(down);
    const glm::vec3 pad = bt.translation + bt.rotation * landmarks::zipline_bottom_boxes()[2].centre;
    EXPECT_GT(glm::distance(pad, top.position), glm::distance(bottom.position, top.position));
}

TEST(LandmarkStations, StationsStandOnTheirBoxes) {
    // A ray dropped onto each station meets its platform or pad at the box's top.
    struct Drop {
        std::string name;
        glm::vec3 local;  // x, z in the station's frame; y ignored
        float top;        // the box top above the site
    };
    StationWorld w;
    const LandmarkSite top = station_site(LandmarkKind::ZiplineTop, {5, 40, 5}, 0.3f);
    const LandmarkSite bottom = station_site(LandmarkKind::ZiplineBottom, {40, 12, -90}, 0.3f);
    w.spawn([&](eng::Commands& commands, eng::Assets<eng::Mesh>& meshes) {
        landmarks::spawn_zipline(commands, meshes, w.cache, w.white, top, &bottom);
    });
    for (const Drop& d : {Drop{"Zipline (top)", {0.5f, 0, 0.5f}, 0.45f}, Drop{"Zipline (bottom)", {0, 0, -4.5f}, 1.1f},
                          Drop{"Zipline (top)", {-1.6f, 0, 0}, 10.4f}}) {
        eng::World& world = w.app.world();
        const eng::Entity e = w.only(d.name);
        const eng::Transform& t = *world.get<eng::Transform>(e);
        eng::PhysicsWorld physics;
        eng::BodyDesc body;
        body.kind = eng::RigidBody::Static;
        body.collider = *world.get<eng::Collider>(e);
        body.position = t.translation;
        body.rotation = t.rotation;
        physics.add_body(e, body);
        const glm::vec3 from = t.translation + t.rotation * glm::vec3(d.local.x, 30.0f, d.local.z);
        const auto hit = physics.raycast(from, {0, -1, 0}, 60.0f);
        ASSERT_TRUE(hit) << d.name;
        EXPECT_NEAR(hit->distance, 30.0f - d.top, 5e-3f) << d.name;  // Bullet rounds thin boxes a little
    }
}

TEST(LandmarkStations, AZiplineTopWithoutItsBottomBuildsNothing) {
    const LandmarkSite top = station_site(LandmarkKind::ZiplineTop, {0, 50, 0});
    LandmarkSite billboard = station_site(LandmarkKind::Billboard, {30, 5, 0});
    billboard.lines = {"COWS ARE", "WATCHING"};
    const LandmarkSite cannon = station_site(LandmarkKind::Cannon, {0, 20, -130});
    for (const LandmarkSite* next : std::vector<const LandmarkSite*>{&billboard, &cannon, nullptr}) {
        StationWorld w;
        w.spawn([&](eng::Commands& commands, eng::Assets<eng::Mesh>& meshes) {
            // The walk over the list: the top refuses, the sign after it still stands.
            EXPECT_FALSE(landmarks::spawn_zipline(commands, meshes, w.cache, w.white, top, next));
            if (next == &billboard) landmarks::spawn_billboard(commands, meshes, w.white, billboard, 1);
        });
        const std::vector<std::string> want =
            next == &billboard ? std::vector<std::string>{"Billboard: COWS ARE WATCHING"} : std::vector<std::string>{};
        EXPECT_EQ(w.names(), want);
        EXPECT_TRUE(w.cache.rows.empty());  // not even the zipline's meshes were built
    }
}
