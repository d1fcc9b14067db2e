// The regulars: favours and hearts as a table of talks, greetings in passing, grudges after a
// punch, where the ten stand from the world seed, and how they stroll about their spots.
#include "friends/friends.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "careers/careers.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "engine/log.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "support/roads.h"
#include "venues/venues.h"

namespace {

using friends::Friends;
using friends::Talk;

constexpr std::uint64_t kToday = 20000;

std::vector<std::string> reasons(const Talk& t) {
    std::vector<std::string> out;
    for (const economy::Earn& e : t.pay) out.push_back(fmt::format("{} {}", e.reason, e.amount));
    return out;
}

TEST(FriendsFavours, TalksAskCheckAndPayAFavourADay) {
    struct Case {
        const char* what;
        std::size_t friend_index;
        std::function<void(Friends&, economy::Stats&)> before;
        std::string line;
        std::uint32_t points_after;
        std::vector<std::string> pay;
        std::vector<std::string> stamps = {};
        bool open_after = true;
    };
    const Case cases[] = {
        {"the first talk of a day", 0, [](Friends&, economy::Stats&) {},
         "CAN'T STOP. JOGGING. ...ACTUALLY, COULD YOU DO ME A FAVOUR? EXPLORE A BIT MORE OF THE ISLAND FOR ME. MY KNEES "
         "CAN'T.",
         10, {}},
        {"again the same day, not done yet", 0,
         [](Friends& f, economy::Stats& s) {
             f.last_talk_day[0] = kToday;
             f.open[0] = 5;
             s.explored = 6;
             s.friend0 = 10;
         },
         "EXPLORE A BIT MORE OF THE ISLAND FOR ME. MY KNEES CAN'T. (NO PRESSURE. SOME PRESSURE.)", 10, {}},
        {"done the same day", 0,
         [](Friends& f, economy::Stats& s) {
             f.last_talk_day[0] = kToday;
             f.open[0] = 5;
             s.explored = 7;
             s.friend0 = 10;
         },
         "YOU SAW MORE ISLAND! TELL ME EVERYTHING. WHILE I JOG.", 55, {"A FAVOUR FOR GARY THE JOGGER 60"},
         {"GARY THE JOGGER: 1/5 HEARTS"}, false},
        {"talked today with nothing open", 1,
         [](Friends& f, economy::Stats&) { f.last_talk_day[1] = kToday; }, chatter::line_ref_text(31, 97), 0, {}, {},
         false},
        {"Chef Luigi with 4 wood", 3,
         [](Friends& f, economy::Stats& s) {
             f.open[3] = 0;
             s.resources[0] = 4;
         },
         "THE PIZZA OVEN IS HUNGRY. BRING ME 5 WOOD. (NO PRESSURE. SOME PRESSURE.)", 0, {}},
        {"Chef Luigi with 5 wood", 3,
         [](Friends& f, economy::Stats& s) {
             f.open[3] = 0;
             s.resources[0] = 5;
         },
         "PERFETTO! THE OVEN THANKS YOU. THE OVEN IS ON FIRE.", 45, {"A FAVOUR FOR CHEF LUIGI 60"},
         {"CHEF LUIGI: 1/5 HEARTS"}, false},
        {"80 to 125: the favour, then the gift", 4,
         [](Friends& f, economy::Stats& s) {
             f.open[4] = 2;
             s.cows = 5;
             s.friend4 = 80;
         },
         "THEY FLEW! THEY'RE SO HAPPY! THEY'RE IN A TREE. MILK MONEY. LITERALLY.", 125,
         {"A FAVOUR FOR OLD MACDORVEL 110", "A GIFT FROM OLD MACDORVEL 150"}, {"OLD MACDORVEL: 4/5 HEARTS"}, false},
        {"140 to 150 on a first talk: best friends", 9, [](Friends&, economy::Stats& s) { s.friend9 = 140; },
         "BEST FRIEND! NEXT PARTY'S FOR YOU. ALL PARTIES ARE FOR YOU. ...ACTUALLY, COULD YOU DO ME A FAVOUR? COME TO "
         "ONE OF MY STREET PARTIES. AFTER DARK. DANCE BADLY. I SAMPLED YOUR LAUGH. IT'S A BANGER NOW.",
         150, {"BEST FRIENDS 500"}, {"DJ WUB: 5/5 HEARTS", "BEST FRIENDS: DJ WUB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Friends f;
        economy::Stats s;
        c.before(f, s);
        const std::uint32_t favours = s.favours;
        const Talk t = friends::talk(c.friend_index, f, s, kToday);
        EXPECT_EQ(t.line, c.line);
        EXPECT_EQ(friends::points_of(s, c.friend_index), c.points_after);
        EXPECT_EQ(reasons(t), c.pay);
        EXPECT_EQ(t.stamps, c.stamps);
        EXPECT_EQ(t.heart_up, !c.stamps.empty());
        EXPECT_EQ(f.open[c.friend_index].has_value(), c.open_after);
        EXPECT_EQ(s.favours - favours, !c.pay.empty() && c.pay[0].starts_with("A FAVOUR") ? 1u : 0u);
        if (c.line.find("...ACTUALLY") != std::string::npos) {
            EXPECT_EQ(f.last_talk_day[c.friend_index], kToday);
        }
    }
    // Luigi's wood goes only when the favour is done.
    Friends f;
    economy::Stats s;
    f.open[3] = 0;
    s.resources[0] = 7;
    friends::talk(3, f, s, kToday);
    EXPECT_EQ(s.resources[0], 2u);
}

TEST(FriendsFavours, TheFirstTalkNoticeNamesTheFriendAndTheRequestInLowerCase) {
    Friends f;
    economy::Stats s;
    const Talk t = friends::talk(1, f, s, kToday);
    EXPECT_EQ(t.notice, "Mayor Pam: the town needs doers. do three useful things (tasks).");
    EXPECT_EQ(friends::label(1, f, s), "Mayor Pam  friends 0/5 - waiting on a favour");
    s.tasks = 3;
    EXPECT_EQ(friends::label(1, f, s), "Mayor Pam  friends 0/5 - favour done! G");
    friends::talk(1, f, s, kToday);
    EXPECT_EQ(friends::label(1, f, s), "Mayor Pam  friends 1/5 (G: talk)");
}

TEST(FriendsGreetings, HeartsAndTheClockChooseTheLine) {
    struct Case {
        std::uint32_t points;
        double elapsed;
        std::optional<std::string> line;
    };
    const std::string usual = chatter::line_ref_text(34, 2);
    for (const Case& c : {Case{29, 3.0, std::nullopt}, Case{30, 3.0, usual}, Case{149, 6.5, usual},
                          Case{150, 6.5, "OH, IT'S YOU! MY BEST FRIEND!"}, Case{150, 7.0, usual},
                          Case{200, 0.2, "OH, IT'S YOU! MY BEST FRIEND!"}})
        EXPECT_EQ(friends::greeting(4, c.points, c.elapsed), c.line) << c.points << " at " << c.elapsed;
    EXPECT_EQ(friends::grudge_line(0), "GARY WILL REMEMBER THAT.");
    EXPECT_EQ(friends::grudge_line(4), "OLD WILL REMEMBER THAT.");
}

struct Haunts : test::HeadlessApp {
    Haunts() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        add_message<economy::Earn>();
        add_plugins(friends::FriendsPlugin{});
        collect<npc::Say>();
        const eng::Entity body = spot({0.0f, 0.0f, 0.0f});
        world().resource_mut<player::PlayerState>()->body = body;
    }
    eng::Entity spot(glm::vec3 at) {
        return world().spawn(eng::Transform::from_translation(at),
                             eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
    }
    eng::Entity regular(std::uint64_t i, glm::vec3 at) {
        const eng::Entity e = spot(at);
        world().insert(e, friends::RegularTag{i}, characters::Character{}, common::Hint{}, common::Interactable{});
        return e;
    }
    void happen(common::Punch p) { world().resource_mut<eng::Messages<common::Punch>>()->write(p); }
    void happen(common::Hit h) { world().resource_mut<eng::Messages<common::Hit>>()->write(h); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    std::vector<npc::Say>& said() { return collected<npc::Say>(); }
};

TEST(FriendsHarm, PunchesAndHardHitsCostPointsOnceEachAndKnockOver) {
    Haunts app;
    const eng::Entity gary = app.regular(0, {20.0f, 0.0f, 0.0f});
    const eng::Entity pam = app.regular(1, {-20.0f, 0.0f, 0.0f});
    app.stats().friend0 = 10;
    app.stats().friend1 = 40;
    app.happen(common::Punch{gary, {}, {}, {1.0f, 0.0f, 0.0f}, 10.0f});
    // Two hits on Pam in one frame both count; a soft one does not.
    app.happen(common::Punch{pam, {}, {}, {1.0f, 0.0f, 0.0f}, 10.0f});
    app.happen(common::Hit{pam, std::nullopt, {}, {0.0f, 0.0f, 1.0f}, 5.0f, 1.0f});
    app.happen(common::Hit{pam, std::nullopt, {}, {0.0f, 0.0f, 1.0f}, 4.0f, 1.0f});
    app.frames(1);
    EXPECT_EQ(app.stats().friend0, 0u) << "10 points less 15";
    EXPECT_EQ(app.stats().friend1, 15u);
    ASSERT_NE(app.world().get<characters::Ragdoll>(gary), nullptr);
    EXPECT_FLOAT_EQ(app.world().get<characters::Ragdoll>(gary)->timer, 2.5f);
    EXPECT_EQ(app.world().get<eng::LinearVelocity>(gary)->value, glm::vec3(9.0f, 4.0f, 0.0f));
    ASSERT_EQ(app.said().size(), 3u);
    EXPECT_EQ(app.said()[0].text, "GARY WILL REMEMBER THAT.");
    EXPECT_EQ(app.said()[1].text, "MAYOR WILL REMEMBER THAT.");
    // Lying down already: nothing more.
    app.happen(common::Punch{pam, {}, {}, {1.0f, 0.0f, 0.0f}, 10.0f});
    app.frames(1);
    EXPECT_EQ(app.stats().friend1, 15u);
    EXPECT_EQ(app.said().size(), 3u);
}

TEST(FriendsTalk, GSpeaksToTheNearerOfTwoWhileTheOtherMayGreet) {
    Haunts app;
    app.stats().friend5 = 60;
    const eng::Entity near = app.regular(6, {1.0f, 0.0f, 1.0f});
    const eng::Entity far = app.regular(5, {0.0f, 0.0f, 2.5f});
    app.keys().press(eng::KeyCode::KeyG);
    app.frames(1);
    ASSERT_EQ(app.said().size(), 2u);
    EXPECT_EQ(app.said()[0].speaker, far) << "Rita, with two hearts, greets in passing";
    EXPECT_EQ(app.said()[0].text, chatter::line_ref_text(35, 2));
    EXPECT_EQ(app.said()[1].speaker, near);
    EXPECT_NE(app.said()[1].text.find("FIND ME ONE. FOR SCIENCE."), std::string::npos);
    EXPECT_FLOAT_EQ(app.said()[1].height, 2.3f);
    EXPECT_EQ(app.stats().friend6, 10u);
    // Hints follow: the label changes only when its text does.
    app.frames(1);
    EXPECT_EQ(app.world().get<common::Hint>(near)->text, "Professor Pebble  friends 0/5 - waiting on a favour");
    EXPECT_EQ(app.world().get<common::Hint>(far)->text, "Rita Revs  friends 2/5 (G: talk)");
}

worldgen::IslandLayout small_island(std::size_t towns, bool fields) {
    worldgen::IslandLayout l;
    l.seed = 1337;
    l.grid_width = l.grid_rows = 64;  // the cells cover x, z from -1024 to -898
    l.heights.assign(64 * 64, 0.0f);
    l.ground_kinds.assign(64 * 64, worldgen::GroundKind::Grass);
    // Cells past the grid clamp to its last column and row: the whole island maps there.
    if (fields) l.ground_kinds.back() = worldgen::GroundKind::Field;
    for (std::size_t i = 0; i < towns; ++i) {
        worldgen::Town t;
        t.centre = {100.0f * float(i), -50.0f * float(i)};
        t.radius = 40.0f;
        l.towns.push_back(t);
    }
    return l;
}

float from_town(const worldgen::IslandLayout& l, std::size_t town, glm::vec3 at) {
    return glm::distance(glm::vec2(at.x, at.z), l.towns[town].centre);
}

TEST(FriendsPlaces, TheSeedPlacesTheTenAndMissingSpotsFallBackToTown) {
    const worldgen::IslandLayout five = small_island(5, true);
    const friends::Site sites[] = {{{300.0f, 0.0f, 300.0f}, 4}, {{200.0f, 0.0f, 100.0f}, 0}};
    const auto with_sites = friends::place_friends(five, std::span<const friends::Site>(sites), std::nullopt);
    const auto without = friends::place_friends(five, std::nullopt, std::nullopt);
    EXPECT_EQ(with_sites, friends::place_friends(five, std::span<const friends::Site>(sites), std::nullopt));
    // Doctor Dave beside the first site of his kind, Officer Dibble beside his.
    EXPECT_EQ(glm::vec2(with_sites[2].at.x, with_sites[2].at.z), glm::vec2(204.0f, 103.0f));
    EXPECT_EQ(glm::vec2(with_sites[8].at.x, with_sites[8].at.z), glm::vec2(304.0f, 303.0f));
    // Without a site Dave goes to town 2, and the two draws there shift everyone after him.
    EXPECT_LE(from_town(five, 2, without[2].at), 20.0f);
    EXPECT_EQ(with_sites[0].at, without[0].at);
    EXPECT_EQ(with_sites[1].at, without[1].at);
    EXPECT_NE(with_sites[5].at, without[5].at);
    // Every field try lands on the clamped corner cell, a field: Old MacDorvel stands there.
    EXPECT_GE(without[4].at.x, -716.8f);
    EXPECT_LE(std::abs(without[4].at.x), 716.8f);
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u, 9u})
        EXPECT_LE(from_town(five, i % 5, without[i].at), 20.0f) << "regular " << i;

    // No field anywhere and one town: everyone stands in it.
    const worldgen::IslandLayout one = small_island(1, false);
    for (const friends::Placement& p : friends::place_friends(one, std::nullopt, std::nullopt))
        EXPECT_LE(from_town(one, 0, p.at), 20.0f);
    // Without a field the farmer takes the last town.
    const worldgen::IslandLayout three = small_island(3, false);
    EXPECT_LE(from_town(three, 2, friends::place_friends(three, std::nullopt, std::nullopt)[4].at), 20.0f);
}

TEST(FriendsSpawn, TenRegularsThreeSecondsIntoPlay) {
    eng::LogCapture log;
    Haunts app;
    test::TestCharacterAssets people;
    app.insert_resource(people.set);
    app.insert_resource(small_island(5, true));
    app.frames(180);  // 2.88 s
    EXPECT_FALSE(app.world().resource<Friends>()->spawned);
    app.frames(10);
    const Friends& f = *app.world().resource<Friends>();
    ASSERT_TRUE(f.spawned);
    ASSERT_EQ(f.regulars.size(), 10u);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Friends: 10 regulars about"));
    const auto spots = friends::place_friends(small_island(5, true), std::nullopt, std::nullopt);
    for (std::size_t i = 0; i < f.regulars.size(); ++i) {
        EXPECT_EQ(app.world().get<friends::RegularTag>(f.regulars[i])->index, i);
        EXPECT_EQ(app.world().get<friends::Haunt>(f.regulars[i])->home, spots[i].at);
        EXPECT_NE(app.world().get<common::Interactable>(f.regulars[i]), nullptr);
    }
    EXPECT_EQ(app.world().get<common::Hint>(f.regulars[0])->text, "Gary the Jogger  friends 0/5 (G: talk)");
}

// With the workplaces and the venues in the game, the regulars who belong there stand there: the
// plugins place their sites on a town astride one road, and the friends wait for the venues.
TEST(FriendsSpawn, TheDoctorTheChefAndTheOfficerStandAtTheirPlaces) {
    Haunts app;
    test::TestCharacterAssets people;
    app.insert_resource(people.set);
    // The shifts' systems want the whole game and skip with a warning; only the placing matters.
    app.init_resource<economy::Buffs>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(careers::CareersPlugin{}, venues::VenuesPlugin{});
    worldgen::IslandLayout town = test::flat_layout(1025, 1025, 5.0f);
    town.seed = 1337;
    worldgen::Town t;
    t.name = "Testwijk";
    t.radius = 120.0f;
    town.towns.push_back(t);
    town.roads.push_back(test::road({{-400.0f, 5.0f, 40.0f}, {400.0f, 5.0f, 40.0f}}));
    app.insert_resource(std::move(town));

    app.frames(190);  // 3.04 s: the workplaces stand, the venues not yet
    ASSERT_TRUE(app.world().resource<careers::Careers>()->sites_built);
    ASSERT_FALSE(app.world().resource<venues::Venues>()->placed);
    EXPECT_FALSE(app.world().resource<Friends>()->spawned) << "the chef would have settled in town";
    for (int i = 0; i < 120 && !app.world().resource<Friends>()->spawned; ++i) app.frames(1);
    const Friends& f = *app.world().resource<Friends>();
    ASSERT_TRUE(f.spawned);
    ASSERT_EQ(f.regulars.size(), 10u);

    auto home = [&](std::size_t i) {
        const glm::vec3 at = app.world().get<friends::Haunt>(f.regulars[i])->home;
        return glm::vec2(at.x, at.z);
    };
    auto first_site = [&](std::uint8_t career) -> std::optional<glm::vec2> {
        for (const careers::JobSite& s : app.world().resource<careers::Careers>()->sites)
            if (s.career == career) return glm::vec2(s.pad.x, s.pad.z);
        return std::nullopt;
    };
    const std::optional<glm::vec2> hospital = first_site(careers::kParamedic);
    const std::optional<glm::vec2> police = first_site(careers::kTrafficCop);
    ASSERT_TRUE(hospital && police);
    EXPECT_EQ(home(2), *hospital + glm::vec2(4.0f, 3.0f)) << "Doctor Dave";
    EXPECT_EQ(home(8), *police + glm::vec2(4.0f, 3.0f)) << "Officer Dibble";
    const venues::Venues& v = *app.world().resource<venues::Venues>();
    const auto kitchen = std::find_if(v.list.begin(), v.list.end(),
                                      [](const venues::Venue& x) { return x.kind == venues::VenueKind::Kitchen; });
    ASSERT_NE(kitchen, v.list.end());
    EXPECT_EQ(home(3), glm::vec2(kitchen->centre.x, kitchen->centre.z) + glm::vec2(12.0f, 0.0f)) << "Chef Luigi";
}

TEST(FriendsStroll, GoalsRadiiAndTheSlowStop) {
    struct Case {
        std::size_t i;
        float timer, radius, speed;
    };
    for (const Case& c : {Case{0, 4.0f, 30.0f, 4.2f}, Case{4, 5.8f, 7.0f, 1.4f}, Case{1, 6.7f, 7.0f, 1.4f}}) {
        SCOPED_TRACE(c.i);
        friends::Haunt h{{10.0f, 2.0f, 10.0f}, {10.0f, 2.0f, 10.0f}, 0.0f};
        const friends::Stroll s = friends::wander(c.i, h, h.home, glm::vec3(0.0f, -1.0f, 0.0f), 0.1f, 12.0);
        EXPECT_NEAR(h.timer, c.timer, 1e-5f);
        EXPECT_NEAR(glm::distance(h.goal, h.home), c.radius, 1e-3f);
        EXPECT_NEAR(glm::length(glm::vec2(s.velocity.x, s.velocity.z)), c.speed, 1e-4f);
        EXPECT_FLOAT_EQ(s.velocity.y, -1.0f) << "falling is the body's own business";
        ASSERT_TRUE(s.facing);
        // A person faces -Z at yaw 0.
        const glm::vec3 d = h.goal - h.home;
        EXPECT_NEAR(*s.facing, std::atan2(-d.x, -d.z), 1e-5f);
    }
    // Within 0.8 m of the goal it slows by 0.85 a frame rather than stopping dead.
    friends::Haunt h{{0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, 3.0f};
    const friends::Stroll s = friends::wander(3, h, {0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 1.0f}, 0.1f, 1.0);
    EXPECT_EQ(s.velocity, glm::vec3(1.7f, 0.0f, 0.85f));
    EXPECT_FALSE(s.facing);
}

}  // namespace
