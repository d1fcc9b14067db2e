// The giant donut: a shop sign on a pole and, on top, an iced donut that turns slowly.
#include <cmath>

#include "landmarks/helpers.h"
#include "landmarks/spawn.h"
#include "noise/noise.h"

namespace landmarks {
namespace {

constexpr float kTau = 6.2831855f;
constexpr float kRing = 2.3f;   // the ring's radius
constexpr float kTube = 1.05f;  // the dough's
constexpr int kSprinkles = 140;

// Icing on both flat faces, its edge waving seven times around the ring.
bool iced(float theta, float sin_phi) { return std::abs(sin_phi) > 0.32f + 0.14f * std::sin(7.0f * theta); }

meshgen::MeshBuilder sign_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 grey = linear_colour(0.6f, 0.62f, 0.66f);
    meshgen::add_cylinder(b, {0.0f, 3.5f, 0.0f}, kNoTurn, 0.22f, 0.22f, 4.0f, 10, grey, grey, true);
    meshgen::add_box(b, {0.0f, 2.6f, 0.32f}, {1.9f, 0.75f, 0.08f}, kNoTurn, linear_colour(1.0f, 0.93f, 0.97f), 1.0f);
    add_block_text(b, layout_sign_lines({"DONUTS", "FRESH-ISH"}, 3.4f, 1.2f, 0.09f), {0.0f, 2.6f, 0.405f},
                   {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.04f, {linear_colour(0.9f, 0.25f, 0.55f)});
    return b;
}

meshgen::MeshBuilder donut_mesh(std::size_t index) {
    meshgen::MeshBuilder b;
    const glm::vec4 icing = linear_colour(1.0f, 0.5f, 0.74f), dough = linear_colour(0.86f, 0.58f, 0.3f);
    const auto first = static_cast<std::uint32_t>(b.positions.size());
    for (int i = 0; i <= 40; ++i) {
        const float theta = static_cast<float>(i) / 40.0f * kTau;
        for (int j = 0; j <= 20; ++j) {
            const float phi = static_cast<float>(j) / 20.0f * kTau;
            const float ring = kRing + kTube * std::cos(phi);
            b.positions.emplace_back(ring * std::cos(theta), ring * std::sin(theta), kTube * std::sin(phi));
            b.normals.emplace_back(std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta), std::sin(phi));
            b.colours.push_back(iced(theta, std::sin(phi)) ? icing : dough);
        }
    }
    for (std::uint32_t i = 0; i < 40; ++i)
        for (std::uint32_t j = 0; j < 20; ++j) {
            const std::uint32_t a = first + i * 21 + j, c = a + 21;
            b.indices.insert(b.indices.end(), {a, c, c + 1, a, c + 1, a + 1});
        }
    const std::array<glm::vec4, 6> colours{linear_colour(1.0f, 0.95f, 0.3f), linear_colour(0.3f, 0.8f, 1.0f),
                                           linear_colour(0.4f, 0.9f, 0.4f),  linear_colour(1.0f, 1.0f, 1.0f),
                                           linear_colour(0.7f, 0.4f, 1.0f),  linear_colour(1.0f, 0.4f, 0.3f)};
    for (const Sprinkle& s : donut_sprinkles(index)) {
        const glm::quat turn = glm::quat_cast(glm::mat3(s.along, s.normal, glm::cross(s.along, s.normal)));
        meshgen::add_box(b, s.centre, {0.12f, 0.035f, 0.035f}, turn, colours[s.colour], 1.0f);
    }
    return b;
}

}  // namespace

std::vector<Sprinkle> donut_sprinkles(std::size_t index) {
    SplitMix64 rng{(static_cast<std::uint64_t>(index) + 77u) ^ 0x9E3779B97F4A7C15ull};
    std::vector<Sprinkle> out;
    out.reserve(kSprinkles);
    for (int k = 0; k < kSprinkles; ++k) {
        // Only on the icing, clear of its wavy edge.
        float u = rng.next_unit() * kTau, v = rng.next_unit() * kTau;
        while (std::abs(std::sin(v)) < 0.5f || std::abs(std::sin(v)) <= 0.32f + 0.14f * std::sin(7.0f * u)) {
            u = rng.next_unit() * kTau;
            v = rng.next_unit() * kTau;
        }
        const float lift = kTube + 0.025f;
        const glm::vec3 n{std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)};
        const glm::vec3 centre{(kRing + lift * std::cos(v)) * std::cos(u), (kRing + lift * std::cos(v)) * std::sin(u),
                               lift * std::sin(v)};
        // A tangent at right angles to n, then a random turn about n.
        const float s = n.z >= 0.0f ? 1.0f : -1.0f;
        const float a = -1.0f / (s + n.z);
        const float bxy = n.x * n.y * a;
        const glm::vec3 t{bxy, s + n.y * n.y * a, -n.y};
        const float w = rng.next_unit() * kTau;
        const glm::vec3 along = glm::angleAxis(w, n) * t;
        const auto colour = static_cast<std::uint8_t>(rng.next_u64() % 6);
        out.push_back(Sprinkle{centre, along, n, colour});
    }
    return out;
}

void spawn_donut(SpawnRun& run, const LandmarkSite& site, std::size_t index) {
    spawn_landmark_body(run, "Giant Donut sign", run.meshes.add(meshgen::finish_mesh(sign_mesh())), run.white, site,
                        {eng::ColliderPart{{0.0f, 3.5f, 0.0f}, kNoTurn, eng::Collider::cylinder(0.25f, 8.0f)},
                         eng::ColliderPart{{0.0f, 2.6f, 0.32f}, kNoTurn, eng::Collider::cuboid(3.8f, 1.5f, 0.16f)}});

    // Steps of 0.628 rad rather than a tenth of a turn each: the ring of balls is not quite closed.
    std::vector<eng::ColliderPart> balls;
    for (int k = 0; k < 10; ++k) {
        const float a = 0.628f * static_cast<float>(k);
        balls.push_back(eng::ColliderPart{{kRing * std::cos(a), kRing * std::sin(a), 0.0f}, kNoTurn,
                                          eng::Collider::sphere(1.05f)});
    }
    run.commands.spawn(eng::Name{"The Giant Donut"},
                       eng::Mesh3d{run.meshes.add(meshgen::finish_mesh(donut_mesh(index)))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{run.white},
                       eng::Transform{site.position + glm::vec3(0.0f, 10.4f, 0.0f), site_rotation(site.yaw)},
                       eng::RigidBody::Kinematic, eng::AngularVelocity{{0.0f, 0.6f, 0.0f}},
                       eng::Collider::compound(std::move(balls)), eng::CollisionLayers{});
}

}  // namespace landmarks
