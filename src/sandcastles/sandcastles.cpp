// Sandcastles: the stages and their meshes, the presses, the sea, and the systems in play.
#include "sandcastles/sandcastles.h"

#include <bit>
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "camera/camera.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "worldgen/queries.h"

namespace sandcastles {
namespace {

constexpr float kSameCastle = 1.8f;
constexpr float kSeaReach = 18.0f;
const glm::vec3 kUp{0.0f, 1.0f, 0.0f};
const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};
const glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

float radians(float degrees) { return degrees * (std::numbers::pi_v<float> / 180.0f); }

}  // namespace

bool sea_nearby(const worldgen::IslandLayout& layout, float x, float z) {
    for (int k = 0; k < 8; ++k) {
        const float a = radians(45.0f * static_cast<float>(k));
        if (worldgen::height_at(layout, x + kSeaReach * std::cos(a), z + kSeaReach * std::sin(a)) < 0.0f) return true;
    }
    return false;
}

meshgen::MeshBuilder build_castle_mesh(std::uint8_t stage) {
    meshgen::MeshBuilder m;
    const glm::vec4 sand = lin(0.93f, 0.82f, 0.58f), damp = lin(0.8f, 0.68f, 0.45f);
    meshgen::add_ellipsoid(m, glm::vec3(0.0f), {0.55f, 0.25f, 0.55f}, 4, 10, sand, damp, 0.0f, 0);
    if (stage < 2) return m;
    meshgen::add_cylinder(m, {0.0f, 0.35f, 0.0f}, kLevel, 0.2f, 0.2f, 0.22f, 10, sand, sand, true);
    meshgen::add_cone(m, {0.0f, 0.57f, 0.0f}, kLevel, 0.22f, 0.25f, 10, sand, sand);
    if (stage < 3) return m;
    for (float deg : {45.0f, 135.0f, 225.0f, 315.0f}) {
        const glm::vec2 c{0.48f * std::cos(radians(deg)), 0.48f * std::sin(radians(deg))};
        meshgen::add_cylinder(m, {c.x, 0.18f, c.y}, kLevel, 0.11f, 0.11f, 0.18f, 8, sand, sand, true);
        for (float d : {0.0f, 90.0f, 180.0f, 270.0f})
            meshgen::add_box(m, {c.x + 0.08f * std::cos(radians(d)), 0.38f, c.y + 0.08f * std::sin(radians(d))},
                             glm::vec3(0.03f), kLevel, sand, 1.0f);
    }
    if (stage < 4) return m;
    for (float deg : {0.0f, 90.0f, 180.0f, 270.0f}) {
        const float a = radians(deg);
        meshgen::add_box(m, {0.34f * std::cos(a), 0.1f, 0.34f * std::sin(a)}, {0.05f, 0.1f, 0.3f},
                         glm::angleAxis(-a, kUp), sand, 1.0f);
    }
    meshgen::add_torus(m, {0.0f, -0.08f, 0.0f}, glm::angleAxis(radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)), 0.85f,
                       0.08f, 20, 6, lin(0.55f, 0.45f, 0.32f));
    if (stage < 5) return m;
    const glm::vec4 pole = lin(0.3f, 0.25f, 0.2f);
    meshgen::add_cylinder(m, {0.0f, 0.95f, 0.0f}, kLevel, 0.008f, 0.008f, 0.18f, 4, pole, pole, false);
    meshgen::add_box(m, {0.08f, 1.07f, 0.0f}, {0.08f, 0.05f, 0.004f}, kLevel, lin(0.9f, 0.15f, 0.15f), 1.0f);
    return m;
}

void PressOutput::clear() {
    started.reset();
    raised.reset();
    pushed_out.reset();
    yaw = 0.0f;
    stamps.clear();
    notices.clear();
    effects.clear();
    sounds.clear();
}

bool castle_ground(const worldgen::IslandLayout& layout, glm::vec3 p) {
    return worldgen::ground_kind_at(layout, p.x, p.z) == worldgen::GroundKind::Sand && p.y >= 0.0f &&
           worldgen::occupied_at(layout, p.x, p.z) == 0;
}

glm::vec2 building_spot(glm::vec3 p, float yaw) { return {p.x - 1.2f * std::sin(yaw), p.z - 1.2f * std::cos(yaw)}; }

CastleDraws castle_draws(glm::vec2 s, bool near_sea) {
    SplitMix64 rng{std::uint64_t{std::bit_cast<std::uint32_t>(s.x)} ^ 0x9e3779b97f4a7c15ull ^
                   (std::uint64_t{std::bit_cast<std::uint32_t>(s.y)} << 7)};
    CastleDraws d;
    d.yaw = rng.next_unit() * 6.28f;
    if (near_sea) d.wash_timer = 180.0f + 180.0f * rng.next_unit();
    return d;
}

void press_at(Sandcastles& sc, const worldgen::IslandLayout& layout, glm::vec2 s, std::uint32_t& finished,
              PressOutput& out) {
    for (std::size_t i = 0; i < sc.castles.size(); ++i) {
        Castle& c = sc.castles[i];
        if (c.washing || !(glm::length(glm::vec2(c.position.x, c.position.z) - s) < kSameCastle)) continue;
        if (c.stage >= kFinished) {
            out.notices.push_back({"IT'S FINISHED. IT'S PERFECT. LEAVE IT ALONE.", 1});
            return;
        }
        c.stage += 1;
        out.raised = i;
        out.sounds.push_back({c.position, 0.4f, 1.6f, common::Sfx::Thud});
        out.effects.push_back({c.position + glm::vec3(0.0f, 0.4f, 0.0f), glm::vec3(0.0f), 8, 1.0f, common::FxKind::Dust});
        if (c.stage == kFinished) {
            finished += 1;
            out.stamps.push_back({"A SANDCASTLE!", kGold});
            out.notices.push_back({c.near_sea ? "A sandcastle. The sea's already looking at it."
                                              : "A sandcastle in the desert. Nothing will ever wash it away. Not even you.",
                                   2});
        }
        return;
    }
    const float h = worldgen::height_at(layout, s.x, s.y);
    const bool near_sea = sea_nearby(layout, s.x, s.y);
    const CastleDraws d = castle_draws(s, near_sea);
    const bool full = sc.castles.size() >= kMaxCastles;
    Castle c;
    c.near_sea = near_sea;
    c.wash_timer = d.wash_timer;
    c.position = {s.x, h, s.y};
    sc.castles.push_back(c);
    if (full) {
        out.pushed_out = sc.castles.front().entity;
        sc.castles.erase(sc.castles.begin());
    }
    out.started = sc.castles.size() - 1;
    out.yaw = d.yaw;
    out.sounds.push_back({c.position, 0.4f, 1.4f, common::Sfx::Thud});
    out.effects.push_back({c.position + glm::vec3(0.0f, 0.3f, 0.0f), glm::vec3(0.0f), 8, 1.0f, common::FxKind::Dust});
    out.notices.push_back({"A SANDCASTLE, STARTED. KEEP PRESSING G.", 1});
}

glm::vec3 wash_scale(float p) { return {1.0f + 0.6f * p, std::max(1.0f - p, 0.02f), 1.0f + 0.6f * p}; }

std::vector<eng::Entity> wash(Sandcastles& sc, float dt, std::uint32_t& lost, std::vector<common::Notify>& notices) {
    for (Castle& c : sc.castles) {
        if (!c.near_sea) continue;
        c.wash_timer -= dt;
        if (c.wash_timer <= 0.0f && !c.washing) {
            c.washing = true;
            c.wash_progress = 0.0f;
        }
    }
    for (Castle& c : sc.castles)
        if (c.washing) c.wash_progress += 0.25f * dt;
    std::vector<eng::Entity> gone;
    for (std::size_t i = sc.castles.size(); i-- > 0;) {
        const Castle& c = sc.castles[i];
        if (!c.washing || c.wash_progress < 1.0f) continue;
        if (c.stage >= kFinished) {
            lost += 1;
            notices.push_back({"The sea took your sandcastle. It was always going to. It was a good one.", 2});
        }
        gone.push_back(c.entity);
        sc.castles.erase(sc.castles.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return gone;
}

namespace {

void build_sandcastle(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                      std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                      std::optional<eng::Res<camera::CamRig>> rig,
                      std::optional<eng::Res<worldgen::IslandLayout>> layout,
                      eng::Query<const eng::GlobalTransform&> placed,
                      eng::Query<const eng::GlobalTransform&, eng::With<common::Interactable>> usable,
                      eng::ResMut<Sandcastles> castles, eng::ResMut<economy::Stats> stats,
                      std::optional<eng::Res<props::PropAssets>> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                      eng::Local<PressOutput> scratch, eng::Commands commands,
                      eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                      eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG) || (focus && (*focus)->ui_open)) return;
    if (player->vehicle || !player->body || !layout || !assets) return;
    const eng::GlobalTransform* body = placed.get(*player->body);
    if (!body) return;
    const glm::vec3 p = body->translation();
    if (!castle_ground(**layout, p) || any_within_reach(usable, p)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    Sandcastles& sc = *castles;
    if (sc.stage_meshes.empty())
        for (std::uint8_t s = 1; s <= kFinished; ++s)
            sc.stage_meshes.push_back(meshes->add(meshgen::finish_mesh(build_castle_mesh(s))));
    PressOutput& out = *scratch;
    out.clear();
    press_at(sc, **layout, building_spot(p, rig ? (*rig)->yaw : 0.0f), stats->sandcastles, out);
    if (out.raised) {
        const Castle& c = sc.castles[*out.raised];
        commands.entity(c.entity).insert(eng::Mesh3d{sc.stage_meshes[c.stage - 1]});
    }
    if (out.pushed_out) commands.entity(*out.pushed_out).despawn();
    if (out.started) {
        Castle& c = sc.castles[*out.started];
        eng::Transform at = eng::Transform::from_translation(c.position);
        at.rotation = glm::angleAxis(out.yaw, kUp);
        c.entity = commands
                       .spawn(eng::Name{"Sandcastle"}, eng::Mesh3d{sc.stage_meshes[0]},
                              eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material}, at)
                       .id();
    }
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
}

void wash_sandcastles(eng::Res<eng::Time> time, eng::ResMut<Sandcastles> castles, eng::ResMut<economy::Stats> stats,
                      eng::Query<eng::Transform&> transforms, eng::MessageWriter<common::Notify> notices,
                      eng::Commands commands) {
    if (castles.read().castles.empty()) return;
    std::vector<common::Notify> said;
    std::uint32_t lost = 0;
    const std::vector<eng::Entity> gone = wash(*castles, time->delta_secs(), lost, said);
    if (lost > 0) stats->sandcastles_lost += lost;
    for (const Castle& c : castles.read().castles)
        if (c.washing)
            if (eng::Transform* t = transforms.get(c.entity)) t->scale = wash_scale(c.wash_progress);
    for (eng::Entity e : gone) commands.entity(e).despawn();
    for (common::Notify& n : said) notices.write(std::move(n));
}

}  // namespace

void SandcastlesPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Sandcastles>().add_systems(eng::Update, eng::systems<build_sandcastle, wash_sandcastles>()
                                                                  .in_set(common::UseSand)
                                                                  .after(player::PlayerSet)
                                                                  .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace sandcastles
