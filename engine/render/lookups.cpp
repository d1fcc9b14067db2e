// Each item's mesh and material, looked up once a frame for every pass, kept from the last frame where they stand.
#include "engine/render/renderer_impl.h"
#include "engine/render/kept_list.h"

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
    // No more stretches than items.
    make_room(stretches, n);
    resolved.resize(n);
    item_gpu.resize(n);
    boxes.resize(n);
    culls.resize(n);
    stretches.clear();
    next_seen.clear();
    placed = 0;
    seen_cursor = 0;
    // The stretches the gather left as the frame before listed them, where this renderer
    // resolved that frame: their items' lookups, boxes and culls from then stand, but for a mesh
    // or material set or removed since.
    const bool kept = kept_frame != 0 && kept_frame == resolved_frame + 1;
    std::size_t next_kept = 0;
    // Items come in runs of one mesh and material: the run's first lookup serves the rest.
    ItemGpu g;
    detail::ResolvedItem r;
    bool boxed = false, changed = true;
    MeshId mesh = 0;
    MaterialId material = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DrawItem& it = frame.items[i];
        if (i == 0 || it.mesh != mesh || it.material != material) {
            mesh = it.mesh;
            material = it.material;
            changed = changed_meshes.has(mesh) || changed_materials.has(material);
            resolve_stretch(std::uint32_t(i), g, r, it);
            boxed = r.mesh.present && r.material.present;
        }
        if (kept && !changed) {
            while (next_kept < kept_items.size() && kept_items[next_kept].second <= i) ++next_kept;
            if (next_kept < kept_items.size() && kept_items[next_kept].first <= i) continue;
        }
        ++placed;
        item_gpu[i] = g;
        resolved[i] = r;
        // Boxed here, while the item is at hand: a walk in batch order jumps between stretches,
        // a cache miss or two each.
        if (boxed) detail::place_box(boxes[i], r.mesh.aabb, it.model);
        culls[i] = detail::item_cull(it, r);
    }
    seen_stretches.swap(next_seen);
    resolved_frame = kept_frame;  // 0: a frame the gather told nothing of
    kept_frame = 0;
    kept_items = {};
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

std::size_t detail::items_placed(Renderer& renderer) { return renderer.internals().placed; }

void detail::hand_kept_items(Renderer& renderer, std::uint64_t frame,
                             std::span<const std::pair<std::uint32_t, std::uint32_t>> kept) {
    Renderer::Impl& d = renderer.internals();
    d.kept_frame = frame;
    d.kept_items = kept;
}

}  // namespace eng
