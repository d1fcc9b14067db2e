#include <benchmark/benchmark.h>

#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "characters/animation.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"

namespace {

// A person as spawning lays it out, without meshes: the root, the visual, head, neck, two
// pupils and four limbs.
eng::Entity spawn_person(eng::World& w, glm::vec3 at, float yaw) {
    const eng::Entity root = w.spawn(eng::Transform::from_translation(at), eng::Position{at}, eng::Rotation{},
                                     eng::LinearVelocity{}, eng::AngularVelocity{});
    const eng::Entity visual = w.spawn(characters::CharacterVisual{},
                                       eng::Transform{{0, -0.83f, 0}, glm::angleAxis(yaw, glm::vec3(0, 1, 0))},
                                       eng::ChildOf{root});
    const eng::Entity head = w.spawn(eng::Transform::from_xyz(0, 1.62f, 0), eng::ChildOf{visual});
    const eng::Entity neck = w.spawn(eng::Transform{{0, 1.34f, 0}, glm::quat(1, 0, 0, 0), {1, 0.16f, 1}}, eng::ChildOf{visual});
    for (float side : {-1.0f, 1.0f}) {
        const glm::vec3 home(side * 0.085f, 0.022f, -0.21f);
        w.spawn(characters::Pupil{.owner = root, .home = home}, eng::Transform::from_translation(home), eng::ChildOf{head});
    }
    const glm::vec3 pivots[] = {{-0.13f, 0.82f, 0}, {0.13f, 0.82f, 0}, {-0.36f, 1.36f, 0}, {0.36f, 1.36f, 0}};
    for (std::uint8_t k = 0; k < 4; ++k)
        w.spawn(characters::Limb{k}, eng::Transform::from_translation(pivots[k]), eng::ChildOf{visual});
    characters::Character c;
    c.visual = visual;
    c.head = head;
    c.neck = neck;
    c.yaw = c.target_yaw = yaw;
    w.insert(root, c);
    return root;
}

// One frame of the characters' animation, pupils and ragdolls for a crowd: a quarter each
// walking, standing (with idle gestures), swimming and knocked over (half of those noodles).
void BM_CharactersAnimate(benchmark::State& state) {
    const auto people = static_cast<std::uint32_t>(state.range(0));
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_resource<characters::CharacterMods>();
    app.add_systems(eng::Update, eng::systems<characters::animate_characters, characters::jiggle_pupils,
                                              characters::recover_ragdolls>()
                                     .chain());
    eng::World& w = app.world();
    for (std::uint32_t i = 0; i < people; ++i) {
        const glm::vec3 at(float(i % 20) * 3.0f, 0.83f, float(i / 20) * 3.0f);
        const eng::Entity e = spawn_person(w, at, float(i) * 0.3f);
        characters::Character& c = *w.get_mut<characters::Character>(e);
        glm::vec3& v = w.get_mut<eng::LinearVelocity>(e)->value;
        switch (i % 4) {
            case 0:
                v = {0.0f, 0.0f, -1.4f};
                c.target_yaw = 0.0f;
                break;
            case 1:
                c.look_at = at + glm::vec3(2, 1, -3);
                break;
            case 2:
                v = {1.2f, 0.0f, 0.0f};
                c.swim = 1.0f;
                break;
            default:
                v = {3.0f, -1.0f, 2.0f};
                // Down for good, so every frame pays for the fallen ones too.
                w.insert(e, characters::Ragdoll{1e9f}, eng::LockedAxes::all_unlocked());
                if (i % 8 == 3) w.insert(e, characters::Noodle{});
        }
    }
    app.update();
    for (auto _ : state) app.update();
    state.SetItemsProcessed(state.iterations() * people);
    state.counters["people"] = people;
}
BENCHMARK(BM_CharactersAnimate)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

// Gentle hills, like the island's ground between towns.
float hills(float x, float z) {
    return 12.0f + 3.0f * std::sin(x * 0.031f) * std::cos(z * 0.027f) + 0.8f * std::sin(x * 0.11f + z * 0.07f);
}

// One physics step (four substeps, as the game takes) with 200 standing people on three by
// three terrain chunks: 65 x 65 heightfields of 128 m with edge fix-ups, as the terrain makes them.
void BM_CharactersPhysicsStep(benchmark::State& state) {
    constexpr std::uint32_t kSide = 65;
    constexpr float kChunk = 128.0f;
    eng::PhysicsWorld world;
    std::uint32_t owner = 0;
    for (int cz = -1; cz <= 1; ++cz)
        for (int cx = -1; cx <= 1; ++cx) {
            const glm::vec2 centre(float(cx) * kChunk, float(cz) * kChunk);
            std::vector<float> heights(kSide * kSide);
            for (std::uint32_t r = 0; r < kSide; ++r)
                for (std::uint32_t c = 0; c < kSide; ++c)
                    heights[r * kSide + c] = hills(centre.x - kChunk / 2 + float(c) * 2.0f, centre.y - kChunk / 2 + float(r) * 2.0f);
            eng::BodyDesc ground;
            ground.kind = eng::RigidBody::Static;
            ground.collider = eng::Collider::heightfield(std::move(heights), kSide, kSide, {kChunk, 1.0f, kChunk}, {}, true).value();
            ground.position = {centre.x, 0.0f, centre.y};
            world.add_body(eng::Entity{owner++, 0}, ground);
        }
    std::vector<eng::BodyId> people;
    for (std::uint32_t i = 0; i < 200; ++i) {
        const float x = (float(i % 20) - 9.5f) * 4.0f, z = (float(i / 20) - 4.5f) * 4.0f;
        eng::BodyDesc d;
        d.collider = eng::Collider::capsule(0.33f, 1.0f);
        d.mass = 80.0f;
        d.gravity_scale = 1.5f;
        d.friction = {0.0f, eng::CombineRule::Min};
        d.restitution = {0.0f, eng::CombineRule::Average};
        d.locked_axes = eng::LockedAxes::rotation_locked();
        d.layers = {4, 0xFFFFFFFFu};
        d.position = {x, hills(x, z) + 0.85f, z};
        people.push_back(world.add_body(eng::Entity{owner++, 0}, d));
    }
    for (int i = 0; i < 64; ++i) world.step(1.0f / 64.0f, 4);
    for (auto _ : state) {
        // People are walked every frame, so they never sleep.
        for (eng::BodyId b : people) world.set_sleeping(b, false);
        world.step(1.0f / 64.0f, 4);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("200 capsules awake on 3 x 3 chunk heightfields");
}
BENCHMARK(BM_CharactersPhysicsStep)->Unit(benchmark::kMillisecond);

}  // namespace
