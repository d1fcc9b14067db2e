// The police chip: its star picture, the chip's nodes, and every frame which stars are lit,
// how they swell and blink, and the note under them.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "chase/display.h"
#include "engine/numeric.h"
#include "ui_kit/ui_kit.h"

namespace chase {
namespace {

namespace ui = eng::ui;

constexpr float kStarOuter = 0.96f;
constexpr float kStarInner = 0.4f;
constexpr float kStarPixel = 2.0f / float(kStarSide);
constexpr float kRimWidth = 0.12f;

constexpr glm::vec4 kLabelBlue{0.38f, 0.82f, 1.0f, 1.0f};
constexpr glm::vec4 kNoteColour{0.9f, 0.92f, 1.0f, 0.72f};
constexpr glm::vec4 kLitStar{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kUnlitStar{1.0f, 1.0f, 1.0f, 0.16f};
constexpr float kDimAlpha = 0.35f;

ui::TextShadow chip_shadow() { return ui::TextShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}}; }

std::array<glm::vec2, 10> star_corners() {
    std::array<glm::vec2, 10> corners{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const float angle = std::numbers::pi_v<float> / 2.0f + float(i) * std::numbers::pi_v<float> / 5.0f;
        const float r = i % 2 == 0 ? kStarOuter : kStarInner;
        corners[i] = {r * std::cos(angle), r * std::sin(angle)};
    }
    return corners;
}

// Distance to the star's outline, negative inside (even-odd).
float star_distance(const std::array<glm::vec2, 10>& corners, glm::vec2 p) {
    float nearest = std::numeric_limits<float>::max();
    bool inside = false;
    for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const glm::vec2 a = corners[j], b = corners[i];
        const glm::vec2 ab = b - a;
        const float along = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
        nearest = std::min(nearest, glm::length(p - (a + ab * along)));
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * ab.x) inside = !inside;
    }
    return inside ? -nearest : nearest;
}

// The integer part, within a byte.
std::uint8_t to_byte(float v) { return eng::saturating_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

eng::Image draw_wanted_star() {
    eng::Image image;
    image.width = image.height = kStarSide;
    image.format = eng::ImageFormat::Rgba8UnormSrgb;
    image.data.resize(std::size_t(kStarSide) * kStarSide * 4);
    const std::array<glm::vec2, 10> corners = star_corners();
    for (std::uint32_t row = 0; row < kStarSide; ++row)
        for (std::uint32_t column = 0; column < kStarSide; ++column) {
            const glm::vec2 p{(float(column) + 0.5f) / float(kStarSide) * 2.0f - 1.0f,
                              1.0f - (float(row) + 0.5f) / float(kStarSide) * 2.0f};
            const float d = star_distance(corners, p);
            // `rim` reaches 1 a rim's width inside the outline; `cover` fades out over a pixel.
            const float rim = std::max((d + kRimWidth) / kStarPixel + 0.5f, 0.0f);
            const float cover = std::max(0.5f - d / kStarPixel, 0.0f);
            const std::uint8_t grey = rim > 1.0f ? 56 : to_byte((1.0f - 0.78f * rim) * 255.0f);
            const std::uint8_t alpha = cover > 1.0f ? 255 : to_byte(255.0f * cover);
            std::uint8_t* out = &image.data[(std::size_t(row) * kStarSide + column) * 4];
            out[0] = out[1] = out[2] = grey;
            out[3] = alpha;
        }
    return image;
}

void build_wanted_chip(eng::Commands& commands, eng::Entity panel, const eng::Handle<eng::Image>& star) {
    ui::Node n;
    n.display = ui::Display::None;
    n.padding = {ui::Val::px(10.0f), ui::Val::px(10.0f), ui::Val::px(4.0f), ui::Val::px(4.0f)};
    n.flex_direction = ui::FlexDirection::Row;
    n.align_items = ui::AlignItems::Center;
    n.column_gap = ui::Val::px(3.0f);
    const eng::Entity chip = std::apply(
        [&](auto&&... parts) { return commands.spawn(std::move(parts)..., WantedChip{}, eng::ChildOf{panel}).id(); },
        ui_kit::glass_panel(n, 12.0f, 0));
    commands.spawn(ui::Node{}, ui::Text{"POLICE"}, ui::TextFont{nullptr, 12.0f}, ui::TextColor{kLabelBlue},
                   chip_shadow(), eng::ChildOf{chip});
    for (std::uint8_t i = 0; i < 5; ++i) {
        ui::Node s;
        s.width = s.height = ui::Val::px(18.0f);
        commands.spawn(s, WantedStar{i}, ui::ImageNode{star.id(), glm::vec4(1.0f)}, ui::UiTransform{},
                       eng::ChildOf{chip});
    }
    ui::Node note;
    note.margin.left = ui::Val::px(4.0f);
    commands.spawn(note, WantedNote{}, ui::Text{""}, ui::TextFont{nullptr, 11.0f}, ui::TextColor{kNoteColour},
                   chip_shadow(), eng::ChildOf{chip});
}

void write_wanted_note(const Wanted& wanted, std::string& out) {
    out.clear();
    const auto timer = [&] {
        const float t = wanted.chase_time;
        fmt::format_to(std::back_inserter(out), "{}:{:02}", eng::saturating_cast<std::uint32_t>(t / 60.0f),
                       eng::saturating_cast<std::uint32_t>(std::fmod(t, 60.0f)));
    };
    const std::string_view heli = wanted.heli == 1 ? "HELI SEES YOU  " : wanted.heli == 2 ? "HELI LOOKING  " : "";
    if (wanted.give_up_hold > 0.0f) {
        out += "GIVING UP...";
    } else if (wanted.held && wanted.arrest > 0.2f) {
        fmt::format_to(std::back_inserter(out), "BUSTED IN {:.1f}", std::max(2.5f - wanted.arrest, 0.0f) / 1.5f);
    } else if (wanted.hidden_by) {
        if (wanted.on_air) out += "ON AIR  ";
        out += wanted.hidden_by;
        out += "  ";
        out += heli;
        timer();
    } else if (wanted.on_air) {
        out += "ON AIR  ";
        out += heli;
        timer();
    } else if (heli.empty() && wanted.unseen > 0.5f) {
        out += "SEARCHING...  ";
        timer();
    } else if (heli.empty() && wanted.chase_time > 60.0f) {
        timer();
        out += "  HOLD I: GIVE UP";
    } else {
        out += heli;
        timer();
    }
}

void build_wanted_hud(eng::ResMut<eng::Assets<eng::Image>> images, eng::Commands commands,
                      eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns,
                      eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps,
                      eng::Local<eng::Handle<eng::Image>> star) {
    if (columns.count() == 0 && maps.count() == 0) return;
    if (!*star) *star = images->add(draw_wanted_star());
    columns.each([&](eng::Entity column) { build_wanted_chip(commands, column, *star); });
    maps.each([&](eng::Entity map) { build_map_overlay(commands, map); });
}

void update_wanted_hud(eng::Res<eng::Time> time, eng::Res<Wanted> wanted,
                       eng::Query<eng::Mut<ui::Node>, eng::With<WantedChip>> chips,
                       eng::Query<const WantedStar&, eng::Mut<ui::ImageNode>, ui::UiTransform&> stars,
                       eng::Query<eng::Mut<ui::Text>, eng::With<WantedNote>> notes, eng::Local<std::string> note) {
    const std::uint8_t s = whole_level_byte(wanted->stars);
    const std::uint8_t n = std::min<std::uint8_t>(s, 5);
    const ui::Display display = s > 0 ? ui::Display::Flex : ui::Display::None;
    chips.each([&](eng::Mut<ui::Node> node) {
        if (node->display != display) node.write().display = display;
    });
    if (s == 0) return;

    const double t = time->elapsed_secs_f64();
    const bool dim = wanted->unseen > 0.5f && std::sin(4.0 * t) < 0.0;
    stars.each([&](const WantedStar& star, eng::Mut<ui::ImageNode> image, ui::UiTransform& transform) {
        glm::vec4 colour = kUnlitStar;
        float scale = 1.0f;
        if (star.index < n) {
            colour = kLitStar;
            colour.a = dim ? kDimAlpha : 1.0f;
            // A swell that runs along the row from left to right.
            scale = 1.0f + 0.14f * float(std::max(std::sin(6.0 * t - 0.7 * double(star.index)), 0.0));
        }
        if (image->color != colour) image.write().color = colour;
        transform.scale = glm::vec2(scale);
    });

    write_wanted_note(*wanted, *note);
    notes.each([&](eng::Mut<ui::Text> text) {
        if (text->text != *note) text.write().text = *note;
    });
}

}  // namespace chase
