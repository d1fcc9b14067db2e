// The gnome hunt: the figure's size, who finds a gnome from how far, what each find pays and
// says, the saved bits, and the radar's bands, pop-ups and beeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>

#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "gnomes/gnomes.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "terrain/edits.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/pristine.h"
#include "worldgen/worldgen.h"

namespace {

namespace ui = eng::ui;

TEST(GnomeFigure, StandsOnItsSolesAndEndsAtTheHatTip) {
    const meshgen::MeshBuilder m = gnomes::build_gnome_mesh();
    ASSERT_FALSE(m.positions.empty());
    float low = std::numeric_limits<float>::max(), high = -low;
    for (const glm::vec3& p : m.positions) {
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    EXPECT_NEAR(low, 0.0f, 1e-5f);
    EXPECT_NEAR(high, 1.13f, 1e-5f);
    EXPECT_EQ(m.positions.size(), gnomes::build_gnome_mesh().positions.size());
}

TEST(GnomeFigure, TheSpotNumberTurnsEachGnomeItsOwnWay) {
    // The hash of spot 0 and 1, worked by hand from the mixing steps.
    struct Case {
        std::uint32_t index;
        float turn;
    };
    for (const Case& c : {Case{0, 0.016250193f}, Case{1, 0.881284237f}}) {
        EXPECT_NEAR(gnomes::spot_turn(c.index), c.turn, 1e-6f) << c.index;
        EXPECT_GE(gnomes::spot_turn(c.index), 0.0f);
        EXPECT_LT(gnomes::spot_turn(c.index), 1.0f);
    }
    EXPECT_NE(gnomes::spot_turn(0), gnomes::spot_turn(1));
}

TEST(GnomeFinds, PayRisesWithTheCountAndTheFiftiethPaysTheBonus) {
    struct Case {
        const char* what;
        std::uint64_t before;
        std::size_t index;
        std::vector<std::int64_t> pay;
        std::string reason, stamp;
        std::optional<std::string> notice;
    };
    std::uint64_t six = 0b111111u, forty_nine = (std::uint64_t{1} << 49) - 1;
    const std::vector<Case> cases{
        {"the first", 0, 0, {120}, "DORVEL GNOME #01", "GNOME 1/50",
         "A Dorvel Gnome! There are 50. The radar (top left) gets warmer near one."},
        {"the seventh", six, 6, {240}, "DORVEL GNOME #07", "GNOME 7/50", std::nullopt},
        {"the fiftieth", forty_nine, 49, {1100, 10000}, "DORVEL GNOME #50", "GNOME 50/50",
         "ALL 50 GNOMES FOUND. THEY ARE PLEASED. THEY ARE STILL WATCHING."},
    };
    for (const Case& c : cases) {
        std::uint64_t found = c.before;
        gnomes::FindOutput out;
        const glm::vec3 head{1.0f, 2.0f, 3.0f};
        gnomes::find_gnome(found, c.index, head, out);
        EXPECT_NE(found & (std::uint64_t{1} << c.index), 0u) << c.what;
        ASSERT_EQ(out.earnings.size(), c.pay.size()) << c.what;
        for (std::size_t i = 0; i < c.pay.size(); ++i) EXPECT_EQ(out.earnings[i].amount, c.pay[i]) << c.what;
        EXPECT_EQ(out.earnings[0].reason, c.reason);
        EXPECT_EQ(out.earnings[0].at, head);
        EXPECT_FALSE(out.earnings[0].chaos);
        ASSERT_EQ(out.stamps.size(), 1u);
        EXPECT_EQ(out.stamps[0].text, c.stamp);
        ASSERT_EQ(out.notices.size(), c.notice ? 1u : 0u) << c.what;
        if (c.notice) {
            EXPECT_EQ(out.notices[0].text, *c.notice);
        }
        ASSERT_EQ(out.sounds.size(), 2u);
        EXPECT_EQ(out.sounds[0].at, head);
        EXPECT_FALSE(out.sounds[1].at);
    }
}

TEST(GnomeRadar, BandsChangeAtTheirEdgesAndAllFoundReplacesTheWord) {
    struct Case {
        float e;
        std::string_view word;
        bool pulses;
    };
    for (const Case& c : {Case{24.9f, "BURNING HOT", true}, Case{25.0f, "hot", true}, Case{219.9f, "lukewarm", false},
                          Case{220.0f, "cold", false}, Case{std::numeric_limits<float>::max(), "cold", false}}) {
        const gnomes::RadarBand& b = gnomes::radar_band(c.e);
        EXPECT_EQ(b.word, c.word) << c.e;
        EXPECT_EQ(b.period.has_value(), c.pulses) << c.e;
    }
    EXPECT_EQ(gnomes::radar_label(3, gnomes::radar_band(30.0f)), "GNOMES 3/50  hot");
    EXPECT_EQ(gnomes::radar_label(50, gnomes::radar_band(1e9f)), "GNOMES 50/50  all found!");
}

// A hunt without an island: gnomes spawned by hand round a player standing (or driving) at the origin.
struct Hunt {
    test::HeadlessApp app;
    eng::Entity body;
    explicit Hunt(float slow = 1.0f) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>()
            .init_resource<eng::Assets<eng::Mesh>>()
            .init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_plugins(gnomes::GnomesPlugin{});
        // The kit's half of the chip: it counts the pop-up down on the real clock.
        app.add_systems(eng::Update, eng::systems<ui_kit::calm_panels>());
        app.collect<economy::Earn>().collect<common::PlaySfx>();
        app.world().resource_mut<eng::VirtualTime>()->set_relative_speed(slow);
        body = app.world().spawn(eng::GlobalTransform{});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(p);
    }
    eng::Entity gnome(std::size_t index, glm::vec3 at) {
        return app.world().spawn(gnomes::Gnome{index, 0.0f}, eng::Transform::from_translation(at),
                                 eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
    }
    void drive() {
        const eng::Entity car = app.world().spawn(eng::GlobalTransform{});
        player::PlayerState& p = *app.world().resource_mut<player::PlayerState>();
        p.vehicle = car;
        p.body.reset();
    }
    std::uint64_t found() { return app.world().resource<economy::Stats>()->gnomes; }
};

TEST(GnomeFinds, TheHeadMustBeWithinReachOnFootOrInACar) {
    struct Case {
        const char* what;
        bool driving;
        float away;
        bool found;
    };
    for (const Case& c : {Case{"2.4 m on foot", false, 2.4f, true}, Case{"2.41 m on foot", false, 2.41f, false},
                          Case{"4.5 m driving", true, 4.5f, true}, Case{"4.51 m driving", true, 4.51f, false}}) {
        Hunt h;
        if (c.driving) h.drive();
        // The head is 0.6 m above the figure's origin.
        h.gnome(3, {c.away, -gnomes::kHeadHeight, 0.0f});
        h.app.frames(2);
        EXPECT_EQ(h.found() == 0b1000u, c.found) << c.what;
    }
}

TEST(GnomeFinds, TwoInOneFramePayTheRunningCountsAndBothBitsStay) {
    Hunt h;
    h.gnome(10, {1.0f, -0.6f, 0.0f});
    h.gnome(20, {-1.0f, -0.6f, 0.0f});
    h.app.frames(3);
    EXPECT_EQ(h.found(), (std::uint64_t{1} << 10) | (std::uint64_t{1} << 20));
    std::vector<std::int64_t> paid;
    for (const economy::Earn& e : h.app.collected<economy::Earn>()) paid.push_back(e.amount);
    std::sort(paid.begin(), paid.end());
    EXPECT_EQ(paid, (std::vector<std::int64_t>{120, 140}));
    EXPECT_EQ(h.app.world().query<const gnomes::Gnome&>().count(), 0u);
}

TEST(GnomeHunt, OnlyTheGnomesNearThePlayerWobble) {
    Hunt h;
    const eng::Entity near = h.gnome(1, {gnomes::kWobbleReach - 1.0f, 0.0f, 0.0f});
    const eng::Entity far = h.gnome(2, {0.0f, 0.0f, gnomes::kWobbleReach + 1.0f});
    h.app.frames(4);
    const glm::quat upright{1.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_NE(h.app.world().get<eng::Transform>(near)->rotation, upright);
    EXPECT_EQ(h.app.world().get<eng::Transform>(far)->rotation, upright);
    EXPECT_EQ(h.app.world().get<gnomes::Gnome>(far)->wobble_clock, 0.0f);
}

TEST(GnomeRadar, PopsUpOnItsFirstReportAndAgainAfterAFind) {
    Hunt h;
    h.app.world().spawn(ui::Node{}, hud::HudColumn{});
    h.gnome(0, {500.0f, 0.0f, 0.0f});  // far: the chip is not held up by a near gnome
    h.app.frames(2);
    auto calm = [&] {
        for (const ui_kit::Calm& c : h.app.world().query<const ui_kit::Calm&, eng::With<gnomes::RadarChip>>()) return c;
        return ui_kit::Calm{};
    };
    ASSERT_EQ((h.app.world().query<const ui_kit::Calm&, eng::With<gnomes::RadarChip>>().count()), 1u);
    EXPECT_EQ(calm().key, 0u);
    EXPECT_GT(calm().remaining, 5.5f);
    EXPECT_FALSE(calm().always);
    h.app.frames(400);  // 6.4 s
    EXPECT_LE(calm().remaining, 0.0f);
    h.gnome(1, {1.0f, -0.6f, 0.0f});
    h.app.frames(2);
    EXPECT_EQ(calm().key, 1u);
    EXPECT_GT(calm().remaining, 5.5f);
    for (const ui::Text& t : h.app.world().query<const ui::Text&, eng::With<gnomes::RadarText>>())
        EXPECT_EQ(t.text, "GNOMES 1/50  cold");
}

TEST(GnomeRadar, BeepsEveryHalfRealSecondWhenBurningHotEvenInSlowMotion) {
    Hunt h(0.25);
    h.gnome(0, {10.0f, 0.0f, 0.0f});
    h.app.frames(1);
    h.app.collected<common::PlaySfx>().clear();
    // 130 frames of 16 ms: beeps at frames 32, 64, 96 and 128, half a real second apart,
    // while the slowed game clock has moved half a second in all.
    h.app.frames(130);
    const auto& beeps = h.app.collected<common::PlaySfx>();
    ASSERT_EQ(beeps.size(), 4u);
    for (const common::PlaySfx& b : beeps) {
        EXPECT_EQ(b.sound, common::Sfx::Pop);
        EXPECT_FLOAT_EQ(b.pitch, 1.675f);
        EXPECT_FLOAT_EQ(b.volume, 0.25f);
    }
}

TEST(GnomeHunt, PlacesAfterARealSecondAndAHalfSkippingTheFoundOnes) {
    Hunt h;
    worldgen::IslandOnly island;
    static_cast<worldgen::IslandLayout&>(island) = worldgen::generate_world(1337, 2).second;
    const std::size_t spots = gnomes::place_gnome_spots(island).size();
    h.app.insert_resource(std::move(island));
    h.app.world().resource_mut<economy::Stats>()->gnomes = 0b1001u;
    h.app.frames(90);  // 1.44 s
    EXPECT_FALSE(h.app.world().resource<gnomes::GnomeSpots>()->spawned);
    h.app.frames(5);
    const gnomes::GnomeSpots& placed = *h.app.world().resource<gnomes::GnomeSpots>();
    EXPECT_TRUE(placed.spawned);
    EXPECT_EQ(placed.spots.size(), spots);
    std::vector<std::size_t> standing;
    for (const gnomes::Gnome& g : h.app.world().query<const gnomes::Gnome&>()) standing.push_back(g.index);
    EXPECT_EQ(standing.size(), spots - 2);
    EXPECT_EQ(std::count(standing.begin(), standing.end(), 0u), 0);
    EXPECT_EQ(std::count(standing.begin(), standing.end(), 3u), 0);
}

TEST(GnomeHunt, ASavedCraterOverACandidateMovesNoGnome) {
    auto [world, island] = worldgen::generate_world(1337, 2);
    worldgen::PristineIsland pristine;
    static_cast<worldgen::IslandLayout&>(pristine) = island;
    const std::vector<gnomes::HiddenSpot> fresh = gnomes::place_gnome_spots(island);
    // The loading digs the save's craters into the island too; one over the highest hilltop
    // reorders the hilltops and so every spot drawn after them.
    const auto top = std::find_if(fresh.begin(), fresh.end(), [&](const gnomes::HiddenSpot& s) {
        return s.ground_only && worldgen::height_at(island, s.x, s.z) > 20.0f;
    });
    ASSERT_NE(top, fresh.end());
    terrain::TerrainEdits scratch;
    terrain::dig_crater(island, scratch, {top->x, 0.0f, top->z}, 14.0f, 9.0f);
    const std::vector<gnomes::HiddenSpot> cratered = gnomes::place_gnome_spots(island);
    const bool moved = cratered.size() != fresh.size() ||
                       !std::equal(fresh.begin(), fresh.end(), cratered.begin(), [](const auto& a, const auto& b) {
                           return a.x == b.x && a.z == b.z;
                       });
    ASSERT_TRUE(moved) << "the crater should move a spot when read from the dug island";

    Hunt h;
    h.app.insert_resource(std::move(island));
    h.app.insert_resource(std::move(pristine));
    h.app.frames(100);
    const gnomes::GnomeSpots& placed = *h.app.world().resource<gnomes::GnomeSpots>();
    ASSERT_EQ(placed.spots.size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(placed.spots[i].x, fresh[i].x) << i;
        EXPECT_EQ(placed.spots[i].z, fresh[i].z) << i;
    }
}

}  // namespace
