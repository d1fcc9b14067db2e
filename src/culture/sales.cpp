// Buying the local snack: G at a stand pays, reads a line about what you ate and stamps a
// word of the local language on the screen.
#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "culture/culture.h"
#include "status/status.h"

namespace culture {
namespace {

constexpr float kReach = kSnackUse.reach;
constexpr std::uint8_t kVendorNotice = 2;
const glm::vec4 kStampColour{1.0f, 0.72f, 0.2f, 1.0f};

}  // namespace

PriceAnswer table_price(std::int64_t price, const economy::Stats&, float) { return {price, std::nullopt}; }

PriceAnswer famous_price(std::int64_t price, const economy::Stats& buyer, float roll) {
    // Prices below 0 are nobody's to double.
    if (price < 0) return {price, std::nullopt};
    status::VendorAnswer answer = status::vendor_fame_reaction(std::uint64_t(price), buyer, roll);
    return {std::int64_t(std::min<std::uint64_t>(answer.price, std::uint64_t(INT64_MAX))), std::move(answer.line)};
}

float sale_roll(std::uint64_t purchases) {
    std::uint32_t h = std::uint32_t(purchases);
    h = (h ^ (h >> 16)) * 0x7feb352du;
    h = (h ^ (h >> 15)) * 0x846ca68bu;
    return float((h >> 8) ^ (h >> 24)) * (1.0f / 16777216.0f);
}

std::optional<std::size_t> stand_in_reach(glm::vec3 player, std::span<const glm::vec3> stands) {
    std::optional<std::size_t> best;
    float nearest = kReach;
    for (std::size_t i = 0; i < stands.size(); ++i) {
        const float d = glm::distance(player, stands[i]);
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

Sale sell_snack(std::size_t row, economy::Stats& stats, std::uint64_t& purchases, float roll, PriceReaction react) {
    const Snack& snack = vendor_table()[row];
    PriceAnswer answer = react(snack.price, stats, roll);
    Sale sale;
    if (!affords(stats.money, answer.price)) {
        // A broke player's debt is nobody's business: the sign reads $0.
        sale.notices.push_back(fmt::format("{} is ${}. You've got ${}. The stand's owner looks at you with great sympathy.",
                                           snack.item, answer.price, std::max<std::int64_t>(stats.money, 0)));
        sale.sound = common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime};
        return sale;
    }
    stats.money -= answer.price;
    stats.snacks |= 1u << row;
    const std::uint64_t c = purchases++;
    sale.paid = true;
    sale.notices.emplace_back(snack.lines[c % 2]);
    if (answer.note) sale.notices.push_back(std::move(*answer.note));
    sale.stamp = juice::Stamp{std::string(snack.cheer), kStampColour};
    sale.sound = common::PlaySfx{std::nullopt, 0.6f, 1.0f, common::Sfx::Coin};
    return sale;
}

void offer_snack_stand(std::optional<eng::Res<common::UiFocus>> focus,
                       std::optional<eng::Res<player::PlayerState>> player, eng::Query<const eng::Transform&> bodies,
                       eng::Query<const SnackStand&, const eng::GlobalTransform&> stands,
                       common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::Transform* body = player && (*player)->body ? bodies.get(*(*player)->body) : nullptr;
    if (body && !(focus && (*focus)->ui_open) && !(*player)->vehicle) {
        std::vector<glm::vec3> places;
        std::vector<const SnackStand*> signs;
        for (auto [stand, place] : stands) {
            places.push_back(place.translation());
            signs.push_back(&stand);
        }
        // The nearest stand sells, if its sign is a snack's.
        if (const std::optional<std::size_t> near = stand_in_reach(body->translation, places);
            near && find_snack(signs[*near]->sign).row)
            at = places[*near];
    }
    common::offer_use(offered, kSnackUse.taker, at);
}

void serve_snacks(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                  std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<player::PlayerState>> player,
                  eng::Query<const eng::Transform&> bodies,
                  eng::Query<const SnackStand&, const eng::GlobalTransform&> stands, common::UsePlaces uses,
                  eng::ResMut<economy::Stats> stats,
                  eng::Local<SnackPurchases> purchases, eng::MessageWriter<common::Notify> notices,
                  eng::MessageWriter<juice::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    if (!player || (*player)->vehicle || !(*player)->body) return;
    const auto body = bodies.get(*(*player)->body);
    if (!body) return;
    const glm::vec3 at = body->translation;

    std::vector<glm::vec3> places;
    std::vector<const SnackStand*> signs;
    for (auto [stand, place] : stands) {
        places.push_back(place.translation());
        signs.push_back(&stand);
    }
    const std::optional<std::size_t> near = stand_in_reach(at, places);
    if (!near || !common::nearest_use(uses, kSnackUse.taker, at, places[*near])) return;
    const SnackFind found = find_snack(signs[*near]->sign);
    if (!found.row) return;
    (*keys)->consume(eng::KeyCode::KeyG);

    Sale sale = sell_snack(found.index, *stats, purchases->count, sale_roll(purchases->count), famous_price);
    for (std::string& text : sale.notices) notices.write(common::Notify{std::move(text), kVendorNotice});
    if (sale.stamp) stamps.write(std::move(*sale.stamp));
    sounds.write(sale.sound);
}

}  // namespace culture
