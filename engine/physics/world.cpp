// The physics world: Bullet bodies keyed by their entities, and the step. Its pair cache,
// narrow phase, islands, joints, contacts and queries live in the files beside this one.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "body_state.h"
#include "engine/log.h"
#include "world_internal.h"

namespace eng {

namespace {

glm::vec3 axis_factor(std::uint8_t bits, std::uint8_t x, std::uint8_t y, std::uint8_t z) {
    return glm::vec3((bits & x) ? 0.0f : 1.0f, (bits & y) ? 0.0f : 1.0f, (bits & z) ? 0.0f : 1.0f);
}

// Only a dynamic body takes forces and impulses, and only finite ones.
bool usable(const Body* b, glm::vec3 v, const char* what) {
    if (!b || b->kind != RigidBody::Dynamic) return false;
    if (!finite(v)) {
        log_warn("[physics] entity {} was given a non-finite {}: refused", b->owner, what);
        return false;
    }
    return true;
}

}  // namespace

PhysicsWorld::Impl::Impl() {
    // Room for a town's awake bodies and more, so that noting them takes no memory in play.
    constexpr std::size_t kStirredRoom = 1024;
    stirred_now.reserve(kStirredRoom);
    stirred_before.reserve(kStirredRoom);
    changed_movers.reserve(kStirredRoom);
    spare_pairs.reserve(kSparePairListsKept);
    for (std::size_t i = 0; i < kSparePairLists; ++i) spare_pairs.emplace_back().reserve(kPairRoom);
    install_callbacks();
    box_field.install(config, dispatcher);
    // Bullet tidies a hundredth of the resting set's tree every substep after any body comes to
    // rest; with a town's thousands of static bodies in it that cost more than the rest of the
    // broadphase. One leaf a substep keeps tidying it.
    broadphase.m_fupdates = 0;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&static_pairs);
    world.setGravity(to_bt(gravity));
    // Contact points are gathered after every substep; Bullet's own sleeping is kept.
    world.getSolverInfo().m_numIterations = 8;
    // Sleeping and static bodies keep their boxes (Bullet's cover a body's next substep, so
    // one that falls asleep is inside its own); whatever moves one of them makes it again.
    world.setForceUpdateAllAabbs(false);
    dispatcher.moving = &world.moving;
    dispatcher.fixed_epoch = &fixed_epoch;
    world.islands->pairs = &pairs;
}

PhysicsWorld::Impl::~Impl() {
    for (Joint& j : joints)
        if (j.alive) world.removeConstraint(j.constraint.get());
    for (auto& b : bodies)
        if (b && b->in_world) world.removeRigidBody(b->rb.get());
}

void PhysicsWorld::Impl::leave_world(Body& b) {
    stir(b);
    ++sleep_changes;
    touch_mover(b);
    if (!b.in_world) return;
    fixed_changed(b);
    world.removeRigidBody(b.rb.get());
    b.in_world = false;
}

void PhysicsWorld::Impl::enter_world(Body& b) {
    stir(b);
    ++sleep_changes;
    touch_mover(b);
    if (b.in_world || b.disabled) return;
    // Room for the pairs a moving body meets as it goes, taken as it comes and not in play.
    if (b.kind != RigidBody::Static && b.pairs.capacity() < kPairRoom) {
        if (!spare_pairs.empty()) {
            b.pairs = std::move(spare_pairs.back());
            spare_pairs.pop_back();
        }
        b.pairs.reserve(kPairRoom);
    }
    world.addRigidBody(b.rb.get(), static_cast<int>(b.layers.memberships), static_cast<int>(b.layers.filters));
    b.in_world = true;
    fixed_changed(b);
    apply_gravity(b);
}

void PhysicsWorld::Impl::refresh_movers() {
    if (!movers_stale && !moving_stale) return;
    world.moving.clear();
    // Past this many changed slots (a town's bodies made at once) every body is walked instead.
    const std::size_t most_changed = 64 + movers.size() / 2;
    if (movers_stale && (movers_walk || changed_movers.size() > most_changed)) {
        movers.clear();
        for (auto& slot : bodies) {
            Body* b = slot.get();
            if (!b) continue;
            b->listed = b->alive && b->kind != RigidBody::Static;
            if (b->listed) movers.push_back(b);
        }
    } else if (movers_stale) {
        // A slot keeps its body's place however often it is given again: each changed one is
        // found by its slot, and put in or taken out where it stands in slot order.
        std::sort(changed_movers.begin(), changed_movers.end());
        changed_movers.erase(std::unique(changed_movers.begin(), changed_movers.end()), changed_movers.end());
        for (std::uint32_t slot : changed_movers) {
            Body* b = bodies[slot].get();
            if (!b) continue;
            const bool wanted = b->alive && b->kind != RigidBody::Static;
            const auto at = std::lower_bound(movers.begin(), movers.end(), slot,
                                             [](const Body* m, std::uint32_t s) { return m->slot < s; });
            const bool there = at != movers.end() && (*at)->slot == slot;
            if (wanted && !there) movers.insert(at, b);
            if (!wanted && there) movers.erase(at);
            b->listed = wanted;
        }
    }
    assert(listed_all());
    changed_movers.clear();
    movers_walk = false;
    for (Body* b : movers)
        if (b->in_world) world.moving.push_back(b->rb.get());
    ++world.moving_version;
    movers_stale = moving_stale = false;
}

bool PhysicsWorld::Impl::listed_all() const {
    std::size_t at = 0;
    for (const auto& slot : bodies) {
        const Body* b = slot.get();
        if (!b || !b->alive || b->kind == RigidBody::Static) continue;
        if (at >= movers.size() || movers[at] != b || !b->listed) return false;
        ++at;
    }
    return at == movers.size();
}

void PhysicsWorld::Impl::rebuild(Body& b, const btTransform& origin) {
    stir(b);
    ++sleep_changes;
    const bool was_in = b.in_world;
    leave_world(b);
    // The old shapes live until the new ones are made, so the box cache still holds their sizes.
    physics_detail::instantiate_into(spare_shape, b.collider, b.scale, box_shapes);
    std::swap(b.shape, spare_shape);
    physics_detail::clear_keeping_room(spare_shape);
    MassProperties unit = b.shape.unit_mass;
    MassProperties mp;
    mp.mass = b.mass_override.value_or(unit.mass * b.density);
    if (!(mp.mass > 0.0f) || !finite(mp.mass)) mp.mass = 1.0f;
    const float per_unit = unit.mass > 0.0f ? mp.mass / unit.mass : 0.0f;
    mp.inertia = unit.mass > 0.0f ? unit.inertia * per_unit : glm::vec3(mp.mass);
    mp.center_of_mass = b.com_override.value_or(unit.center_of_mass);
    mp.inverse_mass = b.kind == RigidBody::Dynamic ? 1.0f / mp.mass : 0.0f;
    b.mass = mp;

    btCollisionShape* shape = b.shape.root;
    b.offset_shape.reset();
    if (mp.center_of_mass != glm::vec3(0.0f)) {
        const btTransform back(btQuaternion::getIdentity(), to_bt(-mp.center_of_mass));
        // A small compound's parts are moved back themselves: a compound holding a compound
        // costs Bullet a second walk over its parts against everything the body touches.
        constexpr int kMostPartsMovedBack = 8;
        auto* parts = shape->isCompound() ? static_cast<btCompoundShape*>(shape) : nullptr;
        if (parts && parts->getNumChildShapes() <= kMostPartsMovedBack) {
            b.offset_shape = std::make_unique<btCompoundShape>(false, parts->getNumChildShapes());
            for (int i = 0; i < parts->getNumChildShapes(); ++i)
                b.offset_shape->addChildShape(back * parts->getChildTransform(i), parts->getChildShape(i));
        } else {
            b.offset_shape = std::make_unique<btCompoundShape>(false, 1);
            b.offset_shape->addChildShape(back, shape);
        }
        shape = b.offset_shape.get();
    }
    b.rb->setCollisionShape(shape);

    int flags = b.rb->getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    if (b.kind == RigidBody::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (b.kind == RigidBody::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.sensor) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (b.shape.edge_fixups || b.shape.boxes) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    b.rb->setCollisionFlags(flags);
    // Islands are numbered over the moving bodies only: one made static leaves its last island.
    if (b.kind == RigidBody::Static) {
        b.rb->setIslandTag(-1);
        b.rb->setCompanionId(-2);
    }

    if (b.kind == RigidBody::Dynamic) {
        b.rb->setMassProps(mp.mass, to_bt(mp.inertia));
        if (b.rb->getActivationState() == DISABLE_DEACTIVATION) b.rb->forceActivationState(ACTIVE_TAG);
    } else {
        b.rb->setMassProps(0.0f, btVector3(0, 0, 0));
        // A static body sleeps for good, as Bullet puts it to sleep entering the world; one that
        // was kinematic would otherwise keep the state that never sleeps.
        b.rb->forceActivationState(b.kind == RigidBody::Kinematic ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    }
    b.rb->updateInertiaTensor();
    apply_factors(b);
    apply_ccd(b);
    b.rb->setWorldTransform(origin * b.com_offset());
    b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
    b.last_good = b.rb->getWorldTransform();
    for (std::uint32_t j : b.joints) refresh_joint(joints[j]);
    if (was_in || !b.disabled) enter_world(b);
}

void PhysicsWorld::Impl::apply_factors(Body& b) {
    using L = LockedAxes;
    b.rb->setLinearFactor(to_bt(axis_factor(b.locked.bits, L::TranslationX, L::TranslationY, L::TranslationZ)));
    b.rb->setAngularFactor(to_bt(axis_factor(b.locked.bits, L::RotationX, L::RotationY, L::RotationZ)));
}

void PhysicsWorld::Impl::apply_ccd(Body& b) {
    b.rb->setCcdMotionThreshold(0.0f);
    if (!b.ccd || b.kind != RigidBody::Dynamic) {
        b.rb->setCcdSweptSphereRadius(0.0f);
        return;
    }
    b.rb->setCcdSweptSphereRadius(swept_sphere_radius(*b.shape.root, b.mass.center_of_mass));
}

bool PhysicsWorld::Impl::set_velocity(BodyId id, void (btRigidBody::*set)(const btVector3&), glm::vec3 v, const char* what) {
    Body* b = get(id);
    if (!b) return false;
    if (!finite(v)) {
        log_warn("[physics] entity {} was given a non-finite {} velocity: refused, it keeps its last good state",
                 b->owner, what);
        return false;
    }
    if (b->kind == RigidBody::Static) return true;
    stir(*b);
    (b->rb.get()->*set)(to_bt(v));
    if (v != glm::vec3(0.0f)) wake(*b);
    return true;
}

void PhysicsWorld::Impl::add_up(BodyId id, glm::vec3 Body::*sum, glm::vec3 v, const char* what) {
    Body* b = get(id);
    if (!usable(b, v, what)) return;
    b->*sum += v;
    b->has_forces = true;
    wake(*b);
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;
PhysicsWorld::PhysicsWorld(PhysicsWorld&&) noexcept = default;
PhysicsWorld& PhysicsWorld::operator=(PhysicsWorld&&) noexcept = default;

void PhysicsWorld::set_gravity(glm::vec3 g) {
    if (!finite(g)) {
        log_warn("[physics] a non-finite gravity was refused");
        return;
    }
    impl_->gravity = g;
    impl_->world.setGravity(to_bt(g));
    for (auto& b : impl_->bodies)
        if (b && b->alive) {
            impl_->apply_gravity(*b);
            impl_->wake(*b);
        }
}

glm::vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

BodyId PhysicsWorld::add_body(Entity owner, const BodyDesc& d) {
    Impl& w = *impl_;
    if (!d.collider.is_valid() || !finite(d.scale) || d.scale.x == 0.0f || d.scale.y == 0.0f || d.scale.z == 0.0f) {
        log_warn("[physics] entity {} has a collider with a size that is not finite and positive: no body", owner);
        return {};
    }
    if (!finite(d.position) || !finite(d.rotation) || !finite(d.linear_velocity) || !finite(d.angular_velocity)) {
        log_warn("[physics] entity {} has a non-finite position, rotation or velocity: no body", owner);
        return {};
    }
    if (const auto was = w.by_owner.find(owner)) remove_body(BodyId{*was, w.bodies[*was]->generation});

    std::uint32_t slot;
    if (!w.free_bodies.empty()) {
        slot = w.free_bodies.back();
        w.free_bodies.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.bodies.size());
        w.bodies.push_back(std::make_unique<Body>());
    }
    Body& b = *w.bodies[slot];
    const std::uint32_t gen = b.generation + 1;
    {
        // A slot given again keeps its lists' room, emptied.
        std::vector<Entity> owners = std::move(b.part_owners);
        std::vector<std::pair<glm::vec3, glm::vec3>> forces = std::move(b.point_forces);
        std::vector<std::uint32_t> joints = std::move(b.joints), pairs = std::move(b.pairs);
        physics_detail::ShapeInstance shape = std::move(b.shape);
        std::unique_ptr<btRigidBody> rb = std::move(b.rb);
        b = Body{};
        b.rb = std::move(rb);
        owners.clear();
        forces.clear();
        joints.clear();
        pairs.clear();
        const bool spare = w.spare_pairs.size() < Impl::kSparePairListsKept;
        if (d.kind == RigidBody::Static && pairs.capacity() >= kPairRoom && spare) w.spare_pairs.push_back(std::move(pairs));
        physics_detail::clear_keeping_room(shape);
        b.part_owners = std::move(owners);
        b.point_forces = std::move(forces);
        b.joints = std::move(joints);
        b.pairs = std::move(pairs);
        b.shape = std::move(shape);
    }
    b.generation = gen;
    b.slot = slot;
    b.alive = true;
    b.owner = owner;
    b.kind = d.kind;
    b.collider = d.collider;
    b.part_owners = d.part_owners;
    b.scale = d.scale;
    b.density = d.density;
    b.mass_override = d.mass;
    b.com_override = d.center_of_mass;
    b.friction = d.friction;
    b.restitution = d.restitution;
    b.gravity_scale = d.gravity_scale;
    b.locked = d.locked_axes;
    b.linear_damping = d.linear_damping;
    b.angular_damping = d.angular_damping;
    b.layers = d.layers;
    b.sensor = d.sensor;
    b.ccd = d.swept_ccd;
    b.disabled = d.disabled;
    b.skip_static = d.skip_static_pairs;

    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
    if (b.rb) {
        // The slot's last Bullet body, out of the world since it went: the new one is made in its place.
        b.rb->~btRigidBody();
        new (b.rb.get()) btRigidBody(info);
    } else {
        b.rb = std::make_unique<btRigidBody>(info);
    }
    b.rb->setUserPointer(&b);
    b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.rb->setFriction(d.friction.coefficient);
    b.rb->setRestitution(d.restitution.coefficient);
    b.rb->setDamping(0.0f, 0.0f);
    w.by_owner.set(owner, slot);
    w.rebuild(b, btTransform(to_bt(glm::normalize(d.rotation)), to_bt(d.position)));
    if (b.kind != RigidBody::Static) {
        b.rb->setLinearVelocity(to_bt(d.linear_velocity));
        b.rb->setAngularVelocity(to_bt(d.angular_velocity));
    }
    if (d.sleeping && b.kind == RigidBody::Dynamic) b.rb->setActivationState(ISLAND_SLEEPING);
    b.was_asleep = b.kind == RigidBody::Dynamic && b.rb->getActivationState() == ISLAND_SLEEPING;
    ++w.sleep_changes;
    return BodyId{slot, gen};
}

void PhysicsWorld::remove_body(BodyId id) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return;
    for (std::uint32_t j : std::vector<std::uint32_t>(b->joints)) remove_joint(JointId{j, w.joints[j].generation});
    w.stir(*b);
    ++w.sleep_changes;
    w.leave_world(*b);
    w.by_owner.erase(b->owner);
    b->offset_shape.reset();  // the Bullet body stays for the slot's next one (add_body)
    physics_detail::clear_keeping_room(b->shape);
    b->collider = physics_detail::unset_collider();
    b->alive = false;
    w.free_bodies.push_back(id.index);
}

bool PhysicsWorld::contains(BodyId id) const { return impl_->get(id) != nullptr; }

BodyId PhysicsWorld::find(Entity owner) const {
    const auto slot = impl_->by_owner.find(owner);
    if (!slot) return {};
    return BodyId{*slot, impl_->bodies[*slot]->generation};
}

std::size_t PhysicsWorld::body_count() const { return impl_->by_owner.size(); }

std::vector<Entity> PhysicsWorld::body_owners() const {
    std::vector<Entity> out;
    out.reserve(impl_->by_owner.size());
    for (const auto& b : impl_->bodies)
        if (b->alive) out.push_back(b->owner);
    return out;
}

bool PhysicsWorld::set_position(BodyId id, glm::vec3 p) {
    Body* b = impl_->get(id);
    if (!b) return false;
    if (!finite(p)) {
        log_warn("[physics] entity {} was given a non-finite position: refused, it keeps its last good state", b->owner);
        return false;
    }
    btTransform origin = b->origin_transform();
    origin.setOrigin(to_bt(p));
    b->rb->setWorldTransform(origin * b->com_offset());
    // A teleport: a kinematic body takes no velocity from the jump.
    b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
    b->last_good = b->rb->getWorldTransform();
    if (b->in_world) impl_->world.updateSingleAabb(b->rb.get());
    impl_->fixed_changed(*b);
    impl_->wake(*b);
    return true;
}

bool PhysicsWorld::set_rotation(BodyId id, glm::quat q) {
    Body* b = impl_->get(id);
    if (!b) return false;
    if (!finite(q) || glm::dot(q, q) < 1e-12f) {
        log_warn("[physics] entity {} was given a non-finite rotation: refused, it keeps its last good state", b->owner);
        return false;
    }
    btTransform origin = b->origin_transform();
    origin.setRotation(to_bt(glm::normalize(q)));
    b->rb->setWorldTransform(origin * b->com_offset());
    // A teleport: a kinematic body takes no velocity from the jump.
    b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
    b->last_good = b->rb->getWorldTransform();
    if (b->in_world) impl_->world.updateSingleAabb(b->rb.get());
    impl_->fixed_changed(*b);
    impl_->wake(*b);
    return true;
}

bool PhysicsWorld::set_linear_velocity(BodyId id, glm::vec3 v) {
    return impl_->set_velocity(id, &btRigidBody::setLinearVelocity, v, "linear");
}

bool PhysicsWorld::set_angular_velocity(BodyId id, glm::vec3 v) {
    return impl_->set_velocity(id, &btRigidBody::setAngularVelocity, v, "angular");
}

bool PhysicsWorld::set_collider(BodyId id, const Collider& c, glm::vec3 scale, std::vector<Entity> part_owners) {
    Body* b = impl_->get(id);
    if (!b) return false;
    if (!c.is_valid() || !finite(scale) || scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) {
        log_warn("[physics] entity {} was given a collider with a size that is not finite and positive: refused",
                 b->owner);
        return false;
    }
    const btVector3 v = b->rb->getLinearVelocity(), av = b->rb->getAngularVelocity();
    b->collider = c;
    b->part_owners = std::move(part_owners);
    b->scale = scale;
    impl_->rebuild(*b, b->origin_transform());
    if (b->kind != RigidBody::Static) {
        b->rb->setLinearVelocity(v);
        b->rb->setAngularVelocity(av);
    }
    impl_->wake(*b);
    return true;
}

void PhysicsWorld::set_kind(BodyId id, RigidBody kind) {
    Body* b = impl_->get(id);
    if (!b || b->kind == kind) return;
    impl_->fixed_changed(*b);  // static before; one made static counts as it enters again
    b->kind = kind;
    impl_->rebuild(*b, b->origin_transform());
    if (kind == RigidBody::Static) {
        // Steps spend forces only on bodies that move.
        b->force = b->torque = b->linear_accel = b->angular_accel = glm::vec3(0.0f);
        b->point_forces.clear();
        b->has_forces = false;
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    impl_->wake(*b);
}

void PhysicsWorld::set_mass(BodyId id, std::optional<float> mass, std::optional<glm::vec3> com, float density) {
    Body* b = impl_->get(id);
    if (!b) return;
    if ((mass && !(finite(*mass) && *mass > 0.0f)) || (com && !finite(*com)) || !(finite(density) && density > 0.0f)) {
        log_warn("[physics] entity {} was given a mass, centre of mass or density that is not usable: refused",
                 b->owner);
        return;
    }
    b->mass_override = mass;
    b->com_override = com;
    b->density = density;
    const btVector3 v = b->rb->getLinearVelocity(), av = b->rb->getAngularVelocity();
    impl_->rebuild(*b, b->origin_transform());
    b->rb->setLinearVelocity(v);
    b->rb->setAngularVelocity(av);
}

void PhysicsWorld::set_friction(BodyId id, Friction f) {
    if (Body* b = impl_->get(id)) {
        b->friction = f;
        b->rb->setFriction(f.coefficient);
    }
}

void PhysicsWorld::set_restitution(BodyId id, Restitution r) {
    if (Body* b = impl_->get(id)) {
        b->restitution = r;
        b->rb->setRestitution(r.coefficient);
    }
}

void PhysicsWorld::set_gravity_scale(BodyId id, float s) {
    Body* b = impl_->get(id);
    if (!b || !finite(s)) return;
    b->gravity_scale = s;
    impl_->apply_gravity(*b);
    impl_->wake(*b);
}

void PhysicsWorld::set_locked_axes(BodyId id, LockedAxes axes) {
    Body* b = impl_->get(id);
    if (!b || b->locked == axes) return;
    b->locked = axes;
    impl_->apply_factors(*b);
    impl_->wake(*b);
}

void PhysicsWorld::set_damping(BodyId id, float linear, float angular) {
    Body* b = impl_->get(id);
    if (!b || !finite(linear) || !finite(angular)) return;
    b->linear_damping = std::max(0.0f, linear);
    b->angular_damping = std::max(0.0f, angular);
}

void PhysicsWorld::set_layers(BodyId id, CollisionLayers layers) {
    Body* b = impl_->get(id);
    if (!b) return;
    b->layers = layers;
    if (b->in_world) {
        // Re-entering the broadphase drops pairs the new masks no longer allow.
        impl_->leave_world(*b);
        impl_->enter_world(*b);
    }
}

void PhysicsWorld::set_skip_static_pairs(BodyId id, bool skip) {
    Body* b = impl_->get(id);
    if (!b || b->skip_static == skip) return;
    b->skip_static = skip;
    if (b->in_world) {
        // Pairs are filtered only when made: re-entering drops the static ones or makes them again.
        impl_->leave_world(*b);
        impl_->enter_world(*b);
    }
}

void PhysicsWorld::set_box_padding(BodyId id, float metres) {
    if (Body* b = impl_->get(id); b && finite(metres)) b->box_padding = std::max(metres, 0.0f);
}

float PhysicsWorld::box_padding(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->box_padding : 0.0f;
}

std::optional<std::pair<glm::vec3, glm::vec3>> PhysicsWorld::broadphase_box(BodyId id) const {
    const Body* b = impl_->get(id);
    if (!b || !b->in_world) return std::nullopt;
    const auto* proxy = static_cast<const btDbvtProxy*>(b->rb->getBroadphaseHandle());
    if (!proxy || !proxy->leaf) return std::nullopt;
    return std::pair(to_glm(proxy->leaf->volume.Mins()), to_glm(proxy->leaf->volume.Maxs()));
}

bool PhysicsWorld::is_disabled(BodyId id) const {
    const Body* b = impl_->get(id);
    return b && b->disabled;
}

void PhysicsWorld::moving_bodies(std::vector<MovingBody>& out) const {
    out.clear();
    impl_->refresh_movers();
    for (const Body* b : impl_->movers) {
        if (!b->in_world || b->sensor || b->skip_static || !b->rb->isActive()) continue;
        const btBroadphaseProxy* proxy = b->rb->getBroadphaseHandle();
        if (!proxy) continue;
        out.push_back(MovingBody{b->owner, to_glm(proxy->m_aabbMin), to_glm(proxy->m_aabbMax),
                                 to_glm(b->rb->getLinearVelocity())});
    }
}

bool PhysicsWorld::skips_static_pairs(BodyId id) const {
    const Body* b = impl_->get(id);
    return b && b->skip_static;
}

void PhysicsWorld::set_sensor(BodyId id, bool sensor) {
    Body* b = impl_->get(id);
    if (!b || b->sensor == sensor) return;
    impl_->fixed_changed(*b);
    b->sensor = sensor;
    int flags = b->rb->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (sensor) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b->rb->setCollisionFlags(flags);
}

void PhysicsWorld::set_swept_ccd(BodyId id, std::optional<SweptCcd> ccd) {
    if (Body* b = impl_->get(id)) {
        b->ccd = ccd;
        impl_->apply_ccd(*b);
    }
}

void PhysicsWorld::set_disabled(BodyId id, bool disabled) {
    Body* b = impl_->get(id);
    if (!b || b->disabled == disabled) return;
    b->disabled = disabled;
    // A listed body stays a mover: only the movers in the world need making again.
    const bool listed = b->listed && !impl_->movers_stale;
    if (disabled) {
        impl_->leave_world(*b);
    } else {
        impl_->enter_world(*b);
        impl_->wake(*b);
    }
    if (listed) {
        impl_->movers_stale = false;
        impl_->moving_stale = true;
        impl_->changed_movers.clear();  // the one slot just noted, which stays listed
    }
}

void PhysicsWorld::set_sleeping(BodyId id, bool sleeping) {
    Body* b = impl_->get(id);
    if (!b) return;
    impl_->stir(*b);  // a static body's marker is taken off again after the step
    ++impl_->sleep_changes;
    if (b->kind != RigidBody::Dynamic) return;
    if (sleeping) {
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
        b->rb->setActivationState(ISLAND_SLEEPING);
    } else {
        b->rb->activate(true);
    }
}

StirredBodies stirred_bodies(const PhysicsWorld& world) {
    const PhysicsWorld::Impl& w = impl_of(world);
    return StirredBodies{w.stirred_before, w.stirred_now, w.serial, w.steps_done};
}

std::pair<std::uint64_t, std::uint64_t> sleep_changes(const PhysicsWorld& world) {
    const PhysicsWorld::Impl& w = impl_of(world);
    return {w.serial, w.sleep_changes};
}

BodyState body_state(const PhysicsWorld& world, BodyId id) {
    const Body* b = impl_of(world).get(id);
    if (!b) return BodyState{};
    const btTransform origin = b->origin_transform();
    return BodyState{to_glm(origin.getOrigin()), to_glm(origin.getRotation()), to_glm(b->rb->getLinearVelocity()),
                     to_glm(b->rb->getAngularVelocity())};
}

glm::vec3 PhysicsWorld::position(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? to_glm(b->origin_transform().getOrigin()) : glm::vec3(0.0f);
}

glm::quat PhysicsWorld::rotation(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? to_glm(b->origin_transform().getRotation()) : glm::quat(1, 0, 0, 0);
}

glm::vec3 PhysicsWorld::linear_velocity(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? to_glm(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}

glm::vec3 PhysicsWorld::angular_velocity(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? to_glm(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

MassProperties PhysicsWorld::mass_properties(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->mass : MassProperties{};
}

bool PhysicsWorld::is_sleeping(BodyId id) const {
    const Body* b = impl_->get(id);
    return b && b->kind == RigidBody::Dynamic && b->rb->getActivationState() == ISLAND_SLEEPING;
}

Entity PhysicsWorld::owner(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->owner : Entity{};
}

void PhysicsWorld::apply_force(BodyId id, glm::vec3 force) { impl_->add_up(id, &Body::force, force, "force"); }

void PhysicsWorld::apply_force_at_point(BodyId id, glm::vec3 force, glm::vec3 point) {
    Body* b = impl_->get(id);
    if (!usable(b, force, "force") || !usable(b, point, "force point")) return;
    b->point_forces.emplace_back(force, point);
    b->has_forces = true;
    impl_->wake(*b);
}

void PhysicsWorld::apply_torque(BodyId id, glm::vec3 torque) { impl_->add_up(id, &Body::torque, torque, "torque"); }

void PhysicsWorld::apply_linear_acceleration(BodyId id, glm::vec3 a) {
    impl_->add_up(id, &Body::linear_accel, a, "acceleration");
}

void PhysicsWorld::apply_angular_acceleration(BodyId id, glm::vec3 a) {
    impl_->add_up(id, &Body::angular_accel, a, "angular acceleration");
}

void PhysicsWorld::apply_impulse(BodyId id, glm::vec3 impulse) {
    Body* b = impl_->get(id);
    if (!usable(b, impulse, "impulse")) return;
    b->rb->applyCentralImpulse(to_bt(impulse));
    impl_->wake(*b);
}

void PhysicsWorld::apply_impulse_at_point(BodyId id, glm::vec3 impulse, glm::vec3 point) {
    Body* b = impl_->get(id);
    if (!usable(b, impulse, "impulse") || !usable(b, point, "impulse point")) return;
    b->rb->applyImpulse(to_bt(impulse), to_bt(point) - b->rb->getCenterOfMassPosition());
    impl_->wake(*b);
}

void PhysicsWorld::apply_angular_impulse(BodyId id, glm::vec3 impulse) {
    Body* b = impl_->get(id);
    if (!usable(b, impulse, "angular impulse")) return;
    b->rb->applyTorqueImpulse(to_bt(impulse));
    impl_->wake(*b);
}

namespace {
void remember_motion(Body& b) {
    const btRigidBody& rb = *b.rb;
    b.pre_linear = to_glm(rb.getLinearVelocity());
    b.pre_angular = to_glm(rb.getAngularVelocity());
    b.pre_centre = to_glm(rb.getCenterOfMassPosition());
}
}  // namespace

void PhysicsWorld::step(float dt, int substeps) {
    Impl& w = *impl_;
    if (!(dt > 0.0f) || !finite(dt)) return;
    const int n = std::max(1, substeps);
    const float h = dt / float(n);
    w.begin_contacts();
    w.refresh_movers();
    const std::size_t movers = w.movers.size();
    const auto ask_ahead = [&](std::size_t i) {
        using physics_detail::kAhead;
        if (i + kAhead < movers) {
            const Body* b = w.movers[i + kAhead];
            __builtin_prefetch(&b->rb);
            __builtin_prefetch(&b->in_world);
            __builtin_prefetch(&b->pre_linear);
        }
        if (i + kAhead / 2 < movers) {
            const btRigidBody* rb = w.movers[i + kAhead / 2]->rb.get();
            physics_detail::prefetch_state(rb);
            __builtin_prefetch(&rb->getLinearVelocity());
        }
    };
    for (int s = 0; s < n; ++s) {
        bool moving = false;
        int compounds_to_sweep = 0;
        for (std::size_t i = 0; i < movers; ++i) {
            ask_ahead(i);
            Body* b = w.movers[i];
            if (!b->in_world) continue;
            btRigidBody& rb = *b->rb;
            // Whatever the substep may move or put to sleep is awake as it starts, or is woken in
            // it and still awake as the step ends.
            if (b->kind == RigidBody::Kinematic || rb.isActive()) w.stir(*b);
            if (b->kind == RigidBody::Kinematic) {
                // Moved by its velocity; Bullet derives the contact velocity from the move.
                btTransform next;
                btTransformUtil::integrateTransform(rb.getWorldTransform(), rb.getLinearVelocity(), rb.getAngularVelocity(),
                                                    h, next);
                rb.setWorldTransform(next);
                moving = true;
                remember_motion(*b);
                continue;
            }
            if (b->kind != RigidBody::Dynamic) continue;
            if (!rb.isActive()) {
                remember_motion(*b);
                continue;
            }
            moving = true;
            if (b->ccd) {
                rb.setCcdMotionThreshold(ccd_motion_threshold(*b->ccd, rb.getAngularVelocity().length(), h));
                if (!rb.getCollisionShape()->isConvex()) ++compounds_to_sweep;
            }
            // Bullet scales impulses by the lock factors but integrates whatever velocity the
            // body already has: a body given a spin and then locked would go on turning.
            if (b->locked.bits != 0) {
                rb.setLinearVelocity(rb.getLinearVelocity() * rb.getLinearFactor());
                rb.setAngularVelocity(rb.getAngularVelocity() * rb.getAngularFactor());
            }
            if (b->has_forces) {
                rb.applyCentralForce(to_bt(b->force));
                rb.applyTorque(to_bt(b->torque));
                for (const auto& [f, p] : b->point_forces) rb.applyForce(to_bt(f), to_bt(p) - rb.getCenterOfMassPosition());
                const btVector3 lf = rb.getLinearFactor(), af = rb.getAngularFactor();
                rb.setLinearVelocity(rb.getLinearVelocity() + to_bt(b->linear_accel) * h * lf);
                rb.setAngularVelocity(rb.getAngularVelocity() + to_bt(b->angular_accel) * h * af);
            }
            if (b->linear_damping > 0.0f) rb.setLinearVelocity(rb.getLinearVelocity() / (1.0f + h * b->linear_damping));
            if (b->angular_damping > 0.0f)
                rb.setAngularVelocity(rb.getAngularVelocity() / (1.0f + h * b->angular_damping));
            remember_motion(*b);
        }
        w.world.compounds_to_sweep = compounds_to_sweep;
        w.world.stepSimulation(h, 0, h);
        if (w.fixed_settling > 0 && --w.fixed_settling == 0) w.fixed_settled();
        // With nothing awake nothing could wake either: every pair is as it was.
        if (moving || s + 1 == n) w.gather_contacts(s, n);
    }
    for (Body* b : w.movers) {
        if (b->in_world && b->rb->isActive()) w.stir(*b);
        const bool asleep = b->kind == RigidBody::Dynamic && b->rb->getActivationState() == ISLAND_SLEEPING;
        if (asleep != b->was_asleep) {
            b->was_asleep = asleep;
            ++w.sleep_changes;
        }
        if (b->has_forces) {
            b->force = b->torque = b->linear_accel = b->angular_accel = glm::vec3(0.0f);
            b->point_forces.clear();
            b->has_forces = false;
        }
        const btTransform& t = b->rb->getWorldTransform();
        const bool ok = finite(to_glm(t.getOrigin())) && finite(to_glm(t.getRotation())) &&
                        finite(to_glm(b->rb->getLinearVelocity())) && finite(to_glm(b->rb->getAngularVelocity()));
        if (ok) {
            b->last_good = t;
            continue;
        }
        log_warn("[physics] entity {} left the step with a non-finite state: it is put back where it last was",
                 b->owner);
        b->rb->setWorldTransform(b->last_good);
        b->rb->setInterpolationWorldTransform(b->last_good);
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    w.finish_contacts();
    // A new round: what the step and the setters before it stirred is kept through the next one.
    std::swap(w.stirred_before, w.stirred_now);
    w.stirred_now.clear();
    ++w.steps_done;
}

}  // namespace eng
