#include "menu/style_pages.h"

#include <cctype>
#include <string>

#include "characters/characters.h"
#include "engine/ui.h"
#include "menu/garage_page.h"
#include "menu/helpers.h"
#include "ui_kit/ui_kit.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;
using wardrobe::RequestKind;

// HSL (300 deg, 0.9, 0.6): the colour the animated rows stand still in.
constexpr glm::vec4 kCycling{0.96f, 0.24f, 0.96f, 1.0f};

MenuAction look(RequestKind kind, std::size_t value) {
    return {K::ChangeLook, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(value)};
}

glm::vec4 srgb(std::uint32_t rgb) {
    const auto channel = [rgb](int shift) { return static_cast<float>(rgb >> shift & 0xFFu) / 255.0f; };
    return {channel(16), channel(8), channel(0), 1.0f};
}

struct Labels {
    std::string_view owned;
    std::string_view selected;
};
constexpr Labels kWear{"WEAR", "WEARING"};
constexpr Labels kTakeOff{"WEAR", "TAKE OFF"};
constexpr Labels kUse{"USE", "IN USE"};

CatalogueRow row(std::string_view name, const wardrobe::Unlock& unlock, bool owned, bool selected, Labels labels,
                 MenuAction use, MenuAction buy, float width, const economy::Stats& stats) {
    CatalogueRow r;
    r.width = width;
    r.name = std::string(name);
    r.owned = owned;
    r.selected = selected;
    r.unlock_text = wardrobe::unlock_text(unlock);
    r.price = row_price(unlock);
    r.owned_label = std::string(labels.owned);
    r.selected_label = std::string(labels.selected);
    r.use = use;
    r.buy = buy;
    r.money = stats.money;
    return r;
}

constexpr float kWardrobeRow = 412.0f;
constexpr float kPaintRow = 442.0f;

glm::vec4 paint_swatch(const wardrobe::PaintRow& paint) {
    switch (paint.spec.kind) {
    case wardrobe::PaintKind::Factory: return {0.75f, 0.75f, 0.78f, 1.0f};
    case wardrobe::PaintKind::GlowInTheDark: return {0.5f, 1.0f, 0.4f, 1.0f};
    case wardrobe::PaintKind::MissingTexture: return {1.0f, 0.0f, 1.0f, 1.0f};
    case wardrobe::PaintKind::Rainbow: return kCycling;
    default: return srgb(paint.spec.colour);
    }
}

eng::Entity spawn_frame(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, 10.0f);
    node.max_width = ui::Val::px(1580.0f);
    node.max_height = ui::Val::vh(80.0f);
    node.padding = ui::UiRect::all(ui::Val::px(22.0f));
    return spawn_page_panel(commands, column, node, 26.0f, 0, page);
}

void style_pages_spawn_heading(eng::Commands& commands, eng::Entity frame, std::string title, std::int64_t money) {
    ui::Node row = centred_flex(ui::FlexDirection::Row, 14.0f);
    row.flex_shrink = 0.0f;
    const eng::Entity head = commands.spawn(row, eng::ChildOf{frame}).id();
    spawn_text(commands, head, std::move(title), 32.0f, palette::kGold);
    spawn_money_pill(commands, head, money);
    const eng::Entity eyes = commands.spawn(centred_flex(ui::FlexDirection::Row, 0.08f * 22.0f), eng::ChildOf{head}).id();
    spawn_icon_tile(commands, eyes, 22.0f);
}

eng::Entity spawn_panel_row(eng::Commands& commands, eng::Entity frame) {
    ui::Node panels = flex(ui::FlexDirection::Row, 14.0f);
    panels.align_items = ui::AlignItems::Start;
    panels.flex_shrink = 0.0f;
    return commands.spawn(panels, eng::ChildOf{frame}).id();
}

eng::Entity spawn_style_panel(eng::Commands& commands, eng::Entity row, float width, std::size_t n,
                              const PageInputs& page) {
    static const std::array<glm::vec2, 3> kFrom{{{-50.0f, 0.0f}, {0.0f, 50.0f}, {50.0f, 0.0f}}};
    ui::Node node = flex(ui::FlexDirection::Column, 5.0f);
    node.width = ui::Val::px(width);
    node.flex_shrink = 0.0f;
    node.padding = ui::UiRect::all(ui::Val::px(14.0f));
    const Entrance in = entrance(page.screen_changed, 0.08f + 0.04f * static_cast<float>(n), kSlide);
    return commands
        .spawn(node, ui::BorderRadius::all(ui::Val::px(18.0f)), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.05f}},
               ui_kit::Anim{ui_kit::AnimKind::SlideIn, kFrom[n].x, kFrom[n].y, in.delay, in.elapsed, kSlide},
               ui::UiTransform{}, eng::ChildOf{row})
        .id();
}

void spawn_rows(eng::Commands& commands, eng::Entity panel, std::string_view heading,
                const std::vector<CatalogueRow>& rows) {
    spawn_text(commands, panel, std::string(heading), 17.0f, palette::kGold);
    for (const CatalogueRow& r : rows) spawn_catalogue_row(commands, panel, r);
}

void spawn_footer(eng::Commands& commands, eng::Entity frame, std::initializer_list<std::pair<const char*, K>> buttons) {
    ui::Node foot = flex(ui::FlexDirection::Row, 12.0f);
    foot.justify_content = ui::JustifyContent::Center;
    foot.flex_shrink = 0.0f;
    const eng::Entity footer = commands.spawn(foot, eng::ChildOf{frame}).id();
    for (const auto& [label, kind] : buttons) spawn_button(commands, footer, label, pack({kind}), true, 200.0f);
}

template <typename Row, std::size_t N>
std::string_view last_or(const std::array<Row, N>& table, std::uint8_t i) {
    return table[i < N ? i : N - 1].name;
}

}  // namespace

std::optional<std::uint64_t> row_price(const wardrobe::Unlock& unlock) {
    if (unlock.kind != wardrobe::UnlockKind::Price) return std::nullopt;
    return unlock.amount;
}

std::vector<CatalogueRow> hat_rows(const economy::Stats& stats) {
    std::vector<CatalogueRow> out;
    for (std::size_t i = 0; i < wardrobe::HATS.size(); ++i) {
        const wardrobe::HatRow& hat = wardrobe::HATS[i];
        out.push_back(row(hat.name, hat.unlock, wardrobe::is_available(hat.unlock, i, stats.owned_hats, stats),
                          stats.hat == i, kWear, look(RequestKind::ChooseHat, i), look(RequestKind::BuyHat, i),
                          kWardrobeRow, stats));
    }
    return out;
}

std::vector<CatalogueRow> glasses_rows(const economy::Stats& stats) {
    std::vector<CatalogueRow> out;
    for (std::size_t k = 0; k < wardrobe::GLASSES.size(); ++k) {
        const wardrobe::Item& item = wardrobe::GLASSES[k];
        out.push_back(row(item.name, item.unlock, wardrobe::is_available(item.unlock, k, stats.owned_glasses, stats),
                          stats.glasses == k + 1, kTakeOff, look(RequestKind::ChooseGlasses, k + 1),
                          look(RequestKind::BuyGlasses, k), kWardrobeRow, stats));
    }
    return out;
}

std::vector<CatalogueRow> face_rows(const economy::Stats& stats) {
    std::vector<CatalogueRow> out;
    for (std::size_t k = 0; k < wardrobe::FACE_PIECES.size(); ++k) {
        const MenuAction wear = look(RequestKind::ChooseFace, k + 1);
        out.push_back(row(wardrobe::FACE_PIECES[k], wardrobe::kFree, true, stats.face == k + 1, kTakeOff, wear, wear,
                          kWardrobeRow, stats));
    }
    return out;
}

std::vector<CatalogueRow> back_rows(const economy::Stats& stats) {
    std::vector<CatalogueRow> out;
    for (std::size_t k = 0; k < wardrobe::BACK_ITEMS.size(); ++k) {
        const wardrobe::Item& item = wardrobe::BACK_ITEMS[k];
        out.push_back(row(item.name, item.unlock, wardrobe::is_available(item.unlock, k, stats.owned_back, stats),
                          stats.back == k + 1, kTakeOff, look(RequestKind::ChooseBack, k + 1),
                          look(RequestKind::BuyBack, k), kWardrobeRow, stats));
    }
    return out;
}

std::vector<CatalogueRow> paint_rows(const economy::Stats& stats) {
    std::vector<CatalogueRow> out;
    for (std::size_t i = 0; i < wardrobe::PAINTS.size(); ++i) {
        const wardrobe::PaintRow& paint = wardrobe::PAINTS[i];
        CatalogueRow r = row(paint.name, paint.unlock, wardrobe::is_available(paint.unlock, i, stats.owned_paints, stats),
                             stats.paint == i, kUse, look(RequestKind::ChoosePaint, i), look(RequestKind::BuyPaint, i),
                             kPaintRow, stats);
        r.swatch = paint_swatch(paint);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<CatalogueRow> underglow_rows(const economy::Stats& stats) {
    std::vector<CatalogueRow> out;
    for (std::size_t i = 0; i < wardrobe::UNDERGLOWS.size(); ++i) {
        const wardrobe::UnderglowRow& glow = wardrobe::UNDERGLOWS[i];
        CatalogueRow r =
            row(glow.name, glow.unlock, wardrobe::is_available(glow.unlock, i, stats.owned_underglows, stats),
                stats.underglow == i, kUse, look(RequestKind::ChooseUnderglow, i), look(RequestKind::BuyUnderglow, i),
                kPaintRow, stats);
        r.swatch = i == 0 ? glm::vec4(1.0f, 1.0f, 1.0f, 0.1f) : i == wardrobe::kDisco ? kCycling : srgb(glow.colour);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<CatalogueRow> horn_rows(const economy::Stats& stats) {
    std::vector<CatalogueRow> out;
    for (std::size_t i = 0; i < wardrobe::HORNS.size(); ++i) {
        const wardrobe::HornRow& horn = wardrobe::HORNS[i];
        // Only the first horn comes with every car; the others are theirs once bought.
        const bool owned = i == 0 || (stats.owned_horns >> i & 1u) != 0;
        CatalogueRow r = row(horn.name, horn.unlock, owned, stats.horn == i, kUse, look(RequestKind::ChooseHorn, i),
                             look(RequestKind::BuyHorn, i), kPaintRow, stats);
        r.sound = look(RequestKind::PreviewHorn, i);
        out.push_back(std::move(r));
    }
    return out;
}

std::string_view paint_name(std::uint8_t paint) { return last_or(wardrobe::PAINTS, paint); }
std::string_view underglow_name(std::uint8_t underglow) { return last_or(wardrobe::UNDERGLOWS, underglow); }
std::string_view horn_name(std::uint8_t horn) { return last_or(wardrobe::HORNS, horn); }

std::string paint_shop_title(const std::optional<PlayersCar>& car) {
    const std::optional<vehicles::VehicleKind> kind = car ? vehicles::kind_from_byte(car->kind) : std::nullopt;
    if (!kind) return "(no car yet: here's a pickup to look at)";
    std::string name(vehicles::vehicle_spec(*kind).name);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "YOUR " + name;
}

void build_wardrobe_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    static const economy::Stats kNone{};
    const economy::Stats& stats = page.stats ? *page.stats : kNone;
    const eng::Entity frame = spawn_frame(commands, column, page);
    style_pages_spawn_heading(commands, frame, "WARDROBE", stats.money);
    spawn_text(commands, frame, "Dress yourself up. (Your car's paint, underglow and horn: the Paint Shop.)", 12.0f,
               palette::kMuted);
    const eng::Entity row = spawn_panel_row(commands, frame);

    const eng::Entity you = spawn_style_panel(commands, row, 440.0f, 0, page);
    if (page.picture) spawn_preview_picture(commands, you, *page.picture, kWardrobeRow, true);
    ui::Node vest = flex(ui::FlexDirection::Row, 10.0f);
    vest.margin.top = ui::Val::px(4.0f);
    vest.margin.bottom = ui::Val::px(4.0f);
    const eng::Entity switches = commands.spawn(vest, eng::ChildOf{you}).id();
    spawn_button(commands, switches, stats.hi_vis ? "HI-VIS VEST: ON" : "HI-VIS VEST: OFF",
                 pack(look(RequestKind::ToggleVest, 0)), true, 200.0f);
    spawn_button(commands, switches, "SURPRISE ME", pack(look(RequestKind::RandomOutfit, 0)), true, 180.0f);
    spawn_text(commands, you, "YOUR LOOK", 17.0f, palette::kGold);
    spawn_colour_picker(commands, you, "SKIN", characters::SKIN_COLOURS, stats.skin,
                        static_cast<std::uint8_t>(RequestKind::SetSkin));
    spawn_colour_picker(commands, you, "SHIRT", characters::SHIRT_COLOURS, stats.shirt,
                        static_cast<std::uint8_t>(RequestKind::SetShirt));
    spawn_colour_picker(commands, you, "TROUSERS", characters::TROUSER_COLOURS, stats.trousers,
                        static_cast<std::uint8_t>(RequestKind::SetTrousers));

    spawn_rows(commands, spawn_style_panel(commands, row, 440.0f, 1, page), "HATS", hat_rows(stats));
    const eng::Entity worn = spawn_style_panel(commands, row, 440.0f, 2, page);
    spawn_rows(commands, worn, "GLASSES", glasses_rows(stats));
    spawn_rows(commands, worn, "FACE", face_rows(stats));
    spawn_rows(commands, worn, "ON YOUR BACK", back_rows(stats));
    spawn_footer(commands, frame, {{"PAINT SHOP", K::OpenPaintShop}, {"BACK (ESC)", K::Back}});
}

void build_paint_shop_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    static const economy::Stats kNone{};
    const economy::Stats& stats = page.stats ? *page.stats : kNone;
    const eng::Entity frame = spawn_frame(commands, column, page);
    style_pages_spawn_heading(commands, frame, "PAINT SHOP", stats.money);
    spawn_text(commands, frame,
               "Your paint, underglow and horn follow you into whatever you drive. (Car theft, but make it fashion.)",
               12.0f, palette::kMuted);
    const eng::Entity row = spawn_panel_row(commands, frame);

    const eng::Entity car = spawn_style_panel(commands, row, 560.0f, 0, page);
    if (page.picture) spawn_preview_picture(commands, car, *page.picture, 532.0f, false);
    ui::Node box;
    box.width = ui::Val::px(532.0f);
    const bool has_car = page.car && vehicles::kind_from_byte(page.car->kind);
    const eng::Entity title = commands.spawn(box, eng::ChildOf{car}).id();
    spawn_text(commands, title, paint_shop_title(page.car), has_car ? 20.0f : 14.0f,
               has_car ? palette::kGold : palette::kMuted);
    const eng::Entity note = commands.spawn(box, eng::ChildOf{car}).id();
    spawn_text(commands, note, "It turns up in your paint the next time you get in, whatever it is.", 12.0f,
               palette::kFaint);
    ui::Node chips = flex(ui::FlexDirection::Row, 6.0f);
    chips.flex_wrap = ui::FlexWrap::Wrap;
    chips.row_gap = ui::Val::px(6.0f);
    chips.margin.top = ui::Val::px(4.0f);
    const eng::Entity now = commands.spawn(chips, eng::ChildOf{car}).id();
    spawn_info_row(commands, now, "Paint", std::string(paint_name(stats.paint)));
    spawn_info_row(commands, now, "Underglow", std::string(underglow_name(stats.underglow)));
    spawn_info_row(commands, now, "Horn", std::string(horn_name(stats.horn)));

    spawn_rows(commands, spawn_style_panel(commands, row, 470.0f, 1, page), "PAINT", paint_rows(stats));
    const eng::Entity extras = spawn_style_panel(commands, row, 470.0f, 2, page);
    spawn_rows(commands, extras, "UNDERGLOW", underglow_rows(stats));
    spawn_rows(commands, extras, "HORN (H)", horn_rows(stats));
    spawn_footer(commands, frame,
                 {{"WARDROBE", K::OpenWardrobe}, {"GARAGE", K::OpenGarage}, {"BACK (ESC)", K::Back}});
}

}  // namespace menu
