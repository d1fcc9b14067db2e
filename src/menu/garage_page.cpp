#include "menu/garage_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <tuple>

#include "engine/ui.h"
#include "menu/garage.h"
#include "menu/helpers.h"
#include "menu_widgets/menu_widgets.h"
#include "menu_widgets/parts.h"
#include "noise/noise.h"
#include "ui_kit/ui_kit.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;

constexpr glm::vec4 kTileText{0.97f, 0.97f, 1.0f, 1.0f};

struct Track {
    std::string_view name;
    std::string_view about;
};
constexpr std::array<Track, 4> kTracks{{{"ENGINE", "more power and top speed"},
                                        {"TYRES", "more grip"},
                                        {"BRAKES", "stop shorter"},
                                        {"NITRO", "harder, longer boost"}}};

std::string garage_page_dollars(std::int64_t n) { return "$" + format_thousands(n); }

std::int64_t price_of(const vehicles::VehicleSpec& spec) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(spec.price, INT64_MAX));
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void button(eng::Commands& commands, eng::Entity parent, std::string label, std::optional<MenuAction> action,
            float width) {
    spawn_button(commands, parent, std::move(label), pack(action.value_or(MenuAction{})), action.has_value(), width);
}

// A shop column: white at 5 %, sliding in from (dx, dy) on a new page.
eng::Entity spawn_shop_panel(eng::Commands& commands, eng::Entity parent, float width, float gap, glm::vec2 from,
                             float delay, const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, gap);
    node.width = ui::Val::px(width);
    node.flex_shrink = 0.0f;
    node.padding = ui::UiRect::all(ui::Val::px(14.0f));
    const Entrance in = entrance(page.screen_changed, delay, kSlide);
    return commands
        .spawn(node, ui::BorderRadius::all(ui::Val::px(18.0f)), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.05f}},
               ui_kit::Anim{ui_kit::AnimKind::SlideIn, from.x, from.y, in.delay, in.elapsed, kSlide},
               ui::UiTransform{}, eng::ChildOf{parent})
        .id();
}

void spawn_vehicle_tiles(eng::Commands& commands, eng::Entity panel, const economy::Stats& stats,
                         std::uint8_t selected) {
    spawn_text(commands, panel, "VEHICLES", 17.0f, palette::kGold);
    spawn_text(commands, panel, "Click one to have a look.", 12.0f, palette::kFaint);
    for (const std::uint8_t kind : vehicles::GARAGE_ORDER) {
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(static_cast<vehicles::VehicleKind>(kind));
        const VehicleTile tile = vehicle_tile(kind, stats);
        const bool chosen = kind == selected;
        ui::Node node;
        node.justify_content = ui::JustifyContent::SpaceBetween;
        node.align_items = ui::AlignItems::Center;
        node.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(5.0f));
        node.border = ui::UiRect::all(ui::Val::px(1.5f));
        const glm::vec4 background = chosen ? glm::vec4(1.0f, 0.83f, 0.26f, 0.22f) : glm::vec4(1.0f, 1.0f, 1.0f, 0.04f);
        const glm::vec4 border = chosen ? palette::kGold : glm::vec4(1.0f, 1.0f, 1.0f, 0.08f);
        const eng::Entity row =
            commands
                .spawn(node, ui::BorderRadius::all(ui::Val::px(10.0f)), ui::BackgroundColor{background},
                       ui::BorderColor::all(border), ui::Button{}, ui::Interaction::None,
                       MenuAction{K::SelectVehicle, kind, 0}, ui_kit::ButtonFeel{}, ui::UiTransform{},
                       eng::ChildOf{panel})
                .id();
        spawn_text(commands, row, std::string(spec.name), 13.0f, tile.name_colour);
        spawn_text(commands, row, tile.state, 12.0f, tile.state_colour);
    }
}

void spawn_stat_row(eng::Commands& commands, eng::Entity card, const StatRow& stat) {
    const eng::Entity row = commands.spawn(centred_flex(ui::FlexDirection::Row, 8.0f), eng::ChildOf{card}).id();
    ui::Node label;
    label.width = ui::Val::px(110.0f);
    const eng::Entity box = commands.spawn(label, eng::ChildOf{row}).id();
    spawn_text(commands, box, std::string(stat.label), 11.0f, palette::kMuted);
    ui::Node track;
    track.width = ui::Val::px(300.0f);
    track.height = ui::Val::px(9.0f);
    track.overflow = ui::Overflow::clip();
    const eng::Entity bar = commands
                                .spawn(track, ui::BorderRadius::all(ui::Val::px(4.5f)),
                                       ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.1f}}, eng::ChildOf{row})
                                .id();
    // The gold that shows past the sky blue is what the tuning adds.
    for (const auto& [fraction, colour] : {std::pair{stat.upgraded, palette::kGold}, std::pair{stat.base, palette::kSky}}) {
        ui::Node fill;
        fill.position_type = ui::PositionType::Absolute;
        fill.left = ui::Val::px(0.0f);
        fill.top = ui::Val::px(0.0f);
        fill.height = ui::Val::percent(100.0f);
        fill.width = ui::Val::percent(bar_fill(fraction) * 100.0f);
        commands.spawn(fill, ui::BorderRadius::all(ui::Val::px(4.5f)), ui::BackgroundColor{colour}, eng::ChildOf{bar});
    }
    spawn_text(commands, row, stat.value, 11.0f, palette::kFaint);
}

void spawn_tuning(eng::Commands& commands, eng::Entity card, std::uint8_t kind, const vehicles::VehicleSpec& spec,
                  const economy::Stats& stats) {
    spawn_text(commands, card, "Delivered to you: somebody drives it over (it turns up somewhere you can't see).", 12.0f,
               palette::kFaint);
    spawn_text(commands, card, "TUNING", 17.0f, palette::kGold);
    const std::uint32_t packed = economy::tuning_levels(stats, kind);
    for (std::size_t i = 0; i < kTracks.size(); ++i) {
        const auto level = static_cast<std::uint8_t>((packed >> (8 * i)) & 0xFFu);
        const eng::Entity row = commands.spawn(centred_flex(ui::FlexDirection::Row, 10.0f), eng::ChildOf{card}).id();
        ui::Node words = flex(ui::FlexDirection::Column, 2.0f);
        words.width = ui::Val::px(250.0f);
        const eng::Entity text = commands.spawn(words, eng::ChildOf{row}).id();
        spawn_text(commands, text, fmt::format("{}  {}", kTracks[i].name, level_bar(level)), 13.0f, kTileText);
        spawn_text(commands, text, std::string(kTracks[i].about), 10.0f, palette::kFaint);
        const std::optional<std::int64_t> cost = tuning_price(spec.price, level);
        if (!cost) {
            button(commands, row, "MAXED", std::nullopt, 200.0f);
            continue;
        }
        const MenuAction tune{K::TuneVehicle, static_cast<std::uint8_t>(i), kind};
        button(commands, row, fmt::format("LEVEL {}  {}", level + 1, garage_page_dollars(*cost)),
               stats.money >= *cost ? std::optional(tune) : std::nullopt, 200.0f);
    }
}

void garage_page_spawn_card(eng::Commands& commands, eng::Entity card, const PageInputs& page, const economy::Stats& stats) {
    const std::uint8_t kind = page.selected_vehicle == 255 ? 0 : page.selected_vehicle;
    const std::optional<vehicles::VehicleKind> known = vehicles::kind_from_byte(kind);
    if (!known) return;
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(*known);
    if (page.picture) {
        ui::Node node;
        node.width = ui::Val::px(590.0f);
        node.height = ui::Val::px(590.0f / 1.9f);
        commands.spawn(node, ui::ImageNode{*page.picture}, ui::BorderRadius::all(ui::Val::px(14.0f)),
                       eng::ChildOf{card});
    }
    spawn_text(commands, card, std::string(spec.name), 22.0f, palette::kGold);
    spawn_text(commands, card, std::string(spec.blurb), 12.0f, palette::kMuted);
    for (const StatRow& stat : stat_rows(spec, economy::tuning_levels(stats, kind))) spawn_stat_row(commands, card, stat);

    ui::Node actions = flex(ui::FlexDirection::Row, 10.0f);
    actions.margin.top = ui::Val::px(6.0f);
    const eng::Entity row = commands.spawn(actions, eng::ChildOf{card}).id();
    const bool owned = owns_kind(stats, kind);
    const std::int64_t price = price_of(spec);
    if (owned) {
        const std::int64_t fee = delivery_fee(spec.price);
        button(commands, row, "DELIVER IT  " + garage_page_dollars(fee),
               stats.money >= fee ? std::optional(MenuAction{K::OrderDelivery, kind, 0}) : std::nullopt, 250.0f);
        button(commands, row, "PAINT SHOP", MenuAction{K::OpenPaintShop}, 170.0f);
        spawn_tuning(commands, card, kind, spec, stats);
    } else if (stats.rank < vehicles::garage_rank(kind)) {
        button(commands, row, "NEEDS RANK: " + economy::rank_title(vehicles::garage_rank(kind)), std::nullopt, 360.0f);
    } else {
        button(commands, row, "BUY  " + garage_page_dollars(price),
               stats.money >= price ? std::optional(MenuAction{K::BuyVehicle, kind, 0}) : std::nullopt, 250.0f);
    }
}

void heading(eng::Commands& commands, eng::Entity panel, std::string_view text) {
    spawn_text(commands, panel, std::string(text), 17.0f, palette::kGold);
}

void line(eng::Commands& commands, eng::Entity panel, std::string text, glm::vec4 colour = kTileText) {
    const eng::Entity t = spawn_text(commands, panel, std::move(text), 12.0f, colour);
    ui::Node wrap;
    wrap.max_width = ui::Val::px(372.0f);
    commands.entity(t).insert(wrap);
}

void spawn_player_panel(eng::Commands& commands, eng::Entity panel, const PageInputs& page,
                        const economy::Stats& stats) {
    const std::int64_t money = stats.money;
    heading(commands, panel, "UPGRADES (YOU)");
    line(commands, panel, fmt::format("Punch Power (level {}/5): mine faster, throw further", stats.upgrade_level));
    const std::optional<std::int64_t> punch = punch_price(stats.upgrade_level);
    button(commands, panel, punch ? "UPGRADE " + garage_page_dollars(*punch) : std::string("MAXED"),
           punch && money >= *punch ? std::optional(MenuAction{K::BuyPunchPower}) : std::nullopt, 240.0f);

    for (const Perk& perk : PERKS) {
        line(commands, panel, std::string(perk.description));
        if (stats.upgrades[perk.owned] != 0) {
            const bool on = (stats.upgrades[economy::upgrade::kSwitchedOff] & eng::code_of(perk.feature)) == 0;
            button(commands, panel, on ? "ON  (switch off)" : "OFF  (switch on)", MenuAction{perk.action}, 240.0f);
            continue;
        }
        std::string label = "BUY " + garage_page_dollars(perk.price);
        bool can = money >= perk.price;
        if (perk.material) {
            label += *perk.material == kIron ? " + 3 Iron" : " + 3 Goo";
            can = can && stats.resources[*perk.material] >= 3;
        }
        button(commands, panel, std::move(label), can ? std::optional(MenuAction{perk.action}) : std::nullopt, 240.0f);
    }

    heading(commands, panel, "SERVICES");
    PanelButton fix = repair_button(page.car, money, page.difficulty);
    button(commands, panel, std::move(fix.label), fix.action, 320.0f);
    const std::int64_t sale = resources_value(stats);
    button(commands, panel, "SELL ALL RESOURCES (+" + garage_page_dollars(sale) + ")",
           sale != 0 ? std::optional(MenuAction{K::SellResources}) : std::nullopt, 320.0f);
    button(commands, panel, fmt::format("ORDER A RANDOM DISASTER (${})", kDisasterPrice),
           money >= kDisasterPrice ? std::optional(MenuAction{K::OrderDisaster}) : std::nullopt, 320.0f);
    if (stats.pet) {
        button(commands, panel, "WHISTLE FOR " + upper(pet_name(page.seed)), MenuAction{K::WhistleForCow}, 320.0f);
    } else {
        button(commands, panel, "ADOPT A PET COW (" + garage_page_dollars(kPetCowPrice) + ")",
               money >= kPetCowPrice ? std::optional(MenuAction{K::AdoptCow}) : std::nullopt, 320.0f);
    }
    if (stats.detector != 0) {
        button(commands, panel, "METAL DETECTOR: YOURS (V)", std::nullopt, 320.0f);
    } else {
        button(commands, panel, "BUY A METAL DETECTOR (" + garage_page_dollars(kDetectorPrice) + ")",
               money >= kDetectorPrice ? std::optional(MenuAction{K::BuyMetalDetector}) : std::nullopt, 320.0f);
    }

    heading(commands, panel, "INDUSTRIAL EMPIRE");
    const industry::Industry works = page.works ? *page.works : industry::Industry{};
    const float per_minute =
        static_cast<float>(works.miners) * 60.0f / (9.0f / (1.0f + 0.4f * static_cast<float>(works.efficiency)));
    line(commands, panel, fmt::format("Auto-Miners placed: {}   ~{:.1f} resources/min", works.miners, per_minute),
         palette::kMuted);
    line(commands, panel, fmt::format("Lifetime: {} units, {} earned", works.produced, garage_page_dollars(works.earned)),
         palette::kMuted);
    line(commands, panel, fmt::format("Miner Efficiency (level {}/5): +40% output", works.efficiency));
    const std::optional<std::int64_t> next = industry_price(works.efficiency);
    // Without the industry there is nothing to upgrade.
    const bool works_here = page.works != nullptr;
    button(commands, panel, next ? "UPGRADE " + garage_page_dollars(*next) : std::string("MAXED"),
           works_here && next && money >= *next ? std::optional(MenuAction{K::UpgradeIndustry}) : std::nullopt,
           240.0f);
    line(commands, panel, "Logistics Network: drones auto-sell output at 1.5x");
    button(commands, panel, works.logistics ? std::string("OWNED") : "BUY " + garage_page_dollars(kLogisticsPrice),
           works_here && !works.logistics && money >= kLogisticsPrice ? std::optional(MenuAction{K::BuyLogistics})
                                                                      : std::nullopt,
           240.0f);
    line(commands, panel, "Night Shift: miners work twice as hard at night");
    button(commands, panel, works.night_shift ? std::string("OWNED") : "BUY " + garage_page_dollars(kNightShiftPrice),
           works_here && !works.night_shift && money >= kNightShiftPrice
               ? std::optional(MenuAction{K::BuyNightShift})
               : std::nullopt,
           240.0f);
}

}  // namespace

VehicleTile vehicle_tile(std::uint8_t kind, const economy::Stats& stats) {
    const std::optional<vehicles::VehicleKind> known = vehicles::kind_from_byte(kind);
    const std::int64_t price = known ? price_of(vehicles::vehicle_spec(*known)) : 0;
    if (owns_kind(stats, kind)) return {"OWNED", palette::kMint, palette::kMint};
    const std::uint64_t rank = vehicles::garage_rank(kind);
    if (stats.rank < rank) return {fmt::format("RANK {}", rank), palette::kFaint, palette::kCoral};
    return {garage_page_dollars(price), kTileText, stats.money >= price ? palette::kGold : palette::kFaint};
}

float bar_fill(float fraction) { return std::clamp(fraction, 0.02f, 1.0f); }

std::string level_bar(std::uint8_t level) {
    const std::uint8_t n = std::min(level, kMaxTuneLevel);
    return std::string(n, '#') + std::string(kMaxTuneLevel - n, '-');
}

std::array<StatRow, 6> stat_rows(const vehicles::VehicleSpec& spec, std::uint32_t packed_levels) {
    const vehicles::Handling& h = spec.handling;
    const auto level = [&](int byte) { return static_cast<float>((packed_levels >> (8 * byte)) & 0xFFu); };
    const float e = level(0), t = level(1), b = level(2);
    const float v = h.top_speed, f = h.engine_force, m = h.mass, g = h.grip, brake = h.brake_force;
    const float tough = h.sturdiness;
    return {{
        {"TOP SPEED", v / 80.0f, v * (1.0f + 0.05f * e) / 80.0f, fmt::format("{:.0f} km/h", 3.6f * v * (1.0f + 0.05f * e))},
        {"ACCELERATION", f / m / 13.0f, f * (1.0f + 0.14f * e) / m / 13.0f, {}},
        {"GRIP", g / 1.7f, g * (1.0f + 0.07f * t) / 1.7f, {}},
        {"BRAKES", brake / m / 16.0f, brake * (1.0f + 0.2f * b) / m / 16.0f, {}},
        {"TOUGHNESS", tough / 1.6f, tough / 1.6f, {}},
        {"WEIGHT", m / 3000.0f, m / 3000.0f, fmt::format("{:.0f} kg", m)},
    }};
}

PanelButton repair_button(const std::optional<PlayersCar>& car, std::int64_t money, std::uint8_t difficulty) {
    if (!car) return {"REPAIR: NO VEHICLE", std::nullopt};
    const std::optional<vehicles::VehicleKind> kind = vehicles::kind_from_byte(car->kind);
    if (!kind) return {"REPAIR: NO VEHICLE", std::nullopt};
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(*kind);
    const float damage = 1.0f - (car->health + car->engine_health) / 200.0f;
    if (damage < 0.02f && !car->on_fire) return {"REPAIR: NOTHING TO FIX", std::nullopt};
    const std::int64_t cost = repair_cost(spec.price, damage, difficulty);
    return {fmt::format("REPAIR YOUR {} ({})", upper(spec.name), garage_page_dollars(cost)),
            money >= cost ? std::optional(MenuAction{K::RepairVehicle}) : std::nullopt};
}

eng::Entity spawn_money_pill(eng::Commands& commands, eng::Entity parent, std::int64_t money) {
    ui::Node node;
    node.padding = ui::UiRect{ui::Val::px(14.0f), ui::Val::px(14.0f), ui::Val::px(3.0f), ui::Val::px(3.0f)};
    node.align_items = ui::AlignItems::Center;
    const eng::Entity pill = parts::spawn_tinted(commands, parent, node, 16.0f, palette::kMint).id();
    const glm::vec4 ink = badge_text(palette::kMint);
    spawn_text(commands, pill, "$ " + format_thousands(money), 22.0f, ink);
    return pill;
}

void build_garage_page(eng::Commands& commands, eng::Entity parent, const PageInputs& page) {
    static const economy::Stats kNone{};
    const economy::Stats& stats = page.stats ? *page.stats : kNone;
    const eng::Entity tiles = spawn_shop_panel(commands, parent, 400.0f, 7.0f, {-50.0f, 0.0f}, 0.1f, page);
    spawn_vehicle_tiles(commands, tiles, stats, page.selected_vehicle == 255 ? 0 : page.selected_vehicle);
    const eng::Entity card = spawn_shop_panel(commands, parent, 620.0f, 7.0f, {0.0f, 50.0f}, 0.14f, page);
    garage_page_spawn_card(commands, card, page, stats);
    const eng::Entity you = spawn_shop_panel(commands, parent, 400.0f, 7.0f, {50.0f, 0.0f}, 0.2f, page);
    spawn_player_panel(commands, you, page, stats);
}

void build_garage_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, 12.0f);
    node.max_width = ui::Val::px(1580.0f);
    node.max_height = ui::Val::vh(80.0f);
    node.padding = ui::UiRect::all(ui::Val::px(22.0f));
    const eng::Entity frame = spawn_page_panel(commands, column, node, 26.0f, 0, page);

    ui::Node head = centred_flex(ui::FlexDirection::Row, 10.0f);
    head.flex_wrap = ui::FlexWrap::Wrap;
    head.row_gap = ui::Val::px(6.0f);
    head.flex_shrink = 0.0f;
    const eng::Entity top = commands.spawn(head, eng::ChildOf{frame}).id();
    spawn_text(commands, top, "GARAGE & SHOP", 32.0f, palette::kGold);
    const economy::Stats none{};
    const economy::Stats& stats = page.stats ? *page.stats : none;
    spawn_money_pill(commands, top, stats.money);
    spawn_info_row(commands, top, "Rank", economy::rank_title(stats.rank));
    constexpr std::array<std::string_view, 6> kResources{"Wood", "Stone", "Iron", "Gold", "Alien Goo", "Stuff"};
    for (std::size_t i = 0; i < kResources.size(); ++i)
        spawn_info_row(commands, top, kResources[i], std::to_string(stats.resources[i]));
    if (!page.message.empty()) spawn_text(commands, frame, page.message, 12.0f, palette::kMint);

    ui::Node panels = flex(ui::FlexDirection::Row, 14.0f);
    panels.align_items = ui::AlignItems::Start;
    panels.flex_shrink = 0.0f;
    const eng::Entity row = commands.spawn(panels, eng::ChildOf{frame}).id();
    build_garage_page(commands, row, page);

    ui::Node foot;
    foot.justify_content = ui::JustifyContent::Center;
    foot.flex_shrink = 0.0f;
    const eng::Entity footer = commands.spawn(foot, eng::ChildOf{frame}).id();
    spawn_button(commands, footer, "CLOSE (TAB)", pack({K::Close}), true, 220.0f);
}

}  // namespace menu
