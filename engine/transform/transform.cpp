#include "engine/transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/app.h"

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

// Which hierarchies a pass must walk: the roots above every entity that changed since the
// pass last ran. A hierarchy with nothing changed in it would be walked for no write.
struct DirtyRoots {
    std::vector<std::uint32_t> seen;  // by entity index: the pass that last climbed through it
    std::uint32_t pass = 0;
    std::vector<Entity> roots;

    void begin() {
        roots.clear();
        if (++pass == 0) {  // wrapped: old marks could read as this pass's
            std::fill(seen.begin(), seen.end(), 0u);
            pass = 1;
        }
    }
    // Climbs from `e` to its topmost ancestor and keeps that one, once; stops early where an
    // earlier climb of this pass went.
    template <typename Links>
    void climb(Links& links, Entity e) {
        // Deeper than any real hierarchy: a cycle of links must not hang the frame.
        constexpr int max_depth = 4096;
        for (int depth = 0; depth < max_depth; ++depth) {
            if (e.index >= seen.size()) seen.resize(std::size_t(e.index) + 1, 0u);
            if (seen[e.index] == pass) return;
            seen[e.index] = pass;
            const ChildOf* up = links.get(e);
            if (!up) {
                roots.push_back(e);
                return;
            }
            e = up->parent;
        }
    }
};

using Links = Query<const ChildOf&>;
using Relinked = Query<Entity, Changed<ChildOf>>;

using Roots = Query<Entity, Ref<Transform>, Mut<GlobalTransform>, const Children*, Without<ChildOf>>;
using Nodes = Query<Ref<Transform>, Mut<GlobalTransform>, Ref<ChildOf>, const Children*>;
using Moved = Query<Entity, Changed<Transform>>;
using FreshGlobals = Query<Entity, Added<GlobalTransform>>;

void propagate_down(Nodes& nodes, const Children& children, const glm::mat4& parent, bool parent_dirty) {
    for (Entity child : children) {
        auto item = nodes.get(child);
        if (!item) continue;
        auto& [local, global, link, grandchildren] = *item;
        const bool dirty = parent_dirty || local.is_changed() || link.is_changed() || global.is_added();
        if (dirty) global.write().m = parent * local->matrix();
        if (grandchildren) propagate_down(nodes, *grandchildren, global->m, dirty);
    }
}

// Only subtrees whose transforms or links changed are recomputed, so a global transform
// marked changed really moved (physics reads it); hierarchies with no change are not walked.
void propagate_transforms(Roots roots, Nodes nodes, Moved moved, Relinked relinked, FreshGlobals fresh, Links links,
                          Local<DirtyRoots> dirty) {
    dirty->begin();
    moved.each([&](Entity e) { dirty->climb(links, e); });
    relinked.each([&](Entity e) { dirty->climb(links, e); });
    fresh.each([&](Entity e) { dirty->climb(links, e); });
    for (Entity root : dirty->roots) {
        auto item = roots.get(root);
        if (!item) continue;
        auto& [e, local, global, children] = *item;
        const bool changed = local.is_changed() || global.is_added();
        if (changed) global.write().m = local->matrix();
        if (children) propagate_down(nodes, *children, global->m, changed);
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

void visibility_down(VisNodes& nodes, Passers& passers, const Children& children, bool parent_visible,
                     bool parent_dirty) {
    for (Entity child : children) {
        auto item = nodes.get(child);
        if (!item) {
            if (const Children* through = passers.get(child))
                visibility_down(nodes, passers, *through, parent_visible, parent_dirty);
            continue;
        }
        auto& [vis, inherited, link, grandchildren] = *item;
        const bool dirty = parent_dirty || vis.is_changed() || link.is_changed() || inherited.is_added();
        if (dirty) {
            const bool visible = vis->mode == Visibility::Inherited ? parent_visible : vis->mode == Visibility::Visible;
            set_visible(inherited, visible);
        }
        if (grandchildren) visibility_down(nodes, passers, *grandchildren, inherited->visible, dirty);
    }
}

void propagate_visibility(VisRoots roots, VisNodes nodes, Passers passers, VisChanged changed, Relinked relinked,
                          FreshVis fresh, Links links, Local<DirtyRoots> dirty) {
    dirty->begin();
    changed.each([&](Entity e) { dirty->climb(links, e); });
    relinked.each([&](Entity e) { dirty->climb(links, e); });
    fresh.each([&](Entity e) { dirty->climb(links, e); });
    for (Entity root : dirty->roots) {
        auto item = roots.get(root);
        if (!item) continue;
        auto& [vis, inherited, children] = *item;
        const bool root_dirty = vis.is_changed() || inherited.is_added();
        if (root_dirty) set_visible(inherited, vis->mode != Visibility::Hidden);
        if (children) visibility_down(nodes, passers, *children, inherited->visible, root_dirty);
    }
}

}  // namespace

void TransformPlugin::build(App& app) const {
    app.add_systems(PostUpdate, systems<propagate_transforms, propagate_visibility>().in_set(TransformPropagate));
}

}  // namespace eng
