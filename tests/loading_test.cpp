#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <semaphore>
#include <thread>

#include "audio/audio.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "entry/entry.h"
#include "loading/loading.h"
#include "pad/pad.h"
#include "props/props.h"
#include "save/save.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/saves.h"
#include "terrain/terrain.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/worldgen.h"

namespace {

using namespace std::chrono_literals;

// The loading plugin alone, in Loading, with the default seed, the resources a save fills
// and a saves folder of its own.
struct LoadingApp : test::HeadlessApp {
    test::TempSaves saves;

    LoadingApp() {
        in_state(common::AppState::Loading);
        with_shared_messages();
        insert_resource(common::DefaultWorldSeed{1337});
        init_resource<terrain::TerrainEdits>();
        init_resource<economy::Stats>();
        init_resource<sky::TimeOfDay>();
        add_plugins(loading::LoadingPlugin{});
        collect<common::Notify>();
    }
    template <typename Marker>
    std::size_t count() {
        return world().query<eng::Entity, eng::With<Marker>>().count();
    }
};

}  // namespace

TEST(Loading, TipsFollowTheGameClock) {
    for (auto [secs, tip] : {std::pair{0.0, 0u}, {0.6, 0u}, {0.7, 1u}, {12.4, 19u}, {12.5, 0u}, {-3.0, 0u}})
        EXPECT_EQ(loading::tip_index(secs), tip) << secs;
}

TEST(Loading, TheDriverBuildsTheWorldInTheFourthFrameThenPlayBegins) {
    eng::LogCapture cap;
    LoadingApp app;
    eng::World& w = app.world();
    auto lines = [&](std::string_view start) {
        int n = 0;
        for (const auto& r : cap.records()) n += r.text.rfind(start, 0) == 0;
        return n;
    };
    auto generated = [&] { return lines("World generated in "); };
    for (int frame = 0; frame < 3; ++frame) app.update();
    EXPECT_EQ(generated(), 0);
    EXPECT_FALSE(w.has_resource<worldgen::IslandLayout>());
    EXPECT_EQ(app.count<loading::TipText>(), 1u);

    app.update();  // the fourth frame
    EXPECT_EQ(generated(), 1);
    ASSERT_TRUE(w.has_resource<worldgen::IslandLayout>());
    ASSERT_TRUE(w.has_resource<worldgen::IslandOnly>());
    EXPECT_EQ(w.resource<loading::PristineGroundKinds>()->kinds, w.resource<worldgen::IslandLayout>()->ground_kinds);
    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "towns, "));

    EXPECT_EQ(lines("[memory] resident "), 0);

    app.update();
    EXPECT_EQ(w.resource<eng::State<common::AppState>>()->get(), common::AppState::Playing);
    EXPECT_EQ(app.count<loading::LoadingUi>(), 0u);
    EXPECT_EQ(app.count<loading::TipText>(), 0u);
    EXPECT_EQ(lines("[memory] resident "), 1) << "the first frame of play says what memory it keeps";
    for (int frame = 0; frame < 3; ++frame) app.update();
    EXPECT_EQ(generated(), 1);
    EXPECT_EQ(lines("[memory] resident "), 1);
}

TEST(Loading, PlayWaitsForASoundBankStillBeingBuiltAndBeginsOnceItIsIn) {
    std::latch release(1);
    LoadingApp app;
    app.init_resource<audio::SoundAssets>();
    app.add_systems(eng::PreUpdate, eng::systems<audio::collect_sfx_bank>());
    app.insert_resource(audio::PendingBank{eng::BackgroundTask<audio::BankParts>("test bank",
                                                                                 [&] {
                                                                                     release.wait();
                                                                                     return audio::BankParts{};
                                                                                 }),
                                           std::chrono::steady_clock::now()});
    const eng::World& w = app.world();
    auto state = [&] { return w.resource<eng::State<common::AppState>>()->get(); };
    for (int frame = 0; frame < 8; ++frame) app.update();
    EXPECT_TRUE(w.has_resource<worldgen::IslandLayout>()) << "the world is built while the bank is";
    EXPECT_EQ(state(), common::AppState::Loading);
    EXPECT_EQ(app.count<loading::LoadingUi>(), 1u);

    release.count_down();
    for (int frame = 0; frame < 1000 && !w.has_resource<audio::SfxBank>(); ++frame) {
        std::this_thread::sleep_for(1ms);
        app.update();
    }
    ASSERT_TRUE(w.has_resource<audio::SfxBank>());
    app.update();
    EXPECT_EQ(state(), common::AppState::Playing);
    EXPECT_EQ(app.count<loading::LoadingUi>(), 0u);
}

// The heap's trim runs beside the frames: the frame that starts one goes on while it is still
// at work, no second one starts until it has returned, and one that came due meanwhile starts
// the frame after.
TEST(Loading, TheHeapTrimRunsBesideTheFramesOneAtATime) {
    std::atomic<int> started{0}, finished{0};
    std::counting_semaphore<2> release(0);
    loading::HeapTrim trim([&] {
        ++started;
        // A frame that waited for the trim would wait this long and see it done.
        (void)release.try_acquire_for(10s);
        ++finished;
    });
    const auto until = [](const std::function<bool()>& ok) {
        for (int i = 0; i < 10000 && !ok(); ++i) std::this_thread::sleep_for(1ms);
        return ok();
    };
    trim.tick(loading::kHeapTrimInterval - 0.5f);
    EXPECT_FALSE(trim.trimming());
    trim.tick(1.0f);
    EXPECT_TRUE(trim.trimming());
    ASSERT_TRUE(until([&] { return started == 1; }));
    EXPECT_EQ(finished, 0) << "the frame that started the trim did not wait for it";

    trim.tick(loading::kHeapTrimInterval * 2.0f);
    EXPECT_TRUE(trim.trimming());
    EXPECT_EQ(started, 1) << "one trim at a time";
    release.release();
    ASSERT_TRUE(until([&] { return !trim.trimming(); }));
    EXPECT_EQ(finished, 1);

    trim.tick(0.0f);
    ASSERT_TRUE(until([&] { return started == 2; })) << "the trim that came due meanwhile";
    EXPECT_EQ(finished, 1);
    release.release();
    ASSERT_TRUE(until([&] { return !trim.trimming(); }));
    trim.tick(loading::kHeapTrimInterval - 0.5f);
    EXPECT_FALSE(trim.trimming());
    EXPECT_EQ(started, 2) << "the next waits its whole interval again";
}

// Keys mashed while the island is made arrive all at once in the frames around the start of
// play; none of them may skip the title, open a page or take a photo.
TEST(Loading, NothingPressedBeforePlayHasShownItsFirstFrameActs) {
    struct Seen {
        std::vector<int> frames;
    };
    test::HeadlessApp app;
    app.in_state(common::AppState::Loading).with_shared_messages().with_key_and_mouse_state();
    app.add_message<eng::KeyboardInput>();
    app.init_resource<Seen>();
    // No seed: the driver stays put and the test moves the state itself.
    app.add_plugins(loading::LoadingPlugin{});
    int frame = 0;
    app.add_systems(eng::Update, eng::system("see_input", [&frame](eng::Res<eng::ButtonInput<eng::KeyCode>> keys,
                                                                   eng::Res<eng::ButtonInput<eng::MouseButton>> buttons,
                                                                   eng::MessageReader<eng::KeyboardInput> typed,
                                                                   eng::ResMut<Seen> seen) {
        const bool any = keys->just_pressed(eng::KeyCode::Space) || keys->pressed(eng::KeyCode::KeyO) ||
                         buttons->just_pressed(eng::MouseButton::Left) || !typed.is_empty();
        for ([[maybe_unused]] const eng::KeyboardInput& k : typed.read()) {
        }
        if (any) seen->frames.push_back(frame);
    }));
    struct Case {
        const char* when;
        bool play_begins;  // the driver asks for play this frame
        bool acts;
    };
    // Events are read at the start of a frame: what a frame reads came in during the one before.
    const Case cases[] = {
        {"while the loading screen is drawn", false, false},
        {"in the frame the island is made", true, false},
        {"in the frame play begins, pressed while the island was made", false, false},
        {"in the next, pressed while the world was spawned behind the loading screen", false, false},
        {"once the first frame of play has been on the screen", false, true},
        {"later in play", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        ++frame;
        app.keys().press(eng::KeyCode::Space);
        app.keys().press(eng::KeyCode::KeyO);
        app.mouse().press(eng::MouseButton::Left);
        eng::KeyboardInput k;
        k.key_code = eng::KeyCode::KeyP;
        app.world().write_message(k);
        app.update();
        if (c.play_begins) app.set_state(common::AppState::Playing);  // as the driver asks, late in the frame
        const std::vector<int>& seen = app.world().resource<Seen>()->frames;
        EXPECT_EQ(!seen.empty() && seen.back() == frame, c.acts);
        app.keys().release(eng::KeyCode::Space);
        app.keys().release(eng::KeyCode::KeyO);
        app.mouse().release(eng::MouseButton::Left);
        app.keys().clear();
        app.mouse().clear();
    }
}

// A gamepad's buttons reach the game as keys through its bridge. One held down through the
// loading screen acts no more than a held key: not while the island is made, not as play
// begins, and not as the title that opens with play turns it into Enter. Let go of and
// pressed again, it acts.
TEST(Loading, AGamepadButtonHeldThroughLoadingActsOnlyWhenPressedAgain) {
    using K = eng::KeyCode;
    struct Seen {
        std::vector<int> frames;
    };
    test::HeadlessApp app;
    app.in_state(common::AppState::Loading).with_shared_messages().with_key_and_mouse_state();
    app.add_message<eng::KeyboardInput>();
    app.init_resource<common::UiFocus>();
    app.init_resource<Seen>();
    // In the game's order: the loading screen's plugin before the bridge's.
    app.add_plugins(loading::LoadingPlugin{}, pad::PadPlugin{});
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::system("open_title", [](eng::ResMut<common::UiFocus> focus) { focus->ui_open = true; }));
    int frame = 0;
    app.add_systems(eng::Update, eng::system("see_pad", [&frame](eng::Res<eng::ButtonInput<K>> keys,
                                                                 eng::ResMut<Seen> seen) {
        for (const K k : {K::Space, K::Enter})
            if (keys->pressed(k) || keys->just_pressed(k)) seen->frames.push_back(frame);
    }));
    eng::Gamepad held;
    held.buttons.press(eng::GamepadButton::South);
    const eng::Entity pad = app.world().spawn(std::move(held));
    const auto step = [&](bool play_begins) {
        ++frame;
        app.keys().clear();  // as the input systems do at the start of a frame
        app.world().get_mut<eng::Gamepad>(pad)->buttons.clear();
        app.update();
        if (play_begins) app.set_state(common::AppState::Playing);
    };
    step(false);  // the loading screen is drawn
    step(true);   // the island is made
    for (int i = 0; i < 4; ++i) step(false);
    ASSERT_TRUE(app.world().resource<common::UiFocus>()->ui_open) << "the title is open";
    EXPECT_EQ(app.world().resource<Seen>()->frames, std::vector<int>{}) << "held through loading";

    app.world().get_mut<eng::Gamepad>(pad)->buttons.release(eng::GamepadButton::South);
    step(false);
    EXPECT_EQ(app.world().resource<Seen>()->frames, std::vector<int>{}) << "let go of";
    app.world().get_mut<eng::Gamepad>(pad)->buttons.press(eng::GamepadButton::South);
    step(false);
    EXPECT_EQ(app.world().resource<Seen>()->frames, std::vector<int>{frame}) << "pressed again";
    EXPECT_TRUE(app.keys().just_pressed(K::Enter));
}

TEST(Loading, KeptCratersAreDugIntoTheSnapshotOnly) {
    LoadingApp app;
    const terrain::Crater crater{{100.0f, 0.0f, -60.0f}, 5.0f, 2.0f};
    app.insert_resource(terrain::TerrainEdits{{crater}, {}, {}, {}});
    for (int frame = 0; frame < 4; ++frame) app.update();
    const eng::World& w = app.world();
    const auto& world = *w.resource<worldgen::IslandLayout>();
    const auto& snapshot = *w.resource<worldgen::IslandOnly>();
    // The world itself gets its craters from the save's apply step, not from the replay.
    EXPECT_NEAR(worldgen::height_at(snapshot, 100.0f, -60.0f), worldgen::height_at(world, 100.0f, -60.0f) - 2.0f,
                1e-3f);
    EXPECT_EQ(w.resource<terrain::TerrainEdits>()->craters.size(), 1u) << "the replay keeps the list as it was";
    EXPECT_TRUE(w.resource<terrain::TerrainEdits>()->dirty.empty());
}

TEST(Loading, ASaveChoosesTheIslandAndIsPouredIntoIt) {
    LoadingApp app;
    app.init_resource<props::TreeEdits>();
    // No generation number: a save from before them keeps the island of generation 1.
    app.saves.write("quillmoor.sav", "QUILLMOOR_SAVE 1\nseed 5\ndifficulty 1\nmoney 321\ncrater 100 0 -60 5 2\n"
                                     "crater 40 0 40 4 1\ncrater -80 0 30 6 3\ncalendar 0\ntrees 1234 2000005\n");
    app.frames(4);
    EXPECT_EQ(app.world().resource<props::TreeEdits>()->pending, (std::vector<std::uint32_t>{1234, 2'000'005}))
        << "the planting takes the felled trees from here";
    const eng::World& w = app.world();
    const auto& world = *w.resource<worldgen::IslandLayout>();
    const auto& snapshot = *w.resource<worldgen::IslandOnly>();
    EXPECT_EQ(world.seed, 5u);
    EXPECT_EQ(world.gen, 1u);
    EXPECT_EQ(w.resource<economy::Stats>()->money, 321);
    ASSERT_TRUE(w.has_resource<save::LoadedSave>());
    EXPECT_FALSE(w.resource<save::LoadedSave>()->welcomed);
    const auto& craters = w.resource<terrain::TerrainEdits>()->craters;
    ASSERT_EQ(craters.size(), 3u);
    // Both grids are dug alike; the pristine kinds are those from before the save.
    for (const terrain::Crater& c : craters)
        EXPECT_NEAR(worldgen::height_at(world, c.centre.x, c.centre.z),
                    worldgen::height_at(snapshot, c.centre.x, c.centre.z), 1e-3f);
    EXPECT_TRUE(w.resource<terrain::TerrainEdits>()->dirty.empty());
    EXPECT_TRUE(app.collected<common::Notify>().empty());
}

TEST(Loading, AnUnreadableSaveIsKeptAsideAndTheIslandIsFresh) {
    LoadingApp app;
    app.saves.write("quillmoor.sav", "QUILLMOOR-SAVE 1\nseed 5\nmoney 999999\n");
    app.frames(4);
    const eng::World& w = app.world();
    EXPECT_EQ(w.resource<worldgen::IslandLayout>()->seed, 1337u);
    EXPECT_EQ(w.resource<worldgen::IslandLayout>()->gen, 2u);
    EXPECT_FALSE(w.has_resource<save::LoadedSave>());
    EXPECT_FALSE(app.saves.exists("quillmoor.sav"));
    const auto& notices = app.collected<common::Notify>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, 2);
    EXPECT_TRUE(notices[0].text.starts_with("Your save could not be read, so this is a fresh island. The old file "
                                            "is kept as quillmoor.sav.unreadable-"))
        << notices[0].text;
}

TEST(Loading, ASaveWithoutASeedGoesOntoTheDefaultIsland) {
    eng::LogCapture log;
    LoadingApp app;
    app.saves.write("quillmoor.sav", "QUILLMOOR_SAVE 1\nseed 0x5\ngen 1\ndifficulty 1\nmoney 42\ncalendar 0\n");
    app.frames(4);
    const eng::World& w = app.world();
    EXPECT_EQ(w.resource<worldgen::IslandLayout>()->seed, 1337u);
    EXPECT_EQ(w.resource<worldgen::IslandLayout>()->gen, 2u);
    EXPECT_EQ(w.resource<economy::Stats>()->money, 42);
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "has no readable seed"));
    EXPECT_TRUE(app.saves.exists("quillmoor.sav")) << "it reads: only its seed is gone";
}

// Every character the loading screen can show has a glyph of its own in the UI font, as
// wide as every other: the font is whole and monospaced for the game's texts.
TEST(Loading, EveryCharacterItShowsHasAGlyphInTheUiFont) {
    LoadingApp app;
    app.add_plugins(eng::ui::UiPlugin{}, ui_kit::FullFontPlugin{});
    app.update();
    eng::World& w = app.world();
    const std::shared_ptr<const eng::ui::Font> font = w.resource<eng::ui::UiFonts>()->default_font;
    ASSERT_TRUE(font);
    std::vector<std::string> texts(std::begin(loading::kLoadingTips), std::end(loading::kLoadingTips));
    eng::QueryState<const eng::ui::Text&> qs;
    eng::Query<const eng::ui::Text&>(w, qs, 0, w.change_tick()).each([&](const eng::ui::Text& t) {
        texts.push_back(t.text);
    });
    ASSERT_EQ(texts.size(), loading::kTipCount + 3);  // the title, the subtitle and the shown tip
    const float advance = font->advance(U'M', 20.0f);
    for (const std::string& text : texts)
        for (char32_t cp : eng::ui::decode_utf8(text)) {
            EXPECT_NE(cp, U'\uFFFD') << "not UTF-8: " << text;
            EXPECT_TRUE(font->has_glyph(cp)) << "U+" << std::hex << std::uint32_t(cp) << " in " << text;
            EXPECT_FLOAT_EQ(font->advance(cp, 20.0f), advance) << "U+" << std::hex << std::uint32_t(cp);
        }
}

namespace {

// One hidden GL context for the program, which the app's own window shares the display with.
eng::NativeWindow* shared_window(std::string& error) {
    static std::string why;
    static eng::NativeWindow* window = eng::open_hidden_gl_window({16, 16}, why).release();
    error = why;
    return window;
}

}  // namespace

// The screen on a real window, read back: the colours it is given in sRGB are the ones
// the display gets, not converted a second time on the way.
TEST(LoadingScreenGl, ShowsItsSrgbColoursOnTheWindow) {
    std::string error;
    ASSERT_TRUE(shared_window(error)) << "no display: run the tests under xvfb-run: " << error;
    eng::App app;
    eng::Window win;
    win.resolution = {800, 450};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    eng::ui::UiPlugin{}, eng::ui::UiRenderPlugin{}, ui_kit::FullFontPlugin{});
    // Without the game's states the driver never starts building a world.
    app.add_plugins(loading::LoadingPlugin{});
    eng::World& w = app.world();
    w.spawn(eng::Camera{}, eng::Transform{});

    std::optional<eng::Screenshot> shot;
    for (int i = 0; i < 10 && !shot; ++i) {
        if (i == 2) w.spawn(eng::ScreenshotRequest::primary_window());
        app.update();
        const auto& msgs = *w.resource<eng::Messages<eng::ScreenshotCaptured>>();
        for (std::uint64_t id = msgs.oldest_id(); id < msgs.end_id(); ++id) shot = msgs.at(id).shot;
    }
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 800u);
    auto px = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (std::size_t(y) * shot->width + x) * 4;
        return glm::ivec3(shot->rgba[i], shot->rgba[i + 1], shot->rgba[i + 2]);
    };
    auto show = [](glm::ivec3 c) { return fmt::format("({}, {}, {})", c.r, c.g, c.b); };
    auto near = [](glm::ivec3 got, glm::ivec3 want) {
        const glm::ivec3 d = glm::abs(got - want);
        return std::max({d.x, d.y, d.z}) <= 2;
    };
    // sRGB (0.05, 0.06, 0.09) in the corners, far from any text.
    for (glm::uvec2 corner : {glm::uvec2(4, 4), glm::uvec2(795, 445)})
        EXPECT_TRUE(near(px(corner.x, corner.y), {13, 15, 23})) << show(px(corner.x, corner.y));
    // The title is the only yellow: the yellowest pixel lies inside one of its strokes and
    // has its full colour, sRGB (1.0, 0.82, 0.2).
    glm::ivec3 yellowest(0);
    std::size_t title_pixels = 0;
    for (std::uint32_t y = 0; y < shot->height; ++y)
        for (std::uint32_t x = 0; x < shot->width; ++x) {
            const glm::ivec3 c = px(x, y);
            if (c.r + c.g - 2 * c.b > yellowest.r + yellowest.g - 2 * yellowest.b) yellowest = c;
            title_pixels += near(c, {255, 209, 51});
        }
    EXPECT_TRUE(near(yellowest, {255, 209, 51})) << show(yellowest);
    EXPECT_GT(title_pixels, 500u) << "the title's strokes are solid";
}
