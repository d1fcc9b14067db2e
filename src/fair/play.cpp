// The systems that run the two games and the chip, and the plugin.
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "fair/systems.h"
#include "common/common.h"
#include "ui_kit/ui_kit.h"

namespace fair {
namespace {

namespace ui = eng::ui;

constexpr float kPunchHold = 0.3f;
constexpr glm::vec4 kAccent = common::palette::kCoral;
const glm::vec4 kInk{kAccent.r * 0.16f, kAccent.g * 0.16f, kAccent.b * 0.18f, 1.0f};

// Clicks play the game, never punch.
void hold_punch(player::PlayerState& p) { p.punch_cooldown = std::max(p.punch_cooldown, kPunchHold); }

}  // namespace

void run_duck_gallery(eng::Res<eng::Time> time, eng::Res<eng::ButtonInput<eng::MouseButton>> mouse,
                      eng::Res<camera::CamRig> rig, eng::ResMut<Fair> fair, eng::ResMut<economy::Stats> stats,
                      eng::ResMut<player::PlayerState> player, eng::Query<eng::Transform&> transforms,
                      eng::Commands commands, eng::MessageWriter<feedback::Stamp> stamps,
                      eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                      eng::MessageWriter<common::Notify> notices, eng::Local<std::vector<glm::vec3>> spots) {
    if (!fair->gallery_time_left || !fair->gallery_position) return;
    Fair& f = *fair;
    hold_punch(*player);
    std::optional<std::pair<glm::vec3, glm::vec3>> aim;
    if (mouse->just_pressed(eng::MouseButton::Left)) {
        const glm::vec3 d = rig->look - rig->eye;
        const float l = glm::length(d);
        aim = std::pair{rig->eye, l > 0.0f && std::isfinite(l)
                                      ? d / l
                                      : glm::vec3(-std::sin(rig->yaw), 0.0f, -std::cos(rig->yaw))};
    }
    GalleryStep step = step_gallery(f, *stats, time->delta_secs(), aim, *spots);
    for (std::size_t i = 0; i < f.ducks.size() && i < spots->size(); ++i)
        if (eng::Transform* t = transforms.get(f.ducks[i].entity)) {
            t->translation = (*spots)[i];
            t->scale = f.ducks[i].standing ? glm::vec3(1.0f) : glm::vec3(1.0f, 0.05f, 1.0f);
        }
    if (step.shot) sounds.write({std::nullopt, 0.6f, 1.8f, common::Sfx::Pop});
    if (step.hit) sounds.write({std::nullopt, 1.0f, 2.0f, common::Sfx::Click});
    if (!step.ended) return;
    for (const TinDuck& d : f.ducks) commands.entity(d.entity).despawn();
    f.ducks.clear();
    GalleryEnd& end = *step.ended;
    // The stamp's text goes into the message as it is, not copied.
    stamps.write({std::move(end.stamp), end.plush ? common::palette::kGold : common::palette::kSkyBlue});
    if (end.plush) sounds.write({std::nullopt, 1.0f, 1.0f, common::Sfx::Fanfare});
    if (end.pay > 0) earnings.write({"DUCK GALLERY", std::nullopt, end.pay, false});
    notices.write({"The ducks would like it noted that they're fine. They're tin.", 2});
}

void run_high_striker(eng::Res<eng::Time> time, eng::Res<eng::ButtonInput<eng::MouseButton>> mouse,
                      eng::ResMut<Fair> fair, eng::ResMut<economy::Stats> stats,
                      eng::ResMut<player::PlayerState> player, eng::Query<eng::Transform&> transforms,
                      eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sounds,
                      eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Notify> notices) {
    if (!fair->striker_position || (!fair->striker_clock && !fair->puck_height)) return;
    Fair& f = *fair;
    const glm::vec3 base = *f.striker_position;
    if (f.striker_clock) hold_punch(*player);
    const StrikerStep step = step_striker(f, *stats, time->delta_secs(), mouse->just_pressed(eng::MouseButton::Left));
    if (step.swung) sounds.write({base, 1.0f, 0.8f, common::Sfx::Thud});
    if (f.puck)
        if (eng::Transform* t = transforms.get(*f.puck))
            t->translation = base + glm::vec3(0.0f, 0.5f + step.puck_rise, 0.0f);
    if (!step.ended) return;
    const SwingEnd& end = *step.ended;
    if (end.bell) {
        stamps.write({end.stamp, common::palette::kGold});
        sounds.write({base + glm::vec3(0.0f, 6.0f, 0.0f), 1.0f, 1.6f, common::Sfx::Bell});
        effects.write({base + glm::vec3(0.0f, 6.8f, 0.0f), glm::vec3(0.0f), 40, 1.0f, common::FxKind::Confetti});
    } else {
        stamps.write({end.stamp, common::palette::kSkyBlue});
    }
    if (end.closing) notices.write({"The High Striker: come back any time. It'll be here. Judging.", 2});
}

void build_fair_chip(eng::Commands& commands, eng::Entity parent) {
    ui::Node n;
    n.display = ui::Display::None;
    n.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(4.0f));
    const eng::Entity chip = std::apply(
        [&](auto&&... parts) {
            return commands.spawn(std::move(parts)..., ui::UiTransform{}, FairChip{}, eng::ChildOf{parent}).id();
        },
        ui_kit::panel_node(n, 12.0f, eng::srgb_to_linear(kAccent)));
    commands.spawn(ui::Node{}, ui::Text{std::string()}, ui::TextFont{nullptr, 13.0f}, ui::TextColor{kInk}, FairText{},
                   eng::ChildOf{chip});
}

void add_fair_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) { build_fair_chip(commands, column); });
}

void update_fair_chip(eng::Res<Fair> fair, eng::Res<economy::Stats> stats,
                      eng::Query<eng::Mut<ui::Node>, eng::With<FairChip>> chips,
                      eng::Query<eng::Mut<ui::Text>, eng::With<FairText>> texts, eng::Local<std::string> line) {
    const bool shown = chip_line(*fair, *stats, *line);
    const ui::Display want = shown ? ui::Display::Flex : ui::Display::None;
    chips.each([&](eng::Mut<ui::Node> node) {
        if (node->display != want) node.write().display = want;
    });
    if (!shown) return;
    texts.each([&](eng::Mut<ui::Text> text) {
        if (text->text != *line) text.write().text = *line;
    });
}

void FairPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    const auto playing = eng::in_state(common::AppState::Playing);
    app.init_resource<Fair>().add_message<feedback::Stamp>().add_message<economy::Earn>().add_systems(
        eng::Update,
        eng::systems<run_duck_gallery, spawn_fair, start_fair_game, run_high_striker, add_fair_chip, update_fair_chip>()
            .in_set(common::UseThings)
            .chain()
            .after(player::PlayerSet)
            .run_if(playing));
    app.add_systems(eng::Update, eng::systems<offer_stall>()
                                     .in_set(common::UseOffer)
                                     .after(player::PlayerSet)
                                     .run_if(playing)
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace fair
