// The telescope in play: built once by the City's park, looked through at night, and the
// eyepiece overlay redrawn every looking frame.
#include <bit>
#include <utility>

#include <fmt/format.h>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "stargazing/stargazing.h"

namespace stargazing {
namespace {

namespace ui = eng::ui;

void spawn_telescope(eng::ResMut<Telescope> telescope, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     std::optional<eng::Res<props::PropAssets>> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::Commands commands) {
    if (telescope.read().spawned || !layout || !assets) return;
    telescope->spawned = true;
    // The layout keeps no flag on its towns, so any first town gets its telescope.
    if ((*layout)->towns.empty()) return;
    const glm::vec3 site = telescope_site(**layout, (*layout)->towns.front());
    commands.spawn(eng::Name{"Telescope"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(telescope_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material},
                   eng::Transform::from_translation(site), common::Interactable{},
                   common::Hint{"A telescope: G to look through it (best at night)"});
    telescope->site = site;
}

void use_telescope(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                   eng::MessageReader<eng::MouseMotion> motions, eng::Res<eng::RealTime> real,
                   std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<sky::TimeOfDay>> clock,
                   eng::ResMut<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                   eng::ResMut<Telescope> telescope, std::optional<eng::ResMut<camera::CamRig>> rig,
                   eng::Query<eng::Mut<eng::Perspective>, eng::With<common::MainCamera>> lenses,
                   eng::ResMut<economy::Stats> stats, eng::Local<LookOutput> scratch,
                   eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings) {
    LookInput in;
    for (const eng::MouseMotion& m : motions.read()) in.mouse += m.delta;
    if (!telescope.read().site) return;
    const bool free = !(focus && (*focus)->ui_open);
    in.toggle = free && keys && (*keys)->just_pressed(eng::KeyCode::KeyG);
    in.escape = free && keys && (*keys)->just_pressed(eng::KeyCode::Escape);
    const player::PlayerState& ps = player.read();
    if (ps.body && !ps.vehicle)
        if (const eng::GlobalTransform* body = placed.get(*ps.body)) {
            in.present = true;
            in.at = body->translation();
        }
    in.sun_y = sky::sun_direction(clock ? (*clock)->time : 0.5f).y;
    in.real_dt = real->delta_secs();
    lenses.each([&](eng::Mut<eng::Perspective> p) { in.fov = p->fov_y; });
    if (!telescope.read().looking && !in.toggle) return;
    LookOutput& out = *scratch;
    out.clear();
    std::uint32_t found = stats.read().constellations;
    step_telescope(*telescope, found, in, out);
    if (out.took_g) (*keys)->consume(eng::KeyCode::KeyG);
    if (found != stats.read().constellations) stats->constellations = found;
    if (out.fov) lenses.each([&](eng::Mut<eng::Perspective> p) { p.write().fov_y = *out.fov; });
    if (rig) {
        if (out.release_view) (*rig)->override_pose.reset();
        if (out.pose) (*rig)->override_pose = *out.pose;
    }
    if (out.hold_punch && ps.punch_cooldown < 0.3f) player->punch_cooldown = 0.3f;
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
}

ui::Node absolute(float left, float top, float width, float height) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::px(left);
    n.top = ui::Val::px(top);
    n.width = ui::Val::px(width);
    n.height = ui::Val::px(height);
    return n;
}

}  // namespace

void build_eyepiece(eng::Commands& commands, eng::Entity overlay) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.width = ui::Val::percent(100.0f);
    n.height = ui::Val::percent(100.0f);
    n.border = ui::UiRect::all(ui::Val::px(90.0f));
    commands.spawn(n, ui::BorderColor::all({0.0f, 0.0f, 0.0f, 0.85f}), ui::BorderRadius::all(ui::Val::percent(50.0f)),
                   ui::Pickable::ignore(), eng::ChildOf{overlay});
}

// Scratch the overlay keeps between frames, so a looking frame allocates nothing new.
struct SkyScratch {
    std::vector<std::optional<glm::vec2>> points;
    std::vector<LinePiece> lines;
};

void draw_constellations(eng::Commands& commands, eng::Entity overlay, const Projector& project, glm::vec3 camera,
                         glm::vec3 forward, std::uint32_t found_bits, SkyScratch& s) {
    const glm::vec4 glow{1.0f, 0.95f, 0.7f, 0.6f};
    for (std::size_t i = 0; i < kConstellations; ++i) {
        const Constellation& c = CONSTELLATIONS[i];
        const bool found = (found_bits >> i & 1u) != 0;
        project_stars(c, camera, forward, project, s.points);
        if (found) {
            figure_lines(c, s.points, s.lines);
            for (const LinePiece& l : s.lines) {
                ui::UiTransform turn;
                turn.rotation = l.angle;
                commands.spawn(SkyDot{}, absolute(l.left_top.x, l.left_top.y, l.length, 2.0f), turn,
                               ui::BackgroundColor{{0.6f, 0.8f, 1.0f, 0.55f}}, ui::Pickable::ignore(),
                               eng::ChildOf{overlay});
            }
            if (s.points[0]) {
                ui::Node label = absolute(s.points[0]->x - 100.0f, s.points[0]->y + 30.0f, 200.0f, 18.0f);
                label.justify_content = ui::JustifyContent::Center;
                commands.spawn(SkyDot{}, label, ui::Text{std::string(c.name)}, ui::TextFont{nullptr, 13.0f},
                               ui::TextColor{{0.75f, 0.85f, 1.0f, 1.0f}}, ui::TextShadow{{1.0f, 1.0f}},
                               ui::TextLayoutOptions{ui::LineBreak::WordBoundary, ui::Justify::Center},
                               ui::Pickable::ignore(), eng::ChildOf{overlay});
            }
        }
        const float size = found ? 7.0f : 5.0f;
        for (const std::optional<glm::vec2>& p : s.points) {
            if (!p) continue;
            ui::BoxShadow shine;
            shine.shadows.push_back({glow, ui::Zero, ui::Zero, ui::Val::px(2.0f), ui::Val::px(6.0f)});
            commands.spawn(SkyDot{}, absolute(p->x - 0.5f * size, p->y - 0.5f * size, size, size),
                           ui::BorderRadius::all(ui::Val::percent(50.0f)),
                           ui::BackgroundColor{{1.0f, 0.97f, 0.85f, found ? 1.0f : 0.85f}}, std::move(shine),
                           ui::Pickable::ignore(), eng::ChildOf{overlay});
        }
    }
    ui::Node ring;
    ring.position_type = ui::PositionType::Absolute;
    ring.left = ui::Val::percent(50.0f);
    ring.top = ui::Val::percent(50.0f);
    ring.width = ui::Val::px(14.0f);
    ring.height = ui::Val::px(14.0f);
    ring.margin.left = ui::Val::px(-7.0f);
    ring.margin.top = ui::Val::px(-7.0f);
    ring.border = ui::UiRect::all(ui::Val::px(1.5f));
    commands.spawn(SkyDot{}, ring, ui::BorderColor::all({1.0f, 1.0f, 1.0f, 0.6f}),
                   ui::BorderRadius::all(ui::Val::percent(50.0f)), ui::Pickable::ignore(), eng::ChildOf{overlay});
    ui::Node counter;
    counter.position_type = ui::PositionType::Absolute;
    counter.width = ui::Val::percent(100.0f);
    counter.bottom = ui::Val::px(110.0f);
    counter.justify_content = ui::JustifyContent::Center;
    commands.spawn(SkyDot{}, counter,
                   ui::Text{fmt::format("CONSTELLATIONS {}/{}   (hold one in the middle to find it; G to step back)",
                                        std::popcount(found_bits), kConstellations)},
                   ui::TextFont{nullptr, 13.0f}, ui::TextColor{{0.9f, 0.92f, 1.0f, 0.72f}},
                   ui::TextShadow{{1.0f, 1.0f}}, ui::TextLayoutOptions{ui::LineBreak::WordBoundary, ui::Justify::Center},
                   ui::Pickable::ignore(), eng::ChildOf{overlay});
}

namespace {

void draw_sky(eng::Res<Telescope> telescope, eng::Res<economy::Stats> stats,
              eng::Query<eng::Entity, eng::With<SkyDot>> dots, eng::Query<eng::Entity, eng::With<SkyOverlay>> overlays,
              eng::Query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&,
                         eng::With<common::MainCamera>>
                  cameras,
              eng::Local<SkyScratch> scratch, eng::Commands commands) {
    dots.each([&](eng::Entity e) { commands.entity(e).despawn(); });
    if (!telescope->looking) {
        overlays.each([&](eng::Entity e) { commands.entity(e).despawn(); });
        return;
    }
    std::optional<eng::Entity> overlay;
    overlays.each([&](eng::Entity e) { overlay = e; });
    if (!overlay) {
        ui::Node full;
        full.position_type = ui::PositionType::Absolute;
        full.width = ui::Val::percent(100.0f);
        full.height = ui::Val::percent(100.0f);
        overlay = commands.spawn(SkyOverlay{}, full, ui::GlobalZIndex{8}, ui::Pickable::ignore()).id();
        build_eyepiece(commands, *overlay);
    }
    cameras.each([&](const eng::Camera& camera, const eng::GlobalTransform& at, const eng::Perspective& lens) {
        const glm::vec3 position = at.translation();
        const glm::vec3 forward = glm::normalize(-glm::vec3(at.m[2]));
        const Projector project = [&](glm::vec3 world) { return eng::world_to_viewport(camera, at, lens, world); };
        draw_constellations(commands, *overlay, project, position, forward, stats->constellations, *scratch);
    });
}

}  // namespace

void StargazingPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Telescope>()
        .add_systems(eng::Update,
                     eng::systems<spawn_telescope, draw_sky>().run_if(eng::in_state(common::AppState::Playing)))
        .add_systems(eng::Update, eng::systems<use_telescope>()
                                      .in_set(common::UseBusy)
                                      .in_set(TelescopeSet)
                                      .after(player::PlayerSet)
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace stargazing
