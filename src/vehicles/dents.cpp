#include "vehicles/dents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/numeric.h"
#include "meshgen/meshgen.h"

namespace vehicles {
namespace {

constexpr float kDentFrom = 2.5f;        // strength below which nothing dents
constexpr float kDepthPerStrength = 0.042f;
constexpr float kMaxDepth = 0.75f;       // m
constexpr float kBaseRadius = 0.45f;     // m
constexpr float kRadiusPerStrength = 0.06f;
constexpr float kMaxRadius = 2.2f;       // m

// `v` scaled to length `length`, or zero when it has no direction (zero, or not finite).
// Shrunk by its largest component first, so tiny and huge vectors keep theirs.
glm::vec3 with_length(glm::vec3 v, float length) {
    const float largest = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
    if (!std::isfinite(largest) || !(largest > 0.0f)) return glm::vec3(0.0f);
    const glm::vec3 u = v / largest;
    return u * (length / glm::length(u));
}

}  // namespace

DentSize dent_size(float strength) {
    // NaN stays NaN through the clamp, and so dents nothing.
    return {std::clamp((strength - kDentFrom) * kDepthPerStrength, 0.0f, kMaxDepth),
            std::min(kBaseRadius + kRadiusPerStrength * strength, kMaxRadius)};
}

float dent_jitter(glm::vec3 p) {
    std::uint32_t h = std::uint32_t(eng::saturating_cast<std::int32_t>(p.x * 97.0f)) ^
                      std::uint32_t(eng::saturating_cast<std::int32_t>(p.z * 71.0f)) ^
                      std::uint32_t(eng::saturating_cast<std::int32_t>(p.y * 131.0f));
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return 0.75f + 0.5f * float(h >> 8) / 16777216.0f;
}

void dent_mesh(Deformable& mesh, glm::vec3 point, glm::vec3 push, float radius) {
    mesh.dirty = true;
    const float reach = std::max(mesh.max_dent, 0.0f);
    const float radius2 = radius * radius;
    const std::size_t n = std::min(mesh.current.size(), mesh.rest.size());
    for (std::size_t i = 0; i < n; ++i) {
        glm::vec3& at = mesh.current[i];
        const glm::vec3 off = at - point;
        const float d2 = glm::dot(off, off);
        if (!(d2 < radius2)) continue;
        const float t = 1.0f - std::sqrt(d2) / radius;
        const float w = t * t * (3.0f - 2.0f * t);
        const glm::vec3 q = at + push * (w * dent_jitter(at));
        const glm::vec3 moved = q - mesh.rest[i];
        const float far = glm::length(moved);
        at = far > reach ? mesh.rest[i] + moved * (reach / far) : q;
    }
}

void dent_deformables(std::span<const eng::Entity> children,
                      eng::Query<eng::Mut<Deformable>, VehiclePart*>& deformables, glm::vec3 point,
                      glm::vec3 direction, float strength) {
    const DentSize size = dent_size(strength);
    if (!(size.depth > 0.0f)) return;
    const glm::vec3 push = with_length(direction, size.depth);
    for (const eng::Entity child : children) {
        auto found = deformables.get(child);
        if (!found) continue;
        auto [mesh, part] = *found;
        // A part that came off keeps the shape it left with.
        if (part && part->detached) continue;
        dent_mesh(mesh.write(), point, push, size.radius);
    }
}

void upload_crumpled_meshes(eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                            eng::Query<eng::Entity, eng::Mut<Deformable>, const eng::FarMesh*, const SetAsideFar*>
                                deformables,
                            eng::Commands commands) {
    deformables.each([&](eng::Entity e, eng::Mut<Deformable> d, const eng::FarMesh* far, const SetAsideFar* aside) {
        if (!d->dirty) return;
        Deformable& mesh = d.write();
        mesh.dirty = false;
        // The far twin is the kind's pristine mesh, shared by every vehicle of it: a dented one
        // keeps its own, dents and all, however far off it is seen.
        const bool dented = mesh.current != mesh.rest;
        if (dented && far) {
            commands.entity(e).insert(SetAsideFar{*far});
            commands.entity(e).remove<eng::FarMesh>();
        } else if (!dented && aside) {
            commands.entity(e).insert(aside->far);
            commands.entity(e).remove<SetAsideFar>();
        }
        // Another vertex count is not this deformable's mesh any more: patching it would tear it.
        const eng::Mesh* held = meshes->get(mesh.mesh);
        if (!held || held->positions.size() != mesh.current.size()) return;
        eng::Mesh* shown = meshes->get_mut(mesh.mesh);
        shown->normals = meshgen::smooth_normals_welded(mesh.current, mesh.indices);
        shown->positions = mesh.current;
        shown->only_vertices_changed = true;
    });
}

}  // namespace vehicles
