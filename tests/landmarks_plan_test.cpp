// Where the landmarks stand: the plan on seed 1337's world and on small islands of our
// own, the cannon's test shot and the markers under a zipline.
#include "engine/log.h"
#include "landmarks/landmarks.h"
#include "support/layout.h"
#include "support/roads.h"
#include "terrain/road_extras.h"
#include "worldgen/worldgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <set>
#include <string>

using landmarks::LandmarkKind;
using landmarks::LandmarkSite;

namespace {

constexpr float kPi = 3.14159265f;

std::vector<LandmarkSite> of_kind(const std::vector<LandmarkSite>& sites, LandmarkKind kind) {
    std::vector<LandmarkSite> out;
    std::copy_if(sites.begin(), sites.end(), std::back_inserter(out),
                 [&](const LandmarkSite& s) { return s.kind == kind; });
    return out;
}

float flat_distance(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// An island grid of sea at -5 m with land at 5 m wherever `is_land` says so.
template <typename IsLand>
worldgen::IslandLayout sea_with(IsLand&& is_land) {
    worldgen::IslandLayout l =
        test::grid_layout(worldgen::island_cells, worldgen::island_cells, [&](std::size_t c, std::size_t r) {
            return is_land(test::cell_position(c, r)) ? 5.0f : -5.0f;
        });
    l.runway.centre = {-900.0f, -900.0f};
    return l;
}

worldgen::Town town(std::string name, glm::vec2 centre, float radius, std::uint8_t culture = 0) {
    worldgen::Town t;
    t.name = std::move(name);
    t.centre = centre;
    t.radius = radius;
    t.culture = culture;
    return t;
}

// A strip of land along a short road into a town at the origin: too narrow for anything
// but a welcome sign, too short for a billboard or the donut.
worldgen::IslandLayout road_into_town() {
    worldgen::IslandLayout l =
        sea_with([](glm::vec2 p) { return p.x >= -104.0f && p.x <= -26.0f && std::fabs(p.y) <= 12.0f; });
    l.roads.push_back(test::road({{-100.0f, 5.0f, 0.0f}, {-30.0f, 5.0f, 0.0f}}, 4.0f));
    l.towns = {town("Little Puddle", {0.0f, 0.0f}, 50.0f)};
    // Standing in for the world layout too: no regional towns after the island's own.
    l.island_town_count = 1;
    return l;
}

}  // namespace

// Seed 1337's world, generated once for the suite.
class LandmarksPlanSeed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto world = worldgen::generate_world(1337, 2);
        world_ = new worldgen::IslandLayout(std::move(world.first));
        island_ = new worldgen::IslandOnly(std::move(world.second));
        eng::LogCapture log;
        sites_ = new std::vector<LandmarkSite>(landmarks::plan_sites(*island_, *world_));
        for (const eng::LogRecord& r : log.records())
            if (r.text.starts_with("Landmarks: ") || r.text.starts_with("The North: ")) lines_.push_back(r.text);
    }
    static void TearDownTestSuite() {
        delete sites_;
        delete island_;
        delete world_;
    }
    static inline worldgen::IslandLayout* world_ = nullptr;
    static inline worldgen::IslandOnly* island_ = nullptr;
    static inline std::vector<LandmarkSite>* sites_ = nullptr;
    static inline std::vector<std::string> lines_;
};

TEST_F(LandmarksPlanSeed, TheSameSeedGivesTheSameListAndLogsTheCounts) {
    const std::vector<LandmarkSite> again = landmarks::plan_sites(*island_, *world_);
    ASSERT_EQ(again.size(), sites_->size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        const LandmarkSite &a = again[i], &b = (*sites_)[i];
        EXPECT_EQ(a.kind, b.kind) << i;
        EXPECT_EQ(a.position, b.position) << i;
        EXPECT_EQ(a.yaw, b.yaw) << i;
        EXPECT_EQ(a.radius, b.radius) << i;
        EXPECT_EQ(a.lines, b.lines) << i;
    }
    ASSERT_FALSE(lines_.empty());
    EXPECT_TRUE(lines_[0].starts_with("Landmarks: lighthouse ")) << lines_[0];
    for (const std::string& line : lines_) std::cout << line << "\n";
    // Every site stands on its ground, the island's or the regions'.
    for (const LandmarkSite& s : *sites_) {
        const float ground = worldgen::height_at(*island_, s.position.x, s.position.z);
        const float world_ground = worldgen::height_at(*world_, s.position.x, s.position.z);
        EXPECT_TRUE(s.position.y == ground || s.position.y == world_ground) << int(eng::code_of(s.kind));
    }
}

TEST_F(LandmarksPlanSeed, BillboardsNeverRepeatAJoke) {
    const std::vector<LandmarkSite> boards = of_kind(*sites_, LandmarkKind::Billboard);
    EXPECT_FALSE(boards.empty());
    EXPECT_LE(boards.size(), 12u);
    std::set<std::vector<std::string>> texts;
    for (const LandmarkSite& b : boards) {
        ASSERT_EQ(b.lines.size(), 2u);
        EXPECT_TRUE(texts.insert(b.lines).second) << b.lines[0] << " / " << b.lines[1];
        for (const LandmarkSite& other : boards)
            if (&other != &b) {
                EXPECT_GE(flat_distance(b.position, other.position), 220.0f);
            }
    }
}

TEST_F(LandmarksPlanSeed, WelcomeSignsCarryGreetingNameAndJoke) {
    const std::vector<LandmarkSite> signs = of_kind(*sites_, LandmarkKind::Welcome);
    ASSERT_FALSE(signs.empty());
    std::set<std::string> named;
    std::size_t regional = 0;
    for (const LandmarkSite& s : signs) {
        ASSERT_EQ(s.lines.size(), 3u);
        const auto t = std::find_if(world_->towns.begin(), world_->towns.end(),
                                    [&](const worldgen::Town& w) { return w.name == s.lines[1]; });
        ASSERT_NE(t, world_->towns.end()) << s.lines[1];
        regional += static_cast<std::size_t>(t - world_->towns.begin()) >= world_->island_town_count;
        EXPECT_TRUE(named.insert(s.lines[1]).second) << "one sign a town: " << s.lines[1];
        EXPECT_FALSE(s.lines[0].empty());
        EXPECT_FALSE(s.lines[2].empty());
        EXPECT_FLOAT_EQ(s.radius, 3.5f);
    }
    EXPECT_GT(regional, 0u) << "the regions' towns are greeted too";
}

TEST_F(LandmarksPlanSeed, TheWindFarmStandsTogetherFacingOneWay) {
    const std::vector<LandmarkSite> turbines = of_kind(*sites_, LandmarkKind::Turbine);
    ASSERT_FALSE(turbines.empty());
    EXPECT_LE(turbines.size(), 5u);
    for (const LandmarkSite& t : turbines) {
        EXPECT_EQ(t.yaw, 1.2237347f);
        EXPECT_LE(flat_distance(t.position, turbines[0].position), 280.0f);
        EXPECT_GE(t.position.y, 22.0f);
        for (const LandmarkSite& u : turbines)
            if (&u != &t) {
                EXPECT_GE(flat_distance(t.position, u.position), 48.0f);
            }
    }
}

TEST_F(LandmarksPlanSeed, CannonsShootToALandingAndZiplinesKeepTheirOrder) {
    const std::vector<LandmarkSite> cannons = of_kind(*sites_, LandmarkKind::Cannon);
    EXPECT_LE(cannons.size(), 3u);
    for (const LandmarkSite& c : cannons) {
        // The yaw turns the barrel's -z along the shot that landed well.
        const float a = std::atan2(-std::cos(c.yaw), -std::sin(c.yaw));
        EXPECT_TRUE(landmarks::cannon_shot_lands_well(*island_, {c.position.x, c.position.z}, a));
        for (const LandmarkSite& d : cannons)
            if (&d != &c) {
                EXPECT_GE(flat_distance(c.position, d.position), 300.0f);
            }
    }
    const std::vector<LandmarkSite>& s = *sites_;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i].kind != LandmarkKind::ZiplineTop) continue;
        ASSERT_LT(i + 1, s.size());
        EXPECT_EQ(s[i + 1].kind, LandmarkKind::ZiplineBottom);
        const float length = flat_distance(s[i].position, s[i + 1].position);
        EXPECT_GE(s[i].position.y - s[i + 1].position.y, 15.0f);
        std::size_t markers = 0;
        while (i + 2 + markers < s.size() && s[i + 2 + markers].kind == LandmarkKind::Clearance) ++markers;
        EXPECT_NEAR(static_cast<float>(markers), std::floor(length / 9.0f) - 1.0f, 1.0f) << "length " << length;
    }
}

TEST_F(LandmarksPlanSeed, TheRegionsSignsTakeTheirRoomFromTheKerbs) {
    const terrain::RoadSegmentIndex index = terrain::road_segment_index(world_->roads);
    const terrain::VergeOutput without = terrain::build_verges(*world_, index);
    const terrain::VergeOutput with = terrain::build_verges(*world_, index, *sites_);
    std::cout << "kerbs skipped by sites: " << with.by_places - without.by_places << "\n";
    EXPECT_GT(with.by_places, without.by_places);
    EXPECT_EQ(with.stretches + with.by_places + with.at_junctions + with.in_banks,
              without.stretches + without.by_places + without.at_junctions + without.in_banks);
}

TEST(LandmarksPlan, WelcomeSignsGreetInTheTownsLanguage) {
    worldgen::IslandLayout l = road_into_town();
    struct Case { std::uint8_t culture; const char* greeting; };
    for (const Case& c : {Case{0, "WELCOME TO"}, Case{3, "WELKOM IN"}, Case{5, "WELCOME TO"},
                          Case{6, "HOWDY! WELCOME TO"}, Case{8, "WILLKOMMEN IN"}, Case{200, "WELCOME TO"}}) {
        l.towns[0].culture = c.culture;
        const std::vector<LandmarkSite> sites = landmarks::plan_sites(l, l);
        ASSERT_EQ(sites.size(), 1u) << int(c.culture);
        const LandmarkSite& s = sites[0];
        EXPECT_EQ(s.kind, LandmarkKind::Welcome);
        ASSERT_EQ(s.lines.size(), 3u);
        EXPECT_EQ(s.lines[0], c.greeting);
        EXPECT_EQ(s.lines[1], "Little Puddle");
        // 66 m out on the road heading in along +x, on its right, facing the traffic.
        EXPECT_FLOAT_EQ(s.position.x, -66.0f);
        EXPECT_FLOAT_EQ(s.position.z, 8.5f);
        EXPECT_FLOAT_EQ(s.position.y, 5.0f);
        EXPECT_FLOAT_EQ(s.yaw, -kPi / 2.0f);
    }
}

TEST(LandmarksPlan, NoCountryRoadMeansNoDonutNoBoardsAndNoDraws) {
    // Without a candidate road the donut and billboard stages draw nothing (past the
    // shuffle), so the sign's joke is the same with or without a paved road none takes.
    worldgen::IslandLayout l = road_into_town();
    const std::vector<LandmarkSite> plain = landmarks::plan_sites(l, l);
    l.roads.push_back(test::road({{500.0f, 0.0f, 500.0f}, {900.0f, 0.0f, 500.0f}}, 4.0f, true));
    const std::vector<LandmarkSite> paved = landmarks::plan_sites(l, l);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(paved.size(), 1u);
    EXPECT_EQ(plain[0].lines, paved[0].lines);
}

TEST(LandmarksPlan, TheWheelGoesToTheNextTownWhenTheLargestHasNoRoom) {
    struct Case { const char* what; bool big_town_on_land; std::size_t at; };
    for (const Case& c : {Case{"room at the largest", true, 1}, Case{"the largest flooded", false, 0}}) {
        worldgen::IslandLayout l = sea_with([&](glm::vec2 p) {
            return glm::length(p - glm::vec2{400.0f, 0.0f}) < 200.0f ||
                   (c.big_town_on_land && glm::length(p - glm::vec2{-400.0f, 0.0f}) < 250.0f);
        });
        // Listed smaller first: the wheel goes by size, not by the list.
        l.towns = {town("Smallby", {400.0f, 0.0f}, 30.0f), town("Bigby", {-400.0f, 0.0f}, 80.0f)};
        const std::vector<LandmarkSite> wheels = of_kind(landmarks::plan_sites(l, l), LandmarkKind::FerrisWheel);
        ASSERT_EQ(wheels.size(), 1u) << c.what;
        const worldgen::Town& t = l.towns[c.at];
        const glm::vec2 at{wheels[0].position.x, wheels[0].position.z};
        const float d = glm::length(at - t.centre);
        EXPECT_GE(d, t.radius + 14.0f) << c.what;
        EXPECT_LE(d, t.radius + 50.0f) << c.what;
        EXPECT_FLOAT_EQ(wheels[0].yaw, std::atan2(at.x - t.centre.x, at.y - t.centre.y)) << c.what;
        EXPECT_FLOAT_EQ(wheels[0].radius, 17.0f);
    }
}

TEST(LandmarksPlan, TheTestShotLandsOnlyWhereAPersonCould) {
    struct Case {
        const char* what;
        float (*ground)(glm::vec2);
        glm::vec2 from;
        std::vector<worldgen::Town> towns;
        bool lands;
    };
    const auto flat = [](glm::vec2) { return 5.0f; };
    const std::vector<Case> cases{
        {"open land", flat, {0.0f, 0.0f}, {}, true},
        {"into the sea", [](glm::vec2 p) { return p.x < 60.0f ? 5.0f : -5.0f; }, {0.0f, 0.0f}, {}, false},
        {"onto ground at 1 m", [](glm::vec2 p) { return p.x < 60.0f ? 5.0f : 1.0f; }, {0.0f, 0.0f}, {}, false},
        {"into a hill within 2 s", [](glm::vec2 p) { return p.x < 30.0f ? 5.0f : 40.0f; }, {0.0f, 0.0f}, {}, false},
        {"onto a steep slope", [](glm::vec2 p) { return p.x < 60.0f ? 5.0f : 5.0f + 0.8f * (p.x - 60.0f); },
         {0.0f, 0.0f}, {}, false},
        {"into a town", flat, {0.0f, 0.0f}, {town("T", {120.0f, 0.0f}, 20.0f)}, false},
        {"beside a town", flat, {0.0f, 0.0f}, {town("T", {120.0f, 60.0f}, 20.0f)}, true},
        {"off the island's edge", flat, {980.0f, 0.0f}, {}, false},
        {"still falling after 12 s", [](glm::vec2 p) { return glm::length(p) < 1.0f ? 600.0f : 5.0f; },
         {0.0f, 0.0f}, {}, false},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout l = test::grid_layout(
            worldgen::island_cells, worldgen::island_cells,
            [&](std::size_t col, std::size_t row) { return c.ground(test::cell_position(col, row)); });
        l.towns = c.towns;
        EXPECT_EQ(landmarks::cannon_shot_lands_well(l, c.from, 0.0f), c.lands) << c.what;
    }
}

TEST(LandmarksPlan, ZiplineMarkersEveryNineMetresShortOfTheLastWhole) {
    const worldgen::IslandLayout l = test::flat_layout(worldgen::island_cells, worldgen::island_cells, 5.0f);
    const glm::vec2 direction{0.6f, 0.8f};
    struct Case { float length; std::size_t markers; };
    for (const Case& c : {Case{130.0f, 13}, Case{135.0f, 14}, Case{18.0f, 1}, Case{17.9f, 0}, Case{8.0f, 0}}) {
        const std::vector<LandmarkSite> sites =
            landmarks::zipline_sites(l, {{10.0f, 20.0f}, 60.0f, direction, c.length, 30.0f});
        ASSERT_EQ(sites.size(), 2 + c.markers) << c.length;
        EXPECT_EQ(sites[0].kind, LandmarkKind::ZiplineTop);
        EXPECT_EQ(sites[0].position, glm::vec3(10.0f, 60.0f, 20.0f));
        EXPECT_FLOAT_EQ(sites[0].radius, 6.0f);
        EXPECT_EQ(sites[1].kind, LandmarkKind::ZiplineBottom);
        EXPECT_FLOAT_EQ(sites[1].position.x, 10.0f + 0.6f * c.length);
        EXPECT_FLOAT_EQ(sites[1].position.y, 30.0f);
        EXPECT_FLOAT_EQ(sites[1].radius, 7.0f);
        for (std::size_t j = 1; j <= c.markers; ++j) {
            const LandmarkSite& m = sites[1 + j];
            EXPECT_EQ(m.kind, LandmarkKind::Clearance);
            EXPECT_FLOAT_EQ(m.position.z, 20.0f + 0.8f * 9.0f * static_cast<float>(j)) << j;
            EXPECT_FLOAT_EQ(m.position.y, 5.0f);
            EXPECT_FLOAT_EQ(m.radius, 7.5f);
        }
        // Local -z points down the line.
        for (const LandmarkSite& s : sites) EXPECT_FLOAT_EQ(s.yaw, std::atan2(-0.6f, -0.8f));
    }
}

TEST(LandmarksPlan, KindsFromOutsideAreChecked) {
    for (int code = 0; code <= 10; ++code) EXPECT_TRUE(eng::kind_from<LandmarkKind>(code)) << code;
    for (const int code : {11, 255, -1, 256}) EXPECT_FALSE(eng::kind_from<LandmarkKind>(code)) << code;
}
