#include "engine/transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/app.h"
#include "engine/ecs/removed.h"

namespace eng {

Transform Transform::looking_at(glm::vec3 target, glm::vec3 up_hint) const {
    Transform t = *this;
    const glm::vec3 dir = target - translation;
    if (glm::dot(dir, dir) < 1e-12f) return t;
    const glm::vec3 back = glm::normalize(-dir);
    glm::vec3 right = glm::cross(up_hint, back);
    if (glm::dot(right, right) < 1e-12f) {
        // Looking straight along `up`: any right angle will do.
        right = glm::cross(std::abs(back.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0), back);
    }
    right = glm::normalize(right);
    const glm::vec3 up = glm::cross(back, right);
    t.rotation = glm::quat_cast(glm::mat3(right, up, back));
    return t;
}

glm::mat4 Transform::matrix() const {
    glm::mat4 m = glm::mat4_cast(rotation);
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

Transform Transform::mul(const Transform& child) const {
    Transform out;
    out.translation = transform_point(child.translation);
    out.rotation = rotation * child.rotation;
    out.scale = scale * child.scale;
    return out;
}

Transform GlobalTransform::decompose() const {
    Transform t;
    t.translation = glm::vec3(m[3]);
    glm::vec3 x(m[0]), y(m[1]), z(m[2]);
    glm::vec3 s(glm::length(x), glm::length(y), glm::length(z));
    if (glm::dot(glm::cross(x, y), z) < 0.0f) s.x = -s.x;
    t.scale = s;
    if (s.x != 0.0f) x /= s.x;
    if (s.y != 0.0f) y /= s.y;
    if (s.z != 0.0f) z /= s.z;
    t.rotation = glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
    return t;
}

void Transform::on_insert(World& w, Entity e) {
    if (!w.has<GlobalTransform>(e)) w.insert(e, GlobalTransform{w.get<Transform>(e)->matrix()});
}

void Visibility::on_insert(World& w, Entity e) {
    if (!w.has<InheritedVisibility>(e)) w.insert(e, InheritedVisibility{});
}

std::optional<Entity> find_by_name(World& w, std::string_view text) {
    auto q = w.query<Entity, const Name&>();
    for (auto [e, name] : q)
        if (name.text == text) return e;
    return std::nullopt;
}

namespace {

// Which subtrees a pass must walk: the topmost of the entities that changed since the pass
// last ran. A walk from each of them reaches everything below that may need a write; their
// unchanged parents, siblings and cousins are not walked (one moving door in a town does not
// send the pass through the whole town).
struct DirtyTops {
    // By entity index: the pass that found the entity changed, and the pass that found it
    // unchanged with its whole line up to a root unchanged and walkable.
    std::vector<std::uint32_t> changed, settled;
    // By entity index: the pass that found the entity's parent link gone. It is a root now,
    // and what it held was its parent's times its own.
    std::vector<std::uint32_t> unlinked;
    std::uint32_t pass = 0;
    std::vector<Entity> found, tops;
    std::vector<Entity> line;

    // A first deep line or a first crowd of movers in play asks for no memory.
    DirtyTops() {
        found.reserve(1024);
        tops.reserve(1024);
        line.reserve(64);
    }

    void begin() {
        found.clear();
        tops.clear();
        if (++pass == 0) {  // wrapped: old marks could read as this pass's
            std::fill(changed.begin(), changed.end(), 0u);
            std::fill(settled.begin(), settled.end(), 0u);
            std::fill(unlinked.begin(), unlinked.end(), 0u);
            pass = 1;
        }
    }
    void add(Entity e) {
        if (e.index >= changed.size()) {
            changed.resize(std::size_t(e.index) + 1, 0u);
            settled.resize(std::size_t(e.index) + 1, 0u);
            unlinked.resize(std::size_t(e.index) + 1, 0u);
        }
        if (changed[e.index] == pass) return;
        changed[e.index] = pass;
        found.push_back(e);
    }
    // An entity that lost its parent and stands as a root: found, and recomputed whatever changed.
    void add_unlinked(Entity e) {
        add(e);
        unlinked[e.index] = pass;
    }
    bool is_unlinked(Entity e) const { return e.index < unlinked.size() && unlinked[e.index] == pass; }
    // Keeps as tops the found entities with no found ancestor whose line a walk from its root
    // goes down: every ancestor passes `walks_through` and the topmost `is_root`. A found
    // entity without a parent is a top if it is a root itself (the caller checks).
    template <typename Links, typename Through, typename Root>
    void settle(Links& links, Through&& walks_through, Root&& is_root) {
        // Deeper than any real hierarchy: a cycle of links must not hang the frame.
        constexpr int max_depth = 4096;
        for (Entity e : found) {
            const ChildOf* up = links.get(e);
            if (!up) {
                tops.push_back(e);
                continue;
            }
            line.clear();
            bool top = false;
            for (int depth = 0; depth < max_depth; ++depth) {
                const Entity at = up->parent;
                if (at.index < changed.size() && changed[at.index] == pass) break;  // a walk from above covers it
                if (at.index < settled.size() && settled[at.index] == pass) {
                    top = true;
                    break;
                }
                up = links.get(at);
                if (!up) {
                    top = is_root(at);
                    if (top) line.push_back(at);
                    break;
                }
                if (!walks_through(at)) break;  // no walk gets down here
                line.push_back(at);
            }
            if (!top) continue;
            tops.push_back(e);
            for (Entity a : line) {
                if (a.index >= settled.size()) {
                    changed.resize(std::size_t(a.index) + 1, 0u);
                    settled.resize(std::size_t(a.index) + 1, 0u);
                    unlinked.resize(std::size_t(a.index) + 1, 0u);
                }
                settled[a.index] = pass;
            }
        }
    }
};

using Links = Query<const ChildOf&>;
using Relinked = Query<Entity, Changed<ChildOf>>;

using Roots = Query<Entity, Ref<Transform>, Mut<GlobalTransform>, const Children*, Without<ChildOf>>;
using Nodes = Query<Ref<Transform>, Mut<GlobalTransform>, Ref<ChildOf>, const Children*>;
using Moved = Query<Entity, Changed<Transform>>;
using FreshGlobals = Query<Entity, Added<GlobalTransform>>;

// The walk goes breadth first through one queue of the nodes still to visit. A node is looked
// up a few places before its turn, its change marks read and its transforms and child list
// asked for from memory; halfway there its list's entities are asked for. By its turn all of
// it has arrived, and the misses of the nodes in between overlap instead of waiting in turn.
// The lookahead is short, so what is fetched is still near at hand when it is used.
struct PendingTransform {
    PendingTransform(Entity e, const glm::mat4* from, bool parent_dirty) : entity(e), parent(from), dirty(parent_dirty) {}
    Entity entity;
    const glm::mat4* parent;
    bool dirty;  // as it comes from the parent; once found, its own
    bool found = false;
    const Transform* local = nullptr;
    std::optional<Mut<GlobalTransform>> global;
    const Children* children = nullptr;
};

struct TransformPass {
    DirtyTops dirty;
    std::vector<PendingTransform> queue;
    // Root tops whose children are still to be queued, with what they pass down.
    std::vector<PendingTransform> roots;
};

constexpr std::size_t kFindAhead = 24;
constexpr std::size_t kListAhead = 12;

void find_node(Nodes& nodes, PendingTransform& n) {
    auto item = nodes.get(n.entity);
    if (!item) return;
    auto& [local, global, link, children] = *item;
    n.found = true;
    n.local = &*local;
    __builtin_prefetch(n.local);
    __builtin_prefetch(&global->m, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(&global->m) + 63, 1);
    if (children) __builtin_prefetch(children);
    n.dirty = n.dirty || local.is_changed() || link.is_changed() || global.is_added();
    n.global.emplace(global);
    n.children = children;
}

void queue_children(std::vector<PendingTransform>& queue, const Children& children, const glm::mat4* parent,
                    bool dirty) {
    for (Entity child : children) queue.emplace_back(child, parent, dirty);
}

// Only subtrees whose transforms or links changed are recomputed, so a global transform
// marked changed really moved (physics reads it); hierarchies with no change are not walked.
void propagate_transforms(Roots roots, Nodes nodes, Moved moved, Relinked relinked, FreshGlobals fresh, Links links,
                          Removed<ChildOf> unlinked, Local<TransformPass> pass) {
    DirtyTops& dirty = pass->dirty;
    std::vector<PendingTransform>& queue = pass->queue;
    std::vector<PendingTransform>& root_tops = pass->roots;
    dirty.begin();
    moved.each([&](Entity e) { dirty.add(e); });
    relinked.each([&](Entity e) { dirty.add(e); });
    fresh.each([&](Entity e) { dirty.add(e); });
    // A removal is also written for a replaced link and a despawn: only those left roots count.
    for (const Removal<ChildOf>& r : unlinked.read())
        if (roots.contains(r.entity)) dirty.add_unlinked(r.entity);
    dirty.settle(
        links, [&](Entity e) { return nodes.contains(e); }, [&](Entity e) { return roots.contains(e); });
    queue.clear();
    root_tops.clear();
    for (Entity top : dirty.tops) {
        if (const ChildOf* up = links.get(top)) {
            // Its parent is settled: unchanged, and where the walk from its root left it.
            const glm::mat4* parent = nullptr;
            if (auto p = nodes.get(up->parent))
                parent = &std::get<1>(*p)->m;
            else if (auto r = roots.get(up->parent))
                parent = &std::get<2>(*r)->m;
            else
                continue;
            queue.emplace_back(top, parent, false);
            continue;
        }
        auto item = roots.get(top);
        if (!item) continue;
        auto& [e, local, global, children] = *item;
        const bool changed = local.is_changed() || global.is_added() || dirty.is_unlinked(e);
        if (changed) global.write().m = local->matrix();
        if (children) {
            __builtin_prefetch(children);
            PendingTransform& r = root_tops.emplace_back(top, nullptr, changed);
            r.global.emplace(global);
            r.children = children;
        }
    }
    for (const PendingTransform& r : root_tops) __builtin_prefetch(r.children->list.data());
    for (const PendingTransform& r : root_tops) queue_children(queue, *r.children, &r.global->get().m, r.dirty);
    std::size_t found = 0, listed = 0;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        // The queue grows as it is walked: no reference into it outlives a push.
        for (const std::size_t end = std::min(queue.size(), i + kFindAhead); found < end; ++found)
            find_node(nodes, queue[found]);
        for (const std::size_t end = std::min(found, i + kListAhead); listed < end; ++listed)
            if (const Children* c = queue[listed].children) __builtin_prefetch(c->list.data());
        PendingTransform& n = queue[i];
        if (!n.found) continue;
        if (n.dirty) n.global->write().m = *n.parent * n.local->matrix();
        if (const Children* c = n.children) {
            const glm::mat4* m = &n.global->get().m;
            queue_children(queue, *c, m, n.dirty);
        }
    }
}

using VisRoots = Query<Ref<Visibility>, Mut<InheritedVisibility>, const Children*, Without<ChildOf>>;
using VisNodes = Query<Ref<Visibility>, Mut<InheritedVisibility>, Ref<ChildOf>, const Children*>;
using VisChanged = Query<Entity, Changed<Visibility>>;
using FreshVis = Query<Entity, Added<InheritedVisibility>>;

void set_visible(Mut<InheritedVisibility>& v, bool visible) {
    if (v->visible != visible) v.write().visible = visible;
}

// Children without a visibility of their own pass their parent's on to theirs.
using Passers = Query<const Children&, Without<Visibility>>;

// As for transforms: children still to visit, walked breadth first.
struct PendingVisibility {
    const Children* children;
    bool parent_visible;
    bool parent_dirty;
};

struct VisibilityPass {
    DirtyTops dirty;
    std::vector<PendingVisibility> pending;
};

void queue_visibility(std::vector<PendingVisibility>& pending, const Children& children, bool parent_visible,
                      bool parent_dirty) {
    __builtin_prefetch(children.list.data());
    pending.push_back({&children, parent_visible, parent_dirty});
}

void visibility_node(VisNodes& nodes, Passers& passers, std::vector<PendingVisibility>& pending, Entity e,
                     bool parent_visible, bool parent_dirty) {
    auto item = nodes.get(e);
    if (!item) {
        if (const Children* through = passers.get(e)) queue_visibility(pending, *through, parent_visible, parent_dirty);
        return;
    }
    auto& [vis, inherited, link, grandchildren] = *item;
    const bool dirty = parent_dirty || vis.is_changed() || link.is_changed() || inherited.is_added();
    if (dirty) {
        const bool visible = vis->mode == Visibility::Inherited ? parent_visible : vis->mode == Visibility::Visible;
        set_visible(inherited, visible);
    }
    if (grandchildren) queue_visibility(pending, *grandchildren, inherited->visible, dirty);
}

void propagate_visibility(VisRoots roots, VisNodes nodes, Passers passers, VisChanged changed, Relinked relinked,
                          FreshVis fresh, Links links, Removed<ChildOf> unlinked, Local<VisibilityPass> pass) {
    DirtyTops& dirty = pass->dirty;
    std::vector<PendingVisibility>& pending = pass->pending;
    dirty.begin();
    changed.each([&](Entity e) { dirty.add(e); });
    relinked.each([&](Entity e) { dirty.add(e); });
    fresh.each([&](Entity e) { dirty.add(e); });
    for (const Removal<ChildOf>& r : unlinked.read())
        if (roots.contains(r.entity)) dirty.add_unlinked(r.entity);
    dirty.settle(
        links, [&](Entity e) { return nodes.contains(e) || passers.contains(e); },
        [&](Entity e) { return roots.contains(e); });
    pending.clear();
    for (Entity top : dirty.tops) {
        if (const ChildOf* up = links.get(top)) {
            // What reaches it is the nearest ancestor's own inherited visibility: the ones
            // between pass it on. Every one of them is settled.
            Entity at = up->parent;
            bool visible = false;
            for (;;) {
                if (auto n = nodes.get(at)) {
                    visible = std::get<1>(*n)->visible;
                    break;
                }
                const ChildOf* next = links.get(at);
                if (!next) break;
                at = next->parent;
            }
            if (!links.get(at)) {
                auto r = roots.get(at);
                if (!r) continue;
                visible = std::get<1>(*r)->visible;
            }
            // A top without a visibility of its own is one whose link changed: it passes on
            // what reaches it from its new parent.
            visibility_node(nodes, passers, pending, top, visible, !nodes.contains(top));
            continue;
        }
        auto item = roots.get(top);
        if (!item) continue;
        auto& [vis, inherited, children] = *item;
        const bool root_dirty = vis.is_changed() || inherited.is_added() || dirty.is_unlinked(top);
        if (root_dirty) set_visible(inherited, vis->mode != Visibility::Hidden);
        if (children) queue_visibility(pending, *children, inherited->visible, root_dirty);
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const PendingVisibility at = pending[i];  // the list grows as it is walked
        for (Entity child : *at.children)
            visibility_node(nodes, passers, pending, child, at.parent_visible, at.parent_dirty);
    }
}

}  // namespace

void TransformPlugin::build(App& app) const {
    track_removals<ChildOf>(app.world());
    app.add_systems(PostUpdate, systems<propagate_transforms, propagate_visibility>().in_set(TransformPropagate));
}

}  // namespace eng
