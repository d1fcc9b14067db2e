#pragma once
// What the renderer's culling shares between its passes: each item's mesh and material looked
// up once a frame, and boxes put into the world once for all the frusta they are tested against.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "engine/render.h"

namespace eng::detail {

struct ResolvedItem {
    PreparedMesh mesh;
    MaterialInfo material;
    // What batches are keyed by in place of the material: materials that differ only in what
    // each instance carries (base colour, emissive) share one group and so one batch.
    MaterialId group = 0;
};

// A mesh's box in the world: its centre and its three half axes.
struct WorldBox {
    glm::vec3 centre, ax, ay, az;
};

inline WorldBox world_box(const Aabb& local, const glm::mat4& model) {
    const glm::vec3 h = local.half_extents();
    return {glm::vec3(model * glm::vec4(local.center(), 1)), glm::vec3(model[0]) * h.x, glm::vec3(model[1]) * h.y,
            glm::vec3(model[2]) * h.z};
}

// Frustum::intersects_obb for a box already in the world.
inline bool intersects(const Frustum& f, const WorldBox& b) {
    for (const glm::vec4& p : f.planes) {
        const glm::vec3 n(p);
        const float extent = std::abs(glm::dot(n, b.ax)) + std::abs(glm::dot(n, b.ay)) + std::abs(glm::dot(n, b.az));
        if (glm::dot(n, b.centre) + p.w < -extent) return false;
    }
    return true;
}

// Where a cascade's casters can throw a shadow the camera sees: the cascade's slice of the
// view, swept towards the sun. A caster outside it darkens nothing on screen, however much of
// the cascade's square it covers (the square is the slice's bounding circle, mostly off screen).
struct ShadowReach {
    struct Side {
        glm::vec3 axis;  // in the world, across the sun's rays
        float min, max;
    };
    std::array<Side, 10> sides{};
    std::size_t count = 0;
    glm::vec3 towards_sun{0.0f};
    float lowest = 0.0f;  // the slice's least reach towards the sun
};
// `margin` widens the slice for the filter's footprint and for vertices that sway past their box.
ShadowReach shadow_reach(const CameraView& camera, float aspect, glm::vec3 light_direction, float near, float far,
                         float margin);

inline bool reaches(const ShadowReach& reach, const WorldBox& b) {
    auto extent = [&](glm::vec3 n) {
        return std::abs(glm::dot(n, b.ax)) + std::abs(glm::dot(n, b.ay)) + std::abs(glm::dot(n, b.az));
    };
    if (glm::dot(reach.towards_sun, b.centre) + extent(reach.towards_sun) < reach.lowest) return false;
    for (std::size_t i = 0; i < reach.count; ++i) {
        const ShadowReach::Side& s = reach.sides[i];
        const float c = glm::dot(s.axis, b.centre);
        const float e = extent(s.axis);
        if (c + e < s.min || c - e > s.max) return false;
    }
    return true;
}

// The items with both a mesh and a material, in the order opaque batches are made: by shader,
// material, mesh, then index. Items come in runs of one mesh and material (the entities of one
// kind, spawned together): the runs are sorted, not every item, and while the runs' keys stay
// as they were (a spawn or despawn only lengthens or shortens a run) their last order stands.
class DrawOrder {
public:
    void update(std::span<const ResolvedItem> resolved, const FrameData& frame, std::vector<std::uint32_t>& out);

private:
    struct Key {
        ShaderId shader;
        MaterialId material;
        MeshId mesh;
        bool operator==(const Key&) const = default;
    };
    std::vector<Key> keys_;
    std::vector<std::uint32_t> first_, count_;
    std::vector<std::uint32_t> order_;  // run indices, sorted
};

// build_draw_lists with every item's lookups already made, `resolved[i]` for `frame.items[i]`,
// and `drawable` as DrawOrder gives it. Batches are split by material group, and a batch's
// `material` is its group; `instance_items`, when given, gets the item of every instance.
void build_draw_lists(const FrameData& frame, const CameraView& camera, float aspect,
                      std::span<const ResolvedItem> resolved, std::span<const std::uint32_t> drawable,
                      DrawLists& out, std::vector<std::uint32_t>* instance_items = nullptr);

}  // namespace eng::detail
