// Issuing a bounty, collecting it, and the "!" that bobs over the target.
#include <glm/gtc/quaternion.hpp>

#include <fmt/format.h>

#include <vector>

#include "bounty/helpers.h"
#include "bounty/systems.h"
#include "meshgen/meshgen.h"

namespace bounty {
namespace {

constexpr float kNear = 60.0f;
constexpr float kFar = 250.0f;
constexpr float kNoCandidateRetry = 10.0f;
constexpr float kDuration = 240.0f;
constexpr float kAfterExpiry = 300.0f;
constexpr float kAfterVanished = 120.0f;

void make_assets(MarkerAssets& a, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    if (a.mesh && a.material) return;
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4(1.0f, 0.25f, 0.2f, 1.0f));
    meshgen::MeshBuilder m;
    meshgen::add_rounded_box(m, {0.0f, 0.5f, 0.0f}, {0.14f, 0.42f, 0.14f}, glm::quat(1, 0, 0, 0), 0.08f, 2, red, 1.0f,
                             glm::vec3(0.0f));
    meshgen::add_ellipsoid(m, {0.0f, -0.12f, 0.0f}, glm::vec3(0.16f), 6, 10, red, red, 0.0f, 0);
    eng::StandardMaterial glow;
    glow.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.2f, 0.15f, 1.0f));
    glow.emissive = glm::vec4(1.6f, 0.12f, 0.06f, 1.0f);
    a.mesh = meshes.add(meshgen::finish_mesh(m));
    a.material = materials.add(glow);
}

void drop_marker(Bounty& b, eng::Commands& commands) {
    if (b.marker) commands.entity(*b.marker).despawn();
    b.marker.reset();
}

}  // namespace

void run_bounty(eng::Res<eng::Time> time, eng::ResMut<Bounty> bounty, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, Candidates candidates, Walkers walkers,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                eng::Commands commands, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<common::PlaySfx> sounds, eng::Local<MarkerAssets> assets) {
    Bounty& b = *bounty;
    const float dt = time->delta_secs();
    if (b.target) {
        b.elapsed += dt;
        if (!walkers.get(*b.target)) {
            b.target.reset();
            b.marker.reset();
            b.timer = kAfterVanished;
            return;
        }
        if (b.elapsed <= kDuration) return;
        drop_marker(b, commands);
        b.target.reset();
        b.timer = kAfterExpiry;
        notices.write(common::Notify{"The bounty on " + std::string(bounty_title(b.title)) +
                                         " expired. They'll be back. They always come back.",
                                     2});
        return;
    }

    b.timer -= dt;
    if (b.timer > 0.0f) return;
    const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* seen_at = seen ? placed.get(*seen) : nullptr;
    if (!seen_at) return;
    const glm::vec3 at = seen_at->translation();

    // Counted first and picked second, so the search keeps nothing between frames.
    std::uint64_t count = 0;
    auto in_ring = [&](const eng::GlobalTransform& g) {
        const float d = glm::distance(g.translation(), at);
        return d >= kNear && d < kFar;
    };
    candidates.each([&](eng::Entity, const eng::GlobalTransform& g) {
        if (in_ring(g)) ++count;
    });
    if (count == 0) {
        b.timer = kNoCandidateRetry;
        return;
    }
    const Draw d = draw_bounty(time->elapsed_secs(), count, b.count, b.title);
    std::optional<eng::Entity> chosen;
    std::uint64_t index = 0;
    candidates.each([&](eng::Entity e, const eng::GlobalTransform& g) {
        if (chosen || !in_ring(g)) return;
        if (index++ == d.candidate) chosen = e;
    });
    b.title = d.title;
    b.reward = d.reward;
    b.count += 1;
    b.target = chosen;
    b.elapsed = 0.0f;

    make_assets(*assets, *meshes, *materials);
    b.marker = commands
                   .spawn(eng::Name{"Bounty marker"}, Marker{}, eng::Mesh3d{*assets->mesh},
                          eng::MeshMaterial3d<eng::StandardMaterial>{*assets->material},
                          eng::Transform::from_xyz(0.0f, 3.0f, 0.0f), eng::GlobalTransform{}, eng::NotShadowCaster{},
                          eng::ChildOf{*chosen})
                   .id();
    notices.write(common::Notify{fmt::format("WANTED: {}  (${})", bounty_title(b.title), b.reward), 0});
    sounds.write(common::PlaySfx{std::nullopt, 0.5f, 1.3f, common::Sfx::Alarm});
}

void collect_bounty(eng::Res<eng::Time> time, eng::ResMut<Bounty> bounty, Targets targets,
                    eng::ResMut<economy::Stats> stats, eng::Commands commands,
                    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
                    eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::SpawnFx> effects,
                    eng::MessageWriter<common::PlaySfx> sounds) {
    Bounty& b = *bounty;
    if (!b.target) return;
    const auto found = targets.get(*b.target);
    if (!found) return;
    const auto& [at, down] = *found;
    if (!down) return;
    const glm::vec3 p = at.translation();
    stamps.write(feedback::Stamp{"BOUNTY COLLECTED!", kBountySrgb});
    earnings.write(economy::Earn{"BOUNTY", p, static_cast<std::int64_t>(b.reward), false});
    says.write(npc::Say{std::string(caught_line(b.count)), *b.target, 2.3f});
    effects.write(common::SpawnFx{p + glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f), 60, 1.0f, common::FxKind::Confetti});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.1f, common::Sfx::Fanfare});
    stats->personal_records.bounties += 1;
    drop_marker(b, commands);
    b.target.reset();
    b.timer = next_after_collection(time->elapsed_secs());
}

void animate_marker(eng::Res<eng::Time> time, eng::Query<Marker&, eng::Transform&> markers) {
    const float dt = time->delta_secs();
    for (auto [m, t] : markers) {
        m.age += dt;
        t.translation = glm::vec3(0.0f, marker_height(m.age), 0.0f);
        t.rotation = glm::angleAxis(marker_spin(m.age), glm::vec3(0.0f, 1.0f, 0.0f));
        t.scale = glm::vec3(marker_scale(m.age));
    }
}

}  // namespace bounty
