// Each item's mesh and material, looked up once a frame for every pass, kept from the last frame where they stand.
#include "engine/render/renderer_impl.h"

#include <algorithm>

namespace eng {
using namespace gpu;
namespace {

// Room for `n` and half as many again, so a list that grows a little asks for memory seldom.
template <typename T>
void make_room(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) v.reserve(n + n / 2);
}

}  // namespace

void Renderer::Impl::resolve_items(const FrameData& frame) {
    const std::size_t n = frame.items.size();
    make_room(resolved, n);
    make_room(item_gpu, n);
    make_room(boxes, n);
    make_room(culls, n);
    resolved.resize(n);
    item_gpu.resize(n);
    boxes.resize(n);
    culls.resize(n);
    stretches.clear();
    next_seen.clear();
    seen_cursor = 0;
    // Items come in runs of one mesh and material: the run's first lookup serves the rest.
    ItemGpu g;
    detail::ResolvedItem r;
    bool boxed = false;
    MeshId mesh = 0;
    MaterialId material = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DrawItem& it = frame.items[i];
        if (i == 0 || it.mesh != mesh || it.material != material) {
            mesh = it.mesh;
            material = it.material;
            resolve_stretch(std::uint32_t(i), g, r, it);
            boxed = r.mesh.present && r.material.present;
        }
        item_gpu[i] = g;
        resolved[i] = r;
        // Boxed here, while the item is at hand: a walk in batch order jumps between stretches,
        // a cache miss or two each.
        if (boxed) detail::place_box(boxes[i], r.mesh.aabb, it.model);
        culls[i] = {it.layers, it.no_frustum_culling};
    }
    seen_stretches.swap(next_seen);
    changed_meshes.clear();
    changed_materials.clear();
    draw_order.update(resolved, frame, drawable, stretches);
}

void Renderer::Impl::resolve_stretch(std::uint32_t first, ItemGpu& g, detail::ResolvedItem& r, const DrawItem& it) {
    stretches.push_back(first);
    const std::size_t end = std::min(seen_stretches.size(), seen_cursor + kSeenLookahead);
    bool found = false;
    for (std::size_t k = seen_cursor; k < end; ++k) {
        const StretchSeen& was = seen_stretches[k];
        if (was.mesh != it.mesh || was.material != it.material) continue;
        if (!changed_meshes.has(it.mesh) && !changed_materials.has(it.material)) {
            g = was.gpu;
            r = was.resolved;
            found = true;
        }
        seen_cursor = k + 1;
        break;
    }
    if (!found) {
        const MeshSlot& mesh = find_mesh(it.mesh);
        g.mesh = mesh.mesh;
        g.draw = mesh.draw;
        g.material = find_material(it.material);
        // A material set again in place keeps its address: its note of the change sends it here.
        r.mesh = mesh.view;
        r.material = g.material ? MaterialInfo{effective_shader(g.material->material.shader),
                                               g.material->material.standard.alpha_mode, true}
                                : MaterialInfo{};
        r.group = g.material ? g.material->group : 0;
    }
    make_room(next_seen, stretches.size());
    next_seen.push_back({it.mesh, it.material, g, r});
}

}  // namespace eng
