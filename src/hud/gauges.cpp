// The vehicle panel: name, speed, a sprung needle, three bars and the remarks.
#include "hud/gauges.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "engine/numeric.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr float kNeedleRest = -130.0f;
constexpr float kNeedleSweep = 260.0f;
constexpr float kNeedleFullKmh = 240.0f;
constexpr float kNeedleOvershoot = 1.08f;
constexpr float kStiffness = 170.0f;
constexpr float kDamping = 11.0f;
constexpr float kWobbleFromKmh = 200.0f;
constexpr float kAirtimeShown = 0.5f;  // s

constexpr glm::vec4 kAirBlue{0.5f, 0.9f, 1.0f, 1.0f};
constexpr glm::vec4 kWarnRed{1.0f, 0.4f, 0.3f, 1.0f};

bool flies(vehicles::VehicleKind k) {
    return k == vehicles::VehicleKind::WashingMachine || k == vehicles::VehicleKind::Helicopter;
}

}  // namespace

float needle_target(float kmh) {
    if (!std::isfinite(kmh)) return kNeedleRest;
    return std::clamp(kmh / kNeedleFullKmh, 0.0f, kNeedleOvershoot) * kNeedleSweep + kNeedleRest;
}

void step_needle(DialNeedle& needle, float target, float step) {
    // std::clamp would keep a NaN, so such a step counts as the shortest.
    const float dt = std::isnan(step) ? 0.0001f : std::clamp(step, 0.0001f, 0.05f);
    if (std::isnan(needle.degrees) || std::isnan(needle.speed)) needle = DialNeedle{};
    needle.speed += ((target - needle.degrees) * kStiffness - kDamping * needle.speed) * dt;
    needle.degrees += needle.speed * dt;
}

void write_vehicle_remarks(const vehicles::Vehicle& v, float altitude, double elapsed, std::string& out) {
    using vehicles::VehicleKind;
    out.clear();
    std::size_t lines = 0;
    const auto line = [&] {
        if (lines++ > 0) out += '\n';
        return std::back_inserter(out);
    };
    if (flies(v.kind)) {
        const char* label = v.kind == VehicleKind::Helicopter ? "ROTOR" : "THROTTLE";
        fmt::format_to(line(), "{} {}%  ALT {} m", label, eng::round_to<std::int64_t>(100.0f * v.throttle),
                       eng::round_to<std::int64_t>(altitude));
        if (v.kind == VehicleKind::WashingMachine && v.wings < 2) fmt::format_to(line(), "WINGS: INSUFFICIENT");
    }
    // The fire's dark half is an empty line of its own.
    if (v.fire_time > 0.0f) {
        line();
        if (std::sin(6.0 * elapsed) > 0.0) out += "!! ON FIRE !!";
    } else if (v.engine_health < 30.0f) {
        fmt::format_to(line(), "ENGINE: SMOKING (PRESS F TO PANIC)");
    }
    std::size_t missing = 0, flat = 0;
    for (const vehicles::WheelState& w : v.wheels) {
        missing += w.detached ? 1 : 0;
        flat += w.tyre_burst ? 1 : 0;
    }
    if (missing > 0)
        fmt::format_to(line(), "WHEELS MISSING: {}", missing);
    else if (flat > 0)
        fmt::format_to(line(), "FLAT TYRES: {}", flat);
    if (v.submersion > 0.2f && v.kind == VehicleKind::Bathtub)
        fmt::format_to(line(), "SMOOTH SAILING (ALLEGEDLY)");
    else if (v.submersion > 0.5f)
        fmt::format_to(line(), "YOUR CAR IS NOW A BAD BOAT");
    if (v.airtime > kAirtimeShown) fmt::format_to(line(), "AIRTIME {:.1f}s", v.airtime);
}

std::string vehicle_remarks(const vehicles::Vehicle& v, float altitude, double elapsed) {
    std::string out;
    write_vehicle_remarks(v, altitude, elapsed, out);
    return out;
}

glm::vec4 remark_colour(const vehicles::Vehicle& v) {
    return v.airtime > kAirtimeShown && v.fire_time == 0.0f ? kAirBlue : kWarnRed;
}

void update_vehicle_panel(eng::Res<eng::Time> time, eng::Local<VehiclePanelMemory> memory, std::optional<eng::Res<player::PlayerState>> player,
                          std::optional<eng::Res<worldgen::IslandLayout>> layout,
                          eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity*> vehicles,
                          eng::Query<eng::Mut<eng::Visibility>, eng::With<VehiclePanel>> panels,
                          eng::Query<eng::Mut<ui::Text>, eng::With<VehName>> names,
                          eng::Query<eng::Mut<ui::Text>, eng::With<VehSpeed>, eng::Without<VehName>> speeds,
                          eng::Query<eng::Mut<ui::Text>, eng::Mut<ui::TextColor>, eng::With<VehExtra>,
                                     eng::Without<VehName>, eng::Without<VehSpeed>>
                              extras,
                          eng::Query<DialNeedle&, ui::UiTransform&> needles,
                          eng::Query<const VehBar&, eng::Mut<ui::Node>> bars) {
    const vehicles::Vehicle* ride = nullptr;
    glm::vec3 at{0.0f};
    glm::vec3 velocity{0.0f};
    if (player && (*player)->vehicle)
        if (auto found = vehicles.get(*(*player)->vehicle)) {
            ride = &std::get<0>(*found);
            at = std::get<1>(*found).translation();
            if (const eng::LinearVelocity* v = std::get<2>(*found)) velocity = v->value;
        }
    for (eng::Mut<eng::Visibility> shown : panels)
        shown.write().mode = ride ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    if (!ride) return;
    const vehicles::Vehicle& v = *ride;

    // An aircraft's speed is its speed through the air, as the flight display beside it reads
    // it: the forward part alone drops the climb and any slip.
    const float kmh = (vehicles::is_aircraft(v.kind) ? glm::length(velocity) : std::abs(v.forward_speed)) * 3.6f;
    std::string& speed = memory->speed;
    speed.clear();
    fmt::format_to(std::back_inserter(speed), "{}", eng::round_to<std::int64_t>(kmh));
    for (eng::Mut<ui::Text> t : speeds)
        if (t->text != speed) t.write().text.assign(speed);

    const double elapsed = time->elapsed_secs_f64();
    const float wobble = kmh > kWobbleFromKmh ? static_cast<float>(2.5 * std::sin(60.0 * elapsed)) : 0.0f;
    const float target = needle_target(kmh);
    for (auto [needle, tf] : needles) {
        step_needle(needle, target, time->delta_secs());
        tf.rotation = (needle.degrees + wobble) * std::numbers::pi_v<float> / 180.0f;
    }

    if (memory->name_for != v.kind) {
        memory->name = vehicles::vehicle_spec(v.kind).name;
        memory->name_for = v.kind;
    }
    const std::string_view name = memory->name;
    for (eng::Mut<ui::Text> t : names)
        if (t->text != name) t.write().text.assign(name);

    for (auto [bar, node] : bars) {
        float value = 0.0f;
        if (bar.index == 0)
            value = v.health / 100.0f;
        else if (bar.index == 1)
            value = v.engine_health / 100.0f;
        else if (bar.index == 2)
            value = flies(v.kind) ? v.throttle : v.boost_charge;
        else
            continue;  // no such gauge
        node.write().width = ui::Val::percent(100.0f * std::clamp(value, 0.0f, 1.0f));
    }

    const float ground = layout ? std::max(worldgen::height_at(**layout, at.x, at.z), 0.0f) : 0.0f;
    std::string& remarks = memory->remarks;
    write_vehicle_remarks(v, at.y - ground, elapsed, remarks);
    const glm::vec4 colour = remark_colour(v);
    for (auto [text, tint] : extras) {
        if (text->text != remarks) text.write().text.assign(remarks);
        tint.write().color = colour;
    }
}

}  // namespace hud
