#pragma once
// A test person of plain entities, laid out as a spawned one: a standing capsule root with
// `Character`, the visual at its feet carrying the facing, head, neck, two pupils and four limbs.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>

#include "characters/characters.h"
#include "engine/physics.h"
#include "engine/transform.h"

namespace test {

struct Person {
    eng::Entity root, visual, head, neck;
    std::array<eng::Entity, 4> limbs;  // by `Limb::kind`
    std::array<eng::Entity, 2> pupils;
};

inline Person spawn_person(eng::World& w, glm::vec3 at, float yaw = 0.0f) {
    Person p;
    p.root = w.spawn(eng::Transform::from_translation(at), eng::RigidBody::Dynamic, eng::Collider::capsule(0.33f, 1.0f),
                     eng::Mass{80.0f}, eng::GravityScale{1.5f}, eng::Friction{0.0f, eng::CombineRule::Min},
                     eng::Restitution{0.0f, eng::CombineRule::Average}, eng::LockedAxes::rotation_locked(),
                     eng::CollisionLayers{4, 0xFFFFFFFFu}, eng::Position{at}, eng::Rotation{}, eng::LinearVelocity{},
                     eng::AngularVelocity{});
    const glm::quat facing = glm::angleAxis(yaw, glm::vec3(0, 1, 0));
    p.visual = w.spawn(characters::CharacterVisual{}, eng::Transform{{0, -0.83f, 0}, facing}, eng::ChildOf{p.root});
    p.head = w.spawn(eng::Transform::from_xyz(0, 1.62f, 0), eng::ChildOf{p.visual});
    p.neck = w.spawn(eng::Transform{{0, 1.34f, 0}, glm::quat(1, 0, 0, 0), {1, 0.16f, 1}}, eng::ChildOf{p.visual});
    for (int side = 0; side < 2; ++side) {
        const glm::vec3 home((side == 0 ? -1.0f : 1.0f) * 0.085f, 0.022f, -0.21f);
        p.pupils[side] =
            w.spawn(characters::Pupil{.owner = p.root, .home = home}, eng::Transform::from_translation(home), eng::ChildOf{p.head});
    }
    const glm::vec3 pivots[] = {{-0.13f, 0.82f, 0}, {0.13f, 0.82f, 0}, {-0.36f, 1.36f, 0}, {0.36f, 1.36f, 0}};
    for (std::uint8_t k = 0; k < 4; ++k)
        p.limbs[k] = w.spawn(characters::Limb{k}, eng::Transform::from_translation(pivots[k]), eng::ChildOf{p.visual});
    characters::Character c;
    c.visual = p.visual;
    c.head = p.head;
    c.neck = p.neck;
    c.yaw = c.target_yaw = yaw;
    w.insert(p.root, c);
    return p;
}

}  // namespace test
