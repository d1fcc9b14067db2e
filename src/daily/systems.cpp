// The systems of the day's challenge: the step on the real clock, and the two chips under
// the rank panel.
#include <cmath>

#include "daily/daily.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "halloween_flag/halloween_flag.h"
#include "hud/hud.h"
#include "menu_widgets/menu_widgets.h"
#include "ui_kit/ui_kit.h"

namespace daily {
namespace {

namespace ui = eng::ui;

constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kMint{0.32f, 0.93f, 0.64f, 1.0f};
constexpr glm::vec4 kWhite{0.97f, 0.97f, 1.0f, 1.0f};
constexpr glm::vec4 kMuted{0.90f, 0.92f, 1.0f, 0.72f};
constexpr float kChipHold = 6.0f;
constexpr float kFirstShow = 30.0f;

void run_daily(eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
               eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
               eng::MessageWriter<common::PlaySfx> sounds, eng::Local<bool> announced, eng::Local<DailyOutput> out) {
    DailyOutput& o = *out;
    o.clear();
    step_daily(*stats, day_number(), halloween::SEASON_ON.load(std::memory_order_relaxed), *announced, o);
    for (common::Notify& n : o.notices) notices.write(std::move(n));
    if (o.earn) earnings.write(std::move(*o.earn));
    if (o.stamp) stamps.write(std::move(*o.stamp));
    if (o.fanfare) sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Fanfare});
}

void attach_daily_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) {
        ui::Node n;
        n.flex_direction = ui::FlexDirection::Column;
        n.padding = ui::UiRect{ui::Val::px(10.0f), ui::Val::px(12.0f), ui::Val::px(4.0f), ui::Val::px(6.0f)};
        n.row_gap = ui::Val::px(3.0f);
        const eng::Entity chip = std::apply(
            [&](auto&&... parts) {
                return commands
                    .spawn(std::move(parts)..., DailyChip{},
                           ui_kit::Calm{ui_kit::Calm::kNeverSet, kChipHold, kFirstShow, false, true}, ui::UiTransform{},
                           eng::ChildOf{column})
                    .id();
            },
            ui_kit::glass_panel(n, 12.0f, 0));
        std::apply(
            [&](auto&&... parts) {
                commands.spawn(std::move(parts)..., menu::text_shadow(), DailyText{}, eng::ChildOf{chip});
            },
            menu::text_bundle("DAILY", 12.0f, kMuted));
        ui::Node track;
        track.width = ui::Val::px(200.0f);
        track.height = ui::Val::px(4.0f);
        const eng::Entity bar = commands
                                    .spawn(track, ui::BorderRadius::all(ui::Val::px(2.0f)),
                                           ui::BackgroundColor{glm::vec4(1.0f, 1.0f, 1.0f, 0.14f)}, eng::ChildOf{chip})
                                    .id();
        ui::Node fill;
        fill.width = ui::Val::percent(0.0f);
        fill.height = ui::Val::percent(100.0f);
        commands.spawn(fill, ui::BorderRadius::all(ui::Val::px(2.0f)), ui::BackgroundColor{kGold}, DailyFill{},
                       eng::ChildOf{bar});

        ui::Node b;
        b.display = ui::Display::None;  // until double money runs
        b.align_self = ui::AlignSelf::Start;
        b.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(3.0f));
        const eng::Entity badge = std::apply(
            [&](auto&&... parts) {
                return commands.spawn(std::move(parts)..., BuffChip{}, ui::UiTransform{}, eng::ChildOf{column}).id();
            },
            ui_kit::panel_node(b, 12.0f, eng::srgb_to_linear(kGold)));
        std::apply([&](auto&&... parts) { commands.spawn(std::move(parts)..., BuffText{}, eng::ChildOf{badge}); },
                   menu::text_bundle("DOUBLE MONEY", 12.0f, menu::badge_text(kGold)));
    });
}

void update_daily_chip(
    eng::Res<economy::Stats> stats, eng::Res<economy::Buffs> buffs, eng::Res<eng::Time> time,
    eng::Query<eng::Mut<ui_kit::Calm>, eng::With<DailyChip>> chips,
    eng::Query<eng::Mut<ui::Text>, eng::Mut<ui::TextColor>, eng::With<DailyText>> texts,
    eng::Query<eng::Mut<ui::Node>, eng::Mut<ui::BackgroundColor>, eng::With<DailyFill>, eng::Without<BuffChip>> fills,
    eng::Query<eng::Mut<ui::Node>, ui::UiTransform&, eng::With<BuffChip>> badges,
    eng::Query<eng::Mut<ui::Text>, eng::With<BuffText>, eng::Without<DailyText>> badge_texts,
    eng::Local<std::string> line) {
    const ChipView view = chip_view(*stats);
    chips.each([&](eng::Mut<ui_kit::Calm> calm) {
        if (calm->key != view.key) ui_kit::wake(calm.write(), view.key);
    });
    std::string& t = *line;
    chip_text(*stats, day_number(), t);
    const glm::vec4 ink = view.done ? kMint : kWhite;
    texts.each([&](eng::Mut<ui::Text> text, eng::Mut<ui::TextColor> colour) {
        if (text->text != t) text.write().text = t;
        if (colour->color != ink) colour.write().color = ink;
    });
    const glm::vec4 bar = view.done ? kMint : kGold;
    fills.each([&](eng::Mut<ui::Node> node, eng::Mut<ui::BackgroundColor> bg) {
        if (node->width != ui::Val::percent(view.fill)) node.write().width = ui::Val::percent(view.fill);
        if (bg->color != bar) bg.write().color = bar;
    });
    const float left = buffs->double_pay;
    const ui::Display display = left > 0.0f ? ui::Display::Flex : ui::Display::None;
    const float throb = 1.0f + 0.05f * std::abs(std::sin(7.0f * time->elapsed_secs()));
    badges.each([&](eng::Mut<ui::Node> node, ui::UiTransform& transform) {
        if (node->display != display) node.write().display = display;
        transform.scale = glm::vec2(throb);
    });
    if (!(left > 0.0f)) return;
    buff_text(left, t);
    badge_texts.each([&](eng::Mut<ui::Text> text) {
        if (text->text != t) text.write().text = t;
    });
}

}  // namespace

void DailyPlugin::build(eng::App& app) const {
    app.init_resource<economy::Stats>().init_resource<economy::Buffs>();
    app.add_message<common::Notify>()
        .add_message<economy::Earn>()
        .add_message<feedback::Stamp>()
        .add_message<common::PlaySfx>();
    app.add_systems(eng::Update, eng::systems<attach_daily_chip, update_daily_chip, run_daily>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace daily
