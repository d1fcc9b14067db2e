#include <cmath>
#include <limits>

#include "engine/numeric.h"
#include "engine/physics.h"
#include "koningsdag/helpers.h"
#include "koningsdag/koningsdag.h"

namespace koningsdag {
namespace {

constexpr float kBubble = 2.4f;
constexpr float kItemHalf = 0.17f;
constexpr float kItemMass = 4.0f;
constexpr std::uint32_t kStampAt = 5;
constexpr std::string_view kHug =
    "It's two dollars. You haven't got two dollars. The seller offers you a hug instead.";

}  // namespace

const std::array<Goods, 20> kGoods{{
    {"a lamp shaped like a cow", 1},
    {"one (1) clog", 4},
    {"twelve videotapes of the same film", 3},
    {"a framed photo of somebody else's cat", 0},
    {"a vase nobody wanted", 2},
    {"a box of mystery cables", 0},
    {"a painting of a windmill (by a toddler)", 0},
    {"a fondue set, never used", 2},
    {"half a board game", 3},
    {"a bicycle bell (no bicycle)", 1},
    {"a ceramic frog", 2},
    {"a stroopwafel iron", 0},
    {"the heaviest encyclopedia there is (volume F)", 3},
    {"a garden gnome who has seen things", 2},
    {"a cassette labelled DO NOT PLAY", 3},
    {"an accordion missing three keys", 0},
    {"a very small windmill", 1},
    {"the other clog", 4},
    {"an orange wig, barely worn", 2},
    {"a lamp that only works on Tuesdays", 1},
}};

const std::array<std::string_view, 8> kSellerCries{
    "ALLES MOET WEG!",        "TWEE EURO, EEN KOOPJE!",  "HALVE PRIJS!", "NIET GOED, GELD TERUG!",
    "WIE BIEDT?",             "OUDE MEUK, GOEDE PRIJS!", "ZELF GEBREID!", "EVERYTHING MUST GO! EVEN ME!",
};
const std::array<std::string_view, 8> kShopperCries{
    "ORANJE BOVEN!",      "LEVE DE KONING!",     "HOERA!",
    "WAT KOST DAT?",      "GEZELLIG, H\xC3\x88?", "IS DAT EEN TOMPOES?",
    "EVERYTHING IS ORANGE. EVEN ME.", "I PAID TWO EUROS FOR ONE SOCK. NO REGRETS.",
};
const std::array<std::string_view, 4> kThanks{"DANK JE WEL!", "VEEL PLEZIER ERMEE!", "GEEN GARANTIE!",
                                              "GOEDE KEUS!"};

std::optional<std::size_t> nearest_blanket(std::span<const glm::vec3> blankets, glm::vec3 at) {
    std::optional<std::size_t> best;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < blankets.size(); ++i) {
        const float d = glm::distance(blankets[i], at);
        if (d < kReach && d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

Pick purchase_pick(float blanket_x, std::uint32_t counter) {
    const std::uint64_t whole = eng::saturating_cast<std::uint64_t>(std::floor(std::abs(blanket_x)));
    const std::uint64_t r = 7 * whole + counter;  // wraps, as it may
    return Pick{static_cast<std::size_t>(r % kGoods.size()), static_cast<std::size_t>(r % kThanks.size())};
}

std::string item_name(std::string_view goods) {
    std::string name(goods);
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

Sale buy(economy::Stats& stats, float blanket_x) {
    Sale sale;
    if (stats.money < kPrice) {
        sale.notice = std::string(kHug);
        return sale;
    }
    stats.money -= kPrice;
    stats.vrijmarkt += 1;
    sale.paid = true;
    sale.pick = purchase_pick(blanket_x, stats.vrijmarkt);
    sale.notice = "You bought " + std::string(kGoods[sale.pick.goods].name) + " for $2. It's perfect. (E picks it up.)";
    sale.stamp = stats.vrijmarkt == kStampAt;
    return sale;
}

float seller_interval(std::uint64_t id) { return 8.0f + static_cast<float>(id % 7); }
float shopper_interval(std::uint64_t id) { return 12.0f + static_cast<float>(id % 11); }

std::size_t cry_row(double elapsed, std::uint64_t id) {
    const std::uint64_t e = eng::saturating_cast<std::uint64_t>(std::isnan(elapsed) ? 0.0 : elapsed);
    return static_cast<std::size_t>((e + id) % 8);
}

void offer_blanket(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<happenings::Happenings> director,
                   eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                   eng::Query<const eng::GlobalTransform&, eng::With<Blanket>> blankets,
                   std::optional<eng::Res<economy::Stats>> stats, common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? places.get(*player->body) : nullptr;
    if (director->current == happenings::kKingsDay && stats && body && !(focus && (*focus)->ui_open) &&
        !player->vehicle) {
        // The nearest blanket in reach, as the sale finds it.
        const glm::vec3 p = body->translation();
        float best_d = std::numeric_limits<float>::infinity();
        blankets.each([&](const eng::GlobalTransform& g) {
            const float d = glm::distance(g.translation(), p);
            if (d < kReach && d < best_d) {
                best_d = d;
                at = g.translation();
            }
        });
    }
    common::offer_use(offered, kBlanketUse.taker, at);
}

void run_market(eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                std::optional<eng::Res<common::UiFocus>> focus, eng::Res<happenings::Happenings> director,
                eng::Res<Market> market, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> places, Blankets blankets, common::UsePlaces uses,
                eng::Query<eng::Entity, Seller&> sellers, eng::Query<eng::Entity, Shopper&> shoppers,
                std::optional<eng::ResMut<economy::Stats>> stats, std::optional<eng::Res<props::PropAssets>> shared,
                eng::Commands commands, eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps) {
    if (director->current != happenings::kKingsDay) return;
    const float dt = time->delta_secs();
    const double elapsed = time->elapsed_secs_f64();
    sellers.each([&](eng::Entity e, Seller& s) {
        s.shout_timer -= dt;
        if (s.shout_timer > 0.0f) return;
        s.shout_timer = seller_interval(e.bits());
        says.write(npc::Say{std::string(kSellerCries[cry_row(elapsed, e.bits())]), e, kBubble});
    });
    shoppers.each([&](eng::Entity e, Shopper& s) {
        s.shout_timer -= dt;
        if (s.shout_timer > 0.0f) return;
        s.shout_timer = shopper_interval(e.bits());
        says.write(npc::Say{std::string(kShopperCries[cry_row(elapsed, e.bits())]), e, kBubble});
    });

    if (!stats || !keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if ((focus && (*focus)->ui_open) || player->vehicle || !player->body) return;
    const eng::GlobalTransform* body = places.get(*player->body);
    if (!body) return;
    const glm::vec3 p = body->translation();
    // The nearest blanket in reach, the first found on equal distances.
    Blanket* best = nullptr;
    glm::vec3 at{0.0f};
    float best_d = std::numeric_limits<float>::infinity();
    blankets.each([&](eng::Entity, Blanket& b, const eng::GlobalTransform& g) {
        const float d = glm::distance(g.translation(), p);
        if (d < kReach && d < best_d) {
            best = &b;
            best_d = d;
            at = g.translation();
        }
    });
    if (!best || !common::nearest_use(uses, kBlanketUse.taker, p, at)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    const Sale sale = buy(**stats, at.x);
    notices.write(common::Notify{sale.notice, 2});
    if (!sale.paid) return;
    Blanket& blanket = *best;
    blanket.sold += 1;
    glm::vec2 q{p.x - at.x, p.z - at.z};
    const float ql = glm::length(q);
    q = ql > 0.0f ? q / ql : glm::vec2(1.0f, 0.0f);
    const glm::vec3 drop = at + glm::vec3(q.x, 0.4f, q.y);
    const Goods& goods = kGoods[sale.pick.goods];
    if (goods.mesh < market->goods.size()) {
        eng::EntityCommands item = commands.spawn(
            eng::Name{item_name(goods.name)}, eng::Mesh3d{market->goods[goods.mesh]},
            eng::Transform::from_translation(drop), eng::Position{drop}, eng::RigidBody::Dynamic,
            eng::Collider::cuboid(2.0f * kItemHalf, 2.0f * kItemHalf, 2.0f * kItemHalf), eng::Mass{kItemMass},
            eng::CollisionLayers{kPropsLayer, 0xFFFFFFFFu});
        if (shared) item.insert(eng::MeshMaterial3d<eng::StandardMaterial>{(*shared)->prop_material});
    }
    says.write(npc::Say{std::string(kThanks[sale.pick.thanks]), blanket.seller, kBubble});
    sounds.write(common::PlaySfx{std::nullopt, 0.7f, 1.0f, common::Sfx::Coin});
    if (sale.stamp) stamps.write(feedback::Stamp{"ALLES MOET WEG!", {1.0f, 0.5f, 0.0f, 1.0f}});
}

}  // namespace koningsdag
