// The ambient loops and the radio over one frame of play: the mixer levelling its twelve
// loops for a driven truck in the rain, and the radio's four systems with a card up, on a
// silent output. Time is per frame; the target is 0.02 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "audio/mixer.h"
#include "audio/radio.h"

namespace {

struct Drive {
    eng::App app;

    Drive() {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
        common::add_shared_messages(app);
        app.add_plugins(eng::audio::AudioPlugin{});
        app.init_resource<eng::ButtonInput<eng::KeyCode>>();
        app.insert_resource(audio::AudioSettings{});
        app.insert_resource(common::StreetMusic{});
        app.insert_resource(hud::HudState{});
        app.insert_resource(common::UiFocus{});
        app.insert_resource(sky::Weather{.rain = 0.6f});
        app.insert_resource(sky::SkyTint{});
        auto& sources = *app.world().resource_mut<audio::SoundAssets>();
        const auto sound = std::make_shared<const eng::audio::Sound>(
            eng::audio::Sound{22050, 1, std::vector<std::int16_t>(44100, 2000)});
        audio::SfxBank bank;
        for (auto& loop : bank.loops) loop = sources.add(eng::audio::AudioSource{sound, {}});
        for (std::size_t i = 0; i < audio::kStationCount; ++i) {
            bank.stations.push_back(sources.add(eng::audio::AudioSource{sound, {}}));
            bank.station_songs.push_back(audio::StationInfo{{0.0f, 100.0f, 200.0f}, 300.0f});
        }
        app.insert_resource(std::move(bank));

        vehicles::Vehicle truck;
        truck.forward_speed = 18.0f;
        truck.engine_level = 0.7f;
        vehicles::VehicleInput input;
        input.throttle = 0.8f;
        player::PlayerState player;
        player.vehicle = app.world().spawn(std::move(truck), input);
        app.insert_resource(player);

        app.add_systems(eng::Startup, eng::systems<audio::start_ambient_loops>());
        app.add_systems(eng::Update, eng::systems<audio::mix_ambient_loops, audio::switch_radio_station, audio::tune_radio,
                                                  audio::show_now_playing, audio::animate_radio_toasts>());
        // A station restored from the settings file: its card is up through the run.
        app.world().resource_mut<audio::AudioSettings>()->radio_station = 2;
        app.update();
        app.update();
    }
};

void BM_AudioAmbientMix(benchmark::State& state) {
    Drive drive;
    for (auto _ : state) {
        drive.app.update();
        // The card goes after 2.9 s; keep one up, as a frame right after tuning in has.
        state.PauseTiming();
        for (audio::RadioToast& toast : drive.app.world().query<audio::RadioToast&>()) toast.age = 1.0f;
        state.ResumeTiming();
    }
    state.counters["loops"] = double(drive.app.world().query<const audio::LoopKind&>().count());
}
BENCHMARK(BM_AudioAmbientMix)->Unit(benchmark::kMicrosecond);

}  // namespace
