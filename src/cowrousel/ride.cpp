// The carousel turning, boarding it, riding cow 0 round three times and grabbing at the ring.
#include <cmath>

#include <fmt/format.h>

#include <glm/gtc/constants.hpp>

#include "cowrousel/cowrousel.h"
#include "noise/noise.h"

namespace cowrousel {
namespace {

float wrap_turn(float a) {
    const float w = std::fmod(a, glm::two_pi<float>());
    return w < 0.0f ? w + glm::two_pi<float>() : w;
}

}  // namespace

glm::vec3 seat_point(const Cowrousel& c, std::size_t i, double t) {
    const float a = c.spin + float(i) * glm::quarter_pi<float>();
    const glm::vec3 b = c.position.value_or(glm::vec3(0.0f));
    const float bob = 0.25f * float(std::sin(1.7 * double(i) + 2.2 * t));
    return {b.x + 3.6f * std::cos(a), b.y + 1.45f + bob, b.z + 3.6f * std::sin(a)};
}

float arm_offset(float spin, float arm_angle) { return wrap_turn(spin - arm_angle + glm::pi<float>()) - glm::pi<float>(); }

bool turn_step(Cowrousel& c, float frame_dt) {
    const float dt = std::min(frame_dt, kStepCap);
    c.spin = wrap_turn(c.spin + c.spin_speed * dt);
    if (c.ring_kind != RingKind::Taken) return false;
    c.ring_timer -= dt;
    if (c.ring_timer > 0.0f) return false;
    SplitMix64 rng{c.rng};
    const float u = rng.next_unit();
    c.rng = rng.state;
    c.ring_kind = u < 0.33f ? RingKind::Brass : RingKind::Iron;
    return true;
}

bool boards_from(float reach) { return reach >= 4.0f && reach < kCowrouselUse.reach; }

Boarding try_board(Cowrousel& c, economy::Stats& stats, float reach, eng::Entity rider, eng::CollisionLayers saved) {
    if (!c.position || c.cooldown > 0.0f || c.ride || !boards_from(reach))
        return Boarding::Ignored;
    if (stats.money < kFare) return Boarding::Refused;
    stats.money -= kFare;
    CowrouselRide r;
    r.rider = rider;
    r.saved_layers = saved;
    c.ride = r;
    return Boarding::Boarded;
}

Grab grab_ring(Cowrousel& c, economy::Stats& stats) {
    if (c.ring_kind == RingKind::Taken || !c.ride) return Grab::Nothing;
    const float off = arm_offset(c.spin, c.arm_angle);
    const float m = std::abs(off);
    if (m >= kMissWindow) return Grab::Nothing;
    if (m >= kGrabWindow) return off < 0.0f ? Grab::Early : Grab::Late;
    const bool brass = c.ring_kind == RingKind::Brass;
    c.ring_kind = RingKind::Taken;
    c.ring_timer = 1.2f;
    c.ride->rings += 1;
    stats.carousel_rings += 1;
    if (!brass) return Grab::Iron;
    c.ride->brass += 1;
    stats.brass_rings += 1;
    stats.plushies += 1;
    return Grab::Brass;
}

RideStep ride_step(Cowrousel& c, economy::Stats& stats, float frame_dt, double t, bool space, bool rider_here) {
    RideStep out;
    CowrouselRide& r = *c.ride;
    const float dt = std::min(frame_dt, kStepCap);
    const glm::vec3 b = *c.position;
    const float s = c.spin;
    const glm::vec3 p = seat_point(c, 0, t);
    out.seat = p + glm::vec3(0.0f, 0.7f, 0.0f);
    r.travelled += c.spin_speed * dt;
    r.creak_timer -= dt;
    if (r.creak_timer <= 0.0f) {
        r.creak_timer = 6.0f;
        out.waltz = true;
    }
    const glm::vec2 flat{p.x - b.x, p.z - b.z};
    const float len = glm::length(flat);
    const glm::vec2 o = len > 0.0f ? flat / len : glm::vec2(1.0f, 0.0f);
    const glm::vec3 target{p.x + 3.0f * std::sin(s) + 1.6f * o.x, p.y + 1.3f, p.z - 3.0f * std::cos(s) + 1.6f * o.y};
    if (!r.camera_ready) {
        r.camera_position = target;
    } else {
        const float k = std::min(4.0f * dt, 1.0f);
        r.camera_position = k * target + (1.0f - k) * r.camera_position;
    }
    r.camera_ready = true;
    out.eye = r.camera_position;
    out.look = {p.x - 4.0f * std::sin(s) + 0.9f * o.x, p.y + 0.5f, p.z + 4.0f * std::cos(s) + 0.9f * o.y};
    if (space) out.grab = grab_ring(c, stats);
    if (r.travelled > 4.0f * glm::pi<float>() && arm_offset(s, c.arm_angle) < -0.8f && r.brass == 0 &&
        c.ring_kind == RingKind::Iron) {
        c.ring_kind = RingKind::Brass;
        out.promised = true;
    }
    if (r.travelled >= 6.0f * glm::pi<float>() || !rider_here) {
        out.ended = true;
        out.summary = ride_summary(r.rings, r.brass);
        c.cooldown = kCooldown;
        stats.carousel_rides += 1;
        c.ride.reset();
    }
    return out;
}

std::string ride_summary(std::uint32_t rings, std::uint32_t brass) {
    if (rings == 0)
        return "The Cow-rousel: three times round and not one ring. The cow is disappointed. She doesn't show it.";
    const char* plural = rings == 1 ? "" : "s";
    if (brass > 0)
        return fmt::format("The Cow-rousel: {} ring{}, {} of them BRASS. You're a natural. A cowboy, even.", rings,
                           plural, brass);
    return fmt::format("The Cow-rousel: {} iron ring{}. The brass one's out there. Waiting.", rings, plural);
}

}  // namespace cowrousel
