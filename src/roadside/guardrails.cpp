// Guardrails along the embankments: a run of rail feet becomes one mesh in world
// coordinates and one compound collider of a box per span.
#include "roadside/shared.h"

#include "engine/transform.h"

namespace roadside {
namespace {

constexpr float kParallel = 0.99999976f;

const glm::vec4 kRail = srgb(0.72f, 0.74f, 0.76f);
const glm::vec4 kPost = srgb(0.45f, 0.46f, 0.48f);

}  // namespace

glm::quat turn_onto(glm::vec3 d) {
    const float along = d.z;
    if (along > kParallel) return kNoTurn;
    if (along < -kParallel) return glm::quat(0.0f, 0.0f, 1.0f, 0.0f);
    const glm::vec3 axis = glm::cross(glm::vec3{0.0f, 0.0f, 1.0f}, d);
    return glm::normalize(glm::quat(1.0f + along, axis.x, axis.y, axis.z));
}

GuardrailShape guardrail_shape(const std::vector<glm::vec3>& run) {
    GuardrailShape shape;
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        const glm::vec3 a = run[i], b = run[i + 1];
        const float length = glm::length(b - a);
        const float inv = 1.0f / length;
        const glm::vec3 d = inv > 0.0f && std::isfinite(inv) ? (b - a) * inv : glm::vec3{0.0f, 0.0f, 1.0f};
        const glm::quat turn = turn_onto(d);
        const glm::vec3 centre = (a + b) * 0.5f + glm::vec3{0.0f, 0.62f, 0.0f};
        meshgen::add_box(shape.mesh, centre, {0.05f, 0.16f, length / 2.0f + 0.05f}, turn, kRail, 1.0f);
        shape.parts.push_back({centre, turn, eng::Collider::cuboid(0.2f, 0.62f, length + 0.1f)});
    }
    for (const glm::vec3& q : run)
        meshgen::add_box(shape.mesh, q + glm::vec3{0.0f, 0.38f, 0.0f}, {0.06f, 0.4f, 0.06f}, kNoTurn, kPost, 1.0f);
    return shape;
}

void build_guardrail(const eng::Handle<eng::StandardMaterial>& material, eng::Commands& commands,
                     eng::Assets<eng::Mesh>& meshes, std::vector<glm::vec3>& run, std::uint32_t& counter) {
    if (run.size() >= 3) {
        GuardrailShape shape = guardrail_shape(run);
        commands.spawn(eng::Name{"Guardrail"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(shape.mesh))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::Transform{},
                       eng::RigidBody::Static, eng::Collider::compound(std::move(shape.parts)),
                       eng::CollisionLayers{kStructureLayer, 0xFFFFFFFFu});
        ++counter;
    }
    run.clear();
}

void run_guardrails(DressRun& run, std::size_t index) {
    const worldgen::IslandLayout& layout = run.layout;
    const worldgen::Road& road = layout.roads[index];
    const float length = worldgen::total_length(road);
    for (const float side : {1.0f, -1.0f}) {
        run.guardrail_run.clear();
        for (std::size_t k = 1;; ++k) {
            const float s = 4.0f * static_cast<float>(k);
            if (!(s < length - 4.0f)) break;
            const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
            const glm::vec3 p = at.point;
            const glm::vec2 out = side * right_of(ground_unit(at.direction, {0.0f, 0.0f}));
            const glm::vec2 q = glm::vec2{p.x, p.z} + (road.half_width + 0.7f) * out;
            const float below = run.ground(q + 3.0f * out);
            const bool qualifies = below > 0.5f && p.y - below > 2.2f && p.x < 3472.0f &&
                                   clear_of_towns(layout, p, 20.0f) &&
                                   !worldgen::other_road_at(layout, {q.x, p.y, q.y}, road, 1.2f) &&
                                   !islets::is_on_bridge(layout, index, s);
            if (qualifies)
                run.guardrail_run.push_back({q.x, std::max(run.ground(q), p.y - 0.4f), q.y});
            else
                build_guardrail(run.sign_material, run.commands, run.meshes, run.guardrail_run,
                                run.placed.guardrails);
        }
        build_guardrail(run.sign_material, run.commands, run.meshes, run.guardrail_run, run.placed.guardrails);
    }
}

}  // namespace roadside
