// Spawning people: a crowd put together from shared assets, with the commands applied.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "characters/characters.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/app.h"
#include "engine/render.h"

namespace {

// 200 people of random looks in a 20 x 10 grid, queued and applied; the world keeps its tables
// between crowds, as the game's does. Spawning copies handles only, so the stores stay as they were.
void BM_CharactersSpawnCrowd(benchmark::State& state) {
    constexpr int kPeople = 200;
    // The real asset set, built by the plugin's start-up on the stores the renderer would own.
    eng::App app;
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(characters::CharactersPlugin{});
    app.update();
    eng::World& world = app.world();
    const characters::CharacterAssets& assets = *world.resource<characters::CharacterAssets>();
    const auto& meshes = *world.resource<eng::Assets<eng::Mesh>>();
    const auto& materials = *world.resource<eng::Assets<eng::StandardMaterial>>();
    const std::size_t mesh_count = meshes.len(), material_count = materials.len();

    std::vector<characters::Look> looks;
    std::uint64_t seed = 1337;
    for (int i = 0; i < kPeople; ++i) looks.push_back(characters::random_look(seed));

    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    std::vector<eng::Entity> crowd;
    crowd.reserve(kPeople);
    for (auto _ : state) {
        for (int i = 0; i < kPeople; ++i) {
            const glm::vec3 at{static_cast<float>(i % 20) * 2.0f, 0.83f, static_cast<float>(i / 20) * 2.0f};
            crowd.push_back(characters::spawn_character(commands, assets, at, 0.1f * static_cast<float>(i), looks[i]));
        }
        queue.apply(world);
        benchmark::DoNotOptimize(world.entity_count());

        state.PauseTiming();
        for (eng::Entity e : crowd) world.despawn(e);
        crowd.clear();
        state.ResumeTiming();
    }
    if (meshes.len() != mesh_count || materials.len() != material_count)
        state.SkipWithError("spawning a crowd added meshes or materials");
    state.SetItemsProcessed(state.iterations() * kPeople);
}
BENCHMARK(BM_CharactersSpawnCrowd)->Unit(benchmark::kMillisecond);

}  // namespace
