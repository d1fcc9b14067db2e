#include "vehicles/drive.h"

#include "worldgen/north.h"

#include <algorithm>
#include <cmath>

namespace vehicles {
namespace {

constexpr float kNorthBandStart = 3462.0f;
constexpr float kNorthBandEnd = 5120.0f;

float sign_of(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

bool engine_runs(bool wrecked, float submersion) { return !wrecked && submersion < 0.7f; }

float engine_output(bool wrecked, float submersion, float engine_health) {
    if (!engine_runs(wrecked, submersion)) return 0.0f;
    return std::clamp(engine_health / 100.0f * 0.7f + 0.3f, 0.25f, 1.0f);
}

Pedals pedals(float throttle, float forward_speed, bool aircraft, bool handbrake, bool engine_runs) {
    Pedals p;
    if (aircraft) {
        p.brake = handbrake ? 1.0f : 0.0f;
    } else if (throttle > 0.05f) {
        if (forward_speed < -1.0f) p.brake = throttle;
        else p.drive = throttle;
    } else if (throttle < -0.05f) {
        if (forward_speed > 1.0f) p.brake = -throttle;
        else p.drive = 0.55f * throttle;
    }
    if (!engine_runs) p.drive = 0.0f;
    return p;
}

float steer_target(float max_steer, float forward_speed, float steer) {
    return max_steer / (1.0f + 0.03f * std::abs(forward_speed)) * steer;
}

float slew_steering(float angle, float target, float dt) {
    const float step = 3.2f * dt;
    if (std::abs(target - angle) <= step) return target;
    return angle + step * sign_of(target - angle);
}

EngineFactors engine_factors(bool alien_engine) {
    return alien_engine ? EngineFactors{2.1f, 1.45f} : EngineFactors{};
}

float drive_force(float engine_force, float drive, float output, float speed, float top_speed,
                  std::size_t driven_count, bool alien_engine) {
    const float s = std::abs(speed);
    const float ratio = top_speed > 0.0f ? s / top_speed : 1.0f;
    const float fade = std::max(0.0f, 1.0f - ratio * ratio);
    const float launch = 1.0f + 0.5f * (1.0f - std::min(s / 12.0f, 1.0f));
    return engine_factors(alien_engine).force * engine_force * drive * output * fade * launch /
           static_cast<float>(std::max<std::size_t>(driven_count, 1));
}

bool in_north_band(float x) { return x >= kNorthBandStart && x <= kNorthBandEnd; }

float surface_grip(worldgen::GroundKind ground) {
    using G = worldgen::GroundKind;
    switch (ground) {
        case G::Grass: return 0.82f;
        case G::Sand: return 0.62f;
        case G::Rock: return 0.9f;
        case G::Snow: return 0.55f;
        case G::Dirt: return 0.8f;
        case G::Field: return 0.78f;
        default: return 1.0f;
    }
}

float kind_grip_factor(VehicleKind kind, worldgen::GroundKind ground, float contact_x) {
    if (kind != VehicleKind::Snowmobile) return 1.0f;
    if (ground == worldgen::GroundKind::Snow) return 1.5f;
    return in_north_band(contact_x) ? 1.0f : 0.45f;
}

bool in_tunnel(std::span<const worldgen::Tunnel> tunnels, glm::vec3 p) {
    for (const worldgen::Tunnel& tunnel : tunnels) {
        const glm::vec2 s{tunnel.start.x, tunnel.start.z};
        const glm::vec2 d = glm::vec2{tunnel.end.x, tunnel.end.z} - s;
        const float t = ((p.x - s.x) * d.x + (p.z - s.y) * d.y) / std::max(d.x * d.x + d.y * d.y, 1e-4f);
        if (!(t >= 0.0f && t <= 1.0f)) continue;
        const glm::vec2 axis = s + t * d;
        const float floor = tunnel.start.y + t * (tunnel.end.y - tunnel.start.y);
        const float y = p.y + 0.5f;
        if (glm::length(glm::vec2{p.x, p.z} - axis) < tunnel.half_width + 0.5f && floor - 2.5f < y &&
            y < floor + tunnel.clear_height + 0.5f)
            return true;
    }
    return false;
}

bool in_published_tunnel(glm::vec3 contact) {
    return north::TUNNEL_REGISTRY.read(
        [&](const std::vector<worldgen::Tunnel>& tunnels) { return in_tunnel(tunnels, contact); });
}

float ice_factor(float contact_x, bool in_tunnel, bool on_frozen_lake, worldgen::GroundKind ground) {
    if (!in_north_band(contact_x) || in_tunnel) return 1.0f;
    if (on_frozen_lake) return 0.22f;
    using G = worldgen::GroundKind;
    return ground == G::Road || ground == G::TownPaint ? 0.8f : 1.0f;
}

float grip_budget(const GripInputs& in) {
    const float burst = in.burst ? 0.55f : 1.0f;
    const float g = in.load * (1.0f - 0.28f * in.wetness) * in.kind_factor * in.surface * in.grip * in.ice * burst;
    // A NaN load must not slip past the floor.
    return std::isfinite(g) ? std::max(1.0f, g) : 1.0f;
}

float spring_force(float compression, float previous, float dt, float travel, float stiffness, float damping,
                   float mass) {
    float s = compression * stiffness + (compression - previous) / dt * damping;
    const float stop = 0.9f * travel;
    if (compression > stop) s += (compression - stop) * stiffness * 8.0f;
    return std::clamp(s, 0.0f, std::max(3.5f * mass * kGravity, 0.0f));
}

TyreForces tyre_forces(const TyreInputs& in) {
    const float g = in.budget;
    const float stop = std::abs(in.v_long) * in.mass_share / in.dt;
    const float dir = sign_of(in.v_long);

    float lon = in.drive;
    if (in.brake > 0.0f) lon -= std::min(in.brake, stop) * dir;
    if (in.handbraked) lon -= std::min(in.handbrake, stop) * dir;
    if (in.rolling > 0.0f) lon -= std::min(in.rolling, stop) * dir;

    const float lat_limit = in.handbraked ? 0.3f * g : g;
    float lat = std::clamp(-0.8f * in.mass_share * in.v_lat / in.dt, -lat_limit, lat_limit);

    if (in.handbraked) {
        const float total = std::sqrt(lat * lat + lon * lon);
        if (total > g) {
            lat *= g / total;
            lon *= g / total;
        }
    } else {
        // At least 35 % of the budget is always left for driving and braking.
        const float left = std::max(std::sqrt(std::max(g * g - lat * lat, 0.0f)), 0.35f * g);
        lon = std::clamp(lon, -left, left);
    }

    float slip = std::clamp((std::abs(in.v_lat) - 2.2f) / 5.0f, 0.0f, 1.0f);
    if (in.handbraked && std::abs(in.v_long) > 3.0f) slip = std::max(slip, 0.7f);
    if (in.spinning_up && g < std::abs(in.drive) && slip <= 0.6f) slip = 0.6f;
    return {lon, lat, slip};
}

float yaw_assist(float grip, float forward_speed, float steer_angle, float wheelbase, float yaw_rate) {
    const float s = forward_speed;
    const float limit = grip * kGravity * 1.25f / std::abs(s);
    const float wanted = std::clamp(std::tan(steer_angle) * -s / std::max(wheelbase, 1.0f), -limit, limit);
    float p = yaw_rate;
    if (p * wanted >= 0.0f) p = std::max(std::abs(p) - std::abs(wanted), 0.0f) * sign_of(p);
    if (std::abs(p) <= 0.08f) return 0.0f;
    return std::clamp(5.0f * p, -4.0f, 4.0f);
}

glm::vec3 air_drag(float drag, glm::vec3 velocity) { return -drag * glm::length(velocity) * velocity; }

glm::vec3 downforce(glm::vec3 up, float coefficient, float forward_speed, std::size_t grounded) {
    if (grounded < 2) return glm::vec3(0.0f);
    return -up * coefficient * forward_speed * forward_speed;
}

float jet_thrust(float thrust, float output, float throttle, bool boosting, bool alien_engine) {
    const float boost = boosting ? 0.8f : 0.0f;
    const float alien = alien_engine ? 1.6f : 1.0f;
    return thrust * output * (std::max(throttle, 0.0f) + boost) * alien;
}

BoostStep boost_step(bool held, float charge, bool rocket, float nitro, float forward_speed, float top_speed,
                     float dt) {
    if (!held || charge <= 0.0f) return {0.0f, std::min(charge + 0.07f * dt, 1.0f)};
    const float strength = (rocket ? 11.0f : 5.0f) * nitro;
    const float ceiling = top_speed * (rocket ? 1.6f : 1.3f);
    const float ratio = ceiling > 0.0f ? std::max(forward_speed, 0.0f) / ceiling : 1.0f;
    const float fade = std::max(0.0f, 1.0f - ratio * ratio);
    const float drain = (rocket ? 0.22f : 0.35f) * dt / nitro;
    return {strength * fade, std::max(charge - drain, 0.0f)};
}

float air_control_strength(float air_control, float airtime) {
    return 2.4f * air_control * std::clamp((airtime - 0.3f) / 0.3f, 0.0f, 1.0f);
}

Landing landing_events(float airtime, float flip_roll, float flip_pitch, float up_y, bool player) {
    if (!player) return {};
    const bool flipped = std::abs(flip_roll) > 5.6f || std::abs(flip_pitch) > 5.6f;
    return {airtime > 0.8f, flipped && up_y > 0.5f};
}

bool in_sea(float y, bool in_rooms_below) { return y < kSeaLevel && !in_rooms_below; }

float submersion_at(float y) { return std::clamp((kSeaLevel - y) / 2.4f, 0.0f, 1.0f); }

bool splashes(float speed, float submersion, float previous_submersion) {
    // Crossing the splash depth this step: a vehicle sinks through it over several steps at
    // any speed a car reaches, so a test against the dry depth of the step before would miss.
    return speed > 6.0f && submersion > 0.2f && previous_submersion <= 0.2f;
}

float buoyancy_factor(VehicleKind kind, float time_in_water) {
    if (kind == VehicleKind::Bathtub) return 1.7f;
    return std::max(0.75f, 1.35f - 0.03f * time_in_water);
}

float engine_level_target(bool aircraft, float lever, bool grounded, float drive, float speed, float top_speed) {
    if (aircraft) return lever * 0.8f + 0.2f;
    if (!grounded) return std::abs(drive) * 0.6f + 0.4f;
    const float r = std::min(std::abs(speed) / std::max(top_speed, 1.0f) * 5.0f, 4.99f);
    const float gear = std::trunc(r);
    return std::abs(drive) * 0.1f + r / 5.0f * 0.2f + (r - gear) * 0.65f + 0.18f;
}

}  // namespace vehicles
