// The radio songs, each rendered whole, and the instrument voices per sample. Items are
// samples, so the figures read as time per sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/sequencer.h"
#include "audio/songs.h"
#include "audio/voices.h"

namespace {

void BM_RadioSong(benchmark::State& state, std::vector<float> (*render)()) {
    std::size_t n = 0;
    for (auto _ : state) {
        std::vector<float> song = render();
        n = song.size();
        benchmark::DoNotOptimize(song.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK_CAPTURE(BM_RadioSong, sunday_drive, audio::song_sunday_drive)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, take_the_moo_train, audio::song_take_the_moo_train)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, eight_bits_zero_chill, audio::song_eight_bits_zero_chill)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, any_speedrun, audio::song_any_speedrun)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, wals_pa_punda, audio::song_wals_pa_punda)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, altijd_is_kortjakje_ziek, audio::song_altijd_is_kortjakje_ziek)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, song_112, audio::render_song_112)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, song_92, audio::render_song_92)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, song_124, audio::render_song_124)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, song_132, audio::render_song_132)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, nothing_much_happening, audio::song_nothing_much_happening)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RadioSong, scenic_route, audio::song_scenic_route)->Unit(benchmark::kMillisecond);

// One second of a voice; each kernel keeps all of its partials (A3 sits well below every cut-off).
template <typename Render>
void BM_SynthKernel(benchmark::State& state, Render render) {
    std::size_t n = 0;
    for (auto _ : state) {
        std::vector<float> note = render();
        n = note.size();
        benchmark::DoNotOptimize(note.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

constexpr audio::PianoPartials kPartials{1.0f, 0.55f, 0.32f, 0.2f, 0.12f, 0.07f};

BENCHMARK_CAPTURE(BM_SynthKernel, voice_piano, [] {
    audio::Rng32 noise{501};
    float filter = 0.0f;
    return audio::voice_piano(22050.0f, kPartials, 220.0f, noise, filter, 1.0f);
});
BENCHMARK_CAPTURE(BM_SynthKernel, voice_organ, [] {
    audio::Rng32 noise{1763};
    return audio::voice_organ(1.0f, 220.0f, noise, 0.3f);
});
BENCHMARK_CAPTURE(BM_SynthKernel, voice_soft_lead, [] {
    audio::Rng32 noise{901};
    float phase = 0.0f;
    float filter = 0.0f;
    return audio::voice_soft_lead(22050.0f, phase, 220.0f, noise, filter, 1.0f);
});
BENCHMARK_CAPTURE(BM_SynthKernel, voice_pulse, [] {
    float phase = 0.0f;
    return audio::voice_pulse(22050.0f, true, phase, 220.0f, 0.5f, 1.0f);
});

}  // namespace
