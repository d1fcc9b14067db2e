// The volkstuin in play: laying it out, the G key at the beds, growth and rain, the crop
// models, the prompts and the pin.
#include <fmt/format.h>

#include <tuple>

#include <glm/gtc/quaternion.hpp>

#include "engine/input.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "garden/garden.h"
#include "garden/helpers.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "site_search/site_search.h"
#include "sky/sky.h"
#include "meshgen/taken.h"

namespace garden {
namespace {

namespace ui = eng::ui;

constexpr float kPlaceAfter = 5.5f;
constexpr float kAway = 30.0f;
const glm::vec3 kMint{0.32f, 0.93f, 0.64f};

void spawn_garden(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::ResMut<Garden> garden, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                  site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                  std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                  site_search::Bodies bodies, std::optional<eng::Res<props::PropAssets>> assets,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Commands commands) {
    if (garden.read().placed || !layout || (*layout)->towns.empty() || !assets) return;
    garden->spawn_timer += time->delta_secs();
    if (garden.read().spawn_timer < kPlaceAfter) return;
    garden->placed = true;
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const attractions::BoxFree box_free = [&](glm::vec3 half, glm::vec3 centre, glm::quat turn) {
        return !room.blocked(half, centre, turn);
    };
    const std::optional<SitePick> site = find_site(**layout, box_free);
    if (!site) {
        eng::log_info("[garden] no room for the volkstuin");
        return;
    }
    const glm::quat turn = glm::angleAxis(std::atan2(site->facing.x, site->facing.z), kUp);
    const auto material = eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material};
    eng::Transform root = eng::Transform::from_translation(site->origin);
    root.rotation = turn;
    commands.spawn(eng::Name{"Volkstuin"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(build_garden_mesh()))},
                   material, root, eng::RigidBody::Static,
                   eng::Collider::compound({eng::ColliderPart{{-4.6f, 0.6f, -3.5f}, kLevel,
                                                              eng::Collider::cuboid(2.2f, 3.2f, 1.8f)},
                                            eng::ColliderPart{{-3.0f, 0.45f, -4.2f}, kLevel,
                                                              eng::Collider::cylinder(0.35f, 0.9f)}}),
                   eng::CollisionLayers{1u, 0xFFFFFFFFu},
                   common::Hint{"The volkstuin. G at an empty bed to plant something"});
    const eng::Handle<eng::Mesh> bed_mesh = meshes->add(meshgen::finish_mesh_moved(build_bed_mesh()));
    Garden& g = *garden;
    for (std::size_t n = 0; n < BED_SPOTS.size(); ++n) {
        const glm::vec3 at = bed_position(*site, n);
        eng::Transform t = eng::Transform::from_translation(at);
        t.rotation = turn;
        const eng::Entity e =
            commands
                .spawn(eng::Name{fmt::format("Volkstuin bed {}", n + 1)}, eng::Mesh3d{bed_mesh}, material, t,
                       eng::RigidBody::Static, eng::Collider::cuboid(2.4f, 0.5f, 1.6f),
                       eng::CollisionLayers{1u, 0xFFFFFFFFu}, common::Interactable{}, kBedUse,
                       common::Hint{bed_hint(std::nullopt)})
                .id();
        g.beds.push_back(Bed{std::nullopt, std::nullopt, e, std::nullopt, at + glm::vec3(0.0f, 0.22f, 0.0f)});
    }
    g.site = GardenSite{entrance_of(site->origin, site->facing), site->facing};
    eng::log_info("[garden] the volkstuin at [{:.0f}, {:.0f}, {:.0f}]", site->origin.x, site->origin.y,
                  site->origin.z);
}

void offer_bed(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
               eng::Query<const eng::GlobalTransform&> placed, eng::Res<Garden> garden,
               common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? placed.get(*player->body) : nullptr;
    if (body && !(focus && (*focus)->ui_open) && !player->vehicle)
        if (const std::optional<std::size_t> b = nearest_bed(garden->beds, body->translation()))
            at = garden->beds[*b].position;
    common::offer_use(offered, kBedUse.taker, at);
}

void tend_beds(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
               std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
               eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::ResMut<Garden> garden,
               eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
               eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects,
               eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG) || (focus && (*focus)->ui_open)) return;
    if (player->vehicle || garden.read().beds.empty() || !player->body) return;
    const eng::GlobalTransform* body = placed.get(*player->body);
    if (!body) return;
    const std::optional<std::size_t> b = nearest_bed(garden.read().beds, body->translation());
    if (!b || !common::nearest_use(uses, kBedUse.taker, body->translation(), garden.read().beds[*b].position)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    TendOutput out;
    tend_bed(garden->beds[*b], *stats, out);
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
}

void grow_crops_system(eng::Res<eng::Time> time, std::optional<eng::Res<sky::Weather>> weather,
                       eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                       eng::ResMut<Garden> garden, eng::MessageWriter<common::Notify> notices,
                       eng::Local<std::vector<common::Notify>> out) {
    if (garden.read().beds.empty()) return;
    const bool raining = weather && (*weather)->rain > 0.35f;
    bool away = true;
    if (player->body && garden.read().site)
        if (const eng::GlobalTransform* body = placed.get(*player->body))
            away = !(glm::length(body->translation() - garden.read().site->entrance) <= kAway);
    out->clear();
    grow_crops(*garden, time->delta_secs(), raining, away, *out);
    for (common::Notify& n : *out) notices.write(std::move(n));
}

void show_crops(eng::ResMut<Garden> garden, std::optional<eng::Res<props::PropAssets>> assets,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Commands commands) {
    if (!assets || garden.read().beds.empty()) return;
    // Read first: a still frame must not mark the resource changed.
    bool changed = false;
    for (const Bed& b : garden.read().beds) changed = changed || look_of(b.plant) != b.shown;
    if (!changed) return;
    Garden& g = *garden;
    for (Bed& b : g.beds) {
        const std::optional<CropLook> now = look_of(b.plant);
        if (now == b.shown) continue;
        b.shown = now;
        if (b.crop) commands.entity(*b.crop).despawn();
        b.crop.reset();
        if (!now) continue;
        auto found = g.looks.find(*now);
        if (found == g.looks.end())
            found = g.looks.emplace(*now, meshes->add(meshgen::finish_mesh_moved(build_crop_mesh(*now)))).first;
        b.crop = commands
                     .spawn(eng::Name{"Volkstuin crop"}, eng::Mesh3d{found->second},
                            eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material},
                            eng::Transform::from_translation({0.0f, 0.22f, 0.0f}), eng::ChildOf{b.entity})
                     .id();
    }
}

void update_bed_hints(eng::Res<Garden> garden, eng::Query<eng::Mut<common::Hint>> hints, eng::Local<std::string> text) {
    for (const Bed& b : garden->beds) {
        write_bed_hint(*text, b.plant);
        if (std::optional<eng::Mut<common::Hint>> hint = hints.get(b.entity))
            if ((*hint)->text != *text) hint->write().text = *text;
    }
}

void pin_on_map(eng::ResMut<Garden> garden, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                eng::Commands commands) {
    if (garden.read().pinned || !garden.read().site) return;
    const std::optional<eng::Entity> map = maps.single();
    if (!map) return;
    garden->pinned = true;
    const glm::vec3 at = garden.read().site->entrance;
    attractions::spawn_map_pin(commands, *map, at.x, at.z, "The volkstuin (grow your own)",
                               attractions::PinLook{"V", kMint, 3.0f});
}

}  // namespace

void GardenPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Garden>().add_systems(
        eng::Update,
        eng::systems<spawn_garden, tend_beds, grow_crops_system, show_crops, update_bed_hints, pin_on_map>()
            .in_set(common::UseThings)
            .after(player::PlayerSet)
            .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_bed>()
                                     .in_set(common::UseOffer)
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace garden
