// Frames into ffmpeg: one process a shot, its input fed by the capture observer, closed and
// waited for when the shot ends.
#include <filesystem>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "engine/log.h"
#include "glass/glass.h"
#include "trailer/trailer.h"

namespace trailer {

namespace {

// The running ffmpeg, shared by the director and the observer.
std::mutex& pipe_lock() {
    static std::mutex m;
    return m;
}
std::optional<eng::os::ChildProcess>& pipe_slot() {
    static std::optional<eng::os::ChildProcess> slot;
    return slot;
}

// Per shot: frames the pipe refused, and whether a capture of the wrong size was reported.
std::atomic<std::uint32_t> frames_refused{0};
std::atomic<bool> wrong_size_told{false};

}  // namespace

void ask_exit(eng::World& world, int code) {
    if (auto* exits = world.resource_mut<eng::Messages<eng::AppExit>>()) exits->write(eng::AppExit{code});
    else eng::log_error("[trailer] no way to ask for the exit: the app has no exit messages");
}

std::string shot_video_path(std::uint8_t shot, std::string_view name) {
    return fmt::format("screenshots/trailer/shots/{:02}_{}.mp4", shot, name);
}

void encoder_args(std::vector<std::string>& args, const std::string& output) {
    const std::string size = fmt::format("{}x{}", kFrameWidth, kFrameHeight);
    for (const char* a : {"-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s"}) args.emplace_back(a);
    args.push_back(size);
    for (const char* a : {"-r", "30", "-i", "-", "-c:v", "libx264", "-preset", "medium", "-crf", "12", "-pix_fmt",
                          "yuv420p"})
        args.emplace_back(a);
    args.push_back(output);
}

CaptureSource real_capture_source() {
    CaptureSource source;
    source.start_encoder = [](const std::vector<std::string>& args) {
        return eng::os::ChildProcess::spawn("ffmpeg", args, eng::os::ChildProcess::Stdin::Pipe);
    };
    source.request_frame = [](eng::World& world) {
        const eng::Entity request = world.spawn(eng::ScreenshotRequest{eng::RenderTarget::to_image(glass::kSceneImage)});
        world.observe<eng::ScreenshotCaptured>(request, "trailer_frame", on_frame_captured);
    };
    return source;
}

bool start_encoder(eng::World& world, Director& director, std::uint8_t shot) {
    std::error_code ignored;
    std::filesystem::create_directories("screenshots/trailer/shots", ignored);
    std::vector<std::string> args;
    encoder_args(args, shot_video_path(shot, shot_name(shot)));
    const CaptureSource* source = world.resource<CaptureSource>();
    eng::Expected<eng::os::ChildProcess> started =
        source && source->start_encoder ? source->start_encoder(args) : eng::make_error("no way to start ffmpeg");
    if (!started) {
        eng::log_error("[trailer] can't start ffmpeg: {}", started.error());
        director.done = true;
        director.failed = true;
        // Nothing was filmed: the run failed, whatever the success of its set-up.
        ask_exit(world, 1);
        return false;
    }
    frames_refused = 0;
    wrong_size_told = false;
    std::lock_guard lock(pipe_lock());
    pipe_slot() = std::move(*started);
    return true;
}

void deliver_frame(const eng::Screenshot& shot) {
    if (!shot.rgba.empty()) {
        if (shot.rgba.size() != kFrameBytes) {
            // Written, it would shear every later frame of the video.
            if (!wrong_size_told.exchange(true))
                eng::log_error("[trailer] a capture came back {}x{} instead of {}x{}: not written", shot.width,
                               shot.height, kFrameWidth, kFrameHeight);
        } else {
            std::lock_guard lock(pipe_lock());
            if (pipe_slot() && !pipe_slot()->write(std::span<const std::uint8_t>(shot.rgba))) ++frames_refused;
        }
    }
    FRAMES_BACK.fetch_add(1);
}

void on_frame_captured(eng::Trigger<eng::ScreenshotCaptured>& trigger, eng::World&) { deliver_frame(trigger.event.shot); }

bool finish_encoder(Director& director, std::string_view name) {
    if (FRAMES_BACK.load() < director.filmed && director.drain_wait < kMaxDrainWait) {
        ++director.drain_wait;
        return false;
    }
    std::optional<eng::os::ChildProcess> encoder;
    {
        std::lock_guard lock(pipe_lock());
        encoder = std::exchange(pipe_slot(), std::nullopt);
    }
    if (encoder) encoder->close_stdin();
    eng::log_info("[trailer] {}: {} frames filmed ({} came back)", name, director.filmed, FRAMES_BACK.load());
    if (!encoder) return true;
    const eng::Expected<int> code = encoder->wait();
    const std::uint32_t refused = frames_refused.exchange(0);
    if (refused > 0) {
        eng::log_error("[trailer] {}: ffmpeg refused {} frames; the video is incomplete", name, refused);
        director.failed = true;
    }
    if (!code) {
        eng::log_error("[trailer] {}: could not learn how ffmpeg ended: {}", name, code.error());
        director.failed = true;
    } else if (*code != 0) {
        eng::log_error("[trailer] {}: ffmpeg ended with code {}; the video may be broken", name, *code);
        director.failed = true;
    }
    return true;
}

bool encoder_running() {
    std::lock_guard lock(pipe_lock());
    return pipe_slot().has_value();
}

}  // namespace trailer
