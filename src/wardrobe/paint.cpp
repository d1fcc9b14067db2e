// Paint on the player's cars: each car's own material kept the first time it is theirs, the
// chosen paint written over it in place, a police respray honoured until the next choice.
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

#include "wardrobe/systems.h"

namespace wardrobe {
namespace {

constexpr std::uint8_t kNothingApplied = 255;
constexpr std::uint8_t kResprayMark = 200;
constexpr float kRainbowDegreesPerSecond = 60.0f;

glm::vec4 srgb_colour(std::uint32_t rgb) {
    return eng::srgb_to_linear(glm::vec4(static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
                                         static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
                                         static_cast<float>(rgb & 0xff) / 255.0f, 1.0f));
}

// Glow and rainbow change with time and the night, so they are written every frame.
bool animated(std::uint8_t paint) { return paint == kGlowInTheDark || paint >= kLastPaint; }

}  // namespace

std::vector<eng::Entity> player_cars(const player::PlayerState& state, DeliveringCars& delivering) {
    std::vector<eng::Entity> cars;
    player_cars(state, delivering, cars);
    return cars;
}

void player_cars(const player::PlayerState& state, DeliveringCars& delivering, std::vector<eng::Entity>& cars) {
    cars.clear();
    const auto add = [&](eng::Entity car) {
        if (cars.empty() || cars.back() != car) cars.push_back(car);
    };
    for (const std::optional<eng::Entity>& car : {state.vehicle, state.last_vehicle})
        if (car) add(*car);
    delivering.each(add);
}

eng::StandardMaterial paint_material(const PaintSpec& paint, const eng::StandardMaterial& base, float time,
                                     float darkness) {
    eng::StandardMaterial m = base;
    switch (paint.kind) {
        case PaintKind::Factory: break;
        case PaintKind::Solid: m.base_color = srgb_colour(paint.colour); break;
        case PaintKind::Matte:
            m.base_color = srgb_colour(paint.colour);
            m.perceptual_roughness = 0.85f;
            m.metallic = 0.0f;
            m.clear_coat = 0.0f;
            break;
        case PaintKind::Metallic:
            m.base_color = srgb_colour(paint.colour);
            m.metallic = 1.0f;
            m.perceptual_roughness = paint.value;
            break;
        case PaintKind::GlowInTheDark:
            m.base_color = eng::srgb_to_linear(glm::vec4(0.72f, 0.95f, 0.6f, 1.0f));
            m.emissive = glm::vec4(0.3f, 2.6f, 0.5f, 1.0f) * darkness;
            break;
        case PaintKind::MissingTexture:
            m.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.0f, 1.0f, 1.0f));
            m.emissive = glm::vec4(0.9f, 0.0f, 0.9f, 1.0f);
            break;
        case PaintKind::Rainbow:
            m.base_color = eng::srgb_to_linear(
                eng::hsl_to_srgb(std::fmod(kRainbowDegreesPerSecond * time, 360.0f), 0.85f, 0.55f));
            break;
    }
    return m;
}

float darkness(float f) {
    const float pi = glm::pi<float>();
    float a = 0.0f;
    if (f >= 0.2f && f < 0.8f)
        a = (f - 0.2f) / 0.6f * pi;
    else if (f >= 0.8f)
        a = (f - 0.8f) / 0.4f * pi + pi;
    else
        a = (f + 0.2f) / 0.4f * pi + pi;
    const float x = 0.9f * std::cos(a);
    const float y = std::sin(a);
    const float elevation = y / std::sqrt(x * x + y * y + 0.1764f);
    const float t = std::clamp((elevation - 0.1f) / -0.2f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

void apply_paint(eng::Commands commands, eng::Res<economy::Stats> stats, eng::Res<player::PlayerState> state,
                 DeliveringCars delivering, eng::Query<const vehicles::Vehicle&, Painted&, const Resprayed*> painted,
                 eng::Query<const vehicles::Vehicle&, eng::Without<Painted>> unpainted,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Res<eng::RealTime> clock,
                 std::optional<eng::Res<sky::TimeOfDay>> day, eng::Local<std::vector<eng::Entity>> cars) {
    const std::uint8_t chosen = std::min(stats->paint, kLastPaint);
    const PaintSpec& spec = PAINTS[chosen].spec;
    const bool moving = animated(stats->paint);
    const float dark = darkness(day ? (*day)->time : sky::TimeOfDay{}.time);
    const float now = clock->elapsed_secs();
    player_cars(*state, delivering, *cars);
    for (const eng::Entity car : *cars) {
        if (const vehicles::Vehicle* fresh = unpainted.get(car)) {
            if (const eng::StandardMaterial* own = materials->get(fresh->paint_material))
                commands.entity(car).insert(Painted{*own, kNothingApplied});
            continue;
        }
        const auto found = painted.get(car);
        if (!found) continue;
        auto& [vehicle, p, respray] = *found;
        PaintSpec target = spec;
        std::uint8_t mark = chosen;
        if (respray && respray->paint == stats->paint) {
            const std::uint8_t colour = respray->colour % RESPRAY_COLOURS.size();
            target = PaintSpec{PaintKind::Solid, RESPRAY_COLOURS[colour].colour, 0.0f};
            mark = static_cast<std::uint8_t>(kResprayMark + respray->colour);
            if (p.applied == mark) continue;
        } else {
            if (respray) commands.entity(car).remove<Resprayed>();
            if (p.applied == chosen && !moving) continue;
        }
        p.applied = mark;
        if (eng::StandardMaterial* body = materials->get_mut(vehicle.paint_material))
            *body = paint_material(target, p.base, now, dark);
    }
}

}  // namespace wardrobe
