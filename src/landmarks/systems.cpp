// The landmarks in play: parts that turn, the big wheel, the night lights and the
// sightseeing reward; and the plugin that puts it all on the schedule.
#include <bit>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/numeric.h"
#include "landmarks/helpers.h"
#include "landmarks/landmarks.h"

namespace landmarks {
namespace {

constexpr double kSystemsTau = 6.283185307179586;
constexpr float kWheelRate = 0.1f;        // rad/s: one turn in about a minute
constexpr float kBlinkFrom = 0.05f;       // night weight above which bulbs chase and lights flash
constexpr float kBeamFrom = 0.03f;        // above which the beam shows
constexpr float kLanternLumens = 3'000'000.0f;
constexpr float kSightRadius = 40.0f;
constexpr int kFamousKinds = 5;
const glm::vec4 kBulbsBright{9.0f, 6.5f, 3.0f, 1.0f};

void set_emissive(eng::Assets<eng::StandardMaterial>& materials, const eng::Handle<eng::StandardMaterial>& h,
                  glm::vec4 emissive) {
    if (eng::StandardMaterial* m = materials.get_mut(h)) m->emissive = emissive;
}

constexpr std::string_view kKindTexts[] = {"Lighthouse", "Turbine",  "Windmill",   "FerrisWheel",
                                           "Donut",      "Billboard", "Welcome",   "Cannon",
                                           "ZiplineTop", "ZiplineBottom", "Clearance"};

}  // namespace

float night_weight(float time_of_day, float fog) {
    const float f = time_of_day;
    float angle;
    if (f >= 0.2f && f < 0.8f)
        angle = (f - 0.2f) / 0.6f * kPi;
    else if (f >= 0.8f)
        angle = kPi + (f - 0.8f) / 0.4f * kPi;
    else
        angle = kPi + (f + 0.2f) / 0.4f * kPi;
    const float s = std::sin(angle), c = 0.9f * std::cos(angle);
    const float elevation = s / std::sqrt(s * s + c * c + 0.1764f);
    float d = std::clamp((elevation - 0.1f) / -0.22f, 0.0f, 1.0f);
    d = d * d * (3.0f - 2.0f * d);
    const float thick = 0.9f * fog;
    // A fog that is not a number leaves the sun to decide.
    return thick > d ? thick : d;
}

LightState light_state(float weight, double elapsed_secs) {
    LightState s;
    s.level = eng::saturating_cast<std::int32_t>(std::floor(50.0f * weight));
    if (weight > kBlinkFrom) {
        s.phase = eng::saturating_cast<std::int64_t>(std::floor(2.0 * elapsed_secs)) % 2 == 0;
        s.flash = std::fmod(elapsed_secs, 1.6) < 0.25;
    }
    return s;
}

void spin_parts(eng::Res<eng::Time> time, eng::Query<const Spin&, eng::Mut<eng::Transform>> parts) {
    const float dt = time->delta_secs();
    parts.each([&](const Spin& spin, eng::Mut<eng::Transform> transform) {
        const float rate = glm::length(spin.rate);
        if (!(rate * rate > 0.0f)) return;
        // About the part's own axes: the step goes on the right.
        const glm::quat step = glm::angleAxis(rate * dt, spin.rate / rate);
        eng::Transform& t = transform.write();
        t.rotation = glm::normalize(t.rotation * step);
    });
}

void turn_big_wheel(eng::Res<eng::Time> time, eng::Query<Wheel&, eng::Transform&, eng::Without<Gondola>> wheels,
                    eng::Query<const Gondola&, eng::Transform&, eng::Without<Wheel>> gondolas) {
    // With two wheels no one knows which the gondolas hang on, so neither turns.
    auto found = wheels.single();
    if (!found) return;
    auto& [wheel, transform] = *found;
    wheel.angle = static_cast<float>(std::fmod(static_cast<double>(wheel.angle) + kWheelRate * time->delta_secs(), kSystemsTau));
    transform.rotation = glm::angleAxis(wheel.angle, glm::vec3(0.0f, 0.0f, 1.0f));
    const float angle = wheel.angle;
    const double t = time->elapsed_secs_f64();
    gondolas.each([&](const Gondola& g, eng::Transform& at) {
        const float a = g.angle + angle;
        at.translation = {kGondolaCircle * std::cos(a), kGondolaCircle * std::sin(a) + kHubHeight, 0.0f};
        const auto sway = static_cast<float>(0.05 * std::sin(3.0 * g.angle + 1.1 * t));
        at.rotation = glm::angleAxis(sway, glm::vec3(0.0f, 0.0f, 1.0f));
    });
}

void light_landmarks(eng::Res<eng::Time> time, eng::Res<sky::TimeOfDay> clock, eng::Res<sky::Weather> weather,
                     std::optional<eng::Res<LandmarkMaterials>> landmark_materials,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                     eng::Query<eng::Mut<eng::Visibility>, eng::With<Beam>> beams,
                     eng::Query<eng::PointLight&, eng::With<LanternLight>> lanterns, eng::Local<LastLights> last) {
    if (!landmark_materials) return;
    const float w = night_weight(clock->time, weather->fog);
    const LightState state = light_state(w, time->elapsed_secs_f64());
    // A spawner run brings new materials and a hidden beam: they take the current light too.
    if (last->applied == state && !landmark_materials->is_changed()) return;
    last->applied = state;

    const LandmarkMaterials& m = **landmark_materials;
    const float lamp = 0.9f * w + 0.1f;
    set_emissive(*materials, m.lamp, {lamp * 6.0f, lamp * 5.0f, lamp * 2.6f, 1.0f});
    if (eng::StandardMaterial* beam = materials->get_mut(m.beam))
        beam->base_color = {0.13f * w, 0.12f * w, 0.08f * w, 1.0f};
    const glm::vec4 steady{w + 0.35f, 0.7f * w + 0.28f, 0.3f * w + 0.15f, 1.0f};
    const bool chase = w > kBlinkFrom;
    set_emissive(*materials, m.wheel_lights_a, chase && state.phase ? kBulbsBright : steady);
    set_emissive(*materials, m.wheel_lights_b, chase && !state.phase ? kBulbsBright : steady);
    set_emissive(*materials, m.warning_light,
                 state.flash ? glm::vec4(14.0f, 0.6f, 0.3f, 1.0f) : glm::vec4(0.3f, 0.02f, 0.01f, 1.0f));

    const eng::Visibility::Mode beam_mode = w <= kBeamFrom ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    beams.each([&](eng::Mut<eng::Visibility> v) {
        if (v->mode != beam_mode) v.write().mode = beam_mode;
    });
    lanterns.each([&](eng::PointLight& light) { light.intensity = kLanternLumens * w; });
}

std::string_view famous_name(LandmarkKind kind) {
    switch (kind) {
        case LandmarkKind::Lighthouse: return "The Lighthouse of Mild Concern";
        case LandmarkKind::Turbine: return "The Wind Farm (it farms wind)";
        case LandmarkKind::Windmill: return "The Old Windmill (still grinding)";
        case LandmarkKind::FerrisWheel: return "The Wheel of Mild Fun";
        case LandmarkKind::Donut: return "The Giant Donut (not edible)";
        default: return {};
    }
}

void count_sightseeing(eng::Res<eng::Time> time, eng::Res<LandmarkSites> sites, eng::Res<player::PlayerState> player,
                       eng::Query<const eng::GlobalTransform&> placed, eng::ResMut<economy::Stats> stats,
                       eng::Local<SightseeingTimer> timer, eng::MessageWriter<feedback::Stamp> stamps,
                       eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings,
                       eng::MessageWriter<common::SpawnFx> effects) {
    // Twice a second is plenty for a walk past a lighthouse.
    timer->seconds -= time->delta_secs();
    if (timer->seconds > 0.0f) return;
    timer->seconds = 0.5f;

    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    if (!who) return;
    const eng::GlobalTransform* global = placed.get(*who);
    if (!global) return;
    const glm::vec3 at = global->translation();

    for (int k = 0; k < kFamousKinds; ++k) {
        const std::uint32_t bit = 1u << k;
        if (stats->sights & bit) continue;
        const auto kind = static_cast<LandmarkKind>(k);
        bool near = false;
        for (const LandmarkSite& site : sites->sites) {
            if (site.kind != kind) continue;
            const glm::vec2 d{site.position.x - at.x, site.position.z - at.z};
            if (glm::length(d) < kSightRadius) {
                near = true;
                break;
            }
        }
        if (!near) continue;
        stats->sights |= bit;
        stamps.write(feedback::Stamp{fmt::format("SIGHTSEEING {}/{}", std::popcount(stats->sights), kFamousKinds),
                                   glm::vec4(0.38f, 0.82f, 1.0f, 1.0f)});
        notices.write(common::Notify{std::string(famous_name(kind)), 0});
        earnings.write(economy::Earn{"SIGHTSEEING", at, 250, false});
        effects.write(common::SpawnFx{at + glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f), 40, 1.0f,
                                      common::FxKind::Confetti});
    }
}

std::vector<NamedPlace> landmark_names(const std::vector<LandmarkSite>& sites) {
    std::vector<NamedPlace> out;
    out.reserve(sites.size());
    for (const LandmarkSite& site : sites) {
        const std::optional<LandmarkKind> kind = landmark_kind(static_cast<std::uint8_t>(site.kind));
        if (!kind) continue;
        const std::string_view famous = famous_name(*kind);
        out.push_back(NamedPlace{site.position.x, site.position.z,
                                 famous.empty() ? fmt::format("the {}", kKindTexts[static_cast<std::size_t>(*kind)])
                                                : std::string(famous)});
    }
    return out;
}

void LandmarksPlugin::build(eng::App& app) const {
    app.init_resource<LandmarkSites>()
        .add_systems(eng::OnEnter(common::AppState::Playing),
                     eng::systems<plan_landmark_sites, spawn_landmarks>().chain().in_set(LandmarkSet))
        .add_systems(eng::Update, eng::systems<spin_parts, turn_big_wheel, light_landmarks, lighthouse_foghorn,
                                               count_sightseeing>()
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace landmarks
