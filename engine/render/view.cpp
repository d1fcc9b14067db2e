// Camera maths, culling, shadow cascades and the per-camera draw lists: all CPU work.
#include "engine/render.h"
#include "engine/render/cull.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace eng {
namespace {

// Casters this far behind a cascade's slice (towards the sun) still throw shadows into it.
constexpr float kCasterMargin = 500.0f;

glm::vec3 any_perpendicular_up(glm::vec3 dir) {
    return std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
}

}  // namespace

glm::mat4 Perspective::matrix(float aspect_ratio) const {
    return glm::perspective(fov_y, aspect_ratio > 0 ? aspect_ratio : 1.0f, near, far);
}

std::optional<glm::vec2> world_to_viewport(const CameraView& camera, glm::uvec2 size, glm::vec3 world) {
    if (size.x == 0 || size.y == 0) return std::nullopt;
    float aspect = float(size.x) / float(size.y);
    glm::vec4 clip = camera.projection.matrix(aspect) * glm::inverse(camera.world_from_view) * glm::vec4(world, 1);
    if (clip.w <= 0) return std::nullopt;
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    if (ndc.z < -1 || ndc.z > 1) return std::nullopt;
    return glm::vec2((ndc.x * 0.5f + 0.5f) * float(size.x), (0.5f - ndc.y * 0.5f) * float(size.y));
}

const DirectionalLight* directional_light_for(std::span<const DirectionalLight> lights, RenderLayers seen) {
    for (const DirectionalLight& l : lights)
        if (l.layers.intersects(seen)) return &l;
    return nullptr;
}

std::size_t point_lights_for(std::span<const PointLight> lights, RenderLayers seen, std::span<std::uint32_t> chosen) {
    std::size_t count = 0;
    for (std::uint32_t i = 0; i < lights.size() && count < chosen.size(); ++i)
        if (lights[i].layers.intersects(seen)) chosen[count++] = i;
    return count;
}

namespace {

template <typename Light>
std::size_t nearest_lit(std::span<const Light> lights, glm::vec3 eye, std::span<std::uint32_t> chosen,
                        RenderLayers seen) {
    const auto distance2 = [&](std::uint32_t i) {
        const glm::vec3 d = lights[i].position - eye;
        const float d2 = glm::dot(d, d);
        return std::isnan(d2) ? std::numeric_limits<float>::infinity() : d2;
    };
    std::size_t count = 0;
    for (std::uint32_t i = 0; i < lights.size(); ++i) {
        if (!(lights[i].intensity > 0.0f) || !lights[i].layers.intersects(seen)) continue;
        const float d2 = distance2(i);
        // Kept sorted by insertion: the list holds a handful, the frame maybe a hundred.
        std::size_t at = count;
        while (at > 0 && distance2(chosen[at - 1]) > d2) --at;
        if (at >= chosen.size()) continue;
        if (count < chosen.size()) ++count;
        for (std::size_t k = count - 1; k > at; --k) chosen[k] = chosen[k - 1];
        chosen[at] = i;
    }
    return count;
}

}  // namespace

std::size_t nearest_spot_lights(std::span<const SpotLight> lights, glm::vec3 eye, std::span<std::uint32_t> chosen,
                                RenderLayers seen) {
    return nearest_lit(lights, eye, chosen, seen);
}

std::size_t nearest_point_lights(std::span<const PointLight> lights, glm::vec3 eye, std::span<std::uint32_t> chosen,
                                 RenderLayers seen) {
    return nearest_lit(lights, eye, chosen, seen);
}

Frustum Frustum::from_matrix(const glm::mat4& m) {
    Frustum f;
    glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    f.planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& p : f.planes) p /= glm::length(glm::vec3(p));
    return f;
}

bool Frustum::intersects_sphere(glm::vec3 c, float r) const {
    for (const glm::vec4& p : planes)
        if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    return true;
}

bool Frustum::intersects_obb(const Aabb& local, const glm::mat4& model) const {
    return detail::intersects(*this, detail::world_box(local, model));
}

std::vector<Cascade> compute_cascades(const CameraView& camera, float aspect, const DirectionalLight& light,
                                      std::uint32_t map_size) {
    std::vector<Cascade> out;
    std::vector<float> bounds = light.cascades.far_bounds();
    glm::vec3 dir = glm::normalize(light.direction);
    glm::vec3 up = any_perpendicular_up(dir);
    glm::mat4 light_rot = glm::lookAt(glm::vec3(0), dir, up);
    float tan_half = std::tan(camera.projection.fov_y * 0.5f);
    map_size = std::max(map_size, 1u);
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        float near = i == 0 ? light.cascades.minimum_distance
                            : bounds[i - 1] * (1.0f - light.cascades.overlap_proportion);
        float far = bounds[i];
        // Bounding sphere of the slice in view space: its radius does not change as the
        // camera turns, so the shadow's texels stay put.
        glm::vec3 corners[8];
        int k = 0;
        for (float d : {near, far})
            for (float sx : {-1.0f, 1.0f})
                for (float sy : {-1.0f, 1.0f}) corners[k++] = {sx * d * tan_half * aspect, sy * d * tan_half, -d};
        glm::vec3 center(0);
        for (const glm::vec3& c : corners) center += c;
        center /= 8.0f;
        float radius = 0;
        for (const glm::vec3& c : corners) radius = std::max(radius, glm::length(c - center));
        radius = std::ceil(radius * 16.0f) / 16.0f;
        glm::vec3 world_center = glm::vec3(camera.world_from_view * glm::vec4(center, 1));
        float texel = 2 * radius / float(map_size);
        glm::vec3 ls = glm::vec3(light_rot * glm::vec4(world_center, 1));
        ls.x = std::floor(ls.x / texel) * texel;
        ls.y = std::floor(ls.y / texel) * texel;
        world_center = glm::vec3(glm::inverse(light_rot) * glm::vec4(ls, 1));
        glm::vec3 eye = world_center - dir * (radius + kCasterMargin);
        glm::mat4 view = glm::lookAt(eye, world_center, up);
        glm::mat4 proj = glm::ortho(-radius, radius, -radius, radius, 0.0f, 2 * radius + kCasterMargin);
        out.push_back({near, far, proj * view, texel});
    }
    return out;
}

detail::ShadowReach detail::shadow_reach(const CameraView& camera, float aspect, glm::vec3 light_direction,
                                        float near, float far, float margin) {
    const glm::vec3 dir = glm::normalize(light_direction);
    const glm::mat4 light_rot = glm::lookAt(glm::vec3(0), dir, any_perpendicular_up(dir));
    // The light's axes in the world: x and y across the rays, z towards the sun.
    const glm::vec3 lx(light_rot[0][0], light_rot[1][0], light_rot[2][0]);
    const glm::vec3 ly(light_rot[0][1], light_rot[1][1], light_rot[2][1]);
    const glm::vec3 lz(light_rot[0][2], light_rot[1][2], light_rot[2][2]);
    const float tan_half = std::tan(camera.projection.fov_y * 0.5f);

    std::array<glm::vec2, 8> flat;
    ShadowReach reach;
    reach.towards_sun = lz;
    reach.lowest = std::numeric_limits<float>::max();
    int k = 0;
    for (const float d : {near, far})
        for (const float sx : {-1.0f, 1.0f})
            for (const float sy : {-1.0f, 1.0f}) {
                const glm::vec3 w(camera.world_from_view * glm::vec4(sx * d * tan_half * aspect, sy * d * tan_half, -d, 1));
                flat[std::size_t(k++)] = {glm::dot(lx, w), glm::dot(ly, w)};
                reach.lowest = std::min(reach.lowest, glm::dot(lz, w));
            }
    reach.lowest -= margin;

    // The slice's outline seen from the sun (a convex hull, counter-clockwise), then its sides.
    std::sort(flat.begin(), flat.end(), [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](glm::vec2 o, glm::vec2 a, glm::vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::array<glm::vec2, 16> hull;
    std::size_t n = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        while (n >= 2 && cross(hull[n - 2], hull[n - 1], flat[i]) <= 0) --n;
        hull[n++] = flat[i];
    }
    for (std::size_t i = flat.size() - 1, lower = n + 1; i-- > 0;) {
        while (n >= lower && cross(hull[n - 2], hull[n - 1], flat[i]) <= 0) --n;
        hull[n++] = flat[i];
    }
    if (n > 1) --n;  // the last point repeats the first

    auto add_side = [&](glm::vec2 a) {
        const float len = glm::length(a);
        if (!(len > 1e-6f) || reach.count == reach.sides.size()) return;
        a /= len;
        ShadowReach::Side side{a.x * lx + a.y * ly, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
        for (std::size_t i = 0; i < n; ++i) {
            const float v = glm::dot(a, hull[i]);
            side.min = std::min(side.min, v);
            side.max = std::max(side.max, v);
        }
        side.min -= margin;
        side.max += margin;
        reach.sides[reach.count++] = side;
    };
    add_side({1, 0});
    add_side({0, 1});
    if (n >= 3)
        for (std::size_t i = 0; i < n; ++i) {
            const glm::vec2 e = hull[(i + 1) % n] - hull[i];
            add_side({e.y, -e.x});
        }
    return reach;
}

void build_draw_lists(const FrameData& frame, const CameraView& camera, float aspect, const SceneLookup& lookup,
                      DrawLists& out) {
    std::vector<detail::ResolvedItem> resolved;
    resolved.reserve(frame.items.size());
    for (const DrawItem& it : frame.items) {
        detail::ResolvedItem r;
        if (it.layers.intersects(camera.layers)) {
            r.mesh = lookup.mesh(it.mesh);
            if (r.mesh.present) r.material = lookup.material(it.material);
        }
        r.group = it.material;
        resolved.push_back(r);
    }
    // Kept between calls like the renderer's own: it checks the runs' keys before reusing them.
    thread_local detail::DrawOrder order;
    thread_local std::vector<std::uint32_t> drawable;
    order.update(resolved, frame, drawable);
    detail::build_draw_lists(frame, camera, aspect, resolved, drawable, out);
}

namespace {

// Room for `n` and half as many again: lists that grow a little as the island streams in ask
// for memory seldom, not at every new high.
template <typename T>
void make_room(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) v.reserve(n + n / 2);
}

}  // namespace

void detail::DrawOrder::update(std::span<const ResolvedItem> resolved, const FrameData& frame,
                               std::vector<std::uint32_t>& out, std::span<const std::uint32_t> starts) {
    std::size_t runs = 0;
    bool same = true;
    // Runs whose key differs from the one last frame's run at their place held: only their
    // ranks are looked up again.
    moved_.clear();
    // Walked a stretch of equal items at a time: each item alone when no stretches are given.
    const std::size_t stretches = starts.empty() ? resolved.size() : starts.size();
    make_room(moved_, stretches);
    make_room(keys_, stretches);
    make_room(first_, stretches);
    make_room(count_, stretches);
    make_room(run_rank_, stretches);
    for (std::size_t s = 0; s < stretches; ++s) {
        const std::uint32_t i = starts.empty() ? std::uint32_t(s) : starts[s];
        const std::uint32_t end =
            starts.empty() ? i + 1 : (s + 1 < starts.size() ? starts[s + 1] : std::uint32_t(resolved.size()));
        const std::uint32_t n = end - i;
        if (!resolved[i].mesh.present || !resolved[i].material.present) continue;
        const DrawItem& it = frame.items[i];
        const Key key{resolved[i].material.shader, resolved[i].group, it.mesh};
        if (runs > 0 && first_[runs - 1] + count_[runs - 1] == i && keys_[runs - 1] == key) {
            count_[runs - 1] += n;
            continue;
        }
        if (runs < keys_.size()) {
            if (!(keys_[runs] == key)) {
                keys_[runs] = key;
                same = false;
                moved_.push_back(std::uint32_t(runs));
            }
            first_[runs] = i;
            count_[runs] = n;
        } else {
            keys_.push_back(key);
            first_.push_back(i);
            count_.push_back(n);
            run_rank_.push_back(0);
            moved_.push_back(std::uint32_t(runs));
            same = false;
        }
        ++runs;
    }
    if (runs != keys_.size()) same = false;
    keys_.resize(runs);
    first_.resize(runs);
    count_.resize(runs);
    run_rank_.resize(runs);
    // Of two runs with one key the earlier holds the lower indices, whatever their lengths:
    // counted into their keys' places in index order, they come out as a sort by key, then run.
    if (!same || order_.size() != runs) {
        unknown_.clear();
        make_room(unknown_, moved_.size());
        for (const std::uint32_t r : moved_) {
            if (const Slot* s = find(keys_[r]))
                run_rank_[r] = rank(*s);
            else
                unknown_.push_back(r);
        }
        if (!unknown_.empty()) rank_new_keys(runs);
        make_room(place_, ranked_.size() + 1);
        place_.assign(ranked_.size() + 1, 0);
        make_room(order_, runs);
        for (std::uint32_t r = 0; r < runs; ++r) ++place_[run_rank_[r] + 1];
        for (std::size_t k = 1; k < place_.size(); ++k) place_[k] += place_[k - 1];
        order_.resize(runs);
        for (std::uint32_t r = 0; r < runs; ++r) order_[place_[run_rank_[r]]++] = r;
    }
    std::size_t total = 0;
    for (std::uint32_t r = 0; r < runs; ++r) total += count_[r];
    make_room(out, total);
    out.resize(total);
    std::uint32_t* at = out.data();
    for (const std::uint32_t r : order_)
        for (std::uint32_t k = 0; k < count_[r]; ++k) *at++ = first_[r] + k;
}

namespace {

std::size_t key_hash(ShaderId shader, MaterialId material, MeshId mesh) {
    std::uint64_t h = shader * 0x9E3779B97F4A7C15ull;
    h = (h ^ material) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ mesh) * 0x165667B19E3779F9ull;
    return std::size_t(h ^ (h >> 29));
}

}  // namespace

const detail::DrawOrder::Slot* detail::DrawOrder::find(const Key& key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = key_hash(key.shader, key.material, key.mesh) & mask;; k = (k + 1) & mask) {
        if (!slots_[k].used) return nullptr;
        if (slots_[k].key == key) return &slots_[k];
    }
}

void detail::DrawOrder::fill_table() {
    std::size_t size = 16;
    while (size < ranked_.size() * 2) size *= 2;
    slots_.assign(size, Slot{{}, 0, false});
    rank_of_.clear();
    make_room(rank_of_, ranked_.size());
    for (std::uint32_t r = 0; r < ranked_.size(); ++r) insert(ranked_[r], r);
}

void detail::DrawOrder::insert(const Key& key, std::uint32_t rank) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t k = key_hash(key.shader, key.material, key.mesh) & mask;
    while (slots_[k].used) k = (k + 1) & mask;
    slots_[k] = {key, std::uint32_t(rank_of_.size()), true};
    rank_of_.push_back(rank);
}

// New meshes come every frame as the ground and the things on it stream in: their keys are
// merged into the ranked ones, which keep their order and only move up past the new ones.
void detail::DrawOrder::rank_new_keys(std::size_t runs) {
    fresh_.clear();
    make_room(fresh_, unknown_.size());
    for (const std::uint32_t r : unknown_) fresh_.push_back(keys_[r]);
    std::sort(fresh_.begin(), fresh_.end());
    fresh_.erase(std::unique(fresh_.begin(), fresh_.end()), fresh_.end());
    if (ranked_.size() + fresh_.size() > 2 * runs + 1024) {
        // Mostly keys no run holds any more: ranked again from this frame's alone.
        ranked_.assign(keys_.begin(), keys_.begin() + std::ptrdiff_t(runs));
        std::sort(ranked_.begin(), ranked_.end());
        ranked_.erase(std::unique(ranked_.begin(), ranked_.end()), ranked_.end());
        fill_table();
        for (std::uint32_t r = 0; r < runs; ++r) run_rank_[r] = rank(*find(keys_[r]));
        return;
    }
    // Each old rank moves up by the new keys below it.
    make_room(shift_, ranked_.size());
    shift_.resize(ranked_.size());
    make_room(fresh_rank_, fresh_.size());
    fresh_rank_.resize(fresh_.size());
    // The merged list and the ranked one trade places: each keeps room for the next merge.
    merged_.clear();
    make_room(merged_, ranked_.size() + fresh_.size());
    std::size_t f = 0;
    const auto take_fresh = [&] {
        fresh_rank_[f] = std::uint32_t(merged_.size());
        merged_.push_back(fresh_[f++]);
    };
    for (std::size_t k = 0; k < ranked_.size(); ++k) {
        while (f < fresh_.size() && fresh_[f] < ranked_[k]) take_fresh();
        shift_[k] = std::uint32_t(f);
        merged_.push_back(ranked_[k]);
    }
    while (f < fresh_.size()) take_fresh();
    ranked_.swap(merged_);
    if (ranked_.size() * 2 > slots_.size()) {
        fill_table();  // grown past half full
    } else {
        for (std::uint32_t& r : rank_of_) r += shift_[r];
        make_room(rank_of_, rank_of_.size() + fresh_.size());
        for (std::size_t k = 0; k < fresh_.size(); ++k) insert(fresh_[k], fresh_rank_[k]);
    }
    std::size_t u = 0;
    for (std::uint32_t r = 0; r < runs; ++r) {
        if (u < unknown_.size() && unknown_[u] == r) {
            ++u;
            continue;
        }
        run_rank_[r] += shift_[run_rank_[r]];
    }
    for (const std::uint32_t r : unknown_) run_rank_[r] = rank(*find(keys_[r]));
}

void detail::build_draw_lists(const FrameData& frame, const CameraView& camera, float aspect,
                              std::span<const ResolvedItem> resolved, std::span<const std::uint32_t> drawable,
                              DrawLists& out, std::vector<std::uint32_t>* instance_items,
                              std::span<const WorldBox> boxes, std::span<const ItemCull> culls,
                              std::vector<float>* opaque_near, std::vector<float>* fades) {
    if (!instance_items) fades = nullptr;
    out.instances.clear();
    if (fades) fades->clear();
    if (opaque_near) opaque_near->clear();
    if (instance_items) instance_items->clear();
    out.opaque.clear();
    out.transparent.clear();
    glm::mat4 view = glm::inverse(camera.world_from_view);
    Frustum frustum = Frustum::from_matrix(camera.projection.matrix(aspect) * view);
    glm::vec3 eye = glm::vec3(camera.world_from_view[3]);
    glm::vec3 forward = -glm::vec3(camera.world_from_view[2]);

    struct Blended {
        float depth;
        std::uint32_t item;
        float fade;
    };
    thread_local std::vector<Blended> blended;
    struct Shown {
        float fade;
        float near;  // the distance to its box's centre and the box's reach, when asked for
        bool on;
    };
    thread_local std::vector<Shown> shown;  // by item
    blended.clear();
    make_room(shown, frame.items.size());
    shown.assign(frame.items.size(), Shown{0.0f, 0.0f, false});
    // Culled in list order (the items lie in memory so), batched in the drawable order.
    std::size_t visible = 0;
    for (std::uint32_t i = 0; i < frame.items.size(); ++i) {
        const ItemCull cull = culls.empty() ? item_cull(frame.items[i], resolved[i]) : culls[i];
        if (!cull.layers.intersects(camera.layers) || !cull.drawable) continue;
        // The frustum first: it leaves out most items, and far more cheaply than a fade.
        WorldBox made;
        const WorldBox* box = nullptr;
        if (!cull.no_frustum_culling || opaque_near)
            box = boxes.empty() ? &(made = detail::world_box(resolved[i].mesh.aabb, frame.items[i].model)) : &boxes[i];
        if (!cull.no_frustum_culling && !detail::intersects(frustum, *box)) continue;
        float fade = 1;
        if (cull.ranged) {
            const DrawItem& it = frame.items[i];
            glm::vec3 at = it.range->use_aabb ? glm::vec3(it.model * glm::vec4(resolved[i].mesh.aabb.center(), 1))
                                              : glm::vec3(it.model[3]);
            const glm::vec3 d = at - eye;
            fade = detail::fade_at(*it.range, glm::dot(d, d), camera.handover_scale);
            if (fade <= 0) continue;
        }
        if (cull.transparent) {
            blended.push_back({glm::dot(glm::vec3(frame.items[i].model[3]) - eye, forward), i, fade});
            continue;
        }
        // Measured here, where the box is at hand: the batches' walk meets the items out of order.
        shown[i] = {fade, opaque_near ? glm::length(box->centre - eye) + box->reach : 0.0f, true};
        ++visible;
    }
    // The instances as they are listed: their placement and fade, or their fade alone.
    std::uint32_t listed = 0;
    const auto list = [&](const DrawItem& it, float fade) {
        ++listed;
        if (fades)
            fades->push_back(fade);
        else
            out.instances.push_back({it.model, fade});
    };
    if (fades)
        make_room(*fades, visible + blended.size());
    else
        make_room(out.instances, visible + blended.size());
    if (instance_items) make_room(*instance_items, visible + blended.size());
    // Walked in batch order, the opaque items need no sorting of their own.
    for (const std::uint32_t i : drawable) {
        if (!shown[i].on) continue;
        const float fade = shown[i].fade;
        const DrawItem& it = frame.items[i];
        const MaterialId group = resolved[i].group;
        if (out.opaque.empty() || out.opaque.back().mesh != it.mesh || out.opaque.back().material != group) {
            out.opaque.push_back({it.mesh, group, listed, 0, i});
            if (opaque_near) opaque_near->push_back(std::numeric_limits<float>::max());
        }
        out.opaque.back().instance_count++;
        if (opaque_near) opaque_near->back() = std::min(opaque_near->back(), shown[i].near);
        list(it, fade);
        if (instance_items) instance_items->push_back(i);
    }
    // Far to near; equals keep the order of the items.
    std::sort(blended.begin(), blended.end(), [](const Blended& a, const Blended& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.item < b.item;
    });
    for (const Blended& v : blended) {
        const DrawItem& it = frame.items[v.item];
        out.transparent.push_back({it.mesh, resolved[v.item].group, listed, 1, v.item});
        list(it, v.fade);
        if (instance_items) instance_items->push_back(v.item);
    }
}

}  // namespace eng

namespace eng::detail {
namespace {

// A box's reach along each world axis from its centre.
glm::vec3 box_axis_reach(const WorldBox& b) { return glm::abs(b.ax) + glm::abs(b.ay) + glm::abs(b.az); }

bool finite_point(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void CasterGrid::build(std::span<const WorldBox> boxes) {
    const std::size_t n = boxes.size();
    // Some sixteen casters a cell on average, at most 64 by 64 cells over the ground they cover.
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const WorldBox& b : boxes) {
        if (!finite_point(b.centre)) continue;
        lo = glm::min(lo, glm::vec2(b.centre.x, b.centre.z));
        hi = glm::max(hi, glm::vec2(b.centre.x, b.centre.z));
    }
    const int side = std::clamp(int(std::sqrt(double(n) / 16.0)), 1, 64);
    const glm::vec2 span = glm::max(hi - lo, glm::vec2(1e-3f));
    const glm::vec2 per_cell = float(side) / span;
    const std::uint32_t odd = std::uint32_t(side * side);  // boxes with no finite bounds
    cells_.assign(std::size_t(odd) + 1, Cell{glm::vec3(std::numeric_limits<float>::max()),
                                             glm::vec3(-std::numeric_limits<float>::max()), 0, 0});
    cell_of_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const WorldBox& b = boxes[i];
        const glm::vec3 h = box_axis_reach(b);
        std::uint32_t c = odd;
        if (finite_point(b.centre) && finite_point(h)) {
            const int x = std::clamp(int((b.centre.x - lo.x) * per_cell.x), 0, side - 1);
            const int z = std::clamp(int((b.centre.z - lo.y) * per_cell.y), 0, side - 1);
            c = std::uint32_t(z * side + x);
            cells_[c].lo = glm::min(cells_[c].lo, b.centre - h);
            cells_[c].hi = glm::max(cells_[c].hi, b.centre + h);
        }
        cell_of_[i] = c;
        cells_[c].count++;
    }
    std::uint32_t at = 0;
    for (Cell& c : cells_) {
        c.first = at;
        at += c.count;
        c.count = 0;
    }
    members_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        Cell& c = cells_[cell_of_[i]];
        members_[c.first + c.count++] = i;
    }
}

void CasterGrid::cull(const Frustum& frustum, const ShadowReach& reach, std::span<const WorldBox> boxes,
                      std::vector<std::uint8_t>& keep) {
    keep.assign(boxes.size(), 0);
    // Every test of intersects and reaches as a half-space a box must meet.
    planes_.assign(frustum.planes.begin(), frustum.planes.end());
    planes_.push_back(glm::vec4(reach.towards_sun, -reach.lowest));
    for (std::size_t i = 0; i < reach.count; ++i) {
        const ShadowReach::Side& s = reach.sides[i];
        planes_.push_back(glm::vec4(s.axis, -s.min));
        planes_.push_back(glm::vec4(-s.axis, s.max));
    }
    const auto one_by_one = [&](const Cell& c) {
        for (std::uint32_t k = c.first; k < c.first + c.count; ++k) {
            const std::uint32_t i = members_[k];
            keep[i] = intersects(frustum, boxes[i]) && reaches(reach, boxes[i]);
        }
    };
    for (std::size_t ci = 0; ci + 1 < cells_.size(); ++ci) {
        const Cell& c = cells_[ci];
        if (c.count == 0) continue;
        const glm::vec3 centre = (c.lo + c.hi) * 0.5f, half = (c.hi - c.lo) * 0.5f;
        bool out = false, whole = true;
        for (const glm::vec4& p : planes_) {
            const glm::vec3 n(p);
            const float along = glm::dot(n, centre), r = glm::dot(glm::abs(n), half);
            const float d = along + p.w;
            // Far wider than the rounding of either test.
            const float slack = 1e-5f * (std::abs(along) + std::abs(p.w) + r) + 1e-4f;
            if (d + r < -slack) {
                out = true;
                break;
            }
            if (d - r <= slack) whole = false;
        }
        if (out) continue;
        if (whole) {
            for (std::uint32_t k = c.first; k < c.first + c.count; ++k) keep[members_[k]] = 1;
            continue;
        }
        one_by_one(c);
    }
    one_by_one(cells_.back());
}

}  // namespace eng::detail
