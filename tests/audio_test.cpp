#include "engine/audio.h"
#include "engine/log.h"
#include "support/allocations.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

struct WavSpec {
    std::uint16_t format = 1, channels = 1, bits = 16;
    std::uint32_t rate = 44100;
    int block_align = -1;  // -1: the right value
    bool fmt_chunk = true, data_chunk = true, data_first = false;
    Bytes data = {};
    Bytes extra_chunk = {};  // put before the data, e.g. an odd-sized LIST
    int data_size = -1;  // -1: the real size
};

Bytes wav(const WavSpec& s) {
    Bytes fmt, data, out;
    tag(fmt, "fmt ");
    put32(fmt, 16);
    put16(fmt, s.format);
    put16(fmt, s.channels);
    put32(fmt, s.rate);
    put32(fmt, s.rate * s.channels * s.bits / 8);
    put16(fmt, s.block_align < 0 ? s.channels * s.bits / 8 : std::uint32_t(s.block_align));
    put16(fmt, s.bits);
    tag(data, "data");
    put32(data, s.data_size < 0 ? std::uint32_t(s.data.size()) : std::uint32_t(s.data_size));
    data.insert(data.end(), s.data.begin(), s.data.end());
    tag(out, "RIFF");
    put32(out, 0);
    tag(out, "WAVE");
    if (s.data_first && s.data_chunk) out.insert(out.end(), data.begin(), data.end());
    if (s.fmt_chunk) out.insert(out.end(), fmt.begin(), fmt.end());
    out.insert(out.end(), s.extra_chunk.begin(), s.extra_chunk.end());
    if (!s.data_first && s.data_chunk) out.insert(out.end(), data.begin(), data.end());
    const std::uint32_t riff = std::uint32_t(out.size() - 8);
    std::memcpy(&out[4], &riff, 4);
    return out;
}

Bytes pcm16(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) put16(b, std::uint32_t(std::uint16_t(std::int16_t(x))));
    return b;
}

Bytes f32(std::initializer_list<float> v) {
    Bytes b;
    for (float x : v) {
        std::uint32_t u;
        std::memcpy(&u, &x, 4);
        put32(b, u);
    }
    return b;
}

std::shared_ptr<const eng::audio::Sound> sound(std::vector<float> samples, std::uint32_t rate = 4,
                                               std::uint16_t channels = 1) {
    return std::make_shared<eng::audio::Sound>(eng::audio::Sound{rate, channels, std::move(samples)});
}

std::vector<float> mix(eng::audio::Mixer& m, std::size_t frames) {
    std::vector<float> out(frames * m.channels(), 123.0f);
    m.mix(out);
    return out;
}

// The left channel of a stereo mix.
std::vector<float> left(const std::vector<float>& v) {
    std::vector<float> out;
    for (std::size_t i = 0; i < v.size(); i += 2) out.push_back(v[i]);
    return out;
}

void expect_near(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "at " << i;
}

}  // namespace

TEST(AudioWav, DecodesPcm16AndFloatMonoAndStereo) {
    auto mono = eng::audio::decode_wav(wav({.data = pcm16({0, 16384, -32768, 32767})}));
    ASSERT_TRUE(mono.ok()) << mono.error();
    EXPECT_EQ(mono->sample_rate, 44100u);
    EXPECT_EQ(mono->channels, 1);
    expect_near(mono->to_floats(), {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f});

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An odd-sized chunk before the data is skipped with its pad byte.
    Bytes list;
    tag(list, "LIST");
    put32(list, 3);
    list.insert(list.end(), {'a', 'b', 'c', 0});
    auto stereo = eng::audio::decode_wav(
        wav({.format = 3, .channels = 2, .bits = 32, .rate = 22050, .data = f32({0.25f, -0.5f, nan, 1.0f}),
             .extra_chunk = list}));
    ASSERT_TRUE(stereo.ok()) << stereo.error();
    EXPECT_EQ(stereo->sample_rate, 22050u);
    EXPECT_EQ(stereo->frames(), 2u);
    expect_near(stereo->to_floats(), {0.25f, -0.5f, 0.0f, 1.0f});  // NaN becomes silence

    auto empty = eng::audio::decode_wav(wav({}));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->frames(), 0u);
}

TEST(AudioWav, MalformedFilesAreRefusedWithAReason) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    Bytes not_riff = wav({.data = pcm16({1})});
    not_riff[0] = 'X';
    Bytes cut = wav({.data = pcm16({1, 2, 3, 4})});
    cut.resize(cut.size() - 3);
    const Case cases[] = {
        {"empty", {}, "RIFF"},
        {"no RIFF", not_riff, "RIFF"},
        {"data cut short", cut, "past the end"},
        {"no format", wav({.fmt_chunk = false, .data = pcm16({1})}), "format"},
        {"data first", wav({.data_first = true, .data = pcm16({1})}), "before its format"},
        {"no data", wav({.data_chunk = false}), "data chunk"},
        {"3 channels", wav({.channels = 3, .data = pcm16({1, 2, 3})}), "3 channels"},
        {"8-bit", wav({.bits = 8, .data = {1, 2}}), "not supported"},
        {"24-bit", wav({.bits = 24, .data = {1, 2, 3}}), "not supported"},
        {"a-law", wav({.format = 6, .bits = 16, .data = pcm16({1})}), "not supported"},
        {"rate 0", wav({.rate = 0, .data = pcm16({1})}), "rate"},
        {"block align", wav({.block_align = 4, .data = pcm16({1, 2})}), "block"},
        {"half frame", wav({.channels = 2, .data = pcm16({1, 2, 3})}), "inside a sample frame"},
        {"huge size", wav({.data = pcm16({1}), .data_size = 0x7fffffff}), "past the end"},
    };
    for (const Case& c : cases) {
        auto r = eng::audio::decode_wav(c.bytes);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.what << ": " << r.error();
    }
}

TEST(AudioMixer, SumsPlayersWithTheirVolumesAndClips) {
    eng::audio::Mixer m(4, 2);
    m.play(sound({0.1f, 0.2f, 0.3f, 0.4f}), {.volume = 1.0f});
    const auto b = m.play(sound({0.5f, 0.5f, 0.5f, 0.5f}), {.volume = 0.5f});
    auto out = mix(m, 2);
    expect_near(out, {0.35f, 0.35f, 0.45f, 0.45f});  // mono reaches both sides
    m.set_volume(b, 2.0f);                           // changed between two buffers
    expect_near(left(mix(m, 2)), {1.0f, 1.0f});      // 0.3 + 1.0 and 0.4 + 1.0, clipped

    eng::audio::Mixer mono(4, 1);
    mono.play(sound({0.2f, 0.6f}, 4, 2), {});
    expect_near(mix(mono, 2), {0.4f, 0.0f});  // stereo folded to mono; then silence
}

TEST(AudioMixer, FinishedOneShotsAreTakenIntoKeptRoom) {
    // A game frame takes the ended one-shots every frame; the lists trade their room.
    eng::audio::Mixer m(4, 2);
    std::vector<eng::audio::PlayerId> out;
    std::vector<float> buffer(2 * 5);
    for (int round = 0; round < 4; ++round) {
        const auto a = m.play(sound({0.1f, 0.2f}), {.mode = eng::audio::PlayMode::Once});
        const auto b = m.play(sound({0.1f, 0.2f, 0.3f}), {.mode = eng::audio::PlayMode::Once});
        const std::uint64_t before = test::heap_allocations();
        m.mix(buffer);
        m.take_finished(out);
        if (round > 1) {  // both lists have had room made
            EXPECT_EQ(test::heap_allocations() - before, 0u) << "round " << round;
        }
        std::sort(out.begin(), out.end());
        EXPECT_EQ(out, (std::vector<eng::audio::PlayerId>{a, b}));
    }
    m.take_finished(out);
    EXPECT_TRUE(out.empty());
}

TEST(AudioMixer, OneShotEndsAndIsReportedWhileALoopWrapsSmoothly) {
    eng::audio::Mixer m(4, 2);
    const auto once = m.play(sound({0.1f, 0.2f, 0.3f}), {.mode = eng::audio::PlayMode::Once});
    expect_near(left(mix(m, 5)), {0.1f, 0.2f, 0.3f, 0.0f, 0.0f});
    EXPECT_FALSE(m.is_playing(once));
    EXPECT_EQ(m.take_finished(), std::vector<eng::audio::PlayerId>{once});
    EXPECT_TRUE(m.take_finished().empty());

    const auto loop = m.play(sound({0.0f, 0.1f, 0.2f, 0.3f}), {.mode = eng::audio::PlayMode::Loop, .speed = 0.5f});
    // Half speed interpolates; past the last frame it heads back to the first.
    expect_near(left(mix(m, 10)), {0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.15f, 0.0f, 0.05f});
    EXPECT_TRUE(m.is_playing(loop));
    EXPECT_TRUE(m.take_finished().empty());
    m.stop(loop);
    EXPECT_FALSE(m.is_playing(loop));
    expect_near(left(mix(m, 2)), {0.0f, 0.0f});
}

TEST(AudioMixer, SpeedAndSampleRateSetTheStep) {
    struct Case {
        std::uint32_t source_rate, device_rate;
        float speed;
        std::vector<float> want;
    };
    const std::vector<float> ramp = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    for (const Case& c : {Case{4, 4, 2.0f, {0.0f, 0.2f, 0.4f, 0.6f, 0.0f}},
                          Case{2, 4, 1.0f, {0.0f, 0.05f, 0.1f, 0.15f, 0.2f}},  // 22050 -> 44100 alike
                          Case{8, 4, 1.0f, {0.0f, 0.2f, 0.4f, 0.6f, 0.0f}},
                          Case{4, 4, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}}) {
        eng::audio::Mixer m(c.device_rate, 2);
        m.play(sound(ramp, c.source_rate), {.speed = c.speed});
        expect_near(left(mix(m, 5)), c.want);
    }

    eng::audio::Mixer m(4, 2);
    const auto id = m.play(sound(ramp), {});
    expect_near(left(mix(m, 2)), {0.0f, 0.1f});
    m.set_speed(id, 3.0f);  // changed every frame by the game
    expect_near(left(mix(m, 2)), {0.2f, 0.5f});
    m.set_paused(id, true);
    expect_near(left(mix(m, 1)), {0.0f});
}

TEST(AudioMixer, AdvanceKeepsTimeWithoutSound) {
    eng::audio::Mixer m(4, 2);
    const auto once = m.play(sound(std::vector<float>(8, 0.5f)), {});
    const auto loop = m.play(sound(std::vector<float>(8, 0.5f)), {.mode = eng::audio::PlayMode::Loop});
    const auto none = m.play(nullptr, {});
    m.advance(7);
    EXPECT_TRUE(m.is_playing(once));
    m.advance(1);
    EXPECT_FALSE(m.is_playing(once));
    EXPECT_TRUE(m.is_playing(loop));
    EXPECT_FALSE(m.is_playing(none));
    EXPECT_EQ(m.take_finished(), (std::vector<eng::audio::PlayerId>{none, once}));
    EXPECT_EQ(m.playing_count(), 1u);
}

TEST(AudioOutput, WithoutADeviceTheGameRunsSilentAndSaysSoOnce) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    eng::LogCapture cap;
    auto out = eng::audio::AudioOutput::open();
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->silent());
    ASSERT_EQ(cap.records().size(), 1u);
    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "playing silently"));

    const auto rate = out->mixer().sample_rate();
    const auto id = out->mixer().play(sound(std::vector<float>(rate / 10, 0.1f), rate), {});
    for (int i = 0; i < 5; ++i) out->tick(1.0 / 60.0);
    EXPECT_TRUE(out->mixer().is_playing(id));
    for (int i = 0; i < 2; ++i) out->tick(1.0 / 60.0);  // 7/60 s > 0.1 s
    EXPECT_FALSE(out->mixer().is_playing(id));
}

TEST(AudioPlugin, PlayersStartDespawnWhenDoneAndStopWhenDespawned) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    using namespace std::chrono_literals;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(20ms));
    app.add_plugins(eng::audio::AudioPlugin{});
    eng::audio::Mixer& mixer = app.world().resource_mut<eng::audio::Audio>()->output->mixer();
    const auto rate = mixer.sample_rate();

    // 50 ms of sound: over after three frames of 20 ms.
    auto& sources = *app.world().resource_mut<eng::Assets<eng::audio::AudioSource>>();
    Bytes samples;
    for (std::uint32_t i = 0; i < rate / 20; ++i) put16(samples, 6000);
    auto blip = eng::audio::AudioSource::from_wav(wav({.rate = rate, .data = samples}));
    ASSERT_TRUE(blip.ok()) << blip.error();
    EXPECT_FALSE(eng::audio::AudioSource::from_wav(Bytes{1, 2, 3}).ok());
    eng::Handle<eng::audio::AudioSource> handle = sources.add(*blip);
    const eng::Entity once = app.world().spawn(eng::audio::AudioPlayer{handle});
    const eng::Entity loop = app.world().spawn(
        eng::audio::AudioPlayer{handle}, eng::audio::PlaybackSettings{.mode = eng::audio::PlayMode::Loop, .volume = 0.0f});
    const eng::Entity nothing = app.world().spawn(eng::audio::AudioPlayer{});  // no asset: over at once
    app.update();
    ASSERT_NE(app.world().get<eng::audio::AudioSink>(once), nullptr);
    const eng::audio::AudioSink* sink = app.world().get<eng::audio::AudioSink>(loop);
    ASSERT_NE(sink, nullptr);
    sink->set_volume(0.5f);
    sink->set_speed(2.0f);
    EXPECT_EQ(mixer.playing_count(), 2u);

    for (int i = 0; i < 4; ++i) app.update();
    EXPECT_FALSE(app.world().alive(nothing));
    EXPECT_FALSE(app.world().alive(once));
    EXPECT_TRUE(app.world().alive(loop));
    EXPECT_TRUE(app.world().get<eng::audio::AudioSink>(loop)->is_playing());

    app.world().despawn(loop);
    EXPECT_EQ(mixer.playing_count(), 0u);

    // The asset goes with its last handle.
    const eng::AssetId id = handle.id();
    handle = {};
    app.update();
    EXPECT_FALSE(app.world().resource<eng::Assets<eng::audio::AudioSource>>()->contains(id));
}

TEST(AudioWav, SixteenBitStaysSixteenBitAndMixesAsItsFloats) {
    const Bytes stereo = pcm16({16384, -32768, -8192, 32767, 0, 4096});
    auto kept = eng::audio::decode_wav(wav({.channels = 2, .rate = 4, .data = stereo}));
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_TRUE(kept->samples.empty());
    EXPECT_EQ(kept->pcm16, (std::vector<std::int16_t>{16384, -32768, -8192, 32767, 0, 4096}));
    EXPECT_EQ(kept->frames(), 3u);

    // The same sound as floats must come out of the mixer alike, at any speed, in a loop.
    const auto as_pcm = std::make_shared<const eng::audio::Sound>(*kept);
    const auto as_float = sound(kept->to_floats(), 4, 2);
    for (float speed : {1.0f, 0.5f, 1.7f}) {
        for (std::uint16_t channels : {1, 2}) {
            eng::audio::Mixer a(4, channels), b(4, channels);
            a.play(as_pcm, {.mode = eng::audio::PlayMode::Loop, .volume = 0.7f, .speed = speed});
            b.play(as_float, {.mode = eng::audio::PlayMode::Loop, .volume = 0.7f, .speed = speed});
            expect_near(mix(a, 9), mix(b, 9));
        }
    }
    // A 16-bit one-shot ends on its last frame like any other.
    eng::audio::Mixer m(4, 2);
    const auto id = m.play(as_pcm, {});
    expect_near(left(mix(m, 4)), {0.5f, -0.25f, 0.0f, 0.0f});
    EXPECT_FALSE(m.is_playing(id));
}

TEST(AudioOutput, ACaptureMixesIntoMemoryLogsStartsAndWritesAWav) {
    using namespace std::chrono_literals;
    const std::filesystem::path file =
        test::scratch_dir() / ("quill_capture_" + std::to_string(::getpid()) + ".wav");
    std::filesystem::remove(file);
    {
        eng::LogCapture cap;
        eng::App app;
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(20ms));
        app.add_plugins(eng::audio::AudioPlugin{.capture = true, .capture_wav = file});
        eng::audio::AudioOutput& out = *app.world().resource_mut<eng::audio::Audio>()->output;
        EXPECT_TRUE(out.capturing());
        EXPECT_FALSE(out.silent());
        const std::uint32_t rate = out.mixer().sample_rate();

        auto& sources = *app.world().resource_mut<eng::Assets<eng::audio::AudioSource>>();
        Bytes samples;
        for (std::uint32_t i = 0; i < rate / 50; ++i) put16(samples, 16384);  // 20 ms at a half
        auto blip = eng::audio::AudioSource::from_wav(wav({.rate = rate, .data = samples}));
        ASSERT_TRUE(blip.ok()) << blip.error();
        blip->name = "blip";
        const auto named = sources.add(*blip);
        blip->name.clear();
        const auto unnamed = sources.add(*blip);

        app.update();  // the first frame has no length: nothing mixed yet
        app.world().spawn(eng::audio::AudioPlayer{named});
        for (int i = 0; i < 3; ++i) app.update();
        app.world().spawn(eng::audio::AudioPlayer{unnamed}, eng::audio::PlaybackSettings{.volume = 0.5f});
        for (int i = 0; i < 3; ++i) app.update();

        const std::vector<eng::audio::PlayerStart>& starts = out.starts();
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[0].asset, "blip");
        EXPECT_EQ(starts[1].asset, "asset " + std::to_string(unnamed.id()));
        EXPECT_LT(starts[0].at_seconds, starts[1].at_seconds);
        EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "starts blip"));

        // Loud where each blip played, silent once both are over.
        const std::vector<float>& pcm = out.captured();
        ASSERT_EQ(pcm.size() % 2, 0u);
        const auto frame_at = [&](double s) { return std::size_t(s * rate) * 2; };
        const std::size_t first = frame_at(starts[0].at_seconds), second = frame_at(starts[1].at_seconds);
        ASSERT_LT(second + 2, pcm.size());
        EXPECT_NEAR(pcm[first], 0.5f, 1e-4f);
        EXPECT_NEAR(pcm[second + 1], 0.25f, 1e-4f);
        EXPECT_EQ(pcm.back(), 0.0f);
        EXPECT_EQ(pcm[frame_at(starts[0].at_seconds + 0.03)], 0.0f);
    }
    // Written when the output closed: a 16-bit stereo WAV that reads back.
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto back = eng::audio::decode_wav(bytes);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->channels, 2);
    EXPECT_GT(back->frames(), 0u);
    const auto loudest = *std::max_element(back->pcm16.begin(), back->pcm16.end());
    EXPECT_NEAR(loudest, 16384, 2);
    std::filesystem::remove(file);
}
