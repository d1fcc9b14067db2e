// The sound bank as the game builds it at start-up: which ids it holds, what every variant
// decodes to, the finishing of one-shots and loops, and the same bank on any thread count.
#include "audio/audio.h"
#include "audio/audio_settings.h"
#include "audio/recipes.h"
#include "audio/sfx.h"
#include "audio/songs.h"
#include "audio/stations.h"
#include "engine/log.h"
#include "support/app.h"
#include "support/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using common::Sfx;
using eng::audio::Sound;

// The bank the start-up system inserts, its store, and what it logged; built once for the
// whole binary, since every test reads the same bank.
struct StartedBank {
    test::HeadlessApp app;
    std::vector<eng::LogRecord> log;
    const audio::SfxBank* bank = nullptr;
    const audio::SoundAssets* assets = nullptr;
    const audio::AudioSettings* settings = nullptr;
    const common::StreetMusic* duck = nullptr;
    bool pending_after_start = false;
    bool still_pending = false;

    StartedBank() {
        eng::LogCapture capture;
        app.init_resource<audio::SoundAssets>();
        app.add_plugins(audio::GameAudioPlugin{});
        // The build runs beside the frames; the frames go on until it is in.
        app.update();
        pending_after_start = app.world().has_resource<audio::PendingBank>();
        while (!app.world().has_resource<audio::SfxBank>()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            app.update();
        }
        still_pending = app.world().has_resource<audio::PendingBank>();
        log = capture.records();
        bank = app.world().resource<audio::SfxBank>();
        assets = app.world().resource<audio::SoundAssets>();
        settings = app.world().resource<audio::AudioSettings>();
        duck = app.world().resource<common::StreetMusic>();
    }
};

const StartedBank& started() {
    static const StartedBank* bank = new StartedBank();
    return *bank;
}

std::vector<const Sound*> sounds_of(const audio::SfxMap& map, const audio::SoundAssets& assets, Sfx id) {
    std::vector<const Sound*> out;
    const auto it = map.find(id);
    if (it == map.end()) return out;
    for (const audio::SoundHandle& h : it->second) {
        const eng::audio::AudioSource* source = assets.get(h);
        out.push_back(source ? source->sound.get() : nullptr);
    }
    return out;
}

// The 16-bit value the encoder wrote, back from the decoder's x / 32768.
int encoded(float x) { return static_cast<int>(std::lround(x * 32768.0f)); }

int encoded_peak(const Sound& s) {
    int peak = 0;
    for (float x : s.to_floats()) peak = std::max(peak, std::abs(encoded(x)));
    return peak;
}

std::uint64_t sound_hash(const Sound& s) {
    test::Fnv f;
    f.u(s.sample_rate);
    f.u(s.channels);
    f.u(s.sample_count());
    for (float x : s.to_floats()) f.f(x);
    return f.h;
}

std::vector<Sfx> bank_ids() { return {audio::all_sfx().begin(), audio::all_sfx().end()}; }

// The song loops, which have test cases of their own.
bool song_loop(Sfx id) { return id >= Sfx::CarouselWaltz && id <= Sfx::BrassBand; }

TEST(AudioBank, StartUpStartsTheBuildAndALaterFrameInsertsTheBankAndLogsHowLongItTook) {
    const StartedBank& s = started();
    ASSERT_NE(s.bank, nullptr);
    EXPECT_TRUE(s.pending_after_start);
    EXPECT_FALSE(s.still_pending) << "the pending build goes when the bank comes";
    // "Synthesised audio in 0.07s": the seconds with two decimals, nothing before or after.
    auto well_formed = [](const std::string& text) {
        const std::string head = "Synthesised audio in ";
        if (text.size() < head.size() + 5 || text.compare(0, head.size(), head) != 0 || text.back() != 's') return false;
        const std::string secs = text.substr(head.size(), text.size() - head.size() - 1);
        const std::size_t dot = secs.find('.');
        return dot != std::string::npos && dot > 0 && secs.size() - dot == 3 &&
               secs.find_first_not_of("0123456789.") == std::string::npos;
    };
    std::size_t lines = 0;
    for (const eng::LogRecord& r : s.log) {
        if (r.text.find("Synthesised audio in ") == std::string::npos) continue;
        ++lines;
        EXPECT_EQ(r.level, eng::LogLevel::Info);
        EXPECT_TRUE(well_formed(r.text)) << r.text;
    }
    EXPECT_EQ(lines, 1u);

    std::size_t keys = 0, variants = 0, total = 0;
    for (Sfx id : bank_ids()) {
        const std::vector<const Sound*> sounds = sounds_of(s.bank->sfx, *s.assets, id);
        keys += !sounds.empty();
        variants += sounds.size();
        for (const Sound* sound : sounds) total += sound ? sound->frames() : 0;
    }
    EXPECT_EQ(keys, 43u);
    EXPECT_EQ(s.bank->sfx.size(), 43u);
    EXPECT_EQ(variants, 73u);
    // The variants, six ambient loops, five stations and five stems; slot 7 adds no asset.
    EXPECT_EQ(s.assets->len(), 89u);
    EXPECT_NEAR(static_cast<double>(total) / 44100.0, 71.2 + 18.24 + 17.6 + 15.48 + 73.85, 0.1);
}

TEST(AudioBank, ThePluginBringsTheVolumesAndTheMusicDuckAndTheBankStays16Bit) {
    const StartedBank& s = started();
    const audio::AudioSettings* settings = s.settings;
    ASSERT_NE(settings, nullptr);
    EXPECT_FLOAT_EQ(settings->master_volume, 0.9f);
    EXPECT_TRUE(settings->radio_on);
    const common::StreetMusic* duck = s.duck;
    ASSERT_NE(duck, nullptr);
    EXPECT_EQ(duck->level, 0.0f);
    // The encoded sounds keep their 16 bits: half what floats would hold.
    for (const auto& [id, handles] : s.bank->sfx)
        for (const audio::SoundHandle& h : handles) {
            const Sound& sound = *s.assets->get(h)->sound;
            EXPECT_TRUE(sound.samples.empty()) << "id " << int(id);
            EXPECT_EQ(sound.pcm16.size(), sound.frames()) << "id " << int(id);
        }
    // Named for a capture's log by id and variant.
    EXPECT_EQ(s.assets->get(s.bank->sfx.at(Sfx::Horn)[0])->name, "Horn 0");
    EXPECT_EQ(s.assets->get(s.bank->sfx.at(Sfx::Whoosh)[1])->name, "Whoosh 1");
}

TEST(AudioBank, EveryVariantDecodesAtItsRateAndLength) {
    const StartedBank& s = started();
    for (Sfx id : bank_ids()) {
        const audio::SfxShape& shape = audio::sfx_shape(id);
        const std::vector<const Sound*> sounds = sounds_of(s.bank->sfx, *s.assets, id);
        ASSERT_EQ(sounds.size(), shape.variants) << "id " << int(id);
        for (const Sound* sound : sounds) {
            ASSERT_NE(sound, nullptr) << "id " << int(id);
            EXPECT_EQ(sound->sample_rate, 44100u) << "id " << int(id);
            EXPECT_EQ(sound->channels, 1u) << "id " << int(id);
            EXPECT_GE(sound->frames(), shape.shortest) << "id " << int(id);
            EXPECT_LE(sound->frames(), shape.longest) << "id " << int(id);
        }
    }
    // The two honks differ in length, in this order.
    const std::vector<const Sound*> honks = sounds_of(s.bank->sfx, *s.assets, Sfx::Honk);
    ASSERT_EQ(honks.size(), 2u);
    EXPECT_EQ(honks[0]->frames(), 15435u);
    EXPECT_EQ(honks[1]->frames(), 13230u);
}

TEST(AudioBank, GeneratorsAndFinishingLandOnTheirPeaks) {
    struct Case {
        Sfx id;
        float generator_peak, finished_peak;
        // Variants (by bit) whose loudest moment falls inside the finishing's 3 ms fade-in,
        // which then keeps them below the id's peak.
        unsigned faded = 0;
    };
    // What each id's generator scales to, and the peak its finishing puts every variant on:
    // trunc(peak · 32000) once encoded.
    const Case cases[] = {
        {Sfx::Crash, 0.95f, 0.72f},         {Sfx::BigCrash, 0.95f, 0.72f},     {Sfx::Shatter, 0.8f, 0.5f},
        {Sfx::Explosion, 1.0f, 0.8f},       {Sfx::Horn, 0.7f, 0.5f},           {Sfx::Moo, 0.8f, 0.62f},
        {Sfx::Coin, 0.7f, 0.5f},            {Sfx::Punch, 0.9f, 0.72f, 0b001},  {Sfx::Clank, 0.6f, 0.5f, 0b010},
        {Sfx::Blip, 0.7f, 0.62f},           {Sfx::Whoosh, 0.7f, 0.62f},        {Sfx::Boing, 0.7f, 0.62f},
        {Sfx::Splash, 0.8f, 0.62f},         {Sfx::Crackle, 0.8f, 0.62f},       {Sfx::Click, 0.7f, 0.5f},
        {Sfx::Success, 0.7f, 0.62f},        {Sfx::Fanfare, 0.7f, 0.62f},       {Sfx::Pop, 0.9f, 0.72f},
        {Sfx::Alarm, 0.4f, 0.5f},           {Sfx::Thud, 0.9f, 0.72f},          {Sfx::Honk, 0.7f, 0.5f},
        {Sfx::SwimLeap, 0.7f, 0.62f},       {Sfx::Glitch, 0.5f, 0.5f},         {Sfx::NoticeChime, 0.7f, 0.62f},
        {Sfx::HeliRotor, 0.55f, 0.62f},     {Sfx::GullCry, 0.6f, 0.55f},       {Sfx::Siren, 0.55f, 0.55f},
        {Sfx::IceCreamJingle, 0.7f, 0.55f}, {Sfx::Bell, 0.6f, 0.55f},          {Sfx::PhoneRing, 0.5f, 0.5f},
        {Sfx::PianoChord, 0.6f, 0.62f},     {Sfx::Cluck, 0.45f, 0.5f},         {Sfx::ClownHorn, 0.75f, 0.5f},
        {Sfx::TrainHorn, 0.8f, 0.6f},       {Sfx::LaCucaracha, 0.7f, 0.5f},    {Sfx::JetEngine, 0.7f, 0.62f},
        {Sfx::Fountain, 0.6f, 0.62f},       {Sfx::BuskerGuitar, 0.6f, 0.62f},  {Sfx::Babble, 0.7f, 0.42f},
    };
    std::map<Sfx, Case> by_id;
    for (const Case& c : cases) by_id[c.id] = c;
    ASSERT_EQ(by_id.size(), bank_ids().size() - 4);

    const StartedBank& s = started();
    std::map<Sfx, std::size_t> variant;
    for (const audio::SfxRecipe& r : audio::sfx_recipes()) {
        if (song_loop(r.id)) continue;  // minutes of music: checked from the bank alone
        const Case& c = by_id.at(r.id);
        const std::size_t v = variant[r.id]++;
        const std::vector<float> made = r.render();
        float peak = 0.0f;
        for (float x : made) peak = std::max(peak, std::abs(x));
        if (r.id == Sfx::Click) {
            // The note tables are scaled before their 220-sample fades, and the click's
            // 12 ms note is loudest inside its fade-in.
            EXPECT_LT(peak, c.generator_peak);
        } else {
            EXPECT_NEAR(peak, c.generator_peak, 1e-5f) << "id " << int(r.id) << " variant " << v;
        }

        const Sound* sound = sounds_of(s.bank->sfx, *s.assets, r.id).at(v);
        EXPECT_EQ(sound->frames(), made.size()) << "id " << int(r.id) << " variant " << v;
        const int expect = static_cast<int>(c.finished_peak * 32000.0f);
        if (c.faded >> v & 1u) {
            EXPECT_LT(encoded_peak(*sound), expect - 1) << "id " << int(r.id) << " variant " << v;
        } else {
            EXPECT_NEAR(encoded_peak(*sound), expect, 1) << "id " << int(r.id) << " variant " << v;
        }
    }
}

TEST(AudioBank, OneShotsEndOnZeroAndLoopsRunOnUnfaded) {
    const StartedBank& s = started();
    for (Sfx id : bank_ids()) {
        for (const Sound* sound : sounds_of(s.bank->sfx, *s.assets, id)) {
            const std::vector<float> x = sound->to_floats();
            if (!audio::sfx_shape(id).loop) {
                EXPECT_EQ(x.front(), 0.0f) << "id " << int(id);
                EXPECT_EQ(x.back(), 0.0f) << "id " << int(id);
            } else if (song_loop(id)) {
                // The songs start on a note's attack and end in its tail or a rest.
                EXPECT_LT(std::abs(x.front() - x.back()), 0.05f) << "id " << int(id);
            } else if (id == Sfx::HeliRotor) {
                // Its seam lies in the silent half of the last beat.
                EXPECT_EQ(encoded(x.front()), 0);
                EXPECT_EQ(encoded(x.back()), 0);
            } else {
                // The filter ran on across the seam: the start picks up near where the end left.
                EXPECT_NE(encoded(x.front()), 0) << "id " << int(id);
                EXPECT_LT(std::abs(x.front() - x.back()), 0.25f) << "id " << int(id);
            }
        }
    }
    EXPECT_TRUE(audio::finishing_for(Sfx::BuskerGuitar).loop);
    EXPECT_FALSE(audio::finishing_for(Sfx::Bell).loop);
}

// The largest step between neighbouring samples inside a loop, and the step across its seam.
struct SeamSteps {
    float inside = 0.0f;
    float seam = 0.0f;
};
SeamSteps seam_steps(const std::vector<float>& x) {
    SeamSteps s;
    for (std::size_t i = 1; i < x.size(); ++i) s.inside = std::max(s.inside, std::abs(x[i] - x[i - 1]));
    if (!x.empty()) s.seam = std::abs(x.front() - x.back());
    return s;
}

TEST(AudioBank, EveryLoopMeetsItselfWithoutAClick) {
    // A seam that steps further than any step inside is heard as a tick once per pass.
    const StartedBank& s = started();
    std::vector<std::pair<std::string, const Sound*>> loops;
    for (Sfx id : bank_ids())
        if (audio::sfx_shape(id).loop)
            for (const Sound* sound : sounds_of(s.bank->sfx, *s.assets, id))
                loops.emplace_back(std::string(audio::sfx_name(id)), sound);
    for (std::size_t k = 0; k < audio::kLoopCount; ++k)
        loops.emplace_back("loop slot " + std::to_string(k + 1), s.assets->get(s.bank->loops[k])->sound.get());
    for (std::size_t k = 0; k < s.bank->stations.size(); ++k)
        loops.emplace_back("station " + std::to_string(k), s.assets->get(s.bank->stations[k])->sound.get());
    ASSERT_EQ(loops.size(), 10u + audio::kLoopCount + audio::kStationCount);
    for (const auto& [name, sound] : loops) {
        ASSERT_NE(sound, nullptr) << name;
        const SeamSteps steps = seam_steps(sound->to_floats());
        EXPECT_GT(steps.inside, 0.0f) << name;
        EXPECT_LE(steps.seam, steps.inside) << name << ": the seam steps " << steps.seam / steps.inside
                                            << " times the largest step inside";
    }
}

TEST(AudioBank, SeedsThatDifferOnlyInOredBitsGiveIdenticalVariants) {
    const StartedBank& s = started();
    // Besides the two whooshes, crackles and the three glitches, the shatters (300 and 301
    // OR 7) and the explosions (400 and 401 OR 3) coincide the same way.
    for (Sfx id : {Sfx::Whoosh, Sfx::Crackle, Sfx::Glitch, Sfx::Shatter, Sfx::Explosion}) {
        const std::vector<const Sound*> sounds = sounds_of(s.bank->sfx, *s.assets, id);
        ASSERT_GE(sounds.size(), 2u);
        for (const Sound* other : sounds) EXPECT_EQ(other->to_floats(), sounds[0]->to_floats()) << "id " << int(id);
    }
    // Variants whose seeds do reach the state differ.
    const std::vector<const Sound*> moos = sounds_of(s.bank->sfx, *s.assets, Sfx::Moo);
    EXPECT_NE(moos[0]->to_floats(), moos[1]->to_floats());
}

TEST(AudioBank, VariantsArePinned) {
    // FNV-1a of each variant's decoded samples, ids in the bank's building order.
    const std::map<std::pair<int, int>, std::uint64_t> pinned = {
        {{0, 0}, 0x783ecb7c1fbd1719ull}, {{0, 1}, 0x48b4a99f9483ce35ull}, {{0, 2}, 0xd69fa2821e899edaull},
        {{1, 0}, 0x2c3c891d21d74d10ull}, {{1, 1}, 0x56c95a42429334d3ull}, {{1, 2}, 0x46243e5ba5ce9d1eull},
        {{2, 0}, 0x1671e6b01301f2cull}, {{2, 1}, 0x1671e6b01301f2cull}, {{3, 0}, 0x7b08ebffff010a1ull},
        {{3, 1}, 0x7b08ebffff010a1ull}, {{4, 0}, 0x7abfc503787d5842ull}, {{5, 0}, 0x9ee40367eeb7e248ull},
        {{5, 1}, 0x6111a12d3aec9578ull}, {{5, 2}, 0xdf1584e97cc11267ull}, {{6, 0}, 0x8474ce168132ec20ull},
        {{7, 0}, 0x123c2076e7d320b9ull}, {{7, 1}, 0x1469eb34050ccb15ull}, {{7, 2}, 0x468d0269fdc6087cull},
        {{8, 0}, 0xa59f0fff15d1a070ull}, {{8, 1}, 0x24b0dd8122a459cull}, {{8, 2}, 0x5c368c0d6d0693cull},
        {{9, 0}, 0x3a8388180956cc1aull}, {{10, 0}, 0x5cb6e8994d50ccb9ull}, {{10, 1}, 0x5cb6e8994d50ccb9ull},
        {{11, 0}, 0x615a6b3cdd2d9c95ull}, {{12, 0}, 0xd4b4a99179588d53ull}, {{12, 1}, 0xd0d0ecbfc6d6294aull},
        {{13, 0}, 0x6720171de8b74651ull}, {{13, 1}, 0x6720171de8b74651ull}, {{14, 0}, 0xe0a6f99543b42609ull},
        {{15, 0}, 0x1e5b77a2479b424eull}, {{16, 0}, 0xcd0303838a9899d4ull}, {{17, 0}, 0x8f7e8769e471b08cull},
        {{18, 0}, 0xd4fcea458cd88e9eull}, {{19, 0}, 0xd4b128213d0d51b0ull}, {{19, 1}, 0x95a669766a3ffc0ull},
        {{20, 0}, 0x3bd375cc6b03d693ull}, {{20, 1}, 0x43f958f2e65ed621ull}, {{21, 0}, 0x87323d1bfb8d869bull},
        {{22, 0}, 0x6849852914d6d464ull}, {{22, 1}, 0x6849852914d6d464ull}, {{22, 2}, 0x6849852914d6d464ull},
        {{23, 0}, 0x60533f2c52e0f8f0ull}, {{24, 0}, 0x7ab4cf7a22e6a929ull}, {{25, 0}, 0x1faced3da09c3ca1ull},
        {{25, 1}, 0x35f23999f05301eaull}, {{25, 2}, 0x7532d09e428d1ba8ull}, {{26, 0}, 0x7b8e879eec71450ull},
        {{27, 0}, 0x3eedee63111f3218ull}, {{28, 0}, 0xf685996b3afee9b6ull}, {{29, 0}, 0x104b868f6b2fbdd2ull},
        {{30, 0}, 0xe9eb54e9a9c31603ull}, {{31, 0}, 0xfe626d199bea3edcull}, {{32, 0}, 0x6d4f66e88feab9a0ull},
        {{33, 0}, 0xcd447417013e8436ull}, {{34, 0}, 0x8665dc73dbe792bdull}, {{35, 0}, 0xfbcac1760f82c0a9ull},
        {{36, 0}, 0x22d0f8110ae1e420ull}, {{37, 0}, 0xc3fc19e1c521368aull}, {{38, 0}, 0x751307f3d7a05b56ull},
        {{39, 0}, 0x49fb20ff95108b9full}, {{40, 0}, 0x30720f8c1ac198adull}, {{41, 0}, 0x7ed49845455dda9aull},
        {{42, 0}, 0x798e468e21fd265dull},
        {{42, 1}, 0x464c8dfdf9293baeull}, {{42, 2}, 0x29a4a9e9dbc73bd9ull}, {{42, 3}, 0xb29fc06e48988b7cull},
        {{42, 4}, 0x4d47958defed0921ull}, {{42, 5}, 0xace797f433c4fa6full}, {{42, 6}, 0xa5bee6ff5cd051ceull},
        {{42, 7}, 0x18d2f0d08cfe48acull}, {{42, 8}, 0xa68b1e941609ad97ull}, {{42, 9}, 0xac09e0326e4689a4ull},
    };
    const StartedBank& s = started();
    for (Sfx id : bank_ids()) {
        const std::vector<const Sound*> all = sounds_of(s.bank->sfx, *s.assets, id);
        for (std::size_t v = 0; v < all.size(); ++v) {
            const auto pin = pinned.find({int(id), int(v)});
            if (pin == pinned.end()) {
                ADD_FAILURE() << "{{" << int(id) << ", " << v << "}, 0x" << std::hex << sound_hash(*all[v]) << "ull},";
            } else {
                EXPECT_EQ(sound_hash(*all[v]), pin->second) << "id " << int(id) << " variant " << v;
            }
        }
    }
}

// One hash over every sound the bank holds, so that a faster build is known to make the very
// same samples: the variants, the twelve loop slots, the stations and where their songs start.
TEST(AudioBank, TheWholeBankIsPinned) {
    const StartedBank& s = started();
    test::Fnv f;
    const auto sound = [&](const eng::audio::AudioSource* source) {
        ASSERT_NE(source, nullptr);
        f.s(source->name);
        f.u(sound_hash(*source->sound));
    };
    for (Sfx id : bank_ids()) {
        f.u(id);
        if (const auto it = s.bank->sfx.find(id); it != s.bank->sfx.end())
            for (const audio::SoundHandle& h : it->second) sound(s.assets->get(h));
    }
    for (const audio::SoundHandle& h : s.bank->loops) sound(s.assets->get(h));
    for (const audio::SoundHandle& h : s.bank->stations) sound(s.assets->get(h));
    for (const audio::StationInfo& info : s.bank->station_songs) {
        f.f(info.length);
        for (float start : info.song_starts) f.f(start);
    }
    EXPECT_EQ(f.h, 0xec63828e80e1422ull) << std::hex << "0x" << f.h;
}

TEST(AudioBank, RegisteringAnIdAgainKeepsOnlyTheSecondList) {
    audio::SoundAssets assets;
    audio::SfxMap map;
    auto variant = [](float level) {
        return audio::finish_variant(std::vector<float>(64, level), audio::finishing_for(Sfx::Alarm));
    };
    std::vector<eng::audio::AudioSource> first;
    first.push_back(variant(0.5f));
    audio::register_sfx(assets, map, Sfx::Alarm, std::move(first));
    const eng::AssetId old_id = map.at(Sfx::Alarm).at(0).id();

    std::vector<eng::audio::AudioSource> second;
    second.push_back(variant(-0.25f));
    second.push_back(variant(0.75f));
    audio::register_sfx(assets, map, Sfx::Alarm, std::move(second));
    ASSERT_EQ(map.at(Sfx::Alarm).size(), 2u);
    assets.collect_garbage();
    EXPECT_EQ(assets.get(old_id), nullptr);
    EXPECT_EQ(assets.len(), 2u);
    // A loop of one level comes through both filter passes unchanged: every sample at the
    // peak with the level's sign.
    const Sound& negative = *assets.get(map.at(Sfx::Alarm)[0])->sound;
    for (float x : negative.to_floats()) EXPECT_EQ(encoded(x), -16000);
}

TEST(AudioBank, FinishingAnEmptyOneShotGivesAnEmptySound) {
    const eng::audio::AudioSource empty = audio::finish_variant({}, audio::finishing_for(Sfx::Crash));
    ASSERT_NE(empty.sound, nullptr);
    EXPECT_EQ(empty.sound->frames(), 0u);
    EXPECT_EQ(empty.sound->sample_rate, 44100u);
}

TEST(AudioBank, LoopSlotsHoldTheBedsTheFirstStationAndTheStems) {
    const StartedBank& s = started();
    struct Case {
        std::uint32_t rate;
        std::size_t frames;
        const char* name;
    };
    const Case cases[audio::kLoopCount] = {
        {44100, 44100, "Engine loop"},    {44100, 42100, "Jet loop"},     {44100, 86200, "Low noise loop"},
        {44100, 42100, "Band noise loop"}, {44100, 86200, "Hiss loop"},   {44100, 88200, "Hum loop"},
        {22050, 0, "DORVEL FM"},           {22050, 282240, "Music stem A"}, {22050, 282240, "Music stem B"},
        {22050, 282240, "Music stem C"},   {22050, 282240, "Music stem D"}, {22050, 282240, "Music stem E"},
    };
    for (std::size_t k = 0; k < audio::kLoopCount; ++k) {
        const eng::audio::AudioSource* source = s.assets->get(s.bank->loops[k]);
        ASSERT_NE(source, nullptr) << "slot " << k + 1;
        EXPECT_EQ(source->name, cases[k].name);
        EXPECT_EQ(source->sound->sample_rate, cases[k].rate) << "slot " << k + 1;
        if (cases[k].frames) {
            EXPECT_EQ(source->sound->frames(), cases[k].frames) << "slot " << k + 1;
        }
    }
    // Slot 7 is the first station itself, not a copy.
    ASSERT_EQ(s.bank->stations.size(), audio::kStationCount);
    EXPECT_EQ(s.bank->loops[6].id(), s.bank->stations[0].id());
    // The held JetEngine is the jet bed, finished as a loop.
    EXPECT_EQ(s.assets->get(s.bank->loops[1])->sound->frames(),
              sounds_of(s.bank->sfx, *s.assets, Sfx::JetEngine).at(0)->frames());
}

TEST(AudioBank, StationsRunTheirSongsForTheirLengths) {
    const StartedBank& s = started();
    ASSERT_EQ(s.bank->station_songs.size(), audio::kStationCount);
    const int seconds[audio::kStationCount] = {315, 174, 140, 148, 184};
    for (std::size_t k = 0; k < audio::kStationCount; ++k) {
        const eng::audio::AudioSource& station = *s.assets->get(s.bank->stations[k]);
        const audio::StationInfo& info = s.bank->station_songs[k];
        EXPECT_EQ(station.name, audio::STATION_SONGS[k].name);
        EXPECT_EQ(station.sound->sample_rate, 22050u);
        EXPECT_EQ(std::lround(info.length), seconds[k]) << station.name;
        EXPECT_FLOAT_EQ(info.length, static_cast<float>(station.sound->frames()) / 22050.0f) << station.name;
        ASSERT_EQ(info.song_starts.size(), audio::STATION_SONGS[k].songs.size()) << station.name;
        EXPECT_EQ(info.song_starts[0], 0.0f);
        for (std::size_t j = 1; j < info.song_starts.size(); ++j) {
            EXPECT_GT(info.song_starts[j], info.song_starts[j - 1]) << station.name << " song " << j;
            EXPECT_LT(info.song_starts[j], info.length) << station.name << " song " << j;
        }
        // Nothing in the stream is silent for long: its songs overlap and run on.
        EXPECT_GT(encoded_peak(*station.sound), 8000) << station.name;
    }
}

TEST(AudioBank, SongLoopsHaveTheirLengthsAndPeaks) {
    const StartedBank& s = started();
    struct Case {
        Sfx id;
        std::size_t frames;
    };
    // The conga is "Tumba Dushi" (341419 samples at 22050 Hz) doubled.
    for (const Case& c : {Case{Sfx::CarouselWaltz, 804384}, Case{Sfx::PianoTune, 776160},
                          Case{Sfx::CongaLoop, 2 * 341419}, Case{Sfx::BrassBand, 2 * 1628307}}) {
        const std::vector<const Sound*> sounds = sounds_of(s.bank->sfx, *s.assets, c.id);
        ASSERT_EQ(sounds.size(), 1u) << "id " << int(c.id);
        EXPECT_EQ(sounds[0]->frames(), c.frames) << "id " << int(c.id);
        EXPECT_EQ(sounds[0]->sample_rate, 44100u);
        EXPECT_NEAR(encoded_peak(*sounds[0]), static_cast<int>(0.62f * 32000.0f), 1) << "id " << int(c.id);
    }
}

// A small plan for the build: a few cheap variants, the held ones made from what other jobs
// render, and two made-up stations, one of them playing "Tumba Dushi".
std::vector<float> short_song() {
    std::vector<float> out(30000);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    return out;
}
constexpr audio::StationSong kWithConga[] = {{"Tumba Dushi", audio::render_song_124}, {"Short", short_song}};
constexpr audio::StationSong kShortOnly[] = {{"Short", short_song}, {"Short", short_song}};
constexpr audio::StationDef kPlanStations[] = {{"ONE", kWithConga}, {"TWO", kShortOnly}};
constexpr audio::StationDef kNoConga[] = {{"TWO", kShortOnly}};

std::vector<audio::SfxRecipe> plan_recipes() {
    std::vector<audio::SfxRecipe> out;
    for (const audio::SfxRecipe& r : audio::sfx_recipes())
        if (r.id == Sfx::Horn || r.id == Sfx::Honk || r.id == Sfx::JetEngine || r.id == Sfx::CongaLoop)
            out.push_back(r);
    return out;
}

std::vector<std::uint64_t> part_hashes(const audio::BankParts& parts) {
    std::vector<std::uint64_t> out;
    for (const auto& [id, variants] : parts.sfx)
        for (const eng::audio::AudioSource& v : variants) out.push_back(sound_hash(*v.sound));
    for (const eng::audio::AudioSource& a : parts.ambient) out.push_back(sound_hash(*a.sound));
    for (const eng::audio::AudioSource& a : parts.stations) out.push_back(sound_hash(*a.sound));
    for (const eng::audio::AudioSource& a : parts.stems) out.push_back(sound_hash(*a.sound));
    return out;
}

TEST(AudioBank, TheBuildIsTheSameOnOneWorkerAsOnManyAndLendsTheCongaItsSong) {
    const std::vector<audio::SfxRecipe> recipes = plan_recipes();
    const audio::BankParts alone = audio::make_bank_parts(recipes, kPlanStations, 1);
    audio::BankParts many = audio::make_bank_parts(recipes, kPlanStations, 8);
    EXPECT_EQ(part_hashes(many), part_hashes(alone));
    ASSERT_EQ(many.station_songs.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(many.station_songs[k].song_starts, alone.station_songs[k].song_starts);
        EXPECT_EQ(many.station_songs[k].length, alone.station_songs[k].length);
    }
    // Ids in building order, each with its variants.
    ASSERT_EQ(many.sfx.size(), 4u);
    EXPECT_EQ(many.sfx[0].first, Sfx::Horn);
    EXPECT_EQ(many.sfx[1].first, Sfx::Honk);
    EXPECT_EQ(many.sfx[1].second.size(), 2u);

    // The conga made from its own recipe, with no station to lend the song, is the same.
    const audio::BankParts own = audio::make_bank_parts(recipes, kNoConga, 8);
    const auto conga = [](const audio::BankParts& p) {
        for (const auto& [id, variants] : p.sfx)
            if (id == Sfx::CongaLoop) return sound_hash(*variants.at(0).sound);
        return std::uint64_t{0};
    };
    EXPECT_NE(conga(own), 0u);
    EXPECT_EQ(conga(own), conga(many));

    // Into a store: the variants, the six beds, the stations and the stems, slot 7 shared.
    audio::SoundAssets assets;
    const audio::SfxBank bank = audio::add_bank(assets, std::move(many));
    EXPECT_EQ(assets.len(), 5u + 6u + 2u + 5u);
    EXPECT_EQ(bank.loops[6].id(), bank.stations.at(0).id());
    EXPECT_EQ(assets.get(bank.stations[1])->name, "TWO");
    EXPECT_EQ(assets.get(bank.loops[7])->sound->sample_rate, 22050u);
}

}  // namespace
