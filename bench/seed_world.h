#pragma once
// The world of seed 1337 as the game generates it, made once for all the benchmarks that read it.
#include <cstdint>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics.h"
#include "engine/transform.h"
#include "worldgen/queries.h"
#include "worldgen/worldgen.h"

namespace bench {

inline const std::pair<worldgen::IslandLayout, worldgen::IslandOnly>& world_1337() {
    static const auto world = worldgen::generate_world(1337, 2);
    return world;
}

// A transform standing at `at`, unturned.
inline eng::GlobalTransform placed(glm::vec3 at) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}; }

// A 9 m box on every lot of `world`, as the placing passes meet the town's buildings; stepped once
// so the boxes are in the broadphase.
inline void add_lot_buildings(eng::PhysicsWorld& physics, const worldgen::IslandLayout& world) {
    std::uint32_t id = 0;
    for (const worldgen::Lot& lot : world.lots) {
        eng::BodyDesc d;
        d.kind = eng::RigidBody::Static;
        d.collider = eng::Collider::cuboid(lot.size.x, 9.0f, lot.size.y);
        d.position = {lot.centre.x, worldgen::height_at(world, lot.centre.x, lot.centre.y) + 4.5f, lot.centre.y};
        d.rotation = glm::angleAxis(lot.angle, glm::vec3(0.0f, 1.0f, 0.0f));
        physics.add_body(eng::Entity{id++, 0}, d);
    }
    physics.step(1.0f / 60.0f, 1);
}

}  // namespace bench
