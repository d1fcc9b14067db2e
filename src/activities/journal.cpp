#include "activities/journal.h"

#include <array>
#include <bit>
#include <string_view>

#include <fmt/format.h>

#include "activities/board.h"
#include "activities/helpers.h"
#include "passport/passport.h"
#include "records/records.h"

namespace activities {
namespace {

using economy::Stats;

constexpr glm::vec4 kSky{0.38f, 0.82f, 1.0f, 1.0f};
constexpr glm::vec4 kPink{1.0f, 0.42f, 0.7f, 1.0f};
constexpr glm::vec4 kMint{0.32f, 0.93f, 0.64f, 1.0f};
constexpr glm::vec4 kCoral{1.0f, 0.4f, 0.32f, 1.0f};
constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
constexpr std::uint32_t kPadCount = 8;
constexpr glm::vec3 kGolfTee{-10.5f, 0.14f, -3.7f};

struct JournalRow {
    std::string_view title;
    std::string_view help;
    glm::vec4 colour;
};

constexpr std::array<JournalRow, kJournalRowCount> kRows{{
    {"THE ISLAND PASSPORT",
     "Sixteen stamps, one for each of the island's attractions (in the Journal, J). Fill the card for $2,000.",
     kLavender},
    {"THE HELICOPTER",
     "Kestrove Air's helicopter waits by the runway. Eight landing pads round the island, and a hook underneath for "
     "cars (and cows).",
     kSky},
    {"THE DORVELPHONE",
     "Q, anywhere on foot: your phone. Cowtris, Cow Invaders, Gnome Whack, and Cow Conga, which only the phone has. "
     "Free. (It doesn't pay out: it's a phone.) A/D picks the game.",
     kPink},
    {"THE CONGA",
     "On foot, press H and dance: anybody near the end of the line joins it, cows too. Walk, and they follow. Ten is "
     "a proper conga.",
     kPink},
    {"BESSIE",
     "A cow who lives in your phone (Q, then A/D along to BESSIE). Dinner and a pat once a day makes a good day, and "
     "good days grow her.",
     kMint},
    {"TODAY'S MOODLE",
     "A word a day, on your phone (Q, then A/D along to MOODLE). Five letters, six goes. Some days the word is Dutch, "
     "or Papiamentu.",
     kMint},
    {"THE ARCADE", "Cow Invaders, Gnome Whack, the claw machine (it wins real hats) and Cowtris. In the big towns.",
     kMint},
    {"MINI GOLF", "Six holes on the edge of town: a windmill, a cardboard cow, a ramp. Par is a suggestion.", kSky},
    {"THE ZOREREDUDA", "A roller coaster: a 22 metre lift, a drop, a loop-the-loop. $10 a ride, no hats returned.",
     kCoral},
    {"THE FAIR",
     "The High Striker and the Duck Gallery, by the Wheel of Mild Fun. Plush toys for the strong and the steady.",
     kCoral},
    {"THE COW-ROUSEL", "A merry-go-round of cows by the fair. Grab the brass ring as you go round.", kPink},
    {"TRAMPOLINES", "Five of them on the City's edge, free. Hold Space as you land to go higher; Q in the air to flip.",
     kGold},
    {"THE SLAKKENRACE",
     "The Grand Snail Derby in the Dutch village: aim at a snail's post, G, $5. Poko Poko has a plan.", kMint},
    {"THE VOLKSTUIN",
     "Six beds on the big town's edge: mystery seeds, water, wait, harvest. Sometimes it comes up GIANT.", kMint},
    {"THE TELESCOPE", "In the City's park. At night, look through it: the island has its own constellations.",
     kLavender},
    {"KITES", "A stall by the park sells kites. K lets it out, the wind does the rest, Space loops it.", kSky},
    {"PARAGLIDING", "Hire a paraglider up on the hill and step off. Thermals go up. Everything else goes down.", kSky},
    {"HIDE AND SEEK", "The City's kids play in the park. They're very good at it. You count, they hide.", kPink},
    {"MESSAGE IN A BOTTLE",
     "Bottles wash up on the beaches. Some have a pirate's clue in them, and the clue leads to a chest.", kGold},
    {"MADAME DORVELA",
     "A fortune teller's tent by the fair. $3 and she sees your future. Then you've got eight minutes to make it "
     "come true.",
     kLavender},
    {"DUNK THE MAYOR",
     "A dunk tank by the fair, the Mayor on the plank in a top hat. Three balls for $2: hit the bullseye.", kSky},
    {"HET RAD", "A big prize wheel in the City's park: one free spin a day. Dollars, a plush toy, a cow, the jackpot.",
     kGold},
    {"ISLAND RECORDS",
     "The island's best at everything, on a board in the City's park: Captain Kees on the Zorereduda, Oma Truus at "
     "the ducks, Kevin (age 11) on the trampolines. Beat one: $50.",
     kGold},
    {"SANDCASTLES", "G on any sand. Keep pressing. On a beach the sea comes for it; in the desert, nothing ever does.",
     kGold},
    {"ZERORIVAZI",
     "P takes a photo and posts it. Cows, landmarks, sunsets, giant vegetables: the islanders like what they like. "
     "There's a theme every day.",
     kPink},
    {"STORMS",
     "Now and then a thunderstorm rolls in. After it, look for the rainbow: there's a pot of gold at the end of it. "
     "Actually.",
     kLavender},
}};

std::optional<RowPlace> site(const std::optional<glm::vec3>& at, std::string_view name) {
    if (!at) return std::nullopt;
    return RowPlace{*at, name};
}

std::optional<RowPlace> nearest_of(std::span<const glm::vec3> points, std::string_view name, glm::vec3 origin) {
    const glm::vec3* best = nullptr;
    float best_d = 0.0f;
    for (const glm::vec3& p : points) {
        const float d = glm::distance(p, origin);
        if (!best || d < best_d) best = &p, best_d = d;
    }
    if (!best) return std::nullopt;
    return RowPlace{*best, name};
}

std::optional<RowPlace> helicopter_place(const JournalViews& v, const Stats& s, glm::vec3 origin) {
    if (s.heli_flights != 0) {
        std::optional<RowPlace> best;
        float best_d = 0.0f;
        for (const Helipad& pad : v.pads) {
            if (pad.number < 32 && ((s.heli_pads >> pad.number) & 1u)) continue;
            const float d = glm::distance(pad.position, origin);
            if (!best || d < best_d)
                best = RowPlace{pad.position, BoardText::format("landing pad {}", pad.number + 1)}, best_d = d;
        }
        if (best) return best;
    }
    return site(v.helicopter, "the helicopter");
}

std::optional<RowPlace> bottle_place(const JournalViews& v, glm::vec3 origin) {
    if (!v.treasure) return std::nullopt;
    if (auto bottle = nearest_of(v.treasure->bottles, "a bottle", origin)) return bottle;
    if (v.treasure->map_chest) return RowPlace{*v.treasure->map_chest, "the X on your treasure map"};
    return nearest_of(v.treasure->beaches, "a beach (bottles wash up here)", origin);
}

}  // namespace

std::optional<BoardTarget> nearest_place(std::span<const BoardTarget> candidates, glm::vec3 origin) {
    const BoardTarget* best = nullptr;
    float best_d = 0.0f;
    for (const BoardTarget& c : candidates) {
        const float d = glm::distance(c.position, origin);
        if (!best || d < best_d) best = &c, best_d = d;
    }
    if (!best) return std::nullopt;
    return *best;
}

std::string count_or_not_yet(std::uint32_t count) { return count == 0 ? "not yet" : std::to_string(count); }

BoardText pet_line(const Stats& s, std::uint64_t minutes) {
    if (s.pet_born == 0) return "waiting to meet you";
    // Whole minutes first, so that 21 hours is exactly 30 and not a hair under.
    const auto since = [&](std::uint32_t stamp) { return minutes > stamp ? minutes - stamp : 0; };
    const float hunger = std::max(0.0f, 100.0f - float(since(s.pet_fed)) / 18.0f);
    const float fondness = std::max(0.0f, 100.0f - float(since(s.pet_patted)) / 12.0f);
    std::string_view mood = "doing fine";
    if (hunger < 30.0f)
        mood = "hungry!";
    else if (fondness < 30.0f)
        mood = "would like a pat";
    else if (minutes / 1440 == s.pet_day)
        mood = "had a good day";
    const std::uint32_t days = s.pet_days;
    const std::string_view size = days <= 2 ? "CALF" : days <= 9 ? "COW" : days <= 29 ? "BIG COW" : "LEGENDARY COW";
    return BoardText::format("{} ({} good day{}, a {})", mood, days, days == 1 ? "" : "s", size);
}

void mark_journal_screens(std::span<BoardEntry> rows) {
    for (BoardEntry& row : rows)
        if (row.title == "ISLAND RECORDS" || row.title == "THE ISLAND PASSPORT") row.screen = kJournalScreen;
}

std::vector<BoardEntry> journal_rows(glm::vec3 origin, const JournalViews& v, const Stats& s, std::uint64_t today,
                                     std::uint64_t minutes) {
    std::vector<BoardEntry> rows;
    write_journal_rows(rows, origin, v, s, today, minutes);
    return rows;
}

void write_journal_rows(std::vector<BoardEntry>& rows, glm::vec3 origin, const JournalViews& v, const Stats& s,
                        std::uint64_t today, std::uint64_t minutes) {
    std::array<RowStatus, kJournalRowCount> st;
    st[0].line = BoardText::format("{}/{} stamped", std::popcount(passport::stamps_earned(s)), passport::kStampCount);
    st[1] = {BoardText::format("{} flights, {}/{} pads", s.heli_flights, std::popcount(s.heli_pads), kPadCount),
             helicopter_place(v, s, origin)};
    st[2].line = BoardText::format("longest conga line {} cows", s.conga_line);
    st[3].line = BoardText::format("longest line {}", s.conga_crowd);
    st[4].line = pet_line(s, minutes);
    st[5].line = s.moodle_day == today ? BoardText::format("done for today (streak {})", s.moodle_streak)
                                       : BoardText("today's word is waiting");
    st[6] = {BoardText::format("{} games, {} plush things", s.arcade_plays, s.plushies),
             nearest_of(v.arcades, "the arcade", origin)};
    st[7].line = s.golf_best == 0 ? BoardText("not played yet")
                                  : BoardText::format("best round {}, {} hole(s) in one", s.golf_best, s.golf_aces);
    if (v.golf) st[7].target = RowPlace{v.golf->position + v.golf->rotation * kGolfTee, "mini golf"};
    st[8] = {s.coaster_rides == 0 ? BoardText("not ridden yet")
                                  : BoardText::format("{} rides, top speed {} km/h", s.coaster_rides, s.coaster_kmh),
             site(v.coaster, "the Zorereduda")};
    st[9] = {
        BoardText::format("bell rung {}, best ducks {}", count_or_not_yet(s.striker_bells), count_or_not_yet(s.gallery_best)),
        site(v.fair, "the fair")};
    st[10] = {BoardText::format("{} rides, {} brass rings", s.carousel_rides, s.brass_rings),
              site(v.cowrousel, "the Cow-rousel")};
    st[11] = {s.tramp_bounces == 0
                  ? BoardText("not bounced yet")
                  : BoardText::format("highest {} m, best {} flip(s)", s.tramp_best_height, s.tramp_best_flips),
              site(v.trampolines, "the trampolines")};
    st[12] = {BoardText::format("{} bets, {} winners backed", s.snail_bets, s.snail_wins), site(v.derby, "the Slakkenrace")};
    st[13] = {BoardText::format("{} harvested, {}/6 crops grown", s.garden_harvests, std::popcount(s.garden_kinds)),
              site(v.garden, "the volkstuin")};
    st[14] = {BoardText::format("{}/8 constellations", std::popcount(s.constellations)), site(v.telescope, "the telescope")};
    st[15] = {BoardText::format("{} flights, {} tricks", s.kite_flights, s.kite_tricks), site(v.kites, "the kite stall")};
    st[16] = {BoardText::format("{} glides, best {} m", s.glides, s.glide_best), site(v.glider, "the paraglider stand")};
    st[17] = {BoardText::format("{} games, {} won", s.hide_games, s.hide_wins), site(v.hideseek, "hide and seek")};
    st[18] = {BoardText::format("{} bottles, {} chests", s.bottles, s.chests), bottle_place(v, origin)};
    st[19] = {BoardText::format("{} prophecies fulfilled", s.fortunes_true), site(v.fortune, "Madame Dorvela")};
    st[20] = {BoardText::format("{} dunks", s.dunks), site(v.dunk, "the dunk tank")};
    st[21] = {
        s.wheel_day == today ? BoardText("spun today: come back tomorrow") : BoardText("today's spin is waiting"),
        site(v.wheel, "Het Rad")};
    st[22].line = BoardText::format("{}/{} yours", records::records_held(s), records::kRecordCount);
    st[23].line = BoardText::format("{} built, {} lost to the sea", s.sandcastles, s.sandcastles_lost);
    st[24].line = BoardText::format("{} followers, {} posts", s.followers, s.dg_posts);
    st[25].line = BoardText::format("{} storms, {} pots of gold", s.storms, s.pots_of_gold);

    rows.resize(kJournalRowCount);
    for (std::size_t i = 0; i < kJournalRowCount; ++i) {
        BoardEntry& e = rows[i];
        keep_status(e, st[i].line, st[i].target);
        e.title = kRows[i].title;
        e.help = kRows[i].help;
        e.colour = kRows[i].colour;
        e.screen = BoardEntry::kNoScreen;
    }
    mark_journal_screens(rows);
}

}  // namespace activities
