// The parking academy: three painted bays, cones at their mouths and a sign; a vehicle left
// still inside a bay for a second is graded out of 100.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "attractions/attractions.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "landmarks/landmarks.h"
#include "parking/academy.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "vehicles/vehicle.h"

namespace parking {
namespace {

namespace ui = eng::ui;

constexpr float kHalfWidths[3] = {1.75f, 1.45f, 1.2f};
constexpr float kHalfLength = 3.2f;
constexpr float kStill = 0.4f, kSettle = 1.0f, kCooldown = 30.0f;
constexpr float kPaintLift = 0.05f;

glm::vec2 unit_or_x(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec2(1.0f, 0.0f);
}

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

}  // namespace

AcademyFrame frame_academy(const worldgen::Footprint& runway) {
    AcademyFrame f;
    const glm::vec2 d = unit_or_x(runway.axis);
    const glm::vec2 a = unit_or_x({-d.y, d.x});
    f.along = {d.x, 0.0f, d.y};
    f.side = {a.x, 0.0f, a.y};
    const float h = runway.level;
    const glm::vec2 base2 = runway.centre - (runway.length * 0.5f - 30.0f) * d;
    const glm::vec3 base{base2.x, h, base2.y};
    for (int k = 0; k < 3; ++k) {
        const float w = kHalfWidths[k];
        const glm::vec3 c = base + 7.0f * static_cast<float>(k - 1) * f.side;
        for (float s : {-1.0f, 1.0f}) f.cones.push_back(c + s * (w + 0.6f) * f.side - 3.6f * f.along);
        f.bays.push_back({c, f.along, w, kHalfLength, 0.0f, 0.0f});
    }
    f.place = base + 13.5f * f.side - 4.0f * f.along;
    return f;
}

meshgen::MeshBuilder bay_lines(const AcademyFrame& f, float height) {
    meshgen::MeshBuilder b;
    const glm::vec4 paint = lin(0.95f, 0.95f, 0.95f);
    const glm::vec3 lift{0.0f, kPaintLift, 0.0f};
    const auto strip = [&](glm::vec3 s, glm::vec3 e) {
        s.y = e.y = height;
        const glm::vec3 u = glm::normalize(e - s);
        const glm::vec3 n = 0.08f * glm::vec3(-u.z, 0.0f, u.x);
        meshgen::add_quad(b, s + n + lift, e + n + lift, e - n + lift, s - n + lift, paint);
    };
    for (const ParkingBay& bay : f.bays) {
        const float w = bay.half_width;
        const glm::vec3 c = bay.centre;
        for (float s : {-1.0f, 1.0f})
            strip(c + s * (w + 0.08f) * f.side - kHalfLength * f.along, c + s * (w + 0.08f) * f.side + kHalfLength * f.along);
        strip(c + 3.28f * f.along - (w + 0.16f) * f.side, c + 3.28f * f.along + (w + 0.16f) * f.side);
    }
    return b;
}

meshgen::MeshBuilder sign_mesh() {
    meshgen::MeshBuilder b;
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 post = lin(0.45f, 0.47f, 0.5f);
    for (float x : {-1.8f, 1.8f}) meshgen::add_box(b, {x, 1.4f, -0.15f}, {0.1f, 1.6f, 0.1f}, level, post, 1.0f);
    meshgen::add_box(b, {0.0f, 2.4f, 0.0f}, {2.3f, 0.75f, 0.06f}, level, lin(0.2f, 0.45f, 0.9f), 1.0f);
    const auto lines = landmarks::layout_sign_lines({"DORVEL PARKING", "ACADEMY", "STOP IN A BAY"}, 4.2f, 1.2f, 0.08f);
    landmarks::add_block_text(b, lines, {0.0f, 2.4f, 0.065f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.03f,
                              {lin(1.0f, 1.0f, 1.0f), lin(1.0f, 0.85f, 0.25f), lin(1.0f, 1.0f, 1.0f)});
    return b;
}

bool inside_bay(const ParkingBay& bay, const ParkedCar& car) {
    const glm::vec3 u = bay.direction;
    const glm::vec2 across = unit_or_x({-u.z, u.x});
    const glm::vec3 v{across.x, 0.0f, across.y};
    for (float sr : {-1.0f, 1.0f})
        for (float sf : {-1.0f, 1.0f}) {
            const glm::vec3 c = car.position + sr * car.half.x * car.right + sf * car.half.y * car.forward - bay.centre;
            if (!(std::abs(glm::dot(c, v)) <= bay.half_width) || !(std::abs(glm::dot(c, u)) <= bay.half_length))
                return false;
        }
    return true;
}

BayScore bay_score(const ParkingBay& bay, std::size_t k, const ParkedCar& car) {
    const glm::vec3 u = bay.direction;
    const glm::vec2 across = unit_or_x({-u.z, u.x});
    const glm::vec3 v{across.x, 0.0f, across.y};
    const float cosine = glm::dot(u, car.forward);
    const float angle = std::acos(std::min(std::abs(cosine), 1.0f)) * (180.0f / std::numbers::pi_v<float>);
    const float offset = std::abs(glm::dot(car.position - bay.centre, v));
    BayScore r;
    r.reversed = cosine < 0.0f;
    float score = (100.0f - 45.0f * offset - 1.8f * angle) * (1.0f + 0.15f * static_cast<float>(k));
    if (r.reversed) score += 10.0f;
    // NaN falls to the floor of the clamp.
    score = score > 10.0f ? std::min(score, 100.0f) : 10.0f;
    r.score = static_cast<std::uint32_t>(score);
    return r;
}

std::string_view grade_word(std::uint32_t score) {
    if (score >= 95) return "PERFECT PARKING";
    if (score >= 80) return "LOVELY PARKING";
    if (score >= 60) return "PARKED. ISH.";
    return "LEGALLY PARKED";
}

void ParkOutput::clear() {
    stamps.clear();
    notices.clear();
    earnings.clear();
    effects.clear();
    sounds.clear();
}

void step_parking(Academy& a, economy::Stats& stats, const std::optional<ParkedCar>& car, float dt, ParkOutput& out) {
    for (ParkingBay& bay : a.bays) bay.cooldown = std::max(0.0f, bay.cooldown - dt);
    if (!car) {
        a.near = false;
        return;
    }
    a.near = !a.bays.empty() && glm::length(car->position - a.bays.front().centre) < kNear;
    if (a.bays.empty()) return;
    std::optional<BayScore> scored;
    std::size_t scored_bay = 0;
    for (std::size_t k = 0; k < a.bays.size(); ++k) {
        ParkingBay& bay = a.bays[k];
        if (!(car->speed <= kStill) || bay.cooldown != 0.0f || !inside_bay(bay, *car)) {
            bay.settle = 0.0f;
            continue;
        }
        bay.settle += dt;
        if (bay.settle < kSettle) continue;
        bay.settle = 0.0f;
        bay.cooldown = kCooldown;
        scored = bay_score(bay, k, *car);
        scored_bay = k;
    }
    if (!scored) return;
    const std::uint32_t score = scored->score;
    a.last_score = score;
    const bool best = score > stats.personal_records.fourth;
    if (best) stats.personal_records.fourth = score;
    const glm::vec3 centre = a.bays[scored_bay].centre;
    out.stamps.push_back({std::string(grade_word(score)) + " " + std::to_string(score),
                          attractions::opaque(score >= 80 ? attractions::kGreen : attractions::kBlue)});
    if (best) out.notices.push_back({"NEW PARKING RECORD: " + std::to_string(score) + "/100", 1});
    const auto money = 5 * static_cast<std::int64_t>(score);
    out.earnings.push_back(scored->reversed ? economy::Earn{"REVERSE PARKED", centre, money + 50, false}
                                            : economy::Earn{"PARKED", centre, money, false});
    out.effects.push_back({centre + glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f), score >= 95 ? 80u : 25u, 1.0f,
                           common::FxKind::Confetti});
    out.sounds.push_back({std::nullopt, 1.0f, 0.9f + static_cast<float>(score) / 400.0f, common::Sfx::Success});
}

bool parking_line(const Academy& a, const economy::Stats& stats, std::string& out) {
    if (!a.near) return false;
    out = "PARKING ACADEMY: stop inside a bay   best ";
    out += std::to_string(stats.personal_records.fourth);
    out += "/100";
    if (a.last_score) {
        out += "   last ";
        out += std::to_string(*a.last_score);
    }
    return true;
}

namespace {

void spawn_academy(eng::Commands commands, eng::ResMut<Academy> academy,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<props::PropAssets>> props,
                   eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (academy.read().spawned || !layout || !props) return;
    Academy& a = *academy;
    a.spawned = true;
    const worldgen::IslandLayout& l = **layout;
    const AcademyFrame f = frame_academy(l.runway);
    a.bays = f.bays;
    a.place = f.place;
    for (const glm::vec3& cone : f.cones) props::spawn_street_prop(commands, **props, props::StreetKind::Cone, cone, 0.0f);
    eng::StandardMaterial paint;
    paint.unlit = true;
    paint.fog_enabled = true;
    commands.spawn(eng::Name{"Parking Academy lines"},
                   eng::Mesh3d{meshes->add(meshgen::finish_mesh(bay_lines(f, l.runway.level)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(std::move(paint))}, eng::Transform{});
    eng::Transform sign = eng::Transform::from_translation(
        {f.place.x, worldgen::height_at(l, f.place.x, f.place.z), f.place.z});
    sign.rotation = glm::angleAxis(std::atan2(-f.along.x, -f.along.z), glm::vec3(0.0f, 1.0f, 0.0f));
    commands.spawn(eng::Name{"Parking Academy sign"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(sign_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(eng::StandardMaterial{})}, sign);
}

void grade_parking(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<Academy> academy,
                   eng::ResMut<economy::Stats> stats,
                   eng::Query<const eng::GlobalTransform&, const vehicles::Vehicle&, const eng::LinearVelocity&> cars,
                   eng::Local<ParkOutput> scratch, eng::MessageWriter<feedback::Stamp> stamps,
                   eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings,
                   eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds) {
    std::optional<ParkedCar> car;
    if (player->vehicle)
        if (auto found = cars.get(*player->vehicle)) {
            const auto& [g, v, vel] = *found;
            const glm::mat4& m = g.m;
            car = ParkedCar{g.translation(), -glm::normalize(glm::vec3(m[2])), glm::normalize(glm::vec3(m[0])),
                            {v.half_extents.x, v.half_extents.z}, glm::length(vel.value)};
        }
    ParkOutput& out = *scratch;
    out.clear();
    step_parking(*academy, *stats, car, time->delta_secs(), out);
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
}

void update_label(eng::Res<Academy> academy, eng::Res<economy::Stats> stats,
                  eng::Query<eng::Mut<ui::Node>, eng::With<ParkingChip>> chips,
                  eng::Query<eng::Mut<ui::Text>, eng::With<ParkingText>> texts, eng::Local<std::string> line) {
    const bool on = parking_line(*academy, *stats, *line);
    attractions::show_line<ParkingChip, ParkingText>(on ? std::optional<std::string_view>(*line) : std::nullopt, chips,
                                                    texts);
}

constexpr auto build_added_ui = attractions::build_added_ui<ParkingChip, ParkingText, 0.32f, 0.93f, 0.64f>;

}  // namespace

void ParkingPlugin::build(eng::App& app) const {
    app.init_resource<Academy>().add_systems(
        eng::Update, eng::systems<spawn_academy, build_added_ui, grade_parking, update_label>().run_if(
                         eng::in_state(common::AppState::Playing)));
}

}  // namespace parking
