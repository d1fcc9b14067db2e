#include "guide/guide.h"

#include <algorithm>
#include <cmath>

#include "waypoint/waypoint.h"
#include "characters/characters.h"
#include "common/common.h"
#include "engine/transform.h"
#include "guide_pick/guide_pick.h"
#include "meshgen/meshgen.h"
#include "player_state/player_state.h"
#include "route/route.h"
#include "settings/settings.h"
#include "spray_state/spray_state.h"
#include "tasks/tasks.h"
#include "vehicles/vehicles.h"
#include "worldgen/queries.h"

namespace guide {
namespace {

constexpr float kHideWithin = 22.0f;    // m to the objective
constexpr float kFollowWithin = 40.0f;  // m to the route's first point
constexpr float kBendBelow = 0.8f;      // cosine between directions 10 m apart
constexpr float kFlatEnough = 0.6f;     // a hit steeper than this is ignored
constexpr float kFadeRate = 6.0f;
constexpr float kRealStepCap = 0.05f;
constexpr glm::vec3 kGold{1.0f, 0.84f, 0.22f};
constexpr glm::vec3 kGoldGlow{0.9f, 0.7f, 0.1f};
constexpr glm::vec3 kPurple{0.72f, 0.5f, 1.0f};
constexpr glm::vec3 kPurpleGlow{0.45f, 0.2f, 1.0f};
constexpr float kBrightAlpha = 0.7f;
constexpr float kDimAlpha = 0.3f;
constexpr float kDimGlow = 0.4f;
constexpr float kHidden = 0.001f;

glm::vec2 flat_unit_or(glm::vec3 v, glm::vec2 fallback) {
    const glm::vec2 f(v.x, v.z);
    const float l = glm::length(f);
    return l > 0.0f && std::isfinite(l) ? f / l : fallback;
}

void paint(eng::StandardMaterial& m, glm::vec3 base, glm::vec3 glow, bool dim) {
    m.base_color = eng::srgb_to_linear(glm::vec4(base, dim ? kDimAlpha : kBrightAlpha));
    m.emissive = dim ? glm::vec4(glow, 1.0f) * kDimGlow : glm::vec4(glow, 1.0f);
}

eng::StandardMaterial chevron_material(bool dim) {
    eng::StandardMaterial m;
    m.alpha_mode = eng::AlphaMode::Blend;
    paint(m, kGold, kGoldGlow, dim);
    return m;
}

eng::Mesh chevron_mesh() {
    meshgen::MeshBuilder mesh;
    const glm::vec4 white{1.0f};
    const glm::vec4 rim = eng::srgb_to_linear(glm::vec4(0.72f, 0.72f, 0.72f, 1.0f));
    for (float s : {-1.0f, 1.0f}) {
        const glm::quat turn = glm::angleAxis(s * 0.75f, glm::vec3(0, 1, 0));
        meshgen::add_box(mesh, {0.36f * s, 0.0f, 0.05f}, {0.17f, 0.035f, 0.62f}, turn, white, 1.0f);
        meshgen::add_box(mesh, {0.36f * s, -0.02f, 0.05f}, {0.2f, 0.02f, 0.66f}, turn, rim, 1.0f);
    }
    return meshgen::finish_mesh(mesh);
}

void spawn_chevrons(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    const eng::Handle<eng::Mesh> mesh = meshes->add(chevron_mesh());
    ChevronMaterials looks{materials->add(chevron_material(false)), materials->add(chevron_material(true)), false};
    for (std::size_t i = 0; i < kChevrons; ++i) {
        eng::Transform t;
        t.scale = glm::vec3(kHidden);
        commands.spawn(eng::Name{"Guide chevron"}, Chevron{i, 0.0f}, eng::Mesh3d{mesh},
                       eng::MeshMaterial3d<eng::StandardMaterial>{i < kBright ? looks.bright : looks.dim}, t,
                       eng::GlobalTransform{});
    }
    commands.insert_resource(std::move(looks));
}

// The waypoint, else a running escape unless a task is pinned, else the guided task.
std::optional<glm::vec2> objective_of(const activities::Waypoint* waypoint, const std::optional<glm::vec3>& escape,
                                      const tasks::Tasks* list, glm::vec3 from) {
    if (waypoint && waypoint->target) return glm::vec2(waypoint->target->x, waypoint->target->z);
    if (escape && !(list && list->guided)) return glm::vec2(escape->x, escape->z);
    if (list)
        if (const tasks::Task* t = pick_target(*list, from); t && t->target) return glm::vec2(t->target->x, t->target->z);
    return std::nullopt;
}

void update_chevrons(eng::Res<eng::RealTime> time, eng::Res<player::PlayerState> player,
                     std::optional<eng::Res<tasks::Tasks>> task_list,
                     std::optional<eng::Res<activities::Waypoint>> waypoint,
                     std::optional<eng::ResMut<ChevronMaterials>> looks,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Res<common::UiFocus> focus,
                     std::optional<eng::Res<settings::Settings>> settings,
                     std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     eng::Query<const eng::GlobalTransform&, eng::Without<Chevron>> globals,
                     eng::Query<eng::Transform&, Chevron&> chevrons, std::optional<eng::Res<nav::Route>> route,
                     std::optional<eng::Res<eng::PhysicsWorld>> physics,
                     eng::Query<eng::Entity, eng::With<characters::Character>> people,
                     eng::Query<eng::Entity, eng::With<vehicles::Vehicle>> vehicles,
                     std::optional<eng::Res<spray::Escape>> escape) {
    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    if (!who) return;
    const eng::GlobalTransform* g = globals.get(*who);
    if (!g) return;
    GuideView view;
    view.origin = g->translation();
    const activities::Waypoint* wp = waypoint ? &**waypoint : nullptr;
    view.objective = objective_of(wp, escape ? (*escape)->front : std::nullopt, task_list ? &**task_list : nullptr,
                                  view.origin);
    view.driving = player->vehicle.has_value();
    view.focus = focus->ui_open;
    view.arrow_on = !settings || (*settings)->guide_arrow;
    if (looks) recolour(**looks, wp && wp->target, *materials);

    static const std::vector<glm::vec3> no_route;
    const std::array<Placement, kChevrons> places =
        place_chevrons(view, route ? (*route)->points : no_route, route ? (*route)->remaining : 0.0f);
    const Spacing sp = spacing(view.driving);
    const float k = std::min(std::min(time->delta_secs(), kRealStepCap) * kFadeRate, 1.0f);
    const float seconds = time->elapsed_secs();
    auto accept = [&](eng::Entity entity, eng::Entity body) {
        return !people.contains(entity) && !people.contains(body) && !vehicles.contains(entity) &&
               !vehicles.contains(body);
    };
    const eng::PhysicsWorld* world = physics ? &**physics : nullptr;
    const worldgen::IslandLayout* ground = layout ? &**layout : nullptr;
    for (auto [t, c] : chevrons) {
        if (c.index >= kChevrons) continue;
        const Placement& p = places[c.index];
        c.fade += (p.target - c.fade) * k;
        t.scale = glm::vec3(chevron_scale(c.fade, c.index, seconds, sp.size));
        // A hidden chevron needs no ground: it finds it again the frame it shows.
        if (t.scale.x == kHidden) continue;
        const Ground under = ground_under(world, ground, p.at, accept);
        t.rotation = lay_flat(under.normal, p.direction);
        t.translation = glm::vec3(p.at.x, under.height + 0.1f, p.at.z);
    }
}

}  // namespace

Spacing spacing(bool driving) { return driving ? Spacing{9.0f, 3.0f, 1.25f, 140.0f} : Spacing{2.2f, 1.2f, 0.8f, 60.0f}; }

std::array<Placement, kChevrons> place_chevrons(const GuideView& view, const std::vector<glm::vec3>& route,
                                                float remaining) {
    const Spacing sp = spacing(view.driving);
    const glm::vec3 o = view.origin;
    glm::vec2 d{0.0f, -1.0f};
    float show = 0.0f;
    if (view.objective && !view.focus && view.arrow_on) {
        const glm::vec2 to = *view.objective - glm::vec2(o.x, o.z);
        const float e = glm::length(to);
        if (e >= kHideWithin) show = 1.0f;
        if (e > 0.0f) d = to / e;
    }
    const std::size_t n = route.size();
    const float k = n == 0 ? 0.0f : glm::length(o - route.front());
    const bool followed = n >= 2 && k < kFollowWithin;
    std::optional<float> bend;
    if (followed) {
        const float w = sp.first + 2.0f * sp.gap;
        const float lead = w - std::min(k, w / 2.0f);
        for (float s = lead + 2.0f; s < lead + sp.lookahead && s < remaining; s += 2.0f) {
            const auto a = worldgen::polyline_point_at(route, s);
            const auto b = worldgen::polyline_point_at(route, s + 10.0f);
            if (!a || !b) continue;
            if (glm::dot(flat_unit_or(a->direction, glm::vec2(0.0f)), flat_unit_or(b->direction, glm::vec2(0.0f))) <
                kBendBelow) {
                bend = s + 10.0f;
                break;
            }
        }
    }
    std::array<Placement, kChevrons> out;
    for (std::size_t i = 0; i < kChevrons; ++i) {
        const float a = sp.first + float(i) * sp.gap;
        Placement& p = out[i];
        p.at = glm::vec3(o.x + d.x * a, o.y, o.z + d.y * a);
        p.direction = d;
        std::optional<worldgen::RoadPoint> sample;
        if (i < kBright) {
            p.target = show;
            if (followed) sample = worldgen::polyline_point_at(route, a - std::min(k, a / 2.0f));
        } else if (bend) {
            sample = worldgen::polyline_point_at(route, *bend + float(i - kBright) * sp.gap * 1.2f);
            p.target = sample ? show : 0.0f;
        }
        if (sample) {
            p.at = sample->point;
            p.direction = flat_unit_or(sample->direction, d);
        }
    }
    return out;
}

Ground ground_under(const eng::PhysicsWorld* physics, const worldgen::IslandLayout* layout, glm::vec3 at,
                    const std::function<bool(eng::Entity, eng::Entity)>& accept) {
    auto height = [&](float x, float z) { return layout ? worldgen::height_at(*layout, x, z) : 0.0f; };
    const float h = std::max(height(at.x, at.z), 0.0f);
    const float top = std::max(at.y, h) + 2.5f;
    if (physics)
        if (const auto hit = physics->raycast({at.x, top, at.z}, {0, -1, 0}, top - h + 1.0f, {}, true, accept);
            hit && hit->normal.y > kFlatEnough)
            return {top - hit->distance, hit->normal};
    const glm::vec3 slope{height(at.x - 2.0f, at.z) - height(at.x + 2.0f, at.z), 4.0f,
                          height(at.x, at.z - 2.0f) - height(at.x, at.z + 2.0f)};
    return {h, glm::normalize(slope)};
}

glm::quat lay_flat(glm::vec3 normal, glm::vec2 direction) {
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    const float c = glm::dot(up, normal);
    glm::quat tilt{1.0f, 0.0f, 0.0f, 0.0f};
    if (c < -0.99999976f)
        tilt = glm::angleAxis(3.14159265f, glm::vec3(1.0f, 0.0f, 0.0f));
    else if (c <= 0.99999976f)
        tilt = glm::angleAxis(std::acos(std::clamp(c, -1.0f, 1.0f)), glm::normalize(glm::cross(up, normal)));
    return tilt * glm::angleAxis(std::atan2(-direction.x, -direction.y), up);
}

float chevron_scale(float fade, std::size_t index, float seconds, float size) {
    if (fade < 0.02f) return kHidden;
    const float w = 0.5f + 0.5f * std::sin(3.0f * seconds - 0.9f * float(index));
    return (w * w * 0.35f + 0.8f) * fade * size;
}

bool recolour(ChevronMaterials& materials, bool waypoint, eng::Assets<eng::StandardMaterial>& assets) {
    if (waypoint == materials.waypoint_mode) return false;
    materials.waypoint_mode = waypoint;
    const glm::vec3 base = waypoint ? kPurple : kGold;
    const glm::vec3 glow = waypoint ? kPurpleGlow : kGoldGlow;
    if (eng::StandardMaterial* m = assets.get_mut(materials.bright)) paint(*m, base, glow, false);
    if (eng::StandardMaterial* m = assets.get_mut(materials.dim)) paint(*m, base, glow, true);
    return true;
}

void GuidePlugin::build(eng::App& app) const {
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_chevrons>());
    app.add_systems(eng::Update, eng::systems<update_chevrons>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace guide
