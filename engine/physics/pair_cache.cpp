// The world's pair cache: Bullet's overlapping pairs, indexed by the moving bodies they hold, and
// the filter that keeps pairs nothing acts on out of it.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <algorithm>
#include <cassert>

#include "shortcuts.h"
#include "world_internal.h"

namespace eng::physics_detail {

btBroadphasePair* IndexedPairCache::addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) {
    const int before = getNumOverlappingPairs();
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
    if (pair && getNumOverlappingPairs() > before) added(std::uint32_t(before), *pair);
    return pair;
}

void* IndexedPairCache::removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) {
    if (btBroadphasePair* pair = btHashedOverlappingPairCache::findPair(a, b)) {
        btBroadphasePair* all = getOverlappingPairArrayPtr();
        const auto at = std::uint32_t(pair - all);
        const auto last = std::uint32_t(getNumOverlappingPairs() - 1);
        forget(at, *pair);
        // Bullet moves the last pair into the hole.
        if (at != last) renumber(last, at, all[last]);
    }
    return btHashedOverlappingPairCache::removeOverlappingPair(a, b, dispatcher);
}

const std::vector<std::uint32_t>& IndexedPairCache::awake_pairs(const std::vector<btRigidBody*>& moving) {
    bool same = awake_for_changes_ == changes_ && physics_detail::shortcuts().keep_awake_pairs;
    std::size_t n = 0;
    for (const btRigidBody* b : moving)
        if (b->isActive()) {
            if (same && (n == awake_bodies_.size() || awake_bodies_[n] != b)) same = false;
            if (!same) {
                awake_bodies_.resize(n);
                awake_bodies_.push_back(b);
            }
            ++n;
        }
    if (same && n == awake_bodies_.size()) {
#ifndef NDEBUG
        thread_local std::vector<std::uint32_t> afresh;
        collect_awake_pairs(afresh);
        assert(afresh == awake_);
#endif
        return awake_;
    }
    awake_bodies_.resize(n);
    awake_for_changes_ = changes_;
    collect_awake_pairs(awake_);
    return awake_;
}

const std::vector<std::uint32_t>& IndexedPairCache::moving_pairs() {
    scratch_.reserve(std::max(kAwakePairsRoom, moving_pairs_.capacity()));
    scratch_.assign(moving_pairs_.begin(), moving_pairs_.end());
    std::sort(scratch_.begin(), scratch_.end());
    return scratch_;
}

Body* IndexedPairCache::body_of(const btBroadphaseProxy* p) {
    const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
    return o ? static_cast<Body*>(o->getUserPointer()) : nullptr;
}

void IndexedPairCache::collect_awake_pairs(std::vector<std::uint32_t>& out) const {
    out.clear();
    // Room made once for more pairs than a town's awake bodies have, as they come and go in play.
    out.reserve(kAwakePairsRoom);
    for (const btRigidBody* b : awake_bodies_) {
        const auto& mine = static_cast<const Body*>(b->getUserPointer())->pairs;
        out.insert(out.end(), mine.begin(), mine.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool IndexedPairCache::replace(std::vector<std::uint32_t>& list, std::uint32_t from, std::uint32_t to) {
    const auto it = std::find(list.begin(), list.end(), from);
    if (it == list.end()) return false;
    *it = to;
    return true;
}

bool IndexedPairCache::erase(std::vector<std::uint32_t>& list, std::uint32_t at) {
    const auto it = std::find(list.begin(), list.end(), at);
    if (it == list.end()) return false;
    *it = list.back();
    list.pop_back();
    return true;
}

void IndexedPairCache::added(std::uint32_t at, const btBroadphasePair& pair) {
    ++changes_;
    if (clear_.size() <= at) {
        // Room for a town's pairs and more, so that pairs coming in play take no memory.
        constexpr std::size_t kClearRoom = 8192;
        if (clear_.capacity() < kClearRoom) clear_.reserve(kClearRoom);
        clear_.resize(std::size_t(at) + 1);
    }
    clear_[at] = ClearRecord{};
    Body* a = body_of(pair.m_pProxy0);
    Body* b = body_of(pair.m_pProxy1);
    if (!a || !b) {
        indexed_ = false;
        return;
    }
    const bool a_moves = a->kind != RigidBody::Static, b_moves = b->kind != RigidBody::Static;
    if (a_moves) a->pairs.push_back(at);
    if (b_moves) b->pairs.push_back(at);
    if (a_moves && b_moves) moving_pairs_.push_back(at);
}

void IndexedPairCache::forget(std::uint32_t at, const btBroadphasePair& pair) {
    ++changes_;
    if (at < clear_.size()) clear_[at] = ClearRecord{};
    Body* a = body_of(pair.m_pProxy0);
    Body* b = body_of(pair.m_pProxy1);
    const bool in_a = a && erase(a->pairs, at), in_b = b && erase(b->pairs, at);
    if (in_a && in_b) erase(moving_pairs_, at);
}

void IndexedPairCache::renumber(std::uint32_t from, std::uint32_t to, const btBroadphasePair& pair) {
    ++changes_;
    if (from < clear_.size() && to < clear_.size()) {
        clear_[to] = clear_[from];
        clear_[from] = ClearRecord{};
    }
    Body* a = body_of(pair.m_pProxy0);
    Body* b = body_of(pair.m_pProxy1);
    const bool in_a = a && replace(a->pairs, from, to), in_b = b && replace(b->pairs, from, to);
    if (in_a && in_b) replace(moving_pairs_, from, to);
}

bool StaticPairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
    const Body* x = body_of(static_cast<const btCollisionObject*>(a->m_clientObject));
    const Body* y = body_of(static_cast<const btCollisionObject*>(b->m_clientObject));
    const bool fixed_x = fixed(x), fixed_y = fixed(y);
    if (fixed_x && fixed_y) return false;
    if (fixed_y && x && x->skip_static && !y->sensor) return false;
    if (fixed_x && y && y->skip_static && !x->sensor) return false;
    return true;
}

void PaddedBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& lo, const btVector3& hi,
                               btDispatcher* dispatcher) {
    const Body* b = body_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (b && b->box_padding > 0.0f) {
        const auto* leaf = static_cast<const btDbvtProxy*>(proxy);
        // Inside its padded box the body's own is only noted; Bullet leaves the tree as it is.
        const bool held = leaf->stage != STAGECOUNT && leaf->leaf && leaf->leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi));
        if (!held) {
            const btVector3 pad(b->box_padding, b->box_padding, b->box_padding);
            return btDbvtBroadphase::setAabb(proxy, lo - pad, hi + pad, dispatcher);
        }
    }
    btDbvtBroadphase::setAabb(proxy, lo, hi, dispatcher);
}

}  // namespace eng::physics_detail
