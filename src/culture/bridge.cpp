// The floating bridge of a Caribbean village by the water: 96 m of pontoons under
// eleven arches of coloured bulbs.
#include <array>
#include <cmath>
#include <optional>

#include "culture/paint.h"
#include "culture/pass.h"
#include "worldgen/queries.h"

namespace culture::pass {
namespace {

constexpr float kWaterBelow = -1.5f;

struct Shore {
    glm::vec2 d;
    float r;
};

// The nearest water along 32 directions, sampled every 4 m from half the radius out.
std::optional<Shore> find_water(const worldgen::IslandLayout& source, const worldgen::Town& town) {
    std::optional<Shore> best;
    for (int i = 0; i < 32; ++i) {
        const float a = static_cast<float>(i) * kTau / 32.0f;
        const glm::vec2 d{std::cos(a), std::sin(a)};
        for (int k = 0;; ++k) {
            const float r = 0.5f * town.radius + 4.0f * static_cast<float>(k);
            if (!(r < town.radius + 450.0f)) break;
            const glm::vec2 p = town.centre + r * d;
            if (worldgen::height_at(source, p.x, p.y) < kWaterBelow) {
                if (!best || r < best->r) best = Shore{d, r};
                break;
            }
        }
    }
    return best;
}

}  // namespace

bool add_floating_bridge(Run& run, std::size_t t) {
    const worldgen::Town& town = run.world.towns[t];
    const worldgen::IslandLayout& source = run.source(t);
    const std::optional<Shore> shore = find_water(source, town);
    if (!shore) return false;

    const glm::vec4 pontoon = srgb(0.25f, 0.26f, 0.3f), deck = srgb(0.62f, 0.45f, 0.3f);
    const glm::vec4 rail = srgb(0.94f, 0.94f, 0.92f);
    const std::array<glm::vec4, 4> bulb_colours{srgb(1.0f, 0.25f, 0.3f), srgb(1.0f, 0.85f, 0.25f), srgb(0.3f, 0.6f, 1.0f),
                                                srgb(0.4f, 1.0f, 0.5f)};
    const glm::vec2 d = shore->d;
    const glm::vec2 start = town.centre + (shore->r - 10.0f) * d;
    const float h0 = std::max(worldgen::height_at(source, start.x, start.y), 0.3f);
    const glm::vec2 n{-d.y, d.x};
    const glm::quat turn = about_y(std::atan2(-d.x, -d.y));

    meshgen::MeshBuilder bridge;
    std::vector<eng::ColliderPart> parts;
    auto solid = [&](glm::vec3 at, glm::vec3 half) {
        parts.push_back(eng::ColliderPart{at, turn, eng::Collider::cuboid(2.0f * half.x, 2.0f * half.y, 2.0f * half.z)});
    };
    for (int ti = 0; ti <= 92; ti += 4) {
        const float t_m = static_cast<float>(ti);
        const glm::vec2 c = start + (t_m + 2.0f) * d;
        const float y = ti < 10 ? (h0 + 0.2f) + (t_m / 10.0f) * (0.35f - (h0 + 0.2f)) : 0.35f;
        meshgen::add_box(bridge, {c.x, y, c.y}, {2.5f, 0.08f, 2.05f}, turn, deck, 1.0f);
        if (ti >= 10) meshgen::add_box(bridge, {c.x, y - 0.4f, c.y}, {2.3f, 0.32f, 1.8f}, turn, pontoon, 1.0f);
        solid({c.x, y, c.y}, {2.5f, 0.1f, 2.05f});
        for (const float s : {-1.0f, 1.0f}) {
            const glm::vec2 e = c + 2.45f * s * n;
            meshgen::add_box(bridge, {e.x, y + 0.55f, e.y}, {0.04f, 0.04f, 2.0f}, turn, rail, 1.0f);
            meshgen::add_box(bridge, {e.x, y + 0.28f, e.y}, {0.04f, 0.28f, 0.04f}, turn, rail, 1.0f);
            solid({e.x, y + 0.4f, e.y}, {0.075f, 0.4f, 2.0f});
        }
    }
    std::array<meshgen::MeshBuilder, 4> bulbs;
    for (int ti = 12; ti <= 92; ti += 8) {
        const glm::vec2 c = start + (static_cast<float>(ti) + 2.0f) * d;
        for (const float s : {-1.0f, 1.0f}) {
            const glm::vec2 pole = c + 2.5f * s * n;
            meshgen::add_box(bridge, {pole.x, 2.15f, pole.y}, {0.06f, 1.8f, 0.06f}, kNoTurn, rail, 1.0f);
        }
        for (int j = 0; j <= 12; ++j) {
            const float b = static_cast<float>(j) * kPi / 12.0f;
            const glm::vec2 at = c + 2.5f * std::cos(b) * n;
            meshgen::add_ellipsoid(bulbs[static_cast<std::size_t>((j + ti / 8) % 4)], {at.x, 3.95f + 0.9f * std::sin(b), at.y},
                                   glm::vec3(0.09f), 3, 5, glm::vec4(1.0f), glm::vec4(1.0f), 0.0f, 0);
        }
    }

    run.commands.spawn(eng::Name{"Reina Emma Dorvel (floating bridge)"},
                       eng::Mesh3d{run.meshes.add(meshgen::finish_mesh(bridge))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{run.assets.prop_material}, eng::Transform{},
                       eng::RigidBody::Static, eng::Collider::compound(std::move(parts)),
                       eng::CollisionLayers{1, 0xFFFFFFFFu});
    for (std::size_t i = 0; i < bulbs.size(); ++i) {
        eng::StandardMaterial glow;
        glow.base_color = bulb_colours[i];
        glow.emissive = glm::vec4(7.0f * glm::vec3(bulb_colours[i]), 1.0f);
        run.commands.spawn(eng::Name{"Bridge bulbs"}, eng::Mesh3d{run.meshes.add(meshgen::finish_mesh(bulbs[i]))},
                           eng::MeshMaterial3d<eng::StandardMaterial>{run.materials.add(glow)}, eng::Transform{},
                           eng::NotShadowCaster{});
    }
    return true;
}

}  // namespace culture::pass
