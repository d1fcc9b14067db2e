#include "menu/record_pages.h"

#include <fmt/format.h>

#include <bit>
#include <tuple>

#include "careers/careers.h"
#include "engine/ui.h"
#include "menu/helpers.h"
#include "menu_widgets/menu_widgets.h"
#include "menu_widgets/parts.h"
#include "trophies/trophies.h"
#include "ui_kit/ui_kit.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;

constexpr std::array<std::uint32_t, 5> kNextRank{4, 12, 28, 55, 100};
// A trophy card: its width, side padding, the cup and the gap beside it.
constexpr float kCardWidth = 284.0f;
constexpr float kCardPadX = 10.0f;
constexpr float kCardIcon = 30.0f;
constexpr float kCardGap = 10.0f;

const economy::Stats& record_pages_stats_of(const PageInputs& page) {
    static const economy::Stats kNone{};
    return page.stats ? *page.stats : kNone;
}

eng::Entity spawn_sized_text(eng::Commands& commands, eng::Entity parent, std::string text, float size,
                             glm::vec4 colour, float width) {
    ui::Node box;
    box.width = ui::Val::px(width);
    const eng::Entity holder = commands.spawn(box, eng::ChildOf{parent}).id();
    spawn_text(commands, holder, std::move(text), size, colour);
    return holder;
}

void spawn_back_row(eng::Commands& commands, eng::Entity panel, std::string label, MenuAction action) {
    ui::Node node;
    node.justify_content = ui::JustifyContent::Center;
    node.flex_shrink = 0.0f;
    const eng::Entity row = commands.spawn(node, eng::ChildOf{panel}).id();
    spawn_button(commands, row, std::move(label), pack(action), true, 200.0f);
}

void spawn_job_card(eng::Commands& commands, eng::Entity grid, std::uint8_t j, const economy::Stats& stats,
                    const PageInputs& page) {
    const careers::CareerRow& row = careers::CAREERS[j];
    const glm::vec4 colour = careers::hex_colour(row.colour);
    const bool current = page.shift && page.shift->career == j;
    ui::Node node = flex(ui::FlexDirection::Column, 5.0f);
    node.width = ui::Val::px(250.0f);
    node.border = ui::UiRect{ui::Val::px(5.0f), ui::Val::px(0.0f), ui::Val::px(0.0f), ui::Val::px(0.0f)};
    node.padding = ui::UiRect{ui::Val::px(14.0f), ui::Val::px(12.0f), ui::Val::px(12.0f), ui::Val::px(12.0f)};
    const Entrance in = entrance(page.screen_changed, 0.06f + 0.02f * static_cast<float>(j), kSlide);
    const eng::Entity card =
        commands
            .spawn(node, ui::BorderColor::all(colour), ui::BorderRadius::all(ui::Val::px(16.0f)),
                   ui::BackgroundColor{{1.0f, 1.0f, 1.0f, current ? 0.14f : 0.06f}},
                   ui_kit::Anim{ui_kit::AnimKind::SlideIn, 0.0f, 30.0f, in.delay, in.elapsed, kSlide},
                   ui::UiTransform{}, eng::ChildOf{grid})
            .id();
    spawn_text(commands, card, std::string(row.name), 16.0f, colour);
    spawn_sized_text(commands, card, std::string(row.workplace), 11.0f, palette::kMuted, 222.0f);
    spawn_sized_text(commands, card, std::string(row.briefing), 12.0f, palette::kNearWhite, 222.0f);
    spawn_sized_text(commands, card, career_line(j, careers::job_counter(stats, j)), 11.0f, palette::kFaint, 222.0f);
    ui::Node push;
    push.flex_grow = 1.0f;
    commands.spawn(push, eng::ChildOf{card});
    if (current) spawn_button(commands, card, "END SHIFT", pack({K::EndShift}), true, 222.0f);
    else if (page.shift) spawn_button(commands, card, "ON ANOTHER SHIFT", pack({K::TakeJob, j, 0}), false, 222.0f);
    else spawn_button(commands, card, "START SHIFT", pack({K::TakeJob, j, 0}), true, 222.0f);
}

std::string decimals(float v, int places) { return fmt::format("{:.{}f}", v, places); }

}  // namespace

std::string career_progress(std::uint8_t career, std::uint32_t calls) {
    const std::uint8_t rank = careers::rank_index(calls);
    if (rank >= 5) return "top of the ladder";
    const std::uint32_t n = kNextRank[rank] - calls;
    return fmt::format("{} more call{} to {}", n, n == 1 ? "" : "s", careers::CAREERS[career].ranks[rank + 1]);
}

std::string career_line(std::uint8_t career, std::uint32_t calls) {
    const std::uint8_t rank = careers::rank_index(calls);
    return fmt::format("{} | {} calls | pay x{:.2f} | {}", careers::CAREERS[career].ranks[rank], calls,
                       careers::pay_multiplier(rank), career_progress(career, calls));
}

std::string shift_line(const RunningShift& shift) {
    return fmt::format("ON SHIFT: {}  ({} of {} calls done, ${} so far)", careers::career_name(shift.career),
                       shift.calls, careers::kCallsPerShift, shift.earned);
}

std::array<std::pair<std::string_view, std::string>, 11> personal_bests(const economy::Stats& stats,
                                                                         std::size_t stunt_sites) {
    std::size_t trials = 0;
    for (const float t : stats.races) trials += t > 0.0f ? 1 : 0;
    const economy::PersonalRecords& r = stats.personal_records;
    return {{
        {"Top speed", decimals(stats.topspeed, 0) + " km/h"},
        {"Airtime", decimals(stats.airtime, 1) + "s"},
        {"Longest flop", decimals(r.flop_height, 0) + " m"},
        {"Combo", fmt::format("x{}", stats.bestcombo)},
        {"Car Soccer", fmt::format("{} goals", stats.soccer)},
        {"Cow Bowling", fmt::format("{}/10", stats.bowling)},
        {"Parking", fmt::format("{}/100", r.fourth)},
        {"Golden gnomes", fmt::format("{}", r.fifth)},
        {"Time trials", fmt::format("{}/10 finished", trials)},
        {"Stunt jumps", fmt::format("{}/{}", std::popcount(stats.stunts), stunt_sites)},
        {"Sights", fmt::format("{}/5", std::popcount(stats.sights))},
    }};
}

void build_jobs_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    const economy::Stats& stats = record_pages_stats_of(page);
    const eng::Entity panel = spawn_wide_page(
        commands, column, page, "JOBS",
        "A proper job pays better than anything else on the island, and steadily. Pick one: the work vehicle "
        "is brought round to you, you're put in it, and dispatch sends you four calls, one at a time (follow "
        "the beam and the arrow). Finish the shift for a bonus. Turn up enough and you get promoted, and paid "
        "more.");
    if (page.shift && page.shift->career < careers::kCareerCount) {
        ui::Node line = centred_flex(ui::FlexDirection::Row, 12.0f);
        line.flex_shrink = 0.0f;
        const eng::Entity row = commands.spawn(line, eng::ChildOf{panel}).id();
        spawn_text(commands, row, shift_line(*page.shift), 15.0f,
                   careers::hex_colour(careers::CAREERS[page.shift->career].colour));
        spawn_button(commands, row, "END SHIFT", pack({K::EndShift}), true, 160.0f);
    }
    const eng::Entity cards = spawn_wide_card_grid(commands, panel);
    for (std::uint8_t j = 0; j < careers::kCareerCount; ++j) spawn_job_card(commands, cards, j, stats, page);
    spawn_back_row(commands, panel, "CLOSE (L)", {K::Close});
}

void build_trophy_case_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    const economy::Stats& stats = record_pages_stats_of(page);
    ui::Node node = flex(ui::FlexDirection::Column, 10.0f);
    node.width = ui::Val::px(1210.0f);
    node.max_height = ui::Val::vh(80.0f);
    node.padding = ui::UiRect::all(ui::Val::px(22.0f));
    const eng::Entity panel = spawn_page_panel(commands, column, node, 26.0f, 3, page);

    ui::Node heading = centred_flex(ui::FlexDirection::Row, 14.0f);
    heading.flex_shrink = 0.0f;
    const eng::Entity head = commands.spawn(heading, eng::ChildOf{panel}).id();
    spawn_trophy_icon(commands, head, 40.0f, true);
    spawn_text(commands, head, "TROPHY CASE", 32.0f, palette::kGold);
    ui::Node pill;
    pill.padding = ui::UiRect{ui::Val::px(12.0f), ui::Val::px(12.0f), ui::Val::px(3.0f), ui::Val::px(3.0f)};
    const eng::Entity badge = parts::spawn_tinted(commands, head, pill, 14.0f, palette::kGold).id();
    const glm::vec4 ink = badge_text(palette::kGold);
    parts::spawn_parts(commands,
                       text_bundle(fmt::format("{}/{} unlocked", page.trophies_earned, trophies::kTrophyCount), 16.0f,
                                   ink),
                       eng::ChildOf{badge});
    spawn_text(commands, panel,
               "Dumb achievements, lovingly polished. Each one pays $100. None of them matter. All of them matter.",
               12.0f, palette::kMuted);

    ui::Node grid = flex(ui::FlexDirection::Row, 8.0f);
    grid.flex_wrap = ui::FlexWrap::Wrap;
    grid.row_gap = ui::Val::px(8.0f);
    grid.flex_shrink = 0.0f;
    const eng::Entity cards = commands.spawn(grid, eng::ChildOf{panel}).id();
    const std::span<const trophies::Trophy> table = trophies::trophy_table();
    for (std::uint64_t j = 0; j < table.size(); ++j) {
        const bool lit = trophies::is_earned(stats.trophies, j);
        ui::Node card = centred_flex(ui::FlexDirection::Row, kCardGap);
        card.width = ui::Val::px(kCardWidth);
        card.padding = ui::UiRect{ui::Val::px(kCardPadX), ui::Val::px(kCardPadX), ui::Val::px(6.0f), ui::Val::px(6.0f)};
        const Entrance in = entrance(page.screen_changed, 0.06f + 0.012f * static_cast<float>(j), kPop);
        const eng::Entity c =
            commands
                .spawn(card, ui::BorderRadius::all(ui::Val::px(12.0f)),
                       ui::BackgroundColor{{1.0f, 1.0f, 1.0f, lit ? 0.1f : 0.035f}},
                       ui_kit::Anim{ui_kit::AnimKind::PopIn, 0.0f, 0.0f, in.delay, in.elapsed, kPop},
                       ui::UiTransform{}, eng::ChildOf{cards})
                .id();
        spawn_trophy_icon(commands, c, kCardIcon, lit);
        // The words take what the card leaves beside the cup, fixed: a column sized by its
        // texts would have every text measured unwrapped first, and the case has 394.
        ui::Node words = flex(ui::FlexDirection::Column, 2.0f);
        words.width = ui::Val::px(kCardWidth - 2.0f * kCardPadX - kCardIcon - kCardGap);
        words.flex_shrink = 0.0f;
        const eng::Entity text = commands.spawn(words, eng::ChildOf{c}).id();
        spawn_text(commands, text, std::string(table[j].name), 13.0f, lit ? palette::kNearWhite : palette::kFaint);
        spawn_text(commands, text, std::string(table[j].description), 11.0f, lit ? palette::kGold : palette::kFaint);
    }

    ui::Node bests = centred_flex(ui::FlexDirection::Row, 6.0f);
    bests.flex_wrap = ui::FlexWrap::Wrap;
    bests.row_gap = ui::Val::px(6.0f);
    bests.flex_shrink = 0.0f;
    const eng::Entity line = commands.spawn(bests, eng::ChildOf{panel}).id();
    const eng::Entity title = spawn_text(commands, line, "PERSONAL BESTS", 14.0f, palette::kGold);
    ui::Node margin;
    margin.margin.right = ui::Val::px(6.0f);
    commands.entity(title).insert(margin);
    for (const auto& [label, value] : personal_bests(stats, page.stunt_sites))
        spawn_info_row(commands, line, label, value);
    spawn_back_row(commands, panel, "BACK (ESC)", {K::Back});
}

}  // namespace menu
