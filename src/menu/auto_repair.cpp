#include "menu/auto_repair.h"

#include <algorithm>

#include "menu/garage.h"

namespace menu {

bool auto_repair_step(RepairTimers& timers, Condition& vehicle, float dt) {
    const float a = vehicle.health;
    timers.quiet = (a < timers.last_seen - 0.01f ? 0.0f : timers.quiet) + dt;
    if (timers.quiet < kRepairQuiet) {
        timers.last_seen = a;
        return false;
    }
    vehicle.health = std::min(vehicle.health + kRepairRate * dt, 100.0f);
    vehicle.engine_health = std::min(vehicle.engine_health + kRepairRate * dt, 100.0f);
    timers.last_seen = vehicle.health;
    timers.healing += dt;
    if (timers.healing > kFullRepairAfter && vehicle.health > kFullRepairAbove) {
        timers.healing = 0.0f;
        return true;
    }
    return false;
}

void auto_repair(eng::Res<economy::Stats> stats, eng::Res<player::PlayerState> player, eng::Res<eng::Time> time,
                 eng::Query<eng::Mut<vehicles::Vehicle>> cars, eng::MessageWriter<vehicles::RepairVehicle> repairs,
                 eng::Local<RepairTimers> timers) {
    if (!economy::feature_active(*stats, economy::Feature::AutoRepair) || !player->vehicle) return;
    const eng::Entity driven = *player->vehicle;
    std::optional<eng::Mut<vehicles::Vehicle>> car = cars.get(driven);
    if (!car || on_fire(car->get())) return;
    // Only a frame that heals marks the vehicle changed.
    Condition v{car->get().health, car->get().engine_health};
    const bool due = auto_repair_step(*timers, v, time->delta_secs());
    if (v.health != car->get().health || v.engine_health != car->get().engine_health) {
        car->write().health = v.health;
        car->write().engine_health = v.engine_health;
    }
    if (due) repairs.write(vehicles::RepairVehicle{driven});
}

}  // namespace menu
