#include "site_search/site_search.h"

#include <algorithm>
#include <cmath>

#include "worldgen/queries.h"

namespace site_search {
namespace {

constexpr float kCell = 16.0f;  // m a side of the standing pieces' filing cells

std::int32_t cell_of(float v) { return static_cast<std::int32_t>(std::floor(v / kCell)); }

std::uint64_t cell_key(std::int32_t cx, std::int32_t cz) {
    return (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cz);
}

// The squared distance from `p` to the box of half extents `h` round the origin.
float box_distance2(glm::vec3 p, glm::vec3 h) {
    const glm::vec3 d = glm::max(glm::abs(p) - h, glm::vec3(0.0f));
    return glm::dot(d, d);
}

// The squared distance from the segment a..b to that box: convex along the segment, so a
// narrowing search finds its least.
float segment_box_distance2(glm::vec3 a, glm::vec3 b, glm::vec3 h) {
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 48; ++i) {
        const float m1 = lo + (hi - lo) / 3.0f, m2 = hi - (hi - lo) / 3.0f;
        if (box_distance2(a + (b - a) * m1, h) < box_distance2(a + (b - a) * m2, h)) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    return box_distance2(a + (b - a) * (0.5f * (lo + hi)), h);
}

// The squared distance between the segments p1..q1 and p2..q2.
float segments_distance2(glm::vec3 p1, glm::vec3 q1, glm::vec3 p2, glm::vec3 q2) {
    const glm::vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    float s = 0.0f, t = 0.0f;
    if (a <= 1e-12f && e <= 1e-12f) return glm::dot(r, r);
    if (a <= 1e-12f) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = glm::dot(d1, r);
        if (e <= 1e-12f) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = glm::dot(d1, d2), denom = a * e - b * b;
            s = denom > 1e-12f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    const glm::vec3 gap = (p1 + d1 * s) - (p2 + d2 * t);
    return glm::dot(gap, gap);
}

bool upright(glm::vec3 axis) {
    return std::fabs(axis.x) <= 1e-6f * std::fabs(axis.y) && std::fabs(axis.z) <= 1e-6f * std::fabs(axis.y);
}

bool piece_in_box(const Piece& p, glm::vec3 half, glm::vec3 centre, glm::quat back) {
    const glm::vec3 a = back * (p.base - centre);
    const glm::vec3 axis = back * (p.top - p.base);
    if (upright(axis)) {
        // The cylinder exactly: its height span against the box's, its round against the footprint.
        const float lo = std::min(a.y, a.y + axis.y), hi = std::max(a.y, a.y + axis.y);
        if (!(lo < half.y && hi > -half.y)) return false;
        const float dx = std::max(std::fabs(a.x) - half.x, 0.0f), dz = std::max(std::fabs(a.z) - half.z, 0.0f);
        return dx * dx + dz * dz < p.radius * p.radius;
    }
    return segment_box_distance2(a, a + axis, half) < p.radius * p.radius;
}

}  // namespace

bool cell_free(const worldgen::IslandLayout& layout, float x, float z) {
    if (worldgen::occupied_at(layout, x, z) != 0) return false;
    return worldgen::ground_kind_at(layout, x, z) != worldgen::GroundKind::Road;
}

// ---- standing ----------------------------------------------------------------------------

void Standing::add(eng::Entity e, Piece p) {
    entities_.push_back(e);
    pieces_.push_back(p);
}

void Standing::index() {
    std::sort(entities_.begin(), entities_.end());
    cells_.clear();
    for (std::uint32_t i = 0; i < pieces_.size(); ++i) {
        const Piece& p = pieces_[i];
        const glm::vec3 lo = glm::min(p.base, p.top) - p.radius, hi = glm::max(p.base, p.top) + p.radius;
        if (!std::isfinite(lo.x) || !std::isfinite(lo.z) || !std::isfinite(hi.x) || !std::isfinite(hi.z)) continue;
        for (std::int32_t cx = cell_of(lo.x); cx <= cell_of(hi.x); ++cx)
            for (std::int32_t cz = cell_of(lo.z); cz <= cell_of(hi.z); ++cz) cells_.push_back({cell_key(cx, cz), i});
    }
    std::sort(cells_.begin(), cells_.end());
}

bool Standing::contains(eng::Entity e) const { return std::binary_search(entities_.begin(), entities_.end(), e); }

template <class Hit>
bool Standing::any_in(glm::vec2 lo, glm::vec2 hi, const Hit& hit) const {
    if (cells_.empty() || !std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) || !std::isfinite(hi.y))
        return false;
    for (std::int32_t cx = cell_of(lo.x); cx <= cell_of(hi.x); ++cx)
        for (std::int32_t cz = cell_of(lo.y); cz <= cell_of(hi.y); ++cz) {
            const std::uint64_t key = cell_key(cx, cz);
            for (auto it = std::lower_bound(cells_.begin(), cells_.end(), std::pair{key, 0u});
                 it != cells_.end() && it->first == key; ++it)
                if (hit(pieces_[it->second])) return true;
        }
    return false;
}

bool Standing::in_box(glm::vec3 half, glm::vec3 centre, glm::quat rotation) const {
    const glm::mat3 turn = glm::mat3_cast(rotation);
    const glm::vec3 reach = glm::abs(turn[0]) * half.x + glm::abs(turn[1]) * half.y + glm::abs(turn[2]) * half.z;
    const glm::quat back = glm::conjugate(rotation);
    return any_in({centre.x - reach.x, centre.z - reach.z}, {centre.x + reach.x, centre.z + reach.z},
                  [&](const Piece& p) { return piece_in_box(p, half, centre, back); });
}

bool Standing::in_cylinder(float radius, float height, glm::vec3 centre) const {
    const glm::vec3 foot = centre - glm::vec3(0.0f, 0.5f * height, 0.0f), head = foot + glm::vec3(0.0f, height, 0.0f);
    return any_in({centre.x - radius, centre.z - radius}, {centre.x + radius, centre.z + radius}, [&](const Piece& p) {
        const float reach = radius + p.radius;
        if (upright(p.top - p.base)) {
            const float lo = std::min(p.base.y, p.top.y), hi = std::max(p.base.y, p.top.y);
            const glm::vec2 d{p.base.x - centre.x, p.base.z - centre.z};
            return lo < head.y && hi > foot.y && glm::dot(d, d) < reach * reach;
        }
        return segments_distance2(p.base, p.top, foot, head) < reach * reach;
    });
}

bool Standing::on_path(float radius, glm::vec3 from, glm::vec3 dir, float distance) const {
    const glm::vec3 to = from + dir * distance;
    const glm::vec3 lo = glm::min(from, to) - radius, hi = glm::max(from, to) + radius;
    return any_in({lo.x, lo.z}, {hi.x, hi.z}, [&](const Piece& p) {
        const float reach = radius + p.radius;
        return segments_distance2(p.base, p.top, from, to) < reach * reach;
    });
}

Piece street_piece(props::StreetKind kind, glm::vec3 at) {
    const props::StreetRound r = props::street_round(kind);
    return {at, at + glm::vec3(0.0f, r.height, 0.0f), r.radius};
}

Piece trunk_piece(const props::TrunkBody& trunk, const eng::Transform& at) {
    return {at.translation, at.translation + at.rotation * (at.scale * glm::vec3(0.0f, trunk.height, 0.0f)),
            trunk.radius * at.scale.x};
}

Standing standing(Furniture& furniture, Trunks& trunks) {
    Standing s;
    furniture.each([&](eng::Entity e, const props::StreetProp& p, const eng::Transform& t) {
        s.add(e, street_piece(static_cast<props::StreetKind>(p.kind), t.translation));
    });
    trunks.each([&](eng::Entity e, const props::TrunkBody& trunk, const eng::Transform& t) {
        if (trunk.radius > 0.0f && trunk.height > 0.0f) s.add(e, trunk_piece(trunk, t));
    });
    s.index();
    return s;
}

// ---- clearance ---------------------------------------------------------------------------

Clearance clearance(const eng::PhysicsWorld* physics, Ground& ground, Furniture& furniture, Trunks& trunks) {
    Clearance c;
    c.physics = physics;
    ground.each([&](eng::Entity e) { c.ground.push_back(e); });
    std::sort(c.ground.begin(), c.ground.end());
    c.standing = standing(furniture, trunks);
    return c;
}

void Clearance::leave_out_moving(Bodies& bodies) {
    moving.clear();
    bodies.each([&](eng::Entity e, const eng::RigidBody& kind) {
        if (kind != eng::RigidBody::Static) moving.push_back(e);
    });
    std::sort(moving.begin(), moving.end());
}

bool Clearance::is_ground(eng::Entity e) const { return std::binary_search(ground.begin(), ground.end(), e); }

const eng::QueryFilter& Clearance::ground_left_out() const {
    left_out.excluded.assign(ground.begin(), ground.end());  // capacity kept between tries
    return left_out;
}

bool Clearance::counts(const eng::OverlapHit& h) const {
    const auto any_of = [&](const std::vector<eng::Entity>& sorted) {
        return std::binary_search(sorted.begin(), sorted.end(), h.entity) ||
               std::binary_search(sorted.begin(), sorted.end(), h.body);
    };
    return !any_of(ground) && !any_of(moving) && !standing.contains(h.entity) && !standing.contains(h.body);
}

bool Clearance::blocked(glm::vec3 half, glm::vec3 centre, glm::quat rotation) const {
    if (standing.in_box(half, centre, rotation)) return true;
    if (!physics) return false;
    physics->overlap_box(2.0f * half, centre, rotation, ground_left_out(), hits);
    return std::any_of(hits.begin(), hits.end(), [&](const eng::OverlapHit& h) { return counts(h); });
}

bool Clearance::blocked_cylinder(float radius, float height, glm::vec3 centre) const {
    if (standing.in_cylinder(radius, height, centre)) return true;
    if (!physics) return false;
    physics->overlap_cylinder(radius, height, centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), ground_left_out(), hits);
    return std::any_of(hits.begin(), hits.end(), [&](const eng::OverlapHit& h) { return counts(h); });
}

bool Clearance::path_blocked(float radius, glm::vec3 from, glm::vec3 dir, float distance) const {
    if (standing.on_path(radius, from, dir, distance)) return true;
    if (!physics) return false;
    // The rolled ball's whole sweep is a capsule along the way.
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    const glm::vec3 along = glm::length(dir) > 0.0f ? glm::normalize(dir) : up;
    const float c = glm::dot(up, along);
    const glm::vec3 axis = glm::cross(up, along);
    const glm::quat turn = c < -0.9999f ? glm::quat(0.0f, 1.0f, 0.0f, 0.0f)  // half a turn about x
                                        : glm::normalize(glm::quat(1.0f + c, axis.x, axis.y, axis.z));
    physics->overlap_capsule(radius, std::max(distance, 0.0f), from + dir * (0.5f * distance), turn, ground_left_out(),
                             hits);
    return std::any_of(hits.begin(), hits.end(), [&](const eng::OverlapHit& h) { return counts(h); });
}

}  // namespace site_search
