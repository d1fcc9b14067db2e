// What earns each trophy: one row per id, each a shape of test over one value of the stats.
#include <algorithm>
#include <bit>

#include "passport/passport.h"
#include "trophies/trophies.h"

namespace trophies {
namespace {

enum class Shape : std::uint8_t {
    AtLeast,    // count >= value
    Real,       // a real counter >= value
    Members,    // set bits of the count >= value
    AllBits,    // every bit of value set in the count
    Money,      // signed money >= value
    Miners,     // Auto-Miners running >= value
    Between,    // 1 <= count <= value
    AllOthers,  // every other trophy that counts
};

struct Condition {
    Shape shape;
    std::uint64_t (*count)(const economy::Stats&);
    float (*real)(const economy::Stats&);
    std::uint64_t value;
};

std::array<std::uint32_t, 11> jobs(const economy::Stats& s) {
    return {s.jobmedic, s.jobicecream, s.jobtaxi, s.jobfire, s.jobcop, s.jobbus,
            s.jobpizza, s.jobfarm,     s.jobwreck, s.jobpilot, s.jobroad};
}
std::uint32_t every_job(const economy::Stats& s) {
    const auto j = jobs(s);
    return *std::min_element(j.begin(), j.end());
}
std::uint32_t best_job(const economy::Stats& s) {
    const auto j = jobs(s);
    return *std::max_element(j.begin(), j.end());
}
std::uint32_t best_friend(const economy::Stats& s) {
    return std::max({s.friend0, s.friend1, s.friend2, s.friend3, s.friend4, s.friend5, s.friend6, s.friend7,
                     s.friend8, s.friend9});
}

#define COUNT(expr) [](const economy::Stats& s) -> std::uint64_t { return std::uint64_t(expr); }
#define REAL(expr) [](const economy::Stats& s) -> float { return float(expr); }

constexpr std::array<Condition, kTrophyCount> kConditions{{
    {Shape::Real, nullptr, REAL(s.playtime), 60},  // 0
    {Shape::AtLeast, COUNT(s.trees), nullptr, 1},  // 1
    {Shape::AtLeast, COUNT(s.trees), nullptr, 100},  // 2
    {Shape::AtLeast, COUNT(s.mined), nullptr, 50},  // 3
    {Shape::AtLeast, COUNT(s.voxels), nullptr, 1000},  // 4
    {Shape::Real, nullptr, REAL(s.topspeed), 150},  // 5
    {Shape::Real, nullptr, REAL(s.topspeed), 250},  // 6
    {Shape::Real, nullptr, REAL(s.airtime), 3},  // 7
    {Shape::Real, nullptr, REAL(s.airtime), 6},  // 8
    {Shape::AtLeast, COUNT(s.crashes), nullptr, 50},  // 9
    {Shape::AtLeast, COUNT(s.explosions), nullptr, 1},  // 10
    {Shape::AtLeast, COUNT(s.cows), nullptr, 10},  // 11
    {Shape::AtLeast, COUNT(s.cows), nullptr, 50},  // 12
    {Shape::AtLeast, COUNT(s.parts), nullptr, 25},  // 13
    {Shape::AtLeast, COUNT(s.flips), nullptr, 10},  // 14
    {Shape::AtLeast, COUNT(s.splashes), nullptr, 5},  // 15
    {Shape::AtLeast, COUNT(s.deliveries), nullptr, 10},  // 16
    {Shape::AtLeast, COUNT(s.meteors), nullptr, 3},  // 17
    {Shape::AtLeast, COUNT(s.tasks), nullptr, 10},  // 18
    {Shape::AtLeast, COUNT(s.tasks), nullptr, 50},  // 19
    {Shape::Money, nullptr, nullptr, 1000},  // 20
    {Shape::Money, nullptr, nullptr, 25000},  // 21
    {Shape::Miners, nullptr, nullptr, 5},  // 22
    {Shape::AtLeast, COUNT(s.placed), nullptr, 50},  // 23
    {Shape::Members, COUNT(s.gnomes), nullptr, 1},  // 24
    {Shape::Members, COUNT(s.gnomes), nullptr, 25},  // 25
    {Shape::Members, COUNT(s.gnomes), nullptr, 50},  // 26
    {Shape::AllBits, COUNT(s.features[0]), nullptr, 0x7FF},  // 27
    {Shape::Real, nullptr, REAL(s.distance), 50000},  // 28
    {Shape::AtLeast, COUNT(s.bestcombo), nullptr, 10},  // 29
    {Shape::AtLeast, COUNT(s.rank), nullptr, 9},  // 30
    {Shape::AllOthers, nullptr, nullptr, 0},  // 31
    {Shape::AtLeast, COUNT(s.soccer), nullptr, 3},  // 32
    {Shape::AtLeast, COUNT(s.pet ? 1u : 0u), nullptr, 1},  // 33
    {Shape::Members, COUNT(s.stunts), nullptr, 5},  // 34
    {Shape::AtLeast, COUNT(s.bowling), nullptr, 10},  // 35
    {Shape::Members, COUNT(s.sights), nullptr, 5},  // 36
    {Shape::AtLeast, COUNT(s.personal_records.cannon_shots), nullptr, 1},  // 37
    {Shape::AtLeast, COUNT(s.personal_records.bounties), nullptr, 5},  // 38
    {Shape::Real, nullptr, REAL(s.personal_records.flop_height), 150},  // 39
    {Shape::AtLeast, COUNT(s.fights), nullptr, 1},  // 40
    {Shape::AtLeast, COUNT(s.fights), nullptr, 10},  // 41
    {Shape::AtLeast, COUNT(s.fightslost), nullptr, 1},  // 42
    {Shape::AtLeast, COUNT(s.roadrage), nullptr, 5},  // 43
    {Shape::AtLeast, COUNT(s.busted), nullptr, 1},  // 44
    {Shape::AtLeast, COUNT(s.escapes), nullptr, 3},  // 45
    {Shape::AtLeast, COUNT(s.wantedbest), nullptr, 5},  // 46
    {Shape::AtLeast, COUNT(s.firesout), nullptr, 10},  // 47
    {Shape::AtLeast, COUNT(s.firerecord), nullptr, 20},  // 48
    {Shape::AtLeast, COUNT(s.stampedes), nullptr, 1},  // 49
    {Shape::AtLeast, COUNT(s.calls), nullptr, 5},  // 50
    {Shape::AtLeast, COUNT(s.dares), nullptr, 3},  // 51
    {Shape::AtLeast, COUNT(s.explored), nullptr, 25},  // 52
    {Shape::AtLeast, COUNT(s.explored), nullptr, 75},  // 53
    {Shape::AtLeast, COUNT(s.towns), nullptr, 6},  // 54
    {Shape::AtLeast, COUNT(s.secretsfound), nullptr, 5},  // 55
    {Shape::AtLeast, COUNT(s.secretsfound), nullptr, 30},  // 56
    {Shape::AtLeast, COUNT(s.sightingsseen), nullptr, 3},  // 57
    {Shape::AtLeast, COUNT(s.sightingsseen), nullptr, 5},  // 58
    {Shape::AtLeast, COUNT(s.rides), nullptr, 5},  // 59
    {Shape::AtLeast, COUNT(s.errands), nullptr, 5},  // 60
    {Shape::AtLeast, COUNT(s.streetraces), nullptr, 5},  // 61
    {Shape::AtLeast, COUNT(s.weddingluck), nullptr, 1},  // 62
    {Shape::AtLeast, COUNT(s.weddingscrashed), nullptr, 1},  // 63
    {Shape::AtLeast, COUNT(s.parties), nullptr, 1},  // 64
    {Shape::AtLeast, COUNT(s.geysers), nullptr, 1},  // 65
    {Shape::AtLeast, COUNT(s.caralarms), nullptr, 10},  // 66
    {Shape::AtLeast, COUNT(s.shifts), nullptr, 1},  // 67
    {Shape::AtLeast, COUNT(every_job(s)), nullptr, 1},  // 68
    {Shape::AtLeast, COUNT(best_job(s)), nullptr, 100},  // 69
    {Shape::Members, COUNT(s.venues), nullptr, 1},  // 70
    {Shape::Members, COUNT(s.venues), nullptr, 5},  // 71
    {Shape::AtLeast, COUNT(s.rumbled), nullptr, 1},  // 72
    {Shape::Members, COUNT(s.homes), nullptr, 1},  // 73
    {Shape::Members, COUNT(s.furniture), nullptr, 12},  // 74
    {Shape::Members, COUNT(s.homes), nullptr, 3},  // 75
    {Shape::AtLeast, COUNT(best_friend(s)), nullptr, 90},  // 76
    {Shape::AtLeast, COUNT(best_friend(s)), nullptr, 150},  // 77
    {Shape::AtLeast, COUNT(s.fishcaught), nullptr, 10},  // 78
    {Shape::Members, COUNT(s.fishspecies), nullptr, 16},  // 79
    {Shape::Members, COUNT(s.fossils), nullptr, 8},  // 80
    {Shape::AllBits, COUNT(s.north), nullptr, 0x1},  // 81
    {Shape::AllBits, COUNT(s.north), nullptr, 0x12},  // 82
    {Shape::AllBits, COUNT(s.north), nullptr, 0x8},  // 83
    {Shape::AllBits, COUNT(s.north), nullptr, 0x4},  // 84
    {Shape::AllBits, COUNT(s.woods), nullptr, 0x1},  // 85
    {Shape::AllBits, COUNT(s.woods), nullptr, 0x6},  // 86
    {Shape::AllBits, COUNT(s.woods), nullptr, 0x10},  // 87
    {Shape::AtLeast, COUNT(s.leaves), nullptr, 25},  // 88
    {Shape::AllBits, COUNT(s.woods), nullptr, 0x20},  // 89
    {Shape::AllBits, COUNT(s.woods), nullptr, 0x40},  // 90
    {Shape::AllBits, COUNT(s.desert), nullptr, 0x2},  // 91
    {Shape::AllBits, COUNT(s.desert), nullptr, 0x8},  // 92
    {Shape::AtLeast, COUNT(s.crooks), nullptr, 1},  // 93
    {Shape::AtLeast, COUNT(s.crooks), nullptr, 10},  // 94
    {Shape::AtLeast, COUNT(s.built), nullptr, 1},  // 95
    {Shape::AtLeast, COUNT(s.built), nullptr, 5},  // 96
    {Shape::AtLeast, COUNT(s.flights), nullptr, 1},  // 97
    {Shape::AtLeast, COUNT(s.shells), nullptr, 1},  // 98
    {Shape::AtLeast, COUNT(s.jobpilot), nullptr, 1},  // 99
    {Shape::AtLeast, COUNT(s.bench), nullptr, 1},  // 100
    {Shape::AtLeast, COUNT(s.tips), nullptr, 3},  // 101
    {Shape::Real, nullptr, REAL(s.longestchase), 300},  // 102
    {Shape::AtLeast, COUNT(s.copswrecked), nullptr, 10},  // 103
    {Shape::AtLeast, COUNT(s.nearmisses), nullptr, 25},  // 104
    {Shape::AllBits, COUNT(s.snacks), nullptr, 0x1C},  // 105
    {Shape::Members, COUNT(s.snacks), nullptr, 6},  // 106
    {Shape::AtLeast, COUNT(s.sprays), nullptr, 1},  // 107
    {Shape::AtLeast, COUNT(s.carnaval), nullptr, 1},  // 108
    {Shape::AtLeast, COUNT(s.vrijmarkt), nullptr, 5},  // 109
    {Shape::AtLeast, COUNT(s.conehats), nullptr, 1},  // 110
    {Shape::AtLeast, COUNT(s.conestack), nullptr, 5},  // 111
    {Shape::AtLeast, COUNT(s.mail), nullptr, 10},  // 112
    {Shape::AtLeast, COUNT(s.mended), nullptr, 10},  // 113
    {Shape::AtLeast, COUNT(s.cratervisits), nullptr, 1},  // 114
    {Shape::AtLeast, COUNT(std::min(s.towed, s.replanted)), nullptr, 1},  // 115
    {Shape::AtLeast, COUNT(s.contracts), nullptr, 5},  // 116
    {Shape::AtLeast, COUNT(s.cowstackcows), nullptr, 3},  // 117
    {Shape::AtLeast, COUNT(s.overheard), nullptr, 100},  // 118
    {Shape::AtLeast, COUNT(s.conversations), nullptr, 25},  // 119
    {Shape::AtLeast, COUNT(s.catchphrases.size()), nullptr, 20},  // 120
    {Shape::AtLeast, COUNT(s.helisdowned), nullptr, 1},  // 121
    {Shape::AtLeast, COUNT(s.surrenders), nullptr, 1},  // 122
    {Shape::AtLeast, COUNT(s.donutbreaks), nullptr, 1},  // 123
    {Shape::AtLeast, COUNT(s.hiddenescapes), nullptr, 1},  // 124
    {Shape::AtLeast, COUNT(s.quickchanges), nullptr, 1},  // 125
    {Shape::AtLeast, COUNT(s.liveescapes), nullptr, 1},  // 126
    {Shape::AtLeast, COUNT(s.pumpkins), nullptr, 20},  // 127
    {Shape::AtLeast, COUNT(s.treats), nullptr, 10},  // 128
    {Shape::AtLeast, COUNT(s.egged), nullptr, 1},  // 129
    {Shape::AtLeast, COUNT(s.ghost_cows), nullptr, 5},  // 130
    {Shape::AtLeast, COUNT(s.haunted), nullptr, 1},  // 131
    {Shape::AtLeast, COUNT(s.heli_flights), nullptr, 1},  // 132
    {Shape::Members, COUNT(s.heli_pads), nullptr, 8},  // 133
    {Shape::AtLeast, COUNT(s.sling_lifts), nullptr, 1},  // 134
    {Shape::AtLeast, COUNT(s.sling_cows), nullptr, 1},  // 135
    {Shape::AtLeast, COUNT(s.invaders_best), nullptr, 1000},  // 136
    {Shape::AtLeast, COUNT(s.whack_best), nullptr, 40},  // 137
    {Shape::AtLeast, COUNT(s.claw_wins), nullptr, 1},  // 138
    {Shape::AtLeast, COUNT(s.arcade_plays), nullptr, 25},  // 139
    {Shape::AtLeast, COUNT(s.golf_aces), nullptr, 1},  // 140
    {Shape::AtLeast, COUNT(s.golf_rounds), nullptr, 1},  // 141
    {Shape::Between, COUNT(s.golf_best), nullptr, 15},  // 142
    {Shape::AtLeast, COUNT(s.dg_posts), nullptr, 25},  // 143
    {Shape::AtLeast, COUNT(s.dg_best), nullptr, 1000},  // 144
    {Shape::AtLeast, COUNT(s.followers), nullptr, 1000},  // 145
    {Shape::AtLeast, COUNT(s.bottles), nullptr, 1},  // 146
    {Shape::AtLeast, COUNT(s.chests), nullptr, 1},  // 147
    {Shape::AtLeast, COUNT(s.chests), nullptr, 10},  // 148
    {Shape::AtLeast, COUNT(s.storms), nullptr, 3},  // 149
    {Shape::AtLeast, COUNT(s.near_strikes), nullptr, 1},  // 150
    {Shape::AtLeast, COUNT(s.pots_of_gold), nullptr, 1},  // 151
    {Shape::AtLeast, COUNT(s.hide_wins), nullptr, 1},  // 152
    {Shape::AtLeast, COUNT(s.hide_quick), nullptr, 1},  // 153
    {Shape::AtLeast, COUNT(s.glides), nullptr, 1},  // 154
    {Shape::AtLeast, COUNT(s.glide_best), nullptr, 1000},  // 155
    {Shape::AtLeast, COUNT(s.glide_climb), nullptr, 30},  // 156
    {Shape::AtLeast, COUNT(s.kite_flights), nullptr, 1},  // 157
    {Shape::AtLeast, COUNT(s.kite_best), nullptr, 50},  // 158
    {Shape::AtLeast, COUNT(s.kite_tricks), nullptr, 10},  // 159
    {Shape::AtLeast, COUNT(s.coaster_rides), nullptr, 1},  // 160
    {Shape::AtLeast, COUNT(s.coaster_rides), nullptr, 10},  // 161
    {Shape::AllBits, COUNT(passport_stamps(s)), nullptr, 0xFFFF},  // 162
    {Shape::AtLeast, COUNT(s.striker_bells), nullptr, 1},  // 163
    {Shape::AtLeast, COUNT(s.gallery_best), nullptr, 10},  // 164
    {Shape::AtLeast, COUNT(s.cowtris_quads), nullptr, 1},  // 165
    {Shape::AtLeast, COUNT(s.cowtris_best), nullptr, 5000},  // 166
    {Shape::AtLeast, COUNT(s.dg_themed), nullptr, 10},  // 167
    {Shape::Members, COUNT(s.constellations), nullptr, 1},  // 168
    {Shape::Members, COUNT(s.constellations), nullptr, 8},  // 169
    {Shape::AtLeast, COUNT(s.sandcastles), nullptr, 1},  // 170
    {Shape::AtLeast, COUNT(s.sandcastles_lost), nullptr, 5},  // 171
    {Shape::Members, COUNT(s.garden_kinds), nullptr, 6},  // 172
    {Shape::AtLeast, COUNT(s.garden_giants), nullptr, 1},  // 173
    {Shape::AtLeast, COUNT(s.brass_rings), nullptr, 1},  // 174
    {Shape::AtLeast, COUNT(s.brass_rings), nullptr, 10},  // 175
    {Shape::AtLeast, COUNT(s.tramp_best_height), nullptr, 20},  // 176
    {Shape::AtLeast, COUNT(s.tramp_best_flips), nullptr, 3},  // 177
    {Shape::AtLeast, COUNT(s.snail_wins), nullptr, 1},  // 178
    {Shape::AtLeast, COUNT(s.snail_longshots), nullptr, 1},  // 179
    {Shape::AtLeast, COUNT(s.fortunes_true), nullptr, 1},  // 180
    {Shape::AtLeast, COUNT(s.fortunes_true), nullptr, 10},  // 181
    {Shape::AtLeast, COUNT(s.dunks), nullptr, 1},  // 182
    {Shape::AtLeast, COUNT(s.dunks), nullptr, 10},  // 183
    {Shape::Members, COUNT(s.records & 0x7FFFFFFFu), nullptr, 1},  // 184
    {Shape::Members, COUNT(s.records & 0x7FFFFFFFu), nullptr, 12},  // 185
    {Shape::AtLeast, COUNT(s.wheel_spins), nullptr, 7},  // 186
    {Shape::AtLeast, COUNT(s.wheel_jackpots), nullptr, 1},  // 187
    {Shape::AtLeast, COUNT(s.conga_line), nullptr, 10},  // 188
    {Shape::AtLeast, COUNT(s.conga_line), nullptr, 30},  // 189
    {Shape::AtLeast, COUNT(s.moodle_wins), nullptr, 1},  // 190
    {Shape::AtLeast, COUNT(s.moodle_best_streak), nullptr, 7},  // 191
    {Shape::AtLeast, COUNT(s.pet_days), nullptr, 1},  // 192
    {Shape::AtLeast, COUNT(s.pet_days), nullptr, 7},  // 193
    {Shape::AtLeast, COUNT(s.pet_days), nullptr, 30},  // 194
    {Shape::AtLeast, COUNT(s.conga_crowd), nullptr, 10},  // 195
    {Shape::AtLeast, COUNT(s.conga_crowd), nullptr, 30},  // 196
}};

#undef COUNT
#undef REAL

}  // namespace

std::uint16_t passport_stamps(const economy::Stats& stats) { return passport::stamps_earned(stats); }

bool is_earned(const EarnedSet& set, std::uint64_t id) {
    return id < 256 && ((set[id / 128] >> (id % 128)) & 1u) != 0;
}

void set_earned(EarnedSet& set, std::uint64_t id) {
    if (id < 256) set[id / 128] |= static_cast<unsigned __int128>(1) << (id % 128);
}

std::uint64_t earned_count(const EarnedSet& set) {
    std::uint64_t n = 0;
    for (const unsigned __int128 half : set)
        n += std::uint64_t(std::popcount(std::uint64_t(half))) + std::uint64_t(std::popcount(std::uint64_t(half >> 64)));
    return n;
}

bool next_missing_trophy(IdRange& range, const EarnedSet& set) {
    for (; range.next < range.end; ++range.next) {
        const std::uint64_t id = range.next;
        // The Completionist itself and the Halloween five, which not every year can give.
        if (id == kCompletionist || (id >= 127 && id <= 131)) continue;
        if (!is_earned(set, id)) {
            ++range.next;
            return true;
        }
    }
    return false;
}

bool trophy_earned(std::uint64_t id, const economy::Stats& stats, std::uint32_t miners) {
    if (id >= kTrophyCount) return false;
    const Condition& c = kConditions[id];
    switch (c.shape) {
        case Shape::AtLeast: return c.count(stats) >= c.value;
        case Shape::Real: return c.real(stats) >= float(c.value);
        case Shape::Members: return std::uint64_t(std::popcount(c.count(stats))) >= c.value;
        case Shape::AllBits: return (c.count(stats) & c.value) == c.value;
        case Shape::Money: return stats.money >= std::int64_t(c.value);
        case Shape::Miners: return miners >= c.value;
        case Shape::Between: {
            const std::uint64_t v = c.count(stats);
            return v >= 1 && v <= c.value;
        }
        case Shape::AllOthers: {
            IdRange all{0, kTrophyCount};
            return !next_missing_trophy(all, stats.trophies);
        }
    }
    return false;
}

}  // namespace trophies
