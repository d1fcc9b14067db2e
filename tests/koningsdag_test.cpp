// The free market's buying and cries: reach, the nearer blanket, the price, the goods walking
// one row a purchase, the stamp on the fifth, and the cry timers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "characters/characters.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "happenings/happenings.h"
#include "koningsdag/koningsdag.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "support/app.h"

TEST(KoningsdagBuying, OnlyABlanketInReachSellsAndTheNearerOfTwo) {
    struct Case {
        const char* what;
        std::vector<glm::vec3> blankets;
        std::optional<std::size_t> sells;
    };
    for (const Case& c : std::vector<Case>{
             {"2.79 m", {{2.79f, 0.0f, 0.0f}}, 0},
             {"2.8 m is out of reach", {{2.8f, 0.0f, 0.0f}}, std::nullopt},
             {"the nearer of two", {{2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}, 1},
             {"equal: the first found", {{0.0f, 0.0f, 1.5f}, {0.0f, 0.0f, -1.5f}}, 0},
             {"3D distance: above counts", {{0.0f, 2.9f, 0.0f}}, std::nullopt},
             {"none", {}, std::nullopt},
         })
        EXPECT_EQ(koningsdag::nearest_blanket(c.blankets, glm::vec3(0.0f)), c.sells) << c.what;
}

TEST(KoningsdagBuying, TwoDollarsBuyAndOneGetsAHug) {
    struct Case {
        std::int64_t money;
        bool paid;
        std::int64_t left;
        std::uint32_t counter;
    };
    for (const Case& c : {Case{2, true, 0, 1}, Case{1, false, 1, 0}, Case{0, false, 0, 0}, Case{50, true, 48, 1}}) {
        economy::Stats s;
        s.money = c.money;
        const koningsdag::Sale sale = koningsdag::buy(s, 0.0f);
        EXPECT_EQ(sale.paid, c.paid) << c.money;
        EXPECT_EQ(s.money, c.left) << c.money;
        EXPECT_EQ(s.vrijmarkt, c.counter) << c.money;
        if (!c.paid) {
            EXPECT_EQ(sale.notice,
                      "It's two dollars. You haven't got two dollars. The seller offers you a hug instead.");
        }
    }
}

TEST(KoningsdagBuying, RowsWalkOneAPurchaseFromTheBlanketsPlaceAndTheFifthIsStamped) {
    economy::Stats s;
    s.money = 100;
    const koningsdag::Sale first = koningsdag::buy(s, 0.0f);
    EXPECT_EQ(first.pick.goods, 1u);
    EXPECT_EQ(koningsdag::kGoods[first.pick.goods].name, "one (1) clog");
    EXPECT_EQ(koningsdag::kThanks[first.pick.thanks], "VEEL PLEZIER ERMEE!");
    EXPECT_EQ(first.notice, "You bought one (1) clog for $2. It's perfect. (E picks it up.)");
    std::vector<bool> stamps{first.stamp};
    std::size_t last = first.pick.goods;
    for (int i = 0; i < 6; ++i) {
        const koningsdag::Sale next = koningsdag::buy(s, 0.0f);
        EXPECT_EQ(next.pick.goods, (last + 1) % 20);
        last = next.pick.goods;
        stamps.push_back(next.stamp);
    }
    EXPECT_EQ(stamps, (std::vector<bool>{false, false, false, false, true, false, false})) << "the fifth only";

    struct Place {
        float x;
        std::uint32_t counter;
        std::size_t goods, thanks;
    };
    for (const Place& p : {Place{3.9f, 1, 2, 2}, Place{-3.9f, 1, 2, 2}, Place{20.0f, 0, 0, 0},
                           Place{1e30f, 0, 0, 0}, Place{std::nanf(""), 2, 2, 2}}) {
        const koningsdag::Pick pick = koningsdag::purchase_pick(p.x, p.counter);
        if (p.x == 1e30f) {
            // Saturates to the largest whole number: 7 times it wraps, and the row follows.
            const std::uint64_t r = 7 * std::numeric_limits<std::uint64_t>::max() + p.counter;
            EXPECT_EQ(pick.goods, r % 20);
            EXPECT_EQ(pick.thanks, r % 4);
            continue;
        }
        EXPECT_EQ(pick.goods, p.goods) << p.x;
        EXPECT_EQ(pick.thanks, p.thanks) << p.x;
    }
    EXPECT_EQ(koningsdag::item_name("a lamp shaped like a cow"), "A lamp shaped like a cow");
    EXPECT_EQ(koningsdag::item_name("one (1) clog"), "One (1) clog");
}

TEST(KoningsdagCries, IntervalsHangOnTheIdAndTheCryOnTheSecond) {
    for (std::uint64_t id = 0; id < 200; ++id) {
        EXPECT_GE(koningsdag::seller_interval(id), 8.0f);
        EXPECT_LE(koningsdag::seller_interval(id), 14.0f);
        EXPECT_GE(koningsdag::shopper_interval(id), 12.0f);
        EXPECT_LE(koningsdag::shopper_interval(id), 22.0f);
    }
    EXPECT_EQ(koningsdag::seller_interval(7 * 5 + 3), 11.0f);
    EXPECT_EQ(koningsdag::shopper_interval(11 * 2 + 10), 22.0f);
    EXPECT_EQ(koningsdag::cry_row(5.9, 4), 1u);
    EXPECT_EQ(koningsdag::cry_row(6.0, 4), 2u);
    EXPECT_EQ(koningsdag::cry_row(std::nan(""), 3), 3u) << "no time is second 0";
    EXPECT_EQ(koningsdag::cry_row(-4.0, 3), 3u) << "before the start is second 0";
    EXPECT_EQ(koningsdag::kShopperCries[4], "GEZELLIG, H\xC3\x88?");
}

namespace {

eng::GlobalTransform placed(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }

// A market of two blankets running, the player on foot at the origin with $10.
struct MarketScene {
    test::HeadlessApp app;
    eng::Entity body, near_seller, far_seller, near_blanket;
    MarketScene() {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>();
        app.collect<npc::Say>().collect<common::Notify>().collect<common::PlaySfx>().collect<feedback::Stamp>();
        app.add_plugins(happenings::HappeningsPlugin{});
        body = world().spawn(placed({0, 0, 0}), characters::Character{});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(p);
        near_seller = world().spawn(koningsdag::Seller{1000.0f});
        far_seller = world().spawn(koningsdag::Seller{1000.0f});
        world().spawn(placed({2.0f, 0, 0}), koningsdag::Blanket{far_seller, 0});
        near_blanket = world().spawn(placed({0, 0, -1.0f}), koningsdag::Blanket{near_seller, 0});
        happenings::Happenings& h = *world().resource_mut<happenings::Happenings>();
        h.current = happenings::kKingsDay;
        h.time_left = 100.0f;
        h.wait = 1000.0f;
        world().resource_mut<economy::Stats>()->money = 10;
    }
    eng::World& world() { return app.world(); }
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.frames(1);
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear();
    }
};

}  // namespace

TEST(KoningsdagMarket, TheNearerBlanketSellsItsSellerThanksAndTheItemDropsBeside) {
    MarketScene s;
    s.press_g();
    EXPECT_EQ(s.world().resource<economy::Stats>()->money, 8);
    EXPECT_EQ(s.world().get<koningsdag::Blanket>(s.near_blanket)->sold, 1u);
    const auto& says = s.app.collected<npc::Say>();
    ASSERT_EQ(says.size(), 1u);
    EXPECT_EQ(says[0].speaker, s.near_seller);
    EXPECT_FLOAT_EQ(says[0].height, 2.4f);
    const auto& sounds = s.app.collected<common::PlaySfx>();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sound, common::Sfx::Coin);
    EXPECT_FALSE(sounds[0].at);
}

TEST(KoningsdagMarket, NothingSellsOrCriesWhenKingsDayIsOverOrTheMenuIsOpen) {
    for (const bool over : {true, false}) {
        MarketScene s;
        if (over) {
            s.world().resource_mut<happenings::Happenings>()->current = happenings::kWeddingConvoy;
            s.world().get_mut<koningsdag::Seller>(s.near_seller)->shout_timer = 0.001f;
        } else {
            common::UiFocus focus;
            focus.ui_open = true;
            s.app.insert_resource(focus);
        }
        s.press_g();
        EXPECT_EQ(s.world().resource<economy::Stats>()->money, 10) << over;
        EXPECT_EQ(s.world().resource<economy::Stats>()->vrijmarkt, 0u) << over;
        EXPECT_TRUE(s.app.collected<npc::Say>().empty()) << over;
    }
}
