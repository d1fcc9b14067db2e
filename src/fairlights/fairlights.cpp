// Stringing the fairground's lights once the attractions stand, and lighting them after dark.
#include "fairlights/fairlights.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtx/quaternion.hpp>

#include "common/common.h"
#include "cowrousel/cowrousel.h"
#include "dunk/dunk.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "fair/fair.h"
#include "fortune/fortune.h"
#include "meshgen/stamp.h"
#include "meshgen/taken.h"
#include "props/props.h"
#include "sky/sky.h"

namespace fairlights {
namespace {

const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 lin(glm::vec3 c) { return eng::srgb_to_linear(glm::vec4(c, 1.0f)); }

// Local +Z along `d`; straight back needs its own half turn.
glm::quat along(glm::vec3 d) {
    const float l = glm::length(d);
    if (!(l > 0.0f)) return kNoTurn;
    const glm::vec3 u = d / l;
    if (u.z >= 1.0f - 1e-6f) return kNoTurn;
    if (u.z <= -1.0f + 1e-6f) return glm::angleAxis(glm::pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::rotation(glm::vec3(0.0f, 0.0f, 1.0f), u);
}

}  // namespace

std::vector<glm::vec3> sag_curve(glm::vec3 a, glm::vec3 b, float sag, std::uint32_t n) {
    std::vector<glm::vec3> out;
    out.reserve(n + 1);
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float t = float(i) / float(n);
        out.push_back(a * (1.0f - t) + b * t - glm::vec3(0.0f, 4.0f * sag * t * (1.0f - t), 0.0f));
    }
    return out;
}

std::vector<Bulb> bulbs_along_span(glm::vec3 a, glm::vec3 b, float sag, std::uint32_t n, std::uint64_t first) {
    const std::vector<glm::vec3> wire = sag_curve(a, b, sag, n);
    std::vector<Bulb> out;
    for (std::uint32_t i = 1; i < n; ++i)
        out.push_back({wire[i] - glm::vec3(0.0f, 0.08f, 0.0f), std::uint32_t((first + i) % PALETTE.size())});
    return out;
}

std::vector<glm::vec3> anchor_points(const Anchors& a) {
    std::vector<glm::vec3> p;
    if (a.striker) p.push_back(*a.striker + glm::vec3(0.0f, 6.9f, 0.0f));
    if (a.gallery) p.push_back(*a.gallery + glm::vec3(0.0f, 3.95f, 0.0f) - 0.1f * a.gallery_facing);
    if (a.carousel) p.push_back(*a.carousel + glm::vec3(0.0f, 5.4f, 0.0f));
    if (a.tent) p.push_back(*a.tent + glm::vec3(0.0f, 4.35f, 0.0f));
    if (a.tank) p.push_back(*a.tank + glm::vec3(0.0f, 3.0f, 0.0f));
    if (p.empty()) return p;
    glm::vec2 c{0.0f};
    for (const glm::vec3& q : p) c += glm::vec2(q.x, q.z);
    c /= float(p.size());
    std::stable_sort(p.begin(), p.end(), [&](const glm::vec3& l, const glm::vec3& r) {
        return std::atan2(l.z - c.y, l.x - c.x) < std::atan2(r.z - c.y, r.x - c.x);
    });
    return p;
}

Plan plan_lights(const std::vector<glm::vec3>& points, std::optional<glm::vec3> carousel) {
    Plan plan;
    const std::size_t n = points.size();
    const std::size_t spans = n == 2 ? 1 : n;
    for (std::size_t k = 0; k < spans && n >= 2; ++k) {
        const glm::vec3 a = points[k], b = points[(k + 1) % n];
        const float len = glm::distance(a, b);
        if (!(len <= kLongestSpan)) continue;
        const float sag = 0.12f * len;
        const float segs = std::max(std::ceil(len / 0.7f), 2.0f);
        const std::uint32_t s = segs >= 4294967295.0f ? 0xFFFFFFFFu : std::uint32_t(segs);
        plan.wires.push_back(sag_curve(a, b, sag, s));
        const std::vector<Bulb> more = bulbs_along_span(a, b, sag, s, plan.bulbs.size());
        plan.bulbs.insert(plan.bulbs.end(), more.begin(), more.end());
        ++plan.strings;
    }
    if (carousel)
        for (std::uint32_t j = 0; j < 32; ++j) {
            const float a = glm::two_pi<float>() * float(j) / 32.0f;
            plan.bulbs.push_back({*carousel + glm::vec3(5.55f * std::cos(a), 3.7f, 5.55f * std::sin(a)), j % 5});
        }
    return plan;
}

meshgen::MeshBuilder lights_mesh(const Plan& plan) {
    meshgen::MeshBuilder b;
    const glm::vec4 wire = lin(glm::vec3(0.1f));
    for (const std::vector<glm::vec3>& w : plan.wires)
        for (std::size_t i = 0; i + 1 < w.size(); ++i) {
            const glm::vec3 d = w[i + 1] - w[i];
            meshgen::add_box(b, 0.5f * (w[i] + w[i + 1]), {0.012f, 0.012f, 0.5f * glm::length(d)}, along(d), wire, 1.0f);
        }
    const glm::vec4 bottom = lin(glm::vec3(0.5f));
    // A bulb of each colour built once, then copied to every bulb of that colour.
    std::array<meshgen::MeshBuilder, PALETTE.size()> bulbs;
    for (std::size_t k = 0; k < PALETTE.size(); ++k)
        meshgen::add_ellipsoid(bulbs[k], meshgen::kStampOrigin, {0.06f, 0.08f, 0.06f}, 3, 6,
                               lin(glm::vec3(0.6f) + 0.4f * PALETTE[k]), bottom, 0.0f, 0);
    meshgen::make_room_for_stamps(b, bulbs[0], plan.bulbs.size());
    for (const Bulb& bulb : plan.bulbs) meshgen::stamp(b, bulbs[bulb.colour], bulb.at);
    return b;
}

float darkness(float tau, float fog) {
    const float h = sky::sun_height(tau);
    const float x = std::clamp((h - 0.12f) / -0.2f, 0.0f, 1.0f);
    const float d = x * x * (3.0f - 2.0f * x);
    const float dim = 0.8f * fog;
    // A dimming that is not a number leaves the sun's darkness alone.
    return std::isnan(dim) || !(dim > d) ? d : dim;
}

float pulse(std::size_t j, double t) {
    return 10.0f + 6.0f * float(0.5 + 0.5 * std::sin(1.3 * double(j) + 2.2 * t));
}

namespace {

void spawn_fair_lights(eng::Res<eng::Time> time, std::optional<eng::Res<fair::Fair>> fair,
                       std::optional<eng::Res<cowrousel::Cowrousel>> carousel,
                       std::optional<eng::Res<fortune::Fortune>> tent, std::optional<eng::Res<dunk::Dunk>> tank,
                       std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<FairLights> lights,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    if (lights.read().spawned) return;
    FairLights& l = *lights;
    l.spawn_timer += time->delta_secs();
    if (l.spawn_timer < kSpawnDelay) return;
    l.spawned = true;
    Anchors a;
    if (fair) {
        a.striker = (*fair)->striker_position;
        a.gallery = (*fair)->gallery_position;
        a.gallery_facing = (*fair)->gallery_facing;
    }
    if (carousel) a.carousel = (*carousel)->position;
    if (tent) a.tent = (*tent)->tent;
    if (tank) a.tank = (*tank)->pos;
    const std::vector<glm::vec3> points = anchor_points(a);
    if (points.size() < 2) {
        eng::log_info("[fairlights] nothing to string lights between");
        return;
    }
    const Plan plan = plan_lights(points, a.carousel);
    const eng::Handle<eng::StandardMaterial> paint =
        shared ? (*shared)->prop_material : materials->add(eng::StandardMaterial{});
    commands.spawn(eng::Name{"Fair lights"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(lights_mesh(plan)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{paint}, eng::Transform{});
    l.glow_materials.clear();
    std::vector<eng::Handle<eng::StandardMaterial>> halos;
    for (const glm::vec3& c : PALETTE) {
        eng::StandardMaterial glow;
        glow.base_color = glm::vec4(0.2f * c, 1.0f);
        glow.emissive = glm::vec4(14.0f * c, 1.0f);
        l.glow_materials.push_back(materials->add(glow));
        eng::StandardMaterial halo;
        halo.base_color = glm::vec4(c, 1.0f);
        halo.alpha_mode = eng::AlphaMode::Add;
        halo.unlit = true;
        halos.push_back(materials->add(halo));
    }
    // A bulb's glow and its three halos built once, then copied to every bulb.
    meshgen::MeshBuilder glow_unit, halo_unit;
    meshgen::add_ellipsoid(glow_unit, meshgen::kStampOrigin, {0.08f, 0.1f, 0.08f}, 3, 6, glm::vec4(1.0f),
                           glm::vec4(1.0f), 0.0f, 0);
    for (const auto& [r, g] : {std::pair{0.14f, 0.11f}, std::pair{0.24f, 0.055f}, std::pair{0.38f, 0.025f}})
        meshgen::add_ellipsoid(halo_unit, meshgen::kStampOrigin, glm::vec3(r), 4, 8, glm::vec4(glm::vec3(g), 1.0f),
                               glm::vec4(glm::vec3(g), 1.0f), 0.0f, 0);
    for (std::uint32_t k = 0; k < PALETTE.size(); ++k) {
        meshgen::MeshBuilder glow, halo;
        const auto lit = static_cast<std::size_t>(
            std::count_if(plan.bulbs.begin(), plan.bulbs.end(), [&](const Bulb& b) { return b.colour == k; }));
        meshgen::make_room_for_stamps(glow, glow_unit, lit);
        meshgen::make_room_for_stamps(halo, halo_unit, lit);
        for (const Bulb& b : plan.bulbs) {
            if (b.colour != k) continue;
            meshgen::stamp(glow, glow_unit, b.at);
            meshgen::stamp(halo, halo_unit, b.at);
        }
        if (glow.positions.empty()) continue;
        l.entities.push_back(commands
                                 .spawn(eng::Name{"Fair lights (glow)"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(std::move(glow)))},
                                        eng::MeshMaterial3d<eng::StandardMaterial>{l.glow_materials[k]}, eng::Transform{},
                                        eng::Visibility{eng::Visibility::Inherited})
                                 .id());
        l.entities.push_back(commands
                                 .spawn(eng::Name{"Fair lights (halo)"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(std::move(halo)))},
                                        eng::MeshMaterial3d<eng::StandardMaterial>{halos[k]}, eng::Transform{},
                                        eng::Visibility{eng::Visibility::Inherited})
                                 .id());
    }
    l.bulbs = plan.bulbs.size();
    eng::log_info("[fairlights] {} strings, {} bulbs", plan.strings, l.bulbs);
}

void light_fair_lights(eng::Res<eng::Time> time, std::optional<eng::Res<sky::TimeOfDay>> clock,
                       std::optional<eng::Res<sky::Weather>> weather, eng::ResMut<FairLights> lights,
                       eng::Query<eng::Mut<eng::Visibility>> visibility,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<float> countdown) {
    if (lights.read().entities.empty()) return;
    *countdown -= time->delta_secs();
    if (*countdown > 0.0f) return;
    *countdown = kCheckEvery;
    const float tau = clock ? (*clock)->time : 0.5f;
    const bool lit = darkness(tau, weather ? (*weather)->fog : 0.0f) > 0.3f;
    const eng::Visibility::Mode want = lit ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    for (const eng::Entity e : lights.read().entities)
        if (auto v = visibility.get(e))
            if ((*v)->mode != want) v->write().mode = want;
    if (lit) {
        const double t = time->elapsed_secs_f64();
        const std::vector<eng::Handle<eng::StandardMaterial>>& glows = lights.read().glow_materials;
        for (std::size_t j = 0; j < glows.size(); ++j)
            if (eng::StandardMaterial* m = materials->get_mut(glows[j]))
                m->emissive = glm::vec4(PALETTE[j] * pulse(j, t), 1.0f);
    }
    if (lights.read().lit != lit) lights->lit = lit;
}

}  // namespace

void FairLightsPlugin::build(eng::App& app) const {
    app.init_resource<FairLights>().add_systems(
        eng::Update,
        eng::systems<spawn_fair_lights, light_fair_lights>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace fairlights
