#pragma once
// A damaged engine smokes; a vehicle with nothing left of its engine or its body burns, and
// after seven seconds of burning explodes and stays a blackened, smouldering wreck.
#include <optional>

#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"

namespace vehicles {

// What one frame of `dt` seconds does to a vehicle's fire, besides its fields.
struct Burn {
    std::optional<common::FxKind> smoke;  // a puff from the engine
    bool warned = false;                  // the player's vehicle just caught fire
    bool flames = false;
    bool exploded = false;
    bool wreck_smoke = false;
};
Burn burn(Vehicle& vehicle, float dt);

void burn_vehicles(eng::Res<eng::Time> time, std::optional<eng::Res<VehicleModelCache>> cache,
                   eng::Query<eng::Entity, Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity*> vehicles,
                   eng::Query<const GlassPart&, eng::Mut<eng::Visibility>> glass,
                   eng::Query<const eng::ChildOf&, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>,
                              eng::With<Deformable>>
                       bodywork,
                   eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::Notify> notices,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Explosion> explosions,
                   eng::MessageWriter<common::GameEvent> events);

}  // namespace vehicles
