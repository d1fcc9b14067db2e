// Each item's mesh and material, looked up once a frame for every pass, kept from the last frame where they stand.
#include "engine/render/renderer_impl.h"

#include <algorithm>

namespace eng {
using namespace gpu;

void Renderer::Impl::resolve_items(const FrameData& frame) {
    const std::size_t n = frame.items.size();
    resolved.resize(n);
    item_gpu.resize(n);
    boxes.resize(n);
    stretches.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const DrawItem& it = frame.items[i];
        ItemGpu& g = item_gpu[i];
        detail::ResolvedItem& r = resolved[i];
        // Items come in runs of one mesh and material: the run's first lookup serves the rest.
        if (i > 0 && it.mesh == frame.items[i - 1].mesh && it.material == frame.items[i - 1].material) {
            g = item_gpu[i - 1];
            r = resolved[i - 1];
        } else {
            resolve_stretch(std::uint32_t(i), g, r, it);
        }
        // Boxed here, while the item is at hand: a walk in batch order jumps between stretches,
        // a cache miss or two each.
        if (r.mesh.present && r.material.present) boxes[i] = detail::world_box(r.mesh.aabb, it.model);
    }
    seen_stretches.resize(stretches.size());
    changed_meshes.clear();
    changed_materials.clear();
    draw_order.update(resolved, frame, drawable, stretches);
}

void Renderer::Impl::resolve_stretch(std::uint32_t first, ItemGpu& g, detail::ResolvedItem& r, const DrawItem& it) {
    const std::size_t place = stretches.size();
    stretches.push_back(first);
    if (place < seen_stretches.size()) {
        const StretchSeen& was = seen_stretches[place];
        if (was.mesh == it.mesh && was.material == it.material && !changed_meshes.has(it.mesh) &&
            !changed_materials.has(it.material)) {
            g = was.gpu;
            r = was.resolved;
            return;
        }
    }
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
    const StretchSeen now{it.mesh, it.material, g, r};
    if (place < seen_stretches.size())
        seen_stretches[place] = now;
    else
        seen_stretches.push_back(now);
}

}  // namespace eng
