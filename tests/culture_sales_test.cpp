// Buying snacks: which stand is in reach, paying or being refused, the lines taking turns
// across stands, the tasted mask, and G pressed at a stand in a running app.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "culture/culture.h"
#include "engine/transform.h"
#include "support/app.h"
#include "worldgen/layout.h"

namespace {

constexpr std::size_t kStroopwafels = 0, kHaring = 1, kKeshiYena = 3, kGlogg = 6;

culture::PriceAnswer doubled(std::int64_t price, const economy::Stats&, float) {
    return {2 * price, "The vendor has read about you. The price has read about you too."};
}
culture::PriceAnswer on_the_house(std::int64_t, const economy::Stats&, float roll) {
    if (roll < 0.35f) return {0, "On the house. Don't make it weird."};
    return {99, std::nullopt};
}

}  // namespace

TEST(CultureSales, TheNearestStandWithinReachSells) {
    struct Case {
        std::vector<float> distances;  // along x from the player
        std::optional<std::size_t> want;
    };
    for (const Case& c : {Case{{3.0f, 4.0f}, 0}, Case{{4.0f, 3.0f}, 1}, Case{{4.5f}, std::nullopt},
                          Case{{4.49f, 9.0f}, 0}, Case{{2.0f, 2.0f}, 0}, Case{{}, std::nullopt},
                          Case{{6.0f, 4.6f, 1.0f}, 2}}) {
        const glm::vec3 player{10.0f, 2.0f, -3.0f};
        std::vector<glm::vec3> stands;
        for (const float d : c.distances) stands.push_back(player + glm::vec3(d, 0.0f, 0.0f));
        EXPECT_EQ(culture::stand_in_reach(player, stands), c.want) << c.distances.size();
    }
    // Height counts too: a stand on the balcony above is not in reach.
    const std::vector<glm::vec3> above{{3.0f, 4.0f, 0.0f}};
    EXPECT_EQ(culture::stand_in_reach({0, 0, 0}, above), std::nullopt);
}

TEST(CultureSales, PayingTakesTheMoneyAndSaysTheLinesInTurn) {
    economy::Stats stats;
    stats.money = 2 + 5 + 2;
    std::uint64_t purchases = 0;
    const auto table = culture::vendor_table();
    struct Step {
        std::size_t row;
        std::size_t line;
        std::int64_t money_left;
    };
    // Three buys at three stands: the lines alternate across them, the last dollar goes.
    for (const Step& s : {Step{kStroopwafels, 0, 7}, Step{kKeshiYena, 1, 2}, Step{kStroopwafels, 0, 0}}) {
        const culture::Sale sale = culture::sell_snack(s.row, stats, purchases, 0.0f);
        EXPECT_TRUE(sale.paid);
        EXPECT_EQ(stats.money, s.money_left);
        ASSERT_EQ(sale.notices.size(), 1u);
        EXPECT_EQ(sale.notices[0], table[s.row].lines[s.line]);
        ASSERT_TRUE(sale.stamp);
        EXPECT_EQ(sale.stamp->text, table[s.row].cheer);
        EXPECT_EQ(sale.stamp->color, glm::vec4(1.0f, 0.72f, 0.2f, 1.0f));
        EXPECT_EQ(sale.sound.sound, common::Sfx::Coin);
        EXPECT_EQ(sale.sound.volume, 0.6f);
        EXPECT_EQ(sale.sound.pitch, 1.0f);
        EXPECT_FALSE(sale.sound.at);
    }
    EXPECT_EQ(purchases, 3u);
    EXPECT_EQ(table[kKeshiYena].cheer, "DUSHI!");
}

TEST(CultureSales, TastingSetsTheSnacksBitOnce) {
    economy::Stats stats;
    stats.money = 100;
    stats.snacks = 1u << kGlogg;
    std::uint64_t purchases = 0;
    for (int i = 0; i < 2; ++i) {
        culture::sell_snack(kKeshiYena, stats, purchases, 0.0f);
        EXPECT_EQ(stats.snacks, (1u << kGlogg) | (1u << kKeshiYena)) << i;
    }
    EXPECT_EQ(stats.money, 90);
}

TEST(CultureSales, RefusalsNameThePriceAskedAndChangeNothing) {
    struct Case {
        std::size_t row;
        std::int64_t money;
        culture::PriceReaction react;
        std::string notice;
    };
    for (const Case& c :
         {Case{kKeshiYena, 7, doubled,
               "keshi yena is $10. You've got $7. The stand's owner looks at you with great sympathy."},
          Case{kKeshiYena, 4, culture::table_price,
               "keshi yena is $5. You've got $4. The stand's owner looks at you with great sympathy."},
          Case{kGlogg, -40, culture::table_price,
               "a glögg is $3. You've got $0. The stand's owner looks at you with great sympathy."}}) {
        economy::Stats stats;
        stats.money = c.money;
        std::uint64_t purchases = 0;
        const culture::Sale sale = culture::sell_snack(c.row, stats, purchases, 0.0f, c.react);
        EXPECT_FALSE(sale.paid);
        ASSERT_EQ(sale.notices.size(), 1u);  // the vendor's note is not said to a buyer who can't pay
        EXPECT_EQ(sale.notices[0], c.notice);
        EXPECT_FALSE(sale.stamp);
        EXPECT_EQ(sale.sound.sound, common::Sfx::NoticeChime);
        EXPECT_EQ(sale.sound.volume, 1.0f);
        EXPECT_EQ(stats.money, c.money);
        EXPECT_EQ(stats.snacks, 0u);
        EXPECT_EQ(purchases, 0u);
    }
}

TEST(CultureSales, TheVendorsAnswerSetsThePriceAndAddsItsNote) {
    economy::Stats stats;
    stats.money = 5;
    std::uint64_t purchases = 0;
    const culture::Sale free = culture::sell_snack(kGlogg, stats, purchases, 0.2f, on_the_house);
    ASSERT_TRUE(free.paid);
    EXPECT_EQ(stats.money, 5);
    ASSERT_EQ(free.notices.size(), 2u);
    EXPECT_EQ(free.notices[1], "On the house. Don't make it weird.");
    const culture::Sale dear = culture::sell_snack(kGlogg, stats, purchases, 0.9f, on_the_house);
    EXPECT_FALSE(dear.paid);
    EXPECT_EQ(purchases, 1u);
    // What costs nothing is given whatever the buyer has, debts and all.
    for (const std::int64_t money : {std::int64_t{0}, std::int64_t{-40}}) {
        SCOPED_TRACE(money);
        stats.money = money;
        const culture::Sale gift = culture::sell_snack(kGlogg, stats, purchases, 0.2f, on_the_house);
        EXPECT_TRUE(gift.paid);
        EXPECT_EQ(stats.money, money);
        ASSERT_FALSE(gift.notices.empty());
        EXPECT_EQ(gift.notices[0].find("You've got"), std::string::npos) << gift.notices[0];
    }
}

TEST(CultureSales, TheIslandsOpinionOfTheBuyerSetsTheStandsPrice) {
    struct Case {
        const char* who;
        float fame, standing, roll;
        std::int64_t paid;
        std::optional<std::string> note;
    };
    for (const Case& c : {Case{"a nobody", 3.0f, -80.0f, 0.1f, 3, std::nullopt},
                          Case{"a menace", 30.0f, -50.0f, 0.9f, 6,
                               "\"For you? Double.\" (They know who you are: the local menace.)"},
                          Case{"a hero on a lucky roll", 30.0f, 50.0f, 0.1f, 0, "\"On the house. For our local hero.\""},
                          Case{"a hero on an ordinary roll", 30.0f, 50.0f, 0.8f, 3, std::nullopt}}) {
        SCOPED_TRACE(c.who);
        economy::Stats stats;
        stats.money = 100;
        stats.fame = c.fame;
        stats.standing = c.standing;
        std::uint64_t purchases = 0;
        const culture::Sale sale = culture::sell_snack(kGlogg, stats, purchases, c.roll, culture::famous_price);
        ASSERT_TRUE(sale.paid);
        EXPECT_EQ(stats.money, 100 - c.paid);
        ASSERT_EQ(sale.notices.size(), c.note ? 2u : 1u);
        if (c.note) {
            EXPECT_EQ(sale.notices[1], *c.note);
        }
    }
}

TEST(CultureSales, EachSaleRollsAfreshFromThePurchaseCount) {
    std::set<float> rolls;
    for (std::uint64_t n = 0; n < 64; ++n) {
        const float r = culture::sale_roll(n);
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
        rolls.insert(r);
    }
    EXPECT_EQ(culture::sale_roll(0), 0.0f) << "the hash of 0 is 0";
    EXPECT_GT(rolls.size(), 60u) << "the rolls do not repeat sale after sale";
    std::uint32_t h = 1;
    h = (h ^ (h >> 16)) * 0x7feb352du;
    h = (h ^ (h >> 15)) * 0x846ca68bu;
    EXPECT_EQ(culture::sale_roll(1), float((h >> 8) ^ (h >> 24)) * (1.0f / 16777216.0f));
}

namespace {

// The culture plugin in play on an empty island, a few stands, the player on foot.
struct Market {
    test::HeadlessApp app;
    eng::Entity body;

    explicit Market(std::vector<std::pair<std::string, glm::vec3>> stands) {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<juice::Stamp>();
        app.collect<common::Notify>().collect<juice::Stamp>().collect<common::PlaySfx>();
        app.init_resource<economy::Stats>().init_resource<common::UiFocus>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(worldgen::IslandLayout{}).insert_resource(worldgen::IslandOnly{});
        app.insert_resource(props::PropAssets{});
        app.add_plugins(culture::CulturePlugin{});
        eng::World& w = app.world();
        body = w.spawn(eng::Transform::from_xyz(0.0f, 1.0f, 0.0f));
        for (const auto& [sign, at] : stands) {
            eng::GlobalTransform g;
            g.m[3] = glm::vec4(at, 1.0f);
            w.spawn(culture::SnackStand{sign}, eng::Transform::from_translation(at), g);
        }
        player::PlayerState state;
        state.body = body;
        app.insert_resource(std::move(state));
        app.update();
    }
    // One frame with G just pressed.
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.update();
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear();
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : app.collected<common::Notify>()) {
            EXPECT_EQ(n.kind, 2);
            out.push_back(n.text);
        }
        app.collected<common::Notify>().clear();
        return out;
    }
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }
};

}  // namespace

TEST(CultureSales, GAtAStandBuysItsSnackInPlay) {
    const auto table = culture::vendor_table();
    Market m({{"HARING", {4.0f, 1.0f, 0.0f}}, {"STROOPWAFELS", {0.0f, 1.0f, 3.0f}}});
    const std::int64_t money = m.stats().money;
    m.press_g();
    EXPECT_EQ(m.notices(), std::vector<std::string>{std::string(table[kStroopwafels].lines[0])});
    EXPECT_EQ(m.stats().money, money - 2);
    EXPECT_EQ(m.stats().snacks, 1u << kStroopwafels);
    ASSERT_EQ(m.app.collected<juice::Stamp>().size(), 1u);
    EXPECT_EQ(m.app.collected<juice::Stamp>()[0].text, "LEKKER!");
    ASSERT_EQ(m.app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(m.app.collected<common::PlaySfx>()[0].sound, common::Sfx::Coin);

    // A frame without a fresh press buys nothing more.
    m.app.update();
    EXPECT_TRUE(m.notices().empty());

    // Walked over to the herring: the second purchase says its snack's second line.
    m.app.world().get_mut<eng::Transform>(m.body)->translation = {4.0f, 1.0f, 1.0f};
    m.press_g();
    EXPECT_EQ(m.notices(), std::vector<std::string>{std::string(table[kHaring].lines[1])});
    EXPECT_EQ(m.stats().snacks, (1u << kStroopwafels) | (1u << kHaring));
}

TEST(CultureSales, NoSaleFromACarAScreenOrAfar) {
    struct Case {
        const char* what;
        bool in_car, screen_open;
        glm::vec3 at;
    };
    for (const Case& c : {Case{"in a car", true, false, {0, 1, 0}}, Case{"with the map open", false, true, {0, 1, 0}},
                          Case{"4.5 m away", false, false, {0, 1, -1.5f}}}) {
        Market m({{"BREZELN", {0.0f, 1.0f, 3.0f}}});
        m.app.world().get_mut<eng::Transform>(m.body)->translation = c.at;
        if (c.in_car) m.app.world().resource_mut<player::PlayerState>()->vehicle = m.app.world().spawn_empty();
        m.app.world().resource_mut<common::UiFocus>()->ui_open = c.screen_open;
        const std::int64_t money = m.stats().money;
        m.press_g();
        EXPECT_TRUE(m.notices().empty()) << c.what;
        EXPECT_TRUE(m.app.collected<common::PlaySfx>().empty()) << c.what;
        EXPECT_EQ(m.stats().money, money) << c.what;
    }
}
