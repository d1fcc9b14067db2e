// G on foot in the woods: a nibble of the gingerbread house, a frikandel at the campsite's snack
// bar, a soak at the Kurhaus, a Brezel, or a look into the cuckoo clock shop. One counter of
// presses turns the joke rows of every place.
#include <algorithm>
#include <cmath>

#include "woods/systems.h"

namespace woods {
namespace {

constexpr std::uint8_t kSentence = 2;
constexpr float kShopReach = kShopUse.reach;

constexpr std::array<std::string_view, 4> kNibbles{
    "You nibble the gingerbread house. From inside, a voice: \"Knusper, knusper, knäuschen, wer knuspert an meinem "
    "Häuschen?\" You say: the wind. It works.",
    "Another nibble. The windows are boiled sweets. The door frame is a candy cane. The voice inside is getting "
    "suspicious.",
    "You eat a sugared almond off the roof. Somewhere inside, an oven is warming up. Probably for bread.",
    "\"It's only the wind,\" you say, with your mouth full of wall.",
};
constexpr std::array<std::string_view, 4> kFrikandels{
    "Frikandel speciaal ($3): mayonnaise, curry ketchup, chopped onions. Nobody knows what's in the frikandel. "
    "That's part of it.",
    "Another frikandel ($3). The man at the snack bar drove them here from Zwolle, in the caravan's freezer. Eleven "
    "hours.",
    "A frikandel ($3) and a \"lekker, hè?\" You agree. It is lekker.",
    "Frikandel ($3). Behind you somebody's watching the Dutch news on a satellite dish, halfway up a mountain. "
    "Gezellig.",
};
constexpr std::array<std::string_view, 3> kSoaks{
    "The Kurhaus ($8): an hour in warm water full of minerals. You're now 8% more dorvel.",
    "The Kurhaus ($8): a man in a white coat says the water cures everything. You feel cured of something.",
    "The Kurhaus ($8): the sign says RUHE. Everybody is very quiet. It's the loudest silence you've ever heard.",
};
constexpr std::array<std::string_view, 3> kBrezels{
    "A Brezel ($3): warm, salty, shaped like arms folded in disapproval. Perfect.",
    "Another Brezel ($3). The baker nods. Two is correct. Three would be showing off.",
    "A Brezel ($3) and a lecture on the proper Brezel fold. You nod along. You understand nothing.",
};

const std::array<Treat, 4> kTreats{{
    {0, "", kNibbles.data(), kNibbles.size(), "KNUSPER!", {0.75f, 0.45f, 0.2f, 1.0f}, kFirstNibble},
    {3,
     "A frikandel speciaal is $3. You have less. The Dutchman behind the counter says \"jammer\" and means it.",
     kFrikandels.data(), kFrikandels.size(), "LEKKER!", {1.0f, 0.5f, 0.05f, 1.0f}, kFirstFrikandel},
    {8,
     "The Kurhaus is $8. You have less. You stand outside and breathe the healthy air instead. That's free.",
     kSoaks.data(), kSoaks.size(), "KUR!", {0.4f, 0.75f, 0.9f, 1.0f}, kFirstKurhaus},
    {3, "A Brezel is $3. You have less. The baker gives you a look that could knot dough.", kBrezels.data(),
     kBrezels.size(), "BREZEL!", {0.75f, 0.5f, 0.2f, 1.0f}, kFirstBrezel},
}};

}  // namespace

const Treat& treat_of(Stand stand) { return kTreats[static_cast<std::size_t>(stand)]; }

Sale sell_treat(economy::Stats& stats, std::uint32_t presses, const Treat& treat) {
    // Something on the house is on the house, debts or no debts.
    if (treat.price != 0 && stats.money < treat.price) return Sale{std::string(treat.refusal), std::nullopt};
    stats.money -= treat.price;
    stats.woods |= treat.first;
    const std::size_t row = (static_cast<std::size_t>(presses) + treat.row_count - 1) % treat.row_count;
    return Sale{std::string(treat.rows[row]), feedback::Stamp{std::string(treat.stamp), treat.colour}};
}

std::optional<glm::vec3> near_named_shop(eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&>& buildings,
                                         float x, float z, std::string_view name) {
    std::optional<glm::vec3> near;
    buildings.each([&](const voxel::VoxelBody& body, const eng::GlobalTransform& where) {
        if (near || body.name != name) return;
        const glm::vec3 p = where.translation();
        if (glm::length(glm::vec2{p.x - x, p.z - z}) < kShopReach) near = p;
    });
    return near;
}

void mark_woods_shops(eng::Commands commands,
                      eng::Query<eng::Entity, const voxel::VoxelBody&, eng::Added<voxel::VoxelBody>> bodies) {
    bodies.each([&](eng::Entity e, const voxel::VoxelBody& body) {
        if (std::find(kShopNames.begin(), kShopNames.end(), std::string_view(body.name)) != kShopNames.end())
            commands.entity(e).insert(kShopUse);
    });
}

void offer_woods_vendor(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                        eng::Query<const eng::GlobalTransform&> transforms,
                        eng::Query<const eng::GlobalTransform&, eng::With<Gingerbread>> houses,
                        eng::Query<const eng::GlobalTransform&, eng::With<Snackbar>> bars,
                        eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&> buildings,
                        common::OfferedPlaces offered) {
    std::optional<glm::vec3> place;
    const eng::GlobalTransform* body = player->body ? transforms.get(*player->body) : nullptr;
    if (body && !(focus && (*focus)->ui_open) && !player->vehicle && body->translation().x > kWoodsLine) {
        // In the sale's order: the gingerbread house, the snack bar, then the shops by name.
        const glm::vec3 at = body->translation();
        place = near_gingerbread(houses, at);
        if (!place) place = near_snackbar(bars, at);
        for (std::size_t i = 0; !place && i < 3; ++i) place = near_named_shop(buildings, at.x, at.z, kShopNames[i]);
    }
    common::offer_use(offered, kVendorTaker, place);
}

void serve_woods_vendors(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                         std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                         eng::Query<const eng::GlobalTransform&> transforms,
                         eng::Query<const eng::GlobalTransform&, eng::With<Gingerbread>> houses,
                         eng::Query<const eng::GlobalTransform&, eng::With<Snackbar>> bars,
                         eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&> buildings,
                         common::UsePlaces uses, eng::ResMut<economy::Stats> stats,
                         eng::MessageWriter<common::Notify> notices,
                         eng::MessageWriter<feedback::Stamp> stamps, eng::Local<std::uint32_t> presses) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if ((focus && (*focus)->ui_open) || player->vehicle || !player->body) return;
    const eng::GlobalTransform* body = transforms.get(*player->body);
    if (!body) return;
    const glm::vec3 at = body->translation();
    if (!(at.x > kWoodsLine)) return;
    // Counted before any place is looked for: a stray press turns the rows too.
    ++*presses;
    std::optional<Stand> stand;
    std::optional<glm::vec3> place;
    if ((place = near_gingerbread(houses, at)))
        stand = Stand::Gingerbread;
    else if ((place = near_snackbar(bars, at)))
        stand = Stand::Snackbar;
    else if ((place = near_named_shop(buildings, at.x, at.z, kShopNames[0])))
        stand = Stand::Kurhaus;
    else if ((place = near_named_shop(buildings, at.x, at.z, kShopNames[1])))
        stand = Stand::Bakery;
    else
        place = near_named_shop(buildings, at.x, at.z, kShopNames[2]);
    if (!place || !common::nearest_use(uses, kVendorTaker, at, *place)) return;
    if (!stand) {
        (*keys)->consume(eng::KeyCode::KeyG);
        notices.write(common::Notify{std::string(kClockShopNotice), kSentence});
        return;
    }
    (*keys)->consume(eng::KeyCode::KeyG);
    Sale sale = sell_treat(*stats, *presses, treat_of(*stand));
    notices.write(common::Notify{std::move(sale.notice), kSentence});
    if (sale.stamp) stamps.write(std::move(*sale.stamp));
}

}  // namespace woods
