// Effect particles: the requests of one frame spawned and their commands applied, and a frame
// of motion for a full house of particles bouncing on the island's ground. The app runs only
// the effects systems, so the figures are theirs (no transform propagation, no drawing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "common/common.h"
#include "effects/effects.h"
#include "engine/app.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"
#include "worldgen/worldgen.h"

namespace {

using common::FxKind;
using common::SpawnFx;

struct FxBench {
    eng::App app;

    FxBench() {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_message<common::Shake>().add_message<terrain::DeformTerrain>().add_message<vehicles::VehicleImpact>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_plugins(effects::EffectsPlugin{});
        app.world().spawn(common::MainCamera{}, eng::Transform::from_xyz(0.0f, 12.0f, 25.0f));
        app.update();
    }
    void send(const std::vector<SpawnFx>& requests) {
        auto& queue = *app.world().resource_mut<eng::Messages<SpawnFx>>();
        for (const SpawnFx& r : requests) queue.write(r);
    }
    std::size_t live() { return app.world().query<const effects::Particle&>().count(); }
    void clear() {
        std::vector<eng::Entity> all;
        app.world().query<eng::Entity, const effects::Particle&>().each(
            [&](eng::Entity e, const effects::Particle&) { all.push_back(e); });
        for (eng::Entity e : all) app.world().despawn(e);
    }
};

// What a blast of radius 32 asks for: 465 particles.
std::vector<SpawnFx> blast() {
    const glm::vec3 p(0.0f, 5.0f, 0.0f);
    const float r = 32.0f;
    return {{p, {}, 1, r / 6.0f, FxKind::Flash},
            {p, {0, 4, 0}, 160, r / 5.0f, FxKind::Fire},
            {p, {0, 2, 0}, 80, r / 6.0f, FxKind::BlackSmoke},
            {p, {}, 96, r / 8.0f, FxKind::Debris},
            {p, {}, 128, 1.5f, FxKind::Sparks}};
}

// Twelve full requests of mixed kinds: the whole cap in one frame.
std::vector<SpawnFx> full_house() {
    std::vector<SpawnFx> out;
    const FxKind kinds[] = {FxKind::Smoke, FxKind::Debris, FxKind::Sparks, FxKind::Confetti};
    for (int i = 0; i < 12; ++i)
        out.push_back(SpawnFx{{float(i), 2.0f, 0.0f}, {}, 150, 1.0f, kinds[i % 4]});
    return out;
}

void BM_ParticlesSpawn(benchmark::State& state) {
    FxBench bench;
    const std::vector<SpawnFx> requests = state.range(0) == 0 ? blast() : full_house();
    std::size_t spawned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.clear();
        bench.send(requests);
        state.ResumeTiming();
        bench.app.update();
        state.PauseTiming();
        spawned = bench.live();
        state.ResumeTiming();
    }
    state.counters["particles"] = double(spawned);
    state.SetItemsProcessed(state.iterations() * std::int64_t(spawned));
}
BENCHMARK(BM_ParticlesSpawn)->Arg(0)->Arg(1)->ArgNames({"full_house"})->Unit(benchmark::kMillisecond);

// A full-size ground grid of rolling hills.
worldgen::IslandLayout hills() {
    worldgen::IslandLayout layout;
    layout.heights.resize(layout.grid_width * layout.grid_rows);
    for (std::size_t r = 0; r < layout.grid_rows; ++r)
        for (std::size_t c = 0; c < layout.grid_width; ++c)
            layout.heights[r * layout.grid_width + c] = 2.0f + std::sin(float(c) * 0.3f) * std::cos(float(r) * 0.2f);
    return layout;
}

void BM_ParticlesUpdate(benchmark::State& state) {
    FxBench bench;
    bench.app.insert_resource(hills());
    // 600 puffs facing the camera and 1200 bouncing chunks and sparks.
    std::vector<SpawnFx> requests;
    for (int i = 0; i < 4; ++i) requests.push_back(SpawnFx{{float(i), 3.0f, 0.0f}, {}, 150, 1.0f, FxKind::Smoke});
    for (int i = 0; i < 8; ++i)
        requests.push_back(
            SpawnFx{{float(i) - 4.0f, 4.0f, -3.0f}, {}, 150, 1.0f, i % 2 ? FxKind::Debris : FxKind::Sparks});
    bench.send(requests);
    bench.app.update();
    // They live for the whole run.
    bench.app.world().query<effects::Particle&>().each([](effects::Particle& p) { p.life = p.max_life = 1.0e6f; });
    for (int i = 0; i < 120; ++i) bench.app.update();  // most have come down by now
    const std::size_t live = bench.live();
    for (auto _ : state) bench.app.update();
    state.counters["particles"] = double(live);
    state.SetItemsProcessed(state.iterations() * std::int64_t(live));
}
BENCHMARK(BM_ParticlesUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
