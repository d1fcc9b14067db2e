// Sound requests per frame as a busy street makes them: 100 one-shot requests and 50 held-loop
// requests over 150 playing one-shots and 60 held loops, through the playing systems and the
// engine's player start-up, on a silent output. Time is per frame; the target is 0.1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "audio/playback.h"
#include "audio/sfx.h"

namespace {

using common::Sfx;

// The one-shots playing before the frame; looped, so they never end during a run.
struct Standing {};

struct Street {
    eng::App app;
    std::vector<eng::Entity> owners;

    Street() {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
        common::add_shared_messages(app);
        app.add_plugins(eng::audio::AudioPlugin{});
        app.insert_resource(audio::AudioSettings{});
        auto& sources = *app.world().resource_mut<audio::SoundAssets>();
        audio::SfxBank bank;
        // Two seconds each, so nothing ends during a run.
        const auto sound = std::make_shared<const eng::audio::Sound>(
            eng::audio::Sound{44100, 1, std::vector<std::int16_t>(88200, 3000)});
        for (Sfx id : audio::all_sfx())
            for (int v = 0; v < 2; ++v) bank.sfx[id].push_back(sources.add(eng::audio::AudioSource{sound, {}}));
        app.insert_resource(std::move(bank));
        app.world().spawn(eng::GlobalTransform{}, common::MainCamera{});
        app.add_systems(eng::Update, eng::systems<audio::play_one_shots, audio::update_held_loops>());

        for (int i = 0; i < 60; ++i)
            owners.push_back(app.world().spawn(eng::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(float(i), 0, 3))}));
        // 60 held loops: three of each of twenty kinds.
        for (int i = 0; i < 60; ++i) hold(i);
        for (int i = 0; i < 150; ++i) {
            const Sfx kind = audio::all_sfx()[std::size_t(i % 43)];
            app.world().spawn(Standing{}, audio::SfxInstance{kind}, eng::audio::AudioPlayer{app.world().resource<audio::SfxBank>()->sfx.at(kind)[0]},
                              eng::audio::PlaybackSettings{.mode = eng::audio::PlayMode::Loop, .volume = 0.1f});
        }
        app.update();
        app.update();
    }

    void hold(int owner) {
        app.world().resource_mut<eng::Messages<common::HoldSfx>>()->write(
            common::HoldSfx{owners[std::size_t(owner % 60)], 0.7f, 1.0f, audio::all_sfx()[std::size_t(owner % 20)]});
    }
    void play(int i) {
        app.world().resource_mut<eng::Messages<common::PlaySfx>>()->write(
            common::PlaySfx{glm::vec3(float(i % 40), 0, float(i % 7)), 0.8f, 1.1f, audio::all_sfx()[std::size_t(i % 43)]});
    }
    std::size_t one_shots() { return app.world().query<const audio::SfxInstance&>().count(); }
    std::vector<eng::Entity> started_this_frame() {
        std::vector<eng::Entity> out;
        for (eng::Entity e : app.world().query<eng::Entity, eng::With<audio::SfxInstance>, eng::Without<Standing>>())
            out.push_back(e);
        return out;
    }
};

void BM_AudioPlayback(benchmark::State& state) {
    Street street;
    const std::size_t playing = street.one_shots();
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) street.play(frame * 100 + i);
        // Each loop's owner asks every other frame, so all 60 stay held.
        for (int i = 0; i < 50; ++i) street.hold((frame % 2) * 30 + (i % 30));
        street.app.update();
        ++frame;
        state.PauseTiming();
        // Back to the 150 playing, so every frame meets the same crowd.
        for (eng::Entity e : street.started_this_frame()) street.app.world().despawn(e);
        state.ResumeTiming();
    }
    state.counters["one_shots"] = double(playing);
    state.counters["held_loops"] = double(street.app.world().query<const audio::HeldLoop&>().count());
}
BENCHMARK(BM_AudioPlayback)->Unit(benchmark::kMicrosecond);

}  // namespace
