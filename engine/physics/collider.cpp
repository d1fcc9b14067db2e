// Collider descriptions, their checks and their Bullet shapes.
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <LinearMath/btConvexHullComputer.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <unordered_map>

#include "internal.h"

namespace eng {

using physics_detail::ColliderData;
using physics_detail::finite;
using physics_detail::HeightData;
using physics_detail::MeshData;
using physics_detail::to_bt;
using physics_detail::to_glm;

namespace {

// Bullet keeps convex hulls this far out from their points; the hull is pulled in by as much.
constexpr float kHullMargin = 0.04f;
// Heightfields above this many cells get Bullet's ray-cast acceleration grid.
constexpr std::uint32_t kRayGridCells = 64 * 64;

std::shared_ptr<ColliderData> make(ColliderKind k) {
    auto d = std::make_shared<ColliderData>();
    d->kind = k;
    return d;
}

std::string vec_text(glm::vec3 v) { return fmt::format("({}, {}, {})", v.x, v.y, v.z); }

// Volume and centroid of a closed hull from the computer's faces.
void hull_volume(const btConvexHullComputer& hull, float& volume, glm::vec3& centroid) {
    double vol = 0.0;
    glm::dvec3 c(0.0);
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace();
        const glm::dvec3 a = glm::dvec3(to_glm(hull.vertices[first->getSourceVertex()]));
        while (e->getTargetVertex() != first->getSourceVertex()) {
            const glm::dvec3 b = glm::dvec3(to_glm(hull.vertices[e->getSourceVertex()]));
            const glm::dvec3 d = glm::dvec3(to_glm(hull.vertices[e->getTargetVertex()]));
            const double v = glm::dot(a, glm::cross(b, d)) / 6.0;
            vol += v;
            c += v * (a + b + d) / 4.0;
            e = e->getNextEdgeOfFace();
        }
    }
    volume = static_cast<float>(std::abs(vol));
    centroid = vol != 0.0 ? glm::vec3(c / vol) : glm::vec3(0.0f);
}

std::uint64_t edge_key(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    return (std::uint64_t(a) << 32) | b;
}

// Merges equal vertices, drops triangles that lost an edge, checks every edge has at most two
// triangles and turns every triangle of a connected piece the way its first one faces.
std::string prepare_for_fixups(std::vector<float>& verts, std::vector<int>& idx) {
    struct Key {
        float x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            std::uint32_t b[3];
            std::memcpy(b, &k, sizeof b);
            return (std::size_t(b[0]) * 73856093u) ^ (std::size_t(b[1]) * 19349663u) ^ (std::size_t(b[2]) * 83492791u);
        }
    };
    std::unordered_map<Key, int, KeyHash> seen;
    seen.reserve(verts.size() / 3);
    std::vector<float> merged;
    merged.reserve(verts.size());
    std::vector<int> remap(verts.size() / 3);
    for (std::size_t i = 0; i < remap.size(); ++i) {
        // +0.0f folds -0 into 0 so the two meet.
        Key k{verts[3 * i] + 0.0f, verts[3 * i + 1] + 0.0f, verts[3 * i + 2] + 0.0f};
        auto [it, fresh] = seen.try_emplace(k, static_cast<int>(merged.size() / 3));
        if (fresh) merged.insert(merged.end(), {k.x, k.y, k.z});
        remap[i] = it->second;
    }
    std::vector<int> kept;
    kept.reserve(idx.size());
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        const int a = remap[idx[t]], b = remap[idx[t + 1]], c = remap[idx[t + 2]];
        if (a == b || b == c || a == c) continue;
        kept.insert(kept.end(), {a, b, c});
    }
    if (kept.empty()) return "the mesh has no triangle left after merging its vertices";
    verts = std::move(merged);
    idx = std::move(kept);

    const std::size_t tris = idx.size() / 3;
    // Each undirected edge: up to two triangles that use it.
    std::unordered_map<std::uint64_t, std::array<int, 2>> edges;
    edges.reserve(tris * 2);
    for (std::size_t t = 0; t < tris; ++t) {
        for (int e = 0; e < 3; ++e) {
            const auto a = static_cast<std::uint32_t>(idx[3 * t + e]);
            const auto b = static_cast<std::uint32_t>(idx[3 * t + (e + 1) % 3]);
            auto [it, fresh] = edges.try_emplace(edge_key(a, b), std::array<int, 2>{static_cast<int>(t), -1});
            if (fresh) continue;
            if (it->second[1] != -1) return "an edge of the mesh is shared by more than two triangles";
            it->second[1] = static_cast<int>(t);
        }
    }
    // Does triangle t run from a to b?
    auto runs = [&](int t, int a, int b) {
        for (int e = 0; e < 3; ++e)
            if (idx[3 * t + e] == a && idx[3 * t + (e + 1) % 3] == b) return true;
        return false;
    };
    std::vector<std::int8_t> state(tris, 0);  // 0 unvisited, 1 placed
    std::vector<int> stack;
    for (std::size_t seed = 0; seed < tris; ++seed) {
        if (state[seed]) continue;
        state[seed] = 1;
        stack.push_back(static_cast<int>(seed));
        while (!stack.empty()) {
            const int t = stack.back();
            stack.pop_back();
            for (int e = 0; e < 3; ++e) {
                const int a = idx[3 * t + e], b = idx[3 * t + (e + 1) % 3];
                const auto& pair = edges[edge_key(a, b)];
                const int n = pair[0] == t ? pair[1] : pair[0];
                if (n < 0) continue;
                // Neighbours that face alike run along their shared edge in opposite directions.
                const bool same_way = runs(n, a, b);
                if (!state[n]) {
                    if (same_way) std::swap(idx[3 * n + 1], idx[3 * n + 2]);
                    state[n] = 1;
                    stack.push_back(n);
                } else if (same_way) {
                    return "the mesh cannot be oriented (it turns back on itself)";
                }
            }
        }
    }
    return {};
}

// Neighbours meeting within this angle count as one smooth surface.
constexpr float kSmoothCos = 0.866f;  // 30 degrees

// For every grid triangle (two per cell, (r,c)(r+1,c)(r,c+1) then (r,c+1)(r+1,c)(r+1,c+1)):
// whether all its neighbours turn by less than the smooth angle. Edges at the border or at a
// removed cell have no neighbour and do not count against it.
std::vector<bool> smooth_grid(const HeightData& f, const std::vector<bool>& removed) {
    const std::uint32_t rows = f.rows, cols = f.columns, cw = cols - 1, ch = rows - 1;
    const float sx = f.scale.x / float(cw), sz = f.scale.z / float(ch);
    auto p = [&](std::uint32_t c, std::uint32_t r) {
        return glm::vec3(float(c) * sx, f.heights[r * cols + c] * f.scale.y, float(r) * sz);
    };
    std::vector<glm::vec3> normal(std::size_t(cw) * ch * 2);
    for (std::uint32_t r = 0; r < ch; ++r)
        for (std::uint32_t c = 0; c < cw; ++c) {
            const glm::vec3 a = p(c, r), b = p(c, r + 1), d = p(c + 1, r), e = p(c + 1, r + 1);
            const std::size_t t = (std::size_t(r) * cw + c) * 2;
            normal[t] = glm::normalize(glm::cross(b - a, d - a));
            normal[t + 1] = glm::normalize(glm::cross(b - d, e - d));
        }
    auto gone = [&](std::int64_t c, std::int64_t r) {
        return c < 0 || r < 0 || c >= cw || r >= ch || (!removed.empty() && removed[std::size_t(r) * cw + std::size_t(c)]);
    };
    auto tri = [&](std::int64_t c, std::int64_t r, int k) { return (std::size_t(r) * cw + std::size_t(c)) * 2 + k; };
    std::vector<bool> smooth(normal.size(), false);
    for (std::int64_t r = 0; r < ch; ++r)
        for (std::int64_t c = 0; c < cw; ++c) {
            if (gone(c, r)) continue;
            // Across the diagonal, the left edge, the top edge; then the diagonal, bottom, right.
            const std::array<std::array<std::int64_t, 3>, 3> first{{{c, r, 1}, {c - 1, r, 1}, {c, r - 1, 1}}};
            const std::array<std::array<std::int64_t, 3>, 3> second{{{c, r, 0}, {c, r + 1, 0}, {c + 1, r, 0}}};
            for (int k = 0; k < 2; ++k) {
                const glm::vec3 n = normal[tri(c, r, k)];
                bool ok = true;
                for (const auto& nb : k == 0 ? first : second)
                    if (!gone(nb[0], nb[1]) && glm::dot(n, normal[tri(nb[0], nb[1], int(nb[2]))]) < kSmoothCos) ok = false;
                smooth[tri(c, r, k)] = ok;
            }
        }
    return smooth;
}

// Bullet's heightfield with some cells left out: every path to its triangles but rays goes
// through processAllTriangles; rays skip removed cells in the world's ray callbacks.
class HoledHeightfield : public btHeightfieldTerrainShape {
public:
    explicit HoledHeightfield(const HeightData& f)
        : btHeightfieldTerrainShape(static_cast<int>(f.columns), static_cast<int>(f.rows), f.heights.data(), -f.half_range,
                                    f.half_range, 1, false),
          field_(f) {}

    void processAllTriangles(btTriangleCallback* callback, const btVector3& lo, const btVector3& hi) const override {
        struct Skip : btTriangleCallback {
            btTriangleCallback* inner;
            const HeightData* field;
            void processTriangle(btVector3* t, int part, int index) override {
                if (!field->removed_triangle(part, index)) inner->processTriangle(t, part, index);
            }
        } skip;
        skip.inner = callback;
        skip.field = &field_;
        btHeightfieldTerrainShape::processAllTriangles(&skip, lo, hi);
    }

private:
    const HeightData& field_;
};

btVector3 abs_scale(glm::vec3 s) { return btVector3(std::abs(s.x), std::abs(s.y), std::abs(s.z)); }

void set_unit_inertia(physics_detail::ShapeInstance& inst, float volume) {
    inst.unit_mass.mass = volume;
    btVector3 inertia(0, 0, 0);
    if (volume > 0.0f && !inst.concave) inst.root->calculateLocalInertia(volume, inertia);
    inst.unit_mass.inertia = to_glm(inertia);
}

}  // namespace

bool QueryFilter::excludes(Entity k) const {
    return std::find(excluded.begin(), excluded.end(), k) != excluded.end();
}

float combine_coefficients(float a, CombineRule ra, float b, CombineRule rb) {
    switch (std::max(ra, rb)) {
        case CombineRule::Average: return (a + b) * 0.5f;
        case CombineRule::Min: return std::min(a, b);
        case CombineRule::Multiply: return a * b;
        case CombineRule::Max: return std::max(a, b);
    }
    return (a + b) * 0.5f;
}

Collider Collider::cuboid(float x, float y, float z) {
    auto d = make(ColliderKind::Cuboid);
    d->half_extents = glm::vec3(x, y, z) * 0.5f;
    return Collider(std::move(d));
}

Collider Collider::sphere(float radius) {
    auto d = make(ColliderKind::Sphere);
    d->radius = radius;
    return Collider(std::move(d));
}

Collider Collider::capsule(float radius, float length) {
    auto d = make(ColliderKind::Capsule);
    d->radius = radius;
    d->half_height = length * 0.5f;
    return Collider(std::move(d));
}

Collider Collider::cylinder(float radius, float height) {
    auto d = make(ColliderKind::Cylinder);
    d->radius = radius;
    d->half_height = height * 0.5f;
    return Collider(std::move(d));
}

Collider Collider::cone(float radius, float height) {
    auto d = make(ColliderKind::Cone);
    d->radius = radius;
    d->half_height = height * 0.5f;
    return Collider(std::move(d));
}

Expected<Collider> Collider::convex_hull(std::span<const glm::vec3> points) {
    if (points.size() < 4) return make_error(fmt::format("a convex hull needs four points, got {}", points.size()));
    for (glm::vec3 p : points)
        if (!finite(p)) return make_error("a convex hull point is not finite");
    btConvexHullComputer hull;
    hull.compute(&points[0].x, sizeof(glm::vec3), static_cast<int>(points.size()), 0.0f, 0.0f);
    auto d = make(ColliderKind::ConvexHull);
    hull_volume(hull, d->hull_volume, d->hull_centroid);
    if (hull.vertices.size() < 4 || d->hull_volume <= 1e-9f)
        return make_error("the points of the convex hull span no volume");
    btConvexHullComputer shrunk;
    shrunk.compute(&points[0].x, sizeof(glm::vec3), static_cast<int>(points.size()), kHullMargin, 0.25f);
    const btConvexHullComputer& use = shrunk.vertices.size() >= 4 ? shrunk : hull;
    for (int i = 0; i < use.vertices.size(); ++i) d->hull_points.push_back(to_glm(use.vertices[i]));
    return Collider(std::move(d));
}

Expected<Collider> Collider::trimesh(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices,
                                     bool fix_internal_edges) {
    if (indices.empty() || indices.size() % 3 != 0)
        return make_error(fmt::format("a triangle mesh needs index triples, got {} indices", indices.size()));
    for (glm::vec3 v : vertices)
        if (!finite(v)) return make_error("a triangle mesh vertex is not finite");
    for (std::uint32_t i : indices)
        if (i >= vertices.size())
            return make_error(fmt::format("a triangle mesh index {} is past its {} vertices", i, vertices.size()));
    auto mesh = std::make_shared<MeshData>();
    mesh->vertices.reserve(vertices.size() * 3);
    for (glm::vec3 v : vertices) mesh->vertices.insert(mesh->vertices.end(), {v.x, v.y, v.z});
    mesh->indices.assign(indices.begin(), indices.end());
    if (fix_internal_edges) {
        std::string why = prepare_for_fixups(mesh->vertices, mesh->indices);
        if (!why.empty()) return make_error("internal-edge fix-ups refused: " + why);
    }
    mesh->array = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(mesh->indices.size() / 3), mesh->indices.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(mesh->vertices.size() / 3), mesh->vertices.data(), static_cast<int>(3 * sizeof(float)));
    mesh->shape = std::make_unique<btBvhTriangleMeshShape>(mesh->array.get(), true, true);
    if (fix_internal_edges) {
        mesh->edge_info = std::make_unique<btTriangleInfoMap>();
        btGenerateInternalEdgeInfo(mesh->shape.get(), mesh->edge_info.get());
    }
    auto d = make(ColliderKind::TriMesh);
    d->mesh = std::move(mesh);
    return Collider(std::move(d));
}

Expected<Collider> Collider::heightfield(std::vector<float> heights, std::uint32_t rows, std::uint32_t columns,
                                         glm::vec3 scale, std::vector<bool> removed_cells, bool fix_internal_edges) {
    if (rows < 2 || columns < 2)
        return make_error(fmt::format("a heightfield needs at least 2 × 2 heights, got {} × {}", rows, columns));
    if (heights.size() != std::size_t(rows) * columns)
        return make_error(
            fmt::format("a heightfield of {} × {} needs {} heights, got {}", rows, columns, rows * columns, heights.size()));
    if (!removed_cells.empty() && removed_cells.size() != std::size_t(rows - 1) * (columns - 1))
        return make_error(fmt::format("a heightfield of {} × {} has {} cells, got {} removal flags", rows,
                                                   columns, (rows - 1) * (columns - 1), removed_cells.size()));
    if (!finite(scale) || scale.x <= 0.0f || scale.z <= 0.0f)
        return make_error(fmt::format("a heightfield's scale {} is not usable", vec_text(scale)));
    float top = 0.0f;
    for (float h : heights) {
        if (!finite(h)) return make_error("a heightfield height is not finite");
        top = std::max(top, std::abs(h));
    }
    auto field = std::make_shared<HeightData>();
    field->rows = rows;
    field->columns = columns;
    field->scale = scale;
    field->half_range = std::max(top, 0.01f);
    field->fix_internal_edges = fix_internal_edges;
    field->heights = std::move(heights);

    const bool any_removed = std::find(removed_cells.begin(), removed_cells.end(), true) != removed_cells.end();
    std::vector<bool> smooth;
    if (fix_internal_edges) smooth = smooth_grid(*field, any_removed ? removed_cells : std::vector<bool>{});
    if (any_removed) {
        if (std::find(removed_cells.begin(), removed_cells.end(), false) == removed_cells.end())
            return make_error("every cell of the heightfield is removed");
        field->removed = std::move(removed_cells);
    }
    field->smooth = std::move(smooth);
    auto d = make(ColliderKind::Heightfield);
    d->field = std::move(field);
    return Collider(std::move(d));
}

Collider Collider::compound(std::vector<ColliderPart> parts) {
    auto d = make(ColliderKind::Compound);
    d->parts = std::move(parts);
    return Collider(std::move(d));
}

Collider Collider::boxes(std::vector<BoxPart> boxes) {
    auto d = make(ColliderKind::Compound);
    d->boxes = std::move(boxes);
    return Collider(std::move(d));
}

ColliderKind Collider::kind() const { return data_->kind; }

bool Collider::is_valid() const {
    const ColliderData& d = *data_;
    switch (d.kind) {
        case ColliderKind::Cuboid:
            return finite(d.half_extents) && d.half_extents.x > 0 && d.half_extents.y > 0 && d.half_extents.z > 0;
        case ColliderKind::Sphere: return finite(d.radius) && d.radius > 0;
        case ColliderKind::Capsule:
        case ColliderKind::Cylinder:
        case ColliderKind::Cone:
            return finite(d.radius) && finite(d.half_height) && d.radius > 0 && d.half_height >= 0 &&
                   (d.kind == ColliderKind::Capsule || d.half_height > 0);
        case ColliderKind::ConvexHull:
        case ColliderKind::TriMesh:
        case ColliderKind::Heightfield: return true;
        case ColliderKind::Compound:
            if (d.parts.empty() && d.boxes.empty()) return false;
            for (const BoxPart& b : d.boxes)
                if (!finite(b.center) || !finite(b.size) || !(b.size.x > 0 && b.size.y > 0 && b.size.z > 0)) return false;
            for (const ColliderPart& p : d.parts)
                if (!finite(p.position) || !finite(p.rotation) || !p.collider.is_valid()) return false;
            return true;
    }
    return false;
}

float Collider::volume() const {
    const ColliderData& d = *data_;
    const float pi = std::numbers::pi_v<float>;
    switch (d.kind) {
        case ColliderKind::Cuboid: return 8.0f * d.half_extents.x * d.half_extents.y * d.half_extents.z;
        case ColliderKind::Sphere: return 4.0f / 3.0f * pi * d.radius * d.radius * d.radius;
        case ColliderKind::Capsule:
            return pi * d.radius * d.radius * (2.0f * d.half_height + 4.0f / 3.0f * d.radius);
        case ColliderKind::Cylinder: return pi * d.radius * d.radius * 2.0f * d.half_height;
        case ColliderKind::Cone: return pi * d.radius * d.radius * 2.0f * d.half_height / 3.0f;
        case ColliderKind::ConvexHull: return d.hull_volume;
        case ColliderKind::TriMesh:
        case ColliderKind::Heightfield: return 0.0f;
        case ColliderKind::Compound: {
            float v = 0.0f;
            for (const ColliderPart& p : d.parts) v += p.collider.volume();
            for (const BoxPart& b : d.boxes) v += b.size.x * b.size.y * b.size.z;
            return v;
        }
    }
    return 0.0f;
}

namespace physics_detail {

namespace {

// The margin sits inside a box; keep it smaller than a thin box.
float box_margin(glm::vec3 h) { return std::min(0.04f, 0.25f * std::min({h.x, h.y, h.z})); }

// Boxes at `scale` from the cache, placed and weighed; the tree over them is built once, from
// all of them, instead of growing box by box.
void instantiate_boxes(const ColliderData& d, glm::vec3 scale, BoxShapeCache& cache, ShapeInstance& inst) {
    const glm::vec3 s = glm::abs(scale);
    auto* compound = new btCompoundShape(false, static_cast<int>(d.boxes.size()));
    inst.owned.add(compound);
    inst.root = compound;
    inst.boxes = true;
    inst.shared.reserve(d.boxes.size());
    double mass = 0.0;
    glm::dvec3 moment(0.0);
    for (const BoxPart& b : d.boxes) {
        const glm::vec3 h = b.size * 0.5f * s;
        const glm::vec3 at = b.center * scale;
        std::shared_ptr<btBoxShape> shape = cache.get(h);
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), to_bt(at)), shape.get());
        // Consecutive boxes of one size hold the shape once.
        if (inst.shared.empty() || inst.shared.back() != shape) inst.shared.push_back(std::move(shape));
        const double m = 8.0 * double(h.x) * h.y * h.z;
        mass += m;
        moment += glm::dvec3(at) * m;
    }
    compound->createAabbTreeFromChildren();
    const glm::dvec3 centre = mass > 0.0 ? moment / mass : glm::dvec3(0.0);
    glm::dvec3 inertia(0.0);
    for (const BoxPart& b : d.boxes) {
        const glm::dvec3 h = glm::dvec3(b.size * 0.5f * s), dl = glm::dvec3(b.center * scale) - centre;
        const double m = 8.0 * h.x * h.y * h.z;
        // A box's own inertia about its centre, then moved to the compound's centre of mass.
        inertia += m / 3.0 * glm::dvec3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) +
                   m * glm::dvec3(dl.y * dl.y + dl.z * dl.z, dl.x * dl.x + dl.z * dl.z, dl.x * dl.x + dl.y * dl.y);
    }
    inst.unit_mass = MassProperties{float(mass), glm::vec3(centre), glm::vec3(inertia)};
}

}  // namespace

std::size_t BoxShapeCache::KeyHash::operator()(const Key& k) const noexcept {
    std::uint32_t b[3];
    std::memcpy(b, &k, sizeof b);
    return (std::size_t(b[0]) * 73856093u) ^ (std::size_t(b[1]) * 19349663u) ^ (std::size_t(b[2]) * 83492791u);
}

std::shared_ptr<btBoxShape> BoxShapeCache::get(glm::vec3 h) {
    std::weak_ptr<btBoxShape>& slot = shapes_[Key{h.x + 0.0f, h.y + 0.0f, h.z + 0.0f}];
    if (std::shared_ptr<btBoxShape> live = slot.lock()) return live;
    auto shape = std::make_shared<btBoxShape>(to_bt(h));
    shape->setMargin(box_margin(h));
    slot = shape;
    // Sizes nobody uses any more are dropped whenever the map has doubled since the last sweep.
    if (shapes_.size() >= prune_at_) {
        std::erase_if(shapes_, [](const auto& kv) { return kv.second.expired(); });
        prune_at_ = std::max<std::size_t>(64, shapes_.size() * 2);
    }
    return shape;
}

void clear_keeping_room(ShapeInstance& inst) {
    inst.owned.first.reset();
    inst.owned.more.clear();
    inst.shared.clear();
    inst.root = nullptr;
    inst.edge_fixups = inst.boxes = inst.concave = false;
    inst.unit_mass = {};
}

ShapeInstance instantiate(const Collider& c, glm::vec3 scale, BoxShapeCache& boxes) {
    ShapeInstance inst;
    instantiate_into(inst, c, scale, boxes);
    return inst;
}

void instantiate_into(ShapeInstance& inst, const Collider& c, glm::vec3 scale, BoxShapeCache& boxes) {
    const ColliderData& d = *c.data();
    const glm::vec3 s = glm::abs(scale);
    const float radial = std::max(s.x, s.z);
    auto own = [&](btCollisionShape* shape) {
        inst.owned.add(shape);
        inst.root = shape;
    };
    switch (d.kind) {
        case ColliderKind::Cuboid: {
            const glm::vec3 h = d.half_extents * s;
            auto* box = new btBoxShape(to_bt(h));
            box->setMargin(box_margin(h));
            own(box);
            inst.boxes = true;
            set_unit_inertia(inst, 8.0f * h.x * h.y * h.z);
            break;
        }
        case ColliderKind::Sphere: {
            const float r = d.radius * std::max({s.x, s.y, s.z});
            own(new btSphereShape(r));
            set_unit_inertia(inst, 4.0f / 3.0f * std::numbers::pi_v<float> * r * r * r);
            break;
        }
        case ColliderKind::Capsule: {
            const float r = d.radius * radial, hh = d.half_height * s.y;
            own(new btCapsuleShape(r, 2.0f * hh));
            set_unit_inertia(inst, std::numbers::pi_v<float> * r * r * (2.0f * hh + 4.0f / 3.0f * r));
            break;
        }
        case ColliderKind::Cylinder: {
            const float r = d.radius * radial, hh = d.half_height * s.y;
            auto* cyl = new btCylinderShape(btVector3(r, hh, r));
            cyl->setMargin(std::min(0.04f, 0.25f * std::min(r, hh)));
            own(cyl);
            set_unit_inertia(inst, std::numbers::pi_v<float> * r * r * 2.0f * hh);
            break;
        }
        case ColliderKind::Cone: {
            const float r = d.radius * radial, hh = d.half_height * s.y;
            auto* cone = new btConeShape(r, 2.0f * hh);
            cone->setMargin(std::min(0.04f, 0.25f * std::min(r, hh)));
            own(cone);
            set_unit_inertia(inst, std::numbers::pi_v<float> * r * r * 2.0f * hh / 3.0f);
            break;
        }
        case ColliderKind::ConvexHull: {
            auto* hull = new btConvexHullShape(&d.hull_points[0].x, static_cast<int>(d.hull_points.size()), sizeof(glm::vec3));
            hull->setMargin(kHullMargin);
            hull->setLocalScaling(abs_scale(scale));
            own(hull);
            set_unit_inertia(inst, d.hull_volume * s.x * s.y * s.z);
            inst.unit_mass.center_of_mass = d.hull_centroid * s;
            break;
        }
        case ColliderKind::TriMesh: {
            btBvhTriangleMeshShape* mesh = d.mesh->shape.get();
            if (s != glm::vec3(1.0f)) {
                own(new btScaledBvhTriangleMeshShape(mesh, abs_scale(scale)));
            } else {
                inst.root = mesh;
            }
            if (d.mesh->edge_info) {
                mesh->setTriangleInfoMap(d.mesh->edge_info.get());
                inst.edge_fixups = true;
            }
            inst.concave = true;
            break;
        }
        case ColliderKind::Heightfield: {
            const HeightData& f = *d.field;
            const bool smoothed = !f.smooth.empty();
            btHeightfieldTerrainShape* hf =
                f.removed.empty() ? new btHeightfieldTerrainShape(static_cast<int>(f.columns), static_cast<int>(f.rows),
                                                                  f.heights.data(), -f.half_range, f.half_range, 1, false)
                                  : new HoledHeightfield(f);
            hf->setLocalScaling(btVector3(f.scale.x / float(f.columns - 1) * s.x, f.scale.y * s.y,
                                          f.scale.z / float(f.rows - 1) * s.z));
            if (f.rows * f.columns > kRayGridCells) hf->buildAccelerator();
            hf->setUserPointer(const_cast<HeightData*>(&f));
            own(hf);
            inst.edge_fixups = smoothed;
            inst.concave = true;
            break;
        }
        case ColliderKind::Compound: {
            if (!d.boxes.empty()) {
                instantiate_boxes(d, scale, boxes, inst);
                break;
            }
            auto* compound = new btCompoundShape(true, static_cast<int>(d.parts.size()));
            double mass = 0.0;
            glm::dvec3 com(0.0);
            // Each part's place and weight, on the stack for the few parts most compounds have.
            using Placed = std::pair<glm::vec3, MassProperties>;
            constexpr std::size_t kFewParts = 8;
            std::array<Placed, kFewParts> few;
            std::vector<Placed> many;
            if (d.parts.size() > kFewParts) many.reserve(d.parts.size());
            std::size_t count = 0;
            const auto keep = [&](glm::vec3 at, const MassProperties& mp) {
                if (d.parts.size() > kFewParts) many.emplace_back(at, mp);
                else few[count] = Placed{at, mp};
                ++count;
            };
            for (const ColliderPart& p : d.parts) {
                ShapeInstance child = instantiate(p.collider, scale, boxes);
                for (auto& sh : child.shared) inst.shared.push_back(std::move(sh));
                const glm::vec3 at = p.position * scale;
                compound->addChildShape(btTransform(to_bt(p.rotation), to_bt(at)), child.root);
                inst.edge_fixups |= child.edge_fixups;
                inst.boxes |= child.boxes;
                inst.concave |= child.concave;
                inst.owned.take(child.owned);
                MassProperties mp = child.unit_mass;
                mp.center_of_mass = at + p.rotation * mp.center_of_mass;
                // Inertia turned into the compound's axes, keeping only its diagonal.
                const glm::mat3 r = glm::mat3_cast(p.rotation);
                const glm::mat3 i = r * glm::mat3(glm::vec3(mp.inertia.x, 0, 0), glm::vec3(0, mp.inertia.y, 0),
                                                  glm::vec3(0, 0, mp.inertia.z)) *
                                    glm::transpose(r);
                mp.inertia = glm::vec3(i[0][0], i[1][1], i[2][2]);
                mass += mp.mass;
                com += glm::dvec3(mp.center_of_mass) * double(mp.mass);
                keep(at, mp);
            }
            const std::span<const Placed> placed =
                d.parts.size() > kFewParts ? std::span<const Placed>(many) : std::span<const Placed>(few.data(), count);
            inst.owned.add(compound);
            inst.root = compound;
            const glm::vec3 centre = mass > 0.0 ? glm::vec3(com / mass) : glm::vec3(0.0f);
            glm::vec3 inertia(0.0f);
            for (const auto& [at, mp] : placed) {
                const glm::vec3 dlt = mp.center_of_mass - centre;
                inertia += mp.inertia + mp.mass * glm::vec3(dlt.y * dlt.y + dlt.z * dlt.z, dlt.x * dlt.x + dlt.z * dlt.z,
                                                            dlt.x * dlt.x + dlt.y * dlt.y);
            }
            inst.unit_mass = MassProperties{static_cast<float>(mass), centre, inertia};
            break;
        }
    }
}

}  // namespace physics_detail
}  // namespace eng
