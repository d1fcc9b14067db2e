// The street musicians: where they stand beside a street, who is placed in which village,
// how loud they are heard, their walk home and lines, and tipping them with G.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "economy/economy.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "music/music.h"
#include "music/systems.h"
#include "props/props.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "support/person.h"
#include "support/roads.h"

namespace {

worldgen::Town village(glm::vec2 centre, std::uint8_t culture, std::string name) {
    worldgen::Town t;
    t.name = std::move(name);
    t.centre = centre;
    t.radius = 100.0f;
    t.kind = worldgen::TownKind::Village;
    t.culture = culture;
    return t;
}

worldgen::Road street(glm::vec2 from, glm::vec2 to, std::int64_t town, float y = 0.0f) {
    worldgen::Road r = test::road({{from.x, y, from.y}, {to.x, y, to.y}}, 4.0f, true);
    r.from = town;
    return r;
}

// A lot of w x d centred at c, unturned.
worldgen::Lot lot_at(glm::vec2 c, glm::vec2 size) {
    worldgen::Lot l;
    l.centre = c;
    l.size = size;
    return l;
}

// One street along +x through a village at the origin, 120 m long.
worldgen::IslandLayout one_street(std::uint8_t culture = 3) {
    worldgen::IslandLayout l = test::flat_layout(16, 16, 0.0f);
    l.towns.push_back(village({0.0f, 0.0f}, culture, "Klompendam"));
    l.roads.push_back(street({-60.0f, 0.0f}, {60.0f, 0.0f}, 0));
    l.seed = 1337;
    return l;
}

}  // namespace

TEST(MusicSpots, TheSearchTriesTheShiftedPointTwiceThenSevenMetresEitherWay) {
    // The street's point nearest x = 0 lies 60 m along; a shift of 10 m puts the first tries at
    // x = 10, side +1 (z > 0) before side -1. Lots block the sides the row names.
    struct Case {
        const char* what;
        std::vector<worldgen::Lot> lots;
        glm::vec3 expect;
    };
    const float y = 5.9f;  // half width + 1.9
    const Case cases[] = {
        {"nothing in the way", {}, {10.0f, 0.19f, y}},
        {"side +1 taken", {lot_at({10.0f, y}, {2.0f, 2.0f})}, {10.0f, 0.19f, -y}},
        {"both sides taken: the second try is the same place, the third 7 m on",
         {lot_at({10.0f, y}, {2.0f, 2.0f}), lot_at({10.0f, -y}, {2.0f, 2.0f})},
         {17.0f, 0.19f, y}},
        {"then 7 m back", {lot_at({10.0f, y}, {2.0f, 2.0f}), lot_at({10.0f, -y}, {2.0f, 2.0f}),
                           lot_at({17.0f, 0.0f}, {2.0f, 14.0f})},
         {3.0f, 0.19f, y}},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout l = one_street();
        l.lots = c.lots;
        const std::optional<music::Spot> spot = music::street_spot_on_road(l, 0, {0.0f, 0.0f}, 10.0f);
        ASSERT_TRUE(spot) << c.what;
        EXPECT_NEAR(spot->position.x, c.expect.x, 1e-3f) << c.what;
        EXPECT_NEAR(spot->position.y, c.expect.y, 1e-3f) << c.what;
        EXPECT_NEAR(spot->position.z, c.expect.z, 1e-3f) << c.what;
        // The direction points back at the road.
        EXPECT_NEAR(spot->direction.z, c.expect.z > 0.0f ? -1.0f : 1.0f, 1e-5f) << c.what;
    }
}

TEST(MusicSpots, StreetEndsOtherRoadsAndThePavementHeight) {
    // A base at the street's start: 0 and 7 lie within 8 m of the end, 14 is the first used.
    {
        const worldgen::IslandLayout l = one_street();
        const auto spot = music::street_spot_on_road(l, 0, {-60.0f, 0.0f}, 0.0f);
        ASSERT_TRUE(spot);
        EXPECT_NEAR(spot->position.x, -46.0f, 1e-3f);
    }
    // A street under 16 m has no s with 8 <= s < length - 8.
    for (const float length : {15.9f, 16.0f}) {
        worldgen::IslandLayout l = one_street();
        l.roads[0] = street({0.0f, 0.0f}, {length, 0.0f}, 0);
        EXPECT_FALSE(music::street_spot_on_road(l, 0, {8.0f, 0.0f}, 0.0f)) << length;
    }
    // Another road within its half width + 3 m of every candidate: none.
    {
        worldgen::IslandLayout l = one_street();
        l.roads.push_back(test::road({{-80.0f, 0.0f, 0.0f}, {80.0f, 0.0f, 0.0f}}, 4.0f));
        EXPECT_FALSE(music::street_spot_on_road(l, 0, {0.0f, 0.0f}, 0.0f));
    }
    // The spot stands on the pavement where the ground dips, and on the ground where it rises.
    for (const auto& [ground, road, expect] : {std::tuple{0.0f, 1.0f, 1.19f}, std::tuple{3.0f, 1.0f, 3.0f}}) {
        worldgen::IslandLayout l = test::flat_layout(16, 16, ground);
        l.towns.push_back(village({0.0f, 0.0f}, 3, "Klompendam"));
        l.roads.push_back(street({-60.0f, 0.0f}, {60.0f, 0.0f}, 0, road));
        const auto spot = music::street_spot_on_road(l, 0, {0.0f, 0.0f}, 0.0f);
        ASSERT_TRUE(spot);
        EXPECT_NEAR(spot->position.y, expect, 1e-4f);
    }
}

TEST(MusicSpots, ATownTriesItsFourStreetsNearestTheCentreAndLogsWithBrackets) {
    worldgen::IslandLayout l = one_street();
    // A farther street of the same town and one of no town: the near one wins.
    l.roads.insert(l.roads.begin(), street({-60.0f, 50.0f}, {60.0f, 50.0f}, 0));
    l.roads.push_back(street({-60.0f, -30.0f}, {60.0f, -30.0f}, 5));
    const auto spot = music::street_spot_in_town(l, 0, 0.0f);
    ASSERT_TRUE(spot);
    EXPECT_NEAR(spot->position.z, 5.9f, 1e-3f);
    EXPECT_FALSE(music::street_spot_in_town(l, 7, 0.0f));
    EXPECT_EQ(music::spot_log_line("a draaiorgel", "Klompendam", {{10.4f, 0.19f, -5.9f}, {0.0f, 0.0f, 1.0f}}),
              "Street music: a draaiorgel in Klompendam at [10, 0, -6], facing [0.00, 0.00, 1.00]");
}

TEST(MusicLevel, FullWithinTwelveMetresNoneFromFifty) {
    struct Case {
        float d, level;
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{12.0f, 1.0f}, Case{31.0f, 0.5f}, Case{50.0f, 0.0f}, Case{69.0f, 0.0f}})
        EXPECT_NEAR(music::street_music_level(c.d), c.level, 1e-5f) << c.d;
}

namespace {

// The music plugin on a flat village island; the player stands at `at`.
struct Street {
    test::HeadlessApp app;
    test::TestCharacterAssets characters;
    eng::Entity body;

    explicit Street(glm::vec3 at, worldgen::IslandLayout layout = one_street()) {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<npc::Say>();
        app.collect<common::Notify>().collect<common::HoldSfx>().collect<common::PlaySfx>().collect<npc::Say>();
        app.collect<feed::Post>();
        app.init_resource<economy::Stats>().init_resource<common::UiFocus>().init_resource<common::StreetMusic>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(std::move(layout));
        app.insert_resource(props::PropAssets{});
        app.insert_resource(characters.set);
        app.add_plugins(eng::TransformPlugin{}, music::MusicPlugin{});
        body = test::spawn_person(app.world(), at).root;
        player::PlayerState state;
        state.body = body;
        app.insert_resource(std::move(state));
        app.update();
    }
    eng::World& world() { return app.world(); }
    void move_player(glm::vec3 at) { world().get_mut<eng::Transform>(body)->translation = at; }
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.update();
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear();
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : app.collected<common::Notify>()) out.push_back(n.text);
        app.collected<common::Notify>().clear();
        return out;
    }
    std::vector<eng::Entity> musicians() {
        std::vector<eng::Entity> out;
        for (auto [e, m] : world().query<eng::Entity, const music::Musician&>()) (void)m, out.push_back(e);
        return out;
    }
    std::vector<std::string> named(std::string_view what) {
        std::vector<std::string> out;
        for (const eng::Name& n : world().query<const eng::Name&>())
            if (n.text == what) out.push_back(n.text);
        return out;
    }
};

}  // namespace

TEST(MusicSpawn, WhichVillagesGetTheirMusicians) {
    struct Case {
        const char* what;
        std::vector<worldgen::Town> towns;
        std::vector<worldgen::Road> roads;
        std::size_t organs, pans;
    };
    const Case cases[] = {
        {"no Caribbean village: still an organ",
         {village({0, 0}, 3, "Klompendam")},
         {street({-60, 0}, {60, 0}, 0)},
         1,
         0},
        {"the first Dutch village has no street: no organ from the second",
         {village({0, 0}, 3, "Klompendam"), village({400, 0}, 3, "Tweedam"), village({-400, 0}, 4, "Dushiville")},
         {street({340, 0}, {460, 0}, 1), street({-460, 0}, {-340, 0}, 2)},
         0,
         1},
        {"both", {village({0, 0}, 3, "Klompendam"), village({-400, 0}, 4, "Dushiville")},
         {street({-60, 0}, {60, 0}, 0), street({-460, 0}, {-340, 0}, 1)},
         1,
         1},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout l = test::flat_layout(16, 16, 0.0f);
        l.towns = c.towns;
        l.roads = c.roads;
        eng::LogCapture log;
        Street s({900.0f, 0.0f, 900.0f}, l);
        s.app.update();
        EXPECT_EQ(s.named("Street organ").size(), c.organs) << c.what;
        EXPECT_EQ(s.named("Steel pan").size(), c.pans) << c.what;
        EXPECT_EQ(s.named("Tip tin").size(), c.pans) << c.what;
        EXPECT_EQ(s.musicians().size(), c.organs + c.pans) << c.what;
        EXPECT_EQ(log.contains(eng::LogLevel::Info, "Street music: a draaiorgel in Klompendam at ["), c.organs == 1)
            << c.what;
        EXPECT_EQ(log.contains(eng::LogLevel::Info, "Street music: a steel pan in Dushiville at ["), c.pans == 1)
            << c.what;
    }
}

TEST(MusicPlay, TheOrganIsHeardWithinSeventyMetresAndTwoSourcesGiveTheLouder) {
    Street s({11.45f, 0.19f, 5.7f});
    s.app.update();
    const std::vector<eng::Entity> m = s.musicians();
    ASSERT_EQ(m.size(), 1u);
    const music::Musician* grinder = s.world().get<music::Musician>(m[0]);
    EXPECT_EQ(grinder->sound, 38);
    EXPECT_NEAR(grinder->home.x, 11.45f, 1e-3f);
    EXPECT_NEAR(grinder->home.z, 5.7f, 1e-3f);
    const glm::vec3 home = grinder->home;
    const auto heard_at = [&](float d, float before) {
        s.move_player(home + glm::vec3(0.0f, 0.0f, d));
        s.app.update();  // the player's place settles
        s.app.collected<common::HoldSfx>().clear();
        s.world().resource_mut<common::StreetMusic>()->level = before;
        s.app.update();
        return std::pair{s.app.collected<common::HoldSfx>().size(), s.world().resource<common::StreetMusic>()->level};
    };
    // Nobody resets the level in this app: what stays is the larger of the two.
    EXPECT_EQ(heard_at(5.0f, 0.0f), (std::pair<std::size_t, float>{1u, 1.0f}));
    const auto [loops, level] = heard_at(31.0f, 0.0f);
    EXPECT_EQ(loops, 1u);
    EXPECT_NEAR(level, 0.5f, 0.01f);
    EXPECT_NEAR(heard_at(31.0f, 0.8f).second, 0.8f, 1e-6f) << "another source already louder";
    EXPECT_EQ(heard_at(70.0f, 0.0f), (std::pair<std::size_t, float>{0u, 0.0f}));
}

TEST(MusicPlay, AKnockedOverMusicianStopsPlayingButKeepsItsLineTimer) {
    Street s({11.45f, 0.19f, 8.0f});
    s.app.update();
    const eng::Entity grinder = s.musicians().at(0);
    s.app.frames(30);
    EXPECT_GT(s.world().get<characters::Character>(grinder)->pose_weight, 0.9f);
    EXPECT_EQ(s.world().get<characters::Character>(grinder)->pose, 1);
    s.world().insert(grinder, characters::Ragdoll{5.0f});
    const float timer = s.world().get<music::Musician>(grinder)->line_timer;
    s.app.frames(30);
    EXPECT_LT(s.world().get<characters::Character>(grinder)->pose_weight, 0.01f);
    EXPECT_NEAR(s.world().get<music::Musician>(grinder)->line_timer, timer - 30 * 0.016f, 1e-3f);
    // The first line comes at 4 s, knocked over or not.
    s.app.collected<npc::Say>().clear();
    s.app.frames(250);
    bool spoke = false;
    for (const npc::Say& say : s.app.collected<npc::Say>()) spoke |= say.speaker == grinder;
    EXPECT_TRUE(spoke);
}

TEST(MusicTips, TwoDollarsAtTheCupOncePerSecondOnFootOnly) {
    struct Case {
        const char* what;
        std::int64_t money;
        std::int64_t left;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"exactly two", 2, 0, {"-$2: FOR THE MUSIC"}},
        {"one short", 1, 1, {"NOT EVEN TWO DOLLARS. THEY PLAY ON ANYWAY."}},
    };
    for (const Case& c : cases) {
        Street s({10.0f, 0.19f, 5.0f});
        s.app.update();
        s.world().resource_mut<economy::Stats>()->money = c.money;
        s.press_g();
        EXPECT_EQ(s.world().resource<economy::Stats>()->money, c.left) << c.what;
        EXPECT_EQ(s.notices(), c.notices) << c.what;
        // Half a second later the cup still rests, refused or not.
        s.world().resource_mut<economy::Stats>()->money = 10;
        s.app.frames(30);
        s.press_g();
        EXPECT_TRUE(s.notices().empty()) << c.what;
        EXPECT_EQ(s.world().resource<economy::Stats>()->money, 10) << c.what;
    }
    // From a car, even beside the cup.
    Street s({10.0f, 0.19f, 5.0f});
    s.app.update();
    const eng::Entity car = s.world().spawn(eng::Transform::from_xyz(10.0f, 0.5f, 5.0f));
    s.world().resource_mut<player::PlayerState>()->vehicle = car;
    s.press_g();
    EXPECT_TRUE(s.notices().empty());
    EXPECT_EQ(s.world().resource<economy::Stats>()->money, 250);
}
