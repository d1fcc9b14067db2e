// The welcome back: a few seconds into play, a world saved a while ago greets the player
// and pays for what the Auto-Miners did meanwhile, or a flat sum when there are none.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/common.h"
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "industry_state/industry_state.h"
#include "menu_state/menu_state.h"
#include "menu_widgets/menu_widgets.h"
#include "noise/noise.h"
#include "save/save.h"
#include "trophies/helpers.h"
#include "trophies/trophies.h"
#include "ui_kit/ui_kit.h"

namespace trophies {
namespace {

namespace ui = eng::ui;

constexpr float kSettle = 3.0f;  // s of play before the check
constexpr float kPopIn = 0.45f;
constexpr float kRestUntil = 4.4f;
constexpr float kShrink = 0.3f;
constexpr float kPayAt = 3.1f;
constexpr float kGone = 4.75f;
constexpr int kPanelZ = 58;
constexpr glm::vec4 kMint{0.32f, 0.93f, 0.64f, 1.0f};

struct WelcomeClock {
    float timer = 0.0f;
    bool done = false;
};

void spawn_panel(eng::Commands& commands, const WelcomeOffer& offer) {
    ui::Node root;
    root.position_type = ui::PositionType::Absolute;
    root.left = root.right = ui::Val::px(0.0f);
    root.top = ui::Val::percent(30.0f);
    root.justify_content = ui::JustifyContent::Center;
    const eng::Entity card = commands
                                 .spawn(root, WelcomeCard{std::max<std::int64_t>(offer.amount, 1), 0.0f, false},
                                        ui::UiTransform{ui::Val::px(0.0f), ui::Val::px(0.0f), glm::vec2(0.001f), 0.0f},
                                        ui::GlobalZIndex{kPanelZ}, ui::Pickable{false, true}, common::HudPiece{})
                                 .id();
    ui::Node box;
    box.flex_direction = ui::FlexDirection::Column;
    box.align_items = ui::AlignItems::Center;
    box.min_width = ui::Val::px(420.0f);
    box.padding = {ui::Val::px(28.0f), ui::Val::px(28.0f), ui::Val::px(18.0f), ui::Val::px(18.0f)};
    box.row_gap = ui::Val::px(8.0f);
    const eng::Entity panel =
        std::apply([&](auto&&... parts) { return commands.spawn(std::move(parts)..., eng::ChildOf{card}).id(); },
                   ui_kit::glass_panel(box, 24.0f, 1));
    ui::Node header;
    header.flex_direction = ui::FlexDirection::Row;
    header.align_items = ui::AlignItems::Center;
    header.column_gap = ui::Val::px(10.0f);
    const eng::Entity head = commands.spawn(header, eng::ChildOf{panel}).id();
    menu::spawn_text(commands, head, "WELCOME BACK!", 30.0f, kGold);
    ui::Node tile;
    tile.flex_direction = ui::FlexDirection::Row;
    tile.column_gap = ui::Val::px(3.0f);
    menu::spawn_icon_tile(commands, commands.spawn(tile, eng::ChildOf{head}).id(), 22.0f);
    menu::spawn_text(commands, panel, offer.body, 13.0f, kMuted);
    ui::Node b;
    b.padding = {ui::Val::px(16.0f), ui::Val::px(16.0f), ui::Val::px(4.0f), ui::Val::px(4.0f)};
    const eng::Entity badge =
        std::apply([&](auto&&... parts) { return commands.spawn(std::move(parts)..., eng::ChildOf{panel}).id(); },
                   ui_kit::panel_node(b, 16.0f, eng::srgb_to_linear(kMint)));
    menu::spawn_text(commands, badge, "+ $" + format_thousands(std::max<std::int64_t>(offer.amount, 1)), 26.0f,
                     menu::badge_text(kMint));
    ui::Node track;
    track.width = ui::Val::px(220.0f);
    track.height = ui::Val::px(6.0f);
    const eng::Entity bar =
        commands.spawn(track, ui::BackgroundColor{glm::vec4(1.0f, 1.0f, 1.0f, 0.15f)}, eng::ChildOf{panel}).id();
    ui::Node fill;
    fill.width = ui::Val::percent(0.0f);
    fill.height = ui::Val::percent(100.0f);
    commands.spawn(fill, ui::BackgroundColor{kMint}, WelcomeFill{}, eng::ChildOf{bar});
}

void welcome_back(eng::Res<eng::Time> time, std::optional<eng::Res<save::LoadedSave>> loaded,
                  std::optional<eng::Res<industry::Industry>> industry, std::optional<eng::Res<menu::MenuState>> menu,
                  eng::Query<eng::Entity, WelcomeCard&, eng::Mut<ui::UiTransform>> cards,
                  eng::Query<eng::Mut<ui::Node>, eng::With<WelcomeFill>> fills, eng::Commands commands,
                  eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::Local<WelcomeClock> clock) {
    // The title screen is not play: nothing counts while it is up.
    if (menu && (*menu)->current() == menu::MenuState::Title) return;
    const float step = std::min(time->delta_secs(), kLongestStep);
    clock->timer += step;
    if (clock->timer > kSettle && !clock->done) {
        clock->done = true;
        const std::uint64_t stamp = loaded ? (*loaded)->save.saved_at : 0;
        const MinerCrew crew =
            industry ? MinerCrew{(*industry)->miners, (*industry)->efficiency, (*industry)->logistics} : MinerCrew{};
        if (const std::optional<WelcomeOffer> offer = welcome_offer(stamp, save::unix_now(), crew)) {
            sounds.write(common::PlaySfx{std::nullopt, 0.7f, 1.0f, common::Sfx::Pop});
            spawn_panel(commands, *offer);
        }
    }
    cards.each([&](eng::Entity e, WelcomeCard& card, eng::Mut<ui::UiTransform> transform) {
        card.age += step;
        const glm::vec2 scale(welcome_scale(card.age));
        if (transform->scale != scale) transform.write().scale = scale;
        const ui::Val width = ui::Val::percent(std::clamp((card.age - 0.6f) / 2.4f, 0.0f, 1.0f) * 100.0f);
        fills.each([&](eng::Mut<ui::Node> node) {
            if (node->width != width) node.write().width = width;
        });
        if (card.age > kPayAt && !card.paid) {
            card.paid = true;
            earnings.write(economy::Earn{"WHILE YOU WERE AWAY", std::nullopt, card.amount, false});
            sounds.write(common::PlaySfx{std::nullopt, 0.7f, 1.0f, common::Sfx::Success});
        }
        if (card.age > kGone) commands.entity(e).despawn();
    });
}

}  // namespace

std::optional<WelcomeOffer> welcome_offer(std::uint64_t saved_at, std::uint64_t now, const MinerCrew& crew) {
    if (saved_at == 0 || !(saved_at < now && now - saved_at > kLeastAway)) return std::nullopt;
    const std::uint64_t away = now - saved_at;
    const std::uint64_t counted = std::min(away, kLongestAway);
    WelcomeOffer out;
    if (crew.miners == 0) {
        out.amount = kFlatWelcome;
    } else {
        // Single precision in this order: the sums players compare were worked this way.
        const float per_minute = (float(crew.miners) * 60.0f) / (9.0f / (float(crew.efficiency) * 0.4f + 1.0f));
        const float value = per_minute * (float(counted) / 60.0f) * 0.35f * (crew.logistics ? 13.0f : 9.0f);
        out.amount = std::max<std::int64_t>(eng::saturating_cast<std::int64_t>(std::trunc(value)), 1);
    }
    out.duration = away >= 3600 ? fmt::format("{}h {:02}m", counted / 3600, (counted % 3600) / 60)
                                : fmt::format("{} minutes", counted / 60);
    if (crew.miners > 0)
        out.body = fmt::format(
            "Your {} Auto-Miner{} kept working while you were away ({}).\nAt a third of the speed. They missed you.",
            crew.miners, crew.miners == 1 ? "" : "s", out.duration);
    else
        out.body = fmt::format("You were away for {}. Nothing happened.\nSuspicious. Here's something for coming back.",
                               out.duration);
    return out;
}

float welcome_scale(float age) {
    float s = 1.0f;
    if (age < kPopIn) {
        const float n = age / kPopIn - 1.0f;
        s = 1.0f + 2.9f * n * n * n + 1.9f * n * n;
    } else if (age >= kRestUntil) {
        const float n = std::min((age - kRestUntil) / kShrink, 1.0f);
        s = 1.0f + 1.7f * n * n - 2.7f * n * n * n;
    }
    return std::max(s, 0.001f);
}

void add_welcome_back(eng::App& app) {
    app.add_systems(eng::Update, eng::systems<welcome_back>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace trophies
