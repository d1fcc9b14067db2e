// The hunt in play: the gnomes placed a moment after play begins, their wobble, the finds, and
// the radar chip in the HUD's column.
#include <fmt/format.h>

#include <bit>
#include <tuple>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "gnomes/gnomes.h"
#include "hud/hud.h"
#include "noise/yaw.h"
#include "player_state/player_state.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/layout.h"
#include "worldgen/pristine.h"

namespace gnomes {
namespace {

namespace ui = eng::ui;

constexpr float kPlaceAfter = 1.5f;  // real seconds, so the island's bodies stand first
constexpr float kRayRise = 250.0f, kRayLength = 400.0f;
constexpr float kGnomeScale = 1.6f;
// Past this a gnome is drawn from its far mesh: the same figure cut coarse.
constexpr float kFarFrom = 40.0f;
constexpr float kFarMargin = 5.0f;
const glm::vec3 kUp{0.0f, 1.0f, 0.0f};

// The island as generated when the loading kept it; else the island alone (a test app).
const worldgen::IslandLayout* hunt_ground(const std::optional<eng::Res<worldgen::PristineIsland>>& pristine,
                                          const std::optional<eng::Res<worldgen::IslandOnly>>& island) {
    if (pristine) return &**pristine;
    if (island) return &**island;
    return nullptr;
}

void spawn_gnomes(eng::Res<eng::RealTime> real, eng::ResMut<GnomeSpots> hunt,
                  std::optional<eng::Res<worldgen::PristineIsland>> pristine,
                  std::optional<eng::Res<worldgen::IslandOnly>> island, eng::Res<economy::Stats> stats,
                  std::optional<eng::Res<eng::PhysicsWorld>> physics, eng::Query<const eng::RigidBody&> bodies,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    if (hunt.read().spawned) return;
    const worldgen::IslandLayout* ground = hunt_ground(pristine, island);
    if (!ground) return;
    GnomeSpots& h = *hunt;
    h.spawn_clock += real->delta_secs();
    if (h.spawn_clock < kPlaceAfter) return;
    h.spawned = true;
    const auto mesh = meshes->add(meshgen::finish_mesh(build_gnome_mesh()));
    const eng::FarMesh far{meshes->add(meshgen::finish_mesh(build_gnome_mesh(meshgen::Detail::Far))), kFarFrom,
                           kFarMargin};
    eng::StandardMaterial look;
    look.perceptual_roughness = 0.55f;
    const auto material = materials->add(look);
    // Only what stands for good lifts a gnome: a car passing at placement time would leave it in the air.
    const auto still = [&](eng::Entity, eng::Entity body) {
        const eng::RigidBody* kind = bodies.get(body);
        return kind && *kind == eng::RigidBody::Static;
    };
    const std::vector<HiddenSpot> spots = place_gnome_spots(*ground);
    const std::uint64_t found = stats->gnomes;
    h.spots.clear();
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const HiddenSpot& s = spots[i];
        const float ground_h = worldgen::height_at(*ground, s.x, s.z);
        float y = ground_h;
        if (!s.ground_only && physics) {
            const std::optional<eng::RayHit> hit = (*physics)->raycast(
                {s.x, ground_h + kRayRise, s.z}, -kUp, kRayLength, eng::QueryFilter{}, true, still);
            if (hit) y = std::max(ground_h + kRayRise - hit->distance, ground_h);
        }
        h.spots.push_back({s.x, y, s.z});
        if (i < 64 && (found >> i & 1u) != 0) continue;
        const float u = spot_turn(static_cast<std::uint32_t>(i));
        eng::Transform t = eng::Transform::from_translation({s.x, y, s.z});
        t.rotation = glm::angleAxis(u * 2.0f * std::numbers::pi_v<float>, kUp);
        t.scale = glm::vec3(kGnomeScale);
        commands.spawn(eng::Name{fmt::format("Gnome {}", i + 1)}, eng::Mesh3d{mesh},
                       eng::MeshMaterial3d<eng::StandardMaterial>{material}, t, Gnome{i, u * 10.0f}, far);
    }
    eng::log_info("Hid {} Dorvel Gnomes ({} already found)", h.spots.size(), std::popcount(found));
}

// Only the gnomes near the player wobble: further off the tilt moves the hat by less than a
// pixel, and a still gnome's transform is not written (nor walked down, nor drawn anew).
void wobble_gnomes(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                   eng::Query<const eng::GlobalTransform&> placed, eng::Query<Gnome&, eng::Mut<eng::Transform>> gnomes) {
    if (!player) return;
    const std::optional<glm::vec3> seeker = player::driven_or_body_position(**player, placed);
    if (!seeker) return;
    const float dt = time->delta_secs();
    gnomes.each([&](Gnome& g, eng::Mut<eng::Transform> t) {
        const glm::vec3 d = t->translation - *seeker;
        if (glm::dot(d, d) > kWobbleReach * kWobbleReach) return;
        g.wobble_clock += dt;
        const float yaw = yaw_of(t->rotation);
        t.write().rotation = glm::angleAxis(yaw, kUp) *
                     glm::angleAxis(0.06f * std::sin(2.3f * g.wobble_clock), glm::vec3(0.0f, 0.0f, 1.0f));
    });
}

void find_gnomes(eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                 eng::Query<eng::Entity, const Gnome&, const eng::GlobalTransform&> gnomes,
                 eng::ResMut<economy::Stats> stats, eng::Local<FindOutput> scratch, eng::Commands commands,
                 eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
                 eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<common::Notify> notices) {
    const std::optional<glm::vec3> seeker = player::driven_or_body_position(*player, placed);
    if (!seeker) return;
    const float radius = find_radius(player->vehicle.has_value());
    FindOutput& out = *scratch;
    out.clear();
    std::uint64_t found = stats.read().gnomes;
    const std::uint64_t before = found;
    gnomes.each([&](eng::Entity e, const Gnome& g, const eng::GlobalTransform& at) {
        const glm::vec3 head = at.translation() + glm::vec3(0.0f, kHeadHeight, 0.0f);
        if (!(glm::length(head - *seeker) <= radius)) return;
        commands.entity(e).despawn();
        find_gnome(found, g.index, head, out);
    });
    if (found == before && out.earnings.empty()) return;
    stats->gnomes = found;
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (common::Notify& n : out.notices) notices.write(std::move(n));
}

void build_radar_panel(eng::Commands& commands, eng::Entity column) {
    ui::Node n;
    n.display = ui::Display::None;
    n.flex_direction = ui::FlexDirection::Row;
    n.align_items = ui::AlignItems::Center;
    n.column_gap = ui::Val::px(7.0f);
    n.padding = {ui::Val::px(8.0f), ui::Val::px(11.0f), ui::Val::px(3.0f), ui::Val::px(3.0f)};
    const eng::Entity chip = std::apply(
        [&](auto&&... parts) {
            return commands
                .spawn(std::move(parts)..., RadarChip{}, ui_kit::Calm{ui_kit::Calm::kNeverSet, 6.0f, 0.0f, false, true},
                       ui::UiTransform{}, eng::ChildOf{column})
                .id();
        },
        ui_kit::glass_panel(n, 11.0f, 0));
    ui::Node dot;
    dot.width = dot.height = ui::Val::px(10.0f);
    commands.spawn(RadarDot{}, dot, ui::BorderRadius::all(ui::Val::px(5.0f)),
                   ui::BackgroundColor{{0.38f, 0.82f, 1.0f, 1.0f}}, ui::UiTransform{}, eng::ChildOf{chip});
    commands.spawn(RadarText{}, ui::Node{}, ui::Text{"GNOMES 0/50"}, ui::TextFont{nullptr, 12.0f},
                   ui::TextColor{{0.9f, 0.92f, 1.0f, 0.72f}}, ui::TextShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}},
                   eng::ChildOf{chip});
}

void add_radar_panel(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) { build_radar_panel(commands, column); });
}

void update_radar(eng::Res<player::PlayerState> player, eng::Res<eng::RealTime> real,
                  eng::Query<const eng::GlobalTransform&> placed,
                  eng::Query<const eng::GlobalTransform&, eng::With<Gnome>> hidden, eng::Res<economy::Stats> stats,
                  eng::Query<ui_kit::Calm&, eng::With<RadarChip>> chips,
                  eng::Query<eng::Mut<ui::Text>, eng::Mut<ui::TextColor>, eng::With<RadarText>> labels,
                  eng::Query<ui::BackgroundColor&, ui::UiTransform&, eng::With<RadarDot>> dots,
                  eng::Local<float> beep, eng::Local<std::string> line, eng::MessageWriter<common::PlaySfx> sounds) {
    const std::optional<glm::vec3> seeker = player::driven_or_body_position(*player, placed);
    if (!seeker) return;
    float e = std::numeric_limits<float>::max();
    hidden.each([&](const eng::GlobalTransform& g) { e = std::min(e, glm::length(g.translation() - *seeker)); });
    const auto found = static_cast<std::uint32_t>(std::popcount(stats->gnomes));
    chips.each([&](ui_kit::Calm& calm) {
        calm.always = e < kRadarNear;
        ui_kit::wake(calm, found);
    });
    const RadarBand& band = radar_band(e);
    write_radar_label(*line, found, band);
    const glm::vec4 ink = e < 120.0f ? glm::vec4(0.97f, 0.97f, 1.0f, 1.0f) : glm::vec4(0.9f, 0.92f, 1.0f, 0.72f);
    labels.each([&](eng::Mut<ui::Text> text, eng::Mut<ui::TextColor> colour) {
        if (text->text != *line) text.write().text = *line;
        if (colour->color != ink) colour.write().color = ink;
    });
    const float t = real->elapsed_secs();
    const float scale =
        band.period ? 1.0f + 0.45f * std::abs(std::sin(std::numbers::pi_v<float> * t / *band.period)) : 1.0f;
    dots.each([&](ui::BackgroundColor& bg, ui::UiTransform& ut) {
        bg.color = glm::vec4(band.srgb, 1.0f);
        ut.scale = glm::vec2(scale);
    });
    if (const std::optional<float> pitch = radar_beep(*beep, band, real->delta_secs()))
        sounds.write({std::nullopt, 0.25f, *pitch, common::Sfx::Pop});
}

}  // namespace

void GnomesPlugin::build(eng::App& app) const {
    app.init_resource<GnomeSpots>().add_systems(
        eng::Update, eng::systems<spawn_gnomes, wobble_gnomes, find_gnomes, add_radar_panel, update_radar>().run_if(
                         eng::in_state(common::AppState::Playing)));
}

}  // namespace gnomes
