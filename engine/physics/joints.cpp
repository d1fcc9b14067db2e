// Distance joints: their rows in Bullet's solver and the world's calls that make and read them.
#include <algorithm>

#include "engine/log.h"
#include "world_internal.h"

namespace eng {

namespace physics_detail {

float DistanceConstraint::length() const {
    return (m_rbB.getCenterOfMassTransform() * pivot_b_ - m_rbA.getCenterOfMassTransform() * pivot_a_).length();
}

void DistanceConstraint::getInfo1(btConstraintInfo1* info) {
    const float len = length();
    const bool active = len > max_ || len < min_ || min_ == max_;
    info->m_numConstraintRows = active ? 1 : 0;
    info->nub = active ? 5 : 6;
}

void DistanceConstraint::getInfo2(btConstraintInfo2* info) {
    const btVector3 ra = m_rbA.getCenterOfMassTransform().getBasis() * pivot_a_;
    const btVector3 rb = m_rbB.getCenterOfMassTransform().getBasis() * pivot_b_;
    const btVector3 pa = m_rbA.getCenterOfMassPosition() + ra;
    const btVector3 pb = m_rbB.getCenterOfMassPosition() + rb;
    btVector3 d = pb - pa;
    const float len = d.length();
    const btVector3 n = len > 1e-6f ? d / len : btVector3(0, 1, 0);
    // J·v is the rate at which the anchors close in.
    const btVector3 ang_a = ra.cross(n);
    const btVector3 ang_b = rb.cross(n);
    for (int k = 0; k < 3; ++k) {
        info->m_J1linearAxis[k] = n[k];
        info->m_J1angularAxis[k] = ang_a[k];
        info->m_J2linearAxis[k] = -n[k];
        info->m_J2angularAxis[k] = -ang_b[k];
    }
    float error = 0.0f;
    if (len > max_) {
        error = len - max_;
        info->m_lowerLimit[0] = 0.0f;
        info->m_upperLimit[0] = SIMD_INFINITY;
    } else if (len < min_) {
        error = len - min_;
        info->m_lowerLimit[0] = -SIMD_INFINITY;
        info->m_upperLimit[0] = 0.0f;
    } else {
        error = len - min_;
        info->m_lowerLimit[0] = -SIMD_INFINITY;
        info->m_upperLimit[0] = SIMD_INFINITY;
    }
    info->m_constraintError[0] = info->fps * info->erp * error;
    // Compliance softens the row: the solver gives way in proportion to the impulse.
    if (compliance_ > 0.0f) info->cfm[0] = compliance_ * info->fps * info->fps;
}

}  // namespace physics_detail

void PhysicsWorld::Impl::refresh_joint(Joint& j) {
    const Body& a = *bodies[j.a];
    const Body& b = *bodies[j.b];
    j.constraint->set_pivots(to_bt(j.local_a - a.mass.center_of_mass), to_bt(j.local_b - b.mass.center_of_mass));
}

JointId PhysicsWorld::add_distance_joint(const DistanceJointDesc& d) {
    Impl& w = *impl_;
    const BodyId ia = find(d.first), ib = find(d.second);
    Body* a = w.get(ia);
    Body* b = w.get(ib);
    if (!a || !b || a == b) {
        log_warn("[physics] a distance joint between {} and {} needs two different bodies", d.first,
                 d.second);
        return {};
    }
    const float rest = d.rest_length;
    const float lo = d.min_length.value_or(rest), hi = d.max_length.value_or(rest);
    if (!finite(d.local_anchor_first) || !finite(d.local_anchor_second) || !finite(rest) || !finite(lo) || !finite(hi) ||
        lo < 0.0f || hi < lo || !finite(d.compliance) || d.compliance < 0.0f) {
        log_warn("[physics] a distance joint between {} and {} has lengths or anchors that are not usable",
                 d.first, d.second);
        return {};
    }
    std::uint32_t slot;
    if (!w.free_joints.empty()) {
        slot = w.free_joints.back();
        w.free_joints.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.joints.size());
        w.joints.emplace_back();
    }
    Joint& j = w.joints[slot];
    j.generation += 1;
    j.alive = true;
    j.a = ia.index;
    j.b = ib.index;
    j.local_a = d.local_anchor_first;
    j.local_b = d.local_anchor_second;
    j.constraint = std::make_unique<DistanceConstraint>(*a->rb, *b->rb, btVector3(0, 0, 0), btVector3(0, 0, 0), lo, hi,
                                                        d.compliance);
    w.refresh_joint(j);
    w.world.addConstraint(j.constraint.get(), false);
    a->joints.push_back(slot);
    b->joints.push_back(slot);
    w.wake(*a);
    w.wake(*b);
    return JointId{slot, j.generation};
}

void PhysicsWorld::remove_joint(JointId id) {
    Impl& w = *impl_;
    if (id.index >= w.joints.size()) return;
    Joint& j = w.joints[id.index];
    if (!j.alive || j.generation != id.generation) return;
    w.world.removeConstraint(j.constraint.get());
    for (std::uint32_t s : {j.a, j.b}) {
        auto& list = w.bodies[s]->joints;
        list.erase(std::remove(list.begin(), list.end(), id.index), list.end());
        w.wake(*w.bodies[s]);
    }
    j.constraint.reset();
    j.alive = false;
    w.free_joints.push_back(id.index);
}

bool PhysicsWorld::contains(JointId id) const {
    return id.index < impl_->joints.size() && impl_->joints[id.index].alive &&
           impl_->joints[id.index].generation == id.generation;
}

float PhysicsWorld::joint_length(JointId id) const {
    const Impl& w = *impl_;
    if (id.index >= w.joints.size()) return 0.0f;
    const Joint& j = w.joints[id.index];
    if (!j.alive || j.generation != id.generation) return 0.0f;
    return j.constraint->length();
}

}  // namespace eng
