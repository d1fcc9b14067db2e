// The developer tools: the screenshot plan, F10 free flight and the one-frame Space press.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "camera/camera.h"
#include "debug/tools.h"
#include "engine/log.h"
#include "engine/render.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/scratch.h"

namespace {

using eng::KeyCode;

// Keys that go down (true) or up at the start of the next frame, as the window's events bring them.
struct KeyQueue {
    std::vector<std::pair<KeyCode, bool>> keys;
};

// Frames start as the input plugin starts them: edges cleared, held keys kept, then the
// frame's own key events.
struct DebugApp : test::HeadlessApp {
    explicit DebugApp(common::AppState state = common::AppState::Playing) {
        in_state(state).with_shared_messages().with_key_and_mouse_state();
        init_resource<camera::CamRig>();
        init_resource<KeyQueue>();
        add_systems(eng::First, eng::system("start_input_frame", [](eng::ResMut<eng::ButtonInput<KeyCode>> keys,
                                                                     eng::ResMut<KeyQueue> queue) {
                        keys->clear();
                        for (const auto& [key, down] : queue->keys) {
                            if (down) keys->press(key);
                            else keys->release(key);
                        }
                        queue->keys.clear();
                    }));
        add_plugins(debug::DebugPlugin{});
    }
    void key(KeyCode key, bool down) { world().resource_mut<KeyQueue>()->keys.emplace_back(key, down); }
    camera::CamRig& rig() { return *world().resource_mut<camera::CamRig>(); }
    debug::AutoshotPlan& plan() { return *world().resource_mut<debug::AutoshotPlan>(); }
    std::size_t requests() { return world().query<const eng::ScreenshotRequest&>().count(); }
    void press_for_one_frame(KeyCode key) {
        this->key(key, true);
        update();
        this->key(key, false);
    }
};

// The tools write into the working folder: the tests move it under the build's scratch.
struct InScratch {
    std::filesystem::path old = std::filesystem::current_path();
    explicit InScratch(const char* name) {
        const std::filesystem::path dir = test::scratch_dir() / name;
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~InScratch() { std::filesystem::current_path(old); }
};

debug::AutoshotShot shot(std::string name, glm::vec3 eye) { return {eye, eye + glm::vec3(0, 0, -10), std::move(name)}; }

TEST(DebugAutoshot, ShotPathsPadToTwoDigitsAndNeverCut) {
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "screenshots/00_pier.png"}, {7, "screenshots/07_pier.png"}, {123, "screenshots/123_pier.png"}};
    for (const auto& [index, path] : cases) EXPECT_EQ(debug::autoshot_path(index, "pier"), path);
    EXPECT_EQ(debug::vec3_text({1.0f, -2.5f, 0.0f}), "Vec3(1.0, -2.5, 0.0)");
}

TEST(DebugAutoshot, WalksThePlanTakesOneShotEachAndHandsTheCameraBack) {
    InScratch here("autoshot_walk");
    eng::LogCapture log;
    DebugApp app;
    app.world().spawn(common::MainCamera{}, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {1, 2, 3})});
    app.insert_resource(debug::AutoshotPlan{{shot("harbour", {10, 20, 30}), shot("hill", {-5, 60, 2})}, 0, 0, 3, false});

    app.frames(2);
    ASSERT_TRUE(app.rig().override_pose);
    EXPECT_EQ(app.rig().override_pose->first, glm::vec3(10, 20, 30)) << "placed from the first frame";
    EXPECT_EQ(app.requests(), 0u);
    app.update();
    EXPECT_EQ(app.requests(), 1u) << "the screenshot is asked for on frame capture_at";
    EXPECT_TRUE(log.contains(eng::LogLevel::Info,
                             "[autoshot] harbour: camera at Vec3(1.0, 2.0, 3.0) looking Dir3(Vec3(0.0, 0.0, -1.0)) "
                             "(wanted Vec3(10.0, 20.0, 30.0))"))
        << "the real position beside the wanted one";
    EXPECT_TRUE(std::filesystem::is_directory("screenshots"));

    app.frames(9);  // capture_at + 9 frames in all hold the first shot
    EXPECT_EQ(app.plan().current, 1u);
    app.update();
    EXPECT_EQ(app.rig().override_pose->first, glm::vec3(-5, 60, 2));
    app.frames(11);
    EXPECT_EQ(app.requests(), 2u);
    EXPECT_EQ(app.plan().current, 2u);
    EXPECT_FALSE(app.rig().override_pose) << "the rig steers again after the last shot";

    app.frames(60);
    EXPECT_FALSE(app.exit_requested()) << "a plan that does not quit keeps the game running";
}

TEST(DebugAutoshot, EdgePlansTakeNothingAndQuitOnTheFortyFirstFrame) {
    InScratch here("autoshot_edges");
    {
        DebugApp app;
        app.rig().override_pose = std::pair{glm::vec3(1), glm::vec3(2)};
        app.insert_resource(debug::AutoshotPlan{{}, 0, 0, 3, true});
        app.frames(40);
        EXPECT_FALSE(app.exit_requested());
        EXPECT_EQ(app.rig().override_pose->first, glm::vec3(1)) << "an empty plan leaves the scripted view alone";
        app.update();
        ASSERT_TRUE(app.exit_requested());
        EXPECT_TRUE(app.exit_requested()->is_success());
        EXPECT_EQ(app.requests(), 0u);
    }
    {
        DebugApp app;
        app.insert_resource(debug::AutoshotPlan{{shot("never", {0, 5, 0})}, 0, 0, 0, false});
        app.frames(8);
        EXPECT_EQ(app.plan().current, 0u);
        app.update();
        EXPECT_EQ(app.plan().current, 1u) << "capture_at 0 ends after nine frames";
        EXPECT_EQ(app.requests(), 0u) << "frame is already 1 when first compared";
    }
    {
        DebugApp app(common::AppState::Loading);
        app.insert_resource(debug::AutoshotPlan{{shot("early", {0, 5, 0})}, 0, 0, 1, true});
        app.press_for_one_frame(KeyCode::F10);
        app.frames(60);
        EXPECT_EQ(app.plan().frame, 0u) << "nothing counts on the loading screen";
        EXPECT_FALSE(app.rig().override_pose);
        EXPECT_FALSE(std::holds_alternative<camera::Free>(app.rig().mode));
    }
}

TEST(DebugFlyCamera, F10TogglesFreeFlightAndRestoresTheExactMode) {
    DebugApp app;
    const eng::Entity car = app.world().spawn(eng::Name{"car"});
    app.rig().mode = camera::Driving{car, true, 2.5f};
    app.rig().override_pose = std::pair{glm::vec3(4), glm::vec3(5)};
    app.press_for_one_frame(KeyCode::F10);
    EXPECT_TRUE(std::holds_alternative<camera::Free>(app.rig().mode));
    EXPECT_TRUE(app.rig().override_pose) << "the toggle never touches the scripted view";
    app.press_for_one_frame(KeyCode::F10);
    const auto* back = std::get_if<camera::Driving>(&app.rig().mode);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->target, car);
    EXPECT_TRUE(back->aircraft);
    EXPECT_EQ(back->size, 2.5f);

    // Held down, only the frame of the press counts.
    app.key(KeyCode::F10, true);
    app.frames(5);
    app.key(KeyCode::F10, false);
    app.update();
    EXPECT_TRUE(std::holds_alternative<camera::Free>(app.rig().mode));

    // Left by other means: the next F10 saves what the rig has now.
    app.rig().mode = camera::OnFoot{};
    app.press_for_one_frame(KeyCode::F10);
    app.press_for_one_frame(KeyCode::F10);
    EXPECT_TRUE(std::holds_alternative<camera::OnFoot>(app.rig().mode)) << "the older saved mode was dropped";
}

TEST(DebugFlyCamera, FreeFlightSetByOthersIsLeftAlone) {
    DebugApp app;
    app.rig().mode = camera::Free{};
    for (int i = 0; i < 3; ++i) {
        app.press_for_one_frame(KeyCode::F10);
        app.update();
        EXPECT_TRUE(std::holds_alternative<camera::Free>(app.rig().mode)) << "press " << i;
    }
}

// What the player's systems see of Space, frame by frame.
struct SpaceSeen {
    std::vector<std::pair<bool, bool>> frames;  // (just pressed, just released)
};

TEST(DebugSpaceHook, OneRequestIsOnePressTheSameFrameReleasedTheNext) {
    DebugApp app;
    app.init_resource<SpaceSeen>();
    app.add_systems(eng::Update, eng::system("player_probe", [](eng::Res<eng::ButtonInput<KeyCode>> keys,
                                                                 eng::ResMut<SpaceSeen> seen) {
                        seen->frames.emplace_back(keys->just_pressed(KeyCode::Space),
                                                  keys->just_released(KeyCode::Space));
                    }).in_set(player::PlayerSet));
    debug::SPACE_REQUEST = true;
    debug::SPACE_REQUEST = true;  // two raises before the hook runs: one press
    app.frames(3);
    const auto& f = app.world().resource<SpaceSeen>()->frames;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], std::pair(true, false)) << "seen by the player in the frame it is served";
    EXPECT_EQ(f[1], std::pair(false, true));
    EXPECT_EQ(f[2], std::pair(false, false));
    EXPECT_FALSE(app.keys().pressed(KeyCode::Space));
    EXPECT_FALSE(debug::SPACE_REQUEST.load());

    // The player already holds Space: no new press, and the hook still lets go next frame.
    app.key(KeyCode::Space, true);
    app.update();
    EXPECT_TRUE(app.world().resource<SpaceSeen>()->frames.back().first) << "the player's own press";
    debug::SPACE_REQUEST = true;
    app.update();
    EXPECT_FALSE(app.world().resource<SpaceSeen>()->frames.back().first);
    app.update();
    EXPECT_FALSE(app.keys().pressed(KeyCode::Space));
}

}  // namespace
