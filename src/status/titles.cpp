// Titles: fame and standing read as a name the island gives the player, the word on screen
// when it changes, and the HUD chip that reads "YOU'RE" and the title.
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include "chatter/chatter.h"
#include "menu_widgets/menu_widgets.h"
#include "status/helpers.h"
#include "status/systems.h"

namespace status {
namespace {

namespace ui = eng::ui;

constexpr std::array<float, 4> kTierFame{6.0f, 20.0f, 45.0f, 75.0f};
constexpr float kLiked = 20.0f;
constexpr std::uint8_t kTitleNotice = 2;

constexpr glm::vec4 kGood{0.32f, 0.93f, 0.64f, 1.0f};
constexpr glm::vec4 kBad{1.0f, 0.40f, 0.32f, 1.0f};
constexpr glm::vec4 kCelebrity{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kLegend{0.70f, 0.48f, 1.0f, 1.0f};
constexpr glm::vec4 kFamiliar{0.38f, 0.82f, 1.0f, 1.0f};
constexpr glm::vec4 kNobody{0.90f, 0.92f, 1.0f, 0.72f};
constexpr glm::vec4 kChipWhite{0.97f, 0.97f, 1.0f, 1.0f};

struct TitleRow {
    std::string_view text;
    glm::vec4 colour;
};
// By tier, then good, neutral and bad standing.
constexpr std::array<std::array<TitleRow, 3>, 5> kTitles{{
    {{{"NOBODY IN PARTICULAR", kNobody}, {"NOBODY IN PARTICULAR", kNobody}, {"NOBODY IN PARTICULAR", kNobody}}},
    {{{"NICE NEIGHBOUR", kGood}, {"FAMILIAR FACE", kFamiliar}, {"THAT DRIVER", kBad}}},
    {{{"LOCAL HERO", kGood}, {"LOCAL CELEBRITY", kCelebrity}, {"LOCAL MENACE", kBad}}},
    {{{"ISLAND HERO", kGood}, {"ISLAND CELEBRITY", kCelebrity}, {"ISLAND MENACE", kBad}}},
    {{{"NATIONAL TREASURE", kGood}, {"LIVING LEGEND", kLegend}, {"PUBLIC ENEMY OF THE COWS", kBad}}},
}};

std::string_view article_of(std::string_view title) {
    if (title == "NOBODY IN PARTICULAR" || title == "THAT DRIVER") return "";
    if (title == "FAMILIAR FACE") return "a ";
    return "the ";
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    return out;
}

std::string titles_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return out;
}

// Truncated to whole numbers; below 0 and NaN are 0, too large is all ones.
std::uint64_t whole(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 18446744073709551616.0f) return ~std::uint64_t(0);
    return std::uint64_t(x);
}

}  // namespace

Side standing_side(float standing) {
    if (standing > kLiked) return Side::Good;
    if (standing < -kLiked) return Side::Bad;
    return Side::Neutral;
}

std::uint8_t fame_tier(float fame) {
    std::uint8_t tier = 0;
    for (float t : kTierFame) tier += fame >= t;
    return tier;
}

Title title_for(float fame, float standing) {
    const std::uint8_t tier = fame_tier(fame);
    const TitleRow& row = kTitles[tier][std::size_t(standing_side(standing))];
    return {row.text, article_of(row.text), row.colour, tier};
}

Title title_of(const economy::Stats& stats) { return title_for(stats.fame, stats.standing); }

std::optional<std::string> fame_title(const economy::Stats& stats) {
    const Title t = title_of(stats);
    if (t.tier < 2) return std::nullopt;
    return "THE " + std::string(t.text);
}

std::optional<Headline> fame_headline(float previous_fame, float previous_standing, const economy::Stats& stats) {
    const Title now = title_of(stats);
    if (!(stats.fame >= kKnown) || now.text == title_for(previous_fame, previous_standing).text) return std::nullopt;
    const std::string title(now.text);
    switch (standing_side(stats.standing)) {
        case Side::Good:
            return Headline{3.0f, "THE ISLAND HAS A NEW " + title + ". RESIDENTS 'DELIGHTED', COWS 'CAUTIOUSLY OPTIMISTIC'"};
        case Side::Bad:
            return Headline{3.0f, upper(now.article) + title + " STRIKES AGAIN. COWS ADVISED TO STAY INDOORS"};
        case Side::Neutral: break;
    }
    return Headline{2.0f, "A NEW " + title + " IN TOWN. EVERYBODY ASKING WHO"};
}

std::string title_with_article(std::string_view title) { return std::string(article_of(title)) + titles_lower(title); }

std::string chip_text(const Title& title) { return upper(title.article) + std::string(title.text); }

std::uint64_t chip_key(std::string_view text, float fame, float standing) {
    // The hashed bytes are the text's and a 0xFF after it, so no text is a prefix of another's.
    // A title fits on the stack, so the chip's frame allocates nothing.
    std::array<std::uint8_t, 64> small{};
    std::vector<std::uint8_t> large;
    std::span<std::uint8_t> bytes;
    if (text.size() < small.size()) {
        bytes = std::span(small).first(text.size() + 1);
    } else {
        large.resize(text.size() + 1);
        bytes = large;
    }
    std::memcpy(bytes.data(), text.data(), text.size());
    bytes[text.size()] = 0xFF;
    const std::uint64_t h = chatter::siphash(bytes, 0, 0, 1, 3);
    return h ^ (whole(fame / 5.0f) << 20) ^ (whole((standing + 100.0f) / 10.0f) << 30);
}

void announce_title_change(eng::Res<economy::Stats> stats, eng::MessageWriter<feedback::Stamp> stamps,
                           eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feed::Post> posts,
                           eng::Local<std::optional<std::string_view>> last) {
    const Title title = title_of(*stats);
    // The first look only learns the title: starting the game is no news.
    if (!*last) {
        *last = title.text;
        return;
    }
    if (**last == title.text) return;
    *last = title.text;
    const bool known = stats->fame >= kKnown;
    const std::string named = title_with_article(title.text);
    if (known) stamps.write(feedback::Stamp{"YOU'RE " + chip_text(title), title.colour});
    std::string notice;
    const Side side = standing_side(stats->standing);
    if (!known)
        notice = "People have forgotten who you are. Bliss.";
    else if (side == Side::Good)
        notice = "People are starting to like you. You're " + named + " now.";
    else if (side == Side::Bad)
        notice = "People are talking about you. Not nicely. You're " + named + " now.";
    else
        notice = "People are starting to recognise you. You're " + named + " now.";
    notices.write(common::Notify{std::move(notice), kTitleNotice});
    if (!known) return;
    if (side == Side::Good)
        posts.write(feed::Post{"just saw " + named + "!! they waved at me!!"});
    else if (side == Side::Bad)
        posts.write(feed::Post{named + " spotted again. hide your cows"});
    else
        posts.write(feed::Post{"is that " + named + "?? (it is)"});
}

void attach_status_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) {
        ui::Node n;
        n.display = ui::Display::None;  // until the player is somebody
        n.flex_direction = ui::FlexDirection::Row;
        n.align_items = ui::AlignItems::Center;
        n.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(4.0f));
        n.column_gap = ui::Val::px(7.0f);
        const eng::Entity chip = std::apply(
            [&](auto&&... parts) {
                return commands
                    .spawn(std::move(parts)..., StatusChip{},
                           ui_kit::Calm{ui_kit::Calm::kNeverSet, 7.0f, 0.0f, false, true}, ui::UiTransform{},
                           eng::ChildOf{column})
                    .id();
            },
            ui_kit::glass_panel(n, 12.0f, 0));
        ui::Node dot;
        dot.width = dot.height = ui::Val::px(8.0f);
        commands.spawn(dot, ui::BorderRadius::all(ui::Val::px(4.0f)), ui::BackgroundColor{kNobody}, StatusDot{},
                       eng::ChildOf{chip});
        std::apply([&](auto&&... parts) { commands.spawn(std::move(parts)..., menu::text_shadow(), eng::ChildOf{chip}); },
                   menu::text_bundle("YOU'RE", 11.0f, kNobody));
        std::apply(
            [&](auto&&... parts) {
                commands.spawn(std::move(parts)..., menu::text_shadow(), StatusTitle{}, eng::ChildOf{chip});
            },
            menu::text_bundle("", 12.0f, kChipWhite));
    });
}

void update_status_chip(eng::Res<economy::Stats> stats,
                        eng::Query<eng::Mut<ui::Text>, eng::Mut<ui::TextColor>, eng::With<StatusTitle>> titles,
                        eng::Query<eng::Mut<ui::BackgroundColor>, eng::With<StatusDot>> dots,
                        eng::Query<eng::Mut<ui_kit::Calm>, eng::With<StatusChip>> chips,
                        eng::Local<std::string> text) {
    const Title title = title_of(*stats);
    std::string& t = *text;
    // Built in place: the same title costs no allocation frame after frame.
    t.assign(title.article);
    for (char& c : t) c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    t.append(title.text);
    titles.each([&](eng::Mut<ui::Text> label, eng::Mut<ui::TextColor> colour) {
        if (label->text != t) label.write().text = t;
        if (colour->color != title.colour) colour.write().color = title.colour;
    });
    dots.each([&](eng::Mut<ui::BackgroundColor> bg) {
        if (bg->color != title.colour) bg.write().color = title.colour;
    });
    if (!(stats->fame >= kKnown)) return;
    const std::uint64_t key = chip_key(t, stats->fame, stats->standing);
    chips.each([&](eng::Mut<ui_kit::Calm> calm) {
        if (calm->key != key) ui_kit::wake(calm.write(), key);
    });
}

}  // namespace status
