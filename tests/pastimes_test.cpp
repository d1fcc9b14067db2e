// Fishing and the metal detector: the fish table's roll, the line's frames, where a cast lands,
// the forty dig spots and what each gives, the detector's signal and its refusals.
#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "camera/camera.h"
#include "economy/economy.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "pastimes/pastimes.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "support/app.h"
#include "support/layout.h"
#include "worldgen/worldgen.h"

namespace {

using pastimes::FISH;

TEST(PastimesFish, TheDayRollNeverLandsTheNightFishAndTheEdgesFallRight) {
    std::set<std::size_t> by_day, by_night;
    for (int i = 0; i < 20000; ++i) {
        const float u = static_cast<float>(i) / 20000.0f;
        by_day.insert(pastimes::roll_fish(u, false));
        by_night.insert(pastimes::roll_fish(u, true));
    }
    EXPECT_EQ(by_day.count(12), 0u);
    EXPECT_EQ(by_day.count(13), 0u);
    EXPECT_EQ(by_day.size(), 14u);
    EXPECT_EQ(by_night.size(), 16u);
    struct Case {
        const char* what;
        float r;  // the roll times the total
        bool night;
        std::size_t row;
    };
    const float just_under = 1.0f - 1.0f / 16777216.0f;
    for (const Case& c : {Case{"nothing", 0.0f, false, 0}, Case{"the first weight", 30.0f, false, 1},
                          Case{"past the duck by day", 112.2f, false, 14}, Case{"past the duck by night", 112.2f, true, 12},
                          Case{"just under the day total", just_under * pastimes::kDayWeights, false, 15},
                          Case{"just under the night total", just_under * pastimes::kNightWeights, true, 15}}) {
        const float total = c.night ? pastimes::kNightWeights : pastimes::kDayWeights;
        EXPECT_EQ(pastimes::roll_fish(c.r / total, c.night), c.row) << c.what;
    }
}

// A line out at the origin, the fish biting in `bite_in` seconds.
struct Line {
    pastimes::Pastimes p;
    economy::Stats stats;
    pastimes::FishOutput out;
    explicit Line(float bite_in, float window = 0.0f) {
        p.fishing = pastimes::Tackle{};
        p.bobber = {0.0f, 0.2f, -8.0f};
        p.bite_in = bite_in;
        p.bite_window = window;
    }
    void frame(bool g, glm::vec3 at = glm::vec3(0.0f), float dt = 0.1f) {
        out.clear();
        pastimes::step_line(p, stats, at, g, dt, 12.0, false, out);
    }
    std::vector<std::string> notices() const {
        std::vector<std::string> n;
        for (const common::Notify& x : out.notices) n.push_back(x.text);
        return n;
    }
};

TEST(PastimesFishing, TheLineAnswersGOnlyWhileAFishBites) {
    Line early(1.0f);
    early.frame(true);
    EXPECT_TRUE(early.out.reel_in);
    EXPECT_EQ(early.notices(), std::vector<std::string>{"NOTHING YET. THE FISH ARE LAUGHING AT YOU."});

    Line bite(0.05f);
    bite.frame(true);  // the bite's own frame: the press is too early to count
    EXPECT_FALSE(bite.out.reel_in);
    EXPECT_TRUE(bite.out.bite_said);
    EXPECT_FLOAT_EQ(bite.p.bite_window, 1.3f);
    EXPECT_EQ(bite.stats.fishcaught, 0u);

    Line last(0.0f, 0.05f);
    last.frame(true);  // the window runs out in this frame: still a catch
    EXPECT_TRUE(last.out.reel_in);
    EXPECT_EQ(last.stats.fishcaught, 1u);
    EXPECT_EQ(std::popcount(last.stats.fishspecies), 1);
    ASSERT_EQ(last.out.stamps.size(), 1u);
    EXPECT_EQ(last.out.stamps[0].text.rfind("NEW! ", 0), 0u);

    Line gone(0.0f, 0.05f);
    gone.frame(false);
    EXPECT_TRUE(gone.out.reel_in);
    EXPECT_EQ(gone.notices(), std::vector<std::string>{"IT GOT AWAY. IT WAS THIS BIG."});

    Line stay(5.0f), stray(5.0f);
    stay.frame(false, {3.0f, 0.0f, 0.0f});
    stray.frame(false, {3.01f, 0.0f, 0.0f});
    EXPECT_FALSE(stay.out.reel_in);
    EXPECT_TRUE(stray.out.reel_in);
    EXPECT_TRUE(stray.out.notices.empty());
}

TEST(PastimesFishing, ASecondCatchOfAKindSaysCaughtAndKeepsTheCount) {
    economy::Stats stats;
    pastimes::FishOutput out;
    pastimes::land_fish(stats, glm::vec3(0.0f), 40.0, false, out);
    const std::uint32_t kinds = stats.fishspecies;
    // The roll of the next catch moves with the count; find the same kind again.
    for (double t = 41.0; std::popcount(stats.fishspecies) == 1 && t < 400.0; t += 1.0) {
        economy::Stats again = stats;
        pastimes::FishOutput second;
        pastimes::land_fish(again, glm::vec3(0.0f), t, false, second);
        if (again.fishspecies != kinds) continue;
        EXPECT_EQ(second.stamps[0].text.rfind("CAUGHT: ", 0), 0u);
        EXPECT_EQ(again.fishcaught, 2u);
        EXPECT_NE(second.notices[0].text.find("(1 of 16 kinds)"), std::string::npos) << second.notices[0].text;
        return;
    }
    FAIL() << "no second catch of the same kind";
}

// A cliff at the origin looking north (-z): dry ground at its foot, the sea beyond.
worldgen::IslandLayout cliff() {
    return test::grid_layout(worldgen::island_cells, worldgen::island_cells, [](std::size_t c, std::size_t r) {
        const float z = test::cell_position(c, r).y;
        return z > -6.0f ? 20.0f : (z >= -10.0f ? 0.0f : -2.0f);
    });
}

TEST(PastimesFishing, FromACliffTheCastGoesPastTheDryGroundToTheWater) {
    const worldgen::IslandLayout l = cliff();
    const std::optional<pastimes::Cast> cast = pastimes::find_cast(l, {0.0f, 20.0f, 0.0f}, 0.0f);
    ASSERT_TRUE(cast);
    EXPECT_FALSE(cast->ice);
    EXPECT_NEAR(cast->bobber.x, 0.0f, 1e-4f);
    EXPECT_NEAR(cast->bobber.z, -12.5f, 1e-4f);
    EXPECT_FLOAT_EQ(cast->bobber.y, 0.2f);
    // Facing inland there is no water within reach.
    EXPECT_FALSE(pastimes::find_cast(l, {0.0f, 20.0f, 0.0f}, 3.14159265f));
}

struct Angler {
    test::HeadlessApp app;
    eng::Entity body;
    Angler() {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>().add_message<npc::Say>();
        app.init_resource<economy::Stats>()
            .init_resource<common::UiFocus>()
            .init_resource<camera::CamRig>()
            .init_resource<eng::Assets<eng::Mesh>>()
            .init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(cliff());
        app.add_plugins(pastimes::PastimesPlugin{});
        app.collect<common::Notify>();
        body = app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation({0.0f, 20.0f, 0.0f}).matrix()});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(p);
    }
    void press(eng::KeyCode k) {
        app.keys().press(k);
        app.frames(1);
        app.keys().release(k);
        app.keys().clear();
    }
    pastimes::Pastimes& p() { return *app.world().resource_mut<pastimes::Pastimes>(); }
    std::size_t helps() {
        std::size_t n = 0;
        for (const common::Notify& x : app.collected<common::Notify>()) n += x.text.rfind("Fishing!", 0) == 0;
        return n;
    }
};

TEST(PastimesFishing, TheHelpComesWithEveryCastUntilTheFirstFishAndAVehicleTakesTheLineIn) {
    Angler a;
    a.press(eng::KeyCode::KeyG);
    ASSERT_TRUE(a.p().fishing);
    EXPECT_EQ(a.helps(), 1u);
    a.press(eng::KeyCode::KeyG);  // too early
    EXPECT_FALSE(a.p().fishing);
    a.app.world().resource_mut<economy::Stats>()->fishcaught = 1;
    a.press(eng::KeyCode::KeyG);
    ASSERT_TRUE(a.p().fishing);
    EXPECT_EQ(a.helps(), 1u);
    const eng::Entity bobber = a.p().fishing->bobber;
    a.app.world().resource_mut<player::PlayerState>()->vehicle = a.app.world().spawn(eng::GlobalTransform{});
    a.app.frames(2);
    EXPECT_FALSE(a.p().fishing);
    EXPECT_FALSE(a.app.world().alive(bobber));
}

TEST(PastimesDetector, EachSpotGivesWhatItsNumberSays) {
    std::vector<glm::vec3> spots;
    for (int i = 0; i < 40; ++i) spots.push_back({100.0f * static_cast<float>(i), 1.0f, 0.0f});
    struct Case {
        std::size_t spot;
        std::optional<std::int64_t> pay;
        std::optional<std::string> line;
        std::uint32_t gold;
    };
    for (const Case& c :
         {Case{8, std::nullopt, std::nullopt, 2}, Case{9, 134, std::nullopt, 0},
          Case{10, 5, "You dug up a message in a bottle (it says 'hi'). Treasure is subjective.", 0},
          Case{21, 5, "You dug up a spoon. Treasure is subjective.", 0},
          Case{36, 5, "You dug up somebody's car keys. Treasure is subjective.", 0}, Case{39, 82, std::nullopt, 0}}) {
        economy::Stats stats;
        const std::uint32_t gold = stats.resources[3];
        pastimes::DigOutput out;
        EXPECT_EQ(pastimes::dig_at(spots, stats, spots[c.spot] + glm::vec3(2.1f, 0.0f, 0.0f), out), c.spot);
        EXPECT_EQ(stats.dug, std::uint64_t{1} << c.spot);
        EXPECT_EQ(stats.treasure, 1u);
        EXPECT_EQ(stats.resources[3] - gold, c.gold) << c.spot;
        ASSERT_EQ(out.earnings.size(), c.pay ? 1u : 0u) << c.spot;
        if (c.pay) {
            EXPECT_EQ(out.earnings[0].amount, *c.pay) << c.spot;
        }
        ASSERT_EQ(out.notices.size(), c.line ? 1u : 0u) << c.spot;
        if (c.line) {
            EXPECT_EQ(out.notices[0].text, *c.line);
        }
        // The same spot twice gives nothing more.
        pastimes::DigOutput again;
        EXPECT_FALSE(pastimes::dig_at(spots, stats, spots[c.spot], again));
    }
}

TEST(PastimesDetector, TheEighthBonePaysForTheBoneAndTheDinosaur) {
    std::vector<glm::vec3> spots;
    for (int i = 0; i < 40; ++i) spots.push_back({100.0f * static_cast<float>(i), 1.0f, 0.0f});
    economy::Stats stats;
    stats.fossils = 0xFFu & ~(1u << 5);
    stats.dug = 0xFFu & ~(1u << 5);
    pastimes::DigOutput out;
    ASSERT_EQ(pastimes::dig_at(spots, stats, spots[5], out), 5u);
    ASSERT_EQ(out.earnings.size(), 2u);
    EXPECT_EQ(out.earnings[0].amount, 80);
    EXPECT_EQ(out.earnings[1].amount, 2000);
    EXPECT_EQ(out.stamps[0].text, "DINOSAUR BONE 8/8");
    EXPECT_EQ(out.notices[0].text, "You dug up a leg bone of a dinosaur. (8 of 8)");
    EXPECT_EQ(out.notices[1].text, "YOU ASSEMBLED A DINOSAUR. THE MUSEUM WOULD LIKE A WORD.");
    EXPECT_EQ(out.notices[1].kind, 0u);
}

TEST(PastimesDetector, SpotsComeFromTheSeedSixtyMetresApartAndTheDrawsHaveACap) {
    const worldgen::IslandOnly island = worldgen::generate_world(1337, 2).second;
    const std::vector<glm::vec3> spots = pastimes::place_dig_spots(island);
    ASSERT_EQ(spots.size(), 40u);
    EXPECT_EQ(pastimes::place_dig_spots(island), spots);
    for (std::size_t i = 0; i < spots.size(); ++i) {
        EXPECT_GE(spots[i].y, 0.8f);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GE(glm::length(glm::vec2(spots[i].x - spots[j].x, spots[i].z - spots[j].z)), 60.0f);
    }
    const worldgen::IslandLayout sea = test::flat_layout(worldgen::island_cells, worldgen::island_cells, -5.0f);
    std::uint64_t tries = 0;
    EXPECT_TRUE(pastimes::place_dig_spots(sea, &tries).empty());
    EXPECT_EQ(tries, pastimes::kDigTries);
}

TEST(PastimesDetector, TheSignalSkipsDugSpotsAndTheWordTurnsAtItsEdges) {
    const std::vector<glm::vec3> spots{{0.0f, 1.0f, 0.0f}, {100.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 20.0f}, {1.0f, 1.0f, 0.0f}};
    EXPECT_FLOAT_EQ(pastimes::detector_signal(spots, 0, {1.0f, 5.0f, 0.0f}), 1.0f);
    // A save with bit 3 set: that spot is gone, the next nearest is 1 m away.
    EXPECT_FLOAT_EQ(pastimes::detector_signal(spots, 0b1000u, {1.0f, 0.0f, 0.0f}), 1.0f - 1.0f / 40.0f);
    EXPECT_FLOAT_EQ(pastimes::detector_signal(spots, 0b1111u, {1.0f, 0.0f, 0.0f}), 0.0f);
    EXPECT_EQ(pastimes::warmth_word(0.93f), "HOT");
    EXPECT_EQ(pastimes::warmth_word(0.9301f), "DIG HERE! PUNCH THE GROUND");
    EXPECT_EQ(pastimes::warmth_word(0.0f), "NOTHING NEARBY");
    EXPECT_EQ(pastimes::detector_line(0.5f, 0b1001u, 0b1u), "DETECTOR (WARMER)  38 left, 1/8 bones");
}

TEST(PastimesDetector, VNeedsADetectorAndADriverReadsNothing) {
    Angler a;
    a.p().spots = {{0.0f, 20.0f, 1.0f}};
    a.p().spots_placed = true;
    a.press(eng::KeyCode::KeyV);
    EXPECT_FALSE(a.p().detector_on);
    ASSERT_FALSE(a.app.collected<common::Notify>().empty());
    EXPECT_EQ(a.app.collected<common::Notify>().back().text, "NO METAL DETECTOR. THE GARAGE SELLS THEM ($1200).");
    a.app.world().resource_mut<economy::Stats>()->detector = 1;
    a.press(eng::KeyCode::KeyV);
    EXPECT_TRUE(a.p().detector_on);
    EXPECT_GT(a.p().signal, 0.9f);
    a.app.world().resource_mut<player::PlayerState>()->vehicle = a.app.world().spawn(eng::GlobalTransform{});
    a.app.frames(1);
    EXPECT_TRUE(a.p().detector_on);
    EXPECT_EQ(a.p().signal, 0.0f);
}

}  // namespace
