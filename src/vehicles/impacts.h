#pragma once
// Crashes. Each fixed step turns a vehicle's contacts into hits on what it ran into and at
// most one `VehicleImpact`, for its hardest contact; every frame those impacts become damage.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "vehicles/parts.h"
#include "vehicles/vehicle.h"

namespace vehicles {

// The share of the damage a vehicle takes: the player's by the difficulty level, 1 for the rest.
float damage_factor(std::uint8_t controller, std::uint8_t difficulty);

// What an impact of `strength` at body-frame `point` costs the body and the engine, `factor`
// times the base damage.
struct Damage {
    float health = 0.0f;
    float engine = 0.0f;
};
Damage impact_damage(const Vehicle& vehicle, glm::vec3 point, float strength, float factor);

// Whether an impact of `strength` smashes the windows; draws only when it could.
bool glass_breaks(float strength, bool broken, SplitMix64& draws);

// What an impact at body-frame `point` did to the wheel nearest it.
struct WheelHit {
    std::optional<std::size_t> burst;  // the tyre that blew
    std::optional<std::size_t> lost;   // the wheel that came off
};
// Blows the nearest attached wheel's tyre or knocks the wheel off, drawing in that order.
WheelHit hit_wheels(Vehicle& vehicle, glm::vec3 point, float strength, SplitMix64& draws);

void detect_impacts(eng::Res<eng::Time> time, eng::Res<eng::PhysicsWorld> physics,
                    eng::Query<eng::Entity, Vehicle&, const eng::Position&, const eng::Rotation&,
                               eng::Mut<eng::LinearVelocity>>
                        vehicles,
                    eng::Query<const common::Breakable&> breakables, eng::MessageWriter<common::Hit> hits,
                    eng::MessageWriter<VehicleImpact> impacts);

void apply_impacts(eng::Res<eng::Time> time, eng::MessageReader<VehicleImpact> impacts,
                   eng::Query<Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                   eng::Query<const GlassPart&, eng::Mut<eng::Visibility>, eng::Without<WheelVisual>> glass,
                   WheelVisualQuery wheel_visuals, eng::Query<const eng::Children&> children,
                   BodyworkQuery bodywork, PartLookQuery part_looks, eng::Commands commands,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> fx,
                   std::optional<eng::MessageWriter<common::Shake>> shakes, eng::MessageWriter<common::GameEvent> events,
                   eng::MessageWriter<common::Notify> notices);

}  // namespace vehicles
