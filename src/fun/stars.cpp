// Cartoon stars that circle the player's head for as long as the player lies knocked over.
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>

#include "fun/systems.h"
#include "meshgen/meshgen.h"

namespace fun {
namespace {

constexpr float kPi = 3.14159265f;
constexpr std::array<glm::vec3, 3> kStarPlaces{{{0.45f, 0.0f, 0.0f}, {-0.225f, 0.0f, 0.3897f}, {-0.225f, 0.0f, -0.3897f}}};

// A flat five-pointed star, point up, its yellow front and orange back 4 cm apart.
meshgen::MeshBuilder star_mesh() {
    std::array<glm::vec2, 10> outline;
    for (int k = 0; k < 10; ++k) {
        const float a = (90.0f + 36.0f * float(k)) * kPi / 180.0f;
        const float r = k % 2 == 0 ? 0.12f : 0.05f;
        outline[std::size_t(k)] = {r * std::cos(a), r * std::sin(a)};
    }
    const glm::vec4 front = eng::srgb_to_linear(glm::vec4(1.0f, 0.86f, 0.15f, 1.0f));
    const glm::vec4 back = eng::srgb_to_linear(glm::vec4(1.0f, 0.7f, 0.05f, 1.0f));
    meshgen::MeshBuilder b;
    for (std::size_t k = 0; k < 10; ++k) {
        const glm::vec2 p = outline[k], q = outline[(k + 1) % 10];
        meshgen::add_triangle(b, {0.0f, 0.0f, 0.02f}, {p, 0.02f}, {q, 0.02f}, front);
    }
    for (std::size_t k = 0; k < 10; ++k) {
        const glm::vec2 p = outline[k], q = outline[(k + 1) % 10];
        meshgen::add_triangle(b, {0.0f, 0.0f, -0.02f}, {q, -0.02f}, {p, -0.02f}, back);
    }
    return b;
}

}  // namespace

void dizzy_stars(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                 eng::Query<const characters::Character&, const characters::Ragdoll*> bodies,
                 eng::Query<const eng::GlobalTransform&> placed,
                 eng::Query<eng::Entity, DizzyStars&, eng::Transform&> rings,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<StarAssets> assets,
                 eng::Commands commands) {
    std::optional<glm::vec3> head;
    if (player->body)
        if (const auto found = bodies.get(*player->body); found && std::get<1>(*found))
            if (const eng::GlobalTransform* at = placed.get(std::get<0>(*found).head)) head = at->translation();
    if (!head) {
        rings.each([&](eng::Entity e, DizzyStars&, eng::Transform&) { commands.entity(e).despawn(); });
        return;
    }
    if (rings.count() == 0) {
        if (!assets->mesh) {
            assets->mesh = meshes->add(meshgen::finish_mesh(star_mesh()));
            eng::StandardMaterial m;
            m.base_color = glm::vec4(1.0f);
            m.emissive = glm::vec4(0.8f, 0.6f, 0.05f, 1.0f);
            assets->material = materials->add(m);
        }
        const eng::Entity root =
            commands.spawn(eng::Name{"Dizzy stars"}, eng::Transform::from_translation(*head), eng::Visibility{},
                           DizzyStars{0.0f})
                .id();
        for (const glm::vec3& at : kStarPlaces)
            commands.spawn(eng::Mesh3d{*assets->mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{assets->material},
                           eng::Transform::from_translation(at), eng::ChildOf{root});
    }
    const float dt = time->delta_secs();
    rings.each([&](eng::Entity, DizzyStars& stars, eng::Transform& at) {
        stars.time += dt;
        const float t = stars.time;
        at.translation = *head + glm::vec3(0.0f, 0.45f + 0.05f * std::sin(3.0f * t), 0.0f);
        at.rotation = glm::angleAxis(4.0f * t, glm::vec3(0.0f, 1.0f, 0.0f)) *
                      glm::angleAxis(0.25f * std::sin(2.0f * t), glm::vec3(0.0f, 0.0f, 1.0f));
    });
}

}  // namespace fun
