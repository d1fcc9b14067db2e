#include "site_search/site_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

// The cells a piece is filed in, first and last along x and z; none when it is not finite.
struct CellSpan {
    std::int32_t x0 = 0, x1 = -1, z0 = 0, z1 = -1;
    bool operator==(const CellSpan&) const = default;
};

CellSpan cells_of(const Piece& p) {
    const glm::vec3 lo = glm::min(p.base, p.top) - p.radius, hi = glm::max(p.base, p.top) + p.radius;
    if (!std::isfinite(lo.x) || !std::isfinite(lo.z) || !std::isfinite(hi.x) || !std::isfinite(hi.z)) return {};
    return {cell_of(lo.x), cell_of(hi.x), cell_of(lo.z), cell_of(hi.z)};
}

}  // namespace

void Standing::index() {
    std::sort(entities_.begin(), entities_.end());
    cells_.clear();
    for (std::uint32_t i = 0; i < pieces_.size(); ++i) {
        const CellSpan c = cells_of(pieces_[i]);
        for (std::int32_t cx = c.x0; cx <= c.x1; ++cx)
            for (std::int32_t cz = c.z0; cz <= c.z1; ++cz) cells_.push_back({cell_key(cx, cz), i});
    }
    std::sort(cells_.begin(), cells_.end());
}

void Standing::move(std::uint32_t i, const Piece& p) {
    const CellSpan was = cells_of(pieces_[i]), now = cells_of(p);
    pieces_[i] = p;
    if (was == now) return;
    for (std::int32_t cx = was.x0; cx <= was.x1; ++cx)
        for (std::int32_t cz = was.z0; cz <= was.z1; ++cz) {
            const std::pair<std::uint64_t, std::uint32_t> entry{cell_key(cx, cz), i};
            const auto at = std::lower_bound(cells_.begin(), cells_.end(), entry);
            if (at != cells_.end() && *at == entry) cells_.erase(at);
        }
    for (std::int32_t cx = now.x0; cx <= now.x1; ++cx)
        for (std::int32_t cz = now.z0; cz <= now.z1; ++cz) {
            const std::pair<std::uint64_t, std::uint32_t> entry{cell_key(cx, cz), i};
            cells_.insert(std::lower_bound(cells_.begin(), cells_.end(), entry), entry);
        }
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

namespace {

// Every standing piece, in the queries' order.
template <class Add>
void gather(Furniture& furniture, Trunks& trunks, const Add& add) {
    furniture.each([&](eng::Entity e, eng::Ref<props::StreetProp> p, eng::Ref<eng::Transform> t) {
        add(e, street_piece(static_cast<props::StreetKind>(p->kind), t->translation));
    });
    trunks.each([&](eng::Entity e, eng::Ref<props::TrunkBody> trunk, eng::Ref<eng::Transform> t) {
        if (trunk->radius > 0.0f && trunk->height > 0.0f) add(e, trunk_piece(*trunk, *t));
    });
}

// The pieces of the rows changed since tick `since`, with their count of rows; false as soon as
// one is no filed piece (it came, or a trunk took or lost its round): only a gathering tells.
bool changed_pieces(Furniture& furniture, Trunks& trunks, KeptStanding& kept, eng::Tick since, std::size_t& rows) {
    const eng::Tick now = furniture.this_run();
    bool known = true;
    const auto note = [&](eng::Entity e, const Piece* p) {
        const std::uint32_t at = e.index < kept.place_of.size() ? kept.place_of[e.index] : 0;
        if (!p || at == 0 || kept.entities[at - 1] != e) {
            known = false;
            return;
        }
        if (std::memcmp(&kept.pieces[at - 1], p, sizeof(Piece)) != 0) kept.moved.emplace_back(at - 1, *p);
    };
    rows = 0;
    furniture.each([&](eng::Entity e, eng::Ref<props::StreetProp> p, eng::Ref<eng::Transform> t) {
        ++rows;
        if (!known || !(eng::tick_is_newer(p.last_changed(), since, now) || eng::tick_is_newer(t.last_changed(), since, now)))
            return;
        const Piece piece = street_piece(static_cast<props::StreetKind>(p->kind), t->translation);
        note(e, &piece);
    });
    trunks.each([&](eng::Entity e, eng::Ref<props::TrunkBody> trunk, eng::Ref<eng::Transform> t) {
        ++rows;
        if (!known ||
            !(eng::tick_is_newer(trunk.last_changed(), since, now) || eng::tick_is_newer(t.last_changed(), since, now)))
            return;
        if (!(trunk->radius > 0.0f && trunk->height > 0.0f)) {
            note(e, nullptr);
            return;
        }
        const Piece piece = trunk_piece(*trunk, *t);
        note(e, &piece);
    });
    return known;
}

constexpr std::uint32_t kMostKeptIndex = 1u << 26;  // past any real world's entities
// More pieces moved than this are filed again all at once: each one's cells are an insert into
// a long list.
constexpr std::size_t kMostMoved = 32;

// Bit for bit, so a filing is only ever kept for the very pieces it was made from.
bool same_piece(const Piece& a, const Piece& b) {
    static_assert(sizeof(Piece) == 7 * sizeof(float));
    return std::memcmp(&a, &b, sizeof(Piece)) == 0;
}

}  // namespace

Standing standing(Furniture& furniture, Trunks& trunks) {
    Standing s;
    gather(furniture, trunks, [&](eng::Entity e, const Piece& p) { s.add(e, p); });
    s.index();
    return s;
}

const Standing& standing(Furniture& furniture, Trunks& trunks, KeptStanding& kept) {
    const std::uint64_t search = ++kept.searches;
    const eng::Tick now = furniture.this_run();
    kept.moved.clear();
    // As many rows as last time and none of them new: nothing came or went, and only what
    // changed since can have moved.
    std::size_t rows = 0;
    if (kept.filed && changed_pieces(furniture, trunks, kept, kept.asked, rows) && rows == kept.rows &&
        kept.moved.size() <= kMostMoved) {
        for (const auto& [at, p] : kept.moved) {
            kept.pieces[at] = p;
            kept.standing.move(at, p);
        }
        kept.moved.clear();
        kept.asked = now;
        return kept.standing;
    }
    kept.asked = now;
    kept.rows = furniture.count() + trunks.count();
    ++kept.gatherings;
    kept.fresh_entities.clear();
    kept.fresh_pieces.clear();
    kept.moved.clear();
    bool same = kept.filed;
    gather(furniture, trunks, [&](eng::Entity e, const Piece& p) {
        kept.fresh_entities.push_back(e);
        kept.fresh_pieces.push_back(p);
        if (!same) return;
        const std::uint32_t at = e.index < kept.place_of.size() ? kept.place_of[e.index] : 0;
        if (at == 0 || kept.entities[at - 1] != e || kept.seen[at - 1] == search) {
            same = false;
            return;
        }
        kept.seen[at - 1] = search;
        if (!same_piece(kept.pieces[at - 1], p)) kept.moved.emplace_back(at - 1, p);
    });
    if (same && kept.fresh_pieces.size() == kept.pieces.size() && kept.moved.size() <= kMostMoved) {
        for (const auto& [at, p] : kept.moved) {
            kept.pieces[at] = p;
            kept.standing.move(at, p);
        }
        kept.moved.clear();
        return kept.standing;
    }
    kept.moved.clear();
    std::swap(kept.entities, kept.fresh_entities);
    std::swap(kept.pieces, kept.fresh_pieces);
    kept.place_of.clear();
    kept.seen.assign(kept.pieces.size(), 0);
    kept.standing = Standing{};
    for (std::size_t i = 0; i < kept.pieces.size(); ++i) {
        const eng::Entity e = kept.entities[i];
        kept.standing.add(e, kept.pieces[i]);
        if (e.index >= kMostKeptIndex) continue;  // never found again: such a filing is always made anew
        if (e.index >= kept.place_of.size()) kept.place_of.resize(std::size_t(e.index) + 1, 0);
        kept.place_of[e.index] = std::uint32_t(i + 1);
    }
    kept.standing.index();
    kept.filed = true;
    ++kept.filings;
    return kept.standing;
}

// ---- clearance ---------------------------------------------------------------------------

Clearance clearance(const eng::PhysicsWorld* physics, Ground& ground, Furniture& furniture, Trunks& trunks,
                    KeptStanding* kept) {
    Clearance c;
    c.physics = physics;
    ground.each([&](eng::Entity e) { c.ground.push_back(e); });
    std::sort(c.ground.begin(), c.ground.end());
    if (kept)
        c.kept = &standing(furniture, trunks, *kept);
    else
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
    return !any_of(ground) && !any_of(moving) && !pieces().contains(h.entity) && !pieces().contains(h.body);
}

bool Clearance::blocked(glm::vec3 half, glm::vec3 centre, glm::quat rotation) const {
    if (pieces().in_box(half, centre, rotation)) return true;
    if (!physics) return false;
    physics->overlap_box(2.0f * half, centre, rotation, ground_left_out(), hits);
    return std::any_of(hits.begin(), hits.end(), [&](const eng::OverlapHit& h) { return counts(h); });
}

bool Clearance::blocked_cylinder(float radius, float height, glm::vec3 centre) const {
    if (pieces().in_cylinder(radius, height, centre)) return true;
    if (!physics) return false;
    physics->overlap_cylinder(radius, height, centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), ground_left_out(), hits);
    return std::any_of(hits.begin(), hits.end(), [&](const eng::OverlapHit& h) { return counts(h); });
}

bool Clearance::path_blocked(float radius, glm::vec3 from, glm::vec3 dir, float distance) const {
    if (pieces().on_path(radius, from, dir, distance)) return true;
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
