#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "allocations.h"
#include "engine/physics.h"

namespace {

using eng::BodyDesc;
using eng::Collider;
using eng::Entity;
using eng::PhysicsWorld;
using eng::RigidBody;

constexpr std::uint32_t kField = 1025;
constexpr float kFieldSize = 2048.0f;  // 2 m a cell, as the island

float hills(float x, float z) { return 20.0f + 8.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f) + 2.0f * std::sin(x * 0.05f + z * 0.03f); }

std::vector<float> field_heights(std::uint32_t n, float size) {
    std::vector<float> h(std::size_t(n) * n);
    const float step = size / float(n - 1);
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t c = 0; c < n; ++c)
            h[r * n + c] = hills(float(c) * step - size * 0.5f, float(r) * step - size * 0.5f);
    return h;
}

BodyDesc static_body(const Collider& c) {
    BodyDesc d;
    d.kind = RigidBody::Static;
    d.collider = c;
    return d;
}

// A cheap fixed sequence for query positions.
struct Lcg {
    std::uint64_t s = 12345;
    float next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return float((s >> 40) & 0xFFFFFF) / float(0xFFFFFF);
    }
};

struct Scene {
    PhysicsWorld world;
    std::vector<eng::BodyId> boxes;

    Scene() {
        auto field = Collider::heightfield(field_heights(kField, kFieldSize), kField, kField, {kFieldSize, 1, kFieldSize},
                                           {}, true);
        world.add_body(Entity{0, 0}, static_body(field.value()));
        // 1,000 boxes on a 40 m grid over the middle of the field, resting on the ground.
        for (std::uint32_t i = 0; i < 1000; ++i) {
            const float x = (float(i % 32) - 16.0f) * 40.0f, z = (float(i / 32) - 16.0f) * 40.0f;
            BodyDesc d;
            d.collider = Collider::cuboid(1, 1, 1);
            d.position = {x, hills(x, z) + 0.6f, z};
            boxes.push_back(world.add_body(Entity{i + 1, 0}, d));
        }
        settle(0.5f);
    }

    void settle(float seconds) {
        for (int i = 0; i < int(seconds * 64.0f); ++i) world.step(1.0f / 64.0f, 4);
    }
};

void BM_PhysicsStepBoxesOnHeightfield(benchmark::State& state) {
    Scene scene;
    const bool awake = state.range(0) != 0;
    // Settled boxes fall asleep after two seconds at rest; put them there at once.
    if (!awake)
        for (eng::BodyId b : scene.boxes) scene.world.set_sleeping(b, true);
    for (auto _ : state) {
        // Resting boxes fall asleep after two seconds; kept awake, every step pays for all of them.
        if (awake)
            for (eng::BodyId b : scene.boxes) scene.world.set_sleeping(b, false);
        scene.world.step(1.0f / 64.0f, 4);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(awake ? "1000 boxes awake" : "1000 boxes, asleep once settled");
}
BENCHMARK(BM_PhysicsStepBoxesOnHeightfield)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same scene on Bullet alone, set up as our world sets it up, so that our layer's share of a
// step is the ratio of the two in one run. Without our edge fix-ups: those are ours too.
struct RawScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<float> heights = field_heights(kField, kFieldSize);
    std::unique_ptr<btHeightfieldTerrainShape> field_shape;
    std::unique_ptr<btRigidBody> field;
    btBoxShape box_shape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> boxes;

    RawScene() {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 8;
        world.setForceUpdateAllAabbs(false);
        float top = 0.0f;
        for (float h : heights) top = std::max(top, std::abs(h));
        const int n = int(kField);
        field_shape = std::make_unique<btHeightfieldTerrainShape>(n, n, heights.data(), -top, top, 1, false);
        field_shape->setLocalScaling(btVector3(kFieldSize / float(n - 1), 1.0f, kFieldSize / float(n - 1)));
        field_shape->buildAccelerator();
        field = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, field_shape.get()));
        // Bullet's friction rule is global: once a world of ours exists it averages, as ours do.
        field->setFriction(0.5f);
        world.addRigidBody(field.get());
        box_shape.setMargin(0.04f);
        btVector3 inertia;
        box_shape.calculateLocalInertia(1.0f, inertia);
        for (std::uint32_t i = 0; i < 1000; ++i) {
            const float x = (float(i % 32) - 16.0f) * 40.0f, z = (float(i / 32) - 16.0f) * 40.0f;
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &box_shape, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(x, hills(x, z) + 0.6f, z));
            info.m_friction = 0.5f;
            boxes.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(boxes.back().get());
        }
        for (int i = 0; i < 32; ++i) step();
    }

    ~RawScene() {
        for (auto& b : boxes) world.removeRigidBody(b.get());
        world.removeRigidBody(field.get());
    }

    void step() { world.stepSimulation(1.0f / 64.0f, 4, 1.0f / 256.0f); }
};

void BM_PhysicsRawBullet(benchmark::State& state) {
    RawScene scene;
    const bool awake = state.range(0) != 0;
    if (!awake)
        for (auto& b : scene.boxes) {
            b->setLinearVelocity(btVector3(0, 0, 0));
            b->setAngularVelocity(btVector3(0, 0, 0));
            b->setActivationState(ISLAND_SLEEPING);
        }
    for (auto _ : state) {
        if (awake)
            for (auto& b : scene.boxes) b->activate(true);
        scene.step();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(awake ? "1000 boxes awake" : "1000 boxes, asleep once settled");
}
BENCHMARK(BM_PhysicsRawBullet)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PhysicsRaycastHeightfield(benchmark::State& state) {
    Scene scene;
    constexpr int kRays = 10000;
    Lcg rng;
    std::vector<glm::vec3> origins(kRays), dirs(kRays);
    for (int i = 0; i < kRays; ++i) {
        origins[i] = {(rng.next() - 0.5f) * 1900.0f, 60.0f, (rng.next() - 0.5f) * 1900.0f};
        // Down and a little aside, as wheels and feet look.
        dirs[i] = glm::normalize(glm::vec3(rng.next() - 0.5f, -4.0f, rng.next() - 0.5f));
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) hits += scene.world.raycast(origins[i], dirs[i], 100.0f).has_value();
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_PhysicsRaycastHeightfield)->Unit(benchmark::kMillisecond);

void BM_PhysicsBuildChunkHeightfield(benchmark::State& state) {
    const auto heights = field_heights(65, 128.0f);
    const bool holes = state.range(0) != 0;
    std::vector<bool> removed;
    if (holes) {
        removed.assign(64 * 64, false);
        for (int c = 20; c < 30; ++c) removed[32 * 64 + c] = true;
    }
    for (auto _ : state) {
        auto c = Collider::heightfield(heights, 65, 65, {128, 1, 128}, removed, true);
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(holes ? "65 x 65, edge fix-ups, 10 cells removed" : "65 x 65, edge fix-ups");
}
BENCHMARK(BM_PhysicsBuildChunkHeightfield)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PhysicsBuildLargeHeightfield(benchmark::State& state) {
    const auto heights = field_heights(kField, kFieldSize);
    for (auto _ : state) {
        auto c = Collider::heightfield(heights, kField, kField, {kFieldSize, 1, kFieldSize}, {}, true);
        PhysicsWorld w;
        w.add_body(Entity{0, 0}, static_body(c.value()));
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsBuildLargeHeightfield)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhysicsBuildTrimeshWithFixups(benchmark::State& state) {
    // 400 × 250 quads: 200,000 triangles over gentle hills, each quad's corners repeated as a
    // mesh builder writes them.
    constexpr int kX = 400, kZ = 250;
    std::vector<glm::vec3> verts;
    std::vector<std::uint32_t> idx;
    verts.reserve(kX * kZ * 4);
    idx.reserve(kX * kZ * 6);
    for (int z = 0; z < kZ; ++z)
        for (int x = 0; x < kX; ++x) {
            const auto b = static_cast<std::uint32_t>(verts.size());
            for (int k = 0; k < 4; ++k) {
                const float px = float(x + (k & 1)), pz = float(z + (k >> 1));
                verts.emplace_back(px, hills(px * 5.0f, pz * 5.0f) * 0.2f, pz);
            }
            idx.insert(idx.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
        }
    for (auto _ : state) {
        auto c = Collider::trimesh(verts, idx, true);
        if (!c) state.SkipWithError(c.error().c_str());
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsBuildTrimeshWithFixups)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// ---------------------------------------------------------------- voxel bodies, the engine's share

// A battered building's collider: boxes of a few sizes scattered over a 40 × 50 × 40 grid, as
// a greedy decomposition leaves them once blasts have broken its long runs.
std::vector<std::pair<glm::vec3, glm::vec3>> battered_boxes(int count) {
    std::vector<std::pair<glm::vec3, glm::vec3>> boxes;  // centre, full size
    Lcg rng;
    for (int i = 0; i < count; ++i) {
        const glm::vec3 size(float(1 + int(rng.next() * 4.0f)), float(1 + int(rng.next() * 3.0f)),
                             float(1 + int(rng.next() * 2.0f)));
        const glm::vec3 corner(float(int(rng.next() * 36.0f)), float(int(rng.next() * 48.0f)), float(int(rng.next() * 38.0f)));
        boxes.emplace_back(corner + size * 0.5f, size);
    }
    return boxes;
}

// Bullet allocates through its own hook, past operator new: counted while one of these lives.
class BulletBytes {
public:
    BulletBytes() { btAlignedAllocSetCustom(&counted, &std::free); }
    ~BulletBytes() { btAlignedAllocSetCustom(nullptr, nullptr); }
    static std::uint64_t total() { return bytes_; }

private:
    static void* counted(std::size_t n) {
        bytes_ += n;
        return std::malloc(n);
    }
    static inline std::uint64_t bytes_ = 0;
};

// The engine's half of a rebuilt voxel collider: a compound of 3,000 boxes described, put into
// Bullet in place of the body's last one; the bytes it allocates on the way are reported. As a
// box compound (what voxel bodies use), and as a general compound of cuboids to compare.
void BM_PhysicsBoxCompound(benchmark::State& state) {
    const auto boxes = battered_boxes(3000);
    const bool general = state.range(0) != 0;
    BulletBytes counting;
    PhysicsWorld world;
    BodyDesc desc = static_body(Collider::cuboid(1, 1, 1));
    const eng::BodyId body = world.add_body(Entity{1, 0}, desc);
    std::uint64_t bytes = 0, allocations = 0;
    for (auto _ : state) {
        const std::uint64_t b0 = heap_bytes() + BulletBytes::total(), a0 = heap_allocations();
        if (general) {
            std::vector<eng::ColliderPart> parts;
            parts.reserve(boxes.size());
            for (const auto& [centre, size] : boxes)
                parts.push_back({centre, {1, 0, 0, 0}, Collider::cuboid(size.x, size.y, size.z)});
            world.set_collider(body, Collider::compound(std::move(parts)), glm::vec3(1.0f));
        } else {
            std::vector<eng::BoxPart> parts;
            parts.reserve(boxes.size());
            for (const auto& [centre, size] : boxes) parts.push_back({centre, size});
            world.set_collider(body, Collider::boxes(std::move(parts)), glm::vec3(1.0f));
        }
        bytes = heap_bytes() + BulletBytes::total() - b0;
        allocations = heap_allocations() - a0;
    }
    state.counters["KiB"] = double(bytes) / 1024.0;
    state.counters["allocations"] = double(allocations);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(general ? "3000 cuboids in a compound" : "3000 boxes");
}
BENCHMARK(BM_PhysicsBoxCompound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Debris cubes by a tower on a 3 × 3 block of terrain chunks (65 × 65 heights over 128 m, with
// edge fix-ups, as the terrain makes them).
struct DebrisScene {
    PhysicsWorld world;
    std::vector<eng::BodyId> cubes;

    DebrisScene() {
        constexpr std::uint32_t kSide = 65;
        constexpr float kChunk = 128.0f;
        for (int cz = -1; cz <= 1; ++cz)
            for (int cx = -1; cx <= 1; ++cx) {
                std::vector<float> h(kSide * kSide);
                for (std::uint32_t r = 0; r < kSide; ++r)
                    for (std::uint32_t c = 0; c < kSide; ++c)
                        h[r * kSide + c] = hills(float(cx) * kChunk + float(c) * 2.0f - 64.0f,
                                                 float(cz) * kChunk + float(r) * 2.0f - 64.0f);
                BodyDesc d = static_body(Collider::heightfield(std::move(h), kSide, kSide, {kChunk, 1, kChunk}, {}, true).value());
                d.position = {float(cx) * kChunk, 0.0f, float(cz) * kChunk};
                d.friction.coefficient = 0.9f;
                world.add_body(Entity{std::uint32_t(10 + (cz + 1) * 3 + cx + 1), 0}, d);
            }
        BodyDesc tower = static_body(Collider::cuboid(40, 50, 40));
        tower.position = {0.0f, hills(0, 0) + 25.0f, 0.0f};
        tower.friction.coefficient = 0.7f;
        world.add_body(Entity{30, 0}, tower);
        // 260 cubes of 0.92 m in a band round the tower's foot, dropped from half a metre.
        for (std::uint32_t i = 0; i < 260; ++i) {
            const float a = float(i) * 0.0242f * 6.2831853f, ring = 23.0f + float(i % 5) * 1.6f;
            const float x = std::cos(a) * ring, z = std::sin(a) * ring;
            BodyDesc d;
            d.collider = Collider::cuboid(1, 1, 1);
            d.scale = glm::vec3(0.92f);
            d.mass = 46.7f;
            d.position = {x, hills(x, z) + 1.0f, z};
            d.layers.memberships = 8;
            cubes.push_back(world.add_body(Entity{100 + i, 0}, d));
        }
        for (int i = 0; i < 128; ++i) world.step(1.0f / 64.0f, 4);
    }
};

// One 64 Hz step of 4 substeps with 260 debris cubes on the ground, kept awake or asleep.
void BM_VoxelDebrisStep(benchmark::State& state) {
    DebrisScene scene;
    const bool awake = state.range(0) != 0;
    if (!awake)
        for (eng::BodyId b : scene.cubes) scene.world.set_sleeping(b, true);
    for (auto _ : state) {
        if (awake)
            for (eng::BodyId b : scene.cubes) scene.world.set_sleeping(b, false);
        scene.world.step(1.0f / 64.0f, 4);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(awake ? "260 cubes awake" : "260 cubes asleep");
}
BENCHMARK(BM_VoxelDebrisStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// ---------------------------------------------------------------- swept compounds

// 40 cars (a body box and a cabin, the centre of mass low) crossing open ground at 30 m/s in
// parallel lanes, one 64 Hz step of 4 substeps. Arg: 0 none swept; 1 all swept above 12 m/s,
// as the car the player drives; 2 all carrying a sweep above 50 m/s, which they never reach.
void BM_PhysicsSweptCars(benchmark::State& state) {
    constexpr int kCars = 40;
    constexpr float kSpeed = 30.0f;
    PhysicsWorld world;
    world.set_gravity({0, 0, 0});
    world.add_body(Entity{1, 0}, static_body(Collider::cuboid(2000, 2, 400)));
    const Collider car = Collider::compound({{{0, 0, 0}, {1, 0, 0, 0}, Collider::cuboid(1.9f, 0.9f, 5.0f)},
                                             {{0, 0.62f, 0.05f}, {1, 0, 0, 0}, Collider::cuboid(1.8f, 0.68f, 1.9f)}});
    std::vector<eng::BodyId> cars;
    const auto lane = [](int i) { return glm::vec3(-900.0f, 2.0f, float(i) * 8.0f - 160.0f); };
    for (int i = 0; i < kCars; ++i) {
        BodyDesc d;
        d.collider = car;
        d.mass = 1200.0f;
        d.center_of_mass = glm::vec3(0, -0.3f, 0);
        d.position = lane(i);
        d.rotation = glm::angleAxis(1.5707963f, glm::vec3(0, 1, 0));
        d.linear_velocity = {kSpeed, 0, 0};
        if (state.range(0) == 1) d.swept_ccd = eng::SweptCcd{.linear_threshold = 12.0f};
        if (state.range(0) == 2) d.swept_ccd = eng::SweptCcd{.linear_threshold = 50.0f};
        cars.push_back(world.add_body(Entity{std::uint32_t(10 + i), 0}, d));
    }
    std::int64_t steps = 0;
    for (auto _ : state) {
        // Back to the start before they run off the ground.
        if (++steps % 3000 == 0)
            for (int i = 0; i < kCars; ++i) world.set_position(cars[std::size_t(i)], lane(i));
        world.step(1.0f / 64.0f, 4);
    }
    state.SetItemsProcessed(state.iterations() * kCars);
    state.SetLabel(state.range(0) == 0 ? "40 cars at 30 m/s, unswept"
                   : state.range(0) == 1 ? "40 cars at 30 m/s, swept above 12 m/s"
                                         : "40 cars at 30 m/s, swept above 50 m/s");
}
BENCHMARK(BM_PhysicsSweptCars)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
