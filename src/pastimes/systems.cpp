// Fishing and the metal detector in play: the cast, the bite and the tackle's pose; the dig
// spots, the beeps, the digs and the detector's chip.
#include <bit>
#include <cmath>
#include <tuple>

#include <glm/gtc/quaternion.hpp>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "pastimes/helpers.h"
#include "pastimes/pastimes.h"
#include "props/pieces.h"
#include "worldgen/pristine.h"
#include "player_state/player_state.h"
#include "sandcastles/sandcastles.h"
#include "sky/sky.h"
#include "terrain_parts/terrain_parts.h"
#include "ui_kit/ui_kit.h"

namespace pastimes {
namespace {

namespace ui = eng::ui;

const glm::vec3 kUp{0.0f, 1.0f, 0.0f};

bool pressed(const std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>>& keys,
             const std::optional<eng::Res<common::UiFocus>>& focus, eng::KeyCode key) {
    return keys && (*keys)->just_pressed(key) && !(focus && (*focus)->ui_open);
}

bool g_pressed(const std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>>& keys,
               const std::optional<eng::Res<common::UiFocus>>& focus) {
    return keys && keys->read().just_pressed(eng::KeyCode::KeyG) && !(focus && (*focus)->ui_open);
}

// The shared tackle: made on the first cast, kept for every later one.
struct Gear {
    std::optional<eng::Handle<eng::Mesh>> ball, stick;
    std::optional<eng::Handle<eng::StandardMaterial>> red, white, brown;
};

void reel_in(eng::Commands& commands, Pastimes& p) {
    if (!p.fishing) return;
    commands.entity(p.fishing->bobber).despawn();
    commands.entity(p.fishing->line).despawn();
    commands.entity(p.fishing->rod).despawn();
    p.fishing.reset();
}

void place_spots(eng::ResMut<Pastimes> pastimes, std::optional<eng::Res<worldgen::PristineIsland>> pristine,
                 std::optional<eng::Res<worldgen::IslandOnly>> island) {
    if (pastimes.read().spots_placed) return;
    // The saved `dug` bits name spots by their order: draw them on the ground as generated.
    const worldgen::IslandLayout* ground = pristine ? static_cast<const worldgen::IslandLayout*>(&**pristine)
                                           : island ? static_cast<const worldgen::IslandLayout*>(&**island)
                                                    : nullptr;
    if (!ground || ground->towns.empty()) return;
    pastimes->spots_placed = true;
    pastimes->spots = place_dig_spots(*ground);
}

// The line already out takes G before anyone else: a strike, not a chat with a passer-by.
void fish(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
          std::optional<eng::Res<common::UiFocus>> focus, eng::Res<eng::Time> time,
          eng::Res<player::PlayerState> player, std::optional<eng::Res<sky::TimeOfDay>> clock,
          eng::Query<const eng::GlobalTransform&> placed, eng::ResMut<Pastimes> pastimes,
          eng::ResMut<economy::Stats> stats, eng::Local<FishOutput> scratch, eng::Commands commands,
          eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
          eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
          eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<npc::Say> says) {
    const bool strike = g_pressed(keys, focus);
    const eng::GlobalTransform* body = player->body && !player->vehicle ? placed.get(*player->body) : nullptr;
    if (!body) {
        if (pastimes.read().fishing) reel_in(commands, *pastimes);
        return;
    }
    const glm::vec3 at = body->translation();
    if (pastimes.read().fishing) {
        FishOutput& out = *scratch;
        out.clear();
        const bool night = clock && sky::sun_direction((*clock)->time).y < 0.0f;
        step_line(*pastimes, *stats, at, strike, time->delta_secs(), time->elapsed_secs_f64(), night, out);
        if (out.bite_said) says.write({"! (G)", *player->body, 2.3f});
        if (out.reel_in) reel_in(commands, *pastimes);
        for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
        for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
        for (common::Notify& n : out.notices) notices.write(std::move(n));
        for (const common::SpawnFx& f : out.effects) effects.write(f);
        for (const common::PlaySfx& s : out.sounds) sounds.write(s);
        if (strike) (*keys)->consume(eng::KeyCode::KeyG);
    }
}

// A cast from the water's edge, after every thing and person in reach has had the press.
void cast_line(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
               std::optional<eng::Res<common::UiFocus>> focus, eng::Res<eng::Time> time,
               std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
               std::optional<eng::Res<camera::CamRig>> rig, eng::Query<const eng::GlobalTransform&> placed,
               eng::Query<const eng::GlobalTransform&, eng::With<common::Interactable>> usable,
               eng::ResMut<Pastimes> pastimes, eng::Res<economy::Stats> stats,
               eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
               eng::Local<Gear> gear, eng::Commands commands, eng::MessageWriter<common::Notify> notices,
               eng::MessageWriter<common::PlaySfx> sounds) {
    if (pastimes.read().fishing || !g_pressed(keys, focus) || !layout) return;
    const eng::GlobalTransform* body = player->body && !player->vehicle ? placed.get(*player->body) : nullptr;
    if (!body) return;
    const glm::vec3 at = body->translation();
    // One G, one action: by a bottle, a sign or a stall the press is theirs.
    if (sandcastles::any_within_reach(usable, at)) return;
    const std::optional<Cast> cast = find_cast(**layout, at, rig ? (*rig)->yaw : 0.0f);
    if (!cast) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    Gear& g = *gear;
    if (!g.ball) {
        g.ball = meshes->add(eng::Mesh::sphere(0.2f, 10, 6));
        g.stick = meshes->add(eng::Mesh::cylinder(0.018f, 1.0f, 32));
        eng::StandardMaterial red;
        red.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.2f, 0.15f, 1.0f));
        red.emissive = {0.6f, 0.1f, 0.05f, 1.0f};
        g.red = materials->add(red);
        eng::StandardMaterial white;
        white.base_color = eng::srgb_to_linear(glm::vec4(0.95f, 0.95f, 0.95f, 1.0f));
        g.white = materials->add(white);
        eng::StandardMaterial brown;
        brown.base_color = eng::srgb_to_linear(glm::vec4(0.45f, 0.28f, 0.12f, 1.0f));
        g.brown = materials->add(brown);
    }
    Pastimes& p = *pastimes;
    const eng::Entity bobber = commands
                                   .spawn(eng::Name{"Bobber"}, eng::Mesh3d{*g.ball},
                                          eng::MeshMaterial3d<eng::StandardMaterial>{*g.red},
                                          eng::Transform::from_translation(cast->bobber))
                                   .id();
    const eng::Entity line = commands
                                 .spawn(eng::Name{"Fishing line"}, eng::Mesh3d{*g.stick},
                                        eng::MeshMaterial3d<eng::StandardMaterial>{*g.white},
                                        eng::Transform::from_translation(at))
                                 .id();
    const eng::Entity rod = commands
                                .spawn(eng::Name{"Fishing rod"}, eng::Mesh3d{*g.stick},
                                       eng::MeshMaterial3d<eng::StandardMaterial>{*g.brown},
                                       eng::Transform::from_translation(at))
                                .id();
    p.fishing = Tackle{bobber, line, rod};
    p.bobber = cast->bobber;
    p.cast_from = at;
    p.bite_in = bite_wait(time->elapsed_secs_f64());
    p.bite_window = 0.0f;
    p.fished_for = 0.0f;
    sounds.write({at, 1.0f, 1.4f, common::Sfx::Whoosh});
    if (stats->fishcaught == 0)
        notices.write({cast->ice ? "Ice fishing! Through a hole in the ice. Wait for the bobber to dip, then G. "
                                   "(Different fish bite at night.)"
                                 : "Fishing! Wait for the bobber to dip, then G. (Different fish bite at night.)",
                       2});
}

// A piece from `a` to `b`: its middle, turned from +Y onto the way, `thick` across.
eng::Transform piece(glm::vec3 a, glm::vec3 b, float thick) {
    const glm::vec3 d = b - a;
    const float len = glm::length(d);
    eng::Transform t = eng::Transform::from_translation(0.5f * (a + b));
    t.rotation = len > 0.0f ? props::shortest_arc(kUp, d / len) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    t.scale = {thick, len, thick};
    return t;
}

void animate_tackle(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::Res<Pastimes> pastimes,
                    eng::Query<const eng::GlobalTransform&> placed, eng::Query<eng::Transform&> transforms) {
    const Pastimes& p = *pastimes;
    if (!p.fishing || !player->body) return;
    const eng::GlobalTransform* body = placed.get(*player->body);
    if (!body) return;
    const float t = time->elapsed_secs();
    const float bob = p.bite_window > 0.0f ? 0.05f * std::sin(30.0f * t) - 0.22f : 0.04f * std::sin(2.5f * t);
    const glm::vec3 b = p.bobber + glm::vec3(0.0f, bob, 0.0f);
    const glm::vec3 at = body->translation();
    glm::vec3 d{b.x - at.x, 0.0f, b.z - at.z};
    const float len = glm::length(d);
    d = len > 0.0f ? d / len : glm::vec3(0.0f);
    const glm::vec3 hand = at + 0.35f * d + glm::vec3(0.0f, 0.15f, 0.0f);
    const glm::vec3 tip = at + 1.5f * d + glm::vec3(0.0f, 1.3f, 0.0f);
    if (eng::Transform* tb = transforms.get(p.fishing->bobber)) tb->translation = b;
    if (eng::Transform* tr = transforms.get(p.fishing->rod)) *tr = piece(hand, tip, 2.5f);
    if (eng::Transform* tl = transforms.get(p.fishing->line)) *tl = piece(tip, b, 1.0f);
}

void run_detector(std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                  std::optional<eng::Res<common::UiFocus>> focus, eng::Res<eng::Time> time,
                  eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                  eng::Res<economy::Stats> stats, eng::ResMut<Pastimes> pastimes,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds) {
    if (pressed(keys, focus, eng::KeyCode::KeyV)) {
        if (stats->detector != 0) {
            pastimes->detector_on = !pastimes.read().detector_on;
            notices.write({pastimes.read().detector_on ? "METAL DETECTOR ON. BEEP." : "METAL DETECTOR OFF.", 1});
        } else {
            notices.write({std::string(kNoDetector), 1});
        }
    }
    const Pastimes& now = pastimes.read();
    if (!now.detector_on || player->vehicle) {
        if (now.signal != 0.0f) pastimes->signal = 0.0f;
        return;
    }
    const eng::GlobalTransform* body = player->body ? placed.get(*player->body) : nullptr;
    if (!body) return;
    Pastimes& p = *pastimes;
    p.signal = detector_signal(p.spots, stats->dug, body->translation());
    p.beep_in -= time->delta_secs();
    if (p.beep_in <= 0.0f && p.signal > 0.0f) {
        p.beep_in = 1.3f - 1.2f * p.signal;
        sounds.write({std::nullopt, 0.4f + 0.4f * p.signal, 1.5f + 1.5f * p.signal, common::Sfx::Click});
    }
}

void dig(eng::MessageReader<common::Punch> punches, eng::Query<const terrain::TerrainColliderChunk&> ground,
         eng::Res<Pastimes> pastimes, eng::ResMut<economy::Stats> stats, eng::Local<DigOutput> scratch,
         eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
         eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::SpawnFx> effects,
         eng::MessageWriter<common::PlaySfx> sounds) {
    for (const common::Punch& punch : punches.read()) {
        if (pastimes->spots.empty() || !ground.contains(punch.target)) continue;
        DigOutput& out = *scratch;
        out.clear();
        if (!dig_at(pastimes->spots, *stats, punch.at, out)) continue;
        for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
        for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
        for (common::Notify& n : out.notices) notices.write(std::move(n));
        for (const common::SpawnFx& f : out.effects) effects.write(f);
        for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    }
}

void build_detector_chip(eng::Commands& commands, eng::Entity column) {
    ui::Node n;
    n.display = ui::Display::None;
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = ui::Val::px(3.0f);
    n.padding = {ui::Val::px(10.0f), ui::Val::px(12.0f), ui::Val::px(4.0f), ui::Val::px(6.0f)};
    const eng::Entity chip = std::apply(
        [&](auto&&... parts) {
            return commands.spawn(std::move(parts)..., DetectorChip{}, eng::ChildOf{column}).id();
        },
        ui_kit::glass_panel(n, 12.0f, 0));
    commands.spawn(DetectorText{}, ui::Node{}, ui::Text{"DETECTOR"}, ui::TextFont{nullptr, 12.0f},
                   ui::TextColor{{0.97f, 0.97f, 1.0f, 1.0f}}, ui::TextShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}},
                   eng::ChildOf{chip});
    ui::Node track;
    track.width = ui::Val::px(200.0f);
    track.height = ui::Val::px(5.0f);
    const eng::Entity bar =
        commands.spawn(track, ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.14f}}, eng::ChildOf{chip}).id();
    ui::Node fill;
    fill.width = ui::Val::percent(0.0f);
    fill.height = ui::Val::percent(100.0f);
    commands.spawn(DetectorFill{}, fill, ui::BackgroundColor{kGold}, eng::ChildOf{bar});
}

void add_detector_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) { build_detector_chip(commands, column); });
}

void update_detector_chip(eng::Res<Pastimes> pastimes, eng::Res<economy::Stats> stats,
                          eng::Query<eng::Mut<ui::Node>, eng::With<DetectorChip>> chips,
                          eng::Query<eng::Mut<ui::Node>, eng::With<DetectorFill>, eng::Without<DetectorChip>> fills,
                          eng::Query<eng::Mut<ui::Text>, eng::With<DetectorText>> texts, eng::Local<std::string> line) {
    const Pastimes& p = *pastimes;
    const ui::Display want = p.detector_on ? ui::Display::Flex : ui::Display::None;
    chips.each([&](eng::Mut<ui::Node> node) {
        if (node->display != want) node.write().display = want;
    });
    if (!p.detector_on) return;
    const ui::Val width = ui::Val::percent(p.signal * 100.0f);
    fills.each([&](eng::Mut<ui::Node> node) {
        if (node->width != width) node.write().width = width;
    });
    write_detector_line(*line, p.signal, stats->dug, stats->fossils);
    texts.each([&](eng::Mut<ui::Text> text) {
        if (text->text != *line) text.write().text = *line;
    });
}

}  // namespace

void PastimesPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Pastimes>().add_systems(
        eng::Update,
        eng::systems<place_spots, animate_tackle, run_detector, dig, add_detector_chip, update_detector_chip>().run_if(
            eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update,
                    eng::systems<fish>().in_set(common::UseBusy).run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(
        eng::Update,
        eng::systems<cast_line>().in_set(common::UseShore).run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace pastimes
