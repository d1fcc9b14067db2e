// The glitch layer's frame: hotfixes, sightings, the known-issue card, the player's flop and
// the glitched people, cows and wheels, with 40 pedestrians (one frozen in a T pose, one
// flying), 3 living wheels chasing a player out of reach and 30 cows; without the card, then
// with the card and its bars up. And the layer's meshes, built once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>

#include "app_frames.h"
#include "seed_world.h"
#include "characters/animation.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "glitches/glitches.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"

namespace {

using bench::placed;

void glitch_frames(benchmark::State& state, bool card) {
    eng::App app;
    const auto frame = std::chrono::milliseconds(16);
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>();
    app.init_resource<economy::Stats>();
    app.init_resource<player::PlayerState>();
    app.init_resource<characters::CharacterMods>();
    app.init_resource<eng::ButtonInput<eng::KeyCode>>();
    app.add_plugins(glitches::GlitchesPlugin{});
    eng::World& w = app.world();
    // Nothing new freezes or splits while measuring: the figure is the steady frame.
    glitches::feature_toggles(*w.resource_mut<economy::Stats>()) |= (1u << 3) | (1u << 4) | (1u << 6);
    const eng::Entity me = w.spawn(placed({0.0f, 0.0f, 0.0f}), player::Player{}, characters::Character{},
                                   eng::LinearVelocity{});
    w.resource_mut<player::PlayerState>()->body = me;
    for (int i = 0; i < 40; ++i) {
        const eng::Entity p = w.spawn(placed({float(i % 8) * 3.0f, 0.0f, 20.0f + float(i / 8) * 3.0f}),
                                      npc::Pedestrian{}, characters::Character{}, eng::LinearVelocity{});
        if (i == 0) w.insert(p, characters::TPose{});
        if (i == 1) {
            glitches::Helicopter h;
            h.altitude = 12.0f;
            h.countdown = std::numeric_limits<float>::max();
            w.insert(p, characters::TPose{}, h);
        }
    }
    for (int i = 0; i < 3; ++i) {
        glitches::Sentient s;
        s.age = 2.0f;
        s.life = std::numeric_limits<float>::max();
        s.awake = true;
        const glm::vec3 at{200.0f + 5.0f * float(i), 0.0f, 200.0f};
        w.spawn(placed(at), glitches::RunawayWheel{0.42f}, s, eng::Position{at}, eng::Rotation{}, eng::LinearVelocity{},
                eng::AngularVelocity{});
    }
    for (int i = 0; i < 30; ++i) w.spawn(placed({-50.0f - float(i) * 3.0f, 0.0f, 0.0f}), props::Cow{});
    app.update();
    if (card) {
        glitches::Glitches& g = *w.resource_mut<glitches::Glitches>();
        for (int i = 0; i < 4000; ++i) g.issue_queue.push_back(static_cast<std::uint8_t>(i % 11));
    }
    // The bars run down on real time: held up for the whole run.
    if (card) w.resource_mut<glitches::Glitches>()->glitch_flash = 1000.0f;
    bench::play_frames(state, app, 20);
    state.SetItemsProcessed(state.iterations());
}

void BM_GlitchFrame(benchmark::State& state) { glitch_frames(state, state.range(0) != 0); }
BENCHMARK(BM_GlitchFrame)->Arg(0)->Arg(1)->ArgName("card")->Unit(benchmark::kMicrosecond);

void BM_GlitchAssets(benchmark::State& state) {
    for (auto _ : state) {
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        benchmark::DoNotOptimize(glitches::make_glitch_assets(meshes, materials));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlitchAssets)->Unit(benchmark::kMillisecond);

}  // namespace
