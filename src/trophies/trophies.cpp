#include "trophies/trophies.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "common/common.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "industry_state/industry_state.h"
#include "menu_widgets/menu_widgets.h"
#include "trophies/helpers.h"
#include "ui_kit/ui_kit.h"

extern const unsigned char quill_trophies_catalogue[];
extern const std::size_t quill_trophies_catalogue_size;

namespace trophies {
namespace {

namespace ui = eng::ui;

constexpr float kCardGap = 0.3f;
constexpr float kSlide = 420.0f;
constexpr float kLongHold = 4.0f;
constexpr float kShortHold = 1.8f;
constexpr float kLeave = 0.45f;
constexpr int kCardZ = 45;
constexpr glm::vec4 kWhite{0.97f, 0.97f, 1.0f, 1.0f};

// One "name<TAB>description" line per trophy, in id order.
std::vector<Trophy> parse_catalogue() {
    const std::string_view text(reinterpret_cast<const char*>(quill_trophies_catalogue), quill_trophies_catalogue_size);
    std::vector<Trophy> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    if (out.size() != kTrophyCount) {
        eng::log_warn("[trophies] the catalogue has {} rows, not {}", out.size(), kTrophyCount);
        std::abort();
    }
    return out;
}

void spawn_card(eng::Commands& commands, std::uint64_t id, std::uint64_t earned) {
    ui::Node root;
    root.position_type = ui::PositionType::Absolute;
    root.right = ui::Val::px(16.0f);
    root.top = ui::Val::percent(44.0f);
    const eng::Entity card =
        commands
            .spawn(root, TrophyToast{}, ui::UiTransform{ui::Val::px(kSlide), ui::Val::px(0.0f)},
                   ui::GlobalZIndex{kCardZ}, ui::Pickable{false, true}, common::HudPiece{})
            .id();
    ui::Node row;
    row.flex_direction = ui::FlexDirection::Row;
    row.align_items = ui::AlignItems::Center;
    row.max_width = ui::Val::px(380.0f);
    row.padding = {ui::Val::px(12.0f), ui::Val::px(18.0f), ui::Val::px(10.0f), ui::Val::px(10.0f)};
    row.column_gap = ui::Val::px(12.0f);
    const eng::Entity panel = std::apply(
        [&](auto&&... parts) { return commands.spawn(std::move(parts)..., eng::ChildOf{card}).id(); },
        ui_kit::glass_panel(row, 18.0f, 3));
    menu::spawn_trophy_icon(commands, panel, 44.0f, true);
    ui::Node column;
    column.flex_direction = ui::FlexDirection::Column;
    column.row_gap = ui::Val::px(2.0f);
    column.flex_shrink = 1.0f;
    const eng::Entity lines = commands.spawn(column, eng::ChildOf{panel}).id();
    const Trophy& t = trophy(id);
    menu::spawn_text(commands, lines, fmt::format("TROPHY UNLOCKED  {}/{}", earned, kTrophyCount), 11.0f, kGold);
    menu::spawn_text(commands, lines, std::string(t.name), 19.0f, kWhite);
    menu::spawn_text(commands, lines, std::string(t.description), 12.0f, kMuted);
}

void award_trophies(eng::Res<eng::Time> time, eng::ResMut<economy::Stats> stats_res,
                    std::optional<eng::Res<industry::Industry>> industry, eng::ResMut<TrophyQueue> queue,
                    eng::Query<eng::Entity, eng::With<TrophyToast>> cards, eng::Commands commands,
                    eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::Local<float> toast_cooldown) {
    economy::Stats& stats = *stats_res;
    const std::uint32_t miners = industry ? (*industry)->miners : 0;
    for (std::uint64_t id = 0; id < kTrophyCount; ++id) {
        if (is_earned(stats.trophies, id) || !trophy_earned(id, stats, miners)) continue;
        set_earned(stats.trophies, id);
        queue->ids.push_back(id);
        earnings.write(economy::Earn{"TROPHY: " + std::string(trophy(id).name), std::nullopt, kTrophyPay, false});
    }
    *toast_cooldown -= time->delta_secs();
    // One card at a time.
    if (queue->ids.empty() || cards.count() > 0 || *toast_cooldown > 0.0f) return;
    const std::uint64_t id = queue->ids.front();
    queue->ids.erase(queue->ids.begin());
    *toast_cooldown = kCardGap;
    sounds.write(common::PlaySfx{std::nullopt, 0.7f, 1.0f, common::Sfx::Fanfare});
    spawn_card(commands, id, earned_count(stats.trophies));
}

void animate_trophy_toasts(eng::Res<eng::Time> time, eng::Res<TrophyQueue> queue,
                           eng::Query<eng::Entity, TrophyToast&, eng::Mut<ui::UiTransform>> cards,
                           eng::Commands commands) {
    // A long frame would jump the slide; the card takes its time whatever the frame.
    const float step = std::min(time->delta_secs(), kLongestStep);
    const float hold = toast_hold(queue->ids.size());
    cards.each([&](eng::Entity e, TrophyToast& toast, eng::Mut<ui::UiTransform> at) {
        toast.age += step;
        if (toast.age > hold + kLeave) {
            commands.entity(e).despawn();
            return;
        }
        const ui::Val x = ui::Val::px(toast_offset(toast.age, hold));
        if (at->x != x) at.write().x = x;
    });
}

}  // namespace

std::span<const Trophy> trophy_table() {
    static const std::vector<Trophy> table = parse_catalogue();
    return table;
}

float toast_hold(std::size_t waiting) { return waiting < 2 ? kLongHold : kShortHold; }

float toast_offset(float age, float hold) {
    if (age < 0.5f) {
        const float x = 2.0f * age - 1.0f;
        return -kSlide * (2.9f * x * x * x + 1.9f * x * x);
    }
    if (age < hold) return 0.0f;
    const float m = std::min((age - hold) / 0.4f, 1.0f);
    return kSlide * (2.7f * m * m * m - 1.7f * m * m);
}

void add_welcome_back(eng::App& app);  // welcome.cpp

void TrophiesPlugin::build(eng::App& app) const {
    app.init_resource<TrophyQueue>();
    app.add_message<economy::Earn>().add_message<common::PlaySfx>();
    app.add_systems(eng::Update, eng::systems<award_trophies, animate_trophy_toasts>().run_if(
                                     eng::in_state(common::AppState::Playing)));
    add_welcome_back(app);
}

}  // namespace trophies
