#pragma once
// Money, experience and rank, the counters the save keeps, and the systems that turn
// happenings into pay.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"

namespace economy {

// The counters of every activity, in the order the save writes them: X(type, name).
#define ECONOMY_COUNTERS(X) \
    X(std::uint32_t, trees) \
    X(std::uint64_t, voxels) \
    X(std::uint32_t, crashes) \
    X(float, distance) \
    X(float, airtime) \
    X(float, topspeed) \
    X(std::uint32_t, meteors) \
    X(std::uint32_t, deliveries) \
    X(std::uint32_t, cows) \
    X(std::uint32_t, parts) \
    X(std::uint32_t, explosions) \
    X(std::uint32_t, tasks) \
    X(std::uint32_t, flips) \
    X(std::uint32_t, splashes) \
    X(std::uint32_t, placed) \
    X(std::uint32_t, mined) \
    X(std::uint32_t, fights) \
    X(std::uint32_t, fightslost) \
    X(std::uint32_t, roadrage) \
    X(std::uint32_t, escapes) \
    X(std::uint32_t, busted) \
    X(std::uint32_t, wantedbest) \
    X(std::uint32_t, firesout) \
    X(std::uint32_t, firerecord) \
    X(std::uint32_t, stampedes) \
    X(std::uint32_t, calls) \
    X(std::uint32_t, dares) \
    X(std::uint32_t, explored) \
    X(std::uint32_t, towns) \
    X(std::uint32_t, secretsfound) \
    X(std::uint32_t, sightingsseen) \
    X(std::uint32_t, rides) \
    X(std::uint32_t, errands) \
    X(std::uint32_t, streetraces) \
    X(std::uint32_t, weddingluck) \
    X(std::uint32_t, weddingscrashed) \
    X(std::uint32_t, parties) \
    X(std::uint32_t, geysers) \
    X(std::uint32_t, caralarms) \
    X(std::uint32_t, jobmedic) \
    X(std::uint32_t, jobicecream) \
    X(std::uint32_t, jobtaxi) \
    X(std::uint32_t, jobfire) \
    X(std::uint32_t, jobcop) \
    X(std::uint32_t, jobbus) \
    X(std::uint32_t, jobpizza) \
    X(std::uint32_t, jobfarm) \
    X(std::uint32_t, jobwreck) \
    X(std::uint32_t, jobpilot) \
    X(std::uint32_t, jobroad) \
    X(std::uint32_t, shifts) \
    X(std::uint32_t, venues) \
    X(std::uint32_t, thrownout) \
    X(std::uint32_t, rumbled) \
    X(std::uint32_t, helpedmyself) \
    X(std::uint32_t, homes) \
    X(std::uint32_t, furniture) \
    X(std::uint32_t, sleeps) \
    X(std::uint32_t, fishcaught) \
    X(std::uint32_t, friend0) \
    X(std::uint32_t, friend1) \
    X(std::uint32_t, friend2) \
    X(std::uint32_t, friend3) \
    X(std::uint32_t, friend4) \
    X(std::uint32_t, friend5) \
    X(std::uint32_t, friend6) \
    X(std::uint32_t, friend7) \
    X(std::uint32_t, friend8) \
    X(std::uint32_t, friend9) \
    X(std::uint32_t, favours) \
    X(std::uint32_t, fishspecies) \
    X(std::uint32_t, detector) \
    X(std::uint64_t, dug) \
    X(std::uint32_t, treasure) \
    X(std::uint32_t, fossils) \
    X(float, playtime) \
    X(std::uint32_t, boards) \
    X(std::uint32_t, barns) \
    X(std::uint32_t, north) \
    X(std::uint32_t, woods) \
    X(std::uint32_t, leaves) \
    X(std::uint32_t, desert) \
    X(std::uint32_t, crooks) \
    X(std::uint32_t, built) \
    X(std::uint32_t, flights) \
    X(std::uint32_t, shells) \
    X(std::uint32_t, tips) \
    X(std::uint32_t, bench) \
    X(float, longestchase) \
    X(std::uint32_t, copswrecked) \
    X(std::uint32_t, nearmisses) \
    X(std::uint32_t, snacks) \
    X(std::uint32_t, sprays) \
    X(std::uint32_t, carnaval) \
    X(std::uint32_t, vrijmarkt) \
    X(std::uint32_t, helisdowned) \
    X(std::uint32_t, surrenders) \
    X(std::uint32_t, donutbreaks) \
    X(std::uint32_t, hiddenescapes) \
    X(std::uint32_t, quickchanges) \
    X(std::uint32_t, liveescapes) \
    X(float, fame) \
    X(float, standing) \
    X(std::uint32_t, mended) \
    X(std::uint32_t, replanted) \
    X(std::uint32_t, towed) \
    X(std::uint32_t, conehats) \
    X(std::uint32_t, conestack) \
    X(std::uint32_t, mail) \
    X(std::uint32_t, cratervisits) \
    X(std::uint32_t, tidied) \
    X(std::uint32_t, putback) \
    X(std::uint32_t, contracts) \
    X(std::uint32_t, cowstackcm) \
    X(std::uint32_t, cowstackcows) \
    X(std::uint32_t, overheard) \
    X(std::uint32_t, conversations) \
    X(std::uint32_t, pumpkins) \
    X(std::uint32_t, treats) \
    X(std::uint32_t, egged) \
    X(std::uint32_t, ghost_cows) \
    X(std::uint32_t, haunted) \
    X(std::uint32_t, heli_flights) \
    X(std::uint32_t, heli_pads) \
    X(std::uint32_t, sling_lifts) \
    X(std::uint32_t, sling_cows) \
    X(std::uint32_t, invaders_best) \
    X(std::uint32_t, whack_best) \
    X(std::uint32_t, claw_wins) \
    X(std::uint32_t, plushies) \
    X(std::uint32_t, arcade_plays) \
    X(std::uint32_t, golf_holes) \
    X(std::uint32_t, golf_aces) \
    X(std::uint32_t, golf_rounds) \
    X(std::uint32_t, golf_best) \
    X(std::uint32_t, followers) \
    X(std::uint32_t, dg_posts) \
    X(std::uint32_t, dg_likes) \
    X(std::uint32_t, dg_best) \
    X(std::uint32_t, bottles) \
    X(std::uint32_t, chests) \
    X(std::uint32_t, storms) \
    X(std::uint32_t, near_strikes) \
    X(std::uint32_t, pots_of_gold) \
    X(std::uint32_t, hide_games) \
    X(std::uint32_t, kids_found) \
    X(std::uint32_t, hide_wins) \
    X(std::uint32_t, hide_quick) \
    X(std::uint32_t, glider) \
    X(std::uint32_t, glides) \
    X(std::uint32_t, glide_m) \
    X(std::uint32_t, glide_best) \
    X(std::uint32_t, glide_climb) \
    X(std::uint32_t, kite) \
    X(std::uint32_t, kite_flights) \
    X(std::uint32_t, kite_tricks) \
    X(std::uint32_t, kite_best) \
    X(std::uint32_t, kite_secs) \
    X(std::uint32_t, coaster_rides) \
    X(std::uint32_t, coaster_kmh) \
    X(std::uint32_t, passport) \
    X(std::uint32_t, gallery_goes) \
    X(std::uint32_t, gallery_best) \
    X(std::uint32_t, striker_best) \
    X(std::uint32_t, striker_bells) \
    X(std::uint32_t, cowtris_best) \
    X(std::uint32_t, cowtris_quads) \
    X(std::uint32_t, conga_best) \
    X(std::uint32_t, conga_line) \
    X(std::uint32_t, moodle_day) \
    X(std::uint32_t, moodle_streak) \
    X(std::uint32_t, moodle_best_streak) \
    X(std::uint32_t, moodle_wins) \
    X(std::uint32_t, pet_born) \
    X(std::uint32_t, pet_fed) \
    X(std::uint32_t, pet_patted) \
    X(std::uint32_t, pet_day) \
    X(std::uint32_t, pet_days) \
    X(std::uint32_t, pet_hat) \
    X(std::uint32_t, congas) \
    X(std::uint32_t, conga_crowd) \
    X(std::uint32_t, dg_themed) \
    X(std::uint32_t, constellations) \
    X(std::uint32_t, sandcastles) \
    X(std::uint32_t, sandcastles_lost) \
    X(std::uint32_t, garden_planted) \
    X(std::uint32_t, garden_harvests) \
    X(std::uint32_t, garden_giants) \
    X(std::uint32_t, garden_kinds) \
    X(std::uint32_t, carousel_rides) \
    X(std::uint32_t, carousel_rings) \
    X(std::uint32_t, brass_rings) \
    X(std::uint32_t, tramp_bounces) \
    X(std::uint32_t, tramp_flips) \
    X(std::uint32_t, tramp_best_flips) \
    X(std::uint32_t, tramp_best_height) \
    X(std::uint32_t, snail_bets) \
    X(std::uint32_t, snail_wins) \
    X(std::uint32_t, snail_best) \
    X(std::uint32_t, snail_longshots) \
    X(std::uint32_t, fortunes_true) \
    X(std::uint32_t, fortunes_false) \
    X(std::uint32_t, dunks) \
    X(std::uint32_t, dunk_throws) \
    X(std::uint32_t, records) \
    X(std::uint32_t, wheel_day) \
    X(std::uint32_t, wheel_spins) \
    X(std::uint32_t, wheel_jackpots)

// Five personal records of other modules: times fired from the human cannon, bounties
// collected, the best flop height in metres and two more.
struct PersonalRecords {
    std::uint32_t cannon_shots = 0;
    std::uint32_t bounties = 0;
    float flop_height = 0.0f;
    std::uint32_t fourth = 0;
    std::uint32_t fifth = 0;
};

// The daily challenge's state, in the save's order.
struct DailyChallenge {
    std::uint64_t day = 0;       // the day it was set on; 0 in a new world
    std::uint32_t row = 0;       // of the challenge table, taken modulo its size
    double baseline = 0.0;       // the row's counter when it was set
    bool done = false;
    std::uint32_t streak = 0;    // days finished one after another
    std::uint64_t last_done = 0; // the day of the last finish
};

// What the save keeps and nearly every activity reads and bumps.
struct Stats {
    std::int64_t money = 250;
    std::int64_t xp = 0;
    std::uint64_t rank = 0;
    std::uint32_t combo = 0;
    float combo_timer = 0.0f;
    std::int64_t combo_bank = 0;
    std::uint32_t bestcombo = 0;
    std::string last_chaos_reason;
    // Recent repeats per chaos reason key; one repeat is forgotten every 20 s.
    std::map<std::string, float> repeats;
    std::array<std::uint32_t, 6> resources{4, 6, 0, 0, 0, 5};
    // Saved under the key "records"; the counter of the same key is `records` below.
    PersonalRecords personal_records;

#define ECONOMY_DECLARE_COUNTER(type, name) type name = 0;
    ECONOMY_COUNTERS(ECONOMY_DECLARE_COUNTER)
#undef ECONOMY_DECLARE_COUNTER

    // Records other modules keep here, with their starting values.
    std::vector<std::uint8_t> owned{0};
    std::uint32_t upgrade_level = 0;  // the punch power; the first `upgrades` value
    // Bytes by `Upgrade`: the garage features owned, and the mask of those switched off.
    std::array<std::uint8_t, 5> upgrades{};
    // Garage levels per vehicle kind (engine, tyres, brakes, nitro), saved as "tuning"; a kind
    // without an entry has all four at 0.
    std::map<std::uint8_t, std::array<std::uint8_t, 4>> tuning;
    std::array<std::uint32_t, 2> features{0, 512};
    std::uint8_t feature_flags = 0;  // the third `features` value
    // The wardrobe: each choice a row of its table (glasses and back: 0 for none, else row + 1;
    // skin, shirt and trousers: palette numbers), each owned set the bought rows as bits.
    std::uint8_t hat = 0;
    std::uint8_t paint = 0;
    std::uint8_t skin = 0;
    std::uint8_t shirt = 3;
    std::uint8_t trousers = 0;
    std::uint8_t hi_vis = 1;
    std::uint8_t glasses = 0;
    std::uint8_t face = 0;
    std::uint8_t back = 0;
    std::uint8_t underglow = 0;
    std::uint8_t horn = 0;
    std::uint32_t owned_hats = 0;
    std::uint32_t owned_paints = 0;
    std::uint32_t owned_glasses = 0;
    std::uint32_t owned_back = 0;
    std::uint32_t owned_underglows = 0;
    std::uint32_t owned_horns = 0;
    std::uint64_t gnomes = 0;  // bit i: gnome i found
    // The earned trophies, 0-127 and 128-255.
    std::array<unsigned __int128, 2> trophies{};
    std::vector<std::uint32_t> catchphrases;  // heard
    std::uint64_t stunts = 0;  // bit set of the stunt jumps done
    bool pet = false;          // the pet cow is bought
    std::uint32_t soccer = 0;  // best results
    std::uint32_t bowling = 0;
    std::uint32_t sights = 0;  // bit set of the landmark sights seen
    std::uint32_t postcards = 0;
    std::array<float, 10> races{};  // one result per race track
    DailyChallenge daily;
    std::array<std::uint16_t, 8> traps{};  // the speed traps' results
    std::array<std::uint32_t, 4> drifts{};  // the drift zones' results
};

// A request to pay (or, below 1, charge) money for a reason.
struct Earn {
    std::string reason;
    std::optional<glm::vec3> at;
    std::int64_t amount = 0;
    bool chaos = false;
};

// Timed payout bonuses.
struct Buffs {
    float double_pay = 0.0f;
    float chaos_cooldown = 0.0f;
};

// How long the player has stood within 4 m of one spot.
struct Idle {
    glm::vec3 pos{0.0f};
    float still_secs = 0.0f;
};

// Optional diagnostics: earnings per reason, logged every minute while it exists.
struct EarnLedger {
    struct Entry {
        std::int64_t total = 0;
        std::uint64_t count = 0;
    };
    std::map<std::string, Entry> entries;
};

inline constexpr std::uint64_t kMaxRank = 10'000;

// Where `Stats::upgrades` keeps each garage feature.
namespace upgrade {
inline constexpr std::size_t kSuperJump = 0;
inline constexpr std::size_t kAlienEngine = 1;
inline constexpr std::size_t kRocketBoost = 2;
inline constexpr std::size_t kAutoRepair = 3;
inline constexpr std::size_t kSwitchedOff = 4;
}  // namespace upgrade

// A garage feature, as its bit in the switched-off mask.
enum class Feature : std::uint8_t { SuperJump = 1, RocketBoost = 2, AlienEngine = 4, AutoRepair = 8 };

// Owned and not switched off.
bool feature_active(const Stats& stats, Feature feature);

// A kind's four garage levels packed as bytes (engine lowest), as the handling tuner takes them.
std::uint32_t tuning_levels(const Stats& stats, std::uint8_t kind);

std::string rank_title(std::uint64_t rank);
std::uint64_t rank_for_xp(std::int64_t xp);
// The total XP at which `rank` starts; ranks too high to reach start at the largest value.
std::int64_t rank_start_xp(std::uint64_t rank);
// 0 → 1.5, 2 → 0.85, anything else 1.0.
float difficulty_factor(std::uint8_t level);
// Letters and blanks of a chaos reason, trimmed: the key its repeats are counted under.
std::string repeat_key(const std::string& reason);
// The reason as the ledger files it.
std::string ledger_key(const std::string& reason, bool chaos);

struct EconomyPlugin {
    void build(eng::App& app) const;
};

}  // namespace economy
