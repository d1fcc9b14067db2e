// The coaster's and the fair's one-time site searches against a world full of ground chunks,
// the coaster's build on a found site, and a frame of both attractions' systems with a ride
// and a gallery game running, or with nothing to do.
#include <benchmark/benchmark.h>

#include "app_frames.h"
#include "coaster/systems.h"
#include "common/common.h"
#include "cowrousel/systems.h"
#include "engine/input.h"
#include "fair/systems.h"
#include "fairlights/fairlights.h"
#include "prizewheel/systems.h"
#include "sky/sky.h"
#include "site_search/site_search.h"

namespace {

constexpr std::size_t kCells = 1025;

worldgen::IslandLayout fair_island() {
    worldgen::IslandLayout l;
    l.grid_width = l.grid_rows = kCells;
    l.heights.assign(kCells * kCells, 5.0f);
    l.ground_kinds.assign(kCells * kCells, worldgen::GroundKind::Grass);
    l.seed = 1337;
    for (int i = 0; i < 5; ++i) {
        worldgen::Town t;
        t.centre = {-600.0f + 300.0f * float(i), 100.0f};
        t.radius = 60.0f + 5.0f * float(i);
        l.towns.push_back(t);
    }
    return l;
}

landmarks::LandmarkSites wheel() {
    landmarks::LandmarkSite s;
    s.kind = landmarks::LandmarkKind::FerrisWheel;
    landmarks::LandmarkSites sites;
    sites.sites = {s};
    return sites;
}

// 32 x 32 ground chunks of 64 m over the whole square, tall enough that every clearance box
// meets some, and one shed over all of it, so every try reaches the clearance test and fails there.
struct Crowded {
    eng::PhysicsWorld physics;
    site_search::Clearance room;
    Crowded() {
        std::uint32_t id = 1;
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) {
                eng::BodyDesc d;
                d.kind = eng::RigidBody::Static;
                d.collider = eng::Collider::cuboid(64.0f, 40.0f, 64.0f);
                d.position = {-1024.0f + 64.0f * float(i) + 32.0f, 10.0f, -1024.0f + 64.0f * float(j) + 32.0f};
                const eng::Entity e{id++, 0};
                physics.add_body(e, d);
                room.ground.push_back(e);
            }
        eng::BodyDesc shed;
        shed.kind = eng::RigidBody::Static;
        shed.collider = eng::Collider::cuboid(2048.0f, 30.0f, 2048.0f);
        shed.position = {0.0f, 15.0f, 0.0f};
        physics.add_body(eng::Entity{id++, 0}, shed);
        physics.step(1.0f / 60.0f, 1);
        std::sort(room.ground.begin(), room.ground.end());
        room.physics = &physics;
    }
    bool blocked(glm::vec3 half, glm::vec3 centre, glm::quat turn) const { return room.blocked(half, centre, turn); }
    bool blocked_cylinder(float r, float h, glm::vec3 centre) const { return room.blocked_cylinder(r, h, centre); }
};

const worldgen::IslandLayout& fair_layout() {
    static const worldgen::IslandLayout l = fair_island();
    return l;
}

void BM_CoasterSpawn(benchmark::State& state) {
    const worldgen::IslandLayout& l = fair_layout();
    if (state.range(0) == 0) {
        static Crowded crowded;
        const landmarks::LandmarkSites sites = wheel();
        for (auto _ : state)
            benchmark::DoNotOptimize(coaster::find_site(
                l, sites, [&](glm::vec3 h, glm::vec3 c, glm::quat r) { return crowded.blocked(h, c, r); }));
        state.SetLabel("960 tries, all blocked");
        return;
    }
    const coaster::GroundHeight ground = [&](float x, float z) { return worldgen::height_at(l, x, z); };
    for (auto _ : state) {
        const coaster::Track t = coaster::build_track({0.0f, 5.0f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        benchmark::DoNotOptimize(meshgen::finish_mesh(coaster::build_track_mesh(t, ground)));
        benchmark::DoNotOptimize(meshgen::finish_mesh(coaster::station_mesh()));
        benchmark::DoNotOptimize(meshgen::finish_mesh(coaster::train_mesh()));
    }
    state.SetLabel("the track and its three meshes");
}
BENCHMARK(BM_CoasterSpawn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FairSpawn(benchmark::State& state) {
    static Crowded crowded;
    const worldgen::IslandLayout& l = fair_layout();
    for (auto _ : state)
        benchmark::DoNotOptimize(fair::find_site(
            l, {0.0f, 0.0f}, [&](glm::vec3 h, glm::vec3 c, glm::quat r) { return crowded.blocked(h, c, r); }));
    state.SetLabel("300 tries, all blocked");
}
BENCHMARK(BM_FairSpawn)->Unit(benchmark::kMillisecond);

void BM_CowrouselSpawn(benchmark::State& state) {
    static Crowded crowded;
    const worldgen::IslandLayout& l = fair_layout();
    for (auto _ : state)
        benchmark::DoNotOptimize(cowrousel::find_site(
            l, {0.0f, 0.0f}, [&](float r, float h, glm::vec3 c) { return crowded.blocked_cylinder(r, h, c); }));
    state.SetLabel("400 tries, nine samples and one cylinder each, all blocked");
}
BENCHMARK(BM_CowrouselSpawn)->Unit(benchmark::kMillisecond);

void BM_PrizeWheelSpawn(benchmark::State& state) {
    static Crowded crowded;
    const worldgen::IslandLayout& l = fair_layout();
    for (auto _ : state)
        benchmark::DoNotOptimize(prizewheel::find_site(
            l, {0.0f, 0.0f}, [&](glm::vec3 h, glm::vec3 c, glm::quat r) { return crowded.blocked(h, c, r); }));
    state.SetLabel("400 tries, all blocked");
}
BENCHMARK(BM_PrizeWheelSpawn)->Unit(benchmark::kMillisecond);

void BM_FairLightsSpawn(benchmark::State& state) {
    fairlights::Anchors a;
    a.striker = glm::vec3(0.0f);
    a.gallery = glm::vec3(6.0f, 0.0f, 0.0f);
    a.carousel = glm::vec3(3.0f, 0.0f, -20.0f);
    a.tent = glm::vec3(-12.0f, 0.0f, -8.0f);
    a.tank = glm::vec3(16.0f, 0.0f, -10.0f);
    for (auto _ : state) {
        const fairlights::Plan plan = fairlights::plan_lights(fairlights::anchor_points(a), a.carousel);
        benchmark::DoNotOptimize(meshgen::finish_mesh(fairlights::lights_mesh(plan)));
    }
    state.SetLabel("five anchors and the ring: the plan and the lights mesh");
}
BENCHMARK(BM_FairLightsSpawn)->Unit(benchmark::kMillisecond);

// The fairground's plugins in a bare app: with arg 1 the coaster and the carousel ride, the wheel
// spins and a gallery game runs (each started again as it ends) while the lights check the dark;
// with arg 0 the coaster, the games, the wheel and the lights stand idle with no carousel built;
// with arg 2 they stand idle beside the carousel, which turns all the while.
void BM_FairgroundFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::microseconds(15'625)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.init_resource<eng::ButtonInput<eng::KeyCode>>();
    app.init_resource<eng::ButtonInput<eng::MouseButton>>();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<economy::Stats>();
    app.init_resource<common::UiFocus>();
    app.init_resource<camera::CamRig>();
    app.insert_resource(worldgen::IslandLayout{});
    app.init_resource<sky::TimeOfDay>();
    app.init_resource<sky::Weather>();
    app.add_plugins(coaster::CoasterPlugin{}, fair::FairPlugin{}, cowrousel::CowrouselPlugin{},
                    prizewheel::PrizeWheelPlugin{}, fairlights::FairLightsPlugin{});
    eng::World& w = app.world();
    const eng::Entity rider = w.spawn(eng::Transform{});
    player::PlayerState me;
    me.body = rider;
    w.insert_resource(me);
    coaster::Coaster& c = *w.resource_mut<coaster::Coaster>();
    c.track = coaster::build_track({0.0f, 5.0f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    c.spawned = c.marker_posted = true;
    c.train = w.spawn(eng::Transform{});
    fair::Fair& f = *w.resource_mut<fair::Fair>();
    f.spawned = true;
    f.gallery_position = glm::vec3(30.0f, 5.0f, 0.0f);
    f.striker_position = glm::vec3(36.0f, 5.0f, 0.0f);
    for (std::uint64_t row = 0; row < 2; ++row)
        for (int j = 0; j < 5; ++j) f.ducks.push_back({w.spawn(eng::Transform{}), row, float(j) / 5.0f, true});
    const std::vector<fair::TinDuck> ducks = f.ducks;
    // The carousel turning its cows and ring, the wheel standing, the lights strung.
    cowrousel::Cowrousel& cr = *w.resource_mut<cowrousel::Cowrousel>();
    const int mode = int(state.range(0));
    cr.spawned = true;
    if (mode != 0) cr.position = glm::vec3(-30.0f, 5.0f, 0.0f);
    cr.top = w.spawn(eng::Transform{});
    cr.ring = w.spawn(eng::Transform{}, eng::Mesh3d{}, eng::Visibility{});
    for (int k = 0; k < 8; ++k) cr.cows.push_back(w.spawn(eng::Transform{}));
    prizewheel::PrizeWheel& pw = *w.resource_mut<prizewheel::PrizeWheel>();
    pw.spawned = true;
    pw.position = glm::vec3(0.0f, 5.0f, 30.0f);
    pw.facing = {0.0f, 0.0f, 1.0f};
    pw.wheel = w.spawn(eng::Transform{});
    w.insert_resource(prizewheel::Clock{[] { return std::uint64_t{20000}; }, [] { return std::uint64_t{1'700'000'000}; }});
    fairlights::FairLights& lights = *w.resource_mut<fairlights::FairLights>();
    lights.spawned = true;
    for (int k = 0; k < 10; ++k) lights.entities.push_back(w.spawn(eng::Visibility{}));
    for (int k = 0; k < 5; ++k)
        lights.glow_materials.push_back(w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{}));
    const bool busy = mode == 1;
    if (!busy) f.ducks.clear();
    const auto keep_going = [&] {
        if (!busy) return;
        coaster::Coaster& now = *w.resource_mut<coaster::Coaster>();
        if (now.ride_state == 2) {
            now.board_cooldown = 0.0f;
            w.resource_mut<economy::Stats>()->money = 100;
            coaster::try_board(now, *w.resource_mut<economy::Stats>(), 0.0f);
            now.rider = rider;
        }
        cowrousel::Cowrousel& carousel = *w.resource_mut<cowrousel::Cowrousel>();
        if (!carousel.ride) {
            carousel.cooldown = 0.0f;
            w.resource_mut<economy::Stats>()->money = 100;
            cowrousel::try_board(carousel, *w.resource_mut<economy::Stats>(), 5.0f, rider, {});
        }
        prizewheel::PrizeWheel& wheel = *w.resource_mut<prizewheel::PrizeWheel>();
        if (!wheel.spinning) {
            wheel.bonus_spin = true;
            prizewheel::try_spin(wheel, *w.resource_mut<economy::Stats>(), 0.0f, 20000, 1'700'000'000);
        }
        fair::Fair& game = *w.resource_mut<fair::Fair>();
        if (!game.gallery_time_left) {
            game.gallery_time_left = 20.0f;
            game.ducks = ducks;
        }
    };
    for (int i = 0; i < 10; ++i) {
        keep_going();
        app.update();
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        keep_going();
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetLabel(busy        ? "two rides, a spin, a gallery game and the lights"
                   : mode == 0 ? "idle, no carousel"
                               : "idle, the carousel turning");
}
BENCHMARK(BM_FairgroundFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
