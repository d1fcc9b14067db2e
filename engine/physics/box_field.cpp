// Boxes against heightfields without Bullet's generic path, which runs GJK against every
// triangle under the box: the field is sampled under the box's corners and along its edges,
// and the field's own vertices that reach into the box push on its faces. Capsules meet a
// field's or a mesh's triangles by the closest points of their segment instead of by GJK.
#include "box_field.h"

#include "capsule_triangle.h"
#include "shortcuts.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btAabbUtil2.h>
#include <LinearMath/btPoolAllocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace eng::physics_detail {

namespace {

// Edges are sampled at least this often per cell, so a ridge that crosses one is felt.
constexpr float kEdgeSamplesPerCell = 2.0f;
constexpr int kMostEdgeSamples = 16;
// A box over more field vertices than this (a building's slab) leaves them to its edges.
constexpr int kMostVertices = 4096;

// Closer than this the segment may cross the triangle, and GJK hands the pair to its
// penetration solver, whose answer is not the closest points' (it does so below a millimetre).
constexpr btScalar kNearCore = 0.01f;

btScalar clamp01(btScalar x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// The point of triangle `t` nearest to `p`, by which of its regions `p` lies over.
btVector3 nearest_on_triangle(const btVector3& p, const btVector3* t) {
    const btVector3 ab = t[1] - t[0], ac = t[2] - t[0], ap = p - t[0];
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return t[0];
    const btVector3 bp = p - t[1];
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0.0f && d4 <= d3) return t[1];
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return t[0] + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - t[2];
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0.0f && d5 <= d6) return t[2];
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return t[0] + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return t[1] + (t[2] - t[1]) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const btScalar inv = 1.0f / (va + vb + vc);
    return t[0] + ab * (vb * inv) + ac * (vc * inv);
}

// The nearest points of segments `p1`-`q1` and `p2`-`q2`; their squared distance.
btScalar nearest_of_segments(const btVector3& p1, const btVector3& q1, const btVector3& p2, const btVector3& q2,
                             btVector3& c1, btVector3& c2) {
    constexpr btScalar kTiny = 1e-12f;
    const btVector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const btScalar a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    btScalar s = 0.0f, t = 0.0f;
    if (a <= kTiny && e <= kTiny) {
    } else if (a <= kTiny) {
        t = clamp01(f / e);
    } else {
        const btScalar c = d1.dot(r);
        if (e <= kTiny) {
            s = clamp01(-c / a);
        } else {
            const btScalar b = d1.dot(d2), denom = a * e - b * b;
            s = denom > 0.0f ? clamp01((b * f - c * e) / denom) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = clamp01(-c / a);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = clamp01((b - c) / a);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
    return (c1 - c2).length2();
}

// The nearest points of segment `p`-`q` and triangle `t`, false when the segment crosses it
// or comes within `kNearCore` of it.
bool nearest_of_segment_and_triangle(const btVector3& p, const btVector3& q, const btVector3* t, btVector3& on_segment,
                                     btVector3& on_triangle) {
    const btVector3 n = (t[1] - t[0]).cross(t[2] - t[0]);
    if (!(n.length2() > 1e-12f)) return false;
    // A segment through the plane inside the triangle touches it: no closest points apart.
    const btScalar dp = n.dot(p - t[0]), dq = n.dot(q - t[0]);
    if ((dp <= 0.0f && dq >= 0.0f) || (dp >= 0.0f && dq <= 0.0f)) {
        if (dp == dq) return false;  // lying in the plane
        const btVector3 x = p + (q - p) * (dp / (dp - dq));
        if (n.dot((t[1] - t[0]).cross(x - t[0])) >= 0.0f && n.dot((t[2] - t[1]).cross(x - t[1])) >= 0.0f &&
            n.dot((t[0] - t[2]).cross(x - t[2])) >= 0.0f)
            return false;
    }
    // Apart, the nearest pair has an end of the segment or lies on an edge of the triangle.
    on_segment = p;
    on_triangle = nearest_on_triangle(p, t);
    btScalar best = (p - on_triangle).length2();
    const btVector3 at_q = nearest_on_triangle(q, t);
    if ((q - at_q).length2() < best) {
        best = (q - at_q).length2();
        on_segment = q;
        on_triangle = at_q;
    }
    for (int k = 0; k < 3; ++k) {
        btVector3 s, e;
        const btScalar d = nearest_of_segments(p, q, t[k], t[(k + 1) % 3], s, e);
        if (d < best) {
            best = d;
            on_segment = s;
            on_triangle = e;
        }
    }
    return best >= kNearCore * kNearCore;
}

// A capsule's segment, `along` its axis either side of its centre, against the triangles of a
// field or a mesh (all in the concave shape's frame): contacts in closed form where GJK would
// find the same, and Bullet's own algorithm for the triangle where the segment reaches it.
class CapsuleTriangles : public btTriangleCallback {
public:
    CapsuleTriangles(const btCollisionObjectWrapper* capsule, const btCollisionObjectWrapper* concave,
                     const btDispatcherInfo& info, btManifoldResult* out, btPersistentManifold* manifold,
                     btDispatcher* dispatcher, const btTransform& local, btScalar margin)
        : capsule_(capsule), concave_(concave), info_(info), out_(out), manifold_(manifold), dispatcher_(dispatcher),
          margin_(margin) {
        const auto* shape = static_cast<const btCapsuleShape*>(capsule->getCollisionShape());
        btVector3 half(0, 0, 0);
        half[shape->getUpAxis()] = shape->getHalfHeight();
        p_ = local * half;
        q_ = local * -half;
        radius_ = shape->getMargin();
        reach_ = manifold->getContactBreakingThreshold();
    }

    void setAabb(const btVector3& lo, const btVector3& hi) {
        lo_ = lo;
        hi_ = hi;
    }

    void processTriangle(btVector3* t, int part, int index) override {
        if (!TestTriangleAgainstAabb2(t, lo_, hi_)) return;
        btVector3 on_segment, on_triangle;
        const bool exact = nearest_of_segment_and_triangle(p_, q_, t, on_segment, on_triangle);
        btVector3 n;
        btScalar distance = 0.0f;
        if (exact) {
            const btVector3 gap = on_segment - on_triangle;
            const btScalar length = gap.length();
            distance = length - radius_ - margin_;
            if (distance > reach_) return;  // the manifold would turn it away
            n = gap / length;
        }
        // The triangle as Bullet hands it to the contact callbacks, and the names it goes by.
        btTriangleShape shape(t[0], t[1], t[2]);
        shape.setMargin(margin_);
        btCollisionObjectWrapper tri(concave_, &shape, concave_->getCollisionObject(), concave_->getWorldTransform(), part,
                                     index);
        const bool tri_first = out_->getBody0Internal() == concave_->getCollisionObject();
        const btCollisionObjectWrapper* was = tri_first ? out_->getBody0Wrap() : out_->getBody1Wrap();
        if (tri_first) {
            out_->setBody0Wrap(&tri);
            out_->setShapeIdentifiersA(part, index);
        } else {
            out_->setBody1Wrap(&tri);
            out_->setShapeIdentifiersB(part, index);
        }
        if (exact) {
            const btTransform& to_world = concave_->getWorldTransform();
            out_->addContactPoint(to_world.getBasis() * n, to_world * (on_triangle + n * margin_), distance);
        } else {
            btCollisionAlgorithm* algo = dispatcher_->findAlgorithm(capsule_, &tri, manifold_, BT_CONTACT_POINT_ALGORITHMS);
            algo->processCollision(capsule_, &tri, info_, out_);
            algo->~btCollisionAlgorithm();
            dispatcher_->freeCollisionAlgorithm(algo);
        }
        if (tri_first)
            out_->setBody0Wrap(was);
        else
            out_->setBody1Wrap(was);
    }

private:
    const btCollisionObjectWrapper* capsule_;
    const btCollisionObjectWrapper* concave_;
    const btDispatcherInfo& info_;
    btManifoldResult* out_;
    btPersistentManifold* manifold_;
    btDispatcher* dispatcher_;
    btScalar margin_;
    btVector3 p_, q_;  // the segment's ends
    btScalar radius_ = 0.0f, reach_ = 0.0f;
    btVector3 lo_{0, 0, 0}, hi_{0, 0, 0};
};

// A capsule against a field or a mesh as Bullet's convex-concave algorithm meets them, with
// the capsule's triangles in closed form; false where that algorithm must answer itself.
bool capsule_against_concave(const btCollisionObjectWrapper* capsule, const btCollisionObjectWrapper* concave,
                             const btDispatcherInfo& info, btManifoldResult* out, btPersistentManifold* manifold,
                             btDispatcher* dispatcher) {
    if (!manifold || capsule->getCollisionShape()->getShapeType() != CAPSULE_SHAPE_PROXYTYPE ||
        !concave->getCollisionShape()->isConcave() || out->m_closestPointDistanceThreshold > 0.0f)
        return false;
    const auto* shape = static_cast<const btConcaveShape*>(concave->getCollisionShape());
    const btScalar margin = shape->getMargin();
    out->setPersistentManifold(manifold);
    manifold->setBodies(capsule->getCollisionObject(), concave->getCollisionObject());
    const btTransform local = concave->getWorldTransform().inverse() * capsule->getWorldTransform();
    btVector3 lo, hi;
    capsule->getCollisionShape()->getAabb(local, lo, hi);
    const btVector3 extra(margin, margin, margin);
    lo -= extra;
    hi += extra;
    CapsuleTriangles walk(capsule, concave, info, out, manifold, dispatcher, local, margin);
    walk.setAabb(lo, hi);
    shape->processAllTriangles(&walk, lo, hi);
    out->refreshContactPoints();
    return true;
}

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

// Makes one of our algorithms in the dispatcher's pooled blocks, or Bullet's own where ours
// would not fit one.
template <typename Algorithm>
struct PooledCreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* fallback = nullptr;
    int room = 0;  // the size of the dispatcher's pooled blocks

    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override {
        if (int(sizeof(Algorithm)) > room) return fallback->CreateCollisionAlgorithm(ci, a, b);
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Algorithm));
        return new (mem) Algorithm(ci, a, b, m_swapped);
    }
};

// Bullet's convex-concave algorithm with a hold on the manifold it made, which our shortcuts
// fill or leave as Bullet's own walk would.
class ConcaveWithManifold : public btConvexConcaveCollisionAlgorithm {
public:
    ConcaveWithManifold(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                        const btCollisionObjectWrapper* b, bool swapped)
        : btConvexConcaveCollisionAlgorithm(ci, a, b, swapped), swapped_(swapped) {
        btManifoldArray mine;
        getAllContactManifolds(mine);
        manifold_ = mine.size() > 0 ? mine[0] : nullptr;
    }

protected:
    bool swapped_;
    btPersistentManifold* manifold_ = nullptr;
};

// A convex body against a triangle mesh: Bullet walks the mesh's tree for the triangles near
// the body every substep, though a body standing beside a building's or a road's mesh, or a
// car's box above the road, most often has none near at all. Once a walk over a box round the
// body (a margin wider than Bullet's) has found no triangle, the walks are skipped while the
// body stays inside that box and its manifold is empty: Bullet's would find nothing, and would
// have no points to refresh.
class ClearMeshAlgorithm : public ConcaveWithManifold {
public:
    using ConcaveWithManifold::ConcaveWithManifold;

    void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, const btDispatcherInfo& info,
                          btManifoldResult* out) override {
        const btCollisionObjectWrapper* convex = swapped_ ? b : a;
        const btCollisionObjectWrapper* mesh = swapped_ ? a : b;
        // A building's mesh is met by a dozen bodies every substep and read by none of them
        // otherwise: what this pass asks of it is kept from the first.
        const btCollisionShape* mesh_shape = mesh->getCollisionShape();
        const bool known = mesh_shape == shape_;
        if (!manifold_ || !convex->getCollisionShape()->isConvex() || (!known && !mesh_shape->isConcave()))
            return btConvexConcaveCollisionAlgorithm::processCollision(a, b, info, out);
        const auto* shape = static_cast<const btConcaveShape*>(mesh_shape);
        const btScalar margin = known ? margin_ : shape->getMargin();
        // Bullet's box for the walk, a little wider: its margins, and the manifold's reach besides.
        btVector3 lo, hi;
        convex->getCollisionShape()->getAabb(mesh->getWorldTransform().inverseTimes(convex->getWorldTransform()), lo, hi);
        constexpr btScalar kSlack = 1e-3f;
        const btScalar extra = margin + out->m_closestPointDistanceThreshold +
                               manifold_->getContactBreakingThreshold() + kSlack;
        lo -= btVector3(extra, extra, extra);
        hi += btVector3(extra, extra, extra);
        const bool inside = shape == shape_ && lo.x() >= lo_.x() && lo.y() >= lo_.y() && lo.z() >= lo_.z() &&
                            hi.x() <= hi_.x() && hi.y() <= hi_.y() && hi.z() <= hi_.z();
        if (inside && clear_ && manifold_->getNumContacts() == 0) {
            out->setPersistentManifold(manifold_);
            if (ClearPass* pass = clear_pass(); pass && pass->algorithm == this) hand_over(*pass, convex, mesh, extra);
            return;
        }
        if (!capsule_against_concave(convex, mesh, info, out, manifold_, m_dispatcher))
            btConvexConcaveCollisionAlgorithm::processCollision(a, b, info, out);
        if (inside) return;  // what the wider box holds is known: triangles, or the manifold had points
        // Outside its box: a new one round where the body is now, and whether it holds a triangle.
        constexpr btScalar kRoom = 0.5f;
        shape_ = shape;
        margin_ = margin;
        lo_ = lo - btVector3(kRoom, kRoom, kRoom);
        hi_ = hi + btVector3(kRoom, kRoom, kRoom);
        AnyTriangle any;
        shape->processAllTriangles(&any, lo_, hi_);
        clear_ = !any.found;
    }

    using CreateFunc = PooledCreateFunc<ClearMeshAlgorithm>;

private:
    struct AnyTriangle : btTriangleCallback {
        bool found = false;
        void processTriangle(btVector3*, int, int) override { found = true; }
    };

    // A mesh placed unturned has its frame's boxes where the world's are, moved by its place:
    // a body whose box (its broadphase box holds it) stays inside this one, a centimetre in from
    // what the test above allows for the floats' roundings so far from the world's middle, is
    // inside the clear box too.
    void hand_over(ClearPass& pass, const btCollisionObjectWrapper* convex, const btCollisionObjectWrapper* mesh,
                   btScalar extra) const {
        const btTransform& t = mesh->getWorldTransform();
        if (!(t.getBasis() == btMatrix3x3::getIdentity())) return;
        constexpr btScalar kRoundings = 0.01f;
        const btVector3 lo = lo_ + t.getOrigin() + btVector3(extra, extra, extra) + btVector3(kRoundings, kRoundings, kRoundings);
        const btVector3 hi = hi_ + t.getOrigin() - btVector3(extra, extra, extra) - btVector3(kRoundings, kRoundings, kRoundings);
        pass.convex = convex->getCollisionObject();
        pass.clear = true;
        for (int k = 0; k < 3; ++k) {
            pass.lo[k] = lo[k];
            pass.hi[k] = hi[k];
        }
    }

    const btConcaveShape* shape_ = nullptr;
    btVector3 lo_{0, 0, 0}, hi_{0, 0, 0};  // in the mesh's frame
    bool clear_ = false;                   // no triangle in that box
    // The mesh's margin, read from its shape once the box is made round it: a building's mesh is
    // met by a dozen bodies every substep and read by none of them otherwise. A pair's shapes
    // stay while it lasts (a body's new shape comes with new pairs).
    btScalar margin_ = 0.0f;
};
// Bullet's pooled blocks must hold ours, or they give way to Bullet's own.
static_assert(sizeof(ClearMeshAlgorithm) <= sizeof(btCompoundCompoundCollisionAlgorithm));

// A capsule on a field: Bullet's convex-concave algorithm but for its triangles, met in
// closed form. Idle walkers and resting bodies stand on the ground in their thousands.
class CapsuleFieldAlgorithm : public ConcaveWithManifold {
public:
    using ConcaveWithManifold::ConcaveWithManifold;

    void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, const btDispatcherInfo& info,
                          btManifoldResult* out) override {
        if (!capsule_against_concave(swapped_ ? b : a, swapped_ ? a : b, info, out, manifold_, m_dispatcher))
            btConvexConcaveCollisionAlgorithm::processCollision(a, b, info, out);
    }

    using CreateFunc = PooledCreateFunc<CapsuleFieldAlgorithm>;

};

// A compound against a shape that is not one: Bullet's algorithm, but for its boxes. For every
// part Bullet works out the part's pose and box twice and the other shape's box twice, once to
// meet the part and once to let go of the parts that no longer overlap. Each is worked out once
// here, from the same numbers in the same order, so the parts meet and let go just as they did.
class CompoundPartsAlgorithm : public btCompoundCollisionAlgorithm {
public:
    CompoundPartsAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                           const btCollisionObjectWrapper* b, bool swapped)
        : btCompoundCollisionAlgorithm(ci, a, b, swapped) {}

    void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, const btDispatcherInfo& info,
                          btManifoldResult* out) override {
        const btCollisionObjectWrapper* whole = m_isSwapped ? b : a;
        const btCollisionObjectWrapper* other = m_isSwapped ? a : b;
        const auto* shape = static_cast<const btCompoundShape*>(whole->getCollisionShape());
        const int parts = m_childCollisionAlgorithms.size();
        // What this pass does not do as Bullet does it is left to Bullet: parts culled by a
        // callback, boxes widened for closest points, a compound whose parts changed.
        if (!shortcuts().compound_pass || gCompoundChildShapePairCallback ||
            out->m_closestPointDistanceThreshold != btScalar(0) || shape->getUpdateRevision() != m_compoundShapeRevision ||
            parts != shape->getNumChildShapes() || parts > kMostParts)
            return btCompoundCollisionAlgorithm::processCollision(a, b, info, out);
        if (parts == 0) return;

        // Beside a building's or a prop's mesh, in a box round the whole that holds none of its
        // triangles, no part can meet one: while the parts' manifolds are empty Bullet's pass
        // would find nothing and keep nothing, and is skipped.
        const btCollisionShape* other_shape = other->getCollisionShape();
        const bool mesh = shortcuts().compound_clear_of_mesh && is_mesh(*other_shape);
        btVector3 lo(0, 0, 0), hi(0, 0, 0);
        bool inside = false;
        if (mesh) {
            shape->getAabb(other->getWorldTransform().inverseTimes(whole->getWorldTransform()), lo, hi);
            const btScalar extra = other_shape->getMargin() + kMeshReach;
            lo -= btVector3(extra, extra, extra);
            hi += btVector3(extra, extra, extra);
            const float* box = clear_box_;
            inside = other_shape == clear_shape_ && lo.x() >= box[0] && lo.y() >= box[1] && lo.z() >= box[2] &&
                     hi.x() <= box[3] && hi.y() <= box[4] && hi.z() <= box[5];
            if (inside && clear_) return;
        }

        // Bullet refreshes the points of every part's manifold before it meets any part again.
        btManifoldArray& list = manifolds();
        for (int i = 0; i < parts; ++i) {
            if (!m_childCollisionAlgorithms[i]) continue;
            list.resize(0);
            m_childCollisionAlgorithms[i]->getAllContactManifolds(list);
            for (int m = 0; m < list.size(); ++m)
                if (list[m]->getNumContacts()) {
                    out->setPersistentManifold(list[m]);
                    out->refreshContactPoints();
                    out->setPersistentManifold(nullptr);
                }
        }
        list.resize(0);

        Meeting meet{*this, whole, other, shape, info, out};
        other->getCollisionShape()->getAabb(other->getWorldTransform(), meet.other_lo, meet.other_hi);
        std::fill(meet.overlaps, meet.overlaps + parts, kUnknown);
        if (const btDbvt* tree = shape->getDynamicAabbTree()) {
            // The parts the tree finds round the other shape's box, in the order it finds them.
            btVector3 lo, hi;
            other->getCollisionShape()->getAabb(whole->getWorldTransform().inverse() * other->getWorldTransform(), lo, hi);
            const ATTRIBUTE_ALIGNED16(btDbvtVolume) bounds = btDbvtVolume::FromMM(lo, hi);
            const Depth depth;
            tree->collideTVNoStackAlloc(tree->m_root, bounds, depth.stack(), meet);
        } else {
            for (int i = 0; i < parts; ++i) meet.part(i);
        }

        // Then it lets go of the parts whose boxes no longer overlap, after meeting all of them.
        for (int i = 0; i < parts; ++i) {
            if (!m_childCollisionAlgorithms[i]) continue;
            if (meet.overlaps[i] == kUnknown) meet.box_of(i);
            if (meet.overlaps[i] == kApart) {
                m_childCollisionAlgorithms[i]->~btCollisionAlgorithm();
                m_dispatcher->freeCollisionAlgorithm(m_childCollisionAlgorithms[i]);
                m_childCollisionAlgorithms[i] = nullptr;
            }
        }
        if (mesh && !inside) note_clearance(*static_cast<const btConcaveShape*>(other_shape), lo, hi);
    }

    using CreateFunc = PooledCreateFunc<CompoundPartsAlgorithm>;

private:
    static constexpr int kMostParts = 64;
    static constexpr signed char kUnknown = -1, kApart = 0, kOverlapping = 1;
    // Past a part's own box and the mesh's margin, more than any part's walk or manifold reaches.
    static constexpr btScalar kMeshReach = 0.1f;
    // How far the whole may move about before its box round it is made and walked again.
    static constexpr btScalar kMeshRoom = 0.5f;

    static bool is_mesh(const btCollisionShape& s) {
        return s.getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE || s.getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE;
    }

    struct AnyTriangle : btTriangleCallback {
        bool found = false;
        void processTriangle(btVector3*, int, int) override { found = true; }
    };

    // After a pass outside the last box: a box round the whole (`lo`, `hi`, in the mesh's frame)
    // is clear when no part holds a point and no triangle lies in it.
    void note_clearance(const btConcaveShape& mesh, const btVector3& lo, const btVector3& hi) {
        clear_ = false;
        clear_shape_ = &mesh;
        const btVector3 room(kMeshRoom, kMeshRoom, kMeshRoom);
        const btVector3 box_lo = lo - room, box_hi = hi + room;
        for (int k = 0; k < 3; ++k) {
            clear_box_[k] = box_lo[k];
            clear_box_[3 + k] = box_hi[k];
        }
        btManifoldArray& list = manifolds();
        for (int i = 0; i < m_childCollisionAlgorithms.size(); ++i) {
            if (!m_childCollisionAlgorithms[i]) continue;
            list.resize(0);
            m_childCollisionAlgorithms[i]->getAllContactManifolds(list);
            for (int m = 0; m < list.size(); ++m)
                if (list[m]->getNumContacts()) {
                    list.resize(0);
                    return;
                }
        }
        list.resize(0);
        // The box as the floats hold it, which may have rounded it inwards.
        const btVector3 held_lo(clear_box_[0], clear_box_[1], clear_box_[2]);
        const btVector3 held_hi(clear_box_[3], clear_box_[4], clear_box_[5]);
        AnyTriangle any;
        mesh.processAllTriangles(&any, held_lo, held_hi);
        clear_ = !any.found;
    }

    struct Meeting : btDbvt::ICollide {
        CompoundPartsAlgorithm& algorithm;
        const btCollisionObjectWrapper* whole;
        const btCollisionObjectWrapper* other;
        const btCompoundShape* shape;
        const btDispatcherInfo& info;
        btManifoldResult* out;
        btVector3 other_lo{0, 0, 0}, other_hi{0, 0, 0};
        signed char overlaps[kMostParts];

        Meeting(CompoundPartsAlgorithm& al, const btCollisionObjectWrapper* w, const btCollisionObjectWrapper* o,
                const btCompoundShape* s, const btDispatcherInfo& i, btManifoldResult* r)
            : algorithm(al), whole(w), other(o), shape(s), info(i), out(r) {}

        void Process(const btDbvtNode* leaf) override { part(leaf->dataAsInt); }

        btTransform box_of(int i) {
            const btTransform pose = whole->getWorldTransform() * shape->getChildTransform(i);
            btVector3 lo, hi;
            shape->getChildShape(i)->getAabb(pose, lo, hi);
            overlaps[i] = TestAabbAgainstAabb2(lo, hi, other_lo, other_hi) ? kOverlapping : kApart;
            return pose;
        }

        void part(int i) {
            const btTransform pose = box_of(i);
            if (overlaps[i] != kOverlapping) return;
            const btCollisionShape* part = shape->getChildShape(i);
            btCollisionObjectWrapper part_wrap(whole, part, whole->getCollisionObject(), pose, -1, i);
            btCollisionAlgorithm*& mine = algorithm.m_childCollisionAlgorithms[i];
            if (!mine)
                mine = algorithm.m_dispatcher->findAlgorithm(&part_wrap, other, algorithm.m_sharedManifold,
                                                             BT_CONTACT_POINT_ALGORITHMS);
            const bool first = out->getBody0Internal() == whole->getCollisionObject();
            const btCollisionObjectWrapper* was = first ? out->getBody0Wrap() : out->getBody1Wrap();
            if (first) {
                out->setBody0Wrap(&part_wrap);
                out->setShapeIdentifiersA(-1, i);
            } else {
                out->setBody1Wrap(&part_wrap);
                out->setShapeIdentifiersB(-1, i);
            }
            mine->processCollision(&part_wrap, other, info, out);
            if (first)
                out->setBody0Wrap(was);
            else
                out->setBody1Wrap(was);
        }
    };

    // A part may be a compound of its own, met by a pass of its own while its whole's tree walk
    // is under way: each depth walks with a stack of its own, kept for its room.
    class Depth {
    public:
        Depth() { ++depth_; }
        ~Depth() { --depth_; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
        btNodeStack& stack() const {
            thread_local std::vector<std::unique_ptr<btNodeStack>> stacks;
            while (int(stacks.size()) < depth_) stacks.push_back(std::make_unique<btNodeStack>());
            return *stacks[std::size_t(depth_ - 1)];
        }

    private:
        static thread_local int depth_;
    };

    // The parts' manifolds as they are looked through: one list for all, as no pass looks
    // through its parts' while a part's own pass does.
    static btManifoldArray& manifolds() {
        thread_local btManifoldArray list;
        return list;
    }
    // A box round the whole in the mesh's frame (its low corner, then its high one), and whether
    // it holds no triangle while no part held a point. Kept in floats: the algorithm must fit
    // the dispatcher's pooled blocks.
    const btCollisionShape* clear_shape_ = nullptr;
    float clear_box_[6] = {};
    bool clear_ = false;
};

// Bullet's pooled blocks hold its compound-compound algorithm; ours must fit them too, or it
// gives way to Bullet's own everywhere.
static_assert(sizeof(CompoundPartsAlgorithm) <= sizeof(btCompoundCompoundCollisionAlgorithm));

// Two compounds, one without a tree over its parts (a compound whose parts are moved back round
// its centre of mass has none): Bullet's algorithm for two compounds then meets the first one's
// parts by its plain compound pass, which ours does at less cost. Bullet's hands out manifolds
// only from the pairs of parts two trees find, so none then, and neither does this one.
class CompoundPairAlgorithm : public CompoundPartsAlgorithm {
public:
    using CompoundPartsAlgorithm::CompoundPartsAlgorithm;

    void getAllContactManifolds(btManifoldArray&) override {}

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithmCreateFunc* fallback = nullptr;
        int room = 0;

        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* a,
                                                       const btCollisionObjectWrapper* b) override {
            const auto* first = static_cast<const btCompoundShape*>(a->getCollisionShape());
            const auto* second = static_cast<const btCompoundShape*>(b->getCollisionShape());
            const bool trees = first->getDynamicAabbTree() && second->getDynamicAabbTree();
            if (!shortcuts().compound_pairs || trees || int(sizeof(CompoundPairAlgorithm)) > room)
                return fallback->CreateCollisionAlgorithm(ci, a, b);
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CompoundPairAlgorithm));
            return new (mem) CompoundPairAlgorithm(ci, a, b, false);
        }
    };
};

thread_local int CompoundPartsAlgorithm::Depth::depth_ = 0;

// The convex shapes our bodies are made of, and the meshes they meet.
constexpr int kConvexShapes[] = {BOX_SHAPE_PROXYTYPE,      SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE,
                                 CYLINDER_SHAPE_PROXYTYPE, CONE_SHAPE_PROXYTYPE,   CONVEX_HULL_SHAPE_PROXYTYPE};
constexpr int kMeshShapes[] = {TRIANGLE_MESH_SHAPE_PROXYTYPE, SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE};
constexpr std::size_t kMeshPairs = std::size(kConvexShapes) * std::size(kMeshShapes);

}  // namespace

struct BoxFieldCollisions::Funcs {
    BoxFieldAlgorithm::CreateFunc box_field, field_box;
    CapsuleFieldAlgorithm::CreateFunc capsule_field, field_capsule;
    ClearMeshAlgorithm::CreateFunc convex_mesh[kMeshPairs], mesh_convex[kMeshPairs];
    CompoundPartsAlgorithm::CreateFunc compound_other[MAX_BROADPHASE_COLLISION_TYPES],
        other_compound[MAX_BROADPHASE_COLLISION_TYPES];
    CompoundPairAlgorithm::CreateFunc compound_pair;
};

BoxFieldCollisions::BoxFieldCollisions() : funcs_(std::make_unique<Funcs>()) {}
BoxFieldCollisions::~BoxFieldCollisions() = default;

namespace {

// Our algorithm for shapes `a` against `b`, both ways round, with Bullet's own behind it for
// the pairs ours does not take.
template <typename Func>
void take_pair(btCollisionConfiguration& config, btCollisionDispatcher& dispatcher, int a, int b, Func& there,
               Func& back) {
    there.fallback = config.getCollisionAlgorithmCreateFunc(a, b);
    back.fallback = config.getCollisionAlgorithmCreateFunc(b, a);
    back.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(a, b, &there);
    dispatcher.registerCollisionCreateFunc(b, a, &back);
}

}  // namespace

void BoxFieldCollisions::install(btCollisionConfiguration& config, btCollisionDispatcher& dispatcher) {
    take_pair(config, dispatcher, BOX_SHAPE_PROXYTYPE, TERRAIN_SHAPE_PROXYTYPE, funcs_->box_field, funcs_->field_box);
    const int room = config.getCollisionAlgorithmPool()->getElementSize();
    funcs_->capsule_field.room = funcs_->field_capsule.room = room;
    take_pair(config, dispatcher, CAPSULE_SHAPE_PROXYTYPE, TERRAIN_SHAPE_PROXYTYPE, funcs_->capsule_field,
              funcs_->field_capsule);
    std::size_t i = 0;
    for (int convex : kConvexShapes)
        for (int mesh : kMeshShapes) {
            ClearMeshAlgorithm::CreateFunc& there = funcs_->convex_mesh[i];
            ClearMeshAlgorithm::CreateFunc& back = funcs_->mesh_convex[i++];
            there.room = back.room = room;
            take_pair(config, dispatcher, convex, mesh, there, back);
        }
    funcs_->compound_pair.fallback = config.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE);
    funcs_->compound_pair.room = room;
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &funcs_->compound_pair);
    for (int other = 0; other < MAX_BROADPHASE_COLLISION_TYPES; ++other) {
        if (other == COMPOUND_SHAPE_PROXYTYPE) continue;
        CompoundPartsAlgorithm::CreateFunc& there = funcs_->compound_other[other];
        CompoundPartsAlgorithm::CreateFunc& back = funcs_->other_compound[other];
        there.room = back.room = room;
        take_pair(config, dispatcher, COMPOUND_SHAPE_PROXYTYPE, other, there, back);
    }
}

ClearPass*& clear_pass() {
    thread_local ClearPass* pass = nullptr;
    return pass;
}

Shortcuts& shortcuts() {
    static Shortcuts on;
    return on;
}

CapsuleTriangleAnswer capsule_triangle(glm::vec3 a, glm::vec3 b, float radius, const std::array<glm::vec3, 3>& triangle,
                                       float margin, float reach) {
    btVector3 t[3] = {to_bt(triangle[0]), to_bt(triangle[1]), to_bt(triangle[2])};
    btVector3 on_segment, on_triangle;
    CapsuleTriangleAnswer answer;
    answer.exact = nearest_of_segment_and_triangle(to_bt(a), to_bt(b), t, on_segment, on_triangle);
    if (!answer.exact) return answer;
    const btVector3 gap = on_segment - on_triangle;
    const btVector3 n = gap.normalized();
    const btScalar distance = gap.length() - radius - margin;
    if (distance <= reach) answer.contact = CapsuleTriangleContact{to_glm(n), to_glm(on_triangle + n * margin), distance};
    return answer;
}

std::optional<CapsuleTriangleContact> gjk_capsule_triangle(glm::vec3 center, glm::quat rotation, float radius,
                                                           float half_height, const std::array<glm::vec3, 3>& triangle,
                                                           float margin, float reach) {
    btCapsuleShape capsule(radius, 2.0f * half_height);
    btTriangleShape tri(to_bt(triangle[0]), to_bt(triangle[1]), to_bt(triangle[2]));
    tri.setMargin(margin);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector gjk(&capsule, &tri, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput input;
    const btScalar far = capsule.getMargin() + tri.getMargin() + reach;
    input.m_maximumDistanceSquared = far * far;
    input.m_transformA = btTransform(to_bt(rotation), to_bt(center));
    input.m_transformB.setIdentity();
    struct Keep : btDiscreteCollisionDetectorInterface::Result {
        std::optional<CapsuleTriangleContact> got;
        void setShapeIdentifiersA(int, int) override {}
        void setShapeIdentifiersB(int, int) override {}
        void addContactPoint(const btVector3& n, const btVector3& p, btScalar d) override {
            got = CapsuleTriangleContact{to_glm(n), to_glm(p), d};
        }
    } keep;
    gjk.getClosestPoints(input, keep, nullptr);
    if (keep.got && keep.got->distance > reach) return std::nullopt;
    return keep.got;
}

}  // namespace eng::physics_detail
