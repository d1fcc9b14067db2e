// The police radio: which way the suspect goes, where and in what, which lines are offered,
// which one is picked, and the 14/17/20 s rhythm of a pursuit in a small world.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "chase/display.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;

worldgen::Town town(const char* name, glm::vec2 centre, float radius) {
    worldgen::Town t;
    t.name = name;
    t.centre = centre;
    t.radius = radius;
    return t;
}

bool offers(const std::vector<std::string>& lines, std::string_view start) {
    for (const std::string& l : lines)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(ChaseRadio, CompassWordsFollowTheGroundVelocity) {
    struct Case {
        float vx, vz;
        std::string_view word;
    };
    for (const Case& c : {Case{0.0f, -10.0f, "north"}, Case{-5.0f, -5.0f, "north-west"}, Case{-10.0f, 0.0f, "west"},
                          Case{-5.0f, 5.0f, "south-west"}, Case{0.0f, 10.0f, "south"}, Case{-0.0f, 10.0f, "south"},
                          Case{5.0f, 5.0f, "south-east"}, Case{10.0f, 0.0f, "east"}, Case{5.0f, -5.0f, "north-east"},
                          Case{1.0f, -10.0f, "north"}, Case{10.0f, -4.0f, "east"}})
        EXPECT_EQ(chase::compass_word(chase::compass_index(c.vx, c.vz)), c.word) << c.vx << ", " << c.vz;
    // No velocity at all still names a word.
    EXPECT_LT(chase::compass_index(std::numeric_limits<float>::quiet_NaN(), 0.0f), 8u);
}

TEST(ChaseRadio, PlacesAreInOrNearTheNearestTown) {
    const std::vector<worldgen::Town> towns{town("Dorvelton", {0.0f, 0.0f}, 100.0f),
                                            town("Upper Mildew", {1000.0f, 0.0f}, 150.0f),
                                            town("Lower Mildew", {1000.0f, 0.0f}, 150.0f)};
    EXPECT_EQ(chase::town_phrase(towns, 0, 50.0f), "in Dorvelton");
    EXPECT_EQ(chase::town_phrase(towns, 0, 100.0f), "near Dorvelton");
    EXPECT_EQ(chase::nowhere_phrase(), "somewhere dorvel");

    chase::RadioScene scene;
    scene.velocity = {0.0f, 0.0f, 0.0f};
    const chase::Wanted wanted;
    struct Case {
        glm::vec3 at;
        std::string_view place;
    };
    // Far out east of both, the nearest is still named; on a tie the first of the list.
    for (const Case& c : {Case{{30.0f, 5.0f, 30.0f}, "in Dorvelton"}, Case{{400.0f, 0.0f, 0.0f}, "near Dorvelton"},
                          Case{{1100.0f, 0.0f, 0.0f}, "in Upper Mildew"},
                          Case{{90000.0f, 0.0f, 0.0f}, "near Upper Mildew"}}) {
        scene.position = c.at;
        const std::vector<std::string> lines = chase::radio_candidates(scene, wanted, towns);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "DISPATCH: Suspect is on foot " + std::string(c.place) +
                                ". Repeat, on FOOT. Units may run. Units may NOT complain about running.");
    }
    scene.position = {30.0f, 0.0f, 30.0f};
    EXPECT_EQ(chase::radio_candidates(scene, wanted, {})[1],
              "UNIT 4: Suspect on foot somewhere dorvel. I'm going in. On foot. Tell my car I love it.");
}

TEST(ChaseRadio, SituationLinesFollowSpeedAndVehicle) {
    const std::vector<worldgen::Town> towns{town("Dorvelton", {0.0f, 0.0f}, 100.0f)};
    const chase::Wanted wanted;
    chase::RadioScene scene;
    scene.position = {10.0f, 0.0f, 10.0f};

    // 2.5 m/s north-east on foot is running; 1.5 m/s is standing.
    scene.velocity = {1.7678f, -9.0f, -1.7678f};
    EXPECT_EQ(chase::radio_candidates(scene, wanted, towns),
              std::vector<std::string>{
                  "DISPATCH: Suspect running north-east in Dorvelton. Surprisingly fast. Please do better."});
    scene.velocity = {1.0607f, 9.0f, -1.0607f};
    EXPECT_EQ(chase::radio_candidates(scene, wanted, towns).size(), 2u);

    scene.in_vehicle = true;
    scene.vehicle = "Sofa";
    scene.velocity = {0.0f, 0.0f, 12.0f};
    EXPECT_EQ(chase::radio_candidates(scene, wanted, towns),
              (std::vector<std::string>{
                  "DISPATCH: Suspect in a Sofa, heading south in Dorvelton. Approach with mild caution.",
                  "UNIT 7: Suspect going south in Dorvelton, in what I can only describe as a Sofa.",
                  "DISPATCH: All units, southbound in Dorvelton. Suspect described as 'dorvel'. Very dorvel. "
                  "Suspiciously dorvel."}));
    scene.velocity = {1.0f, 0.0f, 0.0f};
    EXPECT_EQ(chase::radio_candidates(scene, wanted, towns),
              std::vector<std::string>{"DISPATCH: Suspect has stopped in Dorvelton in a Sofa. Do not approach at "
                                       "more than a brisk walk."});
    // At the wheel of something without a name: nothing to say while it stands.
    scene.vehicle.reset();
    EXPECT_TRUE(chase::radio_candidates(scene, wanted, towns).empty());

    EXPECT_EQ(chase::vehicle_name(vehicles::VehicleKind::PoliceCruiser), "Police Cruiser (Very Official)");
    EXPECT_EQ(chase::vehicle_name(static_cast<vehicles::VehicleKind>(200)), "");
}

TEST(ChaseRadio, StatusLinesFollowTheChase) {
    chase::RadioScene scene;
    scene.in_vehicle = true;  // standing, unnamed: only status lines
    const std::vector<worldgen::Town> towns{town("Dorvelton", {0.0f, 0.0f}, 100.0f)};
    struct Case {
        float stars;
        std::uint32_t wrecked;
        float unseen;
        bool heli;
        std::vector<std::string_view> starts;
    };
    const Case cases[] = {
        {2.0f, 0, 0.0f, false, {}},
        {3.5f, 0, 0.0f, false, {"SERGEANT: Roadblocks up."}},
        {4.0f, 1, 0.0f, false, {"SERGEANT: Roadblocks up."}},
        {5.99f, 2, 0.0f, false, {"DISPATCH: Five stars.", "DISPATCH: That's 2 cars written off."}},
        {200.0f, 0, 0.0f, true, {"DISPATCH: Five stars.", "AIR ONE: Eyes on the suspect."}},
        {1.0f, 7, 2.5f, false,
         {"DISPATCH: That's 7 cars written off.", "UNIT 3: Lost visual near Dorvelton.",
          "DISPATCH: All units, watch the gas stations."}},
        {1.0f, 0, 2.0f, false, {}},
    };
    for (const Case& c : cases) {
        chase::Wanted wanted;
        wanted.stars = c.stars;
        wanted.cars_wrecked = c.wrecked;
        wanted.unseen = c.unseen;
        scene.heli = c.heli;
        scene.position = {500.0f, 0.0f, 0.0f};
        const std::vector<std::string> lines = chase::radio_candidates(scene, wanted, towns);
        ASSERT_EQ(lines.size(), c.starts.size()) << c.stars << " stars, " << c.wrecked << " wrecked";
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.starts[i], 0), 0u) << lines[i];
    }
    chase::Wanted five;
    five.stars = 5.0f;
    EXPECT_FALSE(offers(chase::radio_candidates(scene, five, towns), "SERGEANT"));
}

TEST(ChaseRadio, TheChoiceMixesThePlaceWithTheCount) {
    struct Case {
        float x;
        std::uint32_t count;
        std::size_t n, expect;
    };
    const Case cases[] = {
        {-12.7f, 3, 5, 3},   // (12 + 21) mod 5
        {12.7f, 3, 5, 3},
        {0.0f, 1, 4, 3},
        {std::numeric_limits<float>::quiet_NaN(), 2, 3, 2},
        // x saturates to 2^64 − 1, which is 1 modulo 7; the sum is taken apart so it cannot wrap.
        {1e30f, 1, 7, 1},
        {-std::numeric_limits<float>::infinity(), 0xFFFFFFFFu, 6, (3 + 7ull * 0xFFFFFFFFull) % 6},
    };
    for (const Case& c : cases) EXPECT_EQ(chase::radio_choice(c.x, c.count, c.n), c.expect) << c.x << " " << c.count;
}

namespace {

struct RadioWorld {
    test::HeadlessApp app{1000ms};
    eng::Entity body;

    RadioWorld() {
        app.with_shared_messages().collect<common::Notify>();
        app.init_resource<chase::Wanted>();
        worldgen::IslandLayout layout;
        layout.towns = {town("Dorvelton", {0.0f, 0.0f}, 100.0f)};
        app.world().insert_resource(std::move(layout));
        eng::GlobalTransform at;
        at.m[3] = glm::vec4(30.0f, 0.0f, 0.0f, 1.0f);
        body = app.world().spawn(at, eng::LinearVelocity{{0.0f, 0.0f, -6.0f}});
        player::PlayerState player;
        player.body = body;
        app.world().insert_resource(player);
        app.add_systems(eng::Update, eng::systems<chase::dispatch_radio>());
    }
    chase::Wanted& wanted() { return *app.world().resource_mut<chase::Wanted>(); }
    // Seconds (frames) at which lines came, over `seconds` more frames.
    std::vector<int> lines_over(int seconds, int from) {
        std::vector<int> at;
        for (int i = 1; i <= seconds; ++i) {
            const std::size_t before = app.collected<common::Notify>().size();
            app.frames(1);
            if (app.collected<common::Notify>().size() > before) at.push_back(from + i);
        }
        return at;
    }
};

}  // namespace

TEST(ChaseRadio, LinesComeEvery14To20SecondsOfAPursuit) {
    RadioWorld world;
    world.wanted().stars = 2.0f;
    world.wanted().chase_time = 7.0f;
    world.app.frames(3);  // not yet 8 s old: held
    EXPECT_TRUE(world.app.collected<common::Notify>().empty());

    world.wanted().chase_time = 8.0f;
    EXPECT_EQ(world.lines_over(80, 0), (std::vector<int>{6, 20, 37, 57, 71}));
    const common::Notify& first = world.app.collected<common::Notify>().at(0);
    EXPECT_EQ(first.kind, 2);
    EXPECT_EQ(first.text, "DISPATCH: Suspect running north in Dorvelton. Surprisingly fast. Please do better.");

    // The level drops to nothing: the radio holds 6 s again, and the next pursuit carries
    // on the cycle where the last one left it (five lines sent: the next gap is 20 s).
    world.wanted().stars = 0.5f;
    world.app.frames(2);
    world.wanted().stars = 1.0f;
    EXPECT_EQ(world.lines_over(30, 0), (std::vector<int>{6, 26}));

    // No suspect to place: the countdown restarts all the same, with no line.
    world.app.world().resource_mut<player::PlayerState>()->body.reset();
    EXPECT_TRUE(world.lines_over(25, 0).empty());
}

TEST(ChaseRadio, KeptLinesAreWrittenOverWithNothingLeftFromTheLastScene) {
    const std::vector<worldgen::Town> towns{town("Dorvelton", {0.0f, 0.0f}, 100.0f),
                                            town("Upper Mildew", {1000.0f, 0.0f}, 150.0f)};
    struct Case {
        glm::vec3 at, velocity;
        std::optional<std::string> vehicle;
        bool in_vehicle;
        float stars, unseen;
        std::uint32_t wrecked;
    };
    // Many lines, then fewer and shorter ones, then nothing, then many again elsewhere.
    const Case cases[] = {
        {{10.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 12.0f}, "Sofa", true, 5.0f, 3.0f, 4},
        {{1000.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, std::nullopt, false, 3.0f, 0.0f, 0},
        {{500.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, std::nullopt, true, 1.0f, 0.0f, 0},
        {{990.0f, 0.0f, 0.0f}, {-9.0f, 0.0f, 0.0f}, "Police Cruiser (Very Official)", true, 4.0f, 2.5f, 2},
    };
    chase::RadioLines kept;
    for (const Case& c : cases) {
        chase::RadioScene scene;
        scene.position = c.at;
        scene.velocity = c.velocity;
        scene.vehicle = c.vehicle;
        scene.in_vehicle = c.in_vehicle;
        chase::Wanted wanted;
        wanted.stars = c.stars;
        wanted.unseen = c.unseen;
        wanted.cars_wrecked = c.wrecked;
        chase::radio_candidates(scene, wanted, towns, kept);
        const std::vector<std::string> fresh = chase::radio_candidates(scene, wanted, towns);
        ASSERT_EQ(kept.count, fresh.size()) << c.stars << " stars at x " << c.at.x;
        for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(kept.lines[i], fresh[i]);
    }
}

TEST(ChaseRadio, ALineNamesTheCarTheSuspectIsInNow) {
    RadioWorld world;
    eng::World& w = world.app.world();
    vehicles::Vehicle car;
    car.kind = vehicles::VehicleKind::PoliceCruiser;
    eng::GlobalTransform at;
    at.m[3] = glm::vec4(30.0f, 0.0f, 0.0f, 1.0f);
    const eng::Entity e = w.spawn(at, eng::LinearVelocity{{0.0f, 0.0f, 0.5f}}, car);
    w.resource_mut<player::PlayerState>()->vehicle = e;
    world.wanted().stars = 1.0f;
    world.wanted().chase_time = 7.0f;
    world.app.frames(1);  // armed: the first line 6 s on
    world.wanted().chase_time = 8.0f;
    // Standing in a named car there is one line to say; the car changes kind between lines.
    ASSERT_EQ(world.lines_over(6, 0), std::vector<int>{6});
    w.get_mut<vehicles::Vehicle>(e)->kind = vehicles::VehicleKind::BeigeSedan;
    ASSERT_EQ(world.lines_over(14, 0), std::vector<int>{14});
    const auto& said = world.app.collected<common::Notify>();
    ASSERT_EQ(said.size(), 2u);
    const std::string cruiser(vehicles::vehicle_spec(vehicles::VehicleKind::PoliceCruiser).name);
    const std::string sedan(vehicles::vehicle_spec(vehicles::VehicleKind::BeigeSedan).name);
    EXPECT_NE(said[0].text.find(cruiser), std::string::npos) << said[0].text;
    EXPECT_NE(said[1].text.find(sedan), std::string::npos) << said[1].text;
    EXPECT_EQ(said[1].text.find(cruiser), std::string::npos) << said[1].text;
}
