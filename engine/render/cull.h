#pragma once
// What the renderer's culling shares between its passes: each item's mesh and material looked
// up once a frame, and boxes put into the world once for all the frusta they are tested against.
#include <span>

#include "engine/render.h"

namespace eng::detail {

struct ResolvedItem {
    PreparedMesh mesh;
    MaterialInfo material;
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

// build_draw_lists with every item's lookups already made, `resolved[i]` for `frame.items[i]`.
void build_draw_lists(const FrameData& frame, const CameraView& camera, float aspect,
                      std::span<const ResolvedItem> resolved, DrawLists& out);

}  // namespace eng::detail
