// The homes' plain rules: where things stand inside, which home is the best, what a piece
// costs and how cosy it all is, what G does where, and when the lamp comes on.
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "homes/homes.h"
#include "noise/noise.h"
#include "sky/sky.h"

namespace homes {
namespace {

constexpr float kSignReach = kSignUse.reach;
constexpr float kBedReach = kHomeBedUse.reach;
constexpr float kCatalogueReach = kCatalogueUse.reach;
constexpr float kRoofLine = 4.0f;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool owns(const economy::Stats& stats, std::uint64_t kind) { return kind < 32 && ((stats.homes >> kind) & 1u) != 0; }

std::uint32_t bits_of(unsigned __int128 v) {
    return static_cast<std::uint32_t>(std::popcount(static_cast<std::uint64_t>(v)) +
                                      std::popcount(static_cast<std::uint64_t>(v >> 64)));
}

}  // namespace

const std::array<FurnitureItem, 12> FURNITURE{{
    {"A Sofa", "For sitting. Or for driving, if you're into that (see: the Garage).", 450, 3},
    {"A Television", "Shows the news. The news is about you.", 900, 2},
    {"A Rug", "Ties the room together.", 240, 2},
    {"A Lamp", "Cosy light for long nights.", 180, 2},
    {"A Houseplant", "Needs no water. Suspicious.", 120, 1},
    {"A Fridge (Stationary)", "Unlike the one in the Toy Catalogue, this one stays put. Probably.", 750, 2},
    {"A Bookshelf", "Full of books you'll definitely read.", 360, 2},
    {"A Trophy Cabinet", "Your trophies, on display. It fills up as you earn them.", 1200, 3},
    {"A Gnome Shelf", "A little gnome for every Dorvel Gnome you've found.", 900, 2},
    {"An Arcade Machine", "It only plays one game. The game is this game.", 2400, 3},
    {"A Fish Tank", "For fish. You'll need to catch some.", 1500, 3},
    {"A Portrait of a Cow", "An old master. The cow's name was Brenda.", 600, 2},
}};

std::string for_sale_prompt(const HomeSpec& spec) {
    return fmt::format("FOR SALE: {} (${}). G to buy", spec.name,
                       format_thousands(static_cast<std::int64_t>(spec.price)));
}

glm::vec3 spot_in_home(const HomeForSale& home, float a, float b) {
    const glm::vec2 half = HOME_KINDS[home.kind].half_extents;
    const glm::vec3 local{a * (half.x - 0.75f), 0.2f, b * (half.y - 0.75f)};
    return home.pos + glm::angleAxis(home.yaw, glm::vec3{0.0f, 1.0f, 0.0f}) * local;
}

std::optional<HomeForSale> best_home(const Homes& homes, const economy::Stats& stats) {
    std::optional<HomeForSale> best;
    for (const HomeForSale& h : homes.for_sale)
        if (owns(stats, h.kind) && (!best || h.kind > best->kind)) best = h;
    return best;
}

bool inside_home(const HomeForSale& home, glm::vec3 player) {
    const glm::vec2 half = HOME_KINDS[home.kind].half_extents;
    const glm::vec3 local = glm::angleAxis(-home.yaw, glm::vec3{0.0f, 1.0f, 0.0f}) * (player - home.pos);
    return std::abs(local.x) < half.x && std::abs(local.z) < half.y && local.y > -1.0f && local.y < kRoofLine;
}

Bought buy_furnishing(economy::Stats& stats, std::size_t item) {
    const FurnitureItem& f = FURNITURE[item];
    if ((stats.furniture >> item) & 1u) return {false, "You already have " + lower(f.name) + ". One is plenty."};
    const std::int64_t price = static_cast<std::int64_t>(f.price);
    if (stats.money < price) return {false, fmt::format("{} costs ${}. You have ${}.", f.name, f.price, stats.money)};
    stats.money -= price;
    stats.furniture |= 1u << item;
    return {true, std::string(f.name)};
}

std::uint32_t cosiness(const economy::Stats& stats) {
    std::uint32_t out = 1;
    for (std::size_t i = 0; i < FURNITURE.size(); ++i)
        if ((stats.furniture >> i) & 1u) out += FURNITURE[i].cosiness;
    return out;
}

std::uint32_t trophy_count(const economy::Stats& stats) { return bits_of(stats.trophies[0]) + bits_of(stats.trophies[1]); }
std::uint32_t gnome_count(const economy::Stats& stats) { return static_cast<std::uint32_t>(std::popcount(stats.gnomes)); }

FurnishedSignature signature_of(const HomeForSale& best, const economy::Stats& stats) {
    return {best.kind, stats.furniture, trophy_count(stats), gnome_count(stats)};
}

std::string sign_prompt(const HomeForSale& home, const std::optional<HomeForSale>& best, const economy::Stats& stats) {
    const HomeSpec& spec = HOME_KINDS[home.kind];
    if (!owns(stats, home.kind)) return for_sale_prompt(spec);
    if (best && best->kind == home.kind) return std::string(spec.name) + ": HOME SWEET HOME";
    return std::string(spec.name) + ": yours (your stuff's at the " +
           std::string(best ? HOME_KINDS[best->kind].name : spec.name) + ")";
}

float lamp_intensity(float t) {
    // The sky's own sun: the lamp comes on as the sun goes low.
    return sky::sun_direction(t).y < 0.1f ? 90000.0f : 15000.0f;
}

HomeAction home_action(const Homes& homes, const economy::Stats& stats, glm::vec3 player) {
    for (std::size_t i = 0; i < homes.for_sale.size(); ++i) {
        const glm::vec3 s = homes.for_sale[i].sign_pos;
        if (std::hypot(s.x - player.x, s.z - player.z) < kSignReach) return {HomeUse::Sign, i, s};
    }
    const std::optional<HomeForSale> best = best_home(homes, stats);
    if (!best) return {};
    const glm::vec3 bed = spot_in_home(*best, 0.7f, -0.62f), catalogue = spot_in_home(*best, -0.7f, 0.8f);
    if (glm::distance(player, bed) < kBedReach) return {HomeUse::Bed, 0, bed};
    if (glm::distance(player, catalogue) < kCatalogueReach) return {HomeUse::Catalogue, 0, catalogue};
    return {};
}

}  // namespace homes
