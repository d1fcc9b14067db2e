// Mesh builder figures: one item is one vertex appended, so shapes of different sizes compare.
#include <benchmark/benchmark.h>

#include <glm/gtc/quaternion.hpp>

#include "meshgen/meshgen.h"

namespace {

const glm::vec4 kColour(0.6f, 0.4f, 0.2f, 1.0f);
const glm::quat kTilt = glm::normalize(glm::quat(0.9f, 0.2f, -0.35f, 0.1f));

// Fills a fresh builder many times over; clearing keeps the capacity, as a caller reusing one would.
template <typename Add>
void run(benchmark::State& state, Add add) {
    meshgen::MeshBuilder mesh;
    std::size_t vertices = 0;
    for (auto _ : state) {
        mesh.positions.clear();
        mesh.normals.clear();
        mesh.colours.clear();
        mesh.indices.clear();
        add(mesh);
        vertices += mesh.positions.size();
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(vertices));
}

void BM_MeshgenBox(benchmark::State& state) {
    run(state, [](meshgen::MeshBuilder& m) { meshgen::add_box(m, {1, 2, 3}, {1, 0.5f, 2}, kTilt, kColour, 0.7f); });
}

void BM_MeshgenRoundedBox(benchmark::State& state) {
    const auto segments = static_cast<std::uint32_t>(state.range(0));
    run(state, [&](meshgen::MeshBuilder& m) {
        meshgen::add_rounded_box(m, {1, 2, 3}, {1, 0.5f, 2}, kTilt, 0.2f, segments, kColour, 0.75f, glm::vec3(0.0f));
    });
}

void BM_MeshgenRoundedBoxTapered(benchmark::State& state) {
    run(state, [](meshgen::MeshBuilder& m) {
        meshgen::add_rounded_box(m, {1, 2, 3}, {1, 0.5f, 2}, kTilt, 0.2f, 4, kColour, 0.75f, {0.3f, 0.0f, 0.3f});
    });
}

void BM_MeshgenCylinder(benchmark::State& state) {
    run(state, [](meshgen::MeshBuilder& m) {
        meshgen::add_cylinder(m, {1, 2, 3}, kTilt, 0.5f, 0.4f, 1.0f, 16, kColour, kColour, true);
    });
}

void BM_MeshgenCone(benchmark::State& state) {
    run(state, [](meshgen::MeshBuilder& m) { meshgen::add_cone(m, {1, 2, 3}, kTilt, 0.5f, 1.5f, 12, kColour, kColour); });
}

void BM_MeshgenEllipsoid(benchmark::State& state) {
    run(state, [](meshgen::MeshBuilder& m) {
        meshgen::add_ellipsoid(m, {1, 2, 3}, {1, 1.5f, 0.8f}, 8, 12, kColour, kColour, 0.0f, 0);
    });
}

void BM_MeshgenEllipsoidBumpy(benchmark::State& state) {
    run(state, [](meshgen::MeshBuilder& m) {
        meshgen::add_ellipsoid(m, {1, 2, 3}, {1, 1.5f, 0.8f}, 8, 12, kColour, kColour, 0.2f, 1337);
    });
}

void BM_MeshgenEllipsoidAlong(benchmark::State& state) {
    run(state, [](meshgen::MeshBuilder& m) {
        meshgen::add_ellipsoid_along(m, {1, 2, 3}, {0.3f, 1.0f, -0.2f}, 0.6f, 0.2f, kColour, kColour);
    });
}

void BM_MeshgenAppendTransformed(benchmark::State& state) {
    meshgen::MeshBuilder part;
    meshgen::add_rounded_box(part, {0, 0, 0}, {1, 0.5f, 2}, kTilt, 0.2f, 4, kColour, 0.75f, glm::vec3(0.0f));
    const glm::mat3 m(glm::vec3(0, 0, -2), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0));
    run(state, [&](meshgen::MeshBuilder& mesh) { meshgen::append_transformed(mesh, part, m, {5, 0, -1}); });
}

}  // namespace

BENCHMARK(BM_MeshgenBox);
BENCHMARK(BM_MeshgenRoundedBox)->Arg(1)->Arg(4)->Arg(8);
BENCHMARK(BM_MeshgenRoundedBoxTapered);
BENCHMARK(BM_MeshgenCylinder);
BENCHMARK(BM_MeshgenCone);
BENCHMARK(BM_MeshgenEllipsoid);
BENCHMARK(BM_MeshgenEllipsoidBumpy);
BENCHMARK(BM_MeshgenEllipsoidAlong);
BENCHMARK(BM_MeshgenAppendTransformed);
