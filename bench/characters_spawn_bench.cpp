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

// An asset set from real stores, one small asset per handle (the real meshes' sizes do not
// matter here: spawning only copies handles).
characters::CharacterAssets crowd_assets(eng::Assets<eng::Mesh>& meshes,
                                         eng::Assets<eng::StandardMaterial>& materials) {
    characters::CharacterAssets set;
    const auto mesh = [&] { return meshes.add(eng::Mesh::cuboid({0.1f, 0.1f, 0.1f})); };
    const auto material = [&] { return materials.add(eng::StandardMaterial{}); };
    const auto fill = [](auto& list, std::size_t n, auto make) {
        for (std::size_t i = 0; i < n; ++i) list.push_back(make());
    };
    fill(set.glasses, 5, mesh);
    fill(set.face_pieces, 4, mesh);
    fill(set.back_pieces, 8, mesh);
    fill(set.skin_materials, 8, material);
    fill(set.shirt_materials, 14, material);
    fill(set.trouser_materials, 8, material);
    fill(set.hat_materials, 6, material);
    for (auto* m : {&set.torso_mesh, &set.vest_mesh, &set.head_mesh, &set.neck_mesh, &set.leg_mesh, &set.arm_mesh,
                    &set.hand_mesh, &set.eye_mesh, &set.pupil_mesh})
        *m = mesh();
    for (auto* m : {&set.accessory_material, &set.eye_material, &set.pupil_material, &set.vest_material}) *m = material();
    for (std::uint8_t style = 0; style <= characters::hat::kTyroleanHat; ++style)
        if (style != characters::hat::kNone) set.hat_meshes[style] = mesh();
    return set;
}

// 200 people of random looks in a 20 x 10 grid, queued and applied; the world keeps its tables
// between crowds, as the game's does.
void BM_CharactersSpawnCrowd(benchmark::State& state) {
    constexpr int kPeople = 200;
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    const characters::CharacterAssets assets = crowd_assets(meshes, materials);
    const std::size_t mesh_count = meshes.len(), material_count = materials.len();

    std::vector<characters::Look> looks;
    std::uint64_t seed = 1337;
    for (int i = 0; i < kPeople; ++i) looks.push_back(characters::random_look(seed));

    eng::World world;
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
