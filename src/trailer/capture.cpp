// Frames into ffmpeg: one process a shot, its input fed by the capture observer, closed and
// waited for when the shot ends.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <numeric>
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

// Per shot, under the pipe's lock: where the video stands and what was refused.
struct Takes {
    std::uint32_t next = 0;                // the filmed frame the video wants next
    std::uint32_t refusals = 0;            // of `next`
    std::optional<std::uint32_t> retake;   // for the director
    std::vector<std::uint8_t> last;        // the last frame written
};
Takes& takes() {
    static Takes t;
    return t;
}

// A sample of every 4th pixel of every 4th row is plenty to tell a picture from none.
constexpr std::uint32_t kSampleStep = 4;
// Brightest channel at most this: black (the sky at night is far above it).
constexpr std::uint8_t kBlackLevel = 8;

// Lit samples in each sampled column.
std::vector<std::uint32_t> lit_columns(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> lit((width + kSampleStep - 1) / kSampleStep, 0);
    for (std::uint32_t y = 0; y < height; y += kSampleStep)
        for (std::uint32_t c = 0; c < lit.size(); ++c) {
            const std::uint8_t* px = &rgba[(std::size_t{y} * width + std::size_t{c} * kSampleStep) * 4];
            lit[c] += std::max({px[0], px[1], px[2]}) > kBlackLevel ? 1u : 0u;
        }
    return lit;
}

}  // namespace

bool frame_is_whole(std::span<const std::uint8_t> rgba, std::span<const std::uint8_t> before, std::uint32_t width,
                    std::uint32_t height) {
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return false;
    const std::vector<std::uint32_t> now = lit_columns(rgba, width, height);
    const bool had_before = before.size() == rgba.size();
    const std::vector<std::uint32_t> then = had_before ? lit_columns(before, width, height) : std::vector<std::uint32_t>{};
    const std::uint64_t rows = (height + kSampleStep - 1) / kSampleStep;
    const std::uint64_t samples = rows * now.size();
    const auto sum = [](const std::vector<std::uint32_t>& v, std::size_t from, std::size_t to) {
        return std::accumulate(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to), std::uint64_t{0});
    };
    // Black: under one sample in 500 lit. Dark after dark is a dark scene, not a lost frame.
    const auto black = [&](std::uint64_t lit) { return lit * 500 < samples; };
    if (black(sum(now, 0, now.size()))) return had_before && black(sum(then, 0, then.size()));
    if (!had_before) return true;
    // A black band at either edge, a sixteenth of the width or more, that was lit before: what
    // is left of a picture a blur spread something unlit over.
    std::size_t right = now.size();
    while (right > 0 && now[right - 1] == 0) --right;
    std::size_t left = 0;
    while (left < right && now[left] == 0) ++left;
    const auto lost = [&](std::size_t from, std::size_t to) {
        const std::size_t band = to - from;
        return band * 16 >= now.size() && sum(then, from, to) * 10 >= band * rows;
    };
    return !lost(right, now.size()) && !lost(0, left);
}

std::optional<std::uint32_t> take_retake() {
    std::lock_guard lock(pipe_lock());
    return std::exchange(takes().retake, std::nullopt);
}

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
    source.request_frame = [](eng::World& world, std::uint32_t frame) {
        const eng::Entity request = world.spawn(eng::ScreenshotRequest{eng::RenderTarget::to_image(glass::kSceneImage)},
                                                FilmedFrame{frame});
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
    takes() = Takes{};
    return true;
}

void deliver_frame(const eng::Screenshot& shot, std::optional<std::uint32_t> frame) {
    {
        std::lock_guard lock(pipe_lock());
        Takes& t = takes();
        const std::uint32_t index = frame.value_or(t.next);
        if (index != t.next) {
            // Asked for before a frame ahead of it was refused: it is being filmed again.
        } else if (shot.rgba.empty()) {
            ++t.next;
        } else if (shot.rgba.size() != kFrameBytes) {
            // Written, it would shear every later frame of the video.
            if (!wrong_size_told.exchange(true))
                eng::log_error("[trailer] a capture came back {}x{} instead of {}x{}: not written", shot.width,
                               shot.height, kFrameWidth, kFrameHeight);
            ++t.next;
        } else if (const bool whole = frame_is_whole(shot.rgba, t.last, kFrameWidth, kFrameHeight);
                   !whole && t.refusals < kMaxRetakes) {
            ++t.refusals;
            if (!t.retake) t.retake = index;
            eng::log_warn("[trailer] frame {} came back black: filming it again", index);
        } else {
            if (!whole)
                eng::log_error("[trailer] frame {} came back black {} times: written as it came", index,
                               t.refusals + 1);
            if (pipe_slot() && !pipe_slot()->write(std::span<const std::uint8_t>(shot.rgba))) ++frames_refused;
            t.last = shot.rgba;
            ++t.next;
            t.refusals = 0;
        }
    }
    FRAMES_BACK.fetch_add(1);
}

void on_frame_captured(eng::Trigger<eng::ScreenshotCaptured>& trigger, eng::World& world) {
    const FilmedFrame* frame = world.get<FilmedFrame>(trigger.event.request);
    deliver_frame(trigger.event.shot, frame ? std::optional(frame->index) : std::nullopt);
}

bool finish_encoder(Director& director, std::string_view name) {
    if (FRAMES_BACK.load() < director.filmed + director.retaken && director.drain_wait < kMaxDrainWait) {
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
