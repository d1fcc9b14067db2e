// The trailer director headless: the shot table, the choice of shots, ffmpeg's command line,
// the director's walk through warm-up, filming and finishing with a stand-in capture source,
// the shared operations, the world preparation and the staging helpers on small layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>

#include "audio/audio_settings.h"
#include "camera/camera.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "events/events.h"
#include "fires/fires.h"
#include "happenings_state/happenings_state.h"
#include "hud/hud.h"
#include "menu_state/menu_state.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "support/roads.h"
#include "support/scratch.h"
#include "tasks/tasks.h"
#include "trailer/trailer.h"
#include "worldgen/layout.h"

namespace {

using trailer::Director;

// ---- the shots ----

TEST(TrailerShots, FramesComeFromTheSecondsAndAddUpTo2241) {
    const auto& table = trailer::shot_table();
    EXPECT_EQ(trailer::filmed_frames(table[4]), 78) << "2.6 s";
    EXPECT_EQ(trailer::filmed_frames(table[17]), 195) << "6.5 s";
    const int all = std::accumulate(table.begin(), table.end(), 0,
                                    [](int sum, const trailer::ShotSpec& s) { return sum + trailer::filmed_frames(s); });
    EXPECT_EQ(all, 2241);
    EXPECT_EQ(trailer::filmed_frames(std::nanf("")), 0);
    EXPECT_EQ(trailer::filmed_frames(1e30f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(trailer::filmed_frames(-1e30f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(trailer::shot_name(0), "dawn");
    EXPECT_EQ(trailer::shot_name(19), "karnaval");
    EXPECT_EQ(trailer::shot_name(20), "");
}

TEST(TrailerShots, OnlyExactNamesAreWanted) {
    EXPECT_EQ(trailer::select_shots({}).size(), 20u) << "no names: every shot, in table order";
    const std::vector<std::string> launch{"launch"};
    EXPECT_EQ(trailer::select_shots(launch), std::vector<std::uint8_t>{4});
    const std::vector<std::string> two{"karnaval", "dawn"};
    EXPECT_EQ(trailer::select_shots(two), (std::vector<std::uint8_t>{0, 19})) << "table order, not the asked one";
    for (const char* near : {"Launch", "launc", "launch ", "../launch", ""}) {
        const std::vector<std::string> w{near};
        EXPECT_TRUE(trailer::select_shots(w).empty()) << '"' << near << '"';
    }
    EXPECT_EQ(trailer::shot_list_text(std::vector<std::uint8_t>{4}), "[\"launch\"]");
    EXPECT_EQ(trailer::shot_list_text(std::vector<std::uint8_t>{0, 1}), "[\"dawn\", \"road\"]");
    EXPECT_EQ(trailer::shot_list_text({}), "[]");
}

TEST(TrailerCapture, TheCommandLineAndTheVideoNames) {
    std::vector<std::string> args;
    trailer::encoder_args(args, trailer::shot_video_path(5, "ramp"));
    const std::vector<std::string> want{"-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                                        "2560x1440", "-r", "30", "-i", "-", "-c:v", "libx264", "-preset", "medium",
                                        "-crf", "12", "-pix_fmt", "yuv420p", "screenshots/trailer/shots/05_ramp.mp4"};
    EXPECT_EQ(args, want);
    EXPECT_EQ(args.size(), 22u);
    EXPECT_EQ(trailer::shot_video_path(0, "dawn"), "screenshots/trailer/shots/00_dawn.mp4");
    EXPECT_EQ(trailer::shot_video_path(19, "karnaval"), "screenshots/trailer/shots/19_karnaval.mp4");
}

// ---- the director ----

// What the stand-in capture source saw, by the app's update count (from 1).
struct Film {
    int update = 0;
    std::vector<int> starts;
    std::vector<int> requests;
    bool deliver = true;           // every capture back in the frame it is asked for
    std::string program = "dd";    // reads its input to the end and exits 0
    std::vector<std::string> args{"of=/dev/null", "status=none"};
    std::vector<std::uint32_t> frames;   // the filmed frame of each request
    std::set<std::uint32_t> black_once;  // frames whose first capture comes back black
};

// The director writes its videos' folder into the working folder: the tests keep it under scratch.
struct InScratch {
    std::filesystem::path old = std::filesystem::current_path();
    InScratch() {
        const std::filesystem::path dir = test::scratch_dir() / "trailer";
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~InScratch() { std::filesystem::current_path(old); }
};

struct DirectorApp : test::HeadlessApp {
    InScratch here;
    Film film;
    explicit DirectorApp(std::vector<std::uint8_t> shots) : test::HeadlessApp(std::chrono::nanoseconds(33'333'333)) {
        in_state(common::AppState::Playing).with_shared_messages();
        Director d;
        d.shots = std::move(shots);
        insert_resource(std::move(d));
        trailer::CaptureSource source;
        source.start_encoder = [this](const std::vector<std::string>&) {
            film.starts.push_back(film.update);
            return eng::os::ChildProcess::spawn(film.program, film.args);
        };
        source.request_frame = [this](eng::World&, std::uint32_t frame) {
            film.requests.push_back(film.update);
            film.frames.push_back(frame);
            if (!film.deliver) return;
            if (film.black_once.erase(frame))
                trailer::deliver_frame(eng::Screenshot{0, {}, trailer::kFrameWidth, trailer::kFrameHeight,
                                                       std::vector<std::uint8_t>(trailer::kFrameBytes, 0)},
                                       frame);
            else
                trailer::deliver_frame(eng::Screenshot{}, frame);
        };
        insert_resource(std::move(source));
        add_systems(eng::Update, eng::systems<trailer::direct_trailer>());
        add_systems(eng::Last, eng::systems<trailer::sync_time_scale>());
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ++film.update;
            update();
        }
    }
    // Steps until the director is done or `limit` updates have passed.
    void run_to_end(int limit) {
        while (!director().done && film.update < limit) step();
    }
    const Director& director() { return *world().resource<Director>(); }
};

TEST(TrailerDirector, WarmsUpFilmsEveryFrameAndFinishesTheShot) {
    for (const auto& [shot, warmup, frames] : {std::tuple{4, 45, 78}, std::tuple{17, 80, 195}}) {
        eng::LogCapture log;
        DirectorApp app({static_cast<std::uint8_t>(shot)});
        app.run_to_end(1000);
        const std::string name{trailer::shot_name(static_cast<std::uint8_t>(shot))};
        ASSERT_EQ(app.film.starts, std::vector<int>{warmup + 1}) << name << ": W warm-up frames, the first of them the set-up";
        ASSERT_EQ(app.film.requests.size(), static_cast<std::size_t>(frames)) << name;
        EXPECT_EQ(app.film.requests.front(), warmup + 1);
        EXPECT_EQ(app.film.requests.back(), warmup + frames);
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, fmt::format("[trailer] {} ({:.1f} s): set up", name,
                                                                  trailer::shot_table()[shot].seconds)));
        EXPECT_TRUE(log.contains(eng::LogLevel::Info,
                                 fmt::format("[trailer] {}: {} frames filmed ({} came back)", name, frames, frames)));
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] all shots filmed"));
        EXPECT_EQ(app.film.update, warmup + frames + 2) << "finished at once with every capture back, exit next frame";
        EXPECT_EQ(app.director().drain_wait, 0u);
        EXPECT_EQ(app.director().frame, trailer::kNotStarted);
        EXPECT_FALSE(trailer::encoder_running());
        ASSERT_TRUE(app.exit_requested());
        EXPECT_TRUE(app.exit_requested()->is_success());
    }
}

TEST(TrailerDirector, AShotStartsWithTheTitleClosed) {
    DirectorApp app({4});
    menu::MenuState title;
    title.screen = menu::MenuState::Title;
    title.from_title = true;
    app.insert_resource(std::move(title));
    app.step();
    const auto& menu = *app.world().resource<menu::MenuState>();
    EXPECT_EQ(menu.screen, menu::MenuState::Closed) << "an open page would hold the clock";
    EXPECT_FALSE(menu.from_title);
    EXPECT_TRUE(menu.rebuild);
}

TEST(TrailerDirector, OnlyTheLastTwelveWarmUpFramesAreDrawn) {
    DirectorApp app({4});
    app.insert_resource(eng::RenderOptions{});
    std::vector<bool> drawn;
    while (!app.director().done && app.film.update < 200) {
        app.step();
        drawn.push_back(app.world().resource<eng::RenderOptions>()->draws);
    }
    // Update 1 sets the shot up at frame -45; update 46 films frame 0.
    ASSERT_GE(drawn.size(), 46u + 78u);
    for (std::size_t i = 0; i < 33; ++i) EXPECT_FALSE(drawn[i]) << "update " << i + 1;
    for (std::size_t i = 33; i < drawn.size(); ++i) EXPECT_TRUE(drawn[i]) << "update " << i + 1;
}

TEST(TrailerDirector, NoShotsExitsWithoutFfmpeg) {
    eng::LogCapture log;
    DirectorApp app({});
    app.step();
    EXPECT_TRUE(app.director().done);
    EXPECT_TRUE(app.film.starts.empty());
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] all shots filmed"));
    ASSERT_TRUE(app.exit_requested());
    EXPECT_TRUE(app.exit_requested()->is_success());
    app.step(3);
    EXPECT_EQ(log.records().size(), 1u) << "done is done";
}

TEST(TrailerDirector, WaitsAtMost240FramesForCapturesThenCountsLateOnesUnwritten) {
    eng::LogCapture log;
    DirectorApp app({4});
    app.film.deliver = false;
    app.step(45 + 78);
    EXPECT_EQ(app.director().filmed, 78u);
    app.step(240);
    EXPECT_EQ(app.director().drain_wait, 240u);
    EXPECT_TRUE(trailer::encoder_running()) << "still waiting";
    app.step();
    EXPECT_FALSE(trailer::encoder_running());
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] launch: 78 frames filmed (0 came back)"));
    EXPECT_EQ(app.director().current, 1u);
    // A capture that comes back after its shot finds no pipe: counted, not written.
    trailer::deliver_frame(eng::Screenshot{0, {}, trailer::kFrameWidth, trailer::kFrameHeight,
                                           std::vector<std::uint8_t>(trailer::kFrameBytes, 7)});
    EXPECT_EQ(trailer::FRAMES_BACK.load(), 1u);
}

TEST(TrailerDirector, FailuresEndTheRunWithCodeOne) {
    {
        // ffmpeg that cannot start: the error line, done, code 1, no capture.
        eng::LogCapture log;
        DirectorApp app({4});
        app.film.program = "quillmoor-no-such-encoder";
        app.run_to_end(200);
        EXPECT_TRUE(log.contains(eng::LogLevel::Error, "[trailer] can't start ffmpeg: "));
        EXPECT_TRUE(app.film.requests.empty());
        ASSERT_TRUE(app.exit_requested());
        EXPECT_EQ(app.exit_requested()->code, 1);
    }
    {
        // ffmpeg that ends with an error: the frames line stays, the error follows, code 1.
        eng::LogCapture log;
        DirectorApp app({4});
        app.film.program = "false";
        app.film.args.clear();
        app.run_to_end(400);
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] launch: 78 frames filmed (78 came back)"));
        EXPECT_TRUE(log.contains(eng::LogLevel::Error, "[trailer] launch: ffmpeg ended with code 1"));
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] all shots filmed"));
        ASSERT_TRUE(app.exit_requested());
        EXPECT_EQ(app.exit_requested()->code, 1);
    }
}

TEST(TrailerDirector, FfmpegAbsentFromThePathIsAnErrorAndCodeOne) {
    const char* old = std::getenv("PATH");
    const std::string kept = old ? old : "";
    const std::filesystem::path empty = test::scratch_dir() / "empty_path";
    std::filesystem::create_directories(empty);
    setenv("PATH", empty.c_str(), 1);
    eng::LogCapture log;
    DirectorApp app({0});
    app.insert_resource(trailer::real_capture_source());
    app.run_to_end(200);
    setenv("PATH", kept.c_str(), 1);
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "[trailer] can't start ffmpeg: "));
    EXPECT_EQ(app.film.update, 81) << "found out at frame 0 of the first shot";
    ASSERT_TRUE(app.exit_requested());
    EXPECT_EQ(app.exit_requested()->code, 1);
}

// The encoder is dd writing the frames it is fed to `out`, afresh.
void encode_into(eng::World& world, const std::filesystem::path& out) {
    std::filesystem::remove(out);
    trailer::CaptureSource source;
    source.start_encoder = [out](const std::vector<std::string>&) {
        return eng::os::ChildProcess::spawn("dd", {"of=" + out.string(), "status=none"});
    };
    world.insert_resource(std::move(source));
}

TEST(TrailerCapture, OnlyWholeFramesReachFfmpegAndAWrongSizeIsToldOnce) {
    const std::filesystem::path out = test::scratch_dir() / "trailer_pipe.raw";
    eng::LogCapture log;
    Director d;
    eng::World world;
    encode_into(world, out);
    d.filmed = 4;
    trailer::FRAMES_BACK = 0;
    ASSERT_TRUE(trailer::start_encoder(world, d, 4));
    const eng::Screenshot whole{0, {}, trailer::kFrameWidth, trailer::kFrameHeight,
                                std::vector<std::uint8_t>(trailer::kFrameBytes, 200)};
    const eng::Screenshot small{0, {}, 1600, 900, std::vector<std::uint8_t>(1600u * 900u * 4u, 9)};
    trailer::deliver_frame(whole);
    trailer::deliver_frame(small);
    trailer::deliver_frame(small);
    trailer::deliver_frame(eng::Screenshot{});
    ASSERT_TRUE(trailer::finish_encoder(d, "launch"));
    EXPECT_EQ(std::filesystem::file_size(out), trailer::kFrameBytes) << "one whole frame, nothing else";
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] launch: 4 frames filmed (4 came back)"));
    std::size_t told = 0;
    for (const eng::LogRecord& r : log.records()) told += r.text.find("1600x900") != std::string::npos;
    EXPECT_EQ(told, 1u);
    EXPECT_FALSE(d.failed);
    std::filesystem::remove(out);
}

// A picture of `w` x `h` lit grey but for black columns from `black_from` on.
std::vector<std::uint8_t> picture(std::uint32_t w, std::uint32_t h, std::uint32_t black_from) {
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t c = 0; c < 3; ++c) rgba[(std::size_t{y} * w + x) * 4 + c] = x < black_from ? 90 : 0;
    return rgba;
}

// The same picture, its columns the other way round.
std::vector<std::uint8_t> mirrored(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> out(rgba.size());
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            std::memcpy(&out[(std::size_t{y} * w + x) * 4], &rgba[(std::size_t{y} * w + (w - 1 - x)) * 4], 4);
    return out;
}

TEST(TrailerCapture, AFrameBlackAllOverOrInABandAtAnEdgeIsNotWhole) {
    constexpr std::uint32_t w = 128, h = 64;
    const std::vector<std::uint8_t> lit = picture(w, h, w), black = picture(w, h, 0);
    const std::vector<std::uint8_t> strip = picture(w, h, 20), narrow = picture(w, h, w - 6);
    const std::vector<std::uint8_t> right_strip = mirrored(strip, w, h), left_narrow = mirrored(picture(w, h, w - 4), w, h);
    const std::vector<std::uint8_t> none;
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>& now;
        const std::vector<std::uint8_t>& before;
        bool whole;
    };
    const Case cases[] = {
        {"a picture", lit, lit, true},
        {"a shot's first frame, lit", lit, none, true},
        {"black after a picture", black, lit, false},
        {"black as a shot's first frame", black, none, false},
        {"black after black: a dark scene", black, black, true},
        {"lit but for a strip at the left, after a picture", strip, lit, false},
        {"the same strip after the same strip", strip, strip, true},
        {"the strip as a shot's first frame", strip, none, true},
        {"a black edge narrower than a sixteenth", narrow, lit, true},
        {"a picture after the strip", lit, strip, true},
        {"lit but for a strip at the right, after a picture", right_strip, lit, false},
        {"the right strip after itself", right_strip, right_strip, true},
        {"a black edge at the left narrower than a sixteenth", left_narrow, lit, true},
        {"the left strip after the right one", strip, right_strip, false},
    };
    for (const Case& c : cases) EXPECT_EQ(trailer::frame_is_whole(c.now, c.before, w, h), c.whole) << c.what;
    EXPECT_FALSE(trailer::frame_is_whole(std::span(lit).first(100), none, w, h)) << "short";
    EXPECT_FALSE(trailer::frame_is_whole(lit, none, 0, 0));
    std::vector<std::uint8_t> speck = black;
    for (std::size_t i = 0; i < 3; ++i) speck[i] = 255;
    EXPECT_FALSE(trailer::frame_is_whole(speck, lit, w, h)) << "one lit pixel is still black";
}

TEST(TrailerCapture, ABlackFrameIsRefusedFilmedAgainAndOnlyThenWritten) {
    const std::filesystem::path out = test::scratch_dir() / "trailer_retake.raw";
    eng::LogCapture log;
    Director d;
    eng::World world;
    encode_into(world, out);
    trailer::FRAMES_BACK = 0;
    ASSERT_TRUE(trailer::start_encoder(world, d, 4));
    const auto frame = [](std::uint32_t black_from, std::uint8_t mark) {
        std::vector<std::uint8_t> rgba = picture(trailer::kFrameWidth, trailer::kFrameHeight, black_from);
        rgba[3] = mark;  // tells the written frames apart
        return eng::Screenshot{0, {}, trailer::kFrameWidth, trailer::kFrameHeight, std::move(rgba)};
    };
    const eng::Screenshot black = frame(0, 0);
    trailer::deliver_frame(frame(trailer::kFrameWidth, 0), 0u);
    EXPECT_EQ(trailer::take_retake(), std::nullopt);
    trailer::deliver_frame(frame(300, 1), 1u);  // lit but for a strip at the left
    trailer::deliver_frame(frame(trailer::kFrameWidth, 2), 2u);  // asked for before frame 1 was refused
    EXPECT_EQ(trailer::take_retake(), std::optional<std::uint32_t>(1u));
    EXPECT_EQ(trailer::take_retake(), std::nullopt) << "asked once";
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "[trailer] frame 1 came back black: filming it again"));
    trailer::deliver_frame(frame(trailer::kFrameWidth, 11), 1u);
    trailer::deliver_frame(frame(trailer::kFrameWidth, 12), 2u);
    // Refused as often as it is retaken, then written as it came, with an error.
    for (std::uint32_t take = 0; take <= trailer::kMaxRetakes; ++take) trailer::deliver_frame(black, 3u);
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "[trailer] frame 3 came back black 4 times: written as it came"));
    d.filmed = 4;
    d.retaken = 2 + trailer::kMaxRetakes;
    ASSERT_TRUE(trailer::finish_encoder(d, "launch"));
    EXPECT_EQ(trailer::FRAMES_BACK.load(), 9u) << "every capture counted, written or not";
    ASSERT_EQ(std::filesystem::file_size(out), 4 * trailer::kFrameBytes);
    std::ifstream in(out, std::ios::binary);
    std::vector<int> marks;
    for (std::size_t i = 0; i < 4; ++i) {
        in.seekg(std::streamoff(i * trailer::kFrameBytes + 3));
        marks.push_back(in.get());
    }
    EXPECT_EQ(marks, (std::vector<int>{0, 11, 12, 0})) << "the retakes in their frames' places, the stale one dropped";
    EXPECT_FALSE(d.failed);
    std::filesystem::remove(out);
}

TEST(TrailerDirector, ARefusedFrameIsFilmedAgainBeforeTheShotGoesOn) {
    eng::LogCapture log;
    DirectorApp app({4});
    app.film.black_once = {10, 77};
    app.run_to_end(1000);
    std::vector<std::uint32_t> want;
    for (std::uint32_t f = 0; f < 78; ++f) {
        want.push_back(f);
        if (f == 10 || f == 77) want.push_back(f);
    }
    EXPECT_EQ(app.film.frames, want) << "the last frame too, though filming had ended";
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "[trailer] frame 10 came back black: filming it again"));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] launch: 78 frames filmed (80 came back)"));
    EXPECT_EQ(app.film.starts.size(), 1u) << "one ffmpeg for the shot, retakes and all";
    ASSERT_TRUE(app.exit_requested());
    EXPECT_TRUE(app.exit_requested()->is_success());
}

TEST(TrailerDirector, StartingAShotHidesGatesPutsOutFiresAndResetsTraffic) {
    DirectorApp app({4});
    eng::World& w = app.world();
    app.init_resource<npc::NpcDirector>();
    w.resource_mut<npc::NpcDirector>()->traffic_target = 0;
    const std::pair<const char*, bool> names[] = {{"Checkpoint", true},   {"Checkpoint 2", false},
                                                  {"Start gate", true},   {"Start gate (harbour)", true},
                                                  {"Start gat", false},   {"start gate", false}};
    std::vector<eng::Entity> named;
    for (const auto& [name, _] : names) named.push_back(w.spawn(eng::Name{name}, eng::Visibility{}));
    const eng::Entity fire = w.spawn(fires::Burning{});
    const eng::Entity beam = w.spawn(tasks::Beam{}, eng::Visibility{});
    app.step();
    for (std::size_t i = 0; i < named.size(); ++i)
        EXPECT_EQ(w.get<eng::Visibility>(named[i])->mode == eng::Visibility::Hidden, names[i].second) << names[i].first;
    EXPECT_EQ(w.get<fires::Burning>(fire)->intensity, 0.0f);
    EXPECT_EQ(w.get<eng::Visibility>(beam)->mode, eng::Visibility::Hidden);
    EXPECT_EQ(w.resource<npc::NpcDirector>()->traffic_target, 20u);
}

TEST(TrailerDirector, ATimeScaleReachesTheClockFromTheNextFrame) {
    DirectorApp app({4});
    std::vector<double> deltas;
    app.add_systems(eng::Update, eng::system("slow_motion", [&](eng::ResMut<Director> d, eng::Res<eng::Time> t) {
                        deltas.push_back(t->delta_secs_f64());
                        if (deltas.size() == 2) d->time_scale = 0.36f;
                    }).after<trailer::direct_trailer>());
    app.step(4);
    ASSERT_EQ(deltas.size(), 4u);
    EXPECT_NEAR(deltas[1], 1.0 / 30.0, 1e-6);
    EXPECT_NEAR(deltas[2], 0.012, 1e-6);
    app.world().resource_mut<Director>()->time_scale = 0.36005f;
    app.step();
    EXPECT_DOUBLE_EQ(app.world().resource<eng::VirtualTime>()->relative_speed, 0.36f) << "a tiny difference leaves the clock";
}

// ---- the shared operations ----

TEST(TrailerOperations, DepthOfFieldOnEveryGameCamera) {
    eng::World w;
    const eng::Entity a = w.spawn(common::MainCamera{});
    const eng::Entity b = w.spawn(common::MainCamera{});
    const eng::Entity other = w.spawn(eng::Name{"bystander"});
    trailer::set_depth_of_field(w, {true, 0.1f, 2.8f});
    for (const eng::Entity e : {a, b}) {
        const auto* dof = w.get<eng::DepthOfField>(e);
        ASSERT_TRUE(dof);
        EXPECT_FLOAT_EQ(dof->focal_distance, 0.3f);
        EXPECT_FLOAT_EQ(dof->aperture_f_stops, 2.8f);
        EXPECT_FLOAT_EQ(dof->sensor_height, 0.05f);
        EXPECT_EQ(dof->mode, eng::DepthOfFieldMode::Bokeh);
        EXPECT_TRUE(std::isinf(dof->max_depth));
    }
    EXPECT_FALSE(w.get<eng::DepthOfField>(other));
    trailer::set_depth_of_field(w, {true, 12.0f, 1.0f});
    EXPECT_FLOAT_EQ(w.get<eng::DepthOfField>(a)->focal_distance, 12.0f);
    trailer::set_depth_of_field(w, {});
    trailer::set_depth_of_field(w, {});
    EXPECT_FALSE(w.get<eng::DepthOfField>(a));
    EXPECT_FALSE(w.get<eng::DepthOfField>(b));
}

TEST(TrailerOperations, AShotStopsTheClockAndSetsItsFog) {
    eng::World w;
    w.insert_resource(sky::TimeOfDay{});
    w.insert_resource(sky::Weather{0.8f, 1.0f, 0.5f, 0.5f});
    for (const auto& [shot, time, fog] : {std::tuple{0, 0.23f, 0.10f}, std::tuple{15, 0.90f, 0.0f}}) {
        trailer::apply_shot_environment(w, trailer::shot_table()[shot]);
        EXPECT_EQ(w.resource<sky::TimeOfDay>()->time, time);
        EXPECT_EQ(w.resource<sky::TimeOfDay>()->speed, 0.0f);
        const sky::Weather& weather = *w.resource<sky::Weather>();
        EXPECT_EQ(weather.rain, 0.0f);
        EXPECT_EQ(weather.rain_target, 0.0f);
        EXPECT_EQ(weather.fog, fog);
        EXPECT_EQ(weather.fog_target, fog);
    }
}

TEST(TrailerOperations, ThePlayerStepsOutBesideTheCar) {
    eng::World w;
    test::TestCharacterAssets assets;
    w.insert_resource(assets.set);
    w.init_resource<camera::CamRig>();
    const eng::Entity car = w.spawn(eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {100.0f, 4.0f, -20.0f})});
    w.insert_resource(player::PlayerState{});
    w.resource_mut<player::PlayerState>()->vehicle = car;
    trailer::reset_player_on_foot(w);
    const player::PlayerState& state = *w.resource<player::PlayerState>();
    EXPECT_FALSE(state.vehicle);
    ASSERT_TRUE(state.body);
    ASSERT_TRUE(w.alive(*state.body)) << "the body exists when the call returns";
    const eng::Transform* t = w.get<eng::Transform>(*state.body);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->translation, glm::vec3(103.0f, 5.5f, -20.0f));
    EXPECT_NEAR(glm::angle(t->rotation), 0.0f, 1e-6f) << "facing yaw 0";

    // With nothing controlled left, the fallback spot.
    w.despawn(*state.body);
    trailer::reset_player_on_foot(w);
    EXPECT_EQ(w.get<eng::Transform>(*w.resource<player::PlayerState>()->body)->translation, glm::vec3(3.0f, 1.5f, 0.0f));
}

// ---- the world preparation ----

TEST(TrailerPreparation, CamerasSettingsRadioHudHappeningsAndEvents) {
    eng::World w;
    const eng::Entity a = w.spawn(common::MainCamera{}, eng::Msaa{4});
    const eng::Entity b = w.spawn(common::MainCamera{});
    settings::Settings s;
    s.graphics = 3;  // GORGEOUS
    w.insert_resource(s);
    w.insert_resource(audio::AudioSettings{});
    w.insert_resource(hud::HudState{});
    w.insert_resource(happenings::Happenings{});
    w.insert_resource(economy::Stats{});
    events::EventDirector director;
    director.sun_timer = 12.0f;  // a recalled sun mid-way: held too, not ended
    w.insert_resource(director);
    w.insert_resource(events::MysterySchedule{});
    trailer::prepare_trailer_world(w);
    for (const eng::Entity e : {a, b}) {
        EXPECT_EQ(w.get<eng::Msaa>(e)->samples, 1);
        EXPECT_TRUE(w.get<eng::TemporalAntiAliasing>(e)->reset);
        EXPECT_EQ(w.get<eng::ScreenSpaceAmbientOcclusion>(e)->quality, eng::SsaoQuality::High);
        EXPECT_EQ(w.get<eng::MotionBlur>(e)->samples, 4u);
        EXPECT_FLOAT_EQ(w.get<eng::MotionBlur>(e)->shutter_angle, 0.5f);
        EXPECT_FLOAT_EQ(w.get<eng::Bloom>(e)->intensity, 0.16f);
        EXPECT_EQ(w.get<eng::Bloom>(e)->threshold, 0.0f);
    }
    const settings::Settings& now = *w.resource<settings::Settings>();
    EXPECT_EQ(now.graphics, 2) << "GORGEOUS films at PRETTY";
    EXPECT_TRUE(now.reduced_motion);
    EXPECT_FALSE(now.guide_arrow);
    EXPECT_FALSE(w.resource<audio::AudioSettings>()->radio_on);
    EXPECT_FLOAT_EQ(w.resource<audio::AudioSettings>()->master_volume, audio::AudioSettings{}.master_volume);
    EXPECT_TRUE(w.resource<hud::HudState>()->hidden);
    EXPECT_EQ(w.resource<happenings::Happenings>()->wait, 1e9f);
    EXPECT_EQ(w.resource<economy::Stats>()->features[1], 0xFFFFFFFFu);
    const events::EventDirector& held = *w.resource<events::EventDirector>();
    for (const float timer : {held.countdown, held.gravity_timer, held.sun_timer, held.tint_timer, held.rain_timer,
                              held.fog_timer})
        EXPECT_EQ(timer, 1e9f);
    EXPECT_EQ(w.resource<events::MysterySchedule>()->countdown, 1e9f);
}

// ---- the staging helpers ----

TEST(TrailerStaging, TheSunSweepsHalfACircleByDayAndTheOtherByNight) {
    const auto expect_dir = [](float t, glm::vec2 want) {
        const glm::vec2 got = trailer::sun_direction(t);
        EXPECT_NEAR(got.x, want.x, 1e-5f) << t;
        EXPECT_NEAR(got.y, want.y, 1e-5f) << t;
    };
    const glm::vec2 east = glm::normalize(glm::vec2(0.9f, 0.42f));
    expect_dir(0.2f, east);                                   // the day formula, a = 0
    expect_dir(0.8f, glm::vec2(-east.x, east.y));             // the night formula with c = -0.8, a = pi
    expect_dir(0.5f, glm::vec2(0.0f, 1.0f));                  // noon: only the fixed tilt is flat
    expect_dir(0.0f, glm::vec2(0.0f, 1.0f));                  // midnight: a = 3 pi / 2, the sun straight below
    EXPECT_NEAR(glm::length(trailer::sun_direction(0.77f)), 1.0f, 1e-5f);
}

TEST(TrailerStaging, ASightLineToItselfIsClearWithoutARay) {
    eng::World w;  // no physics at all: a ray would not even be possible
    EXPECT_TRUE(trailer::line_of_sight_clear(w, glm::vec3(1, 2, 3), glm::vec3(1, 2, 3), 0.5f));
    w.insert_resource(eng::PhysicsWorld{});
    EXPECT_TRUE(trailer::line_of_sight_clear(w, glm::vec3(0, 2, 0), glm::vec3(0, 2, -30), 1.0f)) << "nothing in the way";
}

constexpr float kShotGround = 10.0f;

worldgen::Road straight_road(float x, float length, float rise = 0.0f, float above = 0.0f) {
    std::vector<glm::vec3> pts;
    for (float s = 0.0f; s <= length + 0.01f; s += 10.0f)
        pts.push_back({x, kShotGround + above + rise * s / length, -1000.0f + s});
    return test::road(pts);
}

worldgen::IslandLayout stretch_layout() {
    worldgen::IslandLayout l = test::flat_layout(300, 400, kShotGround);
    l.island_road_count = 1000;  // the island's own roads: no bridge test unless a test says so
    return l;
}

trailer::StretchCounts counts_of(const worldgen::IslandLayout& l, float length, bool bridges = false,
                                 std::optional<trailer::RoadSpot>* best = nullptr) {
    trailer::StretchCounts c;
    const auto spot = trailer::find_road_stretch(l, {}, length, 20.0f, bridges, trailer::island_road,
                                                 trailer::height_score, &c);
    if (best) *best = spot;
    return c;
}

TEST(TrailerStaging, RoadStretchCountersFollowTheRoadsShape) {
    using C = trailer::StretchCounts;
    const auto same = [](C a, C b) { return a.roads == b.roads && a.straight == b.straight && a.level == b.level && a.clear == b.clear; };
    {
        worldgen::IslandLayout l = stretch_layout();
        l.roads.push_back(straight_road(-1000.0f, 400.0f));
        eng::LogCapture log;
        std::optional<trailer::RoadSpot> best;
        EXPECT_TRUE(same(counts_of(l, 100.0f, false, &best), C{1, 10, 10, 10}));
        ASSERT_TRUE(best);
        EXPECT_EQ(best->road, 0u);
        EXPECT_EQ(best->s, 30.0f) << "equal scores keep the first";
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] stretches of 100 m: 1 roads, 10 straight, 10 level, 10 clear"));
    }
    {
        worldgen::IslandLayout l = stretch_layout();
        std::vector<glm::vec3> arc;
        for (int i = 0; i <= 40; ++i) {
            const float a = 1.5707964f * static_cast<float>(i) / 40.0f;
            arc.push_back({-1000.0f + 150.0f * std::cos(a), kShotGround, -1000.0f + 150.0f * std::sin(a)});
        }
        l.roads.push_back(test::road(arc));
        const C c = counts_of(l, 100.0f);
        EXPECT_EQ(c.roads, 1u);
        EXPECT_EQ(c.straight, 0u) << "a curve is not straight";
    }
    {
        worldgen::IslandLayout l = stretch_layout();
        l.roads.push_back(straight_road(-1000.0f, 400.0f, 40.0f));
        EXPECT_TRUE(same(counts_of(l, 100.0f), C{1, 10, 0, 0})) << "a hill is straight but not level";
    }
    {
        worldgen::IslandLayout l = stretch_layout();
        l.roads.push_back(straight_road(-1000.0f, 400.0f));
        worldgen::Town town;
        town.centre = {-1000.0f, -650.0f};
        town.radius = 50.0f;
        l.towns.push_back(town);
        const C c = counts_of(l, 100.0f);
        EXPECT_EQ(c.level, 10u);
        EXPECT_LT(c.clear, 10u) << "a town keeps its radius and the margin clear";
        EXPECT_GT(c.clear, 0u);
    }
    {
        worldgen::IslandLayout l = stretch_layout();
        l.roads.push_back(straight_road(-1000.0f, 400.0f));
        l.tunnels.push_back({{-1000.0f, kShotGround, -1000.0f}, {-1000.0f, kShotGround, -800.0f}, 5.0f, 6.0f});
        const C c = counts_of(l, 100.0f);
        EXPECT_EQ(c.level, 10u);
        EXPECT_LT(c.clear, 10u) << "no stretch runs through a tunnel";
        EXPECT_GT(c.clear, 0u);
    }
    {
        worldgen::IslandLayout l = stretch_layout();
        l.island_road_count = 0;
        l.roads.push_back(straight_road(-1000.0f, 400.0f, 0.0f, 6.0f));  // a viaduct over the flat ground
        EXPECT_EQ(counts_of(l, 100.0f).clear, 0u) << "bridges refused";
        EXPECT_EQ(counts_of(l, 100.0f, true).clear, 10u) << "bridges allowed";
    }
    {
        worldgen::IslandLayout l = stretch_layout();
        l.roads.push_back(straight_road(-1000.0f, 160.0f));  // exactly 60 + L
        std::optional<trailer::RoadSpot> best;
        EXPECT_TRUE(same(counts_of(l, 100.0f, false, &best), C{1, 0, 0, 0}));
        EXPECT_FALSE(best);
    }
}

TEST(TrailerStaging, StretchesRankByScoreAndKeepClearOfStunts) {
    worldgen::IslandLayout l = stretch_layout();
    l.roads.push_back(straight_road(-1000.0f, 400.0f));
    l.roads.push_back(straight_road(-900.0f, 400.0f));
    const auto tie = trailer::find_road_stretch(l, {}, 100.0f, 20.0f, false, trailer::island_road, trailer::height_score);
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->road, 0u) << "ties go to the first road";
    const auto near = trailer::find_road_stretch(l, {}, 100.0f, 20.0f, false, trailer::island_road,
                                                 trailer::closeness_score({-900.0f, -700.0f}));
    ASSERT_TRUE(near);
    EXPECT_EQ(near->road, 1u);
    EXPECT_EQ(near->s, 255.0f) << "the stretch starting nearest the point";
    const std::vector<glm::vec3> ramps{{-1000.0f, kShotGround, -1000.0f + 200.0f}, {-900.0f, kShotGround, -1000.0f + 200.0f}};
    trailer::StretchCounts c;
    (void)trailer::find_road_stretch(l, ramps, 100.0f, 20.0f, false, trailer::island_road, trailer::height_score, &c);
    EXPECT_LT(c.clear, 20u);
    EXPECT_TRUE(trailer::road_near_point({-1000.0f, -800.0f})(l.roads[0]));
    EXPECT_FALSE(trailer::road_near_point({2000.0f, -800.0f})(l.roads[0]));
}

TEST(TrailerStaging, RoadFiltersAndTheSeaView) {
    worldgen::Road loop = test::road({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 0}});
    EXPECT_TRUE(trailer::closed_loop(loop));
    EXPECT_FALSE(trailer::island_road(loop));
    worldgen::Road wide = test::road({{0, 0, 0}, {100, 0, 0}}, 7.0f);
    EXPECT_TRUE(trailer::wide_road(wide));
    EXPECT_FALSE(trailer::island_road(wide));
    EXPECT_FALSE(trailer::island_road(test::road({{1100, 0, 0}, {1200, 0, 0}})) ) << "beside the island";
    EXPECT_FALSE(trailer::island_road(test::road({{0, 0, 0}, {100, 0, 0}}, 4.0f, true))) << "a street";

    // Sea on one side only: six samples of twelve.
    worldgen::IslandLayout coast = test::grid_layout(400, 400, [](std::size_t col, std::size_t) {
        return col < 100 ? -5.0f : 5.0f;
    });
    const float x = test::cell_position(100, 0).x + 1.0f;
    EXPECT_EQ(trailer::sea_view_score(coast, {x, 5.0f, -700.0f}, {0.0f, 0.0f, 1.0f}), 6.0f);
}

TEST(TrailerStaging, TownStreetsNearTheLargestTownOfItsKind) {
    worldgen::IslandLayout l = stretch_layout();
    worldgen::Road street = straight_road(-1000.0f, 400.0f);
    street.has_pavement = 1;
    l.roads.push_back(street);
    EXPECT_FALSE(trailer::find_town_street(l, 3, 40.0f)) << "no Dutch town: none, streets or not";
    worldgen::Town small, big;
    small.culture = big.culture = 3;
    small.centre = {-1000.0f, -950.0f};
    small.radius = 100.0f;
    big.centre = {-1000.0f, -700.0f};
    big.radius = 120.0f;
    l.towns = {small, big};
    const auto spot = trailer::find_town_street(l, 3, 40.0f);
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->road, 0u);
    EXPECT_EQ(spot->s, 275.0f) << "its middle right at the big town's centre";
    EXPECT_FALSE(trailer::find_town_street(l, 4, 40.0f));
}

}  // namespace

namespace {

TEST(TrailerMode, OffInTheGameAndALateSwitchIsRefused) {
    EXPECT_FALSE(trailer::trailer_mode());
    eng::LogCapture log;
    EXPECT_FALSE(trailer::switch_on_trailer_mode());
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "[trailer] trailer mode was already settled as off"));
    EXPECT_FALSE(trailer::trailer_mode());

    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.add_plugins(trailer::TrailerPlugin{});
    app.frames(3);
    EXPECT_FALSE(app.world().has_resource<Director>()) << "with the mode off the plugin registers nothing";
    EXPECT_FALSE(app.world().has_resource<trailer::CaptureSource>());
    EXPECT_TRUE(log.records().size() == 1u) << "and says nothing";
}

}  // namespace
