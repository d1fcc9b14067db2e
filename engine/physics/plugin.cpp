// The ECS face of physics: bodies from components, the step in the fixed passes, and the copies
// between transforms and bodies around it.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "body_state.h"
#include "shortcuts.h"
#include "engine/log.h"
#include "engine/physics.h"

namespace eng {

bool ExternalForces::empty() const {
    const glm::vec3 z(0.0f);
    return force == z && torque == z && linear_acceleration == z && angular_acceleration == z && impulse == z &&
           angular_impulse == z && forces_at_points.empty() && impulses_at_points.empty();
}

bool CollidingEntities::contains(Entity e) const {
    return std::find(entities.begin(), entities.end(), e) != entities.end();
}

namespace {

// A collider on a child entity of a body (with no body of its own) is a part of that body.
struct PartSig {
    Entity entity;
    const void* collider = nullptr;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const PartSig&) const = default;
};
struct PartInfo {
    PartSig sig;
    Collider collider;  // holds the shape the signature names
};
using RigidQuery = Query<const RigidBody&>;

// What the sync keeps between passes: every body's parts, kept up to date from changes, and the
// entities whose physics components changed (or went) since the last pass, the only ones it
// looks at. Whatever a pass does not touch stays as the bodies already have it.
struct BodySync {
    std::unordered_map<Entity, std::vector<PartInfo>> parts;  // by body, in the order they were found
    std::unordered_map<Entity, Entity> body_of_part;
    std::vector<Entity> touched;
    // Entities whose RigidBody came, changed or went: their children may have become parts, or stopped being ones.
    std::vector<Entity> rigid_touched;
    std::vector<std::pair<Entity, std::uint32_t>> marks;  // by entity index: in `touched` in pass `second`
    std::vector<std::pair<Entity, std::uint32_t>> looked;  // by entity index: looked at in pass `second`
    std::uint32_t serial = 0;

    void begin_pass() {
        touched.clear();
        rigid_touched.clear();
        ++serial;
    }
    void touch(Entity e) {
        if (e.index >= marks.size()) marks.resize(std::size_t(e.index) + 1, {Entity{}, 0u});
        std::pair<Entity, std::uint32_t>& m = marks[e.index];
        if (m.second == serial && m.first == e) return;
        m = {e, serial};
        touched.push_back(e);
    }
    // Whether `e` is neither touched nor looked at yet in this pass; from here on it has been.
    bool look_once(Entity e) {
        if (e.index >= looked.size()) looked.resize(std::size_t(e.index) + 1, {Entity{}, 0u});
        std::pair<Entity, std::uint32_t>& m = looked[e.index];
        if (m.second == serial && m.first == e) return false;
        m = {e, serial};
        if (e.index < marks.size() && marks[e.index].second == serial && marks[e.index].first == e) return false;
        return true;
    }
    const std::vector<PartInfo>* parts_of(Entity e) const {
        auto it = parts.find(e);
        return it == parts.end() || it->second.empty() ? nullptr : &it->second;
    }
    bool is_part(Entity e) const { return body_of_part.contains(e); }

    void drop_part(Entity part, Entity body) {
        auto it = parts.find(body);
        if (it != parts.end()) {
            std::erase_if(it->second, [&](const PartInfo& p) { return p.sig.entity == part; });
            if (it->second.empty()) parts.erase(it);
        }
        body_of_part.erase(part);
        touch(body);
    }
    void keep_part(Entity body, PartInfo info) {
        std::vector<PartInfo>& list = parts[body];
        auto it = std::find_if(list.begin(), list.end(), [&](const PartInfo& p) { return p.sig.entity == info.sig.entity; });
        if (it == list.end()) {
            body_of_part[info.sig.entity] = body;
            list.push_back(std::move(info));
        } else if (it->sig == info.sig) {
            return;
        } else {
            *it = std::move(info);
        }
        touch(body);
    }
};

// The body's own collider and its parts as one compound, each part standing for its entity.
std::optional<Collider> compose(Entity self, const Collider* own, const std::vector<PartInfo>* parts,
                                std::vector<Entity>& owners) {
    owners.clear();
    if (!parts || parts->empty()) return own ? std::optional<Collider>(*own) : std::nullopt;
    std::vector<ColliderPart> list;
    if (own) {
        list.push_back(ColliderPart{glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), *own});
        owners.push_back(self);
    }
    for (const PartInfo& p : *parts) {
        list.push_back(ColliderPart{p.sig.translation, p.sig.rotation, p.collider});
        owners.push_back(p.sig.entity);
    }
    return Collider::compound(std::move(list));
}

// What a body's components ask for, gathered from the optional ones.
struct Wanted {
    RigidBody kind = RigidBody::Static;
    const void* collider = nullptr;
    std::vector<PartSig> parts;
    glm::vec3 scale{1.0f};
    std::optional<float> mass;
    std::optional<glm::vec3> center_of_mass;
    float density = 1.0f;
    Friction friction;
    Restitution restitution;
    float gravity_scale = 1.0f;
    LockedAxes locked;
    float linear_damping = 0.0f, angular_damping = 0.0f;
    CollisionLayers layers;
    std::optional<SweptCcd> ccd;
    bool sensor = false, disabled = false, skip_static = false;
};

// The body an entity owns, and what was last handed to it.
struct BodyLink {
    BodyId id;
    Wanted applied;
    bool asleep = false;
    // The pose last seen in (or written to) Position/Rotation and Transform: a difference from
    // these is a write by game code, told apart without float round trips.
    glm::vec3 last_position{0.0f};
    glm::quat last_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 last_linear{0.0f};
    glm::vec3 last_angular{0.0f};
    glm::vec3 last_translation{0.0f};
    glm::quat last_turn{1.0f, 0.0f, 0.0f, 0.0f};
};

// A body that could not be made; it is tried again once its collider or place changes, so the
// warning comes once, not every step.
struct RefusedBody {
    const void* collider = nullptr;
};

// A scale read back from a turning body's global matrix wobbles in its last bits (a rotation's
// columns are unit only to a few ulps); that is not a new size, and rebuilding the collider for
// it would take the body out of the broadphase and back every step.
bool same_scale(glm::vec3 a, glm::vec3 b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 1e-5f * std::max(std::abs(a[i]), std::abs(b[i]))) return false;
    return true;
}

// The scale a body's collider takes from its place: from a global matrix, worked out as its
// decomposition works it out, without the rotation that is not needed here.
glm::vec3 wanted_scale(const Transform* t, const GlobalTransform* g, bool use_scale) {
    if (!use_scale) return glm::vec3(1.0f);
    if (!g) return t ? t->scale : glm::vec3(1.0f);
    const glm::vec3 x(g->m[0]), y(g->m[1]), z(g->m[2]);
    glm::vec3 s(glm::length(x), glm::length(y), glm::length(z));
    if (glm::dot(glm::cross(x, y), z) < 0.0f) s.x = -s.x;
    return s;
}

Wanted wanted(const Collider* c, const std::vector<PartInfo>* parts, const RigidBody* kind, const Transform* t, const GlobalTransform* g, const Mass* m,
              const CenterOfMass* com, const ColliderDensity* density, const Friction* f, const Restitution* r,
              const GravityScale* gs, const LockedAxes* locked, const LinearDamping* ld, const AngularDamping* ad,
              const CollisionLayers* layers, const Sensor* sensor, const SweptCcd* ccd, const RigidBodyDisabled* off,
              const SkipStaticPairs* skip, bool use_scale) {
    Wanted w;
    w.kind = kind ? *kind : RigidBody::Static;
    w.collider = c ? c->data().get() : nullptr;
    if (parts)
        for (const PartInfo& p : *parts) w.parts.push_back(p.sig);
    w.scale = wanted_scale(t, g, use_scale);
    if (m) w.mass = m->value;
    if (com) w.center_of_mass = com->value;
    if (density) w.density = density->value;
    if (f) w.friction = *f;
    if (r) w.restitution = *r;
    if (gs) w.gravity_scale = gs->value;
    if (locked) w.locked = *locked;
    if (ld) w.linear_damping = ld->value;
    if (ad) w.angular_damping = ad->value;
    if (layers) w.layers = *layers;
    w.sensor = sensor != nullptr;
    if (ccd) w.ccd = *ccd;
    w.disabled = off != nullptr;
    w.skip_static = skip != nullptr;
    return w;
}

// The settings every body system reads, then what each one adds.
template <typename... Extra>
using SettingsQuery =
    Query<Entity, const Collider*, const RigidBody*, const Transform*, const GlobalTransform*, const Mass*,
          const CenterOfMass*, const ColliderDensity*, const Friction*, const Restitution*, const GravityScale*,
          const LockedAxes*, const LinearDamping*, const AngularDamping*, const CollisionLayers*, const Sensor*,
          const SweptCcd*, const RigidBodyDisabled*, const SkipStaticPairs*, const Sleeping*, Extra...>;

void sync_gravity(Res<Gravity> gravity, ResMut<PhysicsWorld> world) {
    if (world.read().gravity() != gravity->value) world->set_gravity(gravity->value);
}

// A change to one of a body's components, or its removal, sends the entity through the sync.
// (Transforms and links, which most entities have, are noted apart, for bodies only.)
template <typename... T>
struct ComponentList {
    static void track_removals(World& w) { (eng::track_removals<T>(w), ...); }
    static void note_changes(ResMut<BodySync> sync_res, Query<Entity, Changed<T>>... changed, Removed<T>... removed);
};
using BodyComponents =
    ComponentList<Collider, RigidBody, Mass, CenterOfMass, ColliderDensity, Friction, Restitution, GravityScale,
                  LockedAxes, LinearDamping, AngularDamping, CollisionLayers, Sensor, SweptCcd, RigidBodyDisabled,
                  SkipStaticPairs, Sleeping>;

template <typename... T>
void ComponentList<T...>::note_changes(ResMut<BodySync> sync_res, Query<Entity, Changed<T>>... changed,
                                       Removed<T>... removed) {
    BodySync& sync = *sync_res;
    sync.begin_pass();
    const auto note = [&](auto& query, auto& gone, auto* tag) {
        using C = std::remove_pointer_t<decltype(tag)>;
        query.each([&](Entity e) {
            sync.touch(e);
            if constexpr (std::is_same_v<C, RigidBody>) sync.rigid_touched.push_back(e);
        });
        for (const auto& r : gone.read()) {
            sync.touch(r.entity);
            if constexpr (std::is_same_v<C, RigidBody>) sync.rigid_touched.push_back(r.entity);
        }
    };
    (note(changed, removed, static_cast<T*>(nullptr)), ...);
}

// A body's place, scale and parent, and its parts': noted for colliders and bodies only.
void note_placements(ResMut<BodySync> sync_res, Query<Entity, Changed<Transform>, With<Collider>> moved,
                     Query<Entity, Changed<Transform>, With<BodyLink>, Without<Collider>> moved_bodies,
                     Query<Entity, Changed<GlobalTransform>, With<Collider>> placed,
                     Query<Entity, Changed<GlobalTransform>, With<BodyLink>, Without<Collider>> placed_bodies,
                     Query<Entity, Changed<ChildOf>, With<Collider>> linked,
                     Query<Entity, Changed<ChildOf>, With<BodyLink>, Without<Collider>> linked_bodies,
                     Removed<Transform> unmoved, Removed<GlobalTransform> unplaced, Removed<ChildOf> unlinked,
                     Removed<BodyLink> gone, Query<Entity, With<Collider>> colliders,
                     Query<Entity, With<BodyLink>> bodies, Res<PhysicsTransformConfig> config,
                     Query<const BodyLink&, const Transform*, const GlobalTransform*, Without<ChildOf>> roots) {
    BodySync& sync = *sync_res;
    const auto touch = [&](Entity e) { sync.touch(e); };
    // Of its place, a body at the root of its hierarchy gives the passes here its scale alone.
    // Every awake body's transforms are written after its own step: one whose size stays is
    // passed over, as those passes would hand it nothing.
    const bool use_scale = config->transform_to_collider_scale;
    const auto touch_placed = [&](Entity e) {
        if (physics_detail::shortcuts().placed_bodies) {
            if (!sync.look_once(e)) return;  // touched, or passed over, already
            if (auto root = roots.get(e)) {
                const auto& [link, t, g] = *root;
                if (same_scale(wanted_scale(t, g, use_scale), link.applied.scale)) return;
            }
        }
        sync.touch(e);
    };
    moved.each(touch_placed);
    moved_bodies.each(touch_placed);
    placed.each(touch_placed);
    placed_bodies.each(touch_placed);
    linked.each(touch);
    linked_bodies.each(touch);
    // Despawned entities tell it through their colliders and links; these matter for the living.
    const auto living = [&](auto& removals) {
        for (const auto& r : removals.read())
            if (colliders.contains(r.entity) || bodies.contains(r.entity)) sync.touch(r.entity);
    };
    living(unmoved);
    living(unplaced);
    living(unlinked);
    for (const Removal<BodyLink>& r : gone.read()) sync.touch(r.entity);
}

// Brings the parts index up to date for the touched entities; a body whose parts changed is touched too.
void index_parts(ResMut<BodySync> sync_res, Query<const Collider&, const ChildOf&, const Transform*, Without<RigidBody>> parts,
                 RigidQuery rigid, Query<const Children&> families) {
    BodySync& sync = *sync_res;
    for (Entity e : sync.rigid_touched)
        if (const Children* kids = families.get(e))
            for (Entity child : kids->list) sync.touch(child);
    // `touched` grows as bodies whose parts changed join it.
    for (std::size_t i = 0; i < sync.touched.size(); ++i) {
        const Entity e = sync.touched[i];
        std::optional<std::pair<Entity, PartInfo>> now;
        if (auto part = parts.get(e)) {
            auto [c, link, t] = *part;
            if (rigid.contains(link.parent))
                now.emplace(link.parent, PartInfo{PartSig{e, c.data().get(), t ? t->translation : glm::vec3(0.0f),
                                                          t ? t->rotation : glm::quat(1.0f, 0.0f, 0.0f, 0.0f)},
                                                  c});
        }
        auto was = sync.body_of_part.find(e);
        if (was != sync.body_of_part.end() && (!now || was->second != now->first)) sync.drop_part(e, was->second);
        if (now) sync.keep_part(now->first, std::move(now->second));
    }
}

// Bodies whose entity is gone, lost every collider, or became a part of another body leave the world.
// Only touched entities can have; the counts of bodies and links tell when one was missed (a
// body removed behind the plugin's back), and only then is everything walked.
void remove_stale_bodies(ResMut<PhysicsWorld> world, Res<BodySync> sync,
                         Query<Entity, const BodyLink&, const Collider*> bodies, Commands commands) {
    std::size_t unlinked = 0;
    for (Entity e : sync->touched) {
        auto body = bodies.get(e);
        if (!body) {
            // Despawned, or never linked: a body left for it goes.
            if (const BodyId id = world.read().find(e); id.valid()) world->remove_body(id);
            continue;
        }
        const auto& [ent, link, own] = *body;
        if ((own || sync->parts_of(e)) && !sync->is_part(e)) continue;
        if (const BodyId id = world.read().find(e); id.valid()) world->remove_body(id);
        commands.entity(e).remove<BodyLink>();
        ++unlinked;
    }
    if (world.read().body_count() + unlinked == bodies.count()) return;
    std::size_t held = 0;
    bodies.each([&](Entity e, const BodyLink& link, const Collider*) {
        if (world.read().contains(link.id) && world.read().owner(link.id) == e) {
            ++held;
        } else if (!world.read().find(e).valid()) {
            commands.entity(e).remove<BodyLink>();  // its body went: made again, as a new one
        }
    });
    if (held == world.read().body_count()) return;
    for (Entity owner : world.read().body_owners())
        if (!bodies.contains(owner)) world->remove_body(world.read().find(owner));
}

// Where propagation is going to put the entity: its ancestors' transforms composed from the root
// down, as propagation composes them. Until propagation reaches a child, its global transform is
// its local one; a body made there would be moved on the next pass, and a place spawned with
// thousands of static bodies would pay a broadphase update for each. None off the hierarchy.
std::optional<glm::mat4> propagated(Entity e, Query<const Transform&, const ChildOf*>& links) {
    auto item = links.get(e);
    if (!item) return std::nullopt;
    const auto& [t, link] = *item;
    if (!link) return t.matrix();
    const std::optional<glm::mat4> parent = propagated(link->parent, links);
    if (!parent) return std::nullopt;
    return *parent * t.matrix();
}

// The description create_bodies fills for each body, kept so that a body made in play (a prop
// woken, a walker given its body back) asks for no memory; between bodies it holds `blank`, not
// the last one's collider.
struct KeptDesc {
    BodyDesc desc;
    Collider blank = desc.collider;
};

void create_bodies(ResMut<PhysicsWorld> world, Res<PhysicsTransformConfig> config, Res<BodySync> sync, Local<KeptDesc> kept,
                   SettingsQuery<With<Collider>, Without<BodyLink>, Without<RefusedBody>> with_collider,
                   SettingsQuery<With<RigidBody>, Without<Collider>, Without<BodyLink>, Without<RefusedBody>> parts_only,
                   Query<Entity, With<Collider>, With<RefusedBody>> refused,
                   Query<const Position*, const Rotation*, const LinearVelocity*, const AngularVelocity*> motion,
                   Query<const Transform&, const ChildOf*> links, Commands commands) {
    std::size_t made = 0;
    auto create = [&](Entity e, const Collider* c, const RigidBody* kind, const Transform* t, const GlobalTransform* g,
                   const Mass* m, const CenterOfMass* com, const ColliderDensity* density, const Friction* f,
                   const Restitution* r, const GravityScale* gs, const LockedAxes* locked, const LinearDamping* ld,
                   const AngularDamping* ad, const CollisionLayers* layers, const Sensor* sensor, const SweptCcd* ccd,
                   const RigidBodyDisabled* off, const SkipStaticPairs* skip, const Sleeping* asleep) {
        if (sync->is_part(e)) return;
        auto [pos, rot, lin, ang] = *motion.get(e);
        std::optional<GlobalTransform> soon;
        if (g)
            if (const std::optional<glm::mat4> m = propagated(e, links)) g = &soon.emplace(GlobalTransform{*m});
        const std::vector<PartInfo>* mine = sync->parts_of(e);
        BodyDesc& d = kept->desc;
        std::optional<Collider> shape = compose(e, c, mine, d.part_owners);
        if (!shape) return;
        ++made;
        const Wanted w = wanted(c, mine, kind, t, g, m, com, density, f, r, gs, locked, ld, ad, layers, sensor, ccd, off, skip,
                                config->transform_to_collider_scale);
        d.kind = w.kind;
        d.collider = *shape;
        d.scale = w.scale;
        const Transform placed = g ? g->decompose() : t ? *t : Transform{};
        d.position = pos ? pos->value : placed.translation;
        d.rotation = rot ? rot->value : placed.rotation;
        d.linear_velocity = lin ? lin->value : glm::vec3(0.0f);
        d.angular_velocity = ang ? ang->value : glm::vec3(0.0f);
        d.density = w.density;
        d.mass = w.mass;
        d.center_of_mass = w.center_of_mass;
        d.friction = w.friction;
        d.restitution = w.restitution;
        d.gravity_scale = w.gravity_scale;
        d.locked_axes = w.locked;
        d.linear_damping = w.linear_damping;
        d.angular_damping = w.angular_damping;
        d.layers = w.layers;
        d.sensor = w.sensor;
        d.swept_ccd = w.ccd;
        d.disabled = w.disabled;
        d.skip_static_pairs = w.skip_static;
        d.sleeping = asleep != nullptr;
        const BodyId id = world->add_body(e, d);
        d.collider = kept->blank;
        if (!id.valid()) {
            commands.entity(e).insert(RefusedBody{c ? c->data().get() : nullptr});
            return;
        }
        auto ec = commands.entity(e);
        BodyLink link{id, w, asleep != nullptr};
        link.last_position = d.position;
        link.last_rotation = d.rotation;
        link.last_linear = d.linear_velocity;
        link.last_angular = d.angular_velocity;
        link.last_translation = t ? t->translation : d.position;
        link.last_turn = t ? t->rotation : d.rotation;
        ec.insert(std::move(link), world.read().mass_properties(id));
        if (!pos) ec.insert(Position{d.position});
        if (!rot) ec.insert(Rotation{d.rotation});
        if (w.kind != RigidBody::Static) {
            if (!lin) ec.insert(LinearVelocity{d.linear_velocity});
            if (!ang) ec.insert(AngularVelocity{d.angular_velocity});
        }
    };
    for (Entity e : sync->touched) {
        if (auto item = with_collider.get(e)) {
            std::apply(create, *item);
        } else if (auto only = parts_only.get(e)) {
            std::apply(create, *only);
        }
    }
    // Colliders still without a body are parts, refused, or were missed: only the last are looked for.
    std::size_t refused_parts = 0;
    refused.each([&](Entity e) { refused_parts += sync->is_part(e) ? 1 : 0; });
    if (with_collider.count() - made <= sync->body_of_part.size() - refused_parts) return;
    with_collider.each([&](Entity e, auto... rest) {
        if (!world.read().find(e).valid()) create(e, rest...);
    });
}

void retry_refused_bodies(ResMut<BodySync> sync, Query<Entity, const RefusedBody&, const Collider*> refused,
                          Query<Entity, With<RefusedBody>, Changed<Transform>> moved,
                          Query<Entity, With<RefusedBody>, Changed<Position>> placed, Commands commands) {
    const auto retry = [&](Entity e) {
        commands.entity(e).remove<RefusedBody>();
        sync->touch(e);
    };
    refused.each([&](Entity e, const RefusedBody& r, const Collider* c) {
        if ((c ? c->data().get() : nullptr) != r.collider) retry(e);
    });
    moved.each(retry);
    placed.each(retry);
}


// Hands changed settings to the touched bodies; marker removals show as a difference from what was applied.
void push_settings(ResMut<PhysicsWorld> world, Res<PhysicsTransformConfig> config, Res<BodySync> sync,
                   SettingsQuery<Mut<BodyLink>> bodies, Commands commands) {
    PhysicsWorld& pw = *world;
    const auto push = [&](Entity e, const Collider* c, const RigidBody* kind, const Transform* t, const GlobalTransform* g,
                    const Mass* m, const CenterOfMass* com, const ColliderDensity* density, const Friction* f,
                    const Restitution* r, const GravityScale* gs, const LockedAxes* locked, const LinearDamping* ld,
                    const AngularDamping* ad, const CollisionLayers* layers, const Sensor* sensor, const SweptCcd* ccd,
                    const RigidBodyDisabled* off, const SkipStaticPairs* skip, const Sleeping* asleep,
                    Mut<BodyLink> link) {
        const std::vector<PartInfo>* mine = sync->parts_of(e);
        Wanted w = wanted(c, mine, kind, t, g, m, com, density, f, r, gs, locked, ld, ad, layers, sensor, ccd, off, skip,
                          config->transform_to_collider_scale);
        const Wanted& a = link->applied;
        if (same_scale(w.scale, a.scale)) w.scale = a.scale;
        const BodyId id = link->id;
        bool changed = false;
        bool mass_changed = false;
        if (w.collider != a.collider || w.parts != a.parts || w.scale != a.scale) {
            std::vector<Entity> owners;
            std::optional<Collider> shape = compose(e, c, mine, owners);
            // A refused collider keeps the old one (and warns once); the next change tries again.
            if (shape && pw.set_collider(id, *shape, w.scale, std::move(owners))) mass_changed = true;
            changed = true;
        }
        if (w.kind != a.kind) {
            pw.set_kind(id, w.kind);
            changed = mass_changed = true;
            // A body set moving keeps the velocities it was given with its new kind.
            if (w.kind != RigidBody::Static)
                commands.queue("moving_body_velocities", [e](World& world) {
                    if (!world.alive(e)) return;
                    if (!world.has<LinearVelocity>(e)) world.insert(e, LinearVelocity{});
                    if (!world.has<AngularVelocity>(e)) world.insert(e, AngularVelocity{});
                });
        }
        if (w.mass != a.mass || w.center_of_mass != a.center_of_mass || w.density != a.density) {
            pw.set_mass(id, w.mass, w.center_of_mass, w.density);
            changed = mass_changed = true;
        }
        if (w.friction.coefficient != a.friction.coefficient || w.friction.combine != a.friction.combine) {
            pw.set_friction(id, w.friction);
            changed = true;
        }
        if (w.restitution.coefficient != a.restitution.coefficient || w.restitution.combine != a.restitution.combine) {
            pw.set_restitution(id, w.restitution);
            changed = true;
        }
        if (w.gravity_scale != a.gravity_scale) {
            pw.set_gravity_scale(id, w.gravity_scale);
            changed = true;
        }
        if (!(w.locked == a.locked)) {
            pw.set_locked_axes(id, w.locked);
            changed = true;
        }
        if (w.linear_damping != a.linear_damping || w.angular_damping != a.angular_damping) {
            pw.set_damping(id, w.linear_damping, w.angular_damping);
            changed = true;
        }
        if (w.layers.memberships != a.layers.memberships || w.layers.filters != a.layers.filters) {
            pw.set_layers(id, w.layers);
            changed = true;
        }
        if (w.sensor != a.sensor) {
            pw.set_sensor(id, w.sensor);
            changed = true;
        }
        if (w.ccd != a.ccd) {
            pw.set_swept_ccd(id, w.ccd);
            changed = true;
        }
        if (w.disabled != a.disabled) {
            pw.set_disabled(id, w.disabled);
            changed = true;
        }
        if (w.skip_static != a.skip_static) {
            pw.set_skip_static_pairs(id, w.skip_static);
            changed = true;
        }
        const bool marker = asleep != nullptr;
        if (marker != link->asleep) {
            pw.set_sleeping(id, marker);
            link.write().asleep = marker;
        }
        if (changed) link.write().applied = w;
        if (mass_changed) commands.entity(e).insert(pw.mass_properties(id));
    };
    // A new scale rule concerns every body.
    if (config.is_changed()) {
        bodies.each(push);
        return;
    }
    for (Entity e : sync->touched)
        if (auto body = bodies.get(e)) std::apply(push, *body);
}

// Only root bodies: a body's global transform is its own transform. The tables of the town's
// thousands of static bodies, none of whose transforms changed, are passed over whole.
void propagate_body_transforms(
    Res<PhysicsTransformConfig> config,
    Query<const Transform&, Mut<GlobalTransform>, With<BodyLink>, Without<ChildOf>, Changed<Transform>> bodies) {
    if (!config->propagate_before_step) return;
    bodies.each([](const Transform& t, Mut<GlobalTransform> g) {
        const glm::mat4 m = t.matrix();
        if (g->m != m) g.write().m = m;
    });
}

// A transform moved by game code moves the body, unless the code also wrote Position/Rotation.
// A transform nobody wrote since the last pass is where the body left it.
void transform_to_position(Res<PhysicsTransformConfig> config,
                           Query<Mut<BodyLink>, const Transform&, Mut<Position>, Mut<Rotation>, Without<ChildOf>,
                                 Changed<Transform>> bodies) {
    if (!config->transform_to_body) return;
    bodies.each([](Mut<BodyLink> link, const Transform& t, Mut<Position> p, Mut<Rotation> r) {
        const BodyLink& l = *link;
        if (t.translation == l.last_translation && t.rotation == l.last_turn) return;
        BodyLink& w = link.write();
        w.last_translation = t.translation;
        w.last_turn = t.rotation;
        // Left unlike last_position, so the copy reaches the body like any write.
        if (p->value == l.last_position && p->value != t.translation) p.write().value = t.translation;
        if (r->value == l.last_rotation && r->value != t.rotation) r.write().value = t.rotation;
    });
}

// Values that differ from what the plugin last wrote were written by game code: they go to the
// bodies, and refused ones are put back.
void push_pose(PhysicsWorld& pw, Mut<BodyLink>& link, Mut<Position>& p, Mut<Rotation>& r) {
    const BodyId id = link->id;
    if (p->value != link->last_position) {
        if (!pw.set_position(id, p->value)) p.write().value = pw.position(id);
        link.write().last_position = p->value;
    }
    if (r->value != link->last_rotation) {
        if (!pw.set_rotation(id, r->value)) r.write().value = pw.rotation(id);
        link.write().last_rotation = r->value;
    }
}

// Whether any entity `changed` holds came: its tables whose column changed nowhere are passed over whole.
template <typename Q>
bool any(Q& changed) {
    return !(changed.begin() == changed.end());
}

// Only what was written since the last pass can differ from what the body has. A town's static
// bodies are walked only when one of them was moved.
void push_body_state(ResMut<PhysicsWorld> world, Query<Mut<BodyLink>, Mut<Position>, Mut<Rotation>, Without<LinearVelocity>> fixed,
                     Query<Mut<BodyLink>, Mut<Position>, Mut<Rotation>, Mut<LinearVelocity>, Mut<AngularVelocity>> moving,
                     Query<Entity, With<BodyLink>, Without<LinearVelocity>, Changed<Position>> fixed_moved,
                     Query<Entity, With<BodyLink>, Without<LinearVelocity>, Changed<Rotation>> fixed_turned) {
    PhysicsWorld& pw = *world;
    if (any(fixed_moved) || any(fixed_turned))
        fixed.each([&](Mut<BodyLink> link, Mut<Position> p, Mut<Rotation> r) {
            if (p.is_changed() || r.is_changed()) push_pose(pw, link, p, r);
        });
    moving.each([&](Mut<BodyLink> link, Mut<Position> p, Mut<Rotation> r, Mut<LinearVelocity> v, Mut<AngularVelocity> av) {
        if (!p.is_changed() && !r.is_changed() && !v.is_changed() && !av.is_changed()) return;
        push_pose(pw, link, p, r);
        const BodyId id = link->id;
        if (v->value != link->last_linear) {
            if (!pw.set_linear_velocity(id, v->value)) v.write().value = pw.linear_velocity(id);
            link.write().last_linear = v->value;
        }
        if (av->value != link->last_angular) {
            if (!pw.set_angular_velocity(id, av->value)) av.write().value = pw.angular_velocity(id);
            link.write().last_angular = av->value;
        }
    });
}

void apply_external_forces(ResMut<PhysicsWorld> world, Query<const BodyLink&, Mut<ExternalForces>> bodies) {
    PhysicsWorld& pw = *world;
    bodies.each([&](const BodyLink& link, Mut<ExternalForces> f) {
        if (f->empty()) return;
        const ExternalForces& x = *f;
        const glm::vec3 z(0.0f);
        if (x.force != z) pw.apply_force(link.id, x.force);
        if (x.torque != z) pw.apply_torque(link.id, x.torque);
        if (x.linear_acceleration != z) pw.apply_linear_acceleration(link.id, x.linear_acceleration);
        if (x.angular_acceleration != z) pw.apply_angular_acceleration(link.id, x.angular_acceleration);
        if (x.impulse != z) pw.apply_impulse(link.id, x.impulse);
        if (x.angular_impulse != z) pw.apply_angular_impulse(link.id, x.angular_impulse);
        for (const auto& [force, at] : x.forces_at_points) pw.apply_force_at_point(link.id, force, at);
        for (const auto& [impulse, at] : x.impulses_at_points) pw.apply_impulse_at_point(link.id, impulse, at);
        f.write().clear();
    });
}

// A joint is made again when it changes or one of its bodies was rebuilt away.
void sync_joints(ResMut<PhysicsWorld> world, Query<Entity, Ref<DistanceJoint>> joints,
                 Local<std::unordered_map<Entity, JointId>> made) {
    PhysicsWorld& pw = *world;
    for (auto it = made->begin(); it != made->end();) {
        if (!joints.contains(it->first)) {
            pw.remove_joint(it->second);
            it = made->erase(it);
        } else {
            ++it;
        }
    }
    joints.each([&](Entity e, Ref<DistanceJoint> j) {
        auto it = made->find(e);
        const bool have = it != made->end() && pw.contains(it->second);
        if (have && !j.is_changed()) return;
        if (it != made->end()) pw.remove_joint(it->second);
        if (!pw.find(j->first).valid() || !pw.find(j->second).valid()) {
            made->erase(e);
            return;  // waits for its bodies
        }
        const JointId id = pw.add_distance_joint(DistanceJointDesc{j->first, j->second, j->local_anchor_first,
                                                                   j->local_anchor_second, j->rest_length, j->min_length,
                                                                   j->max_length, j->compliance});
        if (id.valid()) {
            (*made)[e] = id;
        } else {
            made->erase(e);
        }
    });
}

void step_physics(World& w) {
    PhysicsWorld& pw = *w.resource_mut<PhysicsWorld>();
    const Time& time = *w.resource<Time>();
    const SubstepCount* substeps = w.resource<SubstepCount>();
    pw.step(time.delta_secs(), substeps ? substeps->value : 1);
}

// After the step's own writes, so they count as the step's and not as game code's.
void record_step_tick(World& w) { w.resource_mut<PhysicsStepTick>()->tick = w.change_tick(); }

// Where a reader of the stirred bodies stands (see body_state.h), and the entities it looks at.
struct StirredCursor {
    std::uint64_t world = 0, steps = 0;
    bool read = false;
    std::vector<Entity> visit;

    // Whether the world's stirred bodies hold every change since this reader last looked; from
    // here on it has looked.
    bool holds(const StirredBodies& s) {
        const bool ok = read && s.world == world && (s.steps == steps || s.steps == steps + 1);
        world = s.world;
        steps = s.steps;
        read = true;
        return ok;
    }
};

// The stirred bodies' owners, and the entities that came into a reader's queries since it last
// ran (a body, or a component its query needs, added): until now it never looked at them.
template <typename... Came>
void gather_visits(const StirredBodies& s, std::vector<Entity>& out, Came&... came) {
    // Room for a town's awake bodies and more, taken once, not as a busier street comes in play.
    constexpr std::size_t kVisitRoom = 1024;
    if (out.capacity() < kVisitRoom) out.reserve(kVisitRoom);
    out.clear();
    out.insert(out.end(), s.before.begin(), s.before.end());
    out.insert(out.end(), s.now.begin(), s.now.end());
    (came.each([&](Entity e) { out.push_back(e); }), ...);
}

// Only a body the step or a setter stirred can stand elsewhere than its components say: those
// are visited, not the town's hundreds of resting props and parked cars with them.
void write_body_state(Res<PhysicsWorld> world,
                      Query<Mut<BodyLink>, Mut<Position>, Mut<Rotation>, Mut<LinearVelocity>, Mut<AngularVelocity>> bodies,
                      Query<Entity, Added<BodyLink>, With<LinearVelocity>> linked, Query<Entity, Added<Position>, With<BodyLink>> placed,
                      Query<Entity, Added<Rotation>, With<BodyLink>> turned, Query<Entity, Added<LinearVelocity>, With<BodyLink>> sped,
                      Query<Entity, Added<AngularVelocity>, With<BodyLink>> spun, Local<StirredCursor> cursor) {
    const PhysicsWorld& pw = *world;
    const auto write = [&](Mut<BodyLink> link, Mut<Position> p, Mut<Rotation> r, Mut<LinearVelocity> v, Mut<AngularVelocity> av) {
        if (link->applied.kind == RigidBody::Static) return;
        // Looked up once, its pose worked out once, for all four.
        const BodyState state = body_state(pw, link->id);
        const glm::vec3 pos = state.position, lin = state.linear_velocity, ang = state.angular_velocity;
        const glm::quat rot = state.rotation;
        if (p->value != pos) p.write().value = pos;
        if (r->value != rot) r.write().value = rot;
        if (link->last_position != pos || link->last_rotation != rot || link->last_linear != lin ||
            link->last_angular != ang) {
            BodyLink& l = link.write();
            l.last_position = pos;
            l.last_rotation = rot;
            l.last_linear = lin;
            l.last_angular = ang;
        }
        if (v->value != lin) v.write().value = lin;
        if (av->value != ang) av.write().value = ang;
    };
    const StirredBodies stirred = stirred_bodies(pw);
    if (!physics_detail::shortcuts().stirred_bodies || !cursor->holds(stirred)) {
        bodies.each(write);
        return;
    }
    gather_visits(stirred, cursor->visit, linked, placed, turned, sped, spun);
    for (Entity e : cursor->visit)
        if (auto body = bodies.get(e)) std::apply(write, *body);
}
void write_contacts(Res<PhysicsWorld> world, MessageWriter<CollisionStarted> started, MessageWriter<CollisionEnded> ended,
                    Query<Entity, Mut<CollidingEntities>> colliding) {
    for (const CollisionEvent& c : world->collisions_started()) started.write(CollisionStarted{c.first, c.second});
    for (const CollisionEvent& c : world->collisions_ended()) ended.write(CollisionEnded{c.first, c.second});
    colliding.each([&](Entity e, Mut<CollidingEntities> list) {
        const std::span<const Entity> now = world->colliding_with(e);
        if (!std::equal(now.begin(), now.end(), list->entities.begin(), list->entities.end()))
            list.write().entities.assign(now.begin(), now.end());
    });
}

// Moving bodies carry velocities; the thousands of static ones never sleep, and only a marker
// game code gave one is taken off, so those without velocities are walked only with a marker.
// Neither is walked while no body fell asleep or woke, none was made, rebuilt, taken away or put
// to sleep, and no entity came into either walk since the last pass.
void mark_sleeping(Res<PhysicsWorld> world, Query<Entity, Mut<BodyLink>, With<LinearVelocity>> moving,
                   Query<Entity, Mut<BodyLink>, With<Sleeping>, Without<LinearVelocity>> marked, Commands commands,
                   Query<Entity, Added<BodyLink>> linked, Query<Entity, Added<LinearVelocity>, With<BodyLink>> sped,
                   Query<Entity, Added<Sleeping>, With<BodyLink>> slept,
                   Local<std::optional<std::pair<std::uint64_t, std::uint64_t>>> seen) {
    const std::pair<std::uint64_t, std::uint64_t> now = sleep_changes(*world);
    const bool same = physics_detail::shortcuts().stirred_bodies && *seen == now && !any(linked) && !any(sped) && !any(slept);
    *seen = now;
    if (same) return;
    const auto mark = [&](Entity e, Mut<BodyLink> link) {
        if (link->applied.kind == RigidBody::Static && !link->asleep) return;
        const bool asleep = world->is_sleeping(link->id);
        if (asleep == link->asleep) return;
        link.write().asleep = asleep;
        if (asleep) {
            commands.entity(e).insert(Sleeping{});
        } else {
            commands.entity(e).remove<Sleeping>();
        }
    };
    moving.each(mark);
    marked.each(mark);
}

// Bodies whose Position or Rotation nobody wrote since the last pass are where their transforms say.
// Each body's copy stands alone, so the moving ones go first, and the town's static ones only when
// one of them was moved.
void position_to_transform(
    Res<PhysicsTransformConfig> config,
    Query<Mut<BodyLink>, Ref<Position>, Ref<Rotation>, Mut<Transform>, const ChildOf*, With<LinearVelocity>> moving,
    Query<Mut<BodyLink>, Ref<Position>, Ref<Rotation>, Mut<Transform>, const ChildOf*, Without<LinearVelocity>> fixed,
    Query<Entity, With<BodyLink>, With<Transform>, Without<LinearVelocity>, Changed<Position>> fixed_moved,
    Query<Entity, With<BodyLink>, With<Transform>, Without<LinearVelocity>, Changed<Rotation>> fixed_turned,
    Query<const GlobalTransform&, Without<BodyLink>> parents) {
    if (!config->body_to_transform) return;
    const auto copy = [&](Mut<BodyLink> link, Ref<Position> p, Ref<Rotation> r, Mut<Transform> t, const ChildOf* parent) {
        if (!p.is_changed() && !r.is_changed()) return;
        glm::vec3 at = p->value;
        glm::quat turn = r->value;
        if (parent) {
            // Into the parent's frame, so the propagated global lands on the body.
            if (const GlobalTransform* pg = parents.get(parent->parent)) {
                const Transform pt = pg->decompose();
                const glm::quat inv = glm::inverse(pt.rotation);
                at = (inv * (at - pt.translation)) / pt.scale;
                turn = inv * turn;
            }
        }
        if (t->translation != at || t->rotation != turn) {
            Transform& w = t.write();
            w.translation = at;
            w.rotation = turn;
        }
        if (link->last_translation != at || link->last_turn != turn) {
            link.write().last_translation = at;
            link.write().last_turn = turn;
        }
    };
    moving.each(copy);
    if (any(fixed_moved) || any(fixed_turned)) fixed.each(copy);
}

void start_interpolation(Query<Entity, const Position&, const Rotation&, With<TransformInterpolation>,
                               Without<TransformInterpolationState>>
                             fresh,
                         Commands commands) {
    fresh.each([&](Entity e, const Position& p, const Rotation& r) {
        commands.entity(e).insert(TransformInterpolationState{p.value, p.value, r.value, r.value, std::nullopt});
    });
}

void record_interpolation(Query<const Position&, const Rotation&, Mut<TransformInterpolationState>> bodies) {
    bodies.each([](const Position& p, const Rotation& r, Mut<TransformInterpolationState> s) {
        if (s->current_position == p.value && s->current_rotation == r.value && s->previous_position == p.value &&
            s->previous_rotation == r.value)
            return;  // at rest: nothing to blend
        TransformInterpolationState& w = s.write();
        w.previous_position = w.current_position;
        w.previous_rotation = w.current_rotation;
        w.current_position = p.value;
        w.current_rotation = r.value;
    });
}

bool same_pose(const Transform& a, const Transform& b) {
    return a.translation == b.translation && a.rotation == b.rotation;
}

// Before the fixed passes, interpolated transforms go back to the last step's pose, so code that
// reads transforms in them (and the copy into bodies) sees where the body really is.
void restore_interpolated_transforms(
    Query<Mut<Transform>, const TransformInterpolationState&, With<TransformInterpolation>, Without<ChildOf>> bodies) {
    bodies.each([](Mut<Transform> t, const TransformInterpolationState& s) {
        if (!s.written || !same_pose(*t, *s.written)) return;  // moved by game code: that wins
        if (t->translation == s.current_position && t->rotation == s.current_rotation) return;
        Transform& w = t.write();
        w.translation = s.current_position;
        w.rotation = s.current_rotation;
    });
}

void interpolate_transforms(
    Res<FixedTime> fixed,
    Query<Mut<Transform>, Mut<TransformInterpolationState>, With<TransformInterpolation>, Without<ChildOf>> bodies) {
    const float alpha = std::clamp(static_cast<float>(fixed->overstep_fraction()), 0.0f, 1.0f);
    bodies.each([&](Mut<Transform> t, Mut<TransformInterpolationState> s) {
        const bool ours = (s->written && same_pose(*t, *s.get().written)) ||
                          (t->translation == s->current_position && t->rotation == s->current_rotation);
        if (!ours) return;
        Transform next = *t;
        // A pose blended with itself comes back off by a rounding, which would write the
        // transform of every body at rest, each frame, and everything downstream with it.
        next.translation = s->previous_position == s->current_position
                               ? s->current_position
                               : glm::mix(s->previous_position, s->current_position, alpha);
        next.rotation = s->previous_rotation == s->current_rotation
                            ? s->current_rotation
                            : glm::slerp(s->previous_rotation, s->current_rotation, alpha);
        if (!same_pose(next, *t)) t.write() = next;
        s.write().written = next;
    });
}

}  // namespace

void PhysicsPlugin::build(App& app) const {
    BodyComponents::track_removals(app.world());
    for (auto track : {track_removals<Transform>, track_removals<GlobalTransform>, track_removals<ChildOf>,
                       track_removals<BodyLink>})
        track(app.world());
    // Room for a street's worth of bodies let go at once, so the first such burst asks for no memory.
    app.add_message<Removal<BodyLink>>(64);
    app.init_resource<PhysicsWorld>()
        .init_resource<Gravity>()
        .init_resource<SubstepCount>()
        .init_resource<PhysicsTransformConfig>()
        .init_resource<PhysicsStepTick>()
        .insert_resource(PhysicsLengthUnit{length_unit})
        .add_message<CollisionStarted>()
        .add_message<CollisionEnded>()
        .configure_sets(schedule, configure(PhysicsTransformToPosition).after(PhysicsPrepare))
        .configure_sets(schedule, configure(PhysicsStepSet).after(PhysicsTransformToPosition))
        .configure_sets(schedule, configure(PhysicsWriteback).after(PhysicsStepSet))
        .init_resource<BodySync>()
        .add_systems(schedule, systems<sync_gravity>()
                                   .add(system("eng::note_body_changes", &BodyComponents::note_changes))
                                   .add(systems<note_placements, index_parts, remove_stale_bodies, retry_refused_bodies,
                                                create_bodies, push_settings>())
                                   .chain()
                                   .in_set(PhysicsPrepare))
        .add_systems(schedule, systems<propagate_body_transforms, transform_to_position>().chain().in_set(
                                   PhysicsTransformToPosition))
        .add_systems(schedule, systems<push_body_state, apply_external_forces, sync_joints, step_physics,
                                       write_body_state, write_contacts, mark_sleeping>()
                                   .chain()
                                   .in_set(PhysicsStepSet))
        .add_systems(schedule, systems<position_to_transform, start_interpolation, record_interpolation, record_step_tick>().chain().in_set(
                                   PhysicsWriteback))
        .add_systems(FixedFirst, systems<restore_interpolated_transforms>())
        .add_systems(PostUpdate, systems<interpolate_transforms>().before(TransformPropagate));
}

}  // namespace eng
