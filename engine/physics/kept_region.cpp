// The fixed world's changes by count: a kept region is gathered again only when one reaches it.
#include "kept_region.h"

#include "world_internal.h"

namespace eng {

namespace {
// Changes remembered: a town streamed in at once passes it, and every region kept before then
// is gathered again.
constexpr std::size_t kLogRoom = 512;
// m round a leaf's box that a change counts for: the broadphase's own margin and some.
constexpr float kChangeSlack = 0.1f;
}  // namespace

void PhysicsWorld::Impl::log_fixed_change(const btCollisionObject& object) {
    if (fixed_log.capacity() < kLogRoom) {
        fixed_log.reserve(kLogRoom);
        fixed_unsettled.reserve(kLogRoom);
    }
    const btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    FixedChange change;
    change.epoch = fixed_epoch;
    change.object = &object;
    change.lo = proxy->m_aabbMin;
    change.hi = proxy->m_aabbMax;
    // A leaf in the broadphase's moving set may still hold a wider box than the body's own:
    // what a region gathers is the leaf's.
    if (const btDbvtNode* leaf = static_cast<const btDbvtProxy*>(proxy)->leaf) {
        change.lo.setMin(leaf->volume.Mins());
        change.hi.setMax(leaf->volume.Maxs());
    }
    const btVector3 slack(kChangeSlack, kChangeSlack, kChangeSlack);
    change.lo -= slack;
    change.hi += slack;
    if (fixed_unsettled.size() < kLogRoom) fixed_unsettled.push_back(change);
    if (fixed_log.size() == kLogRoom) {
        // The older half goes, with every change of the last count it reaches.
        fixed_floor = fixed_log[kLogRoom / 2 - 1].epoch;
        std::size_t drop = kLogRoom / 2;
        while (drop < fixed_log.size() && fixed_log[drop].epoch <= fixed_floor) ++drop;
        fixed_log.erase(fixed_log.begin(), fixed_log.begin() + std::ptrdiff_t(drop));
    }
    fixed_log.push_back(change);
}

void PhysicsWorld::Impl::log_fixed_settled() {
    // The leaves changed since the last count that settled get new places and boxes now.
    if (fixed_unsettled.size() >= kLogRoom) {
        fixed_log.clear();
        fixed_floor = fixed_epoch;
    }
    for (FixedChange change : fixed_unsettled) {
        if (fixed_log.size() == kLogRoom) {
            fixed_log.clear();
            fixed_floor = fixed_epoch;
            break;
        }
        change.epoch = fixed_epoch;
        fixed_log.push_back(change);
    }
    fixed_unsettled.clear();
}

bool PhysicsWorld::Impl::fixed_world_held(std::uint64_t since, const KeptRegion& kept) const {
    if (since == fixed_epoch) return true;
    if (since < fixed_floor) return false;
    // A count this world made: its floor, or one its log holds.
    const auto first = std::upper_bound(fixed_log.begin(), fixed_log.end(), since,
                                        [](std::uint64_t e, const FixedChange& c) { return e < c.epoch; });
    if (since != fixed_floor && (first == fixed_log.begin() || std::prev(first)->epoch != since)) return false;
    const QueryRegion& region = kept.region;
    const glm::vec3 lo = region.lo_, hi = region.hi_;
    for (auto c = first; c != fixed_log.end(); ++c) {
        const bool meets = c->lo.x() <= hi.x && c->lo.y() <= hi.y && c->lo.z() <= hi.z && c->hi.x() >= lo.x &&
                           c->hi.y() >= lo.y && c->hi.z() >= lo.z;
        if (meets) return false;
        for (const QueryRegion::Candidate& k : region.candidates_)
            if (k.object == c->object) return false;
    }
    return true;
}

bool kept_region_holds(const PhysicsWorld& world, std::uint64_t since, const KeptRegion& kept) {
    return impl_of(world).fixed_world_held(since, kept);
}

}  // namespace eng
