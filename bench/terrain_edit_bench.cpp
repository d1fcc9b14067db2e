// A dug crater and the rebuild of the chunks it touched, on the world of seed 1337: the
// edit, the four meshes, the heightfield and its body in the physics world, the vertex
// colours and the texture block. One item is one crater.
#include "engine/physics.h"
#include "terrain/chunks.h"
#include "terrain/colliders.h"
#include "terrain/edits.h"
#include "terrain/ground_colours.h"
#include "worldgen/worldgen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

worldgen::IslandLayout& world_1337() {
    static worldgen::IslandLayout world = worldgen::generate_world(1337, 2).first;
    return world;
}

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Arg 0: a crater inside one chunk; 1: on a chunk corner, so four chunks are rebuilt.
void BM_DigCrater(benchmark::State& state) {
    worldgen::IslandLayout& world = world_1337();
    eng::Image texture = terrain::blank_ground_texture();
    std::vector<glm::u8vec4> colours = terrain::compute_ground_colours(world);
    eng::Assets<eng::Mesh> meshes;
    eng::PhysicsWorld physics;
    std::map<std::pair<std::uint64_t, std::uint64_t>, eng::BodyId> bodies;
    for (std::uint64_t cz = 7; cz <= 9; ++cz) {
        for (std::uint64_t cx = 7; cx <= 9; ++cx) {
            eng::BodyDesc desc;
            desc.kind = eng::RigidBody::Static;
            desc.collider = terrain::chunk_heightfield(world, cx, cz).value();
            const glm::vec2 c = terrain::chunk_centre(cx, cz);
            desc.position = {c.x, 0.0f, c.y};
            bodies[{cx, cz}] = physics.add_body(eng::Entity{static_cast<std::uint32_t>(cz * 64 + cx), 0}, desc);
        }
    }
    const glm::vec2 at = state.range(0) == 0 ? terrain::chunk_centre(8, 8) : terrain::chunk_centre(8, 8) + 64.0f;
    const std::vector<float> heights = world.heights;
    const std::vector<worldgen::GroundKind> kinds = world.ground_kinds;
    double edit = 0, mesh = 0, collider = 0, paint = 0;
    for (auto _ : state) {
        terrain::TerrainEdits edits;
        const auto start = Clock::now();
        auto t = start;
        terrain::dig_crater(world, edits, {at.x, 0.0f, at.y}, 6.0f, 2.0f);
        edit += ms_since(t);
        for (const terrain::ChunkKey& k : edits.dirty) {
            t = Clock::now();
            auto lods = terrain::build_chunk_lods(world, k.cx, k.cz, meshes);
            benchmark::DoNotOptimize(lods);
            mesh += ms_since(t);
            t = Clock::now();
            physics.set_collider(bodies.at({k.cx, k.cz}), terrain::chunk_heightfield(world, k.cx, k.cz).value(),
                                 glm::vec3(1.0f));
            collider += ms_since(t);
            t = Clock::now();
            terrain::repaint_chunk_texels(world, texture, k.cx, k.cz);
            terrain::refill_chunk_colours(world, colours, k.cx, k.cz);
            paint += ms_since(t);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The same ground for every crater, restored outside the timing.
        meshes.collect_garbage();
        texture.changed_regions.clear();
        world.heights = heights;
        world.ground_kinds = kinds;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["edit_ms"] = edit / n;
    state.counters["meshes_ms"] = mesh / n;
    state.counters["collider_ms"] = collider / n;
    state.counters["texture_and_colours_ms"] = paint / n;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DigCrater)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the set-up spends on the chunks, on one thread: the 1024 × 4 meshes, the 1024
// heightfields, and the bodies the physics world makes of them.
void BM_TerrainChunkBuild(benchmark::State& state) {
    const worldgen::IslandLayout& world = world_1337();
    double mesh = 0, collider = 0, body = 0;
    for (auto _ : state) {
        eng::Assets<eng::Mesh> meshes;
        eng::PhysicsWorld physics;
        for (std::uint64_t cz = 0; cz < terrain::chunk_rows; ++cz) {
            for (std::uint64_t cx = 0; cx < terrain::chunk_columns; ++cx) {
                auto t = Clock::now();
                auto lods = terrain::build_chunk_lods(world, cx, cz, meshes);
                benchmark::DoNotOptimize(lods);
                mesh += ms_since(t);
                t = Clock::now();
                eng::BodyDesc desc;
                desc.kind = eng::RigidBody::Static;
                desc.collider = terrain::chunk_heightfield(world, cx, cz).value();
                collider += ms_since(t);
                t = Clock::now();
                const glm::vec2 c = terrain::chunk_centre(cx, cz);
                desc.position = {c.x, 0.0f, c.y};
                physics.add_body(eng::Entity{static_cast<std::uint32_t>(cz * 64 + cx), 0}, desc);
                body += ms_since(t);
            }
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["meshes_ms"] = mesh / n;
    state.counters["colliders_ms"] = collider / n;
    state.counters["bodies_ms"] = body / n;
}
BENCHMARK(BM_TerrainChunkBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
