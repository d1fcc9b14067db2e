#include "menu/journal_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <tuple>

#include "careers/careers.h"
#include "chatter/chatter.h"
#include "engine/ui.h"
#include "explore/explore.h"
#include "friends/friends.h"
#include "menu_widgets/menu_widgets.h"
#include "menu/records_page.h"
#include "menu_widgets/parts.h"
#include "pastimes/pastimes.h"
#include "secrets/secrets.h"
#include "status/status.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/layout.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;

constexpr std::array<std::string_view, 9> kCultures{"",          "Japanese town", "Mediterranean town",
                                                    "Dutch village", "Caribbean village", "the big city",
                                                    "desert town", "Nordic town",  "Alpine town"};

struct Sighting {
    std::string_view name;
    std::string_view where;
};
constexpr std::array<Sighting, 5> kSightings{{
    {"Bigfoot", "At the edge of the woods, by day. Very shy."},
    {"The Ghost Car", "Drives the roads at night. Nobody at the wheel."},
    {"The Rainbow Cow", "Grazes with the herds, very rarely. Punch it for luck."},
    {"The Sea Serpent", "Off the coast, now and then. Large."},
    {"The Lost Astronaut", "Drifts over the hills at night. Waves."},
}};

constexpr std::array<std::string_view, 40> kSpeakers{
    "a local", "an old timer", "a teenager", "a tourist", "a gossip", "somebody who knows things",
    "a gym fanatic", "a thinker", "a foodie", "a grump", "a romantic", "the road crew", "a driver",
    "an angry driver", "a hit-and-run driver", "a passenger", "a hitchhiker", "a police officer",
    "a firefighter", "a crook", "a mugger", "a getaway driver", "a witness", "somebody just robbed",
    "somebody spoiling for a fight", "the busker", "a vendor", "a partygoer", "somebody glitching",
    "a street racer", "Gary the Jogger", "Mayor Pam", "Doctor Dave", "Chef Luigi", "Old MacDorvel",
    "Rita Revs", "Professor Pebble", "Grandma Gnomeworth", "Officer Dibble", "DJ Wub"};

constexpr std::array<std::string_view, friends::kFriendCount> kFriendHaunts{
    "jogging round the first town",
    "at the town hall (the middle of the second town)",
    "outside St. Dorvel's Hospital",
    "near the kitchen at Chez Dorvel",
    "with the cows, out in the fields",
    "by the time trial gates",
    "wandering the third town, looking at things",
    "in the gardens of the fourth town",
    "outside the police department",
    "in the fifth town, wearing headphones",
};

constexpr glm::vec4 kGreen = palette::kMint;
constexpr glm::vec4 kPurple = palette::kViolet;

bool bit(std::uint64_t set, std::size_t i) { return ((set >> std::min<std::size_t>(i, 63)) & 1u) != 0; }

void journal_page_spawn_badge(eng::Commands& commands, eng::Entity parent, std::string text, glm::vec4 colour) {
    ui::Node node;
    node.padding = ui::UiRect{ui::Val::px(12.0f), ui::Val::px(12.0f), ui::Val::px(3.0f), ui::Val::px(3.0f)};
    const eng::Entity pill = parts::spawn_tinted(commands, parent, node, 14.0f, colour).id();
    const glm::vec4 ink = badge_text(colour);
    parts::spawn_parts(commands, text_bundle(std::move(text), 16.0f, ink), eng::ChildOf{pill});
}

eng::Entity journal_page_spawn_card(eng::Commands& commands, eng::Entity parent, std::optional<float> width, float gap = 4.0f) {
    ui::Node node = flex(ui::FlexDirection::Column, gap);
    node.padding = ui::UiRect::all(ui::Val::px(14.0f));
    node.flex_shrink = 0.0f;
    if (width) node.width = ui::Val::px(*width);
    return commands
        .spawn(node, ui::BorderRadius::all(ui::Val::px(18.0f)), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.05f}},
               eng::ChildOf{parent})
        .id();
}

void spawn_heading(eng::Commands& commands, eng::Entity card, std::string text, bool gap) {
    const eng::Entity h = spawn_text(commands, card, std::move(text), 15.0f, palette::kGold);
    if (!gap) return;
    ui::Node node;
    node.margin.top = ui::Val::px(8.0f);
    commands.entity(h).insert(node);
}

eng::Entity spawn_wrapped(eng::Commands& commands, eng::Entity parent, std::string text, float size, glm::vec4 colour,
                          float width) {
    ui::Node box;
    box.max_width = ui::Val::px(width);
    const eng::Entity holder = commands.spawn(box, eng::ChildOf{parent}).id();
    spawn_text(commands, holder, std::move(text), size, colour);
    return holder;
}

void spawn_quote(eng::Commands& commands, eng::Entity card, std::string_view line, std::string_view who) {
    ui::Node row = flex(ui::FlexDirection::Row, 8.0f);
    row.align_items = ui::AlignItems::Baseline;
    const eng::Entity r = commands.spawn(row, eng::ChildOf{card}).id();
    spawn_wrapped(commands, r, fmt::format("\"{}\"", line), 12.0f, palette::kNearWhite, 760.0f);
    spawn_text(commands, r, fmt::format("- {}", who), 10.5f, palette::kFaint);
}

void spawn_island_card(eng::Commands& commands, eng::Entity row, const PageInputs& page, float percent) {
    const eng::Entity card = journal_page_spawn_card(commands, row, 300.0f);
    spawn_heading(commands, card, "THE ISLAND", false);
    ui::Node track;
    track.width = ui::Val::px(270.0f);
    track.height = ui::Val::px(10.0f);
    track.flex_shrink = 0.0f;
    const eng::Entity bar = commands
                                .spawn(track, ui::BorderRadius::all(ui::Val::px(5.0f)),
                                       ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.12f}}, eng::ChildOf{card})
                                .id();
    ui::Node fill;
    fill.width = ui::Val::percent(std::clamp(percent, 0.0f, 100.0f));
    fill.height = ui::Val::percent(100.0f);
    commands.spawn(fill, ui::BorderRadius::all(ui::Val::px(5.0f)), ui::BackgroundColor{kGreen}, eng::ChildOf{bar});
    spawn_wrapped(commands, card,
                  fmt::format("{:.1f}% explored. The fog on the map clears as you go (higher up, further).", percent),
                  12.0f, palette::kMuted, 272.0f);
    const std::uint64_t visited = page.discoveries ? page.discoveries->visited : 0;
    spawn_heading(commands, card, fmt::format("TOWNS {}/{}", std::popcount(visited), page.towns.size()), true);
    for (std::size_t i = 0; i < page.towns.size(); ++i) {
        const worldgen::Town& town = page.towns[i];
        const bool found = bit(visited, i);
        spawn_text(commands, card, town_line(town.name, town.culture, found), 12.0f,
                   found ? palette::kNearWhite : palette::kFaint);
    }
}

void spawn_secrets_card(eng::Commands& commands, eng::Entity row, const PageInputs& page) {
    const std::uint64_t found = page.discoveries ? page.discoveries->secrets : 0;
    const eng::Entity card = journal_page_spawn_card(commands, row, 520.0f);
    spawn_heading(commands, card, fmt::format("SECRETS {}/{}", std::popcount(found), secrets::kSiteCount), false);
    ui::Node wrap = flex(ui::FlexDirection::Row, 10.0f);
    wrap.flex_wrap = ui::FlexWrap::Wrap;
    wrap.row_gap = ui::Val::px(3.0f);
    wrap.align_items = ui::AlignItems::Start;
    const eng::Entity list = commands.spawn(wrap, eng::ChildOf{card}).id();
    for (std::size_t i = 0; i < secrets::SITES.size(); ++i) {
        ui::Node box;
        box.width = ui::Val::px(236.0f);
        const eng::Entity b = commands.spawn(box, eng::ChildOf{list}).id();
        if (bit(found, i)) {
            spawn_text(commands, b, fmt::format("+ {}", secrets::SITES[i].name), 12.0f, palette::kNearWhite);
        } else {
            spawn_text(commands, b, fmt::format("? {}", secrets::SITES[i].hint), 10.5f, palette::kFaint);
        }
    }
}

// YOUR RECORD, at the foot of the sightings.
void spawn_record(eng::Commands& commands, eng::Entity card, const economy::Stats& stats) {
    spawn_heading(commands, card, "YOUR RECORD", true);
    ui::Node wrap = flex(ui::FlexDirection::Row, 5.0f);
    wrap.flex_wrap = ui::FlexWrap::Wrap;
    wrap.row_gap = ui::Val::px(5.0f);
    wrap.align_items = ui::AlignItems::Start;
    const eng::Entity chips = commands.spawn(wrap, eng::ChildOf{card}).id();
    for (const auto& [label, value] : record_chips(stats)) spawn_info_row(commands, chips, label, value);
}

void spawn_sightings_card(eng::Commands& commands, eng::Entity row, const PageInputs& page,
                          const economy::Stats& stats) {
    const std::uint64_t seen = page.discoveries ? page.discoveries->sightings : 0;
    const eng::Entity card = journal_page_spawn_card(commands, row, 290.0f);
    spawn_heading(commands, card, fmt::format("SIGHTINGS {}/{}", std::popcount(seen & 0x1Fu), kSightings.size()),
                  false);
    for (std::size_t i = 0; i < kSightings.size(); ++i) {
        const bool met = bit(seen, i);
        spawn_text(commands, card, met ? fmt::format("+ {}", kSightings[i].name) : std::string("? ???"), 12.0f,
                   met ? palette::kNearWhite : palette::kFaint);
        ui::Node box;
        box.width = ui::Val::px(260.0f);
        const eng::Entity b = commands.spawn(box, eng::ChildOf{card}).id();
        spawn_text(commands, b, std::string(kSightings[i].where), 10.0f, palette::kFaint);
    }
    spawn_record(commands, card, stats);
}

void spawn_careers_card(eng::Commands& commands, eng::Entity row, const economy::Stats& stats) {
    const eng::Entity card = journal_page_spawn_card(commands, row, 300.0f);
    spawn_heading(commands, card, fmt::format("CAREERS ({} shifts)", stats.shifts), false);
    for (std::uint8_t j = 0; j < careers::kCareerCount; ++j) {
        const std::uint32_t calls = careers::job_counter(stats, j);
        spawn_text(commands, card, fmt::format("{}: {}", careers::CAREERS[j].name, careers::rank_title(j, stats)),
                   12.0f, calls > 0 ? palette::kNearWhite : palette::kFaint);
        spawn_wrapped(commands, card,
                      fmt::format("   {}  (at {})", career_journal_progress(calls), careers::CAREERS[j].workplace),
                      10.0f, palette::kFaint, 272.0f);
    }
}

void spawn_friends_card(eng::Commands& commands, eng::Entity row, const economy::Stats& stats) {
    const eng::Entity card = journal_page_spawn_card(commands, row, 520.0f);
    spawn_heading(commands, card, fmt::format("FRIENDS ({} favours done)", stats.favours), false);
    ui::Node wrap = flex(ui::FlexDirection::Row, 10.0f);
    wrap.flex_wrap = ui::FlexWrap::Wrap;
    wrap.row_gap = ui::Val::px(3.0f);
    wrap.align_items = ui::AlignItems::Start;
    const eng::Entity list = commands.spawn(wrap, eng::ChildOf{card}).id();
    const std::array<std::uint32_t, friends::kFriendCount> points{stats.friend0, stats.friend1, stats.friend2,
                                                                 stats.friend3, stats.friend4, stats.friend5,
                                                                 stats.friend6, stats.friend7, stats.friend8,
                                                                 stats.friend9};
    for (std::size_t i = 0; i < friends::kFriends.size(); ++i) {
        ui::Node box = flex(ui::FlexDirection::Column, 2.0f);
        box.width = ui::Val::px(236.0f);
        const eng::Entity b = commands.spawn(box, eng::ChildOf{list}).id();
        spawn_text(commands, b, fmt::format("{}  {}", friends::kFriends[i].name, hearts(points[i])), 12.0f,
                   points[i] >= 30 ? palette::kNearWhite : palette::kMuted);
        spawn_text(commands, b, std::string(kFriendHaunts[i]), 10.0f, palette::kFaint);
    }
}

void spawn_collections_card(eng::Commands& commands, eng::Entity row, const economy::Stats& stats) {
    const eng::Entity card = journal_page_spawn_card(commands, row, 290.0f);
    spawn_heading(commands, card, "COLLECTIONS", false);
    spawn_text(commands, card,
               fmt::format("Fish: {}/{} kinds ({} caught)", std::popcount(stats.fishspecies), pastimes::FISH.size(),
                           stats.fishcaught),
               12.0f, palette::kNearWhite);
    for (std::size_t i = 0; i < pastimes::FISH.size(); ++i) {
        if ((stats.fishspecies >> i) & 1u)
            spawn_text(commands, card, fmt::format("   + {}", pastimes::FISH[i].name), 10.0f, palette::kMuted);
    }
    spawn_text(commands, card, fmt::format("Dinosaur bones: {}/8", std::popcount(stats.fossils)), 12.0f,
               palette::kNearWhite);
    spawn_wrapped(commands, card,
                  fmt::format("Buried things dug up: {}/40{}", std::popcount(stats.dug),
                              stats.detector == 0 ? " (the Garage sells detectors)" : ""),
                  12.0f, palette::kNearWhite, 262.0f);
    spawn_text(commands, card,
               fmt::format("Homes: {}/3, furniture {}/{}", std::popcount(stats.homes), std::popcount(stats.furniture),
                           homes::FURNITURE.size()),
               12.0f, palette::kNearWhite);
    spawn_wrapped(commands, card,
                  fmt::format("Members-only places: {}/5 ({} times thrown out)", std::popcount(stats.venues),
                              stats.thrownout),
                  12.0f, palette::kNearWhite, 262.0f);
}

void spawn_overheard_card(eng::Commands& commands, eng::Entity panel, const PageInputs& page,
                          const economy::Stats& stats) {
    const eng::Entity card = journal_page_spawn_card(commands, panel, std::nullopt);
    spawn_heading(commands, card, overheard_heading(stats.overheard, stats.conversations), false);
    if (!page.overheard || page.overheard->lines.empty()) {
        spawn_text(commands, card,
                   "Nothing yet this time. Walk about town and listen: people say the most dorvel things.", 12.0f,
                   palette::kMuted);
        return;
    }
    // Newest first, as the log keeps them.
    for (const chatter::OverheardLine& l : page.overheard->lines) spawn_quote(commands, card, l.line, l.who);
}

void spawn_catchphrases_card(eng::Commands& commands, eng::Entity panel, const PageInputs& page,
                             const economy::Stats& stats) {
    const eng::Entity card = journal_page_spawn_card(commands, panel, std::nullopt);
    spawn_heading(commands, card,
                  fmt::format("CATCHPHRASES ({} of {})", stats.catchphrases.size(), page.catchphrase_lines.size()),
                  false);
    if (stats.catchphrases.empty()) {
        spawn_text(commands, card,
                   "Everybody has a running gag. Listen long enough and you'll hear it. Then again. Then again.", 12.0f,
                   palette::kMuted);
        return;
    }
    for (const std::uint32_t hash : stats.catchphrases) {
        const auto line = std::find_if(page.catchphrase_lines.begin(), page.catchphrase_lines.end(),
                                       [&](const chatter::Catchphrase& c) { return c.identity == hash; });
        if (line == page.catchphrase_lines.end()) continue;
        spawn_quote(commands, card, line->text, speaker_description(line->kind));
    }
}

}  // namespace

std::optional<std::string> chase_time(float secs) {
    if (!(secs > 0.0f)) return std::nullopt;
    // Clamped to 32 bits before truncating, so a silly long chase still reads as numbers.
    const auto whole = [](double x) {
        return static_cast<std::uint32_t>(std::clamp(x, 0.0, 4294967295.0));
    };
    return fmt::format("{}:{:02}", whole(double(secs) / 60.0), whole(std::fmod(double(secs), 60.0)));
}

std::string liked_text(float standing) {
    // The sign follows the rounded value, so -0.4 is "+0" rather than "-0".
    const std::string digits = fmt::format("{:.0f}", std::fabs(standing));
    return (standing < 0.0f && digits != "0" ? "-" : "+") + digits;
}

std::string journal_title(float fame, float standing) {
    const status::Title t = status::title_for(fame, standing);
    return std::string(t.article) + std::string(t.text);
}

std::vector<std::pair<std::string_view, std::string>> record_chips(const economy::Stats& s) {
    std::vector<std::pair<std::string_view, std::string>> out;
    out.emplace_back("Fights", fmt::format("{}W {}L", s.fights, s.fightslost));
    out.emplace_back("Escapes", fmt::format("{}", s.escapes));
    out.emplace_back("Busted", fmt::format("{}", s.busted));
    if (std::optional<std::string> chase = chase_time(s.longestchase)) out.emplace_back("Longest chase", *chase);
    const std::pair<std::string_view, std::uint32_t> rare[] = {
        {"Police cars wrecked", s.copswrecked}, {"Helicopters down", s.helisdowned},
        {"Live on NEWS 7", s.liveescapes},      {"Got away hidden", s.hiddenescapes},
        {"Quick changes", s.quickchanges},      {"Came quietly", s.surrenders},
        {"Donut breaks", s.donutbreaks},
    };
    for (const auto& [label, n] : rare)
        if (n != 0) out.emplace_back(label, fmt::format("{}", n));
    const std::pair<std::string_view, std::uint32_t> always[] = {
        {"Road rage", s.roadrage}, {"Fires out", s.firesout}, {"Stampedes", s.stampedes},
        {"Calls", s.calls},        {"Dares", s.dares},
    };
    for (const auto& [label, n] : always) out.emplace_back(label, fmt::format("{}", n));
    out.emplace_back("You're", journal_title(s.fame, s.standing));
    out.emplace_back("Known", fmt::format("{:.0f}%", s.fame));
    out.emplace_back("Liked", liked_text(s.standing));
    if (std::uint64_t(s.mended) + s.replanted + s.towed != 0)
        out.emplace_back("Mended after you",
                         fmt::format("{} holes, {} trees, {} wrecks", s.mended, s.replanted, s.towed));
    return out;
}

std::string career_journal_progress(std::uint32_t calls) {
    constexpr std::array<std::uint32_t, 5> kNext{4, 12, 28, 55, 100};
    const std::uint8_t rank = careers::rank_index(calls);
    if (rank >= 5) return fmt::format("{} calls. The top.", calls);
    return fmt::format("{} calls, {} to the next rank", calls, kNext[rank] - calls);
}

std::string hearts(std::uint32_t points) {
    const std::uint32_t h = std::min<std::uint32_t>(points / 30, 5);
    return std::string(h, '*') + std::string(5 - h, '.');
}

float explored_percent(std::uint64_t explored, std::uint64_t land) {
    if (land == 0) return 0.0f;
    return static_cast<float>(explored) / static_cast<float>(land) * 100.0f;
}

std::string town_line(std::string_view name, std::uint8_t culture, bool found) {
    const std::string_view label = culture < kCultures.size() ? kCultures[culture] : std::string_view();
    if (found) return label.empty() ? fmt::format("+ {}", name) : fmt::format("+ {}  ({})", name, label);
    return label.empty() ? std::string("? ???") : fmt::format("? ???  (a {})", label);
}

std::string overheard_heading(std::uint32_t lines, std::uint32_t conversations) {
    return fmt::format("OVERHEARD ({} line{}, {} conversation{})", lines, lines == 1 ? "" : "s", conversations,
                       conversations == 1 ? "" : "s");
}

std::string_view speaker_description(std::uint8_t kind) {
    return kind < kSpeakers.size() ? kSpeakers[kind] : std::string_view();
}

void build_journal_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    static const economy::Stats kNone{};
    const economy::Stats& stats = page.stats ? *page.stats : kNone;
    const float percent =
        page.discoveries ? explored_percent(page.discoveries->revealed_land_cells, page.discoveries->land_cells) : 0.0f;
    const std::uint64_t secrets_found = page.discoveries ? page.discoveries->secrets : 0;

    ui::Node node = flex(ui::FlexDirection::Column, 10.0f);
    node.width = ui::Val::px(1180.0f);
    node.max_height = ui::Val::vh(80.0f);
    node.padding = ui::UiRect::all(ui::Val::px(22.0f));
    const eng::Entity panel = spawn_page_panel(commands, column, node, 26.0f, 3, page);

    ui::Node head = centred_flex(ui::FlexDirection::Row, 14.0f);
    head.flex_shrink = 0.0f;
    const eng::Entity top = commands.spawn(head, eng::ChildOf{panel}).id();
    spawn_text(commands, top, "ISLAND JOURNAL", 32.0f, palette::kGold);
    journal_page_spawn_badge(commands, top, fmt::format("{:.1f}% explored", percent), kGreen);
    journal_page_spawn_badge(commands, top, fmt::format("{}/{} secrets", std::popcount(secrets_found), secrets::kSiteCount),
                kPurple);
    const eng::Entity eyes = commands.spawn(centred_flex(ui::FlexDirection::Row, 1.76f), eng::ChildOf{top}).id();
    spawn_icon_tile(commands, eyes, 22.0f);
    spawn_text(commands, panel,
               "Everything you've found on this island. Every ??? is still out there somewhere. (Ask around: people "
               "talk.)",
               12.0f, palette::kMuted);

    ui::Node cards = flex(ui::FlexDirection::Row, 14.0f);
    cards.align_items = ui::AlignItems::Start;
    cards.flex_shrink = 0.0f;
    const eng::Entity first = commands.spawn(cards, eng::ChildOf{panel}).id();
    spawn_island_card(commands, first, page, percent);
    spawn_secrets_card(commands, first, page);
    spawn_sightings_card(commands, first, page, stats);
    const eng::Entity second = commands.spawn(cards, eng::ChildOf{panel}).id();
    spawn_careers_card(commands, second, stats);
    spawn_friends_card(commands, second, stats);
    spawn_collections_card(commands, second, stats);
    build_records_page(commands, journal_page_spawn_card(commands, panel, std::nullopt, 6.0f), stats, page.profile, page.now);
    spawn_overheard_card(commands, panel, page, stats);
    spawn_catchphrases_card(commands, panel, page, stats);

    ui::Node foot;
    foot.justify_content = ui::JustifyContent::Center;
    foot.flex_shrink = 0.0f;
    const eng::Entity back = commands.spawn(foot, eng::ChildOf{panel}).id();
    spawn_button(commands, back, "BACK (ESC)", pack({K::Back}), true, 200.0f);
}

}  // namespace menu
