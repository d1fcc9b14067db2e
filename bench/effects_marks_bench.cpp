// Trails behind the player's wheels: a frame in which a sliding wheel adds one quad to a full
// trail, the whole mesh rebuilt into the asset the renderer takes. The app runs only the one
// trail's systems; the figures are those of the frame, per quad added.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

#include "common/common.h"
#include "effects/effects.h"
#include "effects/marks.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"
#include "worldgen/worldgen.h"

namespace {

struct TrailBench {
    eng::App app;
    eng::Entity car;

    TrailBench() {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_message<common::Shake>().add_message<terrain::DeformTerrain>().add_message<vehicles::VehicleImpact>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    }
    // One sliding wheel at `at` on snow everywhere.
    void start(glm::vec3 at) {
        worldgen::IslandLayout ground;
        ground.grid_width = 4097;
        ground.grid_rows = 2;
        ground.heights.assign(ground.grid_width * ground.grid_rows, 0.0f);
        ground.ground_kinds.assign(ground.heights.size(), worldgen::GroundKind::Snow);
        app.insert_resource(std::move(ground));
        vehicles::Vehicle v;
        v.forward_speed = 12.0f;
        vehicles::WheelState w;
        w.contact_point = at;
        w.slip = 0.6f;
        w.grounded = true;
        w.radius = 0.4f;
        v.wheels.push_back(w);
        car = app.world().spawn(std::move(v), eng::LinearVelocity{glm::vec3(0.0f, 0.0f, -12.0f)});
        player::PlayerState state;
        state.vehicle = car;
        app.insert_resource(std::move(state));
        app.update();
    }
    // The wheel slides on by half a metre: one quad a frame.
    void slide() {
        app.world().get_mut<vehicles::Vehicle>(car)->wheels[0].contact_point.z -= 0.5f;
        app.update();
    }
};

// What the mesh's lists hold, room included.
std::size_t mesh_bytes(const eng::Mesh& m) {
    return m.positions.capacity() * sizeof(glm::vec3) + m.normals.capacity() * sizeof(glm::vec3) +
           m.colors.capacity() * sizeof(glm::vec4) + m.uv0.capacity() * sizeof(glm::vec2) +
           m.indices.capacity() * sizeof(std::uint32_t);
}

// `Setup` and `Update` lay the trail kept in `Buffer`.
template <typename Buffer, auto Setup, auto Update>
void run_full_trail(benchmark::State& state, glm::vec3 at, std::size_t quads) {
    TrailBench bench;
    bench.app.add_systems(eng::Startup, eng::systems<Setup>());
    bench.app.add_systems(eng::Update, eng::systems<Update>());
    bench.start(at);
    for (std::size_t i = 0; i <= quads; ++i) bench.slide();
    const Buffer& trail = *bench.app.world().resource<Buffer>();
    if (trail.quads.size() != quads) state.SkipWithError("the trail did not fill");
    for (auto _ : state) bench.slide();
    const eng::Mesh* mesh = bench.app.world().resource<eng::Assets<eng::Mesh>>()->get(trail.mesh);
    state.counters["vertices"] = double(mesh ? mesh->positions.size() : 0);
    state.counters["mesh_bytes"] = double(mesh ? mesh_bytes(*mesh) : 0);
    state.SetItemsProcessed(state.iterations());
}

// A full 1400 quads of skid marks on the island.
void BM_SkidMarks(benchmark::State& state) {
    run_full_trail<effects::SkidMarkBuffer, effects::setup_skid_marks, effects::update_skid_marks>(
        state, glm::vec3(0.0f), 1400);
}
BENCHMARK(BM_SkidMarks)->Unit(benchmark::kMicrosecond);

// A full 2600 quads of tracks in the north's snow, with the spray they ask for.
void BM_SnowTracks(benchmark::State& state) {
    run_full_trail<effects::SnowTrackBuffer, effects::setup_snow_tracks, effects::update_wheel_ground_fx>(
        state, glm::vec3(4000.0f, 0.0f, 0.0f), 2600);
}
BENCHMARK(BM_SnowTracks)->Unit(benchmark::kMicrosecond);

}  // namespace
