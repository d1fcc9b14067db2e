#include "photo/photo.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "common/common.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/os.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "menu_widgets/menu_widgets.h"
#include "postcards/postcards.h"
#include "save/save.h"
#include "ui_kit/ui_kit.h"
#include "zerorivazi/zerorivazi.h"

namespace photo {
namespace {

namespace ui = eng::ui;

constexpr float kMaxStep = 0.05f;
constexpr float kPolaroidOut = 260.0f;  // px right of its resting place
constexpr float kPolaroidTilt = -6.0f * 3.14159265f / 180.0f;

std::uint64_t unix_seconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

std::filesystem::path screenshots_dir() { return save::context().saves_dir.parent_path() / "screenshots"; }

// The capture is encoded and written on a worker: a full window's PNG on the frame's
// thread is a visible hitch.
void save_on_worker(eng::World& w, std::shared_ptr<const eng::Picture> shot, std::filesystem::path path) {
    PhotoWrites* writes = w.resource_mut<PhotoWrites>();
    auto job = [shot = std::move(shot), path = std::move(path)] {
        if (const eng::Expected<void> saved = eng::save_picture(*shot, path); !saved)
            eng::log_warn("[photo] could not save {}: {}", path.generic_string(), saved.error());
    };
    if (!writes) {
        job();
        return;
    }
    writes->jobs.push_back(std::make_unique<eng::BackgroundJob>("photo png", std::move(job)));
}

template <typename Queue>
void queue_frame(eng::World& w, const std::shared_ptr<const eng::Picture>& shot) {
    if (Queue* q = w.resource_mut<Queue>()) q->frames.push_back(shot);
}

void spawn_flash_and_polaroid(eng::Commands& commands) {
    ui::Node flash;
    flash.position_type = ui::PositionType::Absolute;
    flash.width = ui::Val::percent(100.0f);
    flash.height = ui::Val::percent(100.0f);
    commands.spawn(flash, ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.85f}}, ui::GlobalZIndex{90},
                   ui::Pickable::ignore(), Flash{});

    ui::Node card;
    card.position_type = ui::PositionType::Absolute;
    card.right = ui::Val::px(28.0f);
    card.bottom = ui::Val::px(250.0f);
    card.width = ui::Val::px(200.0f);
    card.height = ui::Val::px(170.0f);
    card.padding = {ui::Val::px(10.0f), ui::Val::px(10.0f), ui::Val::px(10.0f), ui::Val::px(8.0f)};
    card.flex_direction = ui::FlexDirection::Column;
    card.align_items = ui::AlignItems::Center;
    ui::BoxShadow shadow;
    shadow.shadows.push_back({{0.0f, 0.0f, 0.05f, 0.45f}, ui::Val::px(0.0f), ui::Val::px(8.0f), ui::Val::px(0.0f),
                              ui::Val::px(18.0f)});
    ui::UiTransform turn;
    turn.x = ui::Val::px(kPolaroidOut);
    turn.rotation = kPolaroidTilt;
    const eng::Entity polaroid =
        commands
            .spawn(card, ui::BorderRadius::all(ui::Val::px(6.0f)), ui::BackgroundColor{{0.98f, 0.98f, 0.96f, 1.0f}},
                   std::move(shadow), turn, ui::GlobalZIndex{91}, ui::Pickable::ignore(), Polaroid{})
            .id();
    build_polaroid(commands, polaroid);
}

void take_photo(std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                std::optional<eng::Res<common::UiFocus>> focus, eng::ResMut<PhotoState> state,
                std::optional<eng::ResMut<hud::HudState>> hud_state,
                eng::MessageWriter<postcards::PhotoTaken> photos, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<common::Notify> notices, eng::Commands commands) {
    PhotoState& s = *state;
    const bool focused = focus && (*focus)->ui_open;
    if (keys && (*keys)->just_pressed(eng::KeyCode::KeyP) && !focused && s.shot_countdown == 0 &&
        s.restore_countdown == 0) {
        s.hud_was_hidden = hud_state && (*hud_state)->hidden;
        if (hud_state) (*hud_state)->hidden = true;
        s.shot_countdown = 2;
    }
    if (s.shot_countdown > 0) {
        --s.shot_countdown;
        if (s.shot_countdown > 0) return;
        (void)eng::os::create_dirs(screenshots_dir());
        ++s.photos_taken;
        const std::filesystem::path path = photo_path(unix_seconds(), s.photos_taken);
        spawn_photo_request(commands, path);
        photos.write({});
        sounds.write({std::nullopt, 1.2f, 0.6f, common::Sfx::Click});
        sounds.write({std::nullopt, 0.6f, 1.8f, common::Sfx::Pop});
        s.restore_countdown = 3;
        notices.write({"Photo saved: " + path.generic_string(), 2});
        return;
    }
    if (s.restore_countdown > 0) {
        --s.restore_countdown;
        if (s.restore_countdown > 0) return;
        if (hud_state) (*hud_state)->hidden = s.hud_was_hidden;
        spawn_flash_and_polaroid(commands);
    }
}

// On the wall clock, as the UI's animations: a menu that stops the game must not hold a
// photo's flash over itself.
void animate_flash_and_polaroid(eng::Res<eng::RealTime> time,
                                eng::Query<eng::Entity, Flash&, ui::BackgroundColor&> flashes,
                                eng::Query<eng::Entity, Polaroid&, ui::UiTransform&> polaroids,
                                eng::Commands commands) {
    const float dt = std::min(time->delta_secs(), kMaxStep);
    flashes.each([&](eng::Entity e, Flash& f, ui::BackgroundColor& colour) {
        f.elapsed += dt;
        colour.color = {1.0f, 1.0f, 1.0f, flash_alpha(f.elapsed)};
        if (f.elapsed > 0.3f) commands.entity(e).despawn();
    });
    polaroids.each([&](eng::Entity e, Polaroid& p, ui::UiTransform& transform) {
        p.elapsed += dt;
        transform.x = ui::Val::px(polaroid_offset(p.elapsed));
        if (p.elapsed > 2.8f) commands.entity(e).despawn();
    });
}

// Finished writes let go of their threads.
void reap_photo_writes(eng::ResMut<PhotoWrites> writes) {
    if (writes.read().jobs.empty()) return;
    auto& jobs = writes->jobs;
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [](const auto& job) { return job->done(); }), jobs.end());
}

}  // namespace

eng::Entity spawn_photo_request(eng::Commands& commands, std::filesystem::path path) {
    return commands.spawn(eng::ScreenshotRequest::primary_window())
        .observe<eng::ScreenshotCaptured>(
            "keep the photo",
            [path = std::move(path)](eng::Trigger<eng::ScreenshotCaptured> t, eng::World& w) {
                // One copy of the frame for all three: each is megabytes, and this runs in a frame.
                const eng::Screenshot& shot = t.event.shot;
                const auto picture =
                    std::make_shared<const eng::Picture>(eng::picture_from_rgba(shot.width, shot.height, shot.rgba));
                queue_frame<zerorivazi::Profile>(w, picture);
                queue_frame<postcards::Album>(w, picture);
                save_on_worker(w, picture, path);
            })
        .id();
}

std::filesystem::path photo_path(std::uint64_t seconds, std::uint32_t number) {
    return screenshots_dir() / fmt::format("photo_{}_{}.png", seconds, number);
}

float flash_alpha(float t) { return std::max(0.0f, 0.85f - 3.0f * t); }

float polaroid_offset(float t) {
    if (t < 0.45f) {
        const float u = t / 0.45f - 1.0f;
        return kPolaroidOut * (1.0f - (1.0f + 2.9f * u * u * u + 1.9f * u * u));
    }
    if (t < 2.4f) return 0.0f;
    const float v = std::min(1.0f, (t - 2.4f) / 0.35f);
    return kPolaroidOut * (2.7f * v * v * v - 1.7f * v * v);
}

void build_polaroid(eng::Commands& commands, eng::Entity polaroid) {
    ui::Node picture;
    picture.width = ui::Val::percent(100.0f);
    picture.height = ui::Val::px(118.0f);
    std::apply([&](auto&&... parts) { commands.spawn(std::move(parts)..., eng::ChildOf{polaroid}); },
               ui_kit::glass_panel(picture, 3.0f, 4));

    ui::Node caption;
    caption.margin.top = ui::Val::px(6.0f);
    const eng::Entity box = commands.spawn(caption, eng::ChildOf{polaroid}).id();
    std::apply([&](auto&&... parts) { commands.spawn(std::move(parts)..., eng::ChildOf{box}); },
               menu::text_bundle("SAY MOO!", 13.0f, {0.2f, 0.2f, 0.25f, 1.0f}));
}

void PhotoPlugin::build(eng::App& app) const {
    app.init_resource<PhotoState>()
        .init_resource<PhotoWrites>()
        .add_systems(eng::Update, eng::systems<take_photo, animate_flash_and_polaroid, reap_photo_writes>().run_if(
                                      eng::in_state(common::AppState::Playing)));
}

}  // namespace photo
