// The car radio: stepping the stations, the stream each one plays, and when its cards come
// and go.
#include "audio/radio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "support/app.h"

namespace {

using namespace std::chrono_literals;
using audio::LoopKind;

// The radio's systems over a bank of five silent streams; station 0 has two songs starting at
// 0 s and 40 s in a loop of 80 s, the others one song each.
struct RadioApp : test::HeadlessApp {
    std::vector<audio::SoundHandle> streams;

    explicit RadioApp(audio::AudioSettings settings = {}, eng::Duration frame = 50ms) : test::HeadlessApp(frame) {
        in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        collect<common::Notify>();
        insert_resource(settings);
        insert_resource(hud::HudState{});
        insert_resource(common::UiFocus{});
        init_resource<audio::SoundAssets>();
        auto& sources = *world().resource_mut<audio::SoundAssets>();
        audio::SfxBank bank;
        for (std::size_t i = 0; i < audio::kStationCount; ++i) {
            bank.stations.push_back(sources.add(eng::audio::AudioSource{
                std::make_shared<const eng::audio::Sound>(eng::audio::Sound{22050, 1, std::vector<float>(100, 0.0f)}),
                std::string(audio::RADIO_STATIONS[i].name)}));
            bank.station_songs.push_back(i == 0 ? audio::StationInfo{{0.0f, 40.0f}, 80.0f} : audio::StationInfo{{0.0f}, 60.0f});
        }
        bank.loops[6] = bank.stations[0];
        streams = bank.stations;
        insert_resource(std::move(bank));
        add_systems(eng::Update, eng::systems<audio::switch_radio_station, audio::tune_radio, audio::show_now_playing,
                                              audio::animate_radio_toasts>());
        world().spawn(LoopKind::Radio, eng::audio::AudioPlayer{streams[0]});
    }

    void press_y() {
        keys().press(eng::KeyCode::KeyY);
        frames(1);
        keys().release(eng::KeyCode::KeyY);
        keys().clear();
    }
    audio::AudioSettings& settings() { return *world().resource_mut<audio::AudioSettings>(); }
    void focus(bool on) { world().resource_mut<common::UiFocus>()->ui_open = on; }

    // The texts of the cards up: label, title, subtitle.
    std::set<std::string> card() {
        std::set<std::string> out;
        for (const eng::ui::Text& t : world().query<const eng::ui::Text&>()) out.insert(t.text);
        return out;
    }
    std::size_t cards() { return world().query<const audio::RadioToast&>().count(); }
    // The streams of the radio loop entities.
    std::vector<eng::AssetId> radio_streams() {
        std::vector<eng::AssetId> out;
        for (auto [kind, player] : world().query<const LoopKind&, const eng::audio::AudioPlayer&>())
            if (kind == LoopKind::Radio) out.push_back(player.source.id());
        return out;
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text + " #" + std::to_string(n.kind));
        return out;
    }
};

TEST(AudioRadio, YStepsTheStationsThenOffThenOnAgain) {
    RadioApp app;
    app.frames(1);
    EXPECT_EQ(app.cards(), 0u);  // station 0 at the start shows nothing
    struct Press {
        bool on;
        std::uint64_t station;
        std::string card;  // the card's title after the press
    };
    const std::vector<Press> presses{{true, 1, "SMOOTH MOO JAZZ"}, {true, 2, "CHIPTUNE CHAOS"}, {true, 3, "RADIO DUSHI"},
                                     {true, 4, "RADIO GEZELLIG"},  {false, 4, "RADIO GEZELLIG"}, {true, 0, "DORVEL FM"}};
    for (std::size_t i = 0; i < presses.size(); ++i) {
        SCOPED_TRACE(i + 1);
        app.press_y();
        const Press& p = presses[i];
        EXPECT_EQ(app.settings().radio_on, p.on);
        EXPECT_EQ(app.settings().radio_station, p.station);
        EXPECT_EQ(app.cards(), 1u);
        EXPECT_TRUE(app.card().count(p.card)) << "no card for " << p.card;
        EXPECT_EQ(app.radio_streams(), std::vector<eng::AssetId>{app.streams[p.station].id()});
    }
    EXPECT_TRUE(app.card().count("RADIO"));
    EXPECT_TRUE(app.card().count(std::string(audio::RADIO_STATIONS[0].blurb)));
    EXPECT_EQ(app.notices(), std::vector<std::string>{"Radio off. Silence is also a vibe. #2"});
}

TEST(AudioRadio, TheHudButtonStepsLikeYAndAScreenWithTheFocusStopsBoth) {
    RadioApp app;
    app.frames(1);
    app.world().resource_mut<hud::HudState>()->radio_request = true;
    app.frames(1);
    EXPECT_EQ(app.settings().radio_station, 1u);
    EXPECT_FALSE(app.world().resource<hud::HudState>()->radio_request);

    app.focus(true);
    app.press_y();
    app.world().resource_mut<hud::HudState>()->radio_request = true;
    app.frames(1);
    EXPECT_EQ(app.settings().radio_station, 1u);
    // The click made meanwhile is forgotten, not kept for when the screen closes.
    EXPECT_FALSE(app.world().resource<hud::HudState>()->radio_request);
    app.focus(false);
    app.frames(1);
    EXPECT_EQ(app.settings().radio_station, 1u);
}

TEST(AudioRadio, ANewStationComesInAtTheLevelTheOldOnePlayedAt) {
    // The mix sets the loops' levels before the radio is tuned: a stream started silent stays
    // silent for a whole frame, which on a slow machine lasts seconds.
    RadioApp app;
    app.frames(1);
    std::vector<eng::Entity> radio;
    for (auto [e, kind] : app.world().query<eng::Entity, const LoopKind&>())
        if (kind == LoopKind::Radio) radio.push_back(e);
    ASSERT_EQ(radio.size(), 1u);
    app.world().insert(radio[0], eng::audio::PlaybackSettings{eng::audio::PlayMode::Loop, 0.27f});
    app.press_y();
    std::vector<float> levels;
    for (auto [kind, playback] : app.world().query<const LoopKind&, const eng::audio::PlaybackSettings&>())
        if (kind == LoopKind::Radio) levels.push_back(playback.volume);
    EXPECT_EQ(levels, std::vector<float>{0.27f});
    EXPECT_EQ(app.radio_streams(), std::vector<eng::AssetId>{app.streams[1].id()});
}

TEST(AudioRadio, AStationPastTheLastReadsAsTheLast) {
    RadioApp app(audio::AudioSettings{.radio_station = 9});
    app.frames(1);
    // Restored from the settings file: the first frame tunes in and shows the station.
    EXPECT_EQ(app.radio_streams(), std::vector<eng::AssetId>{app.streams[4].id()});
    EXPECT_TRUE(app.card().count("RADIO GEZELLIG"));
    app.press_y();
    EXPECT_FALSE(app.settings().radio_on);
    app.press_y();
    EXPECT_TRUE(app.settings().radio_on);
    EXPECT_EQ(app.settings().radio_station, 0u);
}

// The NOW PLAYING card's title, or empty when none is up.
std::string now_playing(RadioApp& app) {
    const std::set<std::string> texts = app.card();
    if (!texts.count("NOW PLAYING")) return {};
    for (const std::string& t : texts)
        if (t != "NOW PLAYING" && t != "DORVEL FM") return t;
    return {};
}

// Runs until `seconds` of real time have passed since the app's first frame.
void run_to(RadioApp& app, double seconds) {
    while (app.world().resource<eng::RealTime>()->elapsed_secs_f64() + 1e-6 < seconds) app.frames(1);
}

TEST(AudioRadio, SongCardsFollowTheStationsSchedule) {
    RadioApp app;
    app.frames(1);
    const double t0 = app.world().resource<eng::RealTime>()->elapsed_secs_f64();
    struct Sample {
        double at;         // seconds after tuning in
        std::string card;  // the NOW PLAYING title up then, or empty for none
    };
    // The first card waits for the RADIO card's time; each new song brings one, gone 2.9 s
    // later; at 80 s the loop is back at its first song.
    for (const Sample& s : {Sample{3.1, ""}, Sample{3.3, "Doing Something Useful"}, Sample{6.0, "Doing Something Useful"},
                            Sample{6.5, ""}, Sample{39.9, ""}, Sample{40.15, "Sunday Drive"}, Sample{50.0, ""},
                            Sample{79.9, ""}, Sample{80.2, "Doing Something Useful"}}) {
        SCOPED_TRACE(s.at);
        run_to(app, t0 + s.at);
        EXPECT_EQ(now_playing(app), s.card);
    }
}

TEST(AudioRadio, SongIndexFromTheLoopClock) {
    const audio::StationInfo two{{0.0f, 40.0f}, 80.0f};
    const audio::StationInfo late{{5.0f, 40.0f}, 80.0f};
    const audio::StationInfo empty{{}, 0.0f};
    struct Case {
        const audio::StationInfo& station;
        double at;
        std::size_t song;
    };
    for (const Case& c : {Case{two, 0.0, 0}, Case{two, 39.99, 0}, Case{two, 40.0, 1}, Case{two, 50.0, 1},
                          Case{two, 80.0, 0}, Case{two, 200.0, 1}, Case{late, 2.0, 0}, Case{late, 45.0, 1},
                          Case{empty, 12.5, 0}}) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(audio::song_at(c.station, c.at), c.song);
    }
}

TEST(AudioRadio, OffAndOnAtOneStationKeepsTheSongClock) {
    RadioApp app;
    app.frames(1);
    const double t0 = app.world().resource<eng::RealTime>()->elapsed_secs_f64();
    run_to(app, t0 + 50.0);
    app.settings().radio_on = false;
    app.frames(1);
    run_to(app, t0 + 55.0);
    app.settings().radio_on = true;
    app.frames(1);
    const double on_at = app.world().resource<eng::RealTime>()->elapsed_secs_f64();
    // The stream ran on silently, so the second song still plays; its card waits the 3.2 s.
    EXPECT_EQ(app.radio_streams(), std::vector<eng::AssetId>{app.streams[0].id()});
    run_to(app, on_at + 3.0);
    EXPECT_EQ(app.cards(), 0u);
    run_to(app, on_at + 3.4);
    EXPECT_EQ(now_playing(app), "Sunday Drive");
}

TEST(AudioRadio, ANewStationRestartsTheSongClock) {
    RadioApp app;
    app.frames(1);
    const double t0 = app.world().resource<eng::RealTime>()->elapsed_secs_f64();
    run_to(app, t0 + 50.0);
    app.settings().radio_station = 1;
    app.frames(1);
    app.settings().radio_station = 0;
    app.frames(1);
    const double back = app.world().resource<eng::RealTime>()->elapsed_secs_f64();
    EXPECT_TRUE(app.card().count("DORVEL FM"));
    run_to(app, back + 3.3);
    EXPECT_EQ(now_playing(app), "Doing Something Useful");
}

TEST(AudioRadio, NoSongCardWhileAScreenHasTheFocus) {
    RadioApp app;
    app.frames(1);
    const double t0 = app.world().resource<eng::RealTime>()->elapsed_secs_f64();
    app.focus(true);
    run_to(app, t0 + 10.0);
    EXPECT_EQ(app.cards(), 0u);
    app.focus(false);
    app.frames(1);
    EXPECT_EQ(now_playing(app), "Doing Something Useful");
}

TEST(AudioRadio, TheBigMapEndsTheCardOnScreenAndHoldsTheNextSong) {
    RadioApp app;
    app.frames(1);
    const double t0 = app.world().resource<eng::RealTime>()->elapsed_secs_f64();
    run_to(app, t0 + 4.0);
    ASSERT_EQ(app.cards(), 1u) << "the first song's card";
    app.world().resource_mut<hud::HudState>()->map_open = true;
    app.frames(2);
    EXPECT_EQ(app.cards(), 0u) << "not drawn over the map";
    run_to(app, t0 + 50.0);  // the second song began under the map
    EXPECT_EQ(app.cards(), 0u);
    app.world().resource_mut<hud::HudState>()->map_open = false;
    app.frames(1);
    EXPECT_EQ(app.cards(), 1u) << "named once the island is on the screen again";
}

TEST(AudioRadio, ToastsPopHoldAndShrink) {
    struct Case {
        float age;
        float scale;
    };
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.35f, 1.0f}, Case{1.0f, 1.0f}, Case{2.6f, 1.0f},
                          Case{2.725f, 1.0875f}, Case{2.85f, 0.0f}, Case{5.0f, 0.0f}}) {
        SCOPED_TRACE(c.age);
        EXPECT_NEAR(audio::toast_scale(c.age, 2.25f), c.scale, 1e-4f);
    }
    // The pop overshoots to about 1.12 and the swell before the shrink to about 1.1.
    float pop = 0.0f, swell = 0.0f;
    for (float a = 0.0f; a < 0.35f; a += 0.001f) pop = std::max(pop, audio::toast_scale(a, 2.25f));
    for (float a = 2.6f; a < 2.85f; a += 0.001f) swell = std::max(swell, audio::toast_scale(a, 2.25f));
    EXPECT_NEAR(pop, 1.12f, 0.005f);
    EXPECT_NEAR(swell, 1.1f, 0.005f);
}

TEST(AudioRadio, ACardLivesTwoPointNineSecondsOfCappedFrames) {
    RadioApp app({}, 100ms);  // a card counts at most 50 ms of each frame
    app.frames(1);
    app.press_y();
    app.focus(true);  // no song card comes to replace it
    ASSERT_EQ(app.cards(), 1u);
    const eng::Entity card = *app.world().query<eng::Entity, eng::With<audio::RadioToast>>().single();
    const auto toast = [&] { return *app.world().get<audio::RadioToast>(card); };
    const auto scale = [&] { return app.world().get<eng::ui::UiTransform>(card)->scale.x; };
    app.frames(1);
    EXPECT_GT(scale(), 0.01f);  // growing
    EXPECT_LT(scale(), 1.0f);
    float last_age = 0.0f;
    int frames = 0;
    while (app.cards() > 0 && frames < 200) {
        last_age = toast().age;
        EXPECT_GE(scale(), 0.001f);
        app.frames(1);
        ++frames;
    }
    EXPECT_EQ(app.cards(), 0u);
    EXPECT_NEAR(last_age, 2.9f, 0.051f);
    EXPECT_GE(frames, 55);  // over 5.5 s of 100 ms frames
    EXPECT_TRUE(app.card().empty());  // the children went with it
}

}  // namespace
