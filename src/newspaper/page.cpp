// The front page: a sheet of newsprint that spins into the middle of the screen, wobbles while
// it is read and drops away, all on real time.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "common/common.h"
#include "newspaper/newspaper.h"

namespace newspaper {
namespace {

namespace ui = eng::ui;

constexpr glm::vec4 kDarkInk{0.12f, 0.12f, 0.15f, 1.0f};
constexpr glm::vec4 kGreyInk{0.35f, 0.34f, 0.38f, 1.0f};
constexpr float kArrival = 0.9f;
constexpr float kDeparture = 10.0f;
constexpr float kDropSecs = 0.6f;

constexpr std::string_view kAds[] = {
    "GAS & PAINT, every town: any colour you like, while you wait. No questions. Especially no questions.",
    "FOR SALE: one cow, slightly launched. No refunds.",
    "FOUND: one moose, in a kitchen in Fika. Owner please collect. It's eaten the kanelbullar.",
    "WANTED: courageous driver for THE DORVEL HILL. Must own car. Must not need car afterwards.",
    "FOR SALE: ice-fishing hut, slid 400 m across the lake after 'a small bump'. As seen.",
    "LOST: garden gnome. Answers to 'Gerald'. Probably on a roof.",
    "WANTED: someone to un-honk a honk. Urgent.",
    "FREE: tree. Collection only. It's lying down now.",
    "LESSONS: parking, at the Dorvel Parking Academy. Very dorvel.",
    "BALLOONS! $50! Lift anything! (This is not a warranty.)",
    "MISSING: the sun, briefly, last Tuesday. Found. Thanks all.",
    "FOR HIRE: human cannonball. Experienced. Landing not included.",
    "NOTICE: the donut is not edible. Please stop trying.",
    "SEEKING: whoever keeps parking the Wiener Mobile on the roundabout.",
    "FOR SALE: caravan, Dutch plates, 38 boxes of hagelslag included. Collect before the owners get back from the "
    "Kurhaus.",
    "LOST: one wolf, very polite. Last seen near a gingerbread house. Answers to 'Herr Wolf'.",
    "WANTED: anybody who knows why the cuckoo clock in Bad Dorvel is that big. Nobody in Bad Dorvel remembers.",
    "NOTICE: the leaf piles are raked daily. Please stop driving through them. (Please don't stop.)",
};
constexpr std::string_view kForecasts[] = {"SUNNY, WITH A CHANCE OF METEORS.", "CLOUDY WITH A CHANCE OF COWS.",
                                           "DORVEL. SUSPICIOUSLY DORVEL.",
                                           "BREEZY. HOLD ON TO YOUR HAT (IT WILL FLY OFF ANYWAY)."};

std::string_view forecast(PageWeather weather, std::uint32_t h) {
    if (weather.fog > 0.3f) return "FOG. ALLEGEDLY THERE'S AN ISLAND OUT THERE.";
    if (weather.rain > 0.3f) return "WET. THEN WETTER. (UP NORTH: SNOW. THEN SNOWIER.)";
    if (h % 5 == 4) return "UP NORTH: SNOW. IT'S ALWAYS SNOW. THE NORTHERN LIGHTS MAY APPEAR IF YOU ASK NICELY.";
    return kForecasts[h % 4];
}

void text_line(eng::Commands& commands, eng::Entity parent, std::string text, float size, glm::vec4 ink,
               bool centred = false) {
    ui::Node holder;
    holder.width = ui::Val::percent(100.0f);
    if (centred) holder.justify_content = ui::JustifyContent::Center;
    const eng::Entity box = commands.spawn(holder, ui::Pickable::ignore(), eng::ChildOf{parent}).id();
    commands.spawn(ui::Node{}, ui::Text{std::move(text)}, ui::TextFont{nullptr, size}, ui::TextColor{ink},
                   ui::Pickable::ignore(), eng::ChildOf{box});
}

void rule(eng::Commands& commands, eng::Entity parent) {
    ui::Node line;
    line.width = ui::Val::percent(100.0f);
    line.height = ui::Val::px(2.0f);
    commands.spawn(line, ui::BackgroundColor{kDarkInk}, ui::Pickable::ignore(), eng::ChildOf{parent});
}

}  // namespace

PageText page_text(const std::string& headline, const std::vector<HeadlineCandidate>& list, std::uint32_t edition,
                   PageWeather weather, const chatter::Overheard& overheard, std::uint32_t h) {
    PageText page;
    page.issue = fmt::format("ISSUE No. {}", edition);
    page.headline = headline;
    for (std::size_t i = 1; i < std::min<std::size_t>(list.size(), 3); ++i)
        page.also.push_back(fmt::format("ALSO: {}", list[i].text));
    page.weather = fmt::format("WEATHER: {}", forecast(weather, h));
    page.classified = fmt::format("CLASSIFIEDS: {}", kAds[h % std::size(kAds)]);
    // The log is newest first; the page counts from the oldest, and quotes only printable lines.
    std::vector<std::string> lines;
    std::vector<std::size_t> from;
    for (std::size_t i = overheard.lines.size(); i-- > 0;) {
        lines.push_back(overheard.lines[i].line);
        from.push_back(i);
    }
    std::vector<std::size_t> fit;
    const std::vector<std::string> quotable = quotable_lines(lines);
    for (std::size_t k = 0, q = 0; k < lines.size() && q < quotable.size(); ++k)
        if (lines[k] == quotable[q]) {
            fit.push_back(from[k]);
            ++q;
        }
    if (!fit.empty()) {
        const chatter::OverheardLine& entry = overheard.lines[fit[h % fit.size()]];
        page.overheard = fmt::format("OVERHEARD: \"{}\" ({})", entry.line, entry.who);
    }
    return page;
}

PagePose page_pose(float age, bool reduced_motion, float scale_before) {
    PagePose pose;
    if (age < kArrival) {
        const float u = age / kArrival - 1.0f;
        const float f = 1.0f + 2.9f * u * u * u + 1.9f * u * u;
        pose.scale = std::max(f, 0.05f);
        pose.degrees = reduced_motion ? -2.0f : (1.0f - f) * 720.0f - 2.0f;
    } else if (age < kDeparture) {
        pose.scale = 1.0f;
        pose.degrees = 0.4f * std::sin(1.3f * age) - 2.0f;
    } else {
        const float v = std::min((age - kDeparture) / kDropSecs, 1.0f);
        pose.scale = scale_before;
        pose.drop_px = 700.0f * (2.7f * v * v * v - 1.7f * v * v);
        pose.degrees = 25.0f * v - 2.0f;
        pose.gone = v >= 1.0f;
    }
    return pose;
}

eng::Entity spawn_front_page(eng::Commands& commands, const PageText& text) {
    ui::Node overlay;
    overlay.position_type = ui::PositionType::Absolute;
    overlay.width = overlay.height = ui::Val::percent(100.0f);
    overlay.align_items = ui::AlignItems::Center;
    overlay.justify_content = ui::JustifyContent::Center;
    const eng::Entity root =
        commands.spawn(overlay, PaperCard{}, ui::GlobalZIndex{60}, ui::Pickable::ignore(), common::HudPiece{}).id();

    ui::Node sheet;
    sheet.width = ui::Val::px(560.0f);
    sheet.padding = ui::UiRect::all(ui::Val::px(18.0f));
    sheet.flex_direction = ui::FlexDirection::Column;
    sheet.row_gap = ui::Val::px(6.0f);
    const eng::Entity page =
        commands
            .spawn(sheet, ui::BackgroundColor{{0.95f, 0.93f, 0.86f, 1.0f}}, ui::BorderRadius::all(ui::Val::px(3.0f)),
                   ui::BoxShadow{{ui::ShadowStyle{{0.0f, 0.0f, 0.05f, 0.5f}, ui::Val::px(0.0f), ui::Val::px(10.0f),
                                                  ui::Val::px(0.0f), ui::Val::px(26.0f)}}},
                   ui::UiTransform{ui::Zero, ui::Zero, glm::vec2(0.05f), 0.0f}, ui::Pickable::ignore(),
                   eng::ChildOf{root})
            .id();

    text_line(commands, page, "THE DAILY DORVEL", 34.0f, kDarkInk, true);
    ui::Node masthead_row;
    masthead_row.width = ui::Val::percent(100.0f);
    masthead_row.justify_content = ui::JustifyContent::SpaceBetween;
    const eng::Entity row = commands.spawn(masthead_row, ui::Pickable::ignore(), eng::ChildOf{page}).id();
    for (std::string_view s : {std::string_view(text.issue), std::string_view("PRICE: ONE (1) COW")})
        commands.spawn(ui::Node{}, ui::Text{std::string(s)}, ui::TextFont{nullptr, 11.0f}, ui::TextColor{kGreyInk},
                       ui::Pickable::ignore(), eng::ChildOf{row});
    rule(commands, page);
    text_line(commands, page, text.headline, 22.0f, kDarkInk);
    for (const std::string& also : text.also) text_line(commands, page, also, 11.0f, kDarkInk);
    rule(commands, page);
    text_line(commands, page, text.weather, 12.0f, kGreyInk);
    text_line(commands, page, text.classified, 12.0f, kGreyInk);
    if (text.overheard) text_line(commands, page, *text.overheard, 12.0f, kGreyInk);
    return root;
}

}  // namespace newspaper
