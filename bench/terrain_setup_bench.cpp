// The whole terrain set-up for the world of seed 1337, as play begins: the ground colours
// and texture, the chunks and their colliders, the sea, the roads and pavements. The
// counters break it down like the set-up's own log lines (seconds).
#include "common/common.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "seed_world.h"
#include "terrain/setup.h"
#include "terrain/terrain.h"
#include "water/water.h"
#include "worldgen/worldgen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// The first number after `key` in the captured log lines, or -1.
double number_after(const eng::LogCapture& cap, const std::string& key) {
    for (const auto& r : cap.records()) {
        const std::size_t at = r.text.find(key);
        if (at != std::string::npos) return std::atof(r.text.c_str() + at + key.size());
    }
    return -1.0;
}

void BM_TerrainSetup(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    double painted = 0, meshes = 0, colliders = 0, sea_roads = 0, pavements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<eng::App>();
        app->add_plugins(eng::TransformPlugin{}, eng::RenderPlugin{}, eng::PhysicsPlugin{eng::FixedPostUpdate, 1.0f},
                         terrain::TerrainPlugin{}, water::WaterPlugin{});
        app->insert_resource(world);
        eng::LogCapture cap;
        state.ResumeTiming();
        terrain::setup_terrain(app->world());
        state.PauseTiming();
        painted += number_after(cap, "Painted the ground in ");
        meshes += number_after(cap, "terrain: meshes ");
        colliders += number_after(cap, "colliders ");
        sea_roads += number_after(cap, "the sea and the roads ");
        pavements += number_after(cap, "pavements ");
        app.reset();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ground_texture_s"] = painted / n;
    state.counters["chunk_meshes_s"] = meshes / n;
    state.counters["chunk_colliders_s"] = colliders / n;
    state.counters["sea_and_roads_s"] = sea_roads / n;
    state.counters["pavements_s"] = pavements / n;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerrainSetup)->Unit(benchmark::kMillisecond);

}  // namespace
