#include "juice.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common.h"
#include "engine/ui.h"

namespace juice {
namespace {

namespace ui = eng::ui;

constexpr float kMaxStep = 0.05f;  // a long frame moves a stamp on by no more than this
constexpr float kSlamEnd = 0.14f;  // the stamp lands (and thumps) here
constexpr float kWobbleEnd = 1.5f;
constexpr float kGone = 1.75f;
constexpr float kStartScale = 2.8f;
constexpr float kThumpShake = 0.22f;
constexpr common::Sfx kThumpSound = common::Sfx::Thud;
constexpr int kStampLayer = 55;
constexpr float kTilt = -0.12217305f;  // −7 degrees

void show_stamps(eng::MessageReader<Stamp> stamps, eng::Res<eng::RealTime> time,
                 std::optional<eng::Res<common::UiFocus>> focus, eng::ResMut<StampQueue> queue,
                 eng::Query<eng::Entity, StampUi&, ui::UiTransform&> shown,
                 std::optional<eng::MessageWriter<common::Shake>> shakes, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::Commands commands) {
    for (const Stamp& s : stamps.read()) take_in(*queue, s);

    const float dt = std::min(time->delta_secs(), kMaxStep);
    bool on_screen = false;
    shown.each([&](eng::Entity e, StampUi& stamp, ui::UiTransform& transform) {
        on_screen = true;
        stamp.age += dt;
        transform.scale = glm::vec2(stamp_scale(stamp.age));
        if (stamp.age >= kSlamEnd && !stamp.thumped) {
            stamp.thumped = true;
            if (shakes) shakes->write(common::Shake{kThumpShake});
            sounds.write(common::PlaySfx{std::nullopt, 0.8f, 0.8f, kThumpSound});
        }
        if (stamp.age > kGone) commands.entity(e).despawn();
    });

    // A menu holds the queue back; the stamp already on screen finishes its run.
    if (on_screen || (focus && (*focus)->ui_open) || queue.read().pending.empty()) return;
    const Stamp next = std::move(queue->pending.front());
    queue->pending.pop_front();
    build_stamp_card(commands, next);
}

}  // namespace

bool take_in(StampQueue& queue, const Stamp& stamp) {
    if (queue.pending.size() >= StampQueue::kMax) return false;
    const auto same = [&](const Stamp& q) { return q.text == stamp.text; };
    if (std::any_of(queue.pending.begin(), queue.pending.end(), same)) return false;
    queue.pending.push_back(stamp);
    return true;
}

float stamp_scale(float age) {
    float s = 1.0f;
    if (age < kSlamEnd) {
        const float p = age / kSlamEnd;
        s = kStartScale - 1.8f * p * p;
    } else if (age < kWobbleEnd) {
        const float e = age - kSlamEnd;
        s = 1.0f + 0.07f * std::sin(32.0f * e) * (1.0f - std::min(e / 0.35f, 1.0f));
    } else {
        const float e = std::min((age - kWobbleEnd) * 4.0f, 1.0f);
        s = 1.0f + 1.7f * e * e - 2.7f * e * e * e;
    }
    return std::max(s, 0.001f);
}

eng::Entity build_stamp_card(eng::Commands& commands, const Stamp& stamp) {
    ui::Node band;
    band.position_type = ui::PositionType::Absolute;
    band.left = ui::Val::px(0.0f);
    band.right = ui::Val::px(0.0f);
    band.top = ui::Val::vh(24.0f);
    band.justify_content = ui::JustifyContent::Center;
    ui::UiTransform slam;
    slam.scale = glm::vec2(kStartScale);
    const eng::Entity root =
        commands.spawn(StampUi{}, band, slam, ui::GlobalZIndex{kStampLayer}, ui::Pickable::ignore()).id();

    ui::Node card;
    card.padding = ui::UiRect::axes(ui::Val::px(28.0f), ui::Val::px(8.0f));
    card.border = ui::UiRect::all(ui::Val::px(5.0f));
    ui::ShadowStyle shadow;
    shadow.color = glm::vec4(0.0f, 0.0f, 0.05f, 0.5f);
    shadow.y_offset = ui::Val::px(8.0f);
    shadow.blur_radius = ui::Val::px(18.0f);
    ui::UiTransform tilt;
    tilt.rotation = kTilt;
    const eng::Entity face =
        commands
            .spawn(card, ui::BackgroundColor{stamp.color}, ui::BorderColor::all(glm::vec4(1.0f, 1.0f, 0.97f, 1.0f)),
                   ui::BorderRadius::all(ui::Val::px(16.0f)), ui::BoxShadow{{shadow}}, tilt, ui::Pickable::ignore(),
                   eng::ChildOf{root})
            .id();

    const glm::vec4 ink(glm::vec3(stamp.color) * glm::vec3(0.16f, 0.16f, 0.18f), 1.0f);
    commands.spawn(ui::Node{}, ui::Text{stamp.text}, ui::TextFont{nullptr, 46.0f}, ui::TextColor{ink},
                   ui::Pickable::ignore(), eng::ChildOf{face});
    return root;
}

void JuicePlugin::build(eng::App& app) const {
    app.init_resource<StampQueue>()
        .add_message<Stamp>()
        .add_systems(eng::Update, eng::systems<show_stamps>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace juice
