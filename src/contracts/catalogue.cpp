// The fifteen contract kinds, and the three a board offers on a given day.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "contracts/contracts.h"
#include "engine/numeric.h"
#include "tasks/tasks.h"
#include "worldgen/queries.h"

namespace contracts {
namespace {

constexpr std::uint64_t kOfferSalt = 0x9e3779b97f4a1cb8ull;
constexpr std::uint64_t kTopRank = 10;

using tasks::TaskKind;

struct Row {
    std::string_view title;
    TaskKind task;
};

constexpr std::array<Row, kKinds> kRows{{
    {"Speed Camera Calibration", TaskKind::SpeedTest},
    {"Air Mail Trial", TaskKind::Airtime},
    {"Firewood Order", TaskKind::FellTrees},
    {"Regeneration Scheme", TaskKind::Demolition},
    {"Cow Export Licence", TaskKind::LaunchCow},
    {"Stunt Double (Big Budget)", TaskKind::RagdollFlight},
    {"Crash Test (Premium Tier)", TaskKind::Crash},
    {"Fireworks Display (Unlicensed)", TaskKind::Explosions},
    {"The Grand Tour", TaskKind::Drive},
    {"Bypass Feasibility Study", TaskKind::TrafficJam},
    {"Bug Bounty", TaskKind::Glitches},
    {"Lightweighting Programme", TaskKind::LoseParts},
    {"Town Planning (Freestyle)", TaskKind::Place},
    {"Getaway Driver Audition", TaskKind::WantedStars},
    {"Gold Rush", TaskKind::Mine},
}};
constexpr std::uint8_t kMineGold = 3;  // the mining kind of the gold code

// Halves away from zero, as std::round does.
float whole(float v) { return std::round(v); }

void at_place(Contract& c, const worldgen::IslandLayout& layout, worldgen::PlaceKind kind, std::string_view category,
              float radius) {
    for (const worldgen::Place& p : layout.places) {
        if (p.kind != kind) continue;
        c.place = glm::vec3(p.position.x, worldgen::height_at(layout, p.position.x, p.position.y), p.position.y);
        c.category = std::string(category);
        c.radius = radius;
        return;
    }
}

}  // namespace

Contract make_contract(std::uint8_t kind, std::string_view town, const economy::Stats& stats,
                       const worldgen::IslandLayout& layout, SplitMix64& rng) {
    const std::uint8_t k = kind < kKinds ? kind : 0;
    const float level = static_cast<float>(std::min(stats.rank, kTopRank));
    Contract c;
    c.title = std::string(kRows[k].title);
    c.task_kind = k == 14 ? kMineGold : tasks::code(kRows[k].task);
    // The getaway audition needs no draw; every other kind takes exactly one output.
    const std::uint64_t out = k == 13 ? 0 : rng.next_u64();
    const float u = static_cast<float>(out >> 40) * (1.0f / 16777216.0f);
    float base = 0.0f;
    const auto n = [](float v) { return fmt::format("{}", static_cast<long long>(v)); };
    switch (k) {
    case 0:
        c.goal = whole(20.0f * u + 6.0f * level + 150.0f);
        base = 300.0f;
        c.brief = std::string(town) + "'s new speed camera needs testing. Go past any camera at " + n(c.goal) +
                  " km/h. The council pays the fine.";
        break;
    case 1: {
        const float secs = u + 0.25f * level + 3.0f;
        c.goal = std::round(secs * 10.0f) / 10.0f;
        base = 330.0f;
        c.brief = fmt::format("Stay in the air {:.1f} s in something with wheels. If it works, {} gets air mail.",
                              secs, town);
        break;
    }
    case 2:
        c.goal = whole(5.0f * u + level + 10.0f);
        base = 8.0f * c.goal + 260.0f;
        c.brief = std::string(town) + " ordered firewood. Fell " + n(c.goal) + " trees. They didn't say whose.";
        break;
    case 3:
        c.goal = whole(100.0f * u + (0.25f * level + 1.0f) * 250.0f);
        base = 380.0f;
        c.brief = "Knock down " + n(c.goal) + " blocks of building. " + std::string(town) +
                  " will call it regeneration in the brochure.";
        break;
    case 4:
        c.goal = whole(15.0f * u + 4.0f * level + 35.0f);
        base = 340.0f;
        c.brief = "Launch a cow " + n(c.goal) + " m. " + std::string(town) + " exports its beef the fast way.";
        at_place(c, layout, worldgen::PlaceKind::CowField, "Cows", 50.0f);
        break;
    case 5:
        c.goal = whole(15.0f * u + 3.0f * level + 30.0f);
        base = 300.0f;
        c.brief = "Ragdoll " + n(c.goal) + " m in one take (R to flop). The director from " + std::string(town) +
                  " has a train to catch.";
        break;
    case 6:
        c.goal = whole(20.0f * u + 6.0f * level + 120.0f);
        base = 330.0f;
        c.brief = "Hit something at " + n(c.goal) + "+ km/h. " + std::string(town) +
                  "'s insurers are watching. From a long way off.";
        break;
    case 7:
        c.goal = static_cast<float>(out % 3 + 4);
        base = 360.0f;
        c.brief = "Set off " + n(c.goal) + " explosions. " + std::string(town) + " asked for a display. You are the display.";
        break;
    case 8: {
        const float km = whole(4.0f * u + 0.5f * level + 6.0f);
        c.goal = 1000.0f * km;
        base = 20.0f * km + 280.0f;
        c.brief = "Drive " + n(km) + " km. See the island. Send " + std::string(town) + " a postcard (optional).";
        break;
    }
    case 9:
        c.goal = static_cast<float>(out % 4 + 7);
        base = 340.0f;
        c.brief = "Does " + std::string(town) + " need a bypass? Cause a jam of " + n(c.goal) +
                  " honking cars and we'll know.";
        break;
    case 10:
        c.goal = static_cast<float>(out % 3 + 5);
        base = 320.0f;
        c.brief = "Trigger " + n(c.goal) + " glitches and report them to nobody. " + std::string(town) +
                  "'s IT department thanks you.";
        break;
    case 11:
        c.goal = static_cast<float>(out % 4 + 6);
        base = 260.0f;
        c.brief = "Lose " + n(c.goal) + " parts off your vehicle. " + std::string(town) + "'s scrapyard is short of doors.";
        break;
    case 12:
        c.goal = static_cast<float>(out % 20 + 30);
        base = 280.0f;
        c.brief = "Put " + n(c.goal) + " things down. Blocks, ramps, whatever. " + std::string(town) +
                  "'s planners have given up.";
        break;
    case 13:
        c.goal = stats.rank <= 3 ? 2.0f : 3.0f;
        base = 60.0f * c.goal + 380.0f;
        c.brief = std::string(town) + "'s film studio wants a getaway driver. Get the police after you (" + n(c.goal) +
                  " stars at least) and lose them. They'll be watching. So will the police.";
        break;
    default:
        c.goal = static_cast<float>(out % 4 + 5);
        base = 420.0f;
        c.brief = std::string(town) + " wants a gold statue of itself. Mine " + n(c.goal) + " gold at the quarry.";
        at_place(c, layout, worldgen::PlaceKind::Quarry, "Quarry", 60.0f);
        break;
    }
    // In single precision and cut, so 330 at level 3 pays 428.
    c.reward = eng::saturating_cast<std::uint64_t>(base * (1.0f + 0.1f * level));
    return c;
}

SplitMix64 offer_rng(std::uint64_t world_seed, std::uint32_t day, std::size_t town) {
    // Widened first: a 32-bit shift by 20 would wrap days above 4095.
    return SplitMix64{world_seed ^ (static_cast<std::uint64_t>(day) << 20) ^
                      (static_cast<std::uint64_t>(town) << 8) ^ kOfferSalt};
}

std::array<std::uint8_t, kOffersPerBoard> draw_offer_kinds(SplitMix64& rng) {
    std::array<std::uint8_t, kKinds> left{};
    for (std::uint8_t i = 0; i < kKinds; ++i) left[i] = i;
    std::size_t count = kKinds;
    std::array<std::uint8_t, kOffersPerBoard> picked{};
    for (std::uint8_t& p : picked) {
        const std::size_t at = static_cast<std::size_t>(rng.next_u64() % count);
        p = left[at];
        std::copy(left.begin() + static_cast<std::ptrdiff_t>(at) + 1, left.begin() + static_cast<std::ptrdiff_t>(count),
                  left.begin() + static_cast<std::ptrdiff_t>(at));
        --count;
    }
    return picked;
}

std::vector<Contract> day_offers(const worldgen::IslandLayout& layout, std::size_t town, std::uint32_t day,
                                 const economy::Stats& stats) {
    SplitMix64 rng = offer_rng(layout.seed, day, town);
    const std::array<std::uint8_t, kOffersPerBoard> kinds = draw_offer_kinds(rng);
    const std::string_view name = town < layout.towns.size() ? std::string_view(layout.towns[town].name) : "";
    std::vector<Contract> offers;
    offers.reserve(kOffersPerBoard);
    for (const std::uint8_t k : kinds) offers.push_back(make_contract(k, name, stats, layout, rng));
    return offers;
}

}  // namespace contracts
