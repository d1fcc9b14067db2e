#include "races/trials.h"

#include <gtest/gtest.h>

#include <cmath>

#include "worldgen/queries.h"

namespace {

using races::Medal;
using races::RaceTrack;

// A straight road along +x from `from`, `length` long.
worldgen::Road road(glm::vec3 from, float length, std::int64_t a = -1, std::int64_t b = -1) {
    worldgen::Road r;
    r.points = {from, from + glm::vec3(length, 0.0f, 0.0f)};
    r.lengths = {0.0f, length};
    r.from = a;
    r.to = b;
    r.half_width = 4.0f;
    return r;
}

worldgen::Road loop(glm::vec3 centre, float radius, float nudge = 0.0f) {
    worldgen::Road r;
    float s = 0.0f;
    for (int i = 0; i <= 24; ++i) {
        const float a = static_cast<float>(i) / 24.0f * 6.2831853f;
        const glm::vec3 p = centre + radius * glm::vec3(std::cos(a), 0.0f, std::sin(a));
        if (!r.points.empty()) s += glm::length(p - r.points.back());
        r.points.push_back(p);
        r.lengths.push_back(s);
    }
    r.points.back() = r.points.front() + glm::vec3(nudge, 0.0f, 0.0f);
    r.half_width = 4.0f;
    return r;
}

worldgen::IslandLayout with_towns() {
    worldgen::IslandLayout l;
    for (const char* name : {"Puddleby", "Grimsworth", "Lower Snoring"}) {
        worldgen::Town t;
        t.name = name;
        l.towns.push_back(t);
    }
    return l;
}

TEST(RacesLayout, DashCandidatesAreLongerThan420MetresWithoutPavementOrTheOval) {
    worldgen::IslandLayout island = with_towns();
    island.roads.push_back(road({0, 0, 0}, 420.0f));
    island.roads.push_back(road({0, 0, 10}, 420.01f));
    island.roads.push_back(road({0, 0, 20}, 900.0f));
    island.roads.back().has_pavement = 1;
    island.roads.push_back(road({0, 0, 30}, 900.0f, worldgen::islet_end));
    EXPECT_EQ(races::road_track_candidates(island), std::vector<std::size_t>{1});
}

TEST(RacesLayout, DashTracksLongestFirstWithTheirCheckpointsNamesAndTimes) {
    worldgen::IslandLayout island = with_towns();
    island.roads.push_back(road({0, 0, 0}, 430.0f, 0, -1));
    island.roads.push_back(road({0, 0, 10}, 800.0f, 1, 2));
    island.roads.push_back(road({0, 0, 20}, 800.0f, 7, 0));  // 7 names no town
    const std::vector<RaceTrack> tracks = races::lay_out_tracks(island, island);
    ASSERT_EQ(tracks.size(), 3u);
    // Equal lengths keep their road order.
    EXPECT_EQ(tracks[0].name, "Grimsworth to Lower Snoring Dash");
    EXPECT_EQ(tracks[1].name, "the Airport to Puddleby Dash");
    EXPECT_EQ(tracks[2].name, "Puddleby to the Airport Dash");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(tracks[i].slot, i);
    const RaceTrack& short_one = tracks[2];
    const std::vector<float> want{110.0f, 210.0f, 310.0f, 418.0f};
    ASSERT_EQ(short_one.checkpoints.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(short_one.checkpoints[i].first.x, want[i], 1e-3f);
    EXPECT_NEAR(short_one.start.x, 15.0f, 1e-4f);
    EXPECT_EQ(short_one.start_dir, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(short_one.gold, 415.0f / 29.0f);
    EXPECT_FLOAT_EQ(short_one.silver, 415.0f / 23.0f);
    EXPECT_FLOAT_EQ(short_one.bronze, 415.0f / 17.0f);
}

TEST(RacesLayout, TheSpeedwayKeepsSlotSixAfterThreeDashTracksWithTwelveCheckpoints) {
    worldgen::IslandLayout island = with_towns();
    for (int i = 0; i < 3; ++i) island.roads.push_back(road({0, 0, 10.0f * static_cast<float>(i)}, 500.0f));
    island.roads.push_back(loop({0, 0, 500}, 100.0f));
    island.roads.back().from = worldgen::islet_end;
    island.islets.push_back(worldgen::Islet{});  // no oval: the first with one counts
    island.islets.push_back(worldgen::Islet{});
    island.islets.back().ring_road = 3;
    island.islets.push_back(worldgen::Islet{});
    island.islets.back().ring_road = 99;
    const std::vector<RaceTrack> tracks = races::lay_out_tracks(island, island);
    ASSERT_EQ(tracks.size(), 4u);
    const RaceTrack& oval = tracks[3];
    EXPECT_EQ(oval.name, "Dorvel Speedway, 2 laps");
    EXPECT_EQ(oval.slot, 6u);
    ASSERT_EQ(oval.checkpoints.size(), 12u);
    const worldgen::Road& r = island.roads[3];
    const float l = r.lengths.back();
    for (std::size_t i : {std::size_t{5}, std::size_t{11}}) {
        const glm::vec3 end = worldgen::road_point_at(r, l - 0.5f).point;
        EXPECT_LT(glm::length(oval.checkpoints[i].first - end), 1e-3f);
    }
    EXPECT_FLOAT_EQ(oval.gold, 2.0f * l / 34.0f);
    // An oval index past the roads is no speedway.
    island.islets[1].ring_road = 99;
    EXPECT_EQ(races::lay_out_tracks(island, island).size(), 3u);
}

TEST(RacesLayout, RegionTracksPickTheirRoadsAndFallBackNames) {
    worldgen::IslandLayout island = with_towns();
    worldgen::IslandLayout world = island;
    world.island_road_count = 0;
    world.roads.push_back(road({3200, 0, 0}, 600.0f, 1, -1));   // north
    world.roads.push_back(road({3200, 0, 50}, 600.0f, -1, 2));  // as long, later: taken
    world.roads.push_back(road({3200, 0, 90}, 900.0f));         // too wide
    world.roads.back().half_width = 6.0f;
    world.roads.push_back(loop({6000, 0, 0}, 200.0f, 0.001f));  // off by a millimetre: no loop
    world.roads.push_back(loop({6000, 0, 600}, 200.0f));
    world.roads.push_back(road({1500, 0, 0}, 600.0f));          // desert, not over 600
    world.roads.push_back(road({1500, 0, 40}, 700.0f, 0, 1));
    const std::vector<RaceTrack> tracks = races::lay_out_tracks(island, world);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].name, "the North to Lower Snoring Snow Rally");
    EXPECT_EQ(tracks[0].slot, 7u);
    EXPECT_EQ(tracks[0].start.z, 50.0f);
    EXPECT_EQ(tracks[1].name, "The Old Woods Loop");
    EXPECT_EQ(tracks[1].slot, 8u);
    EXPECT_LT(glm::length(tracks[1].start - worldgen::road_point_at(world.roads[4], 40.0f).point), 1e-4f);
    EXPECT_EQ(tracks[2].name, "Puddleby to Grimsworth Desert Rally");
    EXPECT_EQ(tracks[2].slot, 9u);
    // The region searches stop at the region roads.
    world.island_road_count = world.roads.size();
    EXPECT_TRUE(races::lay_out_tracks(island, world).empty());
}

TEST(RacesTime, WrittenFromWholeTenths) {
    struct Case {
        float t;
        const char* text;
    };
    for (const Case& c : {Case{125.04f, "2:05.0"}, Case{59.96f, "1:00.0"}, Case{65.3f, "1:05.3"}, Case{9.0f, "0:09.0"},
                          Case{0.0f, "0:00.0"}, Case{-3.0f, "0:00.0"}, Case{std::nanf(""), "0:00.0"}})
        EXPECT_EQ(races::race_time(c.t), c.text) << c.t;
}

RaceTrack straight_track() {
    RaceTrack t;
    t.name = "Test Dash";
    t.slot = 2;
    t.start = {0, 0, 0};
    t.start_dir = {1, 0, 0};
    for (float x : {100.0f, 200.0f}) t.checkpoints.push_back({{x, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    t.gold = 10.0f;
    t.silver = 20.0f;
    t.bronze = 30.0f;
    return t;
}

TEST(RacesMedals, MedalsAndPayFollowTheTimesAndTheBest) {
    const RaceTrack t = straight_track();
    struct Case {
        float time;
        Medal medal;
        bool new_best, had;
        std::int64_t pay;
    };
    for (const Case& c : {Case{10.0f, Medal::Gold, true, false, 900}, Case{10.0f, Medal::Gold, true, true, 1150},
                          Case{10.0f, Medal::Gold, false, true, 225}, Case{15.0f, Medal::Silver, false, true, 125},
                          Case{30.0f, Medal::Bronze, true, true, 550}, Case{31.0f, Medal::None, true, false, 120},
                          Case{31.0f, Medal::None, false, true, 30}}) {
        EXPECT_EQ(races::medal_for(t, c.time), c.medal) << c.time;
        EXPECT_EQ(races::finish_pay(c.medal, c.new_best, c.had), c.pay) << c.time;
    }
    for (float best : {0.0f, -1.0f, std::nanf(""), INFINITY}) EXPECT_FALSE(races::has_best(best)) << best;
    EXPECT_TRUE(races::has_best(12.5f));
}

struct Trial {
    races::Races r;
    economy::Stats stats;
    races::RaceMemory memory;
    races::RaceOutput out;
    Trial() { r.tracks.push_back(straight_track()); }
    void at(std::optional<glm::vec3> p, float dt = 0.5f) {
        out.clear();
        races::step_races(r, stats, memory, p, dt, out);
    }
};

TEST(RacesRunning, OnlyAForwardCrossingNearTheStartWhileDrivingStarts) {
    struct Case {
        const char* what;
        std::optional<glm::vec3> before;
        glm::vec3 after;
        bool starts;
    };
    for (const Case& c : {Case{"forwards through", glm::vec3{-1, 0, 0}, {1, 0, 0}, true},
                          Case{"reversing through", glm::vec3{1, 0, 0}, {-1, 0, 0}, false},
                          Case{"9 m off the start", glm::vec3{-1, 0, 9}, {1, 0, 9}, false},
                          Case{"8.9 m off the start", glm::vec3{-1, 0, 8.9f}, {1, 0, 8.9f}, true},
                          Case{"the first frame in the car", std::nullopt, {1, 0, 0}, false}}) {
        Trial run;
        run.memory.last_pos = c.before.value_or(glm::vec3{-1, 0, 0});
        run.memory.was_driving = c.before.has_value();
        run.at(c.after);
        EXPECT_EQ(run.r.run.has_value(), c.starts) << c.what;
        if (c.starts) {
            EXPECT_EQ(run.out.stamps.at(0).text, "GO!");
            EXPECT_EQ(run.out.notices.at(0).text, "Time trial: Test Dash. Gold 0:10.0, silver 0:20.0, bronze 0:30.0.");
        }
    }
}

TEST(RacesRunning, CheckpointsInTurnThenTheMedalTheBestAndThePay) {
    Trial run;
    run.at(glm::vec3{-1, 0, 0});
    run.at(glm::vec3{1, 0, 0});
    ASSERT_TRUE(run.r.run);
    std::string line;
    ASSERT_TRUE(races::race_line(run.r, run.stats, line));
    EXPECT_EQ(line, "RACE  0:00.0   checkpoint 0/2   gold by 0:10.0");
    // Past the first checkpoint well beside its ring, then through the second: neither counts.
    run.at(glm::vec3{150, 0, 30});
    EXPECT_EQ(run.r.run->next, 0u);
    run.at(glm::vec3{199, 4.8f, 0});
    run.at(glm::vec3{201, 4.8f, 0});
    EXPECT_EQ(run.r.run->next, 0u);
    run.at(glm::vec3{99, 4.8f, 0});
    run.at(glm::vec3{101, 4.8f, 0});
    EXPECT_EQ(run.r.run->next, 1u);
    EXPECT_FLOAT_EQ(run.out.sounds.at(0).pitch, 1.05f);
    run.r.run->elapsed = 9.5f;
    races::race_line(run.r, run.stats, line);
    EXPECT_EQ(line, "RACE  0:09.5   checkpoint 1/2   gold by 0:10.0");
    run.r.run->elapsed = 10.0f;
    run.at(glm::vec3{199, 4.8f, 0});
    run.at(glm::vec3{201, 4.8f, 9.4f}, 0.0f);  // 9.4 m off the ring's centre still counts
    EXPECT_FALSE(run.r.run);
    EXPECT_EQ(run.out.stamps.at(0).text, "SILVER!  0:10.5  NEW BEST");
    EXPECT_EQ(run.out.earnings.at(0).amount, 500);
    EXPECT_EQ(run.out.earnings.at(0).reason, "TIME TRIAL: SILVER");
    EXPECT_FLOAT_EQ(run.stats.races[2], 10.5f);
    EXPECT_FLOAT_EQ(run.out.sounds.at(0).pitch, 1.1f);
}

TEST(RacesRunning, EachRingSoundsHigherUpToTheTwelfth) {
    Trial run;
    RaceTrack& oval = run.r.tracks[0];
    oval.checkpoints.clear();
    for (int k = 1; k <= 12; ++k) oval.checkpoints.push_back({{50.0f * static_cast<float>(k), 0.0f, 0.0f}, {1, 0, 0}});
    run.at(glm::vec3{-1, 0, 0});
    run.at(glm::vec3{1, 0, 0});
    std::vector<float> pitches;
    for (int k = 1; k <= 12; ++k) {
        run.at(glm::vec3{50.0f * static_cast<float>(k) - 1.0f, 4.8f, 0.0f});
        run.at(glm::vec3{50.0f * static_cast<float>(k) + 1.0f, 4.8f, 0.0f});
        ASSERT_FALSE(run.out.sounds.empty()) << k;
        pitches.push_back(run.out.sounds[0].pitch);
    }
    EXPECT_FLOAT_EQ(pitches.front(), 1.05f);
    EXPECT_FLOAT_EQ(pitches.back(), 1.6f);
    EXPECT_FALSE(run.r.run) << "the twelfth ring finishes";
}

TEST(RacesRunning, LeavingTheCarOrStrayingAbandons) {
    Trial left;
    left.at(glm::vec3{-1, 0, 0});
    left.at(glm::vec3{1, 0, 0});
    left.at(std::nullopt);
    EXPECT_FALSE(left.r.run);
    EXPECT_EQ(left.out.notices.at(0).text, "Race abandoned: Test Dash. (You left the vehicle. Bold.)");
    Trial strayed;
    strayed.at(glm::vec3{-1, 0, 0});
    strayed.at(glm::vec3{1, 0, 0});
    strayed.at(glm::vec3{1, 0, 221});
    EXPECT_FALSE(strayed.r.run);
    EXPECT_EQ(strayed.out.notices.at(0).text, "Race abandoned: you went the scenic route.");
}

TEST(RacesRunning, TheGatePromptNamesTheFirstTrackNearAndItsBest) {
    Trial run;
    RaceTrack other = straight_track();
    other.name = "Second Dash";
    other.start = {30, 0, 0};
    other.slot = 3;
    run.r.tracks.insert(run.r.tracks.begin(), other);
    run.stats.races[3] = std::nanf("");  // a broken save's best is none
    run.at(glm::vec3{10, 0, 60});
    ASSERT_EQ(run.r.near, std::optional<std::uint64_t>(0));
    std::string line;
    ASSERT_TRUE(races::race_line(run.r, run.stats, line));
    EXPECT_EQ(line, "TIME TRIAL: Second Dash  - drive through the gate!");
    run.stats.races[3] = 83.2f;
    races::race_line(run.r, run.stats, line);
    EXPECT_EQ(line, "TIME TRIAL: Second Dash  - drive through the gate!  best 1:23.2");
    run.at(std::nullopt);
    EXPECT_FALSE(races::race_line(run.r, run.stats, line));
}

TEST(RacesRing, StandsUpAcrossTheRoadAtTheNextCheckpointOnlyDuringARace) {
    Trial run;
    EXPECT_FALSE(races::ring_pose(run.r, 0.0f));
    run.r.run = races::RaceRun{0, 1, 0.0f};
    const auto pose = races::ring_pose(run.r, 0.0f);
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->at, glm::vec3(200.0f, 4.8f, 0.0f));
    EXPECT_LT(glm::length(pose->rotation * glm::vec3(0, 1, 0) - glm::vec3(1, 0, 0)), 1e-5f);
    EXPECT_FLOAT_EQ(pose->scale, 1.0f);
}

}  // namespace
