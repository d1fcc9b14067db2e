// The morning edition: counters that rose since the last one become scored headlines.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "newspaper/newspaper.h"

namespace newspaper {
namespace {

using economy::Stats;

// What a row's template is filled with, in order.
enum class Fill : std::uint8_t { N, SubjectN, SubjectKm, NPlural, None, Subject, Times, NPluralSubject };

struct Row {
    std::string_view text;
    Fill fill;
    std::uint64_t (*read)(const Stats&);
    float factor;
    bool divide;
    std::string_view subject = {};
};

#define COUNTER(name) [](const Stats& s) -> std::uint64_t { return s.name; }
constexpr std::size_t kDistanceRow = 6;

const Row kRows[kHeadlineRows] = {
    {"{} COWS LAUNCHED. FARMERS: 'WE'VE STOPPED ASKING'", Fill::N, COUNTER(cows), 0.25f, false},
    {"{} TREES FELLED. FOREST FILES COMPLAINT", Fill::N, COUNTER(trees), 15.0f, true},
    {"{} CRASHES. INSURANCE COMPANY FLEES ISLAND", Fill::N, COUNTER(crashes), 0.125f, false},
    {"{} EXPLOSIONS. FIRE BRIGADE: 'IS THAT ALLOWED?'", Fill::N, COUNTER(explosions), 3.0f, true},
    {"{} BLOCKS OF BUILDING DEMOLISHED. ARCHITECTS WEEP", Fill::N, COUNTER(voxels), 250.0f, true},
    {"{} DOES {} FLIPS. PHYSICS 'DISAPPOINTED'", Fill::SubjectN, COUNTER(flips), 3.0f, true, "LOCAL DRIVER"},
    {"{} DROVE {:.0f} KM. FOR NO REASON AT ALL", Fill::SubjectKm, [](const Stats&) -> std::uint64_t { return 0; },
     6.0f, true, "SOMEONE"},
    {"HUMAN CANNONBALL SIGHTED {} TIME{}. BIRDS CONFUSED", Fill::NPlural, COUNTER(personal_records.cannon_shots),
     1.0f, false},
    {"{} VILLAIN{} BONKED. CRIME DOWN, BONKING UP", Fill::NPlural, COUNTER(personal_records.bounties), 1.0f, false},
    {"{} VEHICLES DRIVEN INTO THE SEA. SEA 'FINE WITH IT'", Fill::N, COUNTER(splashes), 0.5f, false},
    {"{} DELIVERIES MADE. MOSTLY INTACT", Fill::N, COUNTER(deliveries), 3.0f, true},
    {"{} THINGS BUILT. PLANNING PERMISSION: NONE", Fill::N, COUNTER(placed), 10.0f, true},
    {"{} CAR{} CHANGED COLOUR AT A GAS STATION. POLICE: 'IT WAS RED. OR WAS IT?'", Fill::NPlural, COUNTER(sprays),
     1.5f, false},
    {"{} NEAR MISSES ON THE ROADS. DRIVERS 'COULD COUNT THE HAIRS ON THEIR ARM'", Fill::N, COUNTER(nearmisses), 5.0f,
     true},
    {"{} POLICE CAR{} WRITTEN OFF. CHIEF ORDERS MORE CARS, AND A NAP", Fill::NPlural, COUNTER(copswrecked), 1.0f,
     false},
    {"POLICE HELICOPTER BROUGHT DOWN. PILOT: 'I HAD PLANS FOR THAT HELICOPTER'", Fill::None, COUNTER(helisdowned),
     3.0f, false},
    {"GETAWAY ON LIVE TV: {} LOSES THE POLICE IN FRONT OF THE WHOLE ISLAND. VIEWERS SPILL TEA", Fill::Subject,
     COUNTER(liveescapes), 2.5f, false, "MYSTERY DRIVER"},
    {"POLICE CAR STOPS FOR A DONUT MID-CHASE. CHIEF: 'IT WAS A VERY BIG DONUT'", Fill::None, COUNTER(donutbreaks),
     1.5f, false},
    {"{} PUMPKINS SMASHED OVERNIGHT. PORCHES IN MOURNING. SOUP FOR EVERYONE", Fill::N, COUNTER(pumpkins), 3.0f, true},
    {"{} HANDS OUT {} TREATS. DENTISTS FILE JOINT STATEMENT", Fill::SubjectN, COUNTER(treats), 0.5f, false,
     "A KIND STRANGER"},
    {"{} GHOST COWS CAUGHT. FARMERS: 'WE DIDN'T KNOW WE HAD ANY'", Fill::N, COUNTER(ghost_cows), 1.5f, false},
    {"{} SPENDS THE EVENING AT THE ARCADE. {} GAMES. 'I WAS ABOUT TO BEAT OMA'", Fill::SubjectN,
     COUNTER(arcade_plays), 0.25f, false, "LOCAL"},
    {"CLAW MACHINE ACTUALLY GIVES SOMETHING OUT ({}). OWNER DEMANDS INQUIRY", Fill::Times, COUNTER(claw_wins), 2.0f,
     false},
    {"HOLE IN ONE AT THE MINI GOLF. {} 'NOT EVEN AIMING'. WINDMILL DECLINES TO COMMENT", Fill::Subject,
     COUNTER(golf_aces), 3.0f, false, "LOCAL GOLFER"},
    {"PIRATE TREASURE DUG UP ON THE ISLAND. {} 'JUST FOLLOWED THE MAP'. COUNCIL: 'WE HAVE A MAP TOO, IT'S OF THE "
     "BUS ROUTES'",
     Fill::Subject, COUNTER(chests), 2.0f, false, "A LOCAL"},
    {"{} REACHES THE END OF THE RAINBOW. THERE WAS GOLD. SCIENTISTS 'FURIOUS'", Fill::Subject, COUNTER(pots_of_gold),
     3.0f, false, "LOCAL DRIVER"},
    {"{} GIVES UP TO THE POLICE, POLITELY. OFFICERS 'QUITE TOUCHED'", Fill::Subject, COUNTER(surrenders), 1.2f, false,
     "SUSPECT"},
    {"SUSPECT CHANGES CLOTHES IN A PHONE BOOTH, ESCAPES. POLICE: 'THEY HAD A DIFFERENT HAT'", Fill::None,
     COUNTER(quickchanges), 1.5f, false},
    {"KARNAVAL: {} JOINS THE GRAN MARCHA. 'BAN GOZA!' SAYS EVERYONE", Fill::Subject, COUNTER(carnaval), 2.0f, false,
     "STRANGER IN A HARD HAT"},
    {"KONINGSDAG: {} BUYS {} THINGS AT THE VRIJMARKT. HOUSE NOW FULL OF CLOGS", Fill::SubjectN, COUNTER(vrijmarkt),
     0.5f, false, "RESIDENT"},
    {"ROAD CREW FILLS {} CRATER{}. FOREMAN: 'WE KNOW WHO YOU ARE'", Fill::NPlural, COUNTER(mended), 1.0f, false},
    {"{} SAPLINGS PLANTED WHERE TREES ONCE STOOD. FORESTERS: 'WE'RE NOT ANGRY. JUST DISAPPOINTED'", Fill::N,
     COUNTER(replanted), 3.0f, true},
    {"{} WRECK{} TOWED AWAY. SCRAPYARD SENDS {} A THANK-YOU CARD", Fill::NPluralSubject, COUNTER(towed), 1.0f, false,
     "MYSTERY SUPPLIER"},
    {"{} SEEN WEARING A TRAFFIC CONE. 'IT SUITS THEM,' SAY WITNESSES", Fill::Subject, COUNTER(conehats), 1.2f, false,
     "DRIVER"},
    {"{} MAILBOXES FLATTENED. POSTIE QUITS, MOVES TO THE MAINLAND", Fill::N, COUNTER(mail), 0.5f, false},
    {"TOURISTS FLOCK TO A HOLE IN THE GROUND. 'WORTH IT,' SAYS ONE", Fill::None, COUNTER(cratervisits), 1.1f, false},
    {"COUNCIL PUTS {} LAMP POSTS, BENCHES AND HYDRANTS BACK UP. 'THEY KEEP FALLING OVER,' SAYS COUNCIL", Fill::N,
     COUNTER(tidied), 0.125f, false},
};
#undef COUNTER

constexpr std::string_view kQuietDays[] = {"NOTHING HAPPENED. ISLAND BORED.", "QUILLMOOR DAY REPORTED",
                                           "LOCAL PERSON BEHAVES. EXPERTS BAFFLED."};

std::string fill(const Row& row, std::uint64_t n, float km, std::string_view subject) {
    const auto t = fmt::runtime(row.text);
    const std::string_view plural = n == 1 ? "" : "S";
    switch (row.fill) {
        case Fill::N: return fmt::format(t, n);
        case Fill::SubjectN: return fmt::format(t, subject, n);
        case Fill::SubjectKm: return fmt::format(t, subject, km);
        case Fill::NPlural: return fmt::format(t, n, plural);
        case Fill::None: return std::string(row.text);
        case Fill::Subject: return fmt::format(t, subject);
        case Fill::Times: return fmt::format(t, fmt::format("{} TIMES", n));
        case Fill::NPluralSubject: return fmt::format(t, n, plural, subject);
    }
    return std::string(row.text);
}

void sort_by_score(std::vector<HeadlineCandidate>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const HeadlineCandidate& a, const HeadlineCandidate& b) { return a.score > b.score; });
}

}  // namespace

Snapshot snapshot_of(const economy::Stats& stats) {
    Snapshot s;
    for (std::size_t i = 0; i < kHeadlineRows; ++i) s.counters[i] = kRows[i].read(stats);
    s.km = stats.distance / 1000.0f;
    s.fame = stats.fame;
    s.standing = stats.standing;
    return s;
}

std::vector<HeadlineCandidate> headline_candidates(const Snapshot& before, const Snapshot& now,
                                                   const std::optional<std::string>& subject,
                                                   const std::optional<HeadlineCandidate>& fame) {
    std::vector<HeadlineCandidate> list;
    for (std::size_t i = 0; i < kHeadlineRows; ++i) {
        const Row& row = kRows[i];
        const std::uint64_t n = now.counters[i] > before.counters[i] ? now.counters[i] - before.counters[i] : 0;
        const float km = std::max(now.km - before.km, 0.0f);
        const float amount = i == kDistanceRow ? km : static_cast<float>(n);
        const float score = row.divide ? amount / row.factor : amount * row.factor;
        if (!(score >= 1.0f)) continue;
        list.push_back({score, fill(row, n, km, subject ? std::string_view(*subject) : row.subject)});
    }
    sort_by_score(list);
    if (fame) {
        list.push_back(*fame);
        sort_by_score(list);
    }
    return list;
}

std::uint32_t edition_mix(std::uint32_t edition, std::uint32_t crashes) {
    std::uint32_t x = edition * 7919u + crashes;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

std::string headline_of(const std::vector<HeadlineCandidate>& list, std::uint32_t h) {
    if (!list.empty()) return list.front().text;
    return std::string(kQuietDays[h % 3]);
}

bool morning_passed(float before, float now) {
    constexpr float kSix = 0.25f;
    // Sleeping through the morning jumps the clock by a fifth of a day or more.
    return before < kSix && now >= kSix && now - before < 0.2f;
}

}  // namespace newspaper
