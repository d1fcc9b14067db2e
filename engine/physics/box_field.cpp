// Boxes against heightfields without Bullet's generic path, which runs GJK against every
// triangle under the box: the field is sampled under the box's corners and along its edges,
// and the field's own vertices that reach into the box push on its faces.
#include "box_field.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <LinearMath/btPoolAllocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

namespace eng::physics_detail {

namespace {

// Edges are sampled at least this often per cell, so a ridge that crosses one is felt.
constexpr float kEdgeSamplesPerCell = 2.0f;
constexpr int kMostEdgeSamples = 16;
// A box over more field vertices than this (a building's slab) leaves them to its edges.
constexpr int kMostVertices = 4096;

// Where on the field a contact is, in the field's frame, and which way it pushes the box.
struct Touch {
    btVector3 on_field;
    btVector3 normal;  // from the field into the box
    btScalar distance;  // negative when they overlap
};

class BoxFieldAlgorithm : public btActivatingCollisionAlgorithm {
public:
    BoxFieldAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                      const btCollisionObjectWrapper* b, bool swapped)
        : btActivatingCollisionAlgorithm(ci, a, b), swapped_(swapped), manifold_(ci.m_manifold) {}

    ~BoxFieldAlgorithm() override {
        if (own_ && manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, const btDispatcherInfo&,
                          btManifoldResult* out) override {
        const btCollisionObjectWrapper* box_wrap = swapped_ ? b : a;
        const btCollisionObjectWrapper* field_wrap = swapped_ ? a : b;
        if (!manifold_) {
            manifold_ = m_dispatcher->getNewManifold(box_wrap->getCollisionObject(), field_wrap->getCollisionObject());
            own_ = true;
        }
        const auto* box = static_cast<const btBoxShape*>(box_wrap->getCollisionShape());
        const auto* shape = static_cast<const btHeightfieldTerrainShape*>(field_wrap->getCollisionShape());
        const HeightData* field = field_of(shape);
        out->setPersistentManifold(manifold_);
        if (field) {
            const btTransform& to_world = field_wrap->getWorldTransform();
            const bool box_first = manifold_->getBody0() == box_wrap->getCollisionObject();
            const btScalar reach = manifold_->getContactBreakingThreshold();
            touch_field(*field, shape->getLocalScaling(), to_world.inverseTimes(box_wrap->getWorldTransform()),
                        box->getHalfExtentsWithMargin(), reach, [&](const Touch& t) {
                            const btVector3 n = to_world.getBasis() * t.normal;
                            const btVector3 p = to_world * t.on_field;
                            // The manifold's second body is the one the normal leaves from.
                            if (box_first)
                                out->addContactPoint(n, p, t.distance);
                            else
                                out->addContactPoint(-n, p + n * t.distance, t.distance);
                        });
        }
        if (own_) out->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1.0f;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (manifold_ && own_) manifolds.push_back(manifold_);
    }

    // Whether a box (its corners in the field's frame) is so high above every vertex round it that
    // no sample nor vertex of `touch_field` comes within `reach`: a sample's distance is its height
    // above the surface times the surface normal's upward part, which no cell there makes smaller
    // than its steepest slopes would. A car's box over the road above the field is, every substep.
    static bool clear_above(const HeightData& f, const btVector3& scale, const std::array<btVector3, 8>& corner,
                            btScalar reach) {
        const btScalar sx = scale.x(), sy = scale.y(), sz = scale.z();
        const btScalar half_w = btScalar(f.columns - 1) * 0.5f, half_l = btScalar(f.rows - 1) * 0.5f;
        btVector3 lo = corner[0], hi = corner[0];
        for (const btVector3& p : corner) {
            lo.setMin(p);
            hi.setMax(p);
        }
        const btScalar fc0 = lo.x() / sx + half_w, fc1 = hi.x() / sx + half_w;
        const btScalar fr0 = lo.z() / sz + half_l, fr1 = hi.z() / sz + half_l;
        if (!(fc1 >= 0.0f && fr1 >= 0.0f && fc0 <= btScalar(f.columns - 1) && fr0 <= btScalar(f.rows - 1))) return false;
        // The cells any sample can fall in, with all their corners.
        const int c0 = std::max(0, int(std::floor(fc0))), c1 = std::min(int(f.columns) - 1, int(std::floor(fc1)) + 1);
        const int r0 = std::max(0, int(std::floor(fr0))), r1 = std::min(int(f.rows) - 1, int(std::floor(fr1)) + 1);
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMostVertices) return false;
        btScalar top = -std::numeric_limits<btScalar>::max(), bottom = std::numeric_limits<btScalar>::max();
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const btScalar y = f.heights[std::size_t(r) * f.columns + std::size_t(c)] * sy;
                top = std::max(top, y);
                bottom = std::min(bottom, y);
            }
        const btScalar gap = lo.y() - top;
        if (!(gap > reach)) return false;
        const btScalar rise = top - bottom, slope_x = rise / sx, slope_z = rise / sz;
        const btScalar least_up = 1.0f / std::sqrt(1.0f + slope_x * slope_x + slope_z * slope_z);
        constexpr btScalar kRounding = 1e-4f;
        return gap * least_up > reach + kRounding;
    }

    // Every contact of a box (`box` in the field's frame, half extents `h`) with the field
    // closer than `reach`.
    template <typename Report>
    static void touch_field(const HeightData& f, const btVector3& scale, const btTransform& box, const btVector3& h,
                            btScalar reach, Report&& report) {
        const btScalar sx = scale.x(), sy = scale.y(), sz = scale.z();
        const btScalar half_w = btScalar(f.columns - 1) * 0.5f, half_l = btScalar(f.rows - 1) * 0.5f;
        auto height = [&](std::uint32_t c, std::uint32_t r) { return f.heights[std::size_t(r) * f.columns + c] * sy; };

        // A point of the box against the field's surface straight below or above it.
        auto sample = [&](const btVector3& p) {
            const btScalar fc = p.x() / sx + half_w, fr = p.z() / sz + half_l;
            if (!(fc >= 0.0f && fr >= 0.0f && fc < btScalar(f.columns - 1) && fr < btScalar(f.rows - 1))) return;
            const auto c = std::uint32_t(fc), r = std::uint32_t(fr);
            if (f.removed_cell(int(c), int(r))) return;
            const btScalar u = fc - btScalar(c), v = fr - btScalar(r);
            const btScalar h00 = height(c, r), h10 = height(c + 1, r), h01 = height(c, r + 1), h11 = height(c + 1, r + 1);
            btScalar y, dx, dz;  // the surface's height and its slopes along x and z
            if (u + v <= 1.0f) {
                y = h00 + u * (h10 - h00) + v * (h01 - h00);
                dx = (h10 - h00) / sx;
                dz = (h01 - h00) / sz;
            } else {
                y = h11 + (1.0f - u) * (h01 - h11) + (1.0f - v) * (h10 - h11);
                dx = (h11 - h01) / sx;
                dz = (h11 - h10) / sz;
            }
            const btVector3 n = btVector3(-dx, 1.0f, -dz).normalized();
            const btScalar d = (p.y() - y) * n.y();
            if (d < reach) report(Touch{p - n * d, n, d});
        };

        const btMatrix3x3& basis = box.getBasis();
        const btVector3 axis[3] = {basis.getColumn(0) * h.x(), basis.getColumn(1) * h.y(), basis.getColumn(2) * h.z()};
        std::array<btVector3, 8> corner;
        for (int i = 0; i < 8; ++i)
            corner[std::size_t(i)] = box.getOrigin() + axis[0] * (i & 1 ? 1.0f : -1.0f) +
                                     axis[1] * (i & 2 ? 1.0f : -1.0f) + axis[2] * (i & 4 ? 1.0f : -1.0f);
        if (clear_above(f, scale, corner, reach)) return;
        for (const btVector3& p : corner) sample(p);
        const btScalar spacing = std::min(sx, sz) / kEdgeSamplesPerCell;
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 3; ++k) {
                const int j = i | (1 << k);
                if (j == i) continue;
                const btVector3 from = corner[std::size_t(i)], along = corner[std::size_t(j)] - from;
                const int n = std::min(int(std::ceil(along.length() / spacing)) - 1, kMostEdgeSamples);
                for (int s = 1; s <= n; ++s) sample(from + along * (btScalar(s) / btScalar(n + 1)));
            }

        // The field's vertices under the box that reach into it (or nearly), through the face
        // that looks most down the field: the field pushes from below, never sideways, or a box
        // sliding over a vertex would catch on it as on a step.
        int down = 0;
        for (int k = 1; k < 3; ++k)
            if (std::abs(basis.getColumn(k).y()) > std::abs(basis.getColumn(down).y())) down = k;
        const btScalar side = basis.getColumn(down).y() > 0.0f ? -1.0f : 1.0f;
        const btVector3 up = -basis.getColumn(down) * side;  // into the box through that face
        btVector3 lo = corner[0], hi = corner[0];
        for (const btVector3& p : corner) {
            lo.setMin(p);
            hi.setMax(p);
        }
        const int c0 = std::max(0, int(std::ceil(lo.x() / sx + half_w)));
        const int c1 = std::min(int(f.columns) - 1, int(std::floor(hi.x() / sx + half_w)));
        const int r0 = std::max(0, int(std::ceil(lo.z() / sz + half_l)));
        const int r1 = std::min(int(f.rows) - 1, int(std::floor(hi.z() / sz + half_l)));
        if (c1 < c0 || r1 < r0 || (c1 - c0 + 1) * (r1 - r0 + 1) > kMostVertices) return;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                if (f.removed_cell(c, r) && f.removed_cell(c - 1, r) && f.removed_cell(c, r - 1) &&
                    f.removed_cell(c - 1, r - 1))
                    continue;
                const btVector3 v((btScalar(c) - half_w) * sx, height(std::uint32_t(c), std::uint32_t(r)),
                                  (btScalar(r) - half_l) * sz);
                if (v.y() < lo.y() - reach || v.y() > hi.y() + reach) continue;
                const btVector3 q = box.invXform(v);
                bool within = true;
                for (int k = 0; k < 3; ++k)
                    if (k != down && std::abs(q[k]) > h[k]) within = false;
                // How far in front of the face the vertex lies (negative: inside the box).
                const btScalar d = side * q[down] - h[down];
                if (within && d < reach && d > -2.0f * h[down]) report(Touch{v, up, d});
            }
    }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithmCreateFunc* fallback = nullptr;

        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* a,
                                                       const btCollisionObjectWrapper* b) override {
            const btCollisionObjectWrapper* field = m_swapped ? a : b;
            // A field that is not ours carries none of the data the sampling reads.
            if (!field_of(field->getCollisionShape())) return fallback->CreateCollisionAlgorithm(ci, a, b);
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxFieldAlgorithm));
            return new (mem) BoxFieldAlgorithm(ci, a, b, m_swapped);
        }
    };

private:
    bool swapped_;
    bool own_ = false;
    btPersistentManifold* manifold_;
};

// A convex body against a triangle mesh: Bullet walks the mesh's tree for the triangles near
// the body every substep, though a body standing beside a building's or a road's mesh, or a
// car's box above the road, most often has none near at all. Once a walk over a box round the
// body (a margin wider than Bullet's) has found no triangle, the walks are skipped while the
// body stays inside that box and its manifold is empty: Bullet's would find nothing, and would
// have no points to refresh.
class ClearMeshAlgorithm : public btConvexConcaveCollisionAlgorithm {
public:
    ClearMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                       const btCollisionObjectWrapper* b, bool swapped)
        : btConvexConcaveCollisionAlgorithm(ci, a, b, swapped), swapped_(swapped) {
        btManifoldArray mine;
        getAllContactManifolds(mine);
        manifold_ = mine.size() > 0 ? mine[0] : nullptr;
    }

    void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, const btDispatcherInfo& info,
                          btManifoldResult* out) override {
        const btCollisionObjectWrapper* convex = swapped_ ? b : a;
        const btCollisionObjectWrapper* mesh = swapped_ ? a : b;
        if (!manifold_ || !convex->getCollisionShape()->isConvex() || !mesh->getCollisionShape()->isConcave())
            return btConvexConcaveCollisionAlgorithm::processCollision(a, b, info, out);
        const auto* shape = static_cast<const btConcaveShape*>(mesh->getCollisionShape());
        // Bullet's box for the walk, a little wider: its margins, and the manifold's reach besides.
        btVector3 lo, hi;
        convex->getCollisionShape()->getAabb(mesh->getWorldTransform().inverseTimes(convex->getWorldTransform()), lo, hi);
        constexpr btScalar kSlack = 1e-3f;
        const btScalar extra = shape->getMargin() + out->m_closestPointDistanceThreshold +
                               manifold_->getContactBreakingThreshold() + kSlack;
        lo -= btVector3(extra, extra, extra);
        hi += btVector3(extra, extra, extra);
        const bool inside = shape == shape_ && lo.x() >= lo_.x() && lo.y() >= lo_.y() && lo.z() >= lo_.z() &&
                            hi.x() <= hi_.x() && hi.y() <= hi_.y() && hi.z() <= hi_.z();
        if (inside && clear_ && manifold_->getNumContacts() == 0) {
            out->setPersistentManifold(manifold_);
            return;
        }
        btConvexConcaveCollisionAlgorithm::processCollision(a, b, info, out);
        if (inside) return;  // what the wider box holds is known: triangles, or the manifold had points
        // Outside its box: a new one round where the body is now, and whether it holds a triangle.
        constexpr btScalar kRoom = 0.5f;
        shape_ = shape;
        lo_ = lo - btVector3(kRoom, kRoom, kRoom);
        hi_ = hi + btVector3(kRoom, kRoom, kRoom);
        AnyTriangle any;
        shape->processAllTriangles(&any, lo_, hi_);
        clear_ = !any.found;
    }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithmCreateFunc* fallback = nullptr;
        int room = 0;  // the size of the dispatcher's pooled blocks

        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* a,
                                                       const btCollisionObjectWrapper* b) override {
            if (int(sizeof(ClearMeshAlgorithm)) > room) return fallback->CreateCollisionAlgorithm(ci, a, b);
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(ClearMeshAlgorithm));
            return new (mem) ClearMeshAlgorithm(ci, a, b, m_swapped);
        }
    };

private:
    struct AnyTriangle : btTriangleCallback {
        bool found = false;
        void processTriangle(btVector3*, int, int) override { found = true; }
    };

    bool swapped_;
    btPersistentManifold* manifold_ = nullptr;
    const btConcaveShape* shape_ = nullptr;
    btVector3 lo_{0, 0, 0}, hi_{0, 0, 0};  // in the mesh's frame
    bool clear_ = false;                   // no triangle in that box
};

// The convex shapes our bodies are made of, and the meshes they meet.
constexpr int kConvexShapes[] = {BOX_SHAPE_PROXYTYPE,      SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE,
                                 CYLINDER_SHAPE_PROXYTYPE, CONE_SHAPE_PROXYTYPE,   CONVEX_HULL_SHAPE_PROXYTYPE};
constexpr int kMeshShapes[] = {TRIANGLE_MESH_SHAPE_PROXYTYPE, SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE};
constexpr std::size_t kMeshPairs = std::size(kConvexShapes) * std::size(kMeshShapes);

}  // namespace

struct BoxFieldCollisions::Funcs {
    BoxFieldAlgorithm::CreateFunc box_field, field_box;
    ClearMeshAlgorithm::CreateFunc convex_mesh[kMeshPairs], mesh_convex[kMeshPairs];
};

BoxFieldCollisions::BoxFieldCollisions() : funcs_(std::make_unique<Funcs>()) {}
BoxFieldCollisions::~BoxFieldCollisions() = default;

void BoxFieldCollisions::install(btCollisionConfiguration& config, btCollisionDispatcher& dispatcher) {
    funcs_->box_field.fallback = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, TERRAIN_SHAPE_PROXYTYPE);
    funcs_->field_box.fallback = config.getCollisionAlgorithmCreateFunc(TERRAIN_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
    funcs_->field_box.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TERRAIN_SHAPE_PROXYTYPE, &funcs_->box_field);
    dispatcher.registerCollisionCreateFunc(TERRAIN_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &funcs_->field_box);
    const int room = config.getCollisionAlgorithmPool()->getElementSize();
    std::size_t i = 0;
    for (int convex : kConvexShapes)
        for (int mesh : kMeshShapes) {
            ClearMeshAlgorithm::CreateFunc& there = funcs_->convex_mesh[i];
            ClearMeshAlgorithm::CreateFunc& back = funcs_->mesh_convex[i++];
            there.fallback = config.getCollisionAlgorithmCreateFunc(convex, mesh);
            back.fallback = config.getCollisionAlgorithmCreateFunc(mesh, convex);
            back.m_swapped = true;
            there.room = back.room = room;
            dispatcher.registerCollisionCreateFunc(convex, mesh, &there);
            dispatcher.registerCollisionCreateFunc(mesh, convex, &back);
        }
}

}  // namespace eng::physics_detail
