#pragma once
// The King's Day free market: its cries and its buying. Walk up to a blanket, press G, pay two
// dollars and get whatever the seller points at, dropped beside the blanket.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "happenings_state/happenings_state.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"

namespace koningsdag {

inline constexpr float kReach = 2.8f;  // m from a blanket's centre
// A blanket is a place to use G at, within that reach.
inline constexpr common::UsePlace kBlanketUse{kReach, "market blanket"};
inline constexpr std::int64_t kPrice = 2;

struct Goods {
    std::string_view name;
    std::uint8_t mesh;  // 0 oddments, 1 lamp, 2 vase, 3 books, 4 clog
};
extern const std::array<Goods, 20> kGoods;
extern const std::array<std::string_view, 8> kSellerCries;
extern const std::array<std::string_view, 8> kShopperCries;
extern const std::array<std::string_view, 4> kThanks;

// The index of the nearest of `blankets` strictly within 2.8 m of `at`; the first on ties.
std::optional<std::size_t> nearest_blanket(std::span<const glm::vec3> blankets, glm::vec3 at);

// The goods row and the thanks row for a purchase at a blanket at x, the counter already up.
struct Pick {
    std::size_t goods = 0;
    std::size_t thanks = 0;
};
Pick purchase_pick(float blanket_x, std::uint32_t counter);

// The goods' name as an item's: its first letter a capital.
std::string item_name(std::string_view goods);

// One G at a blanket: pays or offers the hug. `stats` changes only when it pays.
struct Sale {
    bool paid = false;
    Pick pick;
    std::string notice;
    bool stamp = false;  // the save's fifth purchase
};
Sale buy(economy::Stats& stats, float blanket_x);

// How long a seller (8..14 s) or a shopper (12..22 s) waits between cries, and which cry comes.
float seller_interval(std::uint64_t id);
float shopper_interval(std::uint64_t id);
std::size_t cry_row(double elapsed, std::uint64_t id);

using Blankets = eng::Query<eng::Entity, Blanket&, const eng::GlobalTransform&>;

// Where G would buy at a blanket at this press (in `common::UseOffer`).
void offer_blanket(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<happenings::Happenings> director,
                   eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                   eng::Query<const eng::GlobalTransform&, eng::With<Blanket>> blankets,
                   std::optional<eng::Res<economy::Stats>> stats, common::OfferedPlaces offered);
void run_market(eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                std::optional<eng::Res<common::UiFocus>> focus, eng::Res<happenings::Happenings> director,
                eng::Res<Market> market, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> places, Blankets blankets, common::UsePlaces uses,
                eng::Query<eng::Entity, Seller&> sellers, eng::Query<eng::Entity, Shopper&> shoppers,
                std::optional<eng::ResMut<economy::Stats>> stats, std::optional<eng::Res<props::PropAssets>> shared,
                eng::Commands commands, eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps);

}  // namespace koningsdag
