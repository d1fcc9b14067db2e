#include "stunts/stunts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"

namespace stunts {
namespace {

const glm::vec4 kPinkSrgb{1.0f, 0.42f, 0.7f, 1.0f};

struct RingLooks {
    eng::Handle<eng::StandardMaterial> open;
    eng::Handle<eng::StandardMaterial> done;
};

struct Trail {
    bool has_prev = false;
    glm::vec3 prev{0.0f};
};

bool is_done(std::uint64_t stunts, std::size_t site) { return (stunts & jump_bit(site)) != 0; }

void spawn_rings(eng::Commands commands, eng::ResMut<StuntSites> sites, eng::Res<economy::Stats> stats,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (sites.read().rings_built || sites.read().sites.empty()) return;
    sites->rings_built = true;
    eng::StandardMaterial open;
    open.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.45f, 0.75f, 1.0f));
    open.emissive = {3.5f, 0.9f, 2.2f, 1.0f};
    open.perceptual_roughness = 0.4f;
    eng::StandardMaterial ghost;
    ghost.base_color = {1.0f, 1.0f, 1.0f, 0.18f};
    ghost.alpha_mode = eng::AlphaMode::Blend;
    ghost.unlit = true;
    // One ghost for every done ring: turning a ring to a ghost swaps its handle, nothing more.
    const RingLooks looks{materials->add(open), materials->add(ghost)};
    commands.insert_resource(looks);
    const std::vector<StuntSite>& all = sites.read().sites;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const StuntSite& site = all[i];
        const RingShape shape = ring_shape(site.size);
        StuntRing ring{i, ring_centre(site), site.dir, shape.radius, static_cast<float>(i)};
        eng::Transform pose = eng::Transform::from_translation(ring.centre);
        pose.rotation = facing(site.dir);
        const float tube = shape.tube / 2.0f;
        commands.spawn(eng::Name{"Stunt Ring " + std::to_string(i + 1)}, pose,
                       eng::Mesh3d{meshes->add(eng::Mesh::torus(tube, shape.radius - tube, 24, 32))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{is_done(stats->stunts, i) ? looks.done : looks.open},
                       ring);
    }
    eng::log_info("{}", rings_line(all.size(), stats->stunts));
}

void animate_rings(eng::Res<eng::Time> time, eng::Res<economy::Stats> stats,
                   eng::Query<StuntRing&, eng::Transform&> rings) {
    const float dt = time->delta_secs();
    rings.each([&](StuntRing& ring, eng::Transform& pose) {
        if (is_done(stats->stunts, ring.stunt)) return;
        ring.phase += dt;
        pose.rotation = facing(ring.axis) *
                        glm::angleAxis(0.22f * std::sin(1.4f * ring.phase), glm::vec3(1.0f, 0.0f, 0.0f)) *
                        glm::angleAxis(0.18f * std::cos(1.1f * ring.phase), glm::vec3(0.0f, 0.0f, 1.0f));
        pose.scale = glm::vec3(1.0f + 0.04f * std::sin(3.0f * ring.phase));
    });
}

void detect_jumps(eng::Local<Trail> trail, eng::Local<JumpOutput> scratch, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&, const vehicles::Vehicle&> cars,
                  eng::ResMut<economy::Stats> stats, eng::Res<StuntSites> sites,
                  std::optional<eng::Res<RingLooks>> looks,
                  eng::Query<const StuntRing&, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>> rings,
                  eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<common::Notify> notices) {
    const auto car = player->vehicle ? cars.get(*player->vehicle) : std::nullopt;
    if (!car) {
        trail->has_prev = false;
        return;
    }
    const auto& [placed, vehicle] = *car;
    const glm::vec3 to = placed.translation();
    const glm::vec3 from = trail->prev;
    const bool had = trail->has_prev;
    trail->prev = to;
    trail->has_prev = true;
    if (!had || !(vehicle.airtime >= kLeastAirtime)) return;
    JumpOutput& out = *scratch;
    out.clear();
    rings.each([&](const StuntRing& ring, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>) {
        if (is_done(stats.read().stunts, ring.stunt)) return;
        if (const std::optional<glm::vec3> at = crossing(ring, from, to))
            count_jump(*stats, ring, sites->sites.size(), *at, out);
    });
    if (out.done.empty()) return;
    if (looks)
        rings.each([&](const StuntRing& ring, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>> material) {
            // A ring sharing the done jump's bit is done too, so it turns to a ghost with it.
            for (std::size_t site : out.done)
                if (jump_bit(ring.stunt) == jump_bit(site)) material.write().material = (*looks)->done;
        });
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (common::Notify& n : out.notices) notices.write(std::move(n));
}

}  // namespace

RingShape ring_shape(float size) {
    const float tube = std::min(size, 2.0f) * 0.35f;
    return size > kBigSite ? RingShape{50.0f, 13.0f, 7.5f, tube} : RingShape{19.0f, 3.9f, 4.2f, tube};
}

glm::vec3 ring_centre(const StuntSite& site) {
    const RingShape shape = ring_shape(site.size);
    return site.position + shape.ahead * site.dir + glm::vec3(0.0f, shape.height, 0.0f);
}

glm::quat facing(glm::vec3 axis) {
    const glm::vec3 to = glm::normalize(axis);
    const float d = to.y;  // dot with +y
    // Straight down has no shortest turn: any half turn about a level axis does.
    if (d < -0.999999f) return glm::quat(0.0f, 1.0f, 0.0f, 0.0f);
    const glm::vec3 c = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), to);
    return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

std::optional<glm::vec3> crossing(const StuntRing& ring, glm::vec3 from, glm::vec3 to) {
    const float d0 = glm::dot(from - ring.centre, ring.axis);
    const float d1 = glm::dot(to - ring.centre, ring.axis);
    // d0 = d1 is no crossing at all: a step that stays in the plane (or stands still).
    if (!(d0 <= 0.0f) || !(d1 >= 0.0f) || d0 == d1) return std::nullopt;
    const float u = d0 / (d0 - d1);
    const glm::vec3 at = to * u + from * (1.0f - u);
    if (!(glm::length(at - ring.centre) <= ring.radius)) return std::nullopt;
    return at;
}

void JumpOutput::clear() {
    earnings.clear();
    stamps.clear();
    effects.clear();
    sounds.clear();
    notices.clear();
    done.clear();
}

void count_jump(economy::Stats& stats, const StuntRing& ring, std::size_t sites, glm::vec3 at, JumpOutput& out) {
    stats.stunts |= jump_bit(ring.stunt);
    const auto n = static_cast<std::uint64_t>(std::popcount(stats.stunts));
    const std::string tally = std::to_string(n) + "/" + std::to_string(sites);
    out.earnings.push_back({"UNIQUE STUNT JUMP " + tally, at, static_cast<std::int64_t>(500 + 100 * n), true});
    out.stamps.push_back({"STUNT JUMP " + tally, kPinkSrgb});
    out.effects.push_back({at, 8.0f * ring.axis, 90, 1.0f, common::FxKind::Confetti});
    out.effects.push_back({at, 5.0f * ring.axis, 20, 1.0f, common::FxKind::Glitter});
    out.sounds.push_back({std::nullopt, 1.0f, 1.0f, common::Sfx::Fanfare});
    if (n == sites) {
        out.notices.push_back({"EVERY STUNT JUMP DONE. YOUR INSURANCE COMPANY HAS FLED THE COUNTRY.", 0});
        out.earnings.push_back({"ALL STUNT JUMPS", std::nullopt, 5000, false});
    }
    out.done.push_back(ring.stunt);
}

std::string rings_line(std::size_t sites, std::uint64_t done) {
    return std::to_string(sites) + " stunt jumps (" + std::to_string(std::popcount(done)) + " done)";
}

void StuntsPlugin::build(eng::App& app) const {
    app.init_resource<StuntSites>().add_systems(
        eng::Update,
        eng::systems<spawn_rings, animate_rings, detect_jumps>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace stunts
