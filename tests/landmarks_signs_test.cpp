// Billboards and welcome signs from their sites: names, the fitted lettering, colours that
// follow the site's index, the flowers, and bodies that stand where the boards do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "landmarks/spawners.h"
#include "support/landmark_spawn.h"

namespace {

using landmarks::LandmarkKind;
using landmarks::LandmarkSite;

LandmarkSite signed_site(LandmarkKind kind, std::vector<std::string> lines, glm::vec3 at = {0, 0, 0}, float yaw = 0.0f) {
    LandmarkSite s;
    s.kind = kind;
    s.lines = std::move(lines);
    s.position = at;
    s.yaw = yaw;
    return s;
}

bool has_colour(const meshgen::MeshBuilder& b, glm::vec4 c) {
    return std::any_of(b.colours.begin(), b.colours.end(),
                       [&](glm::vec4 v) { return glm::all(glm::lessThan(glm::abs(v - c), glm::vec4(1e-6f))); });
}

// A world with mesh and material stores, a white material, and one spawning frame.
using SpawnWorld = test::LandmarkSpawnWorld;

// The body a spawned entity would be, in a physics world of its own.
eng::PhysicsWorld physics_of(eng::World& w, eng::Entity e) {
    eng::PhysicsWorld physics;
    const eng::Transform& t = *w.get<eng::Transform>(e);
    eng::BodyDesc body;
    body.kind = *w.get<eng::RigidBody>(e);
    body.collider = *w.get<eng::Collider>(e);
    body.position = t.translation;
    body.rotation = t.rotation;
    body.layers = *w.get<eng::CollisionLayers>(e);
    physics.add_body(e, body);
    return physics;
}

}  // namespace

TEST(LandmarkSigns, BillboardFacesCycleThePaletteByIndex) {
    struct Case {
        std::size_t index;
        glm::vec3 srgb;
    };
    for (const Case& c : {Case{0, {1.0f, 0.85f, 0.3f}}, Case{6, {1.0f, 0.85f, 0.3f}}, Case{7, {0.55f, 0.85f, 1.0f}},
                          Case{5, {1.0f, 0.7f, 0.45f}}}) {
        const glm::vec4 face = eng::srgb_to_linear(glm::vec4(c.srgb, 1.0f));
        EXPECT_EQ(landmarks::billboard_face_colour(c.index), face) << c.index;
        const meshgen::MeshBuilder mesh =
            landmarks::billboard_mesh(signed_site(LandmarkKind::Billboard, {"COWS ARE", "WATCHING"}), c.index);
        EXPECT_TRUE(has_colour(mesh, face)) << c.index;
        // The neighbouring palette colour is nowhere on this board.
        EXPECT_FALSE(has_colour(mesh, landmarks::billboard_face_colour(c.index + 1))) << c.index;
    }
}

TEST(LandmarkSigns, LetteringFitsEachBoard) {
    // Two eight-letter lines would take 0.1511 m cells, 2.493 m together: too tall for the
    // billboard's 2.4 m, so both shrink.
    const auto board = landmarks::billboard_lettering({"COWS ARE", "WATCHING"});
    ASSERT_EQ(board.size(), 2u);
    const float fitted = 7.1f / 47.0f * 2.4f / (16.5f * 7.1f / 47.0f);
    for (const landmarks::SignLine& line : board) EXPECT_NEAR(line.cell_size, fitted, 1e-6f);
    EXPECT_NEAR(board[0].cell_size, 0.1455f, 5e-5f);

    // The welcome sign's town name is set larger after the fit, whatever the fit gave it.
    struct Case {
        std::vector<std::string> lines;
        std::vector<float> cells;
    };
    const float name9 = 4.7f / 53.0f;
    for (const Case& c : {Case{{"WELCOME TO", "BRAMBLEBY", "MIND THE GEESE"}, {0.05f, name9, 0.05f}},
                          Case{{"HI", "BRAMBLEBY"}, {0.05f, name9}},
                          Case{{"WELCOME TO", "X"}, {0.05f, 0.095f}},
                          Case{{"WELCOME, EVENTUALLY, TO THE TOWN"}, {4.7f / 191.0f}}}) {
        const auto lines = landmarks::welcome_lettering(c.lines);
        ASSERT_EQ(lines.size(), c.cells.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NEAR(lines[i].cell_size, c.cells[i], 1e-6f) << c.lines[0];
    }
    EXPECT_NEAR(name9, 0.0887f, 5e-5f);
}

TEST(LandmarkSigns, TheNameLineIsTheRedOne) {
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4(0.72f, 0.2f, 0.14f, 1.0f));
    const glm::vec4 green = eng::srgb_to_linear(glm::vec4(0.12f, 0.36f, 0.22f, 1.0f));
    const auto one = landmarks::welcome_sign_mesh(signed_site(LandmarkKind::Welcome, {"BRAMBLEBY"}), 0);
    const auto three = landmarks::welcome_sign_mesh(signed_site(LandmarkKind::Welcome, {"WELCOME TO", "BRAMBLEBY", "HI"}), 0);
    EXPECT_TRUE(has_colour(one, green));
    EXPECT_FALSE(has_colour(one, red));
    EXPECT_TRUE(has_colour(three, red));
}

TEST(LandmarkSigns, FlowersLineThePlanterAndFollowTheIndex) {
    const std::vector<glm::vec4> palette = {
        eng::srgb_to_linear(glm::vec4(1.0f, 0.4f, 0.6f, 1.0f)), eng::srgb_to_linear(glm::vec4(1.0f, 0.9f, 0.3f, 1.0f)),
        eng::srgb_to_linear(glm::vec4(0.6f, 0.5f, 1.0f, 1.0f)), eng::srgb_to_linear(glm::vec4(1.0f, 1.0f, 1.0f, 1.0f)),
        eng::srgb_to_linear(glm::vec4(1.0f, 0.5f, 0.2f, 1.0f))};
    for (const std::size_t index : {0u, 3u, 41u}) {
        const auto flowers = landmarks::welcome_flowers(index);
        ASSERT_EQ(flowers.size(), 9u);
        for (std::size_t k = 0; k < flowers.size(); ++k) {
            const glm::vec3 c = flowers[k].centre;
            EXPECT_NEAR(c.x, -1.7f + 0.42f * static_cast<float>(k), 0.08f + 1e-5f);
            EXPECT_GE(c.y, 0.58f);
            EXPECT_LT(c.y, 0.70f);
            EXPECT_GE(c.z, 0.38f);
            EXPECT_LT(c.z, 0.62f);
            EXPECT_NE(std::find(palette.begin(), palette.end(), flowers[k].colour), palette.end());
        }
        EXPECT_GE(flowers[8].centre.x, 1.58f);
        EXPECT_LE(flowers[8].centre.x, 1.74f);
    }
    const auto a = landmarks::welcome_flowers(3), again = landmarks::welcome_flowers(3), b = landmarks::welcome_flowers(4);
    EXPECT_EQ(a[0].centre, again[0].centre);
    EXPECT_NE(a[0].centre, b[0].centre);
}

TEST(LandmarkSigns, SpawnedSignsAreNamedStaticBodiesOnTheirSites) {
    struct Case {
        LandmarkSite site;
        std::string name;
    };
    const std::vector<Case> cases = {
        {signed_site(LandmarkKind::Billboard, {"COWS ARE", "WATCHING"}, {10, 2, -5}, 0.7f), "Billboard: COWS ARE WATCHING"},
        {signed_site(LandmarkKind::Welcome, {"WELCOME TO", "BRAMBLEBY", "MIND THE GEESE"}, {-40, 3, 8}, 2.0f),
         "Welcome sign: BRAMBLEBY"},
        {signed_site(LandmarkKind::Welcome, {"BRAMBLEBY"}, {0, 1, 0}, 0.0f), "Welcome sign: "},
    };
    for (const Case& c : cases) {
        SpawnWorld w;
        w.spawn([&](eng::Commands& commands, eng::Assets<eng::Mesh>& meshes) {
            if (c.site.kind == LandmarkKind::Billboard)
                landmarks::spawn_billboard(commands, meshes, w.white, c.site, 3);
            else
                landmarks::spawn_welcome_sign(commands, meshes, w.white, c.site, 3);
        });
        const auto found = w.named(c.name);
        ASSERT_EQ(found.size(), 1u) << c.name;
        eng::World& world = w.app.world();
        const eng::Entity e = found[0];
        const eng::Transform& t = *world.get<eng::Transform>(e);
        EXPECT_EQ(t.translation, c.site.position);
        EXPECT_NEAR(glm::dot(t.rotation * glm::vec3(0, 0, 1), glm::vec3(std::sin(c.site.yaw), 0, std::cos(c.site.yaw))),
                    1.0f, 1e-6f);
        EXPECT_EQ(*world.get<eng::RigidBody>(e), eng::RigidBody::Static);
        EXPECT_EQ(world.get<eng::CollisionLayers>(e)->memberships, 1u);
        EXPECT_EQ(world.get<eng::CollisionLayers>(e)->filters, 0xFFFFFFFFu);
        EXPECT_EQ(world.get<eng::MeshMaterial3d<eng::StandardMaterial>>(e)->material, w.white);
        EXPECT_NE(world.resource<eng::Assets<eng::Mesh>>()->get(world.get<eng::Mesh3d>(e)->mesh), nullptr);
        EXPECT_EQ(world.get<eng::Collider>(e)->kind(), eng::ColliderKind::Compound);
    }
}

TEST(LandmarkSigns, RaysMeetThePostsAndBoardsAndPassBetween) {
    // Level rays toward the sign's face along -z of the site frame, at (x, y) in that frame.
    struct Ray {
        LandmarkKind kind;
        float x, y;
        std::optional<float> face_z;  // where it strikes, in the site frame; none: it passes
    };
    const glm::vec3 at{30.0f, 5.0f, -12.0f};
    const float yaw = 1.1f;
    const glm::quat q = landmarks::site_rotation(yaw);
    for (const Ray& r : {Ray{LandmarkKind::Billboard, 0.0f, 4.6f, 0.15f}, Ray{LandmarkKind::Billboard, 2.6f, 1.0f, -0.15f},
                         Ray{LandmarkKind::Billboard, 0.0f, 1.5f, std::nullopt},
                         Ray{LandmarkKind::Billboard, 4.3f, 4.6f, std::nullopt},
                         Ray{LandmarkKind::Welcome, 0.0f, 2.0f, 0.12f}, Ray{LandmarkKind::Welcome, -2.1f, 0.2f, -0.08f},
                         Ray{LandmarkKind::Welcome, 0.0f, 0.4f, std::nullopt}}) {
        SpawnWorld w;
        const LandmarkSite s = signed_site(r.kind, {"WELCOME TO", "BRAMBLEBY"}, at, yaw);
        w.spawn([&](eng::Commands& commands, eng::Assets<eng::Mesh>& meshes) {
            if (r.kind == LandmarkKind::Billboard)
                landmarks::spawn_billboard(commands, meshes, w.white, s, 0);
            else
                landmarks::spawn_welcome_sign(commands, meshes, w.white, s, 0);
        });
        const auto found = w.named(r.kind == LandmarkKind::Billboard ? "Billboard: WELCOME TO BRAMBLEBY"
                                                                      : "Welcome sign: BRAMBLEBY");
        ASSERT_EQ(found.size(), 1u);
        const eng::PhysicsWorld physics = physics_of(w.app.world(), found[0]);
        const glm::vec3 from = at + q * glm::vec3(r.x, r.y, 10.0f);
        const auto hit = physics.raycast(from, q * glm::vec3(0, 0, -1), 20.0f);
        ASSERT_EQ(hit.has_value(), r.face_z.has_value()) << r.x << ", " << r.y;
        if (hit) {
            EXPECT_NEAR(hit->distance, 10.0f - *r.face_z, 1e-3f) << r.x << ", " << r.y;
        }
    }
}
