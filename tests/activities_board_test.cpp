// The things-to-do board: which rows a world shows and in what order, when the board is rebuilt
// and from where, and each row's live line and proposed place.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "activities/activities.h"
#include "activities/board.h"
#include "bounty_state/bounty_state.h"
#include "coaster/coaster.h"
#include "engine/transform.h"
#include "fair/fair.h"
#include "cowrousel/cowrousel.h"
#include "dunk/dunk.h"
#include "fortune/fortune.h"
#include "garden/garden.h"
#include "glider/glider.h"
#include "golf/golf.h"
#include "heli/heli.h"
#include "hideseek/hideseek.h"
#include "kites/kites.h"
#include "prizewheel/prizewheel.h"
#include "snails/snails.h"
#include "stargazing/stargazing.h"
#include "trampolines/trampolines.h"
#include "treasure/treasure.h"
#include "player_state/player_state.h"
#include "support/allocations.h"
#include "support/app.h"
#include "support/placed.h"

namespace {

using activities::BoardEntry;
using activities::RowStatus;

worldgen::Town town(std::string name, glm::vec2 centre, std::uint8_t culture = 0,
                    worldgen::TownKind kind = worldgen::TownKind::Town, float height = 0.0f, float angle = 0.0f) {
    worldgen::Town t;
    t.name = std::move(name);
    t.centre = centre;
    t.base_height = height;
    t.angle = angle;
    t.kind = kind;
    t.culture = culture;
    return t;
}

worldgen::Footprint footprint(glm::vec2 centre, glm::vec2 axis, float width, float level) {
    worldgen::Footprint f;
    f.centre = centre;
    f.axis = axis;
    f.width = width;
    f.level = level;
    return f;
}

// An island with the City, a Dutch and a Caribbean town, two villages in the North and a town
// in the Woods, both tunnels, the strait airport and the island's; no height grid, so the
// ground stands at 0 everywhere.
worldgen::IslandLayout synthetic_world() {
    worldgen::IslandLayout l;
    l.towns = {
        town("Dorvelton", {0, 0}, 5, worldgen::TownKind::Capital, 4.0f),
        town("Klompendam", {300, -200}, 3, worldgen::TownKind::Village, 6.0f),
        town("Kas di Playa", {-400, 350}, 4),
        town("Dodarudevorevi", {3500, 0}, 7, worldgen::TownKind::Village, 40.0f),
        town("Fjellby", {4800, 200}, 7, worldgen::TownKind::Village, 55.0f),
        town("Bad Dorvel", {6000, -100}, 0, worldgen::TownKind::Town, 80.0f),
    };
    worldgen::Tunnel north, woods;
    north.start = {900, 20, 0};
    woods.start = {5150, 70, 0};
    l.tunnels = {north, woods};
    l.footprints = {footprint({1500, 900}, {1, 0}, 100, 3)};
    l.runway = footprint({-200, -600}, {0, 1}, 60, 2);
    l.spawn_point = {10, 5, 10};
    return l;
}

std::vector<std::string_view> titles(const std::vector<BoardEntry>& rows) {
    std::vector<std::string_view> out;
    for (const BoardEntry& row : rows) out.push_back(row.title);
    return out;
}

const BoardEntry* find_row(const std::vector<BoardEntry>& rows, std::string_view title) {
    for (const BoardEntry& row : rows)
        if (row.title == title) return &row;
    return nullptr;
}

races::RaceTrack track(std::string name, std::uint64_t slot, glm::vec3 start) {
    races::RaceTrack t;
    t.name = std::move(name);
    t.slot = slot;
    t.start = start;
    return t;
}

races::Races racing(std::vector<races::RaceTrack> tracks) {
    races::Races r;
    r.tracks = std::move(tracks);
    return r;
}

soccer::Soccer pitch_at(glm::vec3 arena) {
    soccer::Soccer s;
    s.arena = arena;
    return s;
}

bowling::Bowling lane_at(glm::vec3 lane) {
    bowling::Bowling b;
    b.lane = lane;
    return b;
}

// Every source the board reads, as a new world has them once its pitch and lane are laid out.
struct Sources {
    worldgen::IslandLayout layout = synthetic_world();
    economy::Stats stats;
    tasks::Tasks tasks;
    landmarks::LandmarkSites landmarks;
    explore::Discoveries discoveries;
    careers::Careers careers;
    homes::Homes homes;
    building::BuiltHouses built;
    races::Races races = racing({track("The Dash", 0, {0, 0, 100}), track("The Speedway", 6, {-300, 2, -600})});
    stunts::StuntSites stunts;
    soccer::Soccer soccer = pitch_at({-250, 2, -650});
    bowling::Bowling bowling = lane_at({700, 5, 300});
    venues::Venues venues;
    pastimes::Pastimes pastimes;
    horizon::HorizonSites horizon;
    bounty::Bounty bounty;
    desert::ArchSite arch{.centre = {-2000, 30, 400}};

    activities::BoardSources with(const worldgen::IslandLayout& world) const {
        return {world,     stats,     &tasks,    &landmarks, &discoveries, &careers, &homes,
                &built,    &races,    &stunts,   &soccer,    &bowling,     &venues,  &pastimes,
                &horizon,  &bounty,   std::nullopt, &arch};
    }
    activities::BoardSources all() const { return with(layout); }
};

TEST(ActivitiesBoard, AWorldShowsItsRowsInCatalogueOrderAndAMissingSourceDropsItsRow) {
    const std::vector<std::string_view> always_first{"TASKS", "CHAOS"};
    const std::vector<std::string_view> shops{"THE GARAGE", "THE WARDROBE", "THE PAINT SHOP", "THE TOY CATALOGUE"};
    const auto with_shops = [&](std::vector<std::string_view> middle) {
        std::vector<std::string_view> out = always_first;
        out.insert(out.end(), middle.begin(), middle.end());
        out.insert(out.end(), shops.begin(), shops.end());
        return out;
    };
    Sources s;
    EXPECT_EQ(titles(activities::board_rows({}, s.all(), {})),
              with_shops({"TIME TRIALS", "THE SPEEDWAY", "STUNT JUMPS", "JOBS", "CAR SOCCER", "BOWLING", "SNEAK IN",
                          "SIGHTSEEING", "CANNONS & ZIPLINES", "WANTED", "A HOME", "BURIED TREASURE", "SPEED TRAPS",
                          "DRIFT ZONES", "DORVEL BOARDS", "BARN FINDS", "GNOMES", "EXPLORE", "THE NORTH",
                          "DORVEL ARCH", "DORVEL INTERCONTINENTAL", "THE TANK", "BUILD A HOUSE", "CATCH A CROOK",
                          "THE PARK", "STREET MUSIC", "KARNAVAL", "KONINGSDAG", "THE WOODS"}));

    // Nothing but the layout's bare bones and the counters.
    const worldgen::IslandLayout bare;
    EXPECT_EQ(titles(activities::board_rows({}, {bare, s.stats}, {})),
              with_shops({"GNOMES", "THE TANK", "BUILD A HOUSE", "CATCH A CROOK"}));

    struct Case {
        const char* what;
        std::function<void(activities::BoardSources&, worldgen::IslandLayout&)> change;
        std::vector<std::string_view> gone;
    };
    const races::Races trials_only = racing({track("The Dash", 0, {0, 0, 100})});
    soccer::Soccer unplaced_pitch;
    bowling::Bowling unplaced_lane;
    const std::vector<Case> cases{
        {"no races", [](auto& b, auto&) { b.races = nullptr; }, {"TIME TRIALS", "THE SPEEDWAY"}},
        {"no speedway", [&](auto& b, auto&) { b.races = &trials_only; }, {"THE SPEEDWAY"}},
        {"no stunt sites", [](auto& b, auto&) { b.stunts = nullptr; }, {"STUNT JUMPS"}},
        {"no soccer", [](auto& b, auto&) { b.soccer = nullptr; }, {"CAR SOCCER"}},
        {"the pitch not laid out", [&](auto& b, auto&) { b.soccer = &unplaced_pitch; }, {"CAR SOCCER"}},
        {"the lane not laid out", [&](auto& b, auto&) { b.bowling = &unplaced_lane; }, {"BOWLING"}},
        {"no venues", [](auto& b, auto&) { b.venues = nullptr; }, {"SNEAK IN"}},
        {"no bounty", [](auto& b, auto&) { b.bounty = nullptr; }, {"WANTED"}},
        {"no pastimes", [](auto& b, auto&) { b.pastimes = nullptr; }, {"BURIED TREASURE"}},
        {"no open road",
         [](auto& b, auto&) { b.horizon = nullptr; },
         {"SPEED TRAPS", "DRIFT ZONES", "DORVEL BOARDS", "BARN FINDS"}},
        {"no arch", [](auto& b, auto&) { b.arch = nullptr; }, {"DORVEL ARCH"}},
        {"no careers", [](auto& b, auto&) { b.careers = nullptr; }, {"JOBS"}},
        {"no landmarks", [](auto& b, auto&) { b.landmarks = nullptr; }, {"SIGHTSEEING", "CANNONS & ZIPLINES"}},
        {"no homes", [](auto& b, auto&) { b.homes = nullptr; }, {"A HOME"}},
        {"no discoveries", [](auto& b, auto&) { b.discoveries = nullptr; }, {"EXPLORE"}},
        {"one tunnel", [](auto&, auto& l) { l.tunnels.pop_back(); }, {"THE WOODS"}},
        {"no tunnels", [](auto&, auto& l) { l.tunnels.clear(); }, {"THE NORTH", "THE WOODS"}},
        {"no strait airport", [](auto&, auto& l) { l.footprints.clear(); }, {"DORVEL INTERCONTINENTAL"}},
        {"the first town is no city", [](auto&, auto& l) { l.towns[0].kind = worldgen::TownKind::Town; }, {"THE PARK"}},
        {"no Dutch town", [](auto&, auto& l) { l.towns[1].culture = 0; }, {"STREET MUSIC", "KONINGSDAG"}},
        {"no Caribbean town", [](auto&, auto& l) { l.towns[2].culture = 0; }, {"KARNAVAL"}},
    };
    const std::vector<std::string_view> full = titles(activities::board_rows({}, s.all(), {}));
    for (const Case& c : cases) {
        worldgen::IslandLayout layout = synthetic_world();
        activities::BoardSources from = s.with(layout);
        c.change(from, layout);
        std::vector<std::string_view> expect;
        for (std::string_view t : full)
            if (std::find(c.gone.begin(), c.gone.end(), t) == c.gone.end()) expect.push_back(t);
        EXPECT_EQ(titles(activities::board_rows({}, from, {})), expect) << c.what;
    }
}

TEST(ActivitiesBoard, TheJournalsRowsFollowChaosInTheirOwnOrder) {
    Sources s;
    std::vector<BoardEntry> journal(2);
    journal[0].title = "THE HELIPADS";
    journal[0].screen = 4;
    journal[1].title = "THE ARCADES";
    const std::vector<BoardEntry> rows = activities::board_rows({}, s.all(), std::move(journal));
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[1].title, "CHAOS");
    EXPECT_EQ(rows[2].title, "THE HELIPADS");
    EXPECT_EQ(rows[2].screen, 4);
    EXPECT_EQ(rows[3].title, "THE ARCADES");
    EXPECT_EQ(rows[4].title, "TIME TRIALS");
}

TEST(ActivitiesBoard, ShopRowsCloseTheListWithTheirScreensAndNothingElse) {
    Sources s;
    const std::vector<BoardEntry> rows = activities::board_rows({}, s.all(), {});
    ASSERT_GE(rows.size(), 4u);
    for (std::uint8_t k = 0; k < 4; ++k) {
        const BoardEntry& row = rows[rows.size() - 4 + k];
        EXPECT_EQ(row.screen, k) << row.title;
        EXPECT_TRUE(row.line.empty()) << row.title;
        EXPECT_FALSE(row.target) << row.title;
    }
    for (std::size_t i = 0; i + 4 < rows.size(); ++i) EXPECT_EQ(rows[i].screen, BoardEntry::kNoScreen) << rows[i].title;
    for (const BoardEntry& row : rows) {
        EXPECT_EQ(row.colour.a, 1.0f) << row.title;
        EXPECT_FALSE(row.help.empty()) << row.title;
    }
}

TEST(ActivitiesBoard, HelpTextsCountTheElevenCareersAndFollowTheMetalDetector) {
    Sources s;
    const std::vector<BoardEntry> rows = activities::board_rows({}, s.all(), {});
    const BoardEntry* jobs = find_row(rows, "JOBS");
    ASSERT_TRUE(jobs);
    EXPECT_TRUE(jobs->help.starts_with("Eleven of them, from paramedic to airline pilot.")) << jobs->help;
    EXPECT_EQ(careers::CAREERS.size(), 11u);
    EXPECT_EQ(activities::treasure_help(0), "Buy a metal detector in the Garage, then listen for the beeps.");
    EXPECT_EQ(activities::treasure_help(1),
              "V: the metal detector. It beeps faster near buried things. Punch the ground to dig.");
    EXPECT_EQ(activities::catalogue_entry(14, {}).help, activities::treasure_help(0));
    const BoardEntry* treasure = find_row(rows, "BURIED TREASURE");
    ASSERT_TRUE(treasure);
    EXPECT_EQ(treasure->help, activities::treasure_help(0));
    s.stats.detector = 1;
    const std::vector<BoardEntry> with_detector = activities::board_rows({}, s.all(), {});
    treasure = find_row(with_detector, "BURIED TREASURE");
    ASSERT_TRUE(treasure);
    EXPECT_EQ(treasure->help, activities::treasure_help(1));
    // No real product's name in the game's own words.
    const BoardEntry* soccer = find_row(rows, "CAR SOCCER");
    ASSERT_TRUE(soccer);
    EXPECT_EQ(soccer->help, "A giant ball, two goals, and your car. Football, but dorvel.");
}

tasks::Task task(std::string title, std::optional<glm::vec3> target, bool done = false) {
    tasks::Task t;
    t.title = std::move(title);
    t.target = target;
    t.done = done;
    return t;
}

careers::JobSite workplace(std::uint8_t career, glm::vec3 pad) {
    careers::JobSite site;
    site.career = career;
    site.pad = pad;
    return site;
}

landmarks::LandmarkSite site(landmarks::LandmarkKind kind, glm::vec3 at) {
    landmarks::LandmarkSite s;
    s.kind = kind;
    s.position = at;
    return s;
}

homes::HomeForSale home(std::uint64_t kind, glm::vec3 at) {
    homes::HomeForSale h{eng::Entity{}, eng::Entity{}};
    h.kind = kind;
    h.pos = at;
    return h;
}

// A row's expected line and place: no name, no place.
struct RowCase {
    const char* what;
    RowStatus got;
    std::string line;
    std::optional<std::string> name = std::nullopt;
    glm::vec3 at{0.0f};
};

void expect_rows(const std::vector<RowCase>& cases) {
    for (const RowCase& k : cases) {
        EXPECT_EQ(k.got.line, k.line) << k.what;
        ASSERT_EQ(k.got.target.has_value(), k.name.has_value()) << k.what;
        if (!k.name) continue;
        EXPECT_EQ(k.got.target->name, *k.name) << k.what;
        EXPECT_NEAR(k.got.target->position.x, k.at.x, 1e-3f) << k.what;
        EXPECT_NEAR(k.got.target->position.y, k.at.y, 1e-3f) << k.what;
        EXPECT_NEAR(k.got.target->position.z, k.at.z, 1e-3f) << k.what;
    }
}

TEST(ActivitiesBoardRows, EachLineAndPlaceFollowsItsRule) {
    using LK = landmarks::LandmarkKind;
    const worldgen::IslandLayout world = synthetic_world();
    const glm::vec3 here{0, 0, 0};
    const glm::vec3 north{4000, 50, 0};
    const glm::vec3 woods{5900, 80, 0};
    const std::vector<tasks::Task> list{task("Deliver a sofa", glm::vec3(30, 0, 40)), task("Wash a cow", std::nullopt),
                                        task("Done already", glm::vec3(1, 0, 0), true),
                                        task("Fetch a ladder", glm::vec3(-50, 0, 0))};
    const std::vector<tasks::Task> nowhere{task("Honk", std::nullopt), task("Past", glm::vec3(1, 0, 0), true)};
    std::vector<careers::JobSite> pads;
    for (std::uint8_t k = 0; k < 11; ++k) pads.push_back(workplace(k, {100.0f + 50.0f * k, 0, 0}));
    pads[2].pad = {0, 0, -20};  // the taxi rank, nearest
    const std::vector<landmarks::LandmarkSite> sites{
        site(LK::Lighthouse, {10, 0, 0}),  site(LK::Windmill, {200, 0, 0}), site(LK::Turbine, {300, 0, 0}),
        site(LK::Windmill, {-150, 0, 0}),  site(LK::Cannon, {0, 0, 90}),    site(LK::ZiplineBottom, {0, 0, 5}),
        site(LK::ZiplineTop, {0, 0, -80}), site(LK::Billboard, {1, 0, 1}),
    };
    const std::vector<homes::HomeForSale> market{home(0, {5, 0, 0}), home(1, {0, 0, 50}), home(2, {0, 0, 60}),
                                                 home(3, {0, 0, 1})};
    const float c = std::cos(0.6f), s = std::sin(0.6f);
    worldgen::IslandLayout turned = world;
    turned.towns[0].angle = 0.6f;
    turned.towns[0].centre = {100, -50};

    using Case = RowCase;
    const std::vector<Case> cases{
        {"open tasks, the nearest with a place",
         activities::tasks_status(here, list, 14),
         "3 open, 14 done",
         "Deliver a sofa",
         {30, 0, 40}},
        {"no task has a place", activities::tasks_status(here, nowhere, 2), "1 open, 2 done"},
        // Two equally near: the earlier in the list.
        {"a tie goes to the earlier",
         activities::tasks_status(
             here, std::vector{task("First", glm::vec3(0, 0, 50)), task("Second", glm::vec3(50, 0, 0))}, 0),
         "2 open, 0 done",
         "First",
         {0, 0, 50}},
        {"chaos", activities::chaos_status(12), "best combo: 12 in a row"},
        {"jobs off shift",
         activities::jobs_status(here, pads, std::nullopt),
         "11 workplaces",
         "The Taxi Rank",
         {0, 0, -20}},
        {"jobs on shift",
         activities::jobs_status(here, pads, std::uint8_t{2}),
         "on shift: Taxi Driver",
         "The Taxi Rank",
         {0, 0, -20}},
        {"no workplaces yet", activities::jobs_status(here, {}, std::nullopt), "0 workplaces"},
        // The lighthouse is seen; of the others' sites the nearer windmill wins.
        {"sights: the nearest not seen",
         activities::sightseeing_status(here, sites, 0b1),
         "1/5 seen",
         "The Old Windmill (still grinding)",
         {-150, 0, 0}},
        {"every landmark seen", activities::sightseeing_status(here, sites, 0b11111), "5/5 seen"},
        {"sights count all their bits", activities::sightseeing_status(here, {}, 0x80000001u), "2/5 seen"},
        {"a zipline's top", activities::cannons_status(here, sites, 7), "7 cannon shots", "a zipline", {0, 0, -80}},
        {"a cannon", activities::cannons_status({0, 0, 100}, sites, 0), "0 cannon shots", "a human cannon", {0, 0, 90}},
        {"the nearest home not owned",
         activities::home_status(here, market, 0b001),
         "1/3 owned",
         "Semi-Detached Dorvelity (for sale)",
         {0, 0, 50}},
        {"every home owned", activities::home_status(here, market, 0b111 | 0b1000), "3/3 owned"},
        {"gnomes", activities::gnomes_status(0b1011), "3/50 found"},
        {"towns visited, the nearest new one at the ground",
         activities::explore_status(here, world, 0b000011),
         "2/6 towns visited",
         "Kas di Playa",
         {-400, 0, 350}},
        {"the North from the island",
         activities::north_status(here, world, 0b0),
         "0/2 villages visited",
         "Dodarudevorevi",
         {900, 20, 0}},
        {"the North from inside",
         activities::north_status(north, world, 0b01000),
         "1/2 villages visited",
         "Fjellby",
         {4800, 55, 200}},
        {"the North without discoveries",
         activities::north_status(north, world, std::nullopt),
         "0/2 villages visited",
         "Dodarudevorevi",
         {3500, 40, 0}},
        {"the North all seen", activities::north_status(north, world, 0b11000), "2/2 villages visited"},
        {"the Woods from the island",
         activities::woods_status(north, world, 0b0),
         "0/1 towns visited",
         "the tunnel to the Woods",
         {5150, 70, 0}},
        {"the Woods from inside",
         activities::woods_status(woods, world, std::nullopt),
         "0/1 towns visited",
         "Bad Dorvel",
         {6000, 80, -100}},
        {"the strait airport",
         activities::intercontinental_status(world.footprints.front()),
         "open all hours",
         "Dorvel Intercontinental",
         {1500, 3, 900 + 200}},
        {"the strait airport turned",
         activities::intercontinental_status(footprint({0, 0}, {0, 1}, 40, 7)),
         "open all hours",
         "Dorvel Intercontinental",
         {-170, 7, 0}},
        // Runway along +z: 54 m off to -x, 92 m back toward -z.
        {"the tank", activities::tank_status(world.runway), "parked, probably", "the tank", {-254, 2, -692}},
        {"the tank by a runway along x",
         activities::tank_status(footprint({0, 0}, {1, 0}, 20, 1)),
         "parked, probably",
         "the tank",
         {-92, 1, 34}},
        {"houses built", activities::houses_status(2), "2 built"},
        {"the park, 22 m along both of the City's axes",
         activities::park_status(turned, *worldgen::city_park(turned)),
         "always open",
         "the park",
         {100 + 22 * (c - s), 0, -50 + 22 * (s + c)}},
        {"street music", activities::street_music_status(world.towns[1]), "listen", "Klompendam", {300, 6, -200}},
        {"not danced yet",
         activities::karnaval_status(world.towns[2], 0),
         "not danced in it yet",
         "Kas di Playa",
         {-400, 0, 350}},
        {"danced once",
         activities::karnaval_status(world.towns[2], 1),
         "danced in it 1 time",
         "Kas di Playa",
         {-400, 0, 350}},
        {"danced thrice",
         activities::karnaval_status(world.towns[2], 3),
         "danced in it 3 times",
         "Kas di Playa",
         {-400, 0, 350}},
        {"King's Day", activities::koningsdag_status(world.towns[1], 4), "4 bought", "Klompendam", {300, 6, -200}},
    };
    expect_rows(cases);
}

stunts::StuntSite stunt(glm::vec3 at) {
    stunts::StuntSite site;
    site.position = at;
    return site;
}

venues::Venue venue(venues::VenueKind kind, glm::vec3 centre, float barred_for = 0.0f) {
    venues::Venue v;
    v.kind = kind;
    v.centre = centre;
    v.barred_for = barred_for;
    return v;
}

horizon::SpeedTrap trap(std::string name, glm::vec3 at) {
    horizon::SpeedTrap t;
    t.name = std::move(name);
    t.position = at;
    return t;
}

horizon::DriftZone zone(std::string name, glm::vec3 at) {
    horizon::DriftZone z;
    z.name = std::move(name);
    z.start_position = at;
    return z;
}

TEST(ActivitiesBoardRows, TheRacesJumpsSportsVenuesPosterAndOpenRoadFollowTheirCounters) {
    using VK = venues::VenueKind;
    const glm::vec3 here{0, 0, 0};
    // The speedway nearest of all, but no time trial; the loop as near as the dash.
    const std::vector<races::RaceTrack> tracks{track("The Dash", 0, {0, 0, 100}), track("The Speedway", 6, {0, 0, 10}),
                                               track("The Loop", 1, {0, 0, -100}), track("The Rally", 2, {0, 0, 300})};
    std::array<float, 10> best{};
    best[0] = 70.0f;
    std::array<float, 10> lap = best;
    lap[6] = 63.24f;
    const std::vector<stunts::StuntSite> jumps{stunt({10, 0, 0}), stunt({50, 0, 0}), stunt({-60, 0, 0})};
    const std::vector<venues::Venue> places{venue(VK::CountryClub, {10, 0, 0}, 30.0f), venue(VK::Kitchen, {40, 0, 0}),
                                            venue(VK::GnomeConvention, {-40, 0, 0})};
    const std::vector<venues::Venue> barred{venue(VK::CountryClub, {10, 0, 0}, 30.0f)};
    bounty::Bounty poster;
    poster.target = eng::Entity{};
    poster.reward = 1234567;
    poster.title = 15;  // the fourth of the twelve again
    bounty::Bounty none_running = poster;
    none_running.target.reset();
    const std::vector<horizon::SpeedTrap> traps{trap("Long Lane", {10, 0, 0}), trap("The Mile", {20, 0, 0}),
                                                trap("Straight Up", {-15, 0, 0})};
    const std::vector<horizon::SpeedTrap> nine(9, trap("Same Again", {5, 0, 0}));
    const std::vector<horizon::DriftZone> zones{zone("The Hairpins", {30, 0, 0}), zone("Snake Hill", {60, 1, 0})};
    const std::vector<horizon::DriftZone> five(5, zone("Same Again", {5, 0, 0}));
    const std::vector<horizon::SitePose> barns{{100, 0, 0, 0}, {0, 5, 0, 1}, {-300, 2, 0, 0}};
    const desert::ArchSite arch{.centre = {-2000, 30, 400}};

    const std::vector<RowCase> cases{
        // A raced trial is still worth racing again.
        {"trials: the nearest, raced or not",
         activities::trials_status(here, tracks, best),
         "1/3 raced",
         "The Dash",
         {0, 0, 100}},
        {"trials from the other side", activities::trials_status({0, 0, -90}, tracks, best), "1/3 raced", "The Loop",
         {0, 0, -100}},
        {"no tracks", activities::trials_status(here, {}, best), "0/0 raced"},
        {"the speedway not raced",
         *activities::speedway_status(tracks, best),
         "not raced yet",
         "The Speedway",
         {0, 0, 10}},
        {"the speedway's best lap",
         *activities::speedway_status(tracks, lap),
         "best lap: 63.2s",
         "The Speedway",
         {0, 0, 10}},
        // A bit past the sites counts for nothing.
        {"stunts: the nearest not landed",
         activities::stunts_status(here, jumps, 0b1 | (std::uint64_t{1} << 40)),
         "1/3 done",
         "a stunt jump",
         {50, 0, 0}},
        {"every jump landed", activities::stunts_status(here, jumps, 0b111), "3/3 done"},
        {"soccer", activities::soccer_status({-250, 2, -650}, 4), "best: 4 goals", "the soccer pitch", {-250, 2, -650}},
        {"bowling", activities::bowling_status({700, 5, 300}, 9), "best: 9 pins", "the bowling lane", {700, 5, 300}},
        {"venues: the nearest that would let you in",
         activities::sneak_in_status(here, places),
         "3 places",
         "The Kitchen at Chez Dorvel",
         {40, 0, 0}},
        {"every venue barring you", activities::sneak_in_status(here, barred), "1 places"},
        {"a wanted person about",
         activities::wanted_status(poster, glm::vec3(12, 0, -7)),
         "$1,234,567 reward",
         "Someone Who Says \"Actually\"",
         {12, 0, -7}},
        {"the wanted person gone", activities::wanted_status(poster, std::nullopt), "no poster up right now"},
        {"no bounty running", activities::wanted_status(none_running, glm::vec3(1, 0, 0)), "no poster up right now"},
        {"treasure counts every dug bit",
         activities::treasure_status(0b1011 | (std::uint64_t{1} << 63), 40),
         "4/40 dug up"},
        // 149 is not above 149: two stars only.
        {"traps: the nearest short of three stars",
         activities::traps_status(here, traps, std::vector<std::uint16_t>{150, 149, 90}),
         "1/3 with three stars",
         "Straight Up",
         {-15, 0, 0}},
        {"no more than eight traps",
         activities::traps_status(here, nine, std::vector<std::uint16_t>(9, 200)),
         "8/8 with three stars"},
        {"drifts: the nearest short of three stars",
         activities::drifts_status(here, zones, std::vector<std::uint32_t>{15000, 14999}),
         "1/2 with three stars",
         "Snake Hill",
         {60, 1, 0}},
        {"no more than four zones",
         activities::drifts_status(here, five, std::vector<std::uint32_t>(5, 0)),
         "0/4 with three stars",
         "Same Again",
         {5, 0, 0}},
        {"boards", activities::boards_status(0b111, 25), "3/25 smashed"},
        {"boards on an island with room for 24", activities::boards_status(0b111, 24), "3/24 smashed"},
        {"barn 0's rumour lies due east", activities::barns_status(barns, 0), "0/3 found", "a rumour of a barn find",
         {190, 0, 0}},
        // The first barn not found, not the nearest.
        {"barn 1's rumour at 2.1 rad",
         activities::barns_status(barns, 0b1),
         "1/3 found",
         "a rumour of a barn find",
         {90 * std::cos(2.1f), 5, 90 * std::sin(2.1f)}},
        {"every barn found", activities::barns_status(barns, 0b111), "3/3 found"},
        {"under the arch", activities::arch_status(arch, 4 | 1), "been under it", "Dorvel Arch", {-2000, 30, 400}},
        {"not under the arch yet",
         activities::arch_status(arch, 3 | 8),
         "not been under it yet",
         "Dorvel Arch",
         {-2000, 30, 400}},
    };
    expect_rows(cases);
    EXPECT_FALSE(activities::speedway_status(std::vector{track("The Dash", 0, {})}, lap));
}

using test::placed_at;

// The plugin in play on the synthetic world, its frames `frame` long.
struct BoardGame {
    test::HeadlessApp app;

    explicit BoardGame(eng::Duration frame) : app(frame) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.insert_resource(synthetic_world());
        app.init_resource<economy::Stats>();
        app.add_plugins(activities::ActivitiesPlugin{});
    }
    const activities::Board& board() { return *app.world().resource<activities::Board>(); }
};

TEST(ActivitiesBoardRefresh, TheFirstFrameBuildsFromTheStartThenEveryHalfSecondFromThePlayer) {
    using std::chrono::milliseconds;
    struct Case {
        milliseconds frame;
        int frames_to_rebuild;  // after the first
    };
    for (const Case& c : {Case{milliseconds(200), 3}, Case{milliseconds(250), 2}, Case{milliseconds(500), 1}}) {
        BoardGame game(c.frame);
        game.app.frames(1);
        EXPECT_EQ(game.board().origin, glm::vec3(10, 5, 10)) << "no player: the start";
        EXPECT_EQ(game.board().entries.front().title, "TASKS");
        EXPECT_TRUE(find_row(game.board().entries, "THE PARK"));

        const eng::Entity body = game.app.world().spawn(placed_at({4000, 50, 0}));
        player::PlayerState state;
        state.body = body;
        game.app.insert_resource(state);
        game.app.frames(c.frames_to_rebuild - 1);
        EXPECT_EQ(game.board().origin, glm::vec3(10, 5, 10)) << c.frame.count();
        game.app.frames(1);
        EXPECT_EQ(game.board().origin, glm::vec3(4000, 50, 0)) << c.frame.count();
        // The rows were built from there: the North's nearest village.
        const BoardEntry* north = find_row(game.board().entries, "THE NORTH");
        ASSERT_TRUE(north);
        ASSERT_TRUE(north->target);
        EXPECT_EQ(north->target->name, "Dodarudevorevi");
        EXPECT_EQ(north->target->position, glm::vec3(3500, 40, 0));
    }
}

TEST(ActivitiesBoardRefresh, TheCoasterTheFairAndTheCourseShowWhereTheyStandOnceTheyStand) {
    BoardGame game(std::chrono::milliseconds(500));
    game.app.init_resource<coaster::Coaster>();
    game.app.init_resource<fair::Fair>();
    game.app.init_resource<golf::Golf>();
    game.app.frames(1);
    // Not placed yet: no place to go.
    for (const std::string_view title : {"THE ZOREREDUDA", "THE FAIR", "MINI GOLF"}) {
        const BoardEntry* row = find_row(game.board().entries, title);
        ASSERT_TRUE(row) << title;
        EXPECT_FALSE(row->target) << title;
    }
    coaster::Track track;
    track.boarding_spot = glm::vec3(300, 12, -40);
    game.app.world().resource_mut<coaster::Coaster>()->track = track;
    game.app.world().resource_mut<fair::Fair>()->striker_position = glm::vec3(-120, 8, 60);
    // The course unturned: its tee is the board's fixed offset from the deck.
    game.app.world().resource_mut<golf::Golf>()->course = golf::GolfCourse{.origin = glm::vec3(50, 4, 50)};
    game.app.frames(1);
    const BoardEntry* ride = find_row(game.board().entries, "THE ZOREREDUDA");
    const BoardEntry* fair = find_row(game.board().entries, "THE FAIR");
    ASSERT_TRUE(ride && ride->target && fair && fair->target);
    EXPECT_EQ(ride->target->position, glm::vec3(300, 12, -40));
    EXPECT_EQ(ride->target->name, "the Zorereduda");
    EXPECT_EQ(fair->target->position, glm::vec3(-120, 8, 60));
    const BoardEntry* golf = find_row(game.board().entries, "MINI GOLF");
    ASSERT_TRUE(golf && golf->target);
    EXPECT_NEAR(golf->target->position.x, 39.5f, 1e-4f);
    EXPECT_NEAR(golf->target->position.z, 46.3f, 1e-4f);
}

TEST(ActivitiesBoardRefresh, EveryOtherAttractionShowsWhereItStandsOnceItStands) {
    BoardGame game(std::chrono::milliseconds(500));
    eng::World& w = game.app.world();
    game.app.init_resource<cowrousel::Cowrousel>();
    game.app.init_resource<trampolines::Trampolines>();
    game.app.init_resource<snails::Derby>();
    game.app.init_resource<garden::Garden>();
    game.app.init_resource<stargazing::Telescope>();
    game.app.init_resource<kites::Kite>();
    game.app.init_resource<glider::Glider>();
    game.app.init_resource<hideseek::HideSeek>();
    game.app.init_resource<fortune::Fortune>();
    game.app.init_resource<dunk::Dunk>();
    game.app.init_resource<prizewheel::PrizeWheel>();
    game.app.init_resource<treasure::Treasure>();
    struct Case {
        std::string_view title, name;
        glm::vec3 at;
        std::function<void(eng::World&, glm::vec3)> place;
    };
    const std::vector<Case> cases{
        {"THE COW-ROUSEL", "the Cow-rousel", {1, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<cowrousel::Cowrousel>()->position = at; }},
        {"TRAMPOLINES", "the trampolines", {2, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<trampolines::Trampolines>()->site = at; }},
        {"THE SLAKKENRACE", "the Slakkenrace", {3, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<snails::Derby>()->table = at; }},
        {"THE VOLKSTUIN", "the volkstuin", {4, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<garden::Garden>()->site = garden::GardenSite{at}; }},
        {"THE TELESCOPE", "the telescope", {5, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<stargazing::Telescope>()->site = at; }},
        {"KITES", "the kite stall", {6, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<kites::Kite>()->stall = at; }},
        {"PARAGLIDING", "the paraglider stand", {7, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<glider::Glider>()->stand = at; }},
        {"HIDE AND SEEK", "hide and seek", {8, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<hideseek::HideSeek>()->sign = at; }},
        {"MADAME DORVELA", "Madame Dorvela", {9, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<fortune::Fortune>()->tent = at; }},
        {"DUNK THE MAYOR", "the dunk tank", {10, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<dunk::Dunk>()->pos = at; }},
        {"HET RAD", "Het Rad", {11, 0, 1},
         [](auto& w, auto at) { w.template resource_mut<prizewheel::PrizeWheel>()->position = at; }},
        {"MESSAGE IN A BOTTLE", "a beach (bottles wash up here)", {12, 0, 1},
         [](auto& w, auto at) {
             w.template resource_mut<treasure::Treasure>()->spots = {at, at + glm::vec3(500, 0, 0)};
         }},
        // The pads stand with the helicopter's home pad by the runway: not flown yet, it goes there.
        {"THE HELICOPTER", "the helicopter", glm::vec3(0.0f), [](auto& w, auto at) { w.spawn(heli::Pad{0, at}); }},
    };
    game.app.frames(1);
    for (const Case& c : cases) {
        const BoardEntry* row = find_row(game.board().entries, c.title);
        ASSERT_TRUE(row) << c.title;
        EXPECT_FALSE(row->target) << c.title << " before it stands";
        c.place(w, c.at);
    }
    game.app.frames(1);
    const heli::HomePad home = heli::home_helipad(synthetic_world().runway);
    for (const Case& c : cases) {
        const BoardEntry* row = find_row(game.board().entries, c.title);
        ASSERT_TRUE(row && row->target) << c.title;
        EXPECT_EQ(row->target->name, c.name) << c.title;
        const glm::vec3 at = c.title == "THE HELICOPTER" ? glm::vec3(home.xz.x, 0, home.xz.y) : c.at;
        EXPECT_EQ(row->target->position, at) << c.title;
    }
}

TEST(ActivitiesBoardRefresh, ARebuildCostsNoHeapOnceItsRowsHaveTheirRoom) {
    // Every frame a rebuild, from a player on the move, over the journal's places too. The
    // pitch is laid out only once the rows have settled, then taken up and laid out again: the
    // rows below it move down a place and the last comes and goes.
    BoardGame game(std::chrono::milliseconds(500));
    eng::World& w = game.app.world();
    game.app.init_resource<treasure::Treasure>();
    game.app.insert_resource(pitch_at(glm::vec3(0.0f)));  // not laid out yet
    w.resource_mut<treasure::Treasure>()->spots = {glm::vec3(12, 0, 1), glm::vec3(512, 0, 1)};
    for (std::uint32_t pad = 0; pad < 3; ++pad) w.spawn(heli::Pad{pad, glm::vec3(100.0f * float(pad), 0, 50)});
    const eng::Entity body = w.spawn(placed_at({4000, 50, 0}));
    player::PlayerState state;
    state.body = body;
    game.app.insert_resource(state);
    const auto step = [&](int i) {
        w.get_mut<eng::GlobalTransform>(body)->m =
            glm::translate(glm::mat4(1.0f), glm::vec3(4000.0f - 37.0f * float(i % 20), 50, float(i % 7)));
        w.resource_mut<economy::Stats>()->bestcombo = 10 + std::uint32_t(i % 9);
        const bool pitch = i >= 30 && i % 5 != 0;
        w.resource_mut<soccer::Soccer>()->arena = pitch ? glm::vec3(-250, 2, -650) : glm::vec3(0.0f);
        game.app.frames(1);
    };
    for (int i = 0; i < 25; ++i) step(i);
    ASSERT_TRUE(find_row(game.board().entries, "MESSAGE IN A BOTTLE"));
    const std::uint64_t before = test::heap_allocations();
    for (int i = 25; i < 45; ++i) {
        step(i);
        EXPECT_EQ(find_row(game.board().entries, "CAR SOCCER") != nullptr, i >= 30 && i % 5 != 0) << i;
    }
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    const BoardEntry* chaos = find_row(game.board().entries, "CHAOS");
    ASSERT_TRUE(chaos);
    EXPECT_EQ(chaos->line, "best combo: 18 in a row");
}

TEST(ActivitiesBoardRefresh, TheWantedRowFollowsThePersonAndForgetsThemOnceTheyAreGone) {
    BoardGame game(std::chrono::milliseconds(500));
    const eng::Entity person = game.app.world().spawn(placed_at({40, 1, -30}));
    bounty::Bounty poster;
    poster.target = person;
    poster.reward = 1500;
    game.app.insert_resource(poster);
    game.app.frames(1);
    const BoardEntry* wanted = find_row(game.board().entries, "WANTED");
    ASSERT_TRUE(wanted && wanted->target);
    EXPECT_EQ(wanted->line, "$1,500 reward");
    EXPECT_EQ(wanted->target->name, "The Guy Who Honked");
    EXPECT_EQ(wanted->target->position, glm::vec3(40, 1, -30));
    game.app.world().insert(person, placed_at({60, 1, -30}));
    game.app.frames(1);
    wanted = find_row(game.board().entries, "WANTED");
    ASSERT_TRUE(wanted && wanted->target);
    EXPECT_EQ(wanted->target->position, glm::vec3(60, 1, -30));
    // The poster is still up, but nobody to find.
    game.app.world().despawn(person);
    game.app.frames(1);
    wanted = find_row(game.board().entries, "WANTED");
    ASSERT_TRUE(wanted);
    EXPECT_EQ(wanted->line, "no poster up right now");
    EXPECT_FALSE(wanted->target);
}

TEST(ActivitiesBoardRefresh, TheVehicleCountsAndAGoneVehicleFallsBackToTheStart) {
    BoardGame game(std::chrono::milliseconds(500));
    const eng::Entity body = game.app.world().spawn(placed_at({1, 2, 3}));
    const eng::Entity car = game.app.world().spawn(placed_at({-70, 4, 90}));
    player::PlayerState state;
    state.body = body;
    state.vehicle = car;
    game.app.insert_resource(state);
    game.app.frames(1);
    EXPECT_EQ(game.board().origin, glm::vec3(-70, 4, 90));
    game.app.world().despawn(car);
    game.app.frames(1);
    EXPECT_EQ(game.board().origin, glm::vec3(10, 5, 10));
}

// Where the "OFF TO" notice measures from once the board runs: the player, not the world's origin.
TEST(ActivitiesBoardRefresh, TheWaypointsNoticeMeasuresFromThePlayer) {
    BoardGame game(std::chrono::milliseconds(16));
    game.app.collect<common::Notify>();
    const eng::Entity body = game.app.world().spawn(placed_at({500, 0, 500}));
    player::PlayerState state;
    state.body = body;
    game.app.insert_resource(state);
    game.app.frames(1);
    activities::Waypoint& w = *game.app.world().resource_mut<activities::Waypoint>();
    w.name = "the pin on the map";
    w.target = glm::vec3(500, 0, 789);
    game.app.frames(2);
    ASSERT_FALSE(game.app.collected<common::Notify>().empty());
    EXPECT_EQ(game.app.collected<common::Notify>().front().text,
              "OFF TO the pin on the map (289 m): FOLLOW THE PURPLE ARROWS");
}

}  // namespace
