// The noclip trial: a player who keeps walking into a building's wall without getting anywhere
// is, after 1.8 s of sparks, put through it. The free trial never really runs out.
#include <cmath>
#include <limits>

#include "glitches/systems.h"

namespace glitches {
namespace {

constexpr float kProbe = 0.75f;
constexpr float kStillSpeed = 1.2f;
constexpr float kSparksAfter = 0.5f;
constexpr float kPushNeeded = 1.8f;
constexpr float kDecay = 2.0f;
constexpr float kExitRadius = 0.33f;
constexpr float kExitSegment = 1.0f;
constexpr float kExitFirst = 1.0f;
constexpr float kExitStep = 0.5f;
constexpr float kExitLast = 12.0f;
constexpr float kExitSpeed = 3.0f;

void decay(Glitches& g, float dt) { g.noclip_push_time = std::max(g.noclip_push_time - kDecay * dt, 0.0f); }

// floor(12 t), saturating, so a push time run wild still sparks in bursts of its own.
std::int64_t twelfths(float t) {
    const double x = std::floor(12.0 * double(t));
    if (!(x >= 0.0)) return 0;
    if (x >= 9.0e15) return std::int64_t(9.0e15);
    return static_cast<std::int64_t>(x);
}

}  // namespace

glm::vec3 noclip_direction(glm::vec2 move, float yaw) {
    const glm::vec3 d(move.x * std::cos(yaw) - move.y * std::sin(yaw), 0.0f,
                      -move.x * std::sin(yaw) - move.y * std::cos(yaw));
    const float l = glm::length(d);
    if (!(l > 0.0f) || !std::isfinite(l)) return glm::vec3(0.0f);
    return d / l;
}

bool strictly_inside(const voxel::VoxelBody& body, const eng::GlobalTransform& placed, glm::vec3 point) {
    const glm::vec3 local = glm::vec3(glm::inverse(placed.m) * glm::vec4(point, 1.0f));
    const glm::vec3 g = (local - body.offset) / body.voxel_size;
    const glm::vec3 n(float(body.grid.sx), float(body.grid.sy), float(body.grid.sz));
    // Compared in floats: a NaN fails every test and so is never inside.
    return g.x > 0.0f && g.x < n.x && g.y > 0.0f && g.y < n.y && g.z > 0.0f && g.z < n.z;
}

std::optional<glm::vec3> noclip_exit(const eng::PhysicsWorld& physics, glm::vec3 p, glm::vec3 d,
                                     const eng::QueryFilter& filter, std::vector<eng::OverlapHit>& hits) {
    const glm::quat upright(1.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0;; ++i) {
        const float s = kExitFirst + kExitStep * float(i);
        if (s > kExitLast) return std::nullopt;
        const glm::vec3 e = p + d * s;
        physics.overlap_capsule(kExitRadius, kExitSegment, e, upright, filter, hits);
        if (hits.empty()) return e;
    }
}

void run_noclip_trial(eng::Res<eng::Time> time, Opt<player::PlayerState> player, Opt<camera::CamRig> rig,
                      Opt<common::UiFocus> focus, eng::Res<economy::Stats> stats, eng::ResMut<Glitches> glitches,
                      Opt<eng::PhysicsWorld> physics, NoclipBodies bodies, NoclipWalls walls, eng::Commands commands,
                      eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                      eng::MessageWriter<common::Notify> notices, eng::MessageWriter<FeatureSeen> seen,
                      eng::MessageWriter<common::GameEvent> events, eng::Local<NoclipScratch> scratch) {
    const float dt = time->delta_secs();
    const Glitches& now = glitches.read();
    auto reset = [&] {
        if (now.noclip_push_time != 0.0f) glitches->noclip_push_time = 0.0f;
    };
    if (!player || !(*player)->body || (*player)->vehicle || (focus && (*focus)->ui_open) ||
        switched_off(*stats, kNoclipFeature))
        return reset();
    const eng::Entity me = *(*player)->body;
    auto found = bodies.get(me);
    if (!found) return reset();
    const auto [position, velocity, down, flying] = *found;
    if (down || flying) return reset();

    const glm::vec3 p = position.value;
    const glm::vec3 d = noclip_direction((*player)->move_input, rig ? (*rig)->yaw : 0.0f);
    const bool moving = glm::length(glm::vec2(velocity.value.x, velocity.value.z)) >= kStillSpeed;
    auto not_pushing = [&] {
        if (now.noclip_push_time > 0.0f) decay(*glitches, dt);
    };
    if (d == glm::vec3(0.0f) || moving || !physics) return not_pushing();

    NoclipScratch& s = *scratch;
    s.filter.excluded.assign(1, me);
    const std::optional<eng::RayHit> hit = (*physics)->raycast(p, d, kProbe, s.filter, true);
    if (!hit) return not_pushing();
    auto wall = walls.get(hit->body);
    if (!wall || std::get<0>(*wall).kind != 0) return not_pushing();

    Glitches& g = *glitches;
    g.noclip_push_time += dt;
    const glm::vec3 h = p + d * hit->distance;
    if (g.noclip_push_time > kSparksAfter && twelfths(g.noclip_push_time) % 3 == 0)
        effects.write(common::SpawnFx{h, glm::vec3(0.0f), 1, 0.6f, common::FxKind::Glitch});
    if (g.noclip_push_time < kPushNeeded) return;
    g.noclip_push_time = 0.0f;

    const std::optional<glm::vec3> exit = noclip_exit(**physics, p, d, s.filter, s.hits);
    if (!exit) {
        notices.write(common::Notify{"NOCLIP FAILED: WALL TOO THICC", 1});
        return;
    }
    const glm::vec3 e = *exit;
    effects.write(common::SpawnFx{h, glm::vec3(0.0f), 24, 1.0f, common::FxKind::Glitch});
    effects.write(common::SpawnFx{e, glm::vec3(0.0f), 24, 1.0f, common::FxKind::Glitch});
    sounds.write(common::PlaySfx{e, 1.0f, 1.0f, common::Sfx::Glitch});
    g.glitch_flash = std::max(g.glitch_flash, 0.25f);
    commands.entity(me).insert(eng::Position{e}, eng::LinearVelocity{kExitSpeed * d});
    g.noclip_trial_uses -= 1;
    notices.write(g.noclip_trial_uses < 0
                      ? common::Notify{"NOCLIP TRIAL EXPIRED. EXTENDED OUT OF PITY.", 1}
                      : common::Notify{"NOCLIP (TRIAL): " + std::to_string(g.noclip_trial_uses) + " USES LEFT", 1});
    // Every town building counts for the remark.
    bool remarked = false;
    walls.each([&](const voxel::VoxelBody& body, const eng::GlobalTransform& placed) {
        if (remarked || body.kind != 0 || !strictly_inside(body, placed, e)) return;
        notices.write(common::Notify{"The buildings DO have insides. Mostly air and regret.", 2});
        remarked = true;
    });
    seen.write(FeatureSeen{kNoclipFeature});
    events.write(common::GameEvent{common::event::GlitchSeen{e}});
}

}  // namespace glitches
