// The venues in play: putting them up with their people, the door, the meter, the perks, the
// mingling, and the chip and pins the HUD shows.
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <tuple>

#include <glm/gtc/quaternion.hpp>

#include "careers/careers.h"
#include "characters/ragdoll.h"
#include "characters/spawn.h"
#include "common/common.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "gnomes/gnomes.h"
#include "hud/hud.h"
#include "meshgen/taken.h"
#include "player_state/player_state.h"
#include "site_search/site_search.h"
#include "ui_kit/ui_kit.h"
#include "venues/helpers.h"
#include "venues/venues.h"
#include "worldgen/pristine.h"

namespace venues {
namespace {

namespace ui = eng::ui;

constexpr float kPlaceAfter = 2.0f;

void send(VenueOutput& out, eng::MessageWriter<npc::Say>& says, eng::MessageWriter<feedback::Stamp>& stamps,
          eng::MessageWriter<common::Notify>& notices, eng::MessageWriter<common::PlaySfx>& sounds) {
    for (npc::Say& s : out.says) says.write(std::move(s));
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
}

void place_venues(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<worldgen::PristineCells>> pristine,
                  std::optional<eng::Res<careers::Careers>> careers, eng::ResMut<Venues> venues,
                  std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground_chunks,
                  site_search::Furniture furniture, site_search::Trunks trunks,
                  std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                  std::optional<eng::Res<characters::CharacterAssets>> people,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    if (venues.read().placed || !layout || (*layout)->towns.empty()) return;
    // The careers' places are kept clear, so they go up first (they wait as long).
    if (careers && !(*careers)->sites_built) return;
    venues->wait += time->delta_secs();
    if (venues.read().wait < kPlaceAfter) return;
    venues->placed = true;
    std::vector<glm::vec3> keep_clear;
    if (careers)
        for (const careers::JobSite& s : (*careers)->sites) keep_clear.push_back(s.pad);
    // Only what stands still counts: a car or a walker passing at this moment must not move a
    // venue, since the saved admissions are bits by list position; nor may the player's place,
    // which decides whose bodies are in the physics world.
    site_search::Clearance room =
        site_search::clearance(physics ? &**physics : nullptr, ground_chunks, furniture, trunks,
                               kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    PlacementQueries queries;
    queries.box_taken = [&](glm::vec3 centre, glm::vec3 half) {
        return room.blocked(half, centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    };
    queries.path_blocked = [&](glm::vec3 from, glm::vec3 dir, float distance) {
        return room.path_blocked(0.6f, from, dir, distance);
    };
    // The saved admissions are bits by list position too: a crater the save dug into a slope
    // must not refuse a spot, so the venues go on the ground as generated.
    std::optional<worldgen::IslandLayout> undug;
    if (pristine && !(*pristine)->cells.empty()) undug = worldgen::undug(**layout, **pristine);
    const worldgen::IslandLayout& ground = undug ? *undug : **layout;
    const landmarks::RoadGrid roads(ground, 10.0f);
    const VenuePlan plan = plan_venues(ground, roads, keep_clear, queries);
    for (const std::string& w : plan.warnings) eng::log_warn("[venues] {}", w);
    eng::StandardMaterial plain;
    plain.base_color = glm::vec4(1.0f);
    plain.perceptual_roughness = 0.6f;
    const eng::Handle<eng::StandardMaterial> material = materials->add(plain);
    for (const PlannedVenue& pv : plan.venues) {
        const std::size_t k = index_of(pv.kind);
        const auto index = static_cast<std::uint32_t>(venues.read().list.size());
        eng::Transform at = eng::Transform::from_translation(pv.centre);
        at.rotation = glm::angleAxis(pv.yaw, kUp);
        commands.spawn(eng::Name{std::string(VENUE_NAMES[k])},
                       eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(build_grounds_mesh(pv.kind)))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{material}, at, eng::RigidBody::Static,
                       eng::Collider::compound({eng::ColliderPart{{0.0f, 0.6f, 0.0f},
                                                                  glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                                                  eng::Collider::cuboid(1.8f, 1.2f, 1.2f)}}),
                       eng::CollisionLayers{0x10u, 0xFFFFFFFFu}, common::Interactable{},
                       common::Hint{fmt::format("{} ({} only). G: help yourself", VENUE_NAMES[k], hat_name(pv.kind))});
        Venue v;
        v.centre = pv.centre;
        v.door = pv.door;
        v.kind = pv.kind;
        if (people) {
            const eng::Entity bouncer = characters::spawn_character(commands, **people, pv.door + glm::vec3(0.0f, 1.23f, 0.0f),
                                                                    pv.yaw + 3.14159265f, pv.bouncer_look);
            commands.entity(bouncer).insert(Bouncer{}, Member{index, pv.door, 2.0f});
            v.bouncer = bouncer;
            for (const PlannedMember& m : pv.members) {
                const eng::Entity e = characters::spawn_character(commands, **people,
                                                                  m.home + glm::vec3(0.0f, 1.23f, 0.0f), m.yaw, m.look);
                commands.entity(e).insert(Member{index, m.home, m.timer});
            }
        }
        venues->list.push_back(v);
    }
    eng::log_info("Venues: {} members-only places", venues.read().list.size());
}

void check_door_system(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                       eng::Query<const eng::GlobalTransform&> placed,
                       eng::Query<eng::Entity, eng::With<characters::Ragdoll>> fallen,
                       eng::Query<eng::LinearVelocity&> velocities, eng::ResMut<Venues> venues,
                       eng::ResMut<economy::Stats> stats, eng::MessageWriter<npc::Say> says,
                       eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                       eng::MessageWriter<common::PlaySfx> sounds, eng::Local<VenueOutput> scratch,
                       eng::Commands commands) {
    if (venues.read().list.empty()) return;
    VenueOutput& out = *scratch;
    out.clear();
    DoorSense sense;
    sense.at = player::driven_or_body_position(*player, placed);
    sense.driving = player->vehicle.has_value();
    sense.flopping = player->body && fallen.contains(*player->body);
    sense.shoveable = sense.driving && velocities.get(*player->vehicle) != nullptr;
    check_door(*venues, *stats, sense, time->delta_secs(), out);
    if (out.vehicle_kick && player->vehicle)
        if (eng::LinearVelocity* v = velocities.get(*player->vehicle)) v->value += *out.vehicle_kick;
    if (out.player_push && player->body) characters::push_ragdoll(commands, *player->body, *out.player_push, 2.2f);
    send(out, says, stamps, notices, sounds);
}

void update_suspicion_system(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                             eng::Query<const eng::GlobalTransform&> placed,
                             eng::Query<const eng::LinearVelocity&> velocities,
                             eng::Query<eng::Entity, eng::With<characters::Ragdoll>> fallen,
                             eng::Query<eng::Entity, const Member&, const eng::GlobalTransform&> members,
                             eng::ResMut<Venues> venues, eng::ResMut<economy::Stats> stats,
                             eng::MessageWriter<npc::Say> says, eng::MessageWriter<feedback::Stamp> stamps,
                             eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                             eng::Local<float> last, eng::Local<std::vector<MemberAt>> near,
                             eng::Local<VenueOutput> scratch, eng::Commands commands) {
    if (!venues.read().inside) {
        *last = 0.0f;
        return;
    }
    if (!player->body) return;
    const eng::GlobalTransform* body = placed.get(*player->body);
    if (!body) return;
    const glm::vec3 p = body->translation();
    Conduct c;
    c.running = glm::length(player->move_input) > 0.1f && player->sprint;
    const eng::LinearVelocity* v = velocities.get(*player->body);
    c.rising = v && v->value.y > 2.5f;
    c.punching = player->punch_cooldown > 0.0f;
    c.carrying = player->held.has_value();
    c.flopping = fallen.contains(*player->body);
    const auto inside = static_cast<std::uint32_t>(*venues.read().inside);
    near->clear();
    members.each([&](eng::Entity e, const Member& m, const eng::GlobalTransform& at) {
        if (m.venue == inside) near->push_back({e, m.venue, at.translation()});
    });
    VenueOutput& out = *scratch;
    out.clear();
    update_suspicion(*venues, *stats, *last, time->delta_secs(), c, p, *near, out);
    if (out.player_push) characters::push_ragdoll(commands, *player->body, *out.player_push, 2.2f);
    send(out, says, stamps, notices, sounds);
}

void help_yourself_system(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                          std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                          eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses,
                          eng::Query<const gnomes::Gnome&, const eng::GlobalTransform&> gnomes,
                          eng::ResMut<Venues> venues, eng::ResMut<economy::Stats> stats,
                          eng::ResMut<economy::Buffs> buffs, eng::MessageWriter<npc::Say> says,
                          eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                          eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG) || (focus && (*focus)->ui_open)) return;
    if (!venues.read().inside || !player->body) return;
    const eng::GlobalTransform* body = placed.get(*player->body);
    if (!body) return;
    const glm::vec3 p = body->translation();
    // Inside, the venue is what G is for; a place nearer than its middle still takes it.
    const std::size_t inside = *venues.read().inside;
    if (inside < venues.read().list.size() &&
        !common::nearest_use(uses, "venue", p, venues.read().list[inside].centre))
        return;
    (*keys)->consume(eng::KeyCode::KeyG);
    std::optional<glm::vec3> gnome;
    float best = std::numeric_limits<float>::infinity();
    const std::uint64_t found = stats.read().gnomes;
    gnomes.each([&](const gnomes::Gnome& g, const eng::GlobalTransform& at) {
        if (g.index < 64 && (found >> g.index) & 1u) return;
        const float d = glm::length(at.translation() - p);
        if (!gnome || d < best) {
            gnome = at.translation();
            best = d;
        }
    });
    VenueOutput out;
    help_yourself(*venues, *stats, *buffs, p, gnome, out);
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    send(out, says, stamps, notices, sounds);
}

void mingle(eng::Res<eng::Time> time, eng::Res<Venues> venues, eng::Res<player::PlayerState> player,
            eng::Query<const eng::GlobalTransform&> placed,
            eng::Query<eng::Entity, Member&, const eng::GlobalTransform&, eng::LinearVelocity&, characters::Character&>
                members,
            eng::MessageWriter<npc::Say> says) {
    const float dt = time->delta_secs();
    std::optional<glm::vec3> pp;
    if (player->body)
        if (const eng::GlobalTransform* body = placed.get(*player->body)) pp = body->translation();
    const auto seconds = static_cast<std::uint64_t>(std::max(0.0, time->elapsed_secs_f64()));
    members.each([&](eng::Entity e, Member& m, const eng::GlobalTransform& at, eng::LinearVelocity& v,
                     characters::Character& c) {
        const glm::vec3 here = at.translation();
        const float dx = m.home.x - here.x, dz = m.home.z - here.z, d = std::hypot(dx, dz);
        if (d > 1.0f) {
            v.value.x = 1.6f * dx / d;
            v.value.z = 1.6f * dz / d;
            c.target_yaw = std::atan2(-dx, -dz);
        } else {
            v.value.x *= 0.8f;
            v.value.z *= 0.8f;
        }
        m.timer -= dt;
        if (m.timer > 0.0f) return;
        m.timer = static_cast<float>(e.bits() % 7) + 7.0f;
        if (pp && glm::length(*pp - here) < 7.0f) {
            c.target_yaw = std::atan2(-(pp->x - here.x), -(pp->z - here.z));
            if (venues->inside && *venues->inside == m.venue && m.venue < venues->list.size()) {
                const std::size_t kind = index_of(venues->list[m.venue].kind);
                says.write({std::string(CHATTER[kind][(e.bits() + seconds) % 4]), e, 2.3f});
                c.wave = 1.0f;
            }
        } else {
            c.target_yaw += 1.2f;
        }
    });
}

void build_added_ui(eng::Commands& commands, eng::Entity parent) {
    ui::Node n;
    n.display = ui::Display::None;
    n.flex_direction = ui::FlexDirection::Column;
    n.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(5.0f));
    n.row_gap = ui::Val::px(4.0f);
    const eng::Entity chip = std::apply(
        [&](auto&&... parts) { return commands.spawn(std::move(parts)..., MeterChip{}, eng::ChildOf{parent}).id(); },
        ui_kit::glass_panel(n, 12.0f, 0));
    ui::TextFont font{nullptr, 12.0f};
    font.line_height = 1.0f;
    commands.spawn(MeterText{}, ui::Node{}, ui::Text{"ACT DORVEL"}, font, ui::TextColor{{0.97f, 0.97f, 1.0f, 1.0f}},
                   ui::TextShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}}, eng::ChildOf{chip});
    ui::Node track;
    track.width = ui::Val::px(200.0f);
    track.height = ui::Val::px(5.0f);
    const eng::Entity bar =
        commands.spawn(track, ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.14f}}, eng::ChildOf{chip}).id();
    ui::Node fill;
    fill.width = ui::Val::percent(0.0f);
    fill.height = ui::Val::percent(100.0f);
    commands.spawn(MeterFill{}, fill, ui::BackgroundColor{{0.32f, 0.93f, 0.64f, 1.0f}}, eng::ChildOf{bar});
}

void add_meter_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) { build_added_ui(commands, column); });
}

void update_meter(eng::Res<Venues> venues,
                  eng::Query<eng::Mut<ui::Node>, eng::With<MeterChip>, eng::Without<MeterFill>> chips,
                  eng::Query<eng::Mut<ui::Node>, eng::Mut<ui::BackgroundColor>, eng::With<MeterFill>, eng::Without<MeterChip>> fills,
                  eng::Query<eng::Mut<ui::Text>, eng::With<MeterText>> texts, eng::Local<std::string> line) {
    const std::optional<std::size_t> inside =
        venues->inside && *venues->inside < venues->list.size() ? venues->inside : std::nullopt;
    const ui::Display want = inside ? ui::Display::Flex : ui::Display::None;
    chips.each([&](eng::Mut<ui::Node> node) {
        if (node->display != want) node.write().display = want;
    });
    if (!inside) return;
    const float s = venues->suspicion;
    const Verdict& v = verdict(s);
    fills.each([&](eng::Mut<ui::Node> node, eng::Mut<ui::BackgroundColor> colour) {
        node.write().width = ui::Val::percent(s);
        colour.write().color = glm::vec4(v.srgb, 1.0f);
    });
    write_meter_text(*line, venues->list[*inside].kind, s);
    texts.each([&](eng::Mut<ui::Text> text) {
        if (text->text != *line) text.write().text = *line;
    });
}

void pin_venues(eng::ResMut<Venues> venues, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                eng::Commands commands) {
    if (!venues.read().placed || venues.read().pins_made) return;
    const std::optional<eng::Entity> map = maps.single();
    if (!map) return;
    venues->pins_made = true;
    const std::uint32_t region = hud::MAP_REGION.load(std::memory_order_relaxed);
    for (const Venue& v : venues.read().list) {
        const hud::MapPin mark{v.centre.x, v.centre.z, 0.0f, 0.0f};
        const glm::vec2 spot = hud::pin_uv(mark, region) * 100.0f;
        const glm::vec3 colour = kind_srgb(v.kind);
        ui::Node n;
        n.position_type = ui::PositionType::Absolute;
        n.left = ui::Val::percent(spot.x);
        n.top = ui::Val::percent(spot.y);
        n.width = n.height = ui::Val::px(12.0f);
        n.border = ui::UiRect::all(ui::Val::px(1.5f));
        n.justify_content = ui::JustifyContent::Center;
        n.align_items = ui::AlignItems::Center;
        ui::UiTransform turn{ui::Val::px(-6.0f), ui::Val::px(-6.0f)};
        turn.rotation = 0.78539816f;
        const eng::Entity pin =
            commands
                .spawn(n, ui::BackgroundColor{glm::vec4(colour, 1.0f)},
                       ui::BorderColor::all(glm::vec4(0.0f, 0.0f, 0.05f, 0.8f)), turn, mark,
                       hud::MapLabel{std::string(VENUE_NAMES[index_of(v.kind)])},
                       hud::MapMark{hud::legend::kGoIn}, eng::ChildOf{*map})
                .id();
        ui::UiTransform upright;
        upright.rotation = -0.78539816f;
        commands.spawn(ui::Node{}, ui::Text{std::string(PIN_LETTERS[index_of(v.kind)])}, ui::TextFont{nullptr, 8.0f},
                       ui::TextColor{{colour.r * 0.16f, colour.g * 0.16f, colour.b * 0.18f, 1.0f}}, upright,
                       eng::ChildOf{pin});
    }
}

}  // namespace

void VenuesPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Venues>().add_systems(
        eng::Update, eng::systems<place_venues, pin_venues, check_door_system, update_suspicion_system,
                                  help_yourself_system, mingle, add_meter_chip, update_meter>()
                         .in_set(common::UseThings)
                         .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace venues
