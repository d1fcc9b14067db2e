#include "menu/records_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <span>

#include "daily/daily.h"
#include "engine/ui.h"
#include "menu/rebuild.h"
#include "menu_widgets/menu_widgets.h"
#include "passport/passport.h"
#include "records/records.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using economy::Stats;

constexpr glm::vec4 kRecordsPageGreen = palette::kMint;
constexpr glm::vec4 kRecordsPagePurple = palette::kViolet;
constexpr glm::vec4 kBlue = palette::kSky;
constexpr glm::vec4 kRed = palette::kCoral;

template <auto Member>
std::uint32_t field(const Stats& s) {
    return s.*Member;
}

// How a chip reads its counter.
enum class Shows : std::uint8_t {
    Count,    // the counter between `before` and `after`, "-" at 0
    Bits,     // set bits of the counter over `of`, even at 0
    Wheel,    // whether today's free spin is gone
    Held,     // island records held, of all of them
    Closest,  // the record to go for next
    Pay,      // what each record pays
};

struct ChipDef {
    std::string_view label;
    std::uint32_t (*value)(const Stats&) = nullptr;
    std::string_view before{};
    std::string_view after{};
    Shows shows = Shows::Count;
    std::uint32_t of = 0;
};

struct RowDef {
    std::string_view heading;
    glm::vec4 colour;
    std::span<const ChipDef> chips;
};

constexpr ChipDef kArcade[] = {
    {"Cow Invaders best", &field<&Stats::invaders_best>}, {"Gnome Whack best", &field<&Stats::whack_best>},
    {"Cowtris best", &field<&Stats::cowtris_best>},       {"Cow Conga best", &field<&Stats::conga_best>},
    {"Moodles solved", &field<&Stats::moodle_wins>},      {"Bessie's good days", &field<&Stats::pet_days>},
    {"Claw prizes", &field<&Stats::claw_wins>},           {"Plush things", &field<&Stats::plushies>},
    {"Games", &field<&Stats::arcade_plays>},
};
constexpr ChipDef kGolf[] = {
    {"Best round", &field<&Stats::golf_best>, "", " (par 16)"},
    {"Holes in one", &field<&Stats::golf_aces>},
    {"Rounds", &field<&Stats::golf_rounds>},
};
constexpr ChipDef kPhotos[] = {
    {"Followers", &field<&Stats::followers>},
    {"Best post", &field<&Stats::dg_best>, "", " likes"},
    {"Posts", &field<&Stats::dg_posts>},
};
constexpr ChipDef kTreasure[] = {{"Bottles read", &field<&Stats::bottles>}, {"Chests dug up", &field<&Stats::chests>}};
constexpr ChipDef kConga[] = {{"Longest line", &field<&Stats::conga_crowd>}, {"Congas started", &field<&Stats::congas>}};
constexpr ChipDef kWeather[] = {
    {"Storms", &field<&Stats::storms>},
    {"Close calls", &field<&Stats::near_strikes>},
    {"Pots of gold", &field<&Stats::pots_of_gold>},
};
constexpr ChipDef kHide[] = {
    {"Kids found", &field<&Stats::kids_found>},
    {"Found them all", &field<&Stats::hide_wins>},
    {"Under 45 s", &field<&Stats::hide_quick>},
};
constexpr ChipDef kWheel[] = {
    {"Today", nullptr, "", "", Shows::Wheel},
    {"Spins", &field<&Stats::wheel_spins>},
    {"Jackpots", &field<&Stats::wheel_jackpots>},
};
constexpr ChipDef kRecords[] = {
    {"Yours", nullptr, "", "", Shows::Held},
    {"Closest", nullptr, "", "", Shows::Closest},
    {"Each", nullptr, "", "", Shows::Pay},
};
constexpr ChipDef kDunk[] = {{"Dunks", &field<&Stats::dunks>}, {"Balls thrown", &field<&Stats::dunk_throws>}};
constexpr ChipDef kFortunes[] = {{"Came true", &field<&Stats::fortunes_true>},
                                 {"Didn't", &field<&Stats::fortunes_false>}};
constexpr ChipDef kSnails[] = {
    {"Bets", &field<&Stats::snail_bets>},
    {"Winners backed", &field<&Stats::snail_wins>},
    {"Best payout", &field<&Stats::snail_best>, "$"},
};
constexpr ChipDef kTrampolines[] = {
    {"Highest", &field<&Stats::tramp_best_height>, "", " m"},
    {"Most flips in one", &field<&Stats::tramp_best_flips>},
    {"Flips", &field<&Stats::tramp_flips>},
};
constexpr ChipDef kCarousel[] = {
    {"Rides", &field<&Stats::carousel_rides>},
    {"Rings", &field<&Stats::carousel_rings>},
    {"Brass rings", &field<&Stats::brass_rings>},
};
constexpr ChipDef kGarden[] = {
    {"Harvested", &field<&Stats::garden_harvests>},
    {"Giant ones", &field<&Stats::garden_giants>},
    {"Crops grown", &field<&Stats::garden_kinds>, "", "", Shows::Bits, 6},
};
constexpr ChipDef kSand[] = {{"Built", &field<&Stats::sandcastles>},
                             {"Taken by the sea", &field<&Stats::sandcastles_lost>}};
constexpr ChipDef kSky[] = {{"Constellations", &field<&Stats::constellations>, "", "", Shows::Bits, 8}};
constexpr ChipDef kFair[] = {
    {"Striker best", &field<&Stats::striker_best>, "", "%"},
    {"Bells", &field<&Stats::striker_bells>},
    {"Most ducks", &field<&Stats::gallery_best>},
};
constexpr ChipDef kCoaster[] = {{"Rides", &field<&Stats::coaster_rides>},
                                {"Top speed", &field<&Stats::coaster_kmh>, "", " km/h"}};
constexpr ChipDef kKites[] = {
    {"Flights", &field<&Stats::kite_flights>},
    {"Highest", &field<&Stats::kite_best>, "", " m"},
    {"Loops", &field<&Stats::kite_tricks>},
};
constexpr ChipDef kGliding[] = {
    {"Flights", &field<&Stats::glides>},
    {"Longest", &field<&Stats::glide_best>, "", " m"},
    {"In all", &field<&Stats::glide_m>, "", " m"},
};

const std::array<RowDef, 21> kPastimes{{
    {"ARCADE (the big towns)", kRecordsPageGreen, kArcade},
    {"MINI GOLF (edge of town)", kBlue, kGolf},
    {"ZERORIVAZI (P)", palette::kPink, kPhotos},
    {"TREASURE (bottles on the beaches)", palette::kGold, kTreasure},
    {"THE CONGA (H, on foot)", palette::kPink, kConga},
    {"WEATHER", kRecordsPagePurple, kWeather},
    {"HIDE AND SEEK (by the park)", kRed, kHide},
    {"HET RAD (the City's park, a free spin a day)", palette::kGold, kWheel},
    {"ISLAND RECORDS (the board in the City's park)", palette::kGold, kRecords},
    {"DUNK THE MAYOR (by the fair)", kBlue, kDunk},
    {"MADAME DORVELA (by the fair)", kRecordsPagePurple, kFortunes},
    {"THE SLAKKENRACE (the Dutch village)", kRecordsPageGreen, kSnails},
    {"TRAMPOLINES (the City's edge)", palette::kGold, kTrampolines},
    {"THE COW-ROUSEL (by the fair)", palette::kPink, kCarousel},
    {"THE VOLKSTUIN (the big town's edge)", kRecordsPageGreen, kGarden},
    {"SANDCASTLES (any sand, G)", palette::kGold, kSand},
    {"THE NIGHT SKY (the telescope in the park)", kBlue, kSky},
    {"THE FAIR (by the Wheel of Mild Fun)", palette::kGold, kFair},
    {"THE ZOREREDUDA (roller coaster)", kRed, kCoaster},
    {"KITES (the stall by the park)", kRecordsPageGreen, kKites},
    {"PARAGLIDING (Mount Unnecessary)", kBlue, kGliding},
}};

std::string chip_value(const ChipDef& chip, const Stats& stats, std::uint64_t today) {
    switch (chip.shows) {
        case Shows::Count: {
            const std::uint32_t n = chip.value(stats);
            return n == 0 ? std::string("-") : fmt::format("{}{}{}", chip.before, n, chip.after);
        }
        case Shows::Bits: return fmt::format("{}/{}", std::popcount(chip.value(stats)), chip.of);
        case Shows::Wheel: return std::uint64_t(stats.wheel_day) == today ? "spun" : "ready!";
        case Shows::Held: return fmt::format("{}/{}", records::records_held(stats), records::kRecordCount);
        case Shows::Closest: return records::next_record_line(stats);
        case Shows::Pay: return fmt::format("${}", records::kRecordPay);
    }
    return {};
}

std::uint64_t day_of(std::uint64_t unix_seconds) {
    return daily::day_number_at(
        static_cast<std::int64_t>(std::min<std::uint64_t>(unix_seconds, std::numeric_limits<std::int64_t>::max())));
}

eng::Entity wrapping(eng::Commands& commands, eng::Entity parent, float gap, float line_gap,
                     ui::AlignItems align = ui::AlignItems::Stretch) {
    ui::Node wrap = flex(ui::FlexDirection::Row, gap);
    wrap.align_items = align;
    wrap.flex_wrap = ui::FlexWrap::Wrap;
    wrap.row_gap = ui::Val::px(line_gap);
    wrap.flex_shrink = 0.0f;
    return commands.spawn(wrap, eng::ChildOf{parent}).id();
}

void spawn_passport(eng::Commands& commands, eng::Entity card, const Stats& stats) {
    const std::uint16_t stamped = passport::stamps_earned(stats);
    spawn_text(commands, card, fmt::format("ISLAND PASSPORT {}/{}", std::popcount(stamped), passport::kStampCount),
               15.0f, kRecordsPagePurple);
    const eng::Entity stamps = wrapping(commands, card, 6.0f, 6.0f);
    for (std::size_t i = 0; i < passport::kStampCount; ++i) {
        const bool on = ((stamped >> i) & 1u) != 0;
        ui::Node box = flex(ui::FlexDirection::Column, 0.0f);
        box.width = ui::Val::px(176.0f);
        box.padding = ui::UiRect{ui::Val::px(8.0f), ui::Val::px(8.0f), ui::Val::px(5.0f), ui::Val::px(5.0f)};
        box.border = ui::UiRect::all(ui::Val::px(2.0f));
        const glm::vec4 edge = on ? kRecordsPagePurple : glm::vec4(1.0f, 1.0f, 1.0f, 0.12f);
        const eng::Entity b =
            commands
                .spawn(box, ui::BorderRadius::all(ui::Val::px(10.0f)),
                       ui::BackgroundColor{on ? glm::vec4(glm::vec3(kRecordsPagePurple), 0.32f) : glm::vec4(1.0f, 1.0f, 1.0f, 0.03f)},
                       ui::BorderColor::all(edge), eng::ChildOf{stamps})
                .id();
        const passport::PassportStampDef& stamp = passport::kStamps[i];
        spawn_text(commands, b, on ? fmt::format("+ {}", stamp.name) : std::string(stamp.name), 11.0f,
                   on ? palette::kNearWhite : palette::kFaint);
        spawn_text(commands, b, std::string(stamp.where), 9.5f, palette::kFaint);
    }
}

void spawn_profile(eng::Commands& commands, eng::Entity card, const Stats& stats,
                   const zerorivazi::Profile* profile, std::uint64_t now) {
    const eng::Entity head = commands.spawn(centred_flex(ui::FlexDirection::Row, 12.0f), eng::ChildOf{card}).id();
    spawn_text(commands, head, fmt::format("MY ZERORIVAZI ({} followers)", stats.followers), 15.0f, palette::kPink);
    spawn_text(commands, head, fmt::format("today's theme: {} (x3 likes)", theme_of_the_day(now)), 12.0f,
               palette::kGold);
    const bool none = !profile || profile->posts.empty();
    if (none) {
        spawn_text(commands, card, "No posts yet. Press P to take a photo: it's posted, and the island has opinions.",
                   12.0f, palette::kMuted);
    }
    const eng::Entity posts = wrapping(commands, card, 8.0f, 8.0f);
    if (none) return;
    for (const zerorivazi::ProfilePost& post : profile->posts) {
        ui::Node column = flex(ui::FlexDirection::Column, 2.0f);
        column.width = ui::Val::px(176.0f);
        const eng::Entity c = commands.spawn(column, eng::ChildOf{posts}).id();
        ui::Node picture;
        picture.width = ui::Val::px(176.0f);
        picture.height = ui::Val::px(99.0f);
        const ui::BorderRadius corners = ui::BorderRadius::all(ui::Val::px(8.0f));
        if (post.picture) {
            commands.spawn(picture, corners, ui::ImageNode{post.picture->id(), glm::vec4(1.0f)}, eng::ChildOf{c});
        } else {
            commands.spawn(picture, corners, ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.06f}}, eng::ChildOf{c});
        }
        spawn_text(commands, c, fmt::format("{} likes", post.likes), 11.0f, palette::kPink);
        spawn_text(commands, c, post.caption, 9.5f, palette::kFaint);
    }
}

void spawn_pastimes(eng::Commands& commands, eng::Entity card, const Stats& stats, std::uint64_t now) {
    spawn_text(commands, card, "FUN AND GAMES", 15.0f, palette::kGold);
    for (const PastimeRow& row : pastime_rows(stats, day_of(now))) {
        const eng::Entity line = wrapping(commands, card, 6.0f, 5.0f, ui::AlignItems::Center);
        ui::Node box;
        box.width = ui::Val::px(250.0f);
        const eng::Entity h = commands.spawn(box, eng::ChildOf{line}).id();
        spawn_text(commands, h, std::string(row.heading), 12.0f, row.colour);
        for (const PastimeChip& chip : row.chips) spawn_info_row(commands, line, chip.label, chip.value);
    }
}

}  // namespace

std::vector<PastimeRow> pastime_rows(const Stats& stats, std::uint64_t today) {
    std::vector<PastimeRow> rows;
    rows.reserve(kPastimes.size());
    for (const RowDef& def : kPastimes) {
        PastimeRow row{def.heading, def.colour, {}};
        for (const ChipDef& chip : def.chips) row.chips.push_back({chip.label, chip_value(chip, stats, today)});
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string_view theme_of_the_day(std::uint64_t unix_seconds) {
    return zerorivazi::THEMES[zerorivazi::theme_of_day(day_of(unix_seconds))].description;
}

void build_records_page(eng::Commands& commands, eng::Entity card, const Stats& stats,
                        const zerorivazi::Profile* profile, std::uint64_t now) {
    spawn_passport(commands, card, stats);
    spawn_profile(commands, card, stats, profile, now);
    spawn_pastimes(commands, card, stats, now);
}

}  // namespace menu
