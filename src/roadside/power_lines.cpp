// The power lines: every pole and wire of the island in one mesh on one static body, the
// poles solid, the wires not.
#include "roadside/shared.h"

#include "engine/log.h"
#include "engine/transform.h"

namespace roadside {
namespace {

constexpr float kArmReach = 0.9f;
constexpr float kSideAnchor = 7.55f;
constexpr float kTopAnchor = 8.05f;
constexpr int kWirePieces = 8;

const glm::vec4 kWood = srgb(0.33f, 0.23f, 0.15f);
const glm::vec4 kInsulator = srgb(0.92f, 0.92f, 0.90f);
const glm::vec4 kWire = srgb(0.04f, 0.04f, 0.05f);

glm::vec3 across3(glm::vec2 a) { return {a.x, 0.0f, a.y}; }

void add_wire(meshgen::MeshBuilder& mesh, glm::vec3 a, glm::vec3 b) {
    for (int k = 0; k < kWirePieces; ++k) {
        const glm::vec3 from = wire_point(a, b, static_cast<float>(k) / kWirePieces);
        const glm::vec3 to = wire_point(a, b, static_cast<float>(k + 1) / kWirePieces);
        const float l = glm::length(to - from);
        const float inv = 1.0f / l;
        const glm::vec3 d = inv > 0.0f && std::isfinite(inv) ? (to - from) * inv : glm::vec3{0.0f, 0.0f, 1.0f};
        meshgen::add_box(mesh, (from + to) * 0.5f, {0.022f, 0.022f, l / 2.0f + 0.01f}, turn_onto(d), kWire, 1.0f);
    }
}

}  // namespace

float wire_sag(float span) { return span * 0.012f + 0.35f; }

glm::vec3 wire_point(glm::vec3 a, glm::vec3 b, float t) {
    const float sag = wire_sag(glm::length(b - a));
    return a * (1.0f - t) + b * t - glm::vec3{0.0f, 4.0f * sag * t * (1.0f - t), 0.0f};
}

glm::vec2 pole_across(const PoleRoute& route, std::size_t i) {
    const std::size_t n = route.size();
    if (n == 0) return {-1.0f, 0.0f};
    const glm::vec3 ahead = route[std::min(i + 1, n - 1)];
    const glm::vec3 behind = route[i > 0 ? i - 1 : 0];
    const glm::vec2 u = ground_unit(ahead - behind, {0.0f, 1.0f});
    return {-u.y, u.x};
}

PowerLineShape power_line_shape(const std::vector<PoleRoute>& routes) {
    PowerLineShape shape;
    for (const PoleRoute& route : routes) {
        for (std::size_t i = 0; i < route.size(); ++i) {
            const glm::vec3 f = route[i];
            const glm::vec3 a = across3(pole_across(route, i));
            const glm::vec3 centre = f + glm::vec3{0.0f, 3.9f, 0.0f};
            meshgen::add_cylinder(shape.mesh, centre, kNoTurn, 0.13f, 0.13f, 4.1f, 8, kWood, kWood, true);
            const glm::quat arm = glm::angleAxis(std::atan2(-a.z, a.x), kUp);
            meshgen::add_box(shape.mesh, f + glm::vec3{0.0f, 7.35f, 0.0f}, {1.05f, 0.07f, 0.07f}, arm, kWood, 1.0f);
            for (const float side : {kArmReach, -kArmReach})
                meshgen::add_cylinder(shape.mesh, f + side * a + glm::vec3{0.0f, 7.48f, 0.0f}, kNoTurn, 0.045f,
                                      0.045f, 0.07f, 6, kInsulator, kInsulator, true);
            shape.parts.push_back({centre, kNoTurn, eng::Collider::cylinder(0.15f, 8.2f)});
        }
        for (std::size_t i = 0; i + 1 < route.size(); ++i) {
            const glm::vec3 f0 = route[i], f1 = route[i + 1];
            const glm::vec3 a0 = across3(pole_across(route, i)), a1 = across3(pole_across(route, i + 1));
            const glm::vec3 side_up{0.0f, kSideAnchor, 0.0f}, top_up{0.0f, kTopAnchor, 0.0f};
            add_wire(shape.mesh, f0 - kArmReach * a0 + side_up, f1 - kArmReach * a1 + side_up);
            add_wire(shape.mesh, f0 + top_up, f1 + top_up);
            add_wire(shape.mesh, f0 + kArmReach * a0 + side_up, f1 + kArmReach * a1 + side_up);
            ++shape.spans;
        }
    }
    return shape;
}

void string_power_lines(DressRun& run) {
    const landmarks::LandmarkSites& sites = run.sites;
    const std::vector<PoleRoute> routes =
        roadside_spots(run.layout, [&](float x, float z) { return landmarks::inside_any_site(sites, x, z); });
    run.placed.power_routes = static_cast<std::uint32_t>(routes.size());
    if (!routes.empty()) {
        PowerLineShape shape = power_line_shape(routes);
        run.placed.power_spans = shape.spans;
        run.commands.spawn(eng::Name{"Power lines"}, eng::Mesh3d{run.add(shape.mesh)},
                           eng::MeshMaterial3d<eng::StandardMaterial>{run.sign_material}, eng::Transform{},
                           eng::RigidBody::Static, eng::Collider::compound(std::move(shape.parts)),
                           eng::CollisionLayers{kStructureLayer, 0xFFFFFFFFu});
    }
    eng::log_info("{}", power_line_summary(run.placed));
}

}  // namespace roadside
