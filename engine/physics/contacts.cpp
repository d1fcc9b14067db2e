// The step's contacts: the touching pairs gathered after each substep, the collisions that began
// and ended, and who touches whom.
#include <algorithm>

#include "world_internal.h"

namespace eng {

namespace {

std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    return (std::uint64_t(a) << 32) | b;
}

OwnerPair owner_key(Entity a, Entity b) { return a < b ? OwnerPair(a, b) : OwnerPair(b, a); }

template <typename T>
void sort_if_needed(std::vector<T>& v) {
    // Pairs mostly come in the order of the last step: checking is cheaper than sorting.
    if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
}

}  // namespace

void PhysicsWorld::Impl::begin_contacts() {
    for (ContactPair& c : contacts) {
        c.points.clear();
        spare_points.push_back(std::move(c.points));
    }
    contacts.clear();
    counts.clear();
    most_manifolds = std::max(most_manifolds, manifold_index.size());
    contact_index.clear();
    manifold_index.clear();
    ++step_serial;
    // Lists for many more pairs than touch at once, made before play: a town's pairs come and
    // go as a car drives through it. Past half of them they are doubled; so is the room their
    // lookups (a pair's manifolds, a compound's parts' each apart) keep.
    std::size_t wanted = kPointListsKept;
    while (wanted < 2 * most_pairs) wanted *= 2;
    while (spare_points.size() < wanted) spare_points.emplace_back().reserve(kPointRoom);
    contacts.reserve(wanted);
    counts.reserve(wanted);
    sorted_now.reserve(wanted);
    touching_pairs.reserve(wanted);
    by_second.reserve(wanted);
    is_new.reserve(wanted);
    last_order.reserve(wanted);
    started.reserve(wanted);
    ended.reserve(wanted);
    link_owner.reserve(2 * wanted);
    link_other.reserve(2 * wanted);
    link_pair.reserve(2 * wanted);
    contact_index.reserve(wanted);
    std::size_t manifolds = kManifoldsPerPair * kPointListsKept;
    while (manifolds < 2 * most_manifolds) manifolds *= 2;
    manifold_index.reserve(manifolds);
}

ContactPoint* PhysicsWorld::Impl::recorded(const btManifoldPoint& pt, ContactPair& pair) const {
    const auto tag = reinterpret_cast<std::uintptr_t>(pt.m_userPersistentData);
    if (tag == 0 || std::uint32_t(tag >> 32) != step_serial) return nullptr;
    const std::size_t at = std::size_t(tag & 0xFFFFFFFFu) - 1;
    return at < pair.points.size() ? &pair.points[at] : nullptr;
}

void PhysicsWorld::Impl::tag(const btManifoldPoint& pt, std::size_t at) const {
    pt.m_userPersistentData =
        reinterpret_cast<void*>((std::uintptr_t(step_serial) << 32) | std::uintptr_t(at + 1));
}

void PhysicsWorld::Impl::gather_contacts(int s, int n) {
    const bool last = s + 1 == n;
    const int manifolds = dispatcher.getNumManifolds();
    btPersistentManifold* const* all = manifolds ? dispatcher.getInternalManifoldPointer() : nullptr;
    for (int i = 0; i < manifolds; ++i) {
        physics_detail::prefetch_manifolds(all, manifolds, i);
        btPersistentManifold* m = all[i];
        const int count = m->getNumContacts();
        if (count == 0) continue;
        const bool quiet = !m->getBody0()->isActive() && !m->getBody1()->isActive();
        if (quiet && !last) continue;
        const Body* a = body_of(m->getBody0());
        const Body* b = body_of(m->getBody1());
        if (!a || !b) continue;
        bool touch = false;
        for (int p = 0; p < count && !touch; ++p) touch = m->getContactPoint(p).getDistance() <= kTouchDistance;
        if (!touch) continue;
        bool fresh = false;
        const std::uint32_t at =
            contact_index.find_or_add(pair_key(a->slot, b->slot), std::uint32_t(contacts.size()), fresh);
        if (fresh) {
            contacts.push_back(ContactPair{a->owner, b->owner, a->sensor || b->sensor, 0.0f, {}});
            if (!spare_points.empty()) {
                contacts.back().points = std::move(spare_points.back());
                spare_points.pop_back();
            }
            counts.emplace_back();
            most_pairs = std::max(most_pairs, contacts.size());
        }
        ContactPair& pair = contacts[at];
        PairCount& counted = counts[at];
        if (counted.substep != s) {
            counted.substep = s;
            counted.counted += 1;
        }
        // A compound's parts each have a manifold of their own; they stay apart.
        bool new_manifold = false;
        const std::uint32_t which =
            manifold_index.find_or_add(std::uint64_t(reinterpret_cast<std::uintptr_t>(m)), counted.manifolds, new_manifold);
        if (new_manifold) counted.manifolds += 1;
        const float weight = quiet ? float(n - counted.counted + 1) : 1.0f;
        const bool flipped = pair.first != a->owner;
        const Body& first = flipped ? *b : *a;
        const Body& second = flipped ? *a : *b;
        for (int p = 0; p < count; ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (pt.getDistance() > kTouchDistance) continue;
            const glm::vec3 point = to_glm(flipped ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB());
            const glm::vec3 normal = to_glm(flipped ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB);
            const float approach = glm::dot(second.pre_velocity_at(point) - first.pre_velocity_at(point), normal);
            const float impulse = pt.getAppliedImpulse() * weight;
            pair.total_normal_impulse += impulse;
            ContactPoint* cp = recorded(pt, pair);
            if (!cp) {
                tag(pt, pair.points.size());
                cp = &pair.points.emplace_back();
                cp->approach_speed = approach;
                cp->manifold = which;
            }
            // Where it touched last; how hard and how fast over the whole step.
            cp->point = point;
            cp->normal = normal;
            cp->penetration = std::max(0.0f, -pt.getDistance());
            cp->normal_impulse += impulse;
            cp->approach_speed = std::max(cp->approach_speed, approach);
        }
    }
}

void PhysicsWorld::Impl::group_points_by_manifold() {
    const auto by_manifold = [](const ContactPoint& x, const ContactPoint& y) { return x.manifold < y.manifold; };
    for (ContactPair& c : contacts) {
        std::vector<ContactPoint>& pts = c.points;
        if (std::is_sorted(pts.begin(), pts.end(), by_manifold)) continue;
        for (std::size_t i = 1; i < pts.size(); ++i)
            for (std::size_t j = i; j > 0 && by_manifold(pts[j], pts[j - 1]); --j) std::swap(pts[j], pts[j - 1]);
    }
}

void PhysicsWorld::Impl::finish_contacts() {
    group_points_by_manifold();
    started.clear();
    ended.clear();
    // Resting and sleeping bodies touch what they touched, in the same order: nothing to do.
    const bool same = last_order.size() == contacts.size() &&
                      std::equal(contacts.begin(), contacts.end(), last_order.begin(), [](const ContactPair& c, const OwnerPair& o) {
                          return c.first == o.first && c.second == o.second;
                      });
    if (same) return;
    last_order.clear();
    for (const ContactPair& c : contacts) last_order.emplace_back(c.first, c.second);
    sorted_now.clear();
    for (std::size_t i = 0; i < contacts.size(); ++i)
        sorted_now.emplace_back(owner_key(contacts[i].first, contacts[i].second), std::uint32_t(i));
    sort_if_needed(sorted_now);
    // One walk over this step's pairs and the last step's, both sorted: what is only in this
    // one started, what is only in the last one ended.
    is_new.assign(contacts.size(), 0);
    std::size_t old = 0;
    for (const auto& [key, index] : sorted_now) {
        while (old < touching_pairs.size() && touching_pairs[old] < key) {
            ended.push_back(CollisionEvent{touching_pairs[old].first, touching_pairs[old].second});
            ++old;
        }
        if (old < touching_pairs.size() && touching_pairs[old] == key) {
            ++old;
        } else {
            is_new[index] = 1;
        }
    }
    for (; old < touching_pairs.size(); ++old)
        ended.push_back(CollisionEvent{touching_pairs[old].first, touching_pairs[old].second});
    for (std::size_t i = 0; i < contacts.size(); ++i)
        if (is_new[i]) started.push_back(CollisionEvent{contacts[i].first, contacts[i].second});

    touching_pairs.clear();
    by_second.clear();
    for (const auto& [key, index] : sorted_now) {
        touching_pairs.push_back(key);
        by_second.emplace_back(OwnerPair(key.second, key.first), index);
    }
    sort_if_needed(by_second);
    // Both lists are sorted by their first entity: merged, each owner's partners lie together,
    // the lesser ones (from `by_second`) before the greater.
    link_owner.clear();
    link_other.clear();
    link_pair.clear();
    std::size_t i = 0, j = 0;
    while (i < by_second.size() || j < sorted_now.size()) {
        const bool from_second =
            j == sorted_now.size() || (i < by_second.size() && by_second[i].first < sorted_now[j].first);
        const auto& [l, index] = from_second ? by_second[i++] : sorted_now[j++];
        link_owner.push_back(l.first);
        link_other.push_back(l.second);
        link_pair.push_back(index);
    }
}

std::pair<std::size_t, std::size_t> PhysicsWorld::Impl::links_of(Entity owner) const {
    const auto [lo, hi] = std::equal_range(link_owner.begin(), link_owner.end(), owner);
    return {std::size_t(lo - link_owner.begin()), std::size_t(hi - lo)};
}

std::span<const Entity> PhysicsWorld::Impl::colliding_with(Entity owner) const {
    const auto [at, count] = links_of(owner);
    return {link_other.data() + at, count};
}

std::span<const std::uint32_t> PhysicsWorld::Impl::contacts_of(Entity owner) const {
    const auto [at, count] = links_of(owner);
    return {link_pair.data() + at, count};
}

const std::vector<ContactPair>& PhysicsWorld::contacts() const { return impl_->contacts; }

std::vector<Entity> PhysicsWorld::colliding_entities(Entity owner) const {
    const std::span<const Entity> with = impl_->colliding_with(owner);
    return std::vector<Entity>(with.begin(), with.end());
}

std::span<const Entity> PhysicsWorld::colliding_with(Entity owner) const { return impl_->colliding_with(owner); }
std::span<const std::uint32_t> PhysicsWorld::contacts_of(Entity owner) const { return impl_->contacts_of(owner); }

const std::vector<CollisionEvent>& PhysicsWorld::collisions_started() const { return impl_->started; }
const std::vector<CollisionEvent>& PhysicsWorld::collisions_ended() const { return impl_->ended; }

}  // namespace eng
