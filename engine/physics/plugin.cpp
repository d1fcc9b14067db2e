// The ECS face of physics: bodies from components, the step in the fixed passes, and the copies
// between transforms and bodies around it.
#include <algorithm>
#include <cmath>
#include <unordered_map>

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
    const Collider* collider;
};
using Parts = std::unordered_map<Entity, std::vector<PartInfo>>;
using PartsQuery = Query<Entity, const Collider&, const ChildOf&, const Transform*, Without<RigidBody>>;
using RigidQuery = Query<const RigidBody&>;

Parts gather_parts(PartsQuery& parts, RigidQuery& rigid) {
    Parts out;
    parts.each([&](Entity e, const Collider& c, const ChildOf& link, const Transform* t) {
        if (!rigid.contains(link.parent)) return;
        PartSig sig{e, c.data().get(), t ? t->translation : glm::vec3(0.0f),
                    t ? t->rotation : glm::quat(1.0f, 0.0f, 0.0f, 0.0f)};
        out[link.parent].push_back(PartInfo{sig, &c});
    });
    return out;
}

bool is_part(const Parts& parts, Entity e, const ChildOf* link) {
    if (!link) return false;
    auto it = parts.find(link->parent);
    if (it == parts.end()) return false;
    for (const PartInfo& p : it->second)
        if (p.sig.entity == e) return true;
    return false;
}

const std::vector<PartInfo>* parts_of(const Parts& parts, Entity e) {
    auto it = parts.find(e);
    return it == parts.end() ? nullptr : &it->second;
}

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
        list.push_back(ColliderPart{p.sig.translation, p.sig.rotation, *p.collider});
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
    bool sensor = false, disabled = false;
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

Wanted wanted(const Collider* c, const std::vector<PartInfo>* parts, const RigidBody* kind, const Transform* t, const GlobalTransform* g, const Mass* m,
              const CenterOfMass* com, const ColliderDensity* density, const Friction* f, const Restitution* r,
              const GravityScale* gs, const LockedAxes* locked, const LinearDamping* ld, const AngularDamping* ad,
              const CollisionLayers* layers, const Sensor* sensor, const SweptCcd* ccd, const RigidBodyDisabled* off,
              bool use_scale) {
    Wanted w;
    w.kind = kind ? *kind : RigidBody::Static;
    w.collider = c ? c->data().get() : nullptr;
    if (parts)
        for (const PartInfo& p : *parts) w.parts.push_back(p.sig);
    if (use_scale) w.scale = g ? g->decompose().scale : t ? t->scale : glm::vec3(1.0f);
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
    return w;
}

// The settings every body system reads, then what each one adds.
template <typename... Extra>
using SettingsQuery =
    Query<Entity, const Collider*, const RigidBody*, const Transform*, const GlobalTransform*, const Mass*,
          const CenterOfMass*, const ColliderDensity*, const Friction*, const Restitution*, const GravityScale*,
          const LockedAxes*, const LinearDamping*, const AngularDamping*, const CollisionLayers*, const Sensor*,
          const SweptCcd*, const RigidBodyDisabled*, const Sleeping*, Extra...>;

void sync_gravity(Res<Gravity> gravity, ResMut<PhysicsWorld> world) {
    if (world.read().gravity() != gravity->value) world->set_gravity(gravity->value);
}

// Bodies whose entity is gone, lost every collider, or became a part of another body leave the world.
// The linked entities are walked in their tables; the world's own list of owners, a hash map of
// thousands, only when some body is left that no linked entity holds.
void remove_stale_bodies(ResMut<PhysicsWorld> world, Query<Entity, const BodyLink&, const Collider*, const ChildOf*> bodies,
                         PartsQuery part_query, RigidQuery rigid, Commands commands) {
    const Parts parts = gather_parts(part_query, rigid);
    std::size_t held = 0;
    bodies.each([&](Entity e, const BodyLink& link, const Collider* own, const ChildOf* child_of) {
        const bool has_shape = own || parts_of(parts, e);
        if (has_shape && !is_part(parts, e, child_of)) {
            if (world.read().contains(link.id) && world.read().owner(link.id) == e) ++held;
            return;
        }
        const BodyId id = world.read().find(e);
        if (!id.valid()) return;
        world->remove_body(id);
        commands.entity(e).remove<BodyLink>();
    });
    if (held == world.read().body_count()) return;
    for (Entity owner : world.read().body_owners())
        if (!bodies.contains(owner)) world->remove_body(world.read().find(owner));
}

void create_bodies(ResMut<PhysicsWorld> world, Res<PhysicsTransformConfig> config,
                   SettingsQuery<With<Collider>, Without<BodyLink>, Without<RefusedBody>> with_collider,
                   SettingsQuery<With<RigidBody>, Without<Collider>, Without<BodyLink>, Without<RefusedBody>> parts_only,
                   Query<const Position*, const Rotation*, const LinearVelocity*, const AngularVelocity*, const ChildOf*> motion,
                   PartsQuery part_query, RigidQuery rigid, Commands commands) {
    const Parts parts = gather_parts(part_query, rigid);
    auto create = [&](Entity e, const Collider* c, const RigidBody* kind, const Transform* t, const GlobalTransform* g,
                   const Mass* m, const CenterOfMass* com, const ColliderDensity* density, const Friction* f,
                   const Restitution* r, const GravityScale* gs, const LockedAxes* locked, const LinearDamping* ld,
                   const AngularDamping* ad, const CollisionLayers* layers, const Sensor* sensor, const SweptCcd* ccd,
                   const RigidBodyDisabled* off, const Sleeping* asleep) {
        auto [pos, rot, lin, ang, child_of] = *motion.get(e);
        if (is_part(parts, e, child_of)) return;
        const std::vector<PartInfo>* mine = parts_of(parts, e);
        BodyDesc d;
        std::optional<Collider> shape = compose(e, c, mine, d.part_owners);
        if (!shape) return;
        const Wanted w = wanted(c, mine, kind, t, g, m, com, density, f, r, gs, locked, ld, ad, layers, sensor, ccd, off,
                                config->transform_to_collider_scale);
        d.kind = w.kind;
        d.collider = *shape;
        d.scale = w.scale;
        const Transform placed = g ? g->decompose() : t ? *t : Transform{};
        d.position = pos ? pos->value : placed.translation;
        d.rotation = rot ? rot->value : placed.rotation;
        if (lin) d.linear_velocity = lin->value;
        if (ang) d.angular_velocity = ang->value;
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
        d.sleeping = asleep != nullptr;
        const BodyId id = world->add_body(e, d);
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
    with_collider.each(create);
    parts_only.each(create);
}

void retry_refused_bodies(Query<Entity, const RefusedBody&, const Collider*> refused,
                          Query<Entity, With<RefusedBody>, Changed<Transform>> moved,
                          Query<Entity, With<RefusedBody>, Changed<Position>> placed, Commands commands) {
    refused.each([&](Entity e, const RefusedBody& r, const Collider* c) {
        if ((c ? c->data().get() : nullptr) != r.collider) commands.entity(e).remove<RefusedBody>();
    });
    moved.each([&](Entity e) { commands.entity(e).remove<RefusedBody>(); });
    placed.each([&](Entity e) { commands.entity(e).remove<RefusedBody>(); });
}

// A scale read back from a turning body's global matrix wobbles in its last bits (a rotation's
// columns are unit only to a few ulps); that is not a new size, and rebuilding the collider for
// it would take the body out of the broadphase and back every step.
bool same_scale(glm::vec3 a, glm::vec3 b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 1e-5f * std::max(std::abs(a[i]), std::abs(b[i]))) return false;
    return true;
}

// Hands changed settings to the bodies; marker removals show as a difference from what was applied.
void push_settings(ResMut<PhysicsWorld> world, Res<PhysicsTransformConfig> config, SettingsQuery<Mut<BodyLink>> bodies,
                   PartsQuery part_query, RigidQuery rigid, Commands commands) {
    PhysicsWorld& pw = *world;
    const Parts parts = gather_parts(part_query, rigid);
    bodies.each([&](Entity e, const Collider* c, const RigidBody* kind, const Transform* t, const GlobalTransform* g,
                    const Mass* m, const CenterOfMass* com, const ColliderDensity* density, const Friction* f,
                    const Restitution* r, const GravityScale* gs, const LockedAxes* locked, const LinearDamping* ld,
                    const AngularDamping* ad, const CollisionLayers* layers, const Sensor* sensor, const SweptCcd* ccd,
                    const RigidBodyDisabled* off, const Sleeping* asleep, Mut<BodyLink> link) {
        const std::vector<PartInfo>* mine = parts_of(parts, e);
        Wanted w = wanted(c, mine, kind, t, g, m, com, density, f, r, gs, locked, ld, ad, layers, sensor, ccd, off,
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
        const bool marker = asleep != nullptr;
        if (marker != link->asleep) {
            pw.set_sleeping(id, marker);
            link.write().asleep = marker;
        }
        if (changed) link.write().applied = w;
        if (mass_changed) commands.entity(e).insert(pw.mass_properties(id));
    });
}

// Only root bodies: a body's global transform is its own transform.
void propagate_body_transforms(Res<PhysicsTransformConfig> config,
                               Query<Ref<Transform>, Mut<GlobalTransform>, With<BodyLink>, Without<ChildOf>> bodies) {
    if (!config->propagate_before_step) return;
    bodies.each([](Ref<Transform> t, Mut<GlobalTransform> g) {
        if (!t.is_changed()) return;
        const glm::mat4 m = t->matrix();
        if (g->m != m) g.write().m = m;
    });
}

// A transform moved by game code moves the body, unless the code also wrote Position/Rotation.
void transform_to_position(Res<PhysicsTransformConfig> config,
                           Query<Mut<BodyLink>, const Transform&, Mut<Position>, Mut<Rotation>, Without<ChildOf>> bodies) {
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

void push_body_state(ResMut<PhysicsWorld> world, Query<Mut<BodyLink>, Mut<Position>, Mut<Rotation>, Without<LinearVelocity>> fixed,
                     Query<Mut<BodyLink>, Mut<Position>, Mut<Rotation>, Mut<LinearVelocity>, Mut<AngularVelocity>> moving) {
    PhysicsWorld& pw = *world;
    fixed.each([&](Mut<BodyLink> link, Mut<Position> p, Mut<Rotation> r) { push_pose(pw, link, p, r); });
    moving.each([&](Mut<BodyLink> link, Mut<Position> p, Mut<Rotation> r, Mut<LinearVelocity> v, Mut<AngularVelocity> av) {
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

void write_body_state(Res<PhysicsWorld> world,
                      Query<Mut<BodyLink>, Mut<Position>, Mut<Rotation>, Mut<LinearVelocity>, Mut<AngularVelocity>> bodies) {
    const PhysicsWorld& pw = *world;
    bodies.each([&](Mut<BodyLink> link, Mut<Position> p, Mut<Rotation> r, Mut<LinearVelocity> v, Mut<AngularVelocity> av) {
        if (link->applied.kind == RigidBody::Static) return;
        const BodyId id = link->id;
        const glm::vec3 pos = pw.position(id);
        const glm::quat rot = pw.rotation(id);
        const glm::vec3 lin = pw.linear_velocity(id);
        const glm::vec3 ang = pw.angular_velocity(id);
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
    });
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

void mark_sleeping(Res<PhysicsWorld> world, Query<Entity, Mut<BodyLink>> bodies, Commands commands) {
    bodies.each([&](Entity e, Mut<BodyLink> link) {
        const bool asleep = world->is_sleeping(link->id);
        if (asleep == link->asleep) return;
        link.write().asleep = asleep;
        if (asleep) {
            commands.entity(e).insert(Sleeping{});
        } else {
            commands.entity(e).remove<Sleeping>();
        }
    });
}

void position_to_transform(Res<PhysicsTransformConfig> config,
                           Query<Mut<BodyLink>, Ref<Position>, Ref<Rotation>, Mut<Transform>, const ChildOf*> bodies,
                           Query<const GlobalTransform&, Without<BodyLink>> parents) {
    if (!config->body_to_transform) return;
    bodies.each([&](Mut<BodyLink> link, Ref<Position> p, Ref<Rotation> r, Mut<Transform> t, const ChildOf* parent) {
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
    });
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
        next.translation = glm::mix(s->previous_position, s->current_position, alpha);
        next.rotation = glm::slerp(s->previous_rotation, s->current_rotation, alpha);
        if (!same_pose(next, *t)) t.write() = next;
        s.write().written = next;
    });
}

}  // namespace

void PhysicsPlugin::build(App& app) const {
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
        .add_systems(schedule,
                     systems<sync_gravity, remove_stale_bodies, retry_refused_bodies, create_bodies, push_settings>().chain().in_set(
                         PhysicsPrepare))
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
