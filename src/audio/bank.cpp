#include "audio/bank.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <iterator>
#include <utility>

#include "audio/blocks.h"
#include "audio/loops.h"
#include "audio/recipes.h"
#include "audio/sfx.h"
#include "audio/songs.h"
#include "audio/stations.h"
#include "audio/wav.h"
#include "engine/jobs.h"
#include "engine/log.h"

namespace audio {
namespace {

constexpr std::uint32_t kSfxWavRate = 44100;
constexpr std::uint32_t kStemWavRate = 22050;

constexpr Note kCoin[] = {{0.0f, 988.0f, 0.05f}, {0.07f, 1319.0f, 0.12f}};
constexpr Note kClick[] = {{0.0f, 1300.0f, 0.012f}};
constexpr Note kSuccess[] = {{0.0f, 523.0f, 0.1f}, {0.1f, 659.0f, 0.1f}, {0.2f, 784.0f, 0.1f}, {0.3f, 1047.0f, 0.35f}};
constexpr Note kFanfare[] = {{0.0f, 392.0f, 0.12f}, {0.12f, 523.0f, 0.12f}, {0.24f, 659.0f, 0.12f},
                             {0.36f, 784.0f, 0.12f}, {0.5f, 1047.0f, 0.5f},  {0.5f, 1319.0f, 0.5f},
                             {0.5f, 1568.0f, 0.5f}};
// Two open fifths, the second a fourth lower.
constexpr Note kNotice[] = {{0.0f, 740.0f, 0.16f}, {0.0f, 1109.0f, 0.1f}, {0.13f, 554.0f, 0.32f}, {0.13f, 831.0f, 0.2f}};

// Samples a pass runs over the loop's tail before its real pass: far more than the filter
// remembers at any of the loops' cutoffs.
constexpr std::size_t kLoopWarmUp = 4096;

// The loop finishing: the low-pass runs twice, each pass starting from the state it has at
// the loop's end when the loop plays on around (warmed up over the tail), so both carry on
// across the seam. Starting either pass from a state it would not have there (the last raw
// sample, or where the other pass ended) leaves a step at the seam that clicks once a pass.
void finish_loop(std::vector<float>& buffer, float cutoff_hz, float peak) {
    const float coeff = one_pole_coeff(cutoff_hz);
    const std::size_t tail = buffer.size() - std::min(buffer.size(), kLoopWarmUp);
    for (int pass = 0; pass < 2; ++pass) {
        OnePole lowpass{coeff, buffer[tail]};
        for (std::size_t i = tail; i < buffer.size(); ++i) (void)lowpass(buffer[i]);
        for (float& x : buffer) x = lowpass(x);
    }
    scale_to_peak(buffer, peak);
}

void finish_samples(std::vector<float>& buffer, const Finishing& finishing) {
    if (finishing.loop) {
        if (!buffer.empty()) finish_loop(buffer, finishing.cutoff_hz, finishing.peak);
    } else {
        finish_oneshot(buffer, finishing.cutoff_hz, finishing.peak);
    }
}

// The costliest ids, costliest first: taken first, they no longer hold up the last workers.
constexpr Sfx kSlowest[] = {Sfx::BrassBand,    Sfx::PianoTune,      Sfx::CarouselWaltz, Sfx::Shatter,
                            Sfx::PianoChord,   Sfx::Bell,           Sfx::TrainHorn,     Sfx::IceCreamJingle,
                            Sfx::Fanfare,      Sfx::BuskerGuitar,   Sfx::BigCrash,      Sfx::Explosion,
                            Sfx::LaCucaracha};

// The order in which workers take the recipes; where each result goes does not change.
std::vector<std::size_t> slowest_first(std::span<const SfxRecipe> recipes) {
    auto rank = [](Sfx id) { return std::find(std::begin(kSlowest), std::end(kSlowest), id) - std::begin(kSlowest); };
    std::vector<std::size_t> order(recipes.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rank(recipes[a].id) < rank(recipes[b].id); });
    return order;
}

constexpr std::size_t kJetSlot = 1;

// The songs by their cost, costliest first; songs not named come after, in table order.
constexpr std::string_view kSlowestSongs[] = {"Scenic Route", "Nothing Much Happening", "Sunday Drive",
                                              "Moo-ssa Nova", "Wals pa Punda", "Any% Speedrun"};

std::vector<std::size_t> slowest_songs_first(const StationBuild& radio, std::span<const StationDef> stations) {
    std::vector<std::string_view> titles;
    for (const StationDef& station : stations)
        for (const StationSong& song : station.songs) titles.push_back(song.title);
    auto rank = [](std::string_view title) {
        return std::find(std::begin(kSlowestSongs), std::end(kSlowestSongs), title) - std::begin(kSlowestSongs);
    };
    std::vector<std::size_t> order(radio.song_count());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rank(titles[a]) < rank(titles[b]); });
    return order;
}

}  // namespace

Finishing finishing_for(Sfx id) {
    Finishing f;  // every id not named below
    switch (id) {
        case Sfx::Crash: case Sfx::BigCrash: case Sfx::Punch: case Sfx::Pop: case Sfx::Thud:
            f = {3600.0f, 0.72f};
            break;
        case Sfx::Shatter: case Sfx::Coin: case Sfx::Clank: case Sfx::Click:
            f = {4200.0f, 0.5f};
            break;
        case Sfx::Explosion:
            f = {3000.0f, 0.8f};
            break;
        case Sfx::Horn: case Sfx::Alarm: case Sfx::Honk: case Sfx::Glitch: case Sfx::PhoneRing: case Sfx::Cluck:
            f = {2600.0f, 0.5f};
            break;
        case Sfx::GullCry: case Sfx::Siren: case Sfx::IceCreamJingle: case Sfx::Bell:
            f = {4000.0f, 0.55f};
            break;
        case Sfx::ClownHorn: case Sfx::LaCucaracha:
            f = {3000.0f, 0.5f};
            break;
        case Sfx::TrainHorn:
            f = {1800.0f, 0.6f};
            break;
        case Sfx::Babble:
            f = {3400.0f, 0.42f};
            break;
        default:
            break;
    }
    f.loop = sfx_shape(id).loop;
    return f;
}

eng::audio::AudioSource encode_source(std::vector<float> buffer, std::uint32_t rate, std::string name) {
    const std::vector<std::uint8_t> wav = encode_wav(buffer, rate);
    std::vector<float>().swap(buffer);
    eng::Expected<eng::audio::AudioSource> source = eng::audio::AudioSource::from_wav(wav);
    if (!source) {
        // Our own encoder wrote it: a refusal is a broken invariant, not bad input.
        eng::log_error("sound bank: an encoded sound does not decode: {}", source.error());
        std::abort();
    }
    source->name = std::move(name);
    return std::move(*source);
}

eng::audio::AudioSource finish_variant(std::vector<float> buffer, const Finishing& finishing) {
    finish_samples(buffer, finishing);
    return encode_source(std::move(buffer), kSfxWavRate);
}

void register_sfx(SoundAssets& assets, SfxMap& map, Sfx id, std::vector<eng::audio::AudioSource> variants) {
    std::vector<SoundHandle> handles;
    handles.reserve(variants.size());
    for (eng::audio::AudioSource& v : variants) {
        v.name = fmt::format("{} {}", sfx_name(id), handles.size());  // what a capture's log shows
        handles.push_back(assets.add(std::move(v)));
    }
    map.insert_or_assign(id, std::move(handles));
}

std::vector<SfxRecipe> sfx_recipes() {
    std::vector<SfxRecipe> r;
    auto add = [&](Sfx id, std::function<std::vector<float>()> render) { r.push_back({id, std::move(render)}); };
    for (std::uint32_t seed : {100u, 101u, 102u}) add(Sfx::Crash, [seed] { return synth_smash(seed, false); });
    for (std::uint32_t seed : {200u, 201u, 202u}) add(Sfx::BigCrash, [seed] { return synth_smash(seed, true); });
    for (std::uint32_t seed : {300u, 301u}) add(Sfx::Shatter, [seed] { return synth_glass(seed); });
    for (std::uint32_t seed : {400u, 401u}) add(Sfx::Explosion, [seed] { return synth_explosion(seed); });
    add(Sfx::Horn, [] { return synth_dyad(415.0f, 523.0f, 0.45f); });
    add(Sfx::Honk, [] { return synth_dyad(349.0f, 440.0f, 0.35f); });
    add(Sfx::Honk, [] { return synth_dyad(392.0f, 494.0f, 0.3f); });
    add(Sfx::ClownHorn, render_clown_horn);
    add(Sfx::TrainHorn, render_train_horn);
    add(Sfx::LaCucaracha, render_la_cucaracha);
    for (std::uint32_t seed : {500u, 501u, 502u}) add(Sfx::Moo, [seed] { return synth_moo(seed); });
    for (std::uint32_t seed : {700u, 701u, 702u}) add(Sfx::GullCry, [seed] { return synth_chirps(seed); });
    add(Sfx::Siren, render_siren);
    add(Sfx::IceCreamJingle, render_ice_cream_jingle);
    add(Sfx::Bell, render_bell);
    add(Sfx::PhoneRing, render_phone_ring);
    add(Sfx::PianoChord, render_piano_chord);
    add(Sfx::Cluck, render_cluck);
    add(Sfx::Coin, [] { return synth_notes(kCoin, 0.45f, 0.6f); });
    for (auto [hz, seed] : {std::pair{95.0f, 600u}, std::pair{107.0f, 601u}, std::pair{119.0f, 602u}})
        add(Sfx::Punch, [hz, seed] { return synth_thump(hz, 0.22f, 0.7f, seed); });
    for (std::uint32_t seed : {700u, 701u, 702u}) add(Sfx::Clank, [seed] { return synth_ting(seed); });
    add(Sfx::Blip, [] { return render_chirp(0.14f, 260.0f, 260.0f, 0.0f); });
    for (std::uint32_t seed : {800u, 801u})
        add(Sfx::Whoosh, [seed] { return render_noise_sweep(400.0f, 2200.0f, 0.5f, 2.0f, seed); });
    add(Sfx::Boing, [] { return render_chirp(0.55f, 180.0f, 440.0f, 90.0f); });
    for (std::uint32_t seed : {900u, 901u}) add(Sfx::Splash, [seed] { return synth_splash(seed); });
    for (std::uint32_t seed : {1000u, 1001u}) add(Sfx::Crackle, [seed] { return render_crack_thud(seed); });
    add(Sfx::Click, [] { return synth_notes(kClick, 0.06f, 0.0f); });
    add(Sfx::Success, [] { return synth_notes(kSuccess, 1.2f, 0.5f); });
    add(Sfx::Fanfare, [] { return synth_notes(kFanfare, 2.2f, 0.7f); });
    add(Sfx::Pop, [] { return synth_thump(70.0f, 0.3f, 1.5f, 1100u); });
    add(Sfx::Alarm, render_two_tone);
    for (auto [hz, seed] : {std::pair{60.0f, 1200u}, std::pair{70.0f, 1201u}})
        add(Sfx::Thud, [hz, seed] { return synth_thump(hz, 0.3f, 0.4f, seed); });
    add(Sfx::SwimLeap, [] { return render_chirp(0.16f, 220.0f, 200.0f, 0.0f); });
    for (std::uint32_t seed : {1300u, 1301u, 1302u}) add(Sfx::Glitch, [seed] { return synth_glitch(seed); });
    add(Sfx::NoticeChime, [] { return synth_notes(kNotice, 1.1f, 0.25f); });
    add(Sfx::HeliRotor, render_rotor_loop);
    add(Sfx::JetEngine, synth_noise_loop);
    add(Sfx::Fountain, render_fountain_loop);
    add(Sfx::BuskerGuitar, render_busker_loop);
    add(Sfx::CarouselWaltz, render_waltz);
    add(Sfx::PianoTune, render_piano_song);
    // The build takes the song from the station that plays it rather than rendering it twice.
    add(Sfx::CongaLoop, [] { return upsample2(render_song_124()); });
    add(Sfx::BrassBand, render_brass_band);
    for (std::uint32_t seed = 1500; seed < 1510; ++seed) add(Sfx::Babble, [seed] { return synth_babble(seed); });
    return r;
}

BankParts make_bank_parts(std::span<const SfxRecipe> recipes, std::span<const StationDef> stations,
                          std::size_t workers) {
    BankParts parts;
    std::vector<eng::audio::AudioSource> finished(recipes.size());
    const auto variant_of = [&](Sfx id) -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < recipes.size(); ++k)
            if (recipes[k].id == id) return k;
        return std::nullopt;
    };
    const std::optional<std::size_t> jet = variant_of(Sfx::JetEngine);
    std::optional<std::size_t> conga = variant_of(Sfx::CongaLoop);
    bool conga_lent = false;
    for (const StationDef& station : stations)
        for (const StationSong& song : station.songs) conga_lent = conga_lent || song.render == render_song_124;
    if (!conga_lent) conga.reset();

    StationBuild radio(stations, [&](std::size_t station, std::size_t song, std::span<const float> samples) {
        if (conga && stations[station].songs[song].render == render_song_124)
            finished[*conga] = finish_variant(upsample2(samples), finishing_for(Sfx::CongaLoop));
    });

    // Costliest first, so the long pieces start at once and the small ones fill in around
    // them; where each result lands does not depend on the order.
    std::vector<std::function<void()>> jobs;
    const auto recipe_job = [&](std::size_t k) {
        jobs.push_back([&, k] { finished[k] = finish_variant(recipes[k].render(), finishing_for(recipes[k].id)); });
    };
    const std::vector<std::size_t> recipe_order = slowest_first(recipes);
    std::size_t next_recipe = 0;
    // The march and the piano tune cost more than any song.
    for (; next_recipe < recipe_order.size(); ++next_recipe) {
        const Sfx id = recipes[recipe_order[next_recipe]].id;
        if (id != Sfx::BrassBand && id != Sfx::PianoTune) break;
        recipe_job(recipe_order[next_recipe]);
    }
    for (std::size_t j : slowest_songs_first(radio, stations)) jobs.push_back([&radio, j] { radio.render_song(j); });
    jobs.push_back([&] {
        MusicStems stems = render_music_stems();
        parts.stems.resize(kStemCount);
        for (std::size_t k = 0; k < kStemCount; ++k)
            parts.stems[k] =
                encode_source(std::move(stems[k]), kStemWavRate, fmt::format("Music stem {}", char('A' + k)));
    });
    for (; next_recipe < recipe_order.size(); ++next_recipe) {
        const std::size_t k = recipe_order[next_recipe];
        if (k != jet && k != conga) recipe_job(k);  // those two are made from what another job renders
    }
    const auto ambient = [&](std::size_t slot, const char* name, auto render) {
        jobs.push_back([&, slot, name, render] {
            std::vector<float> loop = render();
            if (slot == kJetSlot && jet) finished[*jet] = finish_variant(loop, finishing_for(Sfx::JetEngine));
            parts.ambient[slot] = encode_source(std::move(loop), kSfxWavRate, name);
        });
    };
    ambient(0, "Engine loop", render_engine_loop);
    ambient(kJetSlot, "Jet loop", synth_noise_loop);
    ambient(2, "Low noise loop", [] { return render_noise_loop(700.0f, false, 2.0f, 0.5f, 55); });
    ambient(3, "Band noise loop", [] { return render_noise_loop(0.0f, true, 1.0f, 30.0f, 66); });
    ambient(4, "Hiss loop", [] { return render_noise_loop(2200.0f, false, 2.0f, 0.0f, 88); });
    ambient(5, "Hum loop", render_hum_loop);

    eng::for_each_task("sound bank", jobs.size(), workers, [&](std::size_t j) { jobs[j](); });

    for (std::size_t k = 0; k < recipes.size();) {
        const Sfx id = recipes[k].id;
        std::vector<eng::audio::AudioSource> variants;
        for (; k < recipes.size() && recipes[k].id == id; ++k) variants.push_back(std::move(finished[k]));
        parts.sfx.emplace_back(id, std::move(variants));
    }
    EncodedStations radio_done = radio.take();
    parts.stations = std::move(radio_done.streams);
    parts.station_songs = std::move(radio_done.station_songs);
    return parts;
}

BankParts make_bank_parts(std::size_t workers) { return make_bank_parts(sfx_recipes(), STATION_SONGS, workers); }

SfxBank add_bank(SoundAssets& assets, BankParts parts) {
    SfxBank bank;
    for (auto& [id, variants] : parts.sfx) register_sfx(assets, bank.sfx, id, std::move(variants));
    for (std::size_t k = 0; k < kAmbientLoopCount; ++k) bank.loops[k] = assets.add(std::move(parts.ambient[k]));
    for (eng::audio::AudioSource& station : parts.stations) bank.stations.push_back(assets.add(std::move(station)));
    bank.station_songs = std::move(parts.station_songs);
    if (!bank.stations.empty()) bank.loops[kAmbientLoopCount] = bank.stations.front();
    for (std::size_t k = 0; k < parts.stems.size() && kAmbientLoopCount + 1 + k < kLoopCount; ++k)
        bank.loops[kAmbientLoopCount + 1 + k] = assets.add(std::move(parts.stems[k]));
    return bank;
}

void build_sfx_bank(eng::Commands commands) {
    const auto started = std::chrono::steady_clock::now();
    commands.insert_resource(PendingBank{
        eng::BackgroundTask<BankParts>("sound bank", [] { return make_bank_parts(eng::machine_worker_count()); }),
        started});
}

void collect_sfx_bank(eng::Commands commands, std::optional<eng::ResMut<PendingBank>> pending,
                      eng::ResMut<SoundAssets> assets) {
    if (!pending || !pending->read().task.done()) return;
    SfxBank bank = add_bank(*assets, (**pending).task.take());
    const float secs = std::chrono::duration<float>(std::chrono::steady_clock::now() - pending->read().started).count();
    eng::log_info("Synthesised audio in {:.2f}s", secs);
    commands.insert_resource(std::move(bank));
    commands.remove_resource<PendingBank>();
}

}  // namespace audio
