#include "vehicles/drive_system.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "vehicles/drive.h"
#include "vehicles/flight.h"
#include "worldgen/north.h"
#include "worldgen/queries.h"
#include "worldgen/rooms.h"

namespace vehicles {
namespace {

constexpr std::size_t kRatioSlots = 8;
constexpr common::Sfx kSplashSound = common::Sfx::Splash;

glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    const float len = glm::length(v);
    return std::isfinite(len) && len > 0.0f ? v / len : fallback;
}

// The body's mass, 0 for a body the physics cannot push (static, massless or broken).
float pushable_mass(const eng::MassProperties& props) {
    const float m = props.mass;
    if (!std::isfinite(m) || m <= 0.0f) return 0.0f;
    const float inverse = 1.0f / m;
    return std::isfinite(inverse) && inverse >= std::numeric_limits<float>::min() ? m : 0.0f;
}

// The wheels' pushes summed into one force and a torque about the centre of mass, so that
// the body's force lists never grow.
struct Push {
    glm::vec3 centre{0.0f};
    glm::vec3 force{0.0f};
    glm::vec3 torque{0.0f};

    void at(glm::vec3 f, glm::vec3 point) {
        force += f;
        torque += glm::cross(point - centre, f);
    }
};

// Everything one vehicle's step works from, read once.
struct Frame {
    float dt = 0.0f;
    glm::vec3 pos{0.0f}, v{0.0f}, w{0.0f};
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 f{0.0f}, u{0.0f}, r{0.0f};
    glm::vec3 centre{0.0f};  // the catalogue's body centre, world
    float mass = 0.0f;
    std::size_t n = 1;
    bool aircraft = false;
};

struct WheelsOut {
    std::array<float, kRatioSlots> ratios{};
    std::size_t grounded = 0;
};

WheelsOut drive_wheels(Vehicle& veh, const VehicleInput& in, const Frame& fr, const Pedals& p, float output,
                       float top_speed, worldgen::GroundKind ground, const worldgen::IslandLayout* layout,
                       float wetness, const eng::PhysicsWorld& pw, WheelRays& rays, Push& push) {
    const Handling& h = veh.handling;
    const float s = veh.forward_speed;
    const float dt = fr.dt;
    const float share = fr.mass / static_cast<float>(fr.n);

    std::size_t driven = 0;
    for (const WheelState& wh : veh.wheels) driven += wh.driven && !wh.detached ? 1 : 0;
    const float fd = drive_force(h.engine_force, p.drive, output, s, top_speed, driven, veh.alien_engine);
    const float fb = h.brake_force / static_cast<float>(fr.n) * p.brake;
    const float fh = 1.4f * h.brake_force / static_cast<float>(fr.n);
    float rolling = 0.0f;
    if (fr.aircraft) rolling = 0.25f * share;
    else if (std::abs(p.drive) < 0.05f && p.brake == 0.0f) rolling = 1.1f * share;
    const bool launch = std::abs(s) < 6.0f && std::abs(p.drive) > 0.8f;
    const float surface = surface_grip(ground);
    const glm::vec3 down = unit_or(-fr.u, glm::vec3(0.0f, -1.0f, 0.0f));
    const glm::vec3 com = push.centre;
    const float travel = h.suspension_length;

    // The wheels' rays lie side by side: cast together, they share one look at the broadphase.
    const auto tyre_radius = [](const WheelState& wh) { return wh.radius * (wh.tyre_burst ? 0.72f : 1.0f); };
    rays.rays.clear();
    for (const WheelState& wh : veh.wheels) {
        const glm::vec3 mount = fr.pos + fr.rot * wh.mount;
        // A wheel that is off, or mounted nowhere, casts nothing: its ray is left out of the batch.
        rays.rays.push_back({mount, down, wh.detached || !std::isfinite(mount.x + mount.y + mount.z) ? 0.0f
                                                                                                   : travel + tyre_radius(wh)});
    }
    pw.raycast_batch(rays.rays, rays.filter, true, rays.hits);

    WheelsOut out;
    float max_slip = 0.0f;
    for (std::size_t i = 0; i < veh.wheels.size(); ++i) {
        WheelState& wh = veh.wheels[i];
        if (wh.detached) {
            wh.grounded = false;
            continue;
        }
        wh.steer = wh.steers ? (wh.rear ? -veh.steer_angle : veh.steer_angle) : 0.0f;
        const glm::vec3 mount = rays.rays[i].origin;
        const float radius = tyre_radius(wh);
        const float length = travel + radius;
        const std::optional<eng::RayHit>& hit = rays.hits[i];
        if (hit) {
            const float c = std::clamp(length - hit->distance, 0.0f, travel);
            const float c0 = wh.compression;
            wh.compression = c;
            const glm::vec3 contact = mount + down * hit->distance;
            const glm::vec3 hub = contact + fr.u * radius;
            const float spring = spring_force(c, c0, dt, travel, h.spring_stiffness, h.spring_damping, fr.mass);
            push.at(spring * fr.u, hub);

            wh.ground_up = wh.grounded ? unit_or(0.65f * wh.ground_up + 0.35f * hit->normal, hit->normal)
                                       : hit->normal;
            wh.contact_point = contact;
            wh.load = spring;
            wh.grounded = true;
            if (i < kRatioSlots && travel > 0.0f) out.ratios[i] = c / travel;
            ++out.grounded;

            const glm::vec3 g = wh.ground_up;
            const glm::vec3 fw = glm::angleAxis(-wh.steer, fr.u) * fr.f;
            const glm::vec3 fg = unit_or(fw - g * glm::dot(g, fw), glm::vec3(0.0f));
            const glm::vec3 sg = unit_or(glm::cross(g, fg), glm::vec3(0.0f));
            const glm::vec3 cv = fr.v + glm::cross(fr.w, contact - com);
            const float v_long = glm::dot(cv, fg);
            const float v_lat = glm::dot(cv, sg);

            GripInputs grip;
            grip.load = spring;
            grip.wetness = wetness;
            grip.kind_factor = kind_grip_factor(veh.kind, ground, contact.x);
            grip.surface = surface;
            grip.grip = h.grip;
            if (in_north_band(contact.x)) {
                const bool tunnel = in_published_tunnel(contact);
                const bool on_ice = !tunnel && layout && north::on_frozen_lake(*layout, contact);
                grip.ice = ice_factor(contact.x, tunnel, on_ice, ground);
            }
            grip.burst = wh.tyre_burst;
            const float budget = grip_budget(grip);

            TyreInputs ti;
            ti.v_long = v_long;
            ti.v_lat = v_lat;
            ti.budget = budget;
            ti.mass_share = share;
            ti.dt = dt;
            ti.drive = wh.driven ? fd : 0.0f;
            ti.brake = fb;
            ti.handbraked = wh.rear && in.handbrake && !fr.aircraft;
            ti.handbrake = ti.handbraked ? fh : 0.0f;
            ti.rolling = rolling;
            ti.spinning_up = wh.driven && launch;
            const TyreForces tf = tyre_forces(ti);
            wh.slip = tf.slip;
            max_slip = std::max(max_slip, tf.slip);

            // The tyre pushes at 78 % of the body centre's height, which tames body roll.
            const float height = 0.78f * std::max(glm::dot(fr.centre - contact, fr.u), 0.65f * radius);
            const glm::vec3 tyre = sg * tf.lateral + fg * tf.longitudinal;
            if (std::isfinite(tyre.x + tyre.y + tyre.z)) push.at(tyre, contact + fr.u * height);
            wh.spin_rate = v_long / std::max(radius, 0.01f);
        } else {
            wh.grounded = false;
            wh.compression = std::max(wh.compression - 2.0f * dt, 0.0f);
            wh.slip = 0.0f;
            wh.load = 0.0f;
            if (wh.driven) wh.spin_rate += (p.drive * 60.0f - wh.spin_rate) * (1.0f - std::exp(-3.0f * dt));
            else wh.spin_rate *= 0.995f;
        }
        wh.spin_angle += wh.spin_rate * dt;
    }
    veh.grounded_wheels = out.grounded;
    veh.max_slip = max_slip;
    return out;
}

// The engine's state for this step.
struct Power {
    bool runs = false;
    float output = 0.0f;
    float top = 0.0f;  // the effective top speed
};

// Where a step's game messages go.
struct Outbox {
    eng::MessageWriter<common::GameEvent>& events;
    eng::MessageWriter<common::SpawnFx>& fx;
    eng::MessageWriter<common::PlaySfx>& sounds;
};

// The body axes and figures of the step, from its pose.
void complete_frame(Frame& fr, const Vehicle& veh) {
    fr.f = fr.rot * glm::vec3(0.0f, 0.0f, -1.0f);
    fr.u = fr.rot * glm::vec3(0.0f, 1.0f, 0.0f);
    fr.r = fr.rot * glm::vec3(1.0f, 0.0f, 0.0f);
    fr.centre = fr.pos + fr.rot * veh.body_centre;
    fr.n = std::max<std::size_t>(veh.wheels.size(), 1);
    fr.aircraft = veh.handling.wing_area > 0.0f;
}

// Stops a car spinning out faster than its tyres could hold; adds to `spin`.
void assist_yaw(const Vehicle& veh, const VehicleInput& in, const Frame& fr, std::size_t grounded, glm::vec3& spin) {
    const float s = veh.forward_speed;
    if (!(!fr.aircraft && grounded >= 3 && std::abs(s) > 6.0f && !in.handbrake && veh.wheels.size() > 3)) return;
    const float base = std::abs(veh.wheels.front().mount.z - veh.wheels.back().mount.z);
    spin -= fr.u * yaw_assist(veh.handling.grip, s, veh.steer_angle, base, glm::dot(fr.w, fr.u));
}

// Anti-roll bars across each axle pair.
void hold_roll(const Vehicle& veh, const Frame& fr, const WheelsOut& wheels, Push& push) {
    for (std::size_t a = 0; a + 1 < std::min<std::size_t>(veh.wheels.size(), 4); a += 2) {
        const float d = (wheels.ratios[a] - wheels.ratios[a + 1]) * veh.handling.anti_roll;
        if (veh.wheels[a].grounded) push.at(d * fr.u, fr.pos + fr.rot * veh.wheels[a].mount);
        if (veh.wheels[a + 1].grounded) push.at(-d * fr.u, fr.pos + fr.rot * veh.wheels[a + 1].mount);
    }
}

// A ground vehicle's jet and its boost.
void push_jets_and_boost(Vehicle& veh, const VehicleInput& in, const Frame& fr, const Power& pw, Push& push,
                         Outbox& out) {
    const Handling& h = veh.handling;
    const bool boosting = in.boost && veh.boost_charge > 0.0f;
    if (!fr.aircraft && h.thrust > 0.0f && pw.runs)
        push.force += fr.f * jet_thrust(h.thrust, pw.output, in.throttle, boosting, veh.alien_engine);
    const BoostStep boost = boost_step(!fr.aircraft && in.boost && pw.runs, veh.boost_charge, veh.rocket_boost,
                                       std::max(veh.nitro, 0.01f), veh.forward_speed, pw.top, fr.dt);
    if (boost.acceleration > 0.0f) {
        push.force += fr.f * boost.acceleration * fr.mass;
        if (veh.rocket_boost)
            out.fx.write(common::SpawnFx{fr.pos + fr.rot * veh.exhaust_point, fr.v - 12.0f * fr.f, 1, 0.6f,
                                         common::FxKind::Fire});
    }
    veh.boost_charge = boost.charge;
}

// Fixed wings: the lever, thrust, lift, drag and the control turns.
void fly_wings(Vehicle& veh, const VehicleInput& in, const Frame& fr, const Power& pw, std::size_t grounded,
               Push& push, glm::vec3& spin) {
    const Handling& h = veh.handling;
    veh.throttle = move_lever(veh.throttle, in.power, fr.dt);
    const float speed = glm::length(fr.v);
    push.force += fr.f * aircraft_thrust(h.thrust, veh.throttle, pw.output, speed, pw.top, veh.alien_engine);
    const AircraftState a{fr.v, fr.w, fr.f, fr.u, fr.r, h.wing_area, veh.wings, grounded > 0};
    const Aero aero = aircraft_aero(a, {in.pitch, in.roll, in.yaw});
    push.force += aero.force;
    spin += aero.angular_acceleration;
}

// The helicopter's rotor, lift and attitude.
void fly_rotor(Vehicle& veh, const VehicleInput& in, const Frame& fr, const Power& pw, std::size_t grounded,
               Push& push, glm::vec3& spin) {
    const float m = fr.mass;
    const HeliKeys keys{in.power, in.pitch, in.roll, in.yaw};
    const Rotor rotor = step_rotor({veh.throttle, veh.rotor_idle}, keys, pw.runs, grounded, fr.dt);
    veh.throttle = rotor.speed;
    veh.rotor_idle = rotor.idle;
    if (rotor.speed > 0.05f) {
        const float collective = effective_collective(in.power, grounded);
        push.force += fr.u * rotor_lift(pw.output, rotor.speed, collective, veh.payload_mass, m, fr.v.y, fr.u.y);
        push.force += -0.14f * m * rotor.speed * glm::vec3(fr.v.x, 0.0f, fr.v.z);
        spin += helicopter_attitude(rotor.speed, keys, fr.f, fr.r, fr.w);
    }
}

// Air time, air control and the landings the player is told of.
void track_air_time(Vehicle& veh, const VehicleInput& in, const Frame& fr, std::size_t grounded, glm::vec3& spin,
                    Outbox& out) {
    if (grounded > 0) {
        const bool player = veh.controller == kPlayer;
        const Landing landing = landing_events(veh.airtime, veh.flip_roll, veh.flip_pitch, fr.u.y, player);
        if (landing.airtime) out.events.write(common::GameEvent{common::event::Airtime{veh.airtime, fr.pos}});
        if (landing.flip) out.events.write(common::GameEvent{common::event::Flip{fr.pos}});
        veh.airtime = 0.0f;
        veh.flip_roll = 0.0f;
        veh.flip_pitch = 0.0f;
    } else if (!fr.aircraft && veh.kind != VehicleKind::Helicopter && veh.submersion < 0.1f) {
        veh.airtime += fr.dt;
        const float a = air_control_strength(veh.handling.air_control, veh.airtime);
        spin += a * (1.2f * in.roll * fr.f - in.steer * fr.u - in.throttle * fr.r);
        veh.flip_roll += glm::dot(fr.w, fr.f) * fr.dt;
        veh.flip_pitch += glm::dot(fr.w, fr.r) * fr.dt;
    }
}

// The sea: the splash on the way in, buoyancy, the bathtub's paddling and the water's drag.
// The rooms far below the island are dry.
void float_in_sea(Vehicle& veh, const VehicleInput& in, const Frame& fr, Push& push, glm::vec3& spin, Outbox& out) {
    if (!in_sea(fr.pos.y, worldgen::in_rooms_volume(fr.pos))) {
        veh.submersion = 0.0f;
        veh.time_in_water = 0.0f;
        return;
    }
    const float m = fr.mass;
    const float w = submersion_at(fr.pos.y);
    if (splashes(glm::length(fr.v), w, veh.submersion)) {
        out.events.write(common::GameEvent{common::event::Splash{fr.pos}});
        out.fx.write(common::SpawnFx{fr.pos, 0.3f * fr.v + glm::vec3(0.0f, 6.0f, 0.0f), 40, 1.5f,
                                     common::FxKind::Splash});
        out.sounds.write(common::PlaySfx{fr.pos, 1.0f, 1.0f, kSplashSound});
    }
    veh.submersion = w;
    veh.time_in_water += fr.dt;
    push.force.y += m * kGravity * w * buoyancy_factor(veh.kind, veh.time_in_water);
    if (veh.kind == VehicleKind::Bathtub && w > 0.05f) {
        const glm::vec3 heading = unit_or(glm::vec3(fr.f.x, 0.0f, fr.f.z), glm::vec3(0.0f));
        push.force += heading * in.throttle * veh.handling.engine_force * 0.9f;
        spin.y += -2.2f * in.steer;
    }
    push.force += -1.2f * m * fr.v * w;
    spin += -1.5f * fr.w * w;
}

// Hands the summed pushes to the body. Zero pushes are left out so that a resting body may
// sleep.
void apply_pushes(const Push& push, glm::vec3 spin, eng::ExternalForces& ef) {
    const glm::vec3 zero(0.0f);
    if (push.force != zero && std::isfinite(glm::dot(push.force, push.force))) ef.apply_force(push.force);
    if (push.torque != zero && std::isfinite(glm::dot(push.torque, push.torque))) ef.apply_torque(push.torque);
    if (spin != zero && std::isfinite(glm::dot(spin, spin))) ef.apply_angular_acceleration(spin);
}

void drive_one(eng::Entity e, Vehicle& veh, const VehicleInput& in, Frame fr, const eng::PhysicsWorld& pw,
               const eng::MassProperties& props, std::optional<eng::Res<worldgen::IslandLayout>>& layout,
               float wetness, WheelRays& rays, eng::ExternalForces& ef, Outbox out) {
    const Handling& h = veh.handling;
    complete_frame(fr, veh);

    // Speed, power, pedals and steering.
    veh.forward_speed = glm::dot(fr.v, fr.f);
    const float s = veh.forward_speed;
    const Power power{engine_runs(veh.wrecked, veh.submersion),
                      engine_output(veh.wrecked, veh.submersion, veh.engine_health),
                      h.top_speed * engine_factors(veh.alien_engine).top_speed};
    const Pedals p = pedals(in.throttle, s, fr.aircraft, in.handbrake, power.runs);
    veh.steer_angle = slew_steering(veh.steer_angle, steer_target(h.max_steer, s, in.steer), fr.dt);

    // The wheels.
    rays.filter.mask = kWheelRayMask;
    rays.filter.excluded.assign(1, e);
    const worldgen::GroundKind ground =
        layout ? worldgen::ground_kind_at(**layout, fr.pos.x, fr.pos.z) : worldgen::GroundKind::Road;
    Push push;
    push.centre = fr.pos + fr.rot * props.center_of_mass;
    const WheelsOut wheels = drive_wheels(veh, in, fr, p, power.output, power.top, ground,
                                          layout ? &**layout : nullptr, wetness, pw, rays, push);
    glm::vec3 spin{0.0f};  // angular acceleration, no inertia

    // The body.
    assist_yaw(veh, in, fr, wheels.grounded, spin);
    hold_roll(veh, fr, wheels, push);
    push.force += air_drag(h.drag, fr.v);
    push.force += downforce(fr.u, h.downforce, s, wheels.grounded);
    push_jets_and_boost(veh, in, fr, power, push, out);
    if (fr.aircraft) fly_wings(veh, in, fr, power, wheels.grounded, push, spin);
    if (veh.kind == VehicleKind::Helicopter) fly_rotor(veh, in, fr, power, wheels.grounded, push, spin);
    track_air_time(veh, in, fr, wheels.grounded, spin, out);
    float_in_sea(veh, in, fr, push, spin, out);

    // The engine's sound.
    const float level = engine_level_target(fr.aircraft, veh.throttle, wheels.grounded > 0, p.drive, s, power.top);
    veh.engine_level += (level - veh.engine_level) * (1.0f - std::exp(-8.0f * fr.dt));

    apply_pushes(push, spin, ef);
}

// Whether anything asks the vehicle to move: whoever writes that is driving it.
bool asks_to_move(const VehicleInput& in) {
    return in.throttle != 0.0f || in.steer != 0.0f || in.pitch != 0.0f || in.roll != 0.0f || in.yaw != 0.0f ||
           in.power != 0.0f || in.boost;
}

// Whether the vehicle sleeps through this step: one nobody drives that stood still for the
// physics' sleep delay is put to sleep; a driver or a hit wakes it, and the physics wakes it
// on a contact by taking the marker off.
bool sleeps_this_step(eng::Entity e, const Vehicle& veh, const VehicleInput& in, Stillness* still, bool asleep,
                      glm::vec3 v, glm::vec3 w, float dt, const std::vector<eng::Entity>& struck,
                      eng::Commands& commands) {
    if (!still) return false;
    const bool woken = veh.controller != kNobody || asks_to_move(in) ||
                       std::find(struck.begin(), struck.end(), e) != struck.end();
    if (asleep) {
        if (!woken) return true;
        commands.entity(e).remove<eng::Sleeping>();
        still->seconds = 0.0f;
        return false;
    }
    const bool slow = glm::dot(v, v) < eng::kSleepLinearSpeed * eng::kSleepLinearSpeed &&
                      glm::dot(w, w) < eng::kSleepAngularSpeed * eng::kSleepAngularSpeed;
    still->seconds = slow && !woken ? still->seconds + dt : 0.0f;
    if (still->seconds < eng::kSleepDelay) return false;
    commands.entity(e).insert(eng::Sleeping{});
    still->seconds = 0.0f;
    return true;
}

}  // namespace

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
                    eng::Local<std::vector<eng::Entity>> struck) {
    const float dt = time->delta_secs();
    if (!(dt > 0.0f)) return;
    const eng::PhysicsWorld& pw = *physics;
    const float wet = wetness ? std::clamp((*wetness)->level, 0.0f, 1.0f) : 0.0f;
    const VehicleInput idle{};
    struck->clear();
    // A crash strikes a few cars at once: room for a pile-up's worth, taken once.
    if (struck->capacity() < 32) struck->reserve(32);
    for (const common::Hit& hit : hits.read()) {
        struck->push_back(hit.target);
        if (hit.by) struck->push_back(*hit.by);
    }
    vehicles.each([&](eng::Entity e, Vehicle& veh, const VehicleInput* in, const eng::RigidBody& kind,
                      const eng::Position& pos, const eng::Rotation& rot, const eng::LinearVelocity& v,
                      const eng::AngularVelocity& w, eng::ExternalForces& ef, Stillness* still,
                      const eng::Sleeping* asleep) {
        if (kind != eng::RigidBody::Dynamic) return;
        if (sleeps_this_step(e, veh, in ? *in : idle, still, asleep != nullptr, v.value, w.value, dt, *struck,
                             commands))
            return;
        const eng::BodyId id = pw.find(e);
        const eng::MassProperties props = pw.contains(id) ? pw.mass_properties(id) : eng::MassProperties{};
        Frame fr;
        fr.dt = dt;
        fr.pos = pos.value;
        fr.rot = rot.value;
        fr.v = v.value;
        fr.w = w.value;
        fr.mass = pushable_mass(props);
        drive_one(e, veh, in ? *in : idle, fr, pw, props, layout, wet, *wheel_rays, ef, Outbox{events, fx, sounds});
    });
}

}  // namespace vehicles
