// Requested sounds: which one-shots play and how loud, and the life of a held loop.
#include "audio/playback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "support/app.h"

namespace {

using common::Sfx;
using eng::audio::PlaybackSettings;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

common::PlaySfx shot(Sfx kind, float volume = 1.0f, float pitch = 1.0f, std::optional<glm::vec3> at = {}) {
    return common::PlaySfx{at, volume, pitch, kind};
}
common::PlaySfx shot_at(glm::vec3 at, Sfx kind, float volume = 1.0f) { return shot(kind, volume, 1.0f, at); }
common::HoldSfx hold_by(eng::Entity owner, Sfx kind, float volume = 1.0f, float pitch = 1.0f) {
    return common::HoldSfx{owner, volume, pitch, kind};
}

// The playing systems over a small bank of their own: `variants` one-second sounds for each
// of Punch, Coin, NoticeChime, Moo and Siren, nothing for any other id. Played into a capture.
struct PlaybackApp : test::HeadlessApp {
    explicit PlaybackApp(std::size_t variants = 3) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_plugins(eng::audio::AudioPlugin{.capture = true});
        insert_resource(audio::AudioSettings{.master_volume = 1.0f});
        auto& sources = *world().resource_mut<audio::SoundAssets>();
        audio::SfxBank bank;
        for (Sfx id : {Sfx::Punch, Sfx::Coin, Sfx::NoticeChime, Sfx::Moo, Sfx::Siren})
            for (std::size_t v = 0; v < variants; ++v)
                bank.sfx[id].push_back(sources.add(eng::audio::AudioSource{std::make_shared<const eng::audio::Sound>(
                    eng::audio::Sound{44100, 1, std::vector<float>(44100, 0.5f)}), {}}));
        insert_resource(std::move(bank));
        add_systems(eng::Update, eng::systems<audio::play_one_shots, audio::update_held_loops>());
    }

    void play(const common::PlaySfx& r) { world().resource_mut<eng::Messages<common::PlaySfx>>()->write(r); }
    void hold(const common::HoldSfx& r) { world().resource_mut<eng::Messages<common::HoldSfx>>()->write(r); }
    audio::AudioSettings& settings() { return *world().resource_mut<audio::AudioSettings>(); }

    eng::Entity place(glm::vec3 at) {
        return world().spawn(eng::Transform::from_translation(at), eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
    }
    void camera_at(glm::vec3 at) { world().insert(place(at), common::MainCamera{}); }
    // Stands in for one-shots already playing: they count, though they make no sound.
    void already_playing(Sfx kind, int n) {
        for (int i = 0; i < n; ++i) world().spawn(audio::SfxInstance{kind});
    }

    struct Shot {
        Sfx kind;
        eng::AssetId asset;
        PlaybackSettings settings;
    };
    // The one-shots that have a player, in no order.
    std::vector<Shot> shots() {
        std::vector<Shot> out;
        for (auto [s, player, settings] :
             world().query<const audio::SfxInstance&, const eng::audio::AudioPlayer&, const PlaybackSettings&>())
            out.push_back({s.kind, player.source.id(), settings});
        return out;
    }
    std::vector<std::pair<eng::Entity, audio::HeldLoop>> held() {
        std::vector<std::pair<eng::Entity, audio::HeldLoop>> out;
        for (auto [e, l] : world().query<eng::Entity, const audio::HeldLoop&>()) out.emplace_back(e, l);
        return out;
    }
    float held_volume(eng::Entity e) { return world().get<PlaybackSettings>(e)->volume; }
};

TEST(AudioPlayback, FallOffHalvesAtEighteenMetresAndFadesSmoothly) {
    EXPECT_FLOAT_EQ(audio::distance_gain(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(audio::distance_gain(18.0f), 0.5f);
    EXPECT_NEAR(audio::distance_gain(36.0f), 0.275f, 0.001f);
    EXPECT_NEAR(audio::distance_gain(72.0f), 0.126f, 0.001f);
    for (float d = 1.0f; d < 2000.0f; d *= 1.5f) EXPECT_LT(audio::distance_gain(d), audio::distance_gain(d / 1.5f));
}

TEST(AudioPlayback, EachKindPlaysOnlyUpToItsCap) {
    struct Case {
        const char* what;
        Sfx kind;
        int playing, asked, plays;
        int punches_playing = 0;
    };
    const Case cases[] = {
        {"five punches from silence all play", Sfx::Punch, 0, 5, 5},
        {"a seventh punch while six play", Sfx::Punch, 6, 1, 0},
        {"the sixth punch still plays", Sfx::Punch, 5, 3, 1},
        {"notice chimes two at once", Sfx::NoticeChime, 0, 4, 2},
        {"moos three", Sfx::Moo, 1, 4, 2},
        {"coins four", Sfx::Coin, 0, 9, 4},
        {"others playing do not take a kind's room", Sfx::Coin, 0, 4, 4, 6},
    };
    for (const Case& c : cases) {
        PlaybackApp app;
        app.already_playing(c.kind, c.playing);
        app.already_playing(Sfx::Punch, c.punches_playing);
        for (int i = 0; i < c.asked; ++i) app.play(shot(c.kind));
        app.update();
        EXPECT_EQ(int(app.shots().size()), c.plays) << c.what;
    }
}

TEST(AudioPlayback, OneShotLoudnessFollowsVolumesDistanceAndTheCrowd) {
    struct Case {
        const char* what;
        common::PlaySfx request;
        int playing = 0;  // non-positional one-shots of another kind already playing
        float master = 1.0f, effects = 1.0f;
        float volume = -1.0f;  // -1: dropped
        float speed = 1.0f;
    };
    const glm::vec3 ear{100.0f, 5.0f, -40.0f};
    const Case cases[] = {
        {"at the listener", shot_at(ear, Sfx::Coin), 0, 1, 1, 1.0f},
        {"at 18 m half", shot_at(ear + glm::vec3(0, 0, 18), Sfx::Coin), 0, 1, 1, 0.5f},
        {"at 350 m still heard", shot_at(ear + glm::vec3(350, 0, 0), Sfx::Coin), 0, 1, 1, 0.01545f},
        {"past 357 m dropped", shot_at(ear + glm::vec3(0, 360, 0), Sfx::Coin), 0, 1, 1, -1},
        {"player volumes multiply", shot(Sfx::Coin, 0.8f), 0, 0.5f, 0.5f, 0.2f},
        {"ten playing: 1/sqrt 2", shot(Sfx::Coin), 10, 1, 1, float(1.0 / std::sqrt(2.0))},
        {"four playing: no divisor yet", shot(Sfx::Coin), 4, 1, 1, 1.0f},
        {"twenty-two playing: a half", shot(Sfx::Coin), 22, 1, 1, 0.5f},
        {"a loud request is held to 1", shot(Sfx::Coin, 7.0f), 0, 1, 1, 1.0f},
        {"a NaN volume plays silent", shot(Sfx::Coin, kNaN), 0, 1, 1, 0.0f},
        {"a NaN volume far away too", shot_at(ear + glm::vec3(30, 0, 0), Sfx::Coin, kNaN), 0, 1, 1, -1},
        {"a NaN pitch plays at 1", shot(Sfx::Coin, 1.0f, kNaN), 0, 1, 1, 1.0f, 1.0f},
        {"a high pitch tops at 3", shot(Sfx::Coin, 1.0f, 12.0f), 0, 1, 1, 1.0f, 3.0f},
        {"a low pitch bottoms at 0.3", shot(Sfx::Coin, 1.0f, -1.0f), 0, 1, 1, 1.0f, 0.3f},
    };
    for (const Case& c : cases) {
        PlaybackApp app;
        app.camera_at(ear);
        app.settings().master_volume = c.master;
        app.settings().effects_volume = c.effects;
        app.already_playing(Sfx::Blip, c.playing);
        app.play(c.request);
        app.update();
        const auto shots = app.shots();
        if (c.volume < 0) {
            EXPECT_TRUE(shots.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(shots.size(), 1u) << c.what;
        EXPECT_NEAR(shots[0].settings.volume, c.volume, 2e-4f) << c.what;
        EXPECT_FLOAT_EQ(shots[0].settings.speed, c.speed) << c.what;
        EXPECT_EQ(shots[0].settings.mode, eng::audio::PlayMode::Once) << c.what;
    }
}

TEST(AudioPlayback, EachRequestRaisesTheCrowdForTheNextAndUnknownKindsStillCount) {
    PlaybackApp app;
    app.already_playing(Sfx::Blip, 8);
    // A kind the bank lacks, and one past the last id: nothing plays, but the crowd grows.
    app.play(shot(Sfx::Bell));
    app.play(shot(Sfx(200)));
    app.play(shot(Sfx::Coin));
    app.update();
    const auto shots = app.shots();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_NEAR(shots[0].settings.volume, 1.0f / std::sqrt(2.0f), 1e-5f);  // the tenth sound

    // With several cameras there is no one listener: distances are from the origin.
    PlaybackApp two;
    two.camera_at({500, 0, 0});
    two.camera_at({-500, 0, 0});
    two.play(shot_at(glm::vec3(0, 18, 0), Sfx::Coin));
    two.update();
    ASSERT_EQ(two.shots().size(), 1u);
    EXPECT_NEAR(two.shots()[0].settings.volume, 0.5f, 1e-5f);
}

TEST(AudioPlayback, SoundsOfOneFrameTakeDifferentVariants) {
    PlaybackApp app(3);
    for (int i = 0; i < 3; ++i) app.play(shot(Sfx::Coin));
    app.update();
    std::set<eng::AssetId> assets;
    for (const auto& s : app.shots()) assets.insert(s.asset);
    EXPECT_EQ(assets.size(), 3u);

    // Without a bank at all nothing plays, and nothing breaks.
    PlaybackApp bare;
    bare.world().remove_resource<audio::SfxBank>();
    bare.play(shot(Sfx::Coin));
    bare.hold(hold_by(bare.place({}), Sfx::Siren));
    bare.frames(2);
    EXPECT_TRUE(bare.shots().empty());
    EXPECT_TRUE(bare.held().empty());
}

TEST(AudioPlayback, AHeldLoopRisesHoldsAndFadesOutOnceLetGo) {
    PlaybackApp app;
    app.settings().effects_volume = 0.5f;
    const eng::Entity owner = app.place({});
    const float frame = std::chrono::duration<float>(test::kFrame).count();

    // Two seconds of requests at 0.8.
    std::vector<float> levels;
    for (float t = 0; t < 2.0f; t += frame) {
        app.hold(hold_by(owner, Sfx::Siren, 0.8f, 1.5f));
        app.update();
        if (!app.held().empty()) levels.push_back(app.held()[0].second.level);
    }
    ASSERT_EQ(app.held().size(), 1u);
    const auto [loop, state] = app.held()[0];
    for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_GE(levels[i], levels[i - 1]);
    // Rate 10: about 1 - 1/e of the way after a tenth of a second.
    ASSERT_GT(levels.size(), 6u);
    EXPECT_NEAR(levels[6] / 0.8f, 0.63f, 0.06f);
    EXPECT_NEAR(state.level, 0.8f, 1e-3f);
    EXPECT_NEAR(app.held_volume(loop), 0.4f, 1e-3f);  // the effects volume applies
    EXPECT_FLOAT_EQ(app.world().get<PlaybackSettings>(loop)->speed, 1.5f);
    EXPECT_EQ(app.world().get<PlaybackSettings>(loop)->mode, eng::audio::PlayMode::Loop);
    ASSERT_NE(app.world().get<eng::audio::AudioSink>(loop), nullptr);

    // Let go: held for a quarter second, then falling at rate 3 until gone.
    app.frames(int(0.2f / frame));
    EXPECT_NEAR(app.world().get<audio::HeldLoop>(loop)->level, 0.8f, 1e-3f);
    app.frames(int(0.3f / frame));
    const float falling = app.world().get<audio::HeldLoop>(loop)->level;
    EXPECT_LT(falling, 0.8f * std::exp(-3.0f * 0.15f));
    app.frames(int(0.8f / frame));
    ASSERT_TRUE(app.world().alive(loop));
    EXPECT_LT(app.world().get<audio::HeldLoop>(loop)->level, falling);
    app.frames(int(0.6f / frame));
    EXPECT_FALSE(app.world().alive(loop));
}

TEST(AudioPlayback, HeldLoopsBelongToOwnersThreeOfAKind) {
    PlaybackApp app;
    std::vector<eng::Entity> owners;
    for (int i = 0; i < 4; ++i) owners.push_back(app.place({float(i), 0, 0}));
    for (int frame = 0; frame < 3; ++frame) {
        for (eng::Entity o : owners) app.hold(hold_by(o, Sfx::Siren));
        app.hold(hold_by(owners[0], Sfx::Siren, 0.3f));  // again: the same loop, the last volume
        app.hold(hold_by(owners[3], Sfx::Moo));                    // another kind has its own three
        app.hold(hold_by(owners[3], Sfx::Bell));                   // not in the bank
        app.update();
    }
    std::multiset<eng::Entity> siren_owners;
    int moos = 0;
    for (const auto& [e, l] : app.held()) {
        if (l.kind == Sfx::Siren) siren_owners.insert(l.owner);
        moos += l.kind == Sfx::Moo;
        if (l.kind == Sfx::Siren && l.owner == owners[0]) {
            EXPECT_FLOAT_EQ(l.volume, 0.3f);
        }
    }
    EXPECT_EQ(siren_owners, (std::multiset<eng::Entity>{owners[0], owners[1], owners[2]}));
    EXPECT_EQ(moos, 1);
    EXPECT_EQ(app.held().size(), 4u);

    // An owner that is gone lets its loop fade out like one that stopped asking.
    app.world().despawn(owners[1]);
    for (int frame = 0; frame < 200; ++frame) {
        for (eng::Entity o : {owners[0], owners[2]}) app.hold(hold_by(o, Sfx::Siren));
        app.update();
    }
    siren_owners.clear();
    for (const auto& [e, l] : app.held()) siren_owners.insert(l.owner);
    EXPECT_EQ(siren_owners, (std::multiset<eng::Entity>{owners[0], owners[2]}));
}

TEST(AudioPlayback, AnOpenScreenQuietensHeldLoopsOnly) {
    PlaybackApp app;
    app.insert_resource(common::UiFocus{.ui_open = true});
    const eng::Entity owner = app.place({});
    for (int frame = 0; frame < 150; ++frame) {
        app.hold(hold_by(owner, Sfx::Siren));
        app.update();
    }
    ASSERT_EQ(app.held().size(), 1u);
    EXPECT_NEAR(app.held_volume(app.held()[0].first), 0.2f, 1e-3f);
    app.play(shot(Sfx::Coin));
    app.update();
    ASSERT_EQ(app.shots().size(), 1u);
    EXPECT_FLOAT_EQ(app.shots()[0].settings.volume, 1.0f);

    app.world().resource_mut<common::UiFocus>()->ui_open = false;
    app.hold(hold_by(owner, Sfx::Siren));
    app.update();
    EXPECT_NEAR(app.held_volume(app.held()[0].first), 1.0f, 1e-3f);
}

}  // namespace
