// The things-to-do board: one rebuild of every row on the island of seed 1337, with the task
// list, the landmarks as planned, the workplaces, homes, built houses, discoveries, races,
// jumps, pitch, lane, venues, dig spots, open road, poster and arch all present, from the
// player's spot beside the City.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "activities/board.h"
#include "allocations.h"
#include "landmarks/landmarks.h"
#include "seed_world.h"

namespace {

void BM_BoardRefresh(benchmark::State& state) {
    const auto& [world, island] = bench::world_1337();
    economy::Stats stats;
    stats.sights = 0b00101;
    stats.homes = 0b001;
    stats.gnomes = 0xF0F;
    tasks::Tasks tasks;
    for (std::uint32_t i = 0; i < 5; ++i) {
        tasks::Task t;
        t.title = "Take the sofa to the other sofa";
        t.target = glm::vec3(40.0f * float(i), 0.0f, -30.0f * float(i));
        t.done = i == 4;
        tasks.tasks.push_back(t);
    }
    landmarks::LandmarkSites sites{landmarks::plan_sites(island, world)};
    explore::Discoveries discoveries;
    discoveries.visited = 0b1011;
    // One workplace of every career and nine homes, spread over the towns as the careers and
    // homes place them.
    careers::Careers careers;
    homes::Homes homes;
    for (std::uint8_t k = 0; k < careers::kCareerCount; ++k) {
        const worldgen::Town& town = world.towns[k % world.towns.size()];
        careers.sites.push_back({{town.centre.x + 30.0f, town.base_height, town.centre.y}, {}, 0.0f, k});
    }
    for (std::uint64_t k = 0; k < 9; ++k) {
        const worldgen::Town& town = world.towns[(k * 3) % world.towns.size()];
        homes::HomeForSale home{eng::Entity{}, eng::Entity{}};
        home.kind = k % 3;
        home.pos = {town.centre.x - 40.0f, town.base_height, town.centre.y + 10.0f};
        homes.for_sale.push_back(home);
    }
    building::BuiltHouses built;
    built.houses.resize(2);
    // The rest about as many as a world of this seed holds, spread over its towns.
    const auto near_town = [&](std::size_t k, float dx, float dz) {
        const worldgen::Town& town = world.towns[k % world.towns.size()];
        return glm::vec3(town.centre.x + dx, town.base_height, town.centre.y + dz);
    };
    races::Races races;
    for (std::uint64_t k = 0; k < 10; ++k) {
        races::RaceTrack track;
        track.name = "The Long Way Round";
        track.slot = k;
        track.start = near_town(k * 5, 60.0f, 0.0f);
        races.tracks.push_back(track);
    }
    stats.races[0] = 71.5f;
    stats.races[6] = 63.2f;
    stunts::StuntSites stunts;
    for (std::size_t k = 0; k < 24; ++k) stunts.sites.push_back({near_town(k, -20.0f, 70.0f)});
    stats.stunts = 0b1011;
    soccer::Soccer soccer;
    soccer.arena = near_town(1, 200.0f, 0.0f);
    bowling::Bowling bowling;
    bowling.lane = near_town(2, 0.0f, 200.0f);
    venues::Venues venues;
    for (std::uint8_t k = 0; k < venues::kKinds; ++k) {
        venues::Venue v;
        v.kind = venues::VenueKind(k);
        v.centre = near_town(k * 2, -90.0f, -90.0f);
        venues.list.push_back(v);
    }
    pastimes::Pastimes pastimes;
    for (std::size_t k = 0; k < 40; ++k) pastimes.spots.push_back(near_town(k, 15.0f, -15.0f));
    horizon::HorizonSites horizon;
    for (std::size_t k = 0; k < 8; ++k) {
        horizon::SpeedTrap trap;
        trap.name = "The Straight Bit";
        trap.position = near_town(k, 300.0f, 10.0f);
        horizon.traps.push_back(trap);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        horizon::DriftZone zone;
        zone.name = "The Wiggly Bit";
        zone.start_position = near_town(k + 3, 10.0f, 300.0f);
        horizon.zones.push_back(zone);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const glm::vec3 at = near_town(k + 7, 400.0f, 400.0f);
        horizon.barn_sites.push_back({at.x, at.y, at.z, 0.0f});
    }
    stats.traps[0] = 160;
    stats.barns = 0b1;
    bounty::Bounty poster;
    poster.target = eng::Entity{};
    poster.reward = 1500;
    desert::ArchSite arch;
    arch.centre = {-3000.0f, 40.0f, 500.0f};
    const activities::BoardSources sources{world,    stats,    &tasks,     &sites,   &discoveries,
                                           &careers, &homes,   &built,     &races,   &stunts,
                                           &soccer,  &bowling, &venues,    &pastimes, &horizon,
                                           &poster,  near_town(4, 5.0f, 5.0f), &arch};
    const glm::vec3 origin = world.spawn_point;

    activities::Board board;
    std::uint64_t allocations = 0, rebuilds = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_allocations();
        board.entries = activities::board_rows(origin, sources, {});
        allocations += heap_allocations() - before;
        ++rebuilds;
        benchmark::DoNotOptimize(board.entries.data());
    }
    state.counters["rows"] = double(board.entries.size());
    state.counters["landmark_sites"] = double(sites.sites.size());
    state.counters["towns"] = double(world.towns.size());
    state.counters["allocs"] = rebuilds ? double(allocations) / double(rebuilds) : 0.0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoardRefresh);

}  // namespace
