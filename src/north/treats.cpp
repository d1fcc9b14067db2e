// G at a sauna or a café in the north: the money goes, a joke about it shows, a stamp slams
// down and the north remembers the first time.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "north/north.h"
#include "north/systems.h"

namespace north {
namespace {

constexpr std::uint8_t kLongNotice = 2;
constexpr float kReach = kTreatUse.reach;
constexpr std::int64_t kSaunaPrice = 6, kFikaPrice = 4;

constexpr std::array<std::string_view, 4> kSaunaLines{
    "Sauna ($6): 90 degrees. Then out, and a roll in the snow. You have never felt this awake.",
    "Sauna ($6): a man called Pekka pours more water on the stones. Nobody speaks. It's perfect.",
    "Sauna ($6): you've gone the colour of a Falu house. That's the right colour.",
    "Sauna ($6), then the snow, then the sauna. Repeat until dorvel.",
};
constexpr std::array<std::string_view, 5> kFikaLines{
    "Coffee and a kanelbulle ($4). You feel lagom: not too much, not too little.",
    "Another fika ($4). Nobody here thinks that's too many. Nobody here counts.",
    "Fika ($4). The coffee is strong enough to stand a spoon in. The spoon is fine with it.",
    "Fika ($4). Somebody asks how you are. They actually want to know. Unsettling.",
    "Fika ($4). The bun is still warm. Everything is dorvel. Everything is lagom.",
};

template <std::size_t N>
bool named(const voxel::VoxelBody& body, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), std::string_view(body.name)) != names.end();
}

template <std::size_t N>
std::optional<glm::vec3> near_named_building(eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&>& bodies,
                                             float x, float z, const std::array<std::string_view, N>& names) {
    std::optional<glm::vec3> near;
    bodies.each([&](const voxel::VoxelBody& body, const eng::GlobalTransform& where) {
        if (near || !named(body, names)) return;
        const glm::vec3 p = where.translation();
        if (glm::length(glm::vec2{p.x - x, p.z - z}) < kReach) near = p;
    });
    return near;
}

}  // namespace

void mark_treat_places(eng::Commands commands,
                       eng::Query<eng::Entity, const voxel::VoxelBody&, eng::Added<voxel::VoxelBody>> bodies) {
    bodies.each([&](eng::Entity e, const voxel::VoxelBody& body) {
        if (named(body, kSaunaNames) || named(body, kFikaNames)) commands.entity(e).insert(kTreatUse);
    });
}

float treat_roll(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    return static_cast<float>((v >> 8) ^ (v >> 24)) * (1.0f / 16777216.0f);
}

TreatSale buy_treat(Treat treat, culture::PriceAnswer offer, economy::Stats& stats, std::uint32_t& visits) {
    TreatSale sale;
    const bool sauna = treat == Treat::Sauna;
    // Something on the house is on the house, debts or no debts.
    if (!culture::affords(stats.money, offer.price)) {
        sale.notices.push_back(
            sauna ? fmt::format("The sauna is ${}. You have less. You stand outside in the snow anyway. Character "
                                "building.",
                                offer.price)
                  : fmt::format("Fika costs ${}. You have less. The kanelbulle looks at you with pity.", offer.price));
        return sale;
    }
    stats.money -= offer.price;
    if (offer.note) sale.notices.push_back(std::move(*offer.note));
    stats.north |= sauna ? kFirstSauna : kFirstFika;
    const std::uint32_t n = visits++;
    sale.notices.emplace_back(sauna ? kSaunaLines[n % kSaunaLines.size()] : kFikaLines[n % kFikaLines.size()]);
    sale.stamp = sauna ? feedback::Stamp{"SAUNA!", {0.95f, 0.4f, 0.25f, 1.0f}}
                       : feedback::Stamp{"FIKA!", {0.85f, 0.55f, 0.25f, 1.0f}};
    sale.paid = true;
    return sale;
}

void offer_treat(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&> transforms,
                 eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&> bodies,
                 common::OfferedPlaces offered) {
    std::optional<glm::vec3> place;
    const eng::GlobalTransform* body = player->body ? transforms.get(*player->body) : nullptr;
    if (body && !(focus && (*focus)->ui_open) && !player->vehicle) {
        const glm::vec3 at = body->translation();
        // A sauna before a café, as the sale looks.
        if (at.x >= 3072.0f)
            if (!(place = near_named_building(bodies, at.x, at.z, kSaunaNames)))
                place = near_named_building(bodies, at.x, at.z, kFikaNames);
    }
    common::offer_use(offered, kTreatUse.taker, place);
}

void sauna_and_fika(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                    eng::Query<const eng::GlobalTransform&> transforms,
                    eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&> bodies, common::UsePlaces uses,
                    eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<feedback::Stamp> stamps, eng::Local<std::uint32_t> visits) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if ((focus && (*focus)->ui_open) || player->vehicle || !player->body) return;
    const auto* body = transforms.get(*player->body);
    if (!body) return;
    const glm::vec3 at = body->translation();
    if (!(at.x >= 3072.0f)) return;

    const economy::Stats& record = stats.read();
    const std::uint32_t v = eng::saturating_cast<std::uint32_t>(record.playtime);
    // The villages know a celebrity when they see one, and price accordingly.
    const culture::PriceAnswer sauna = culture::famous_price(kSaunaPrice, record, treat_roll(v));
    const culture::PriceAnswer fika = culture::famous_price(kFikaPrice, record, treat_roll(v ^ 0xf1cau));
    std::optional<TreatSale> sale;
    if (const auto s = near_named_building(bodies, at.x, at.z, kSaunaNames)) {
        if (!common::nearest_use(uses, kTreatUse.taker, at, *s)) return;
        sale = buy_treat(Treat::Sauna, sauna, *stats, *visits);
    } else if (const auto f = near_named_building(bodies, at.x, at.z, kFikaNames)) {
        if (!common::nearest_use(uses, kTreatUse.taker, at, *f)) return;
        sale = buy_treat(Treat::Fika, fika, *stats, *visits);
    }
    if (!sale) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    for (std::string& text : sale->notices) notices.write(common::Notify{std::move(text), kLongNotice});
    if (sale->stamp) stamps.write(std::move(*sale->stamp));
}

}  // namespace north
