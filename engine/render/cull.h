#pragma once
// What the renderer's culling shares between its passes: each item's mesh and material looked
// up once a frame, and boxes put into the world once for all the frusta they are tested against.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// VisibilityRange::fade at the root of `d2`, without the root or the call where the point lies
// well inside the band, clear of both margins by far more than any rounding: there it is 1.
// For a plain band: a camera's at_scale of the item's range.
inline float fade_at(const VisibilityRange& range, float d2) {
    const float lo = std::max({range.start_begin, range.start_end, 0.0f});
    const float hi = std::min(range.end_begin, range.end_end);
    if (hi > 0.0f && d2 >= lo * lo * 1.0001f && d2 < hi * hi * 0.9999f) return 1.0f;
    return range.fade(std::sqrt(d2));
}

// The same for any range, seen by a camera of hand-over scale `scale`.
inline float fade_at(const VisibilityRange& range, float d2, float scale) {
    if (range.handover == VisibilityRange::Handover::None) return fade_at(range, d2);
    return fade_at(range.at_scale(scale), d2);
}

// What a camera's cull reads of an item and its lookups: read from a list of these, the items
// the frustum leaves out are never reached themselves, nor are their lookups.
struct ItemCull {
    RenderLayers layers;
    bool no_frustum_culling = false;
    bool drawable = false;     // it has both a mesh and a material
    bool transparent = false;  // blended or added, so sorted apart
    bool ranged = false;       // it has a visibility range
};

inline ItemCull item_cull(const DrawItem& it, const ResolvedItem& r) {
    const bool drawable = r.mesh.present && r.material.present;
    return {it.layers, it.no_frustum_culling, drawable, drawable && is_transparent(r.material.alpha),
            it.range.has_value()};
}

// A mesh's box in the world: its centre and its three half axes, and a reach from the centre
// that no half-axis sum along a unit direction exceeds.
struct WorldBox {
    glm::vec3 centre, ax, ay, az;
    float reach;
};

// world_box written field by field into `out`: a whole box made on the stack and copied out
// stalls on reading back the parts just stored, once for each of a frame's thousands of items.
inline void place_box(WorldBox& out, const Aabb& local, const glm::mat4& model) {
    const glm::vec3 h = local.half_extents();
    const glm::vec3 ax = glm::vec3(model[0]) * h.x, ay = glm::vec3(model[1]) * h.y, az = glm::vec3(model[2]) * h.z;
    // |n.ax| + |n.ay| + |n.az| <= |ax| + |ay| + |az| <= sqrt(3 (|ax|^2 + |ay|^2 + |az|^2)), widened
    // past any rounding so that a box it rules out is one the exact test rules out too.
    out.reach = std::sqrt(3.0f * (glm::dot(ax, ax) + glm::dot(ay, ay) + glm::dot(az, az))) * 1.001f + 1e-6f;
    out.centre = glm::vec3(model * glm::vec4(local.center(), 1));
    out.ax = ax;
    out.ay = ay;
    out.az = az;
}

inline WorldBox world_box(const Aabb& local, const glm::mat4& model) {
    WorldBox b;
    place_box(b, local, model);
    return b;
}

// Frustum::intersects_obb for a box already in the world. Most boxes lie wholly on one side of
// a plane, which the centre's distance and the reach settle without the box's own extent.
inline bool intersects(const Frustum& f, const WorldBox& b) {
    for (const glm::vec4& p : f.planes) {
        const glm::vec3 n(p);
        const float d = glm::dot(n, b.centre) + p.w;
        if (d >= 0.0f) continue;
        if (d < -b.reach) return false;
        const float extent = std::abs(glm::dot(n, b.ax)) + std::abs(glm::dot(n, b.ay)) + std::abs(glm::dot(n, b.az));
        if (d < -extent) return false;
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
    // As in intersects: the reach decides the boxes far from a side, the extent the rest.
    const float up = glm::dot(reach.towards_sun, b.centre);
    if (up < reach.lowest) {
        if (up + b.reach < reach.lowest) return false;
        if (up + extent(reach.towards_sun) < reach.lowest) return false;
    }
    for (std::size_t i = 0; i < reach.count; ++i) {
        const ShadowReach::Side& s = reach.sides[i];
        const float c = glm::dot(s.axis, b.centre);
        if (c >= s.min && c <= s.max) continue;
        if (c + b.reach < s.min || c - b.reach > s.max) return false;
        const float e = extent(s.axis);
        if (c + e < s.min || c - e > s.max) return false;
    }
    return true;
}

// Shadow casters binned by where they stand, so that each cascade settles whole cells by
// their bounds and tests one by one only the casters of cells its edges cross. It keeps
// exactly the casters that `intersects` and `reaches` keep: a cell is passed over only when
// every box in it is outside one plane by more than rounding, taken whole only when every box
// is inside every plane by more.
class CasterGrid {
public:
    void build(std::span<const WorldBox> boxes);
    // keep[i] for boxes[i] (as given to build): inside the frustum and reaching the view.
    void cull(const Frustum& frustum, const ShadowReach& reach, std::span<const WorldBox> boxes,
              std::vector<std::uint8_t>& keep);

private:
    struct Cell {
        glm::vec3 lo, hi;
        std::uint32_t first = 0, count = 0;  // into members_
    };
    std::vector<Cell> cells_;  // the last holds the boxes no bounds can be trusted for
    std::vector<std::uint32_t> members_, cell_of_;
    std::vector<glm::vec4> planes_;  // n.x + w >= 0 inside
};

// The items with both a mesh and a material, in the order opaque batches are made: by shader,
// material, mesh, then index. Items come in runs of one mesh and material (the entities of one
// kind, spawned together): the runs are sorted, not every item, and while the runs' keys stay
// as they were (a spawn or despawn only lengthens or shortens a run) their last order stands.
class DrawOrder {
public:
    // `starts`, when given, are where stretches of items with one mesh and material begin (the
    // first at 0): such a stretch is resolved alike, so it is walked as one.
    void update(std::span<const ResolvedItem> resolved, const FrameData& frame, std::vector<std::uint32_t>& out,
                std::span<const std::uint32_t> starts = {});

private:
    struct Key {
        ShaderId shader;
        MaterialId material;
        MeshId mesh;
        bool operator==(const Key&) const = default;
        bool operator<(const Key& o) const {
            if (shader != o.shader) return shader < o.shader;
            if (material != o.material) return material < o.material;
            return mesh < o.mesh;
        }
    };
    // Each key's place among the keys in sorted order, in an open-addressed table: there are
    // far fewer kinds than runs, so runs are counted into their kinds' places instead of sorted.
    // A slot names its key's entry in `rank_of_`: new keys move the ranks above them up, and
    // that small list is rewritten instead of the whole table.
    struct Slot {
        Key key;
        std::uint32_t id;
        bool used;
    };
    const Slot* find(const Key& key) const;
    std::uint32_t rank(const Slot& s) const { return rank_of_[s.id]; }
    void fill_table();                       // from `ranked_`
    void insert(const Key& key, std::uint32_t rank);
    void rank_new_keys(std::size_t runs);    // the keys of the runs in `unknown_`, and every run's rank after
    std::vector<Key> keys_;
    std::vector<std::uint32_t> first_, count_;
    std::vector<std::uint32_t> order_;  // run indices, sorted
    std::vector<Slot> slots_;
    std::vector<Key> ranked_;  // sorted, each once: the keys the table ranks
    std::vector<std::uint32_t> run_rank_, place_, moved_, unknown_, shift_;
    std::vector<Key> fresh_, merged_;
    std::vector<std::uint32_t> rank_of_, fresh_rank_;
};

// build_draw_lists with every item's lookups already made, `resolved[i]` for `frame.items[i]`,
// and `drawable` as DrawOrder gives it. Batches are split by material group, and a batch's
// `material` is its group; `instance_items`, when given, gets the item of every instance.
// `boxes`, when not empty, holds every drawable item's world_box, made once for all passes, and
// `culls` every item's ItemCull. `opaque_near`, when given, gets each opaque batch's nearest
// reach from the eye: the least of its items' distances to their boxes' centres plus their reach.
// `fades`, when given with `instance_items`, gets every instance's fade in place of `out.instances`,
// which is left empty: the instance's placement is its item's.
void build_draw_lists(const FrameData& frame, const CameraView& camera, float aspect,
                      std::span<const ResolvedItem> resolved, std::span<const std::uint32_t> drawable,
                      DrawLists& out, std::vector<std::uint32_t>* instance_items = nullptr,
                      std::span<const WorldBox> boxes = {}, std::span<const ItemCull> culls = {},
                      std::vector<float>* opaque_near = nullptr, std::vector<float>* fades = nullptr);

}  // namespace eng::detail
