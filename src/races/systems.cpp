// The races' systems: lay the tracks out once, run them, move the ring and write the chip.
#include <glm/gtc/quaternion.hpp>

#include "attractions/attractions.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "player_state/player_state.h"
#include "races/trials.h"

namespace races {
namespace {

namespace ui = eng::ui;

void spawn_races(eng::Commands commands, eng::ResMut<Races> races, std::optional<eng::Res<worldgen::IslandOnly>> island,
                 std::optional<eng::Res<worldgen::IslandLayout>> world, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (races.read().spawned || !island || !world) return;
    Races& r = *races;
    r.spawned = true;
    r.tracks = lay_out_tracks(**island, **world);
    const auto gate = meshes->add(meshgen::finish_mesh(gate_mesh()));
    const auto paint = materials->add(eng::StandardMaterial{});
    r.trials.clear();
    for (const RaceTrack& t : r.tracks) {
        r.trials.push_back({t.name, t.start});
        if (t.slot == kSpeedwaySlot) continue;  // the oval's line is its own
        eng::Transform pose = eng::Transform::from_translation(t.start);
        pose.rotation = glm::angleAxis(gate_yaw(t.start_dir), glm::vec3(0.0f, 1.0f, 0.0f));
        commands.spawn(eng::Name{"Start gate: " + t.name}, eng::Mesh3d{gate},
                       eng::MeshMaterial3d<eng::StandardMaterial>{paint}, pose);
    }
    eng::StandardMaterial glow;
    glow.base_color = eng::srgb_to_linear(glm::vec4(0.3f, 0.8f, 1.0f, 1.0f));
    glow.emissive = {0.6f, 2.4f, 4.0f, 1.0f};
    eng::Transform tiny;
    tiny.scale = glm::vec3(0.001f);
    r.ring = commands
                 .spawn(eng::Name{"Checkpoint"}, CheckpointRing{},
                        eng::Mesh3d{meshes->add(eng::Mesh::torus(0.25f, 7.75f, 24, 32))},
                        eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(glow)}, tiny,
                        eng::Visibility{eng::Visibility::Hidden}, eng::NotShadowCaster{})
                 .id();
    eng::log_info("{} time trials", r.tracks.size());
}

void run_races(eng::ResMut<Races> races, eng::Res<player::PlayerState> player,
               eng::Query<const eng::GlobalTransform&> placed, eng::Res<eng::Time> time,
               eng::ResMut<economy::Stats> stats, eng::Local<RaceMemory> memory, eng::Local<RaceOutput> scratch,
               eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Visibility>, eng::With<CheckpointRing>> rings,
               eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
               eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects,
               eng::MessageWriter<common::Notify> notices) {
    std::optional<glm::vec3> driving;
    if (player->vehicle)
        if (const eng::GlobalTransform* car = placed.get(*player->vehicle)) driving = car->translation();
    RaceOutput& out = *scratch;
    out.clear();
    Races& r = *races;
    step_races(r, *stats, *memory, driving, time->delta_secs(), out);
    const std::optional<RingPose> pose = ring_pose(r, time->elapsed_secs());
    rings.each([&](eng::Mut<eng::Transform> t, eng::Mut<eng::Visibility> shown) {
        const eng::Visibility::Mode want = pose ? eng::Visibility::Inherited : eng::Visibility::Hidden;
        if (shown->mode != want) shown.write().mode = want;
        if (!pose) return;
        eng::Transform& w = t.write();
        w.translation = pose->at;
        w.rotation = pose->rotation;
        w.scale = glm::vec3(pose->scale);
    });
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (common::Notify& n : out.notices) notices.write(std::move(n));
}

void update_race_chip(eng::Res<Races> races, eng::Res<economy::Stats> stats,
                      eng::Query<eng::Mut<ui::Node>, eng::With<RaceChip>> chips,
                      eng::Query<eng::Mut<ui::Text>, eng::With<RaceText>> texts, eng::Local<std::string> line) {
    const bool on = race_line(*races, *stats, *line);
    attractions::show_line<RaceChip, RaceText>(on ? std::optional<std::string_view>(*line) : std::nullopt, chips,
                                              texts);
}

constexpr auto build_added_ui =
    attractions::build_added_ui<RaceChip, RaceText, 0.38f, 0.82f, 1.0f, attractions::kLongChipLine>;

}  // namespace

void RacesPlugin::build(eng::App& app) const {
    app.init_resource<Races>().add_systems(
        eng::Update, eng::systems<spawn_races, build_added_ui, run_races, update_race_chip>().run_if(
                         eng::in_state(common::AppState::Playing)));
}

}  // namespace races
