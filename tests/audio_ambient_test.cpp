// The ambient loops: what each loop aims for from the state of the game, and how the mixer
// eases towards it and sets the players.
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "realities_state/realities_state.h"
#include "support/app.h"

namespace {

using audio::LoopKind;
using vehicles::VehicleKind;

constexpr std::size_t k(LoopKind kind) { return static_cast<std::size_t>(kind); }

audio::VehicleSound driving(VehicleKind kind, float speed, float throttle, float revs = 0.0f) {
    audio::VehicleSound v;
    v.kind = kind;
    v.speed = speed;
    v.throttle = throttle;
    v.engine_level = revs;
    v.boost_charge = 1.0f;
    return v;
}

TEST(AudioAmbient, TargetsFollowTheGame) {
    struct Expect {
        LoopKind loop;
        float level;
        float pitch = -1.0f;  // negative: not checked
    };
    struct Case {
        std::string what;
        audio::AmbientInputs in;
        std::vector<Expect> expect;
    };
    audio::AmbientInputs off;
    off.radio_on = false;
    const auto with = [&](auto change) {
        audio::AmbientInputs in = off;
        change(in);
        return in;
    };
    const std::vector<Case> cases{
        {"nothing going on is silence", off,
         {{LoopKind::Engine, 0.0f, 1.0f}, {LoopKind::Jet, 0.0f}, {LoopKind::Wind, 0.0f}, {LoopKind::Radio, 0.0f},
          {LoopKind::Rain, 0.0f}, {LoopKind::Chase1, 0.0f}}},
        {"the private jet at full throttle, 30 m/s", with([](auto& in) {
             in.vehicle = driving(VehicleKind::PrivateJet, 30.0f, 1.0f);
         }),
         {{LoopKind::Jet, 0.75f, 1.5f}, {LoopKind::Engine, 0.4f}}},
        {"the school bus at full revs", with([](auto& in) { in.vehicle = driving(VehicleKind::SchoolBus, 0.0f, 0.0f, 1.0f); }),
         {{LoopKind::Engine, 0.22f, 1.435f}, {LoopKind::Jet, 0.0f}}},
        {"reversing counts as throttle for the engine", with([](auto& in) {
             in.vehicle = driving(VehicleKind::PickupTruck, -10.0f, -1.0f, 0.5f);
         }),
         {{LoopKind::Engine, 0.4f, 1.3f}, {LoopKind::Wind, 0.1f, 0.875f}}},
        {"a wrecked car at 20 m/s keeps only its wind", with([](auto& in) {
             in.vehicle = driving(VehicleKind::PickupTruck, 20.0f, 1.0f);
             in.vehicle->wrecked = true;
             in.vehicle->boost_held = true;
         }),
         {{LoopKind::Engine, 0.0f}, {LoopKind::Jet, 0.0f}, {LoopKind::Wind, 0.2f, 0.95f}, {LoopKind::Rumble, 0.0f}}},
        {"a car under water is as quiet", with([](auto& in) {
             in.vehicle = driving(VehicleKind::PickupTruck, 0.0f, 1.0f);
             in.vehicle->submersion = 0.7f;
         }),
         {{LoopKind::Engine, 0.0f}}},
        {"the wind tops out at 50 m/s, its pitch at 80", with([](auto& in) {
             in.vehicle = driving(VehicleKind::Supercar, 120.0f, 0.0f);
         }),
         {{LoopKind::Wind, 0.5f, 1.4f}}},
        {"boost with reserve left", with([](auto& in) {
             in.vehicle = driving(VehicleKind::PickupTruck, 60.0f, 1.0f);
             in.vehicle->boost_held = true;
         }),
         {{LoopKind::Jet, 0.32f, 2.0f}}},
        {"boost with the reserve spent", with([](auto& in) {
             in.vehicle = driving(VehicleKind::PickupTruck, 60.0f, 1.0f);
             in.vehicle->boost_held = true;
             in.vehicle->boost_charge = 0.0f;
         }),
         {{LoopKind::Jet, 0.0f}}},
        {"the jet cart's boost adds half a throttle", with([](auto& in) {
             in.vehicle = driving(VehicleKind::ShoppingCart, 0.0f, 0.5f, 1.0f);
             in.vehicle->boost_held = true;
         }),
         {{LoopKind::Jet, 0.75f, 1.3f}, {LoopKind::Engine, 0.31f, 2.87f}}},
        {"the flying washing machine runs on its lever", with([](auto& in) {
             in.vehicle = driving(VehicleKind::WashingMachine, 15.0f, 1.0f);
             in.vehicle->flight_throttle = 0.5f;
         }),
         {{LoopKind::Jet, 0.5f, 1.1f}, {LoopKind::Engine, 0.12f, 2.2f}}},
        {"the radio on", with([](auto& in) { in.radio_on = true; }), {{LoopKind::Radio, 0.3f}}},
        {"a street musician close by", with([](auto& in) {
             in.radio_on = true;
             in.duck = 1.0f;
         }),
         {{LoopKind::Radio, 0.045f}}},
        {"two wanted stars", with([](auto& in) {
             in.radio_on = true;
             in.wanted_stars = 2.7f;
         }),
         {{LoopKind::Chase1, 0.26f}, {LoopKind::Chase2, 0.26f}, {LoopKind::Chase3, 0.0f}, {LoopKind::Radio, 0.09f}}},
        {"five stars and more", with([](auto& in) { in.wanted_stars = 400.0f; }),
         {{LoopKind::Chase1, 0.35f}, {LoopKind::Chase3, 0.35f}, {LoopKind::Chase5, 0.35f}}},
        {"under one star", with([](auto& in) {
             in.radio_on = true;
             in.wanted_stars = 0.9f;
         }),
         {{LoopKind::Chase1, 0.0f}, {LoopKind::Radio, 0.3f}}},
        {"rain", with([](auto& in) { in.rain = 1.0f; }), {{LoopKind::Rain, 0.45f}, {LoopKind::Wind, 0.0f}}},
        {"rain inside another reality", with([](auto& in) {
             in.rain = 1.0f;
             in.in_other_reality = true;
         }),
         {{LoopKind::Rain, 0.0f}}},
        {"rain where it is cold is the snow wind", with([](auto& in) {
             in.rain = 1.0f;
             in.cold = 1.0f;
             in.vehicle = driving(VehicleKind::PickupTruck, 5.0f, 0.0f);
         }),
         {{LoopKind::Rain, 0.0f}, {LoopKind::Wind, 0.1f, 0.55f}}},
        {"heavy snowfall, half shut in", with([](auto& in) {
             in.cold = 1.0f;
             in.snowfall = 1.0f;
             in.damping = 0.5f;
         }),
         {{LoopKind::Wind, 0.25f, 0.9f}}},
        {"a faster drive beats the snow wind", with([](auto& in) {
             in.cold = 1.0f;
             in.vehicle = driving(VehicleKind::PickupTruck, 40.0f, 0.0f);
         }),
         {{LoopKind::Wind, 0.4f, 1.1f}}},
        {"a sandstorm", with([](auto& in) { in.sandstorm = 1.0f; }), {{LoopKind::Wind, 0.55f, 1.05f}}},
        {"another reality's ambience", with([](auto& in) {
             in.otherworld_level = 0.4f;
             in.otherworld_pitch = 0.8f;
         }),
         {{LoopKind::Otherworld, 0.4f, 0.8f}}},
        {"a menu open lowers the vehicle and the chase, not the radio or the rain", with([](auto& in) {
             in.focus = true;
             in.radio_on = true;
             in.rain = 1.0f;
             in.wanted_stars = 2.0f;
             in.vehicle = driving(VehicleKind::PickupTruck, 25.0f, 1.0f);
         }),
         {{LoopKind::Engine, 0.08f}, {LoopKind::Wind, 0.05f}, {LoopKind::Chase1, 0.078f}, {LoopKind::Radio, 0.09f},
          {LoopKind::Rain, 0.45f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const audio::AmbientMix m = audio::ambient_targets(c.in);
        for (const Expect& e : c.expect) {
            SCOPED_TRACE(int(e.loop));
            EXPECT_NEAR(m.level[k(e.loop)], e.level, 1e-5f);
            if (e.pitch >= 0.0f) {
                EXPECT_NEAR(m.pitch[k(e.loop)], e.pitch, 1e-5f);
            }
        }
    }
}

TEST(AudioAmbient, NoVehicleWritesTheRumble) {
    audio::AmbientInputs in;
    in.vehicle = driving(VehicleKind::MonsterTruck, 30.0f, 1.0f, 1.0f);
    EXPECT_EQ(audio::ambient_targets(in).level[k(LoopKind::Rumble)], 0.0f);
}

// The twelve loops over a bank whose loop slots are told apart, started on entering play.
struct MixerApp : test::HeadlessApp {
    std::array<audio::SoundHandle, audio::kLoopCount> slots;

    MixerApp() {
        in_state(common::AppState::Loading);
        add_plugins(eng::audio::AudioPlugin{.capture = true});
        insert_resource(audio::AudioSettings{.master_volume = 0.5f, .music_volume = 0.8f, .effects_volume = 0.25f});
        insert_resource(common::StreetMusic{});
        auto& sources = *world().resource_mut<audio::SoundAssets>();
        audio::SfxBank bank;
        for (std::size_t i = 0; i < audio::kLoopCount; ++i) {
            bank.loops[i] = sources.add(eng::audio::AudioSource{
                std::make_shared<const eng::audio::Sound>(eng::audio::Sound{22050, 1, std::vector<float>(2205, 0.1f)}),
                "slot " + std::to_string(i)});
            slots[i] = bank.loops[i];
        }
        insert_resource(std::move(bank));
        add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<audio::start_ambient_loops>());
        add_systems(eng::Update,
                    eng::systems<audio::mix_ambient_loops>().run_if(eng::in_state(common::AppState::Playing)));
        set_state(common::AppState::Playing);
    }

    eng::Entity loop(LoopKind kind) {
        for (auto [e, l] : world().query<eng::Entity, const LoopKind&>())
            if (l == kind) return e;
        ADD_FAILURE() << "no loop " << int(kind);
        return {};
    }
    const eng::audio::PlaybackSettings& playback(LoopKind kind) { return *world().get<eng::audio::PlaybackSettings>(loop(kind)); }
};

TEST(AudioAmbient, LoopsStartSilentWithTheSoundOfTheirKind) {
    MixerApp app;
    app.frames(1);
    ASSERT_EQ(app.world().query<const LoopKind&>().count(), 12u);
    // The bank's slots hold the beds in building order; the kinds are numbered otherwise.
    const std::vector<std::pair<LoopKind, std::size_t>> slot_of{
        {LoopKind::Engine, 0}, {LoopKind::Jet, 1},  {LoopKind::Wind, 2},   {LoopKind::Rumble, 3},
        {LoopKind::Rain, 4},   {LoopKind::Otherworld, 5}, {LoopKind::Radio, 6}, {LoopKind::Chase1, 7},
        {LoopKind::Chase5, 11}};
    for (auto [kind, slot] : slot_of) {
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(app.world().get<eng::audio::AudioPlayer>(app.loop(kind))->source.id(), app.slots[slot].id());
        EXPECT_EQ(app.playback(kind).mode, eng::audio::PlayMode::Loop);
    }
}

TEST(AudioAmbient, LevelsEaseOnTheGameClockInTheirVolumeGroup) {
    MixerApp app;  // 16 ms frames: each one moves 6 × 0.016 = 0.096 of the way
    const float music = 0.5f * 0.8f, effects = 0.5f * 0.25f;
    app.frames(2);
    const float before = app.playback(LoopKind::Radio).volume / music;
    EXPECT_GT(before, 0.0f);
    EXPECT_LT(before, 0.3f);
    // A street musician close by: the radio heads for 0.045, and the duck is taken.
    app.world().resource_mut<common::StreetMusic>()->level = 1.0f;
    app.frames(1);
    EXPECT_NEAR(app.playback(LoopKind::Radio).volume / music, before + 0.096f * (0.045f - before), 1e-6f);
    EXPECT_EQ(app.world().resource<common::StreetMusic>()->level, 0.0f);

    app.insert_resource(sky::Weather{.rain = 1.0f});
    app.frames(200);
    EXPECT_NEAR(app.playback(LoopKind::Rain).volume, 0.45f * effects, 1e-4f);
    EXPECT_NEAR(app.playback(LoopKind::Radio).volume, 0.3f * music, 1e-4f);
    EXPECT_EQ(app.playback(LoopKind::Engine).volume, 0.0f);
}

TEST(AudioAmbient, TheLevelsBelowTheIslandHumAndKeepTheRainOut) {
    MixerApp app;
    const float effects = 0.5f * 0.25f;
    app.insert_resource(sky::Weather{.rain = 1.0f});
    app.insert_resource(realities::Ambience{0.22f, 0.4f, 3});
    app.frames(200);
    EXPECT_NEAR(app.playback(LoopKind::Otherworld).volume, 0.22f * effects, 1e-4f);
    EXPECT_NEAR(app.playback(LoopKind::Otherworld).speed, 0.4f, 1e-4f);
    EXPECT_LT(app.playback(LoopKind::Rain).volume, 1e-4f);
    // Back outside: no hum, and the rain again.
    app.insert_resource(realities::Ambience{0.0f, 1.0f, realities::kNoRoom});
    app.frames(200);
    EXPECT_LT(app.playback(LoopKind::Otherworld).volume, 1e-4f);
    EXPECT_NEAR(app.playback(LoopKind::Rain).volume, 0.45f * effects, 1e-4f);
}

TEST(AudioAmbient, TheChaseMusicFollowsTheWantedLevel) {
    MixerApp app;
    const float music = 0.5f * 0.8f;
    chase::Wanted wanted;
    wanted.stars = 2.7f;  // two whole stars: two stems at 0.26
    app.insert_resource(wanted);
    app.frames(200);
    EXPECT_NEAR(app.playback(LoopKind::Chase1).volume, 0.26f * music, 1e-4f);
    EXPECT_NEAR(app.playback(LoopKind::Chase2).volume, 0.26f * music, 1e-4f);
    EXPECT_EQ(app.playback(LoopKind::Chase3).volume, 0.0f);

    app.world().resource_mut<chase::Wanted>()->stars = 0.0f;
    app.frames(200);
    EXPECT_LT(app.playback(LoopKind::Chase1).volume, 1e-4f);
}

TEST(AudioAmbient, TheDrivenVehicleSetsTheEngineAndItsSpeedIsClamped) {
    MixerApp app;
    vehicles::Vehicle car;
    car.kind = VehicleKind::Sofa;
    car.engine_level = 1.0f;  // 2.05 × 1.4 = 2.87
    vehicles::VehicleInput input;
    input.throttle = 1.0f;
    const eng::Entity e = app.world().spawn(std::move(car), input);
    player::PlayerState state;
    state.vehicle = e;
    app.insert_resource(state);
    app.frames(200);
    EXPECT_NEAR(app.playback(LoopKind::Engine).volume, 0.4f * 0.5f * 0.25f, 1e-4f);
    EXPECT_NEAR(app.playback(LoopKind::Engine).speed, 2.87f, 1e-5f);

    app.world().get_mut<vehicles::Vehicle>(e)->engine_level = 3.0f;  // 5.05 × 1.4, past the top
    app.frames(1);
    EXPECT_EQ(app.playback(LoopKind::Engine).speed, 4.0f);
    EXPECT_EQ(app.playback(LoopKind::Wind).speed, 0.8f);

    // Gone: the vehicle loops fall away.
    app.world().despawn(e);
    app.frames(200);
    EXPECT_LT(app.playback(LoopKind::Engine).volume, 1e-4f);
}

}  // namespace
