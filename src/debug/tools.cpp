#include "debug/tools.h"

#include <filesystem>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "engine/diagnostics.h"
#include "engine/log.h"
#include "engine/os.h"
#include "engine/render.h"
#include "player_state/player_state.h"

namespace debug {

namespace {

// Frames a shot holds the camera after its screenshot was asked for, so the picture lands.
constexpr std::uint32_t kSettleFrames = 8;
// Frames after the last shot before a plan that wants to quit asks for the exit.
constexpr std::uint32_t kQuitFrames = 40;

std::string float_text(float f) {
    std::string s = fmt::format("{}", f);
    if (s.find_first_of(".eni") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::string autoshot_path(std::size_t index, const std::string& name) {
    return fmt::format("screenshots/{:02}_{}.png", index, name);
}

std::string vec3_text(glm::vec3 v) {
    return fmt::format("Vec3({}, {}, {})", float_text(v.x), float_text(v.y), float_text(v.z));
}

void run_autoshot(std::optional<eng::ResMut<AutoshotPlan>> plan, eng::ResMut<camera::CamRig> rig,
                  eng::MessageWriter<eng::AppExit> exits,
                  eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                  eng::Commands commands) {
    if (!plan) return;
    AutoshotPlan& p = **plan;
    if (p.current >= p.shots.size()) {
        ++p.frame;
        if (p.frame > kQuitFrames && p.quit_when_done) exits.write(eng::AppExit::success());
        return;
    }
    const AutoshotShot shot = p.shots[p.current];
    rig->override_pose = std::pair{shot.eye, shot.look_at};
    ++p.frame;
    if (p.frame == p.capture_at) {
        (void)eng::os::create_dirs("screenshots");
        const std::string path = autoshot_path(p.current, shot.name);
        std::optional<eng::GlobalTransform> seen;
        cameras.each([&](const eng::GlobalTransform& g) {
            if (!seen) seen = g;
        });
        if (seen) {
            eng::log_info("[autoshot] {}: camera at {} looking Dir3({}) (wanted {})", shot.name,
                          vec3_text(seen->translation()), vec3_text(seen->forward()), vec3_text(shot.eye));
        }
        commands.spawn(eng::ScreenshotRequest::primary_window())
            .observe<eng::ScreenshotCaptured>("autoshot_save", eng::save_to_disk(path));
    }
    if (p.frame > p.capture_at + kSettleFrames) {
        p.frame = 0;
        ++p.current;
        if (p.current >= p.shots.size()) rig->override_pose.reset();
    }
}

void toggle_fly_camera(eng::Res<eng::ButtonInput<eng::KeyCode>> keys, eng::ResMut<camera::CamRig> rig,
                       eng::Local<std::optional<camera::CamMode>> saved) {
    if (!keys->just_pressed(eng::KeyCode::F10)) return;
    if (std::holds_alternative<camera::Free>(rig.read().mode)) {
        std::optional<camera::CamMode> back = std::exchange(*saved, std::nullopt);
        if (back) rig->mode = *back;
        return;
    }
    *saved = rig.read().mode;
    rig->mode = camera::Free{};
}

void press_space_on_request(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Local<bool> pressed) {
    if (*pressed) {
        keys->release(eng::KeyCode::Space);
        *pressed = false;
    }
    if (SPACE_REQUEST.exchange(false)) {
        keys->press(eng::KeyCode::Space);
        *pressed = true;
    }
}

void DebugPlugin::build(eng::App& app) const {
    app.add_plugins(eng::FrameTimeDiagnosticsPlugin{.history_length = 120, .smoothing_factor = 2.0 / 121.0});
    app.add_systems(eng::Update, eng::systems<run_autoshot, toggle_fly_camera>().run_if(
                                     eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<press_space_on_request>()
                                     .before(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace debug
