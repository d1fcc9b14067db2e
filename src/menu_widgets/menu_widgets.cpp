#include "menu_widgets/menu_widgets.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "engine/render.h"
#include "engine/ui.h"
#include "menu_widgets/parts.h"
#include "noise/noise.h"
#include "ui_kit/ui_kit.h"

namespace menu {

namespace ui = eng::ui;
using namespace parts;

namespace {

constexpr float kButtonRadius = 13.0f;
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

void spawn_eye(eng::Commands& commands, eng::Entity parent, float a) {
    ui::Node eye;
    eye.width = px(a);
    eye.height = px(a);
    // Small eyes keep a visible rim.
    eye.border = ui::UiRect::all(px(std::max(1.0f, 0.07f * a)));
    const eng::Entity white =
        commands
            .spawn(eye, round_corners(), ui::BackgroundColor{kWhite}, ui::BorderColor::all({0.12f, 0.12f, 0.16f, 1.0f}),
                   ui::BoxShadow{{ui::ShadowStyle{{0.0f, 0.0f, 0.0f, 0.3f}, px(0.0f), px(1.5f), px(0.0f), px(3.0f)}}},
                   eng::ChildOf{parent})
            .id();
    ui::Node pupil;
    pupil.position_type = ui::PositionType::Absolute;
    pupil.left = px(0.2f * a);
    pupil.top = px(0.2f * a);
    pupil.width = px(0.46f * a);
    pupil.height = px(0.46f * a);
    commands.spawn(pupil, round_corners(), ui::BackgroundColor{{0.05f, 0.05f, 0.07f, 1.0f}},
                   ui_kit::GooglyPupil{{}, {}, a}, eng::ChildOf{white});
}

// 0xRRGGBB as the sRGB the nodes take.
glm::vec4 swatch_colour(std::uint32_t rgb) {
    const auto channel = [rgb](int shift) { return static_cast<float>(rgb >> shift & 0xFFu) / 255.0f; };
    return {channel(16), channel(8), channel(0), 1.0f};
}

bool is_mint_look_slot(std::uint8_t slot) {
    switch (slot) {
        case 0:
        case 2:
        case 8:
        case 11:
        case 13:
        case 15:
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace parts {

eng::EntityCommands spawn_tinted(eng::Commands& commands, eng::Entity parent, ui::Node node, float radius,
                                 glm::vec4 colour) {
    // The kit's panels take linear colour; ours is sRGB.
    return spawn_parts(commands, ui_kit::panel_node(node, radius, eng::srgb_to_linear(colour)), eng::ChildOf{parent});
}

}  // namespace parts

glm::vec4 badge_text(glm::vec4 base) { return {base.r * 0.16f, base.g * 0.16f, base.b * 0.18f, 1.0f}; }

TextBundle text_bundle(std::string text, float size, glm::vec4 colour) {
    return {ui::Node{}, ui::Text{std::move(text)}, ui::TextFont{nullptr, size, 1.0f}, ui::TextColor{colour}};
}

ui::TextShadow text_shadow() { return {{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}}; }

eng::Entity spawn_text(eng::Commands& commands, eng::Entity parent, std::string text, glm::vec4 colour) {
    return spawn_text(commands, parent, std::move(text), 12.0f, colour);
}

eng::Entity spawn_text(eng::Commands& commands, eng::Entity parent, std::string text, float size, glm::vec4 colour) {
    return spawn_parts(commands, text_bundle(std::move(text), size, colour), text_shadow(), eng::ChildOf{parent}).id();
}

glm::vec4 button_colour(const MenuAction& action, std::string_view label) {
    using K = MenuAction::Kind;
    switch (action.kind) {
        case K::SaveGame:
        case K::CycleRadio:
        case K::OpenThingsToDo:
        case K::GoTo:
            return palette::kViolet;
        case K::Quit:
        case K::DeleteWorld:
            return palette::kCoral;
        case K::ChangeLook:
            if (is_mint_look_slot(action.first)) return palette::kMint;
            if (action.first == 17) return palette::kSky;
            if (action.first == 18) return palette::kPink;
            if (label == "IN USE" || label == "WEARING") return palette::kSlate;
            return palette::kGold;
        case K::OrderDisaster:
        case K::ReportBug:
            return palette::kPink;
        case K::AdjustSetting:
            if (label == "ON") return palette::kMint;
            if (label == "OFF") return palette::kSlate;
            return palette::kSky;
        case K::OpenGarage:
        case K::Close:
        case K::OpenKnownIssues:
        case K::OpenTrophyCase:
        case K::OpenPostcardAlbum:
        case K::OpenWardrobe:
        case K::OpenPaintShop:
        case K::OpenSettings:
        case K::WhistleForCow:
        case K::Unstick:
        case K::Back:
        case K::ForgetWaypoint:
        case K::OpenWorlds:
        case K::PlayWorld:
        case K::OpenChangelog:
        case K::OpenPrivacyPage:
        case K::SkipUpdate:
            return palette::kSky;
        case K::ToggleKnownIssue:
            return label == "OFF" ? palette::kSlate : palette::kMint;
        case K::Resume:
        case K::BuyVehicle:
        case K::OrderDelivery:
        case K::SellResources:
        case K::StartPlaying:
        case K::AdoptCow:
        case K::BuyMetalDetector:
        case K::NewWorld:
            return palette::kMint;
        case K::ChooseDifficulty:
            return label.starts_with('>') ? palette::kGold : palette::kSky;
        default:
            return palette::kGold;
    }
}

eng::Entity spawn_button(eng::Commands& commands, eng::Entity parent, std::string label, std::uint32_t packed,
                         bool enabled, float width) {
    ui::Node node = centred({});
    node.width = px(width);
    node.padding = sides(12.0f, 12.0f, 7.0f, 7.0f);
    const std::optional<MenuAction> action = unpack(packed);
    if (enabled && action) {
        const glm::vec4 base = button_colour(*action, label);
        const eng::Entity button = spawn_tinted(commands, parent, node, kButtonRadius, base)
                                       .insert(ui::Button{}, ui::Interaction::None, *action, ui_kit::ButtonFeel{},
                                               ui::UiTransform{})
                                       .id();
        spawn_text(commands, button, std::move(label), 14.0f, badge_text(base));
        return button;
    }
    node.border = ui::UiRect::all(px(1.5f));
    const eng::Entity outline = commands
                                    .spawn(node, corners(kButtonRadius), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.06f}},
                                           ui::BorderColor::all({1.0f, 1.0f, 1.0f, 0.12f}), eng::ChildOf{parent})
                                    .id();
    spawn_text(commands, outline, std::move(label), 14.0f, palette::kFaint);
    return outline;
}

eng::Entity spawn_colour_picker(eng::Commands& commands, eng::Entity parent, std::string_view caption,
                                std::span<const std::uint32_t> palette, std::size_t current, std::uint8_t slot) {
    spawn_text(commands, parent, std::string(caption), 11.0f, palette::kMuted);
    ui::Node row = centred({});
    row.flex_wrap = ui::FlexWrap::Wrap;
    row.row_gap = px(5.0f);
    row.column_gap = px(5.0f);
    const eng::Entity swatches = commands.spawn(row, eng::ChildOf{parent}).id();
    // The action's second byte names the entry, so a longer palette has nothing to press.
    const std::size_t count = std::min<std::size_t>(palette.size(), 256);
    for (std::size_t i = 0; i < count; ++i) {
        const bool chosen = i == current;
        const float side = chosen ? 28.0f : 23.0f;
        ui::Node swatch;
        swatch.width = px(side);
        swatch.height = px(side);
        swatch.border = ui::UiRect::all(px(chosen ? 3.0f : 1.5f));
        const glm::vec4 rim = chosen ? palette::kGold : glm::vec4(1.0f, 1.0f, 1.0f, 0.35f);
        commands.spawn(swatch, round_corners(), ui::BackgroundColor{swatch_colour(palette[i])},
                       ui::BorderColor::all(rim), ui::Button{}, ui::Interaction::None,
                       MenuAction{MenuAction::Kind::ChangeLook, slot, static_cast<std::uint8_t>(i)},
                       ui_kit::ButtonFeel{}, ui::UiTransform{}, eng::ChildOf{swatches});
    }
    return swatches;
}

eng::Entity spawn_preview_picture(eng::Commands& commands, eng::Entity parent, ui::UiImageId picture, float width,
                                  bool square) {
    ui::Node node;
    node.width = px(width);
    node.height = px(square ? width : width * 10.0f / 19.0f);
    ui::ImageNode image{picture};
    // The showroom picture is 1.9 times as wide as high; the square shows its middle.
    if (square) image.rect = eng::PixelRect{180, 0, 400, 400};
    return commands
        .spawn(node, image, corners(14.0f), ui::BackgroundColor{{0.0f, 0.0f, 0.05f, 0.25f}}, eng::ChildOf{parent})
        .id();
}

void spawn_icon_tile(eng::Commands& commands, eng::Entity parent, float a) {
    spawn_eye(commands, parent, a);
    spawn_eye(commands, parent, a);
}

void spawn_label_value_row(eng::Commands& commands, eng::Entity parent, std::string_view key,
                           std::string_view caption) {
    ui::Node cap = centred({});
    cap.min_width = px(20.0f);
    cap.padding = sides(6.0f, 6.0f, 1.0f, 3.0f);
    cap.border = sides(0.0f, 0.0f, 0.0f, 2.5f);
    const eng::Entity keycap =
        commands
            .spawn(cap, corners(6.0f), ui::BackgroundColor{{0.96f, 0.96f, 0.99f, 1.0f}},
                   ui::BorderColor::all({0.62f, 0.64f, 0.72f, 1.0f}), eng::ChildOf{parent})
            .id();
    // Dark on a light cap: no shadow.
    spawn_parts(commands, text_bundle(std::string(key), 11.0f, {0.12f, 0.12f, 0.18f, 1.0f}), eng::ChildOf{keycap});
    spawn_text(commands, parent, std::string(caption), 11.0f, palette::kMuted);
}

// ---- rows ----

RowButton catalogue_button(const CatalogueRow& row) {
    if (row.selected) return {row.selected_label, row.use, true};
    if (row.owned) return {row.owned_label, row.use, true};
    if (row.price) {
        const auto shown = static_cast<std::int64_t>(
            std::min<std::uint64_t>(*row.price, std::numeric_limits<std::int64_t>::max()));
        return {"BUY $" + ::format_thousands(shown), row.buy, std::cmp_greater_equal(row.money, *row.price)};
    }
    return {"LOCKED", std::nullopt, false};
}

float catalogue_text_width(const CatalogueRow& row) {
    float width = row.width - 140.0f;
    if (row.swatch) width -= 32.0f;
    if (row.sound) width -= 80.0f;
    return std::max(width, 0.0f);
}

eng::Entity spawn_catalogue_row(eng::Commands& commands, eng::Entity parent, const CatalogueRow& row) {
    ui::Node node;
    node.column_gap = px(10.0f);
    node.align_items = ui::AlignItems::Center;
    const eng::Entity row_node = commands.spawn(node, eng::ChildOf{parent}).id();
    build_catalogue_row(commands, row_node, row);
    return row_node;
}

void build_catalogue_row(eng::Commands& commands, eng::Entity row_node, const CatalogueRow& row) {
    if (row.swatch) {
        ui::Node dot;
        dot.width = px(22.0f);
        dot.height = px(22.0f);
        dot.border = ui::UiRect::all(px(2.0f));
        commands.spawn(dot, round_corners(), ui::BackgroundColor{*row.swatch},
                       ui::BorderColor::all({1.0f, 1.0f, 1.0f, 0.8f}), eng::ChildOf{row_node});
    }
    ui::Node column;
    column.flex_direction = ui::FlexDirection::Column;
    column.width = px(catalogue_text_width(row));
    const eng::Entity text = commands.spawn(column, eng::ChildOf{row_node}).id();
    const glm::vec4 name_colour = row.selected ? palette::kMint : row.owned ? palette::kNearWhite : palette::kMuted;
    spawn_text(commands, text, row.name, 14.0f, name_colour);
    if (row.owned) {
        spawn_text(commands, text, "yours", 11.0f, palette::kFaint);
    } else {
        spawn_text(commands, text, row.unlock_text, 11.0f, palette::kGold);
    }
    if (row.sound) spawn_button(commands, row_node, "HEAR", pack(*row.sound), true, 70.0f);
    RowButton main = catalogue_button(row);
    spawn_button(commands, row_node, std::move(main.label), pack(main.action.value_or(MenuAction{})), main.enabled,
                 130.0f);
}

eng::Entity spawn_info_row(eng::Commands& commands, eng::Entity parent, std::string_view label, std::string value) {
    ui::Node node;
    node.padding = sides(10.0f, 10.0f, 4.0f, 4.0f);
    node.column_gap = px(6.0f);
    const eng::Entity row_node =
        commands.spawn(node, corners(12.0f), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.08f}}, eng::ChildOf{parent})
            .id();
    build_info_row(commands, row_node, label, std::move(value));
    return row_node;
}

void build_info_row(eng::Commands& commands, eng::Entity row_node, std::string_view label, std::string value) {
    spawn_text(commands, row_node, std::string(label), palette::kMuted);
    spawn_text(commands, row_node, std::move(value), palette::kNearWhite);
}

}  // namespace menu
