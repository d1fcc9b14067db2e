#pragma once
// The per-step driving pass over every vehicle: wheels on rays, tyre and body forces, the
// flight models, air time and the sea. It only adds forces; the physics step moves the bodies.
#include <optional>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "vehicles/vehicle.h"
#include "wet/wet.h"
#include "worldgen/layout.h"

namespace vehicles {

// What the wheel rays stand on: the ground, vehicles (layer 1) and loose parts (layer 3) and
// layer 4, never layer 2 or anything above 4.
inline constexpr std::uint32_t kWheelRayMask = 0b11011u;

// Fixed-step system; does nothing in a step of no time. A vehicle nobody drives that stood
// still for the physics' sleep delay is put to sleep and gets no rays or pushes until a
// driver (a `controller`, or an input asking it to move), a `Hit` or a contact wakes it.
// What the wheels' rays keep from step to step, for its room.
struct WheelRays {
    eng::QueryFilter filter;
    std::vector<eng::Ray> rays;
    std::vector<std::optional<eng::RayHit>> hits;
};

void drive_vehicles(eng::Res<eng::Time> time, eng::Res<eng::PhysicsWorld> physics,
                    std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    std::optional<eng::Res<wet::Wetness>> wetness,
                    eng::Query<eng::Entity, Vehicle&, const VehicleInput*, const eng::RigidBody&, const eng::Position&,
                               const eng::Rotation&, const eng::LinearVelocity&, const eng::AngularVelocity&,
                               eng::ExternalForces&, Stillness*, const eng::Sleeping*>
                        vehicles,
                    eng::MessageReader<common::Hit> hits, eng::Commands commands,
                    eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::SpawnFx> fx,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::Local<WheelRays> wheel_rays,
                    eng::Local<std::vector<eng::Entity>> struck);

}  // namespace vehicles
