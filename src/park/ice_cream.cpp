// The ice cream stand: G buys one, at a price a famous face may change, with one of four
// little descriptions in turn, a stamp and the vendor's thanks.
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "chatter/chatter.h"
#include "noise/noise.h"
#include "park/park.h"
#include "park/systems.h"

namespace park {
namespace {

constexpr float kStandReach = kIceCreamUse.reach;
constexpr std::int64_t kPrice = 2;
constexpr std::uint8_t kIceCreamFlavour = 2;
constexpr std::uint8_t kVendorKind = 2;
constexpr std::uint8_t kVendorSpeaker = 26, kThanks = 4;
constexpr float kVendorQuiet = 9.0f;

constexpr std::string_view kLines[4] = {
    "An ice cream ($2). Vanilla. It's always vanilla. It's already dripping on your shoe.",
    "Another ice cream ($2): one scoop, a wafer, and one sprinkle, counted out by hand.",
    "An ice cream ($2). A pigeon watches you eat it. You eat faster. The pigeon walks closer.",
    "Ice cream ($2), in the park, like a dorvel person. Brain freeze. Worth it.",
};

std::string priced(std::string_view line, std::int64_t price) {
    std::string out;
    const std::string dollars = fmt::format("${}", price);
    for (std::size_t i = 0; i < line.size();) {
        if (line.substr(i, 2) == "$2") {
            out += dollars;
            i += 2;
        } else {
            out += line[i++];
        }
    }
    return out;
}

}  // namespace

float ice_cream_roll(float playtime) { return unit_draw(std::bit_cast<std::uint32_t>(playtime)); }

IceCreamSale sell_one_ice_cream(economy::Stats& stats, std::uint64_t& sold, float roll, culture::PriceReaction react) {
    culture::PriceAnswer answer = react(kPrice, stats, roll);
    IceCreamSale sale;
    if (!culture::affords(stats.money, answer.price)) {
        sale.notices.push_back(fmt::format(
            "An ice cream is ${}. You've got ${}. The vendor looks at you like a sad puppy looks at a sausage.",
            answer.price, std::max<std::int64_t>(stats.money, 0)));
        return sale;
    }
    stats.money -= answer.price;
    sale.paid = true;
    sale.notices.push_back(priced(kLines[sold % 4], answer.price));
    ++sold;
    if (answer.note) sale.notices.push_back(std::move(*answer.note));
    return sale;
}

std::optional<eng::Entity> find_vendor(eng::Query<eng::Entity, Parkgoer&>& people) {
    std::optional<eng::Entity> vendor;
    people.each([&](eng::Entity e, Parkgoer& p) {
        if (!vendor && p.kind == kVendorKind) vendor = e;
    });
    return vendor;
}

namespace {

std::optional<glm::vec3> ice_cream_stand_in_reach(
    eng::Query<const eng::GlobalTransform&, eng::With<IceCreamStand>>& stands, glm::vec3 me) {
    std::optional<glm::vec3> near;
    stands.each([&](const eng::GlobalTransform& g) {
        if (!near && glm::distance(g.translation(), me) < kStandReach) near = g.translation();
    });
    return near;
}

}  // namespace

void offer_ice_cream(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&> places,
                     eng::Query<const eng::GlobalTransform&, eng::With<IceCreamStand>> stands,
                     common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? places.get(*player->body) : nullptr;
    if (body && !(focus && (*focus)->ui_open) && !player->vehicle)
        at = ice_cream_stand_in_reach(stands, body->translation());
    common::offer_use(offered, kIceCreamUse.taker, at);
}

void sell_ice_cream(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                    eng::Query<const eng::GlobalTransform&> places,
                    eng::Query<const eng::GlobalTransform&, eng::With<IceCreamStand>> stands, common::UsePlaces uses,
                    eng::Query<eng::Entity, Parkgoer&> people, eng::ResMut<economy::Stats> stats,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<npc::Say> says,
                    eng::Local<IceCreamSold> sold) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    if (player->vehicle || !player->body) return;
    const eng::GlobalTransform* body = places.get(*player->body);
    if (!body) return;
    const glm::vec3 me = body->translation();
    const std::optional<glm::vec3> near = ice_cream_stand_in_reach(stands, me);
    if (!near || !common::nearest_use(uses, kIceCreamUse.taker, me, *near)) return;
    (*keys)->consume(eng::KeyCode::KeyG);

    // The vendor reads the papers: a hero eats free now and then, a menace pays double.
    IceCreamSale sale = sell_one_ice_cream(*stats, sold->count, ice_cream_roll(stats->playtime), culture::famous_price);
    for (std::string& n : sale.notices) notices.write(common::Notify{std::move(n), kIceCreamFlavour});
    if (!sale.paid) {
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
        return;
    }
    stamps.write(feedback::Stamp{"YUM!", {1.0f, 0.55f, 0.75f, 1.0f}});
    sounds.write(common::PlaySfx{std::nullopt, 0.6f, 1.0f, common::Sfx::Coin});
    if (const std::optional<eng::Entity> vendor = find_vendor(people)) {
        if (auto p = people.get(*vendor)) std::get<1>(*p).timer = kVendorQuiet;
        says.write(chatter::say_line_ref(*vendor, kVendorSpeaker, kThanks, 2.4f));
    }
}

}  // namespace park
