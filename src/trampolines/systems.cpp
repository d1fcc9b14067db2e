// The trampolines' systems: the site once, the pin, and the play of every frame.
#include "trampolines/systems.h"

#include <algorithm>

#include "engine/log.h"
#include "meshgen/taken.h"
#include "site_search/site_search.h"

namespace trampolines {
namespace {

constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr std::string_view kHintText =
    "Boing! Trampolines (free). Hold Space as you land to go higher; Q in the air to flip";

eng::Transform posed(glm::vec3 at, glm::quat rotation) {
    eng::Transform t = eng::Transform::from_translation(at);
    t.rotation = rotation;
    return t;
}

void build_site(eng::Commands& commands, Trampolines& t, const SitePick& site, eng::Assets<eng::Mesh>& meshes,
                const eng::Handle<eng::StandardMaterial>& material) {
    const glm::quat turn = site_rotation(site.facing);
    const glm::vec3 f{site.facing.x, 0.0f, site.facing.y};
    const glm::vec3 r{site.facing.y, 0.0f, -site.facing.x};
    const glm::vec3 m{site.base.x, site.height, site.base.y};
    for (std::size_t p = 0; p < kRowX.size(); ++p) {
        const glm::vec3 foot = m + kRowX[p] * r;
        commands.spawn(eng::Name{"Trampoline"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(frame_mesh(p)))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{material}, posed(foot, turn));
        const glm::vec3 centre = foot + glm::vec3(0.0f, kMatHeight, 0.0f);
        const eng::Entity mat =
            commands
                .spawn(eng::Name{"Trampoline mat"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(mat_mesh(kRadius[p])))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::Transform::from_translation(centre))
                .id();
        t.pads.push_back({mat, centre, kRadius[p], 0.0f, 0.0f});
    }
    std::vector<eng::ColliderPart> parts;
    parts.push_back({{0.0f, 1.0f, 0.0f}, glm::quat(1, 0, 0, 0), eng::Collider::cuboid(0.12f, 2.0f, 0.12f)});
    parts.push_back({{0.0f, 2.2f, 0.0f}, glm::quat(1, 0, 0, 0), eng::Collider::cuboid(2.4f, 1.1f, 0.1f)});
    commands.spawn(eng::Name{"Trampolines sign"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(sign_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material}, posed(m + 3.4f * f - 12.5f * r, turn),
                   eng::RigidBody::Static, eng::Collider::compound(std::move(parts)),
                   eng::CollisionLayers{1, kAllLayers}, common::Interactable{}, common::Hint{std::string(kHintText)});
    t.site = m;
}

}  // namespace

void spawn_trampolines(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       std::optional<eng::Res<garden::Garden>> garden, eng::ResMut<Trampolines> tramps,
                       std::optional<eng::Res<eng::PhysicsWorld>> physics,
                       site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                       std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                       site_search::Bodies bodies,
                       std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    if (tramps->spawned || !layout || (*layout)->towns.empty()) return;
    Trampolines& t = *tramps;
    t.spawn_timer += time->delta_secs();
    if (t.spawn_timer < kSpawnDelay) return;
    // Once, whatever comes of it.
    t.spawned = true;
    std::optional<glm::vec2> beds;
    if (garden && (*garden)->site) beds = glm::vec2((*garden)->site->entrance.x, (*garden)->site->entrance.z);
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const std::optional<SitePick> site =
        find_site(**layout, beds, [&](glm::vec3 half, glm::vec3 at, glm::quat turn) {
            return !room.blocked(half, at, turn);
        });
    if (!site) {
        eng::log_info("[trampolines] no room for the trampolines");
        return;
    }
    const eng::Handle<eng::StandardMaterial> material =
        shared ? (*shared)->prop_material : materials->add(eng::StandardMaterial{});
    build_site(commands, t, *site, *meshes, material);
    const glm::vec3 s = *t.site;
    eng::log_info("[trampolines] the trampolines at [{:.0f}, {:.0f}, {:.0f}]", s.x, s.y, s.z);
}

void post_map_marker(eng::ResMut<Trampolines> tramps, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                     eng::Commands commands) {
    if (tramps->marker_posted || !tramps->site) return;
    std::optional<eng::Entity> map;
    maps.each([&](eng::Entity e) {
        if (!map) map = e;
    });
    if (!map) return;
    tramps->marker_posted = true;
    const glm::vec3 s = *tramps->site;
    attractions::spawn_map_pin(commands, *map, s.x, s.z, "Trampolines (boing!)", {"B", attractions::kGold, 3.0f});
}

void note_jump(eng::Res<eng::VirtualTime> time, std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
               eng::ResMut<Trampolines> tramps) {
    if (keys && (*keys)->just_pressed(eng::KeyCode::Space)) tramps->last_jump_press = time->elapsed_secs();
}

void bounce(eng::Res<eng::VirtualTime> time, eng::ResMut<player::PlayerState> player,
            eng::Query<const eng::Position&, eng::Mut<eng::LinearVelocity>> bodies, eng::ResMut<Trampolines> tramps,
            eng::ResMut<economy::Stats> stats, eng::MessageWriter<feedback::Stamp> stamps,
            eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
            eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
            eng::Local<BounceOutput> scratch) {
    const player::PlayerState& ps = player.read();
    if (tramps->pads.empty() && !tramps->bouncing) return;
    BounceInput in;
    in.now = time->elapsed_secs();
    in.has_body = ps.body.has_value();
    in.in_vehicle = ps.vehicle.has_value();
    in.air_time = ps.air_time;
    in.jump_held = ps.jump_held;
    auto found = ps.body ? bodies.get(*ps.body) : std::nullopt;
    if (found) {
        auto& [position, velocity] = *found;
        in.position = position.value;
        in.velocity = velocity->value;
    }
    BounceOutput& out = *scratch;
    out.clear();
    step_bounce(*tramps, *stats, in, out);
    if (out.launch && found) {
        auto& [position, velocity] = *found;
        velocity.write().value.y = *out.launch;
        player->last_vertical_speed = *out.launch;
    }
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    for (const common::SpawnFx& f : out.effects) effects.write(f);
}

void flip(eng::Res<eng::Time> time, std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
          eng::Res<player::PlayerState> player, eng::Query<eng::Mut<characters::Character>> characters,
          eng::ResMut<Trampolines> tramps, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!player->body) return;
    auto found = characters.get(*player->body);
    if (!found) return;
    eng::Mut<characters::Character>& character = *found;
    if (!tramps->bouncing) {
        if (character->tilt != 0.0f) character.write().tilt = 0.0f;
        return;
    }
    const bool q = keys && (*keys)->pressed(eng::KeyCode::KeyQ);
    if (step_flip(*tramps, q, time->delta_secs())) sounds.write({std::nullopt, 0.4f, 1.3f, common::Sfx::Whoosh});
    character.write().tilt = tramps->spin;
}

void mat_springs(eng::Res<eng::Time> time, eng::ResMut<Trampolines> tramps,
                 eng::Query<eng::Mut<eng::Transform>> mats) {
    if (tramps->pads.empty()) return;
    step_springs(*tramps, time->delta_secs());
    for (const TrampolinePad& pad : tramps->pads) {
        auto found = mats.get(pad.mat);
        if (!found) continue;
        eng::Mut<eng::Transform>& pose = *found;
        const float y = pad.centre.y + std::clamp(pad.dip, -0.35f, 0.1f);
        if (pose->translation.y != y) pose.write().translation.y = y;
    }
}

}  // namespace trampolines
