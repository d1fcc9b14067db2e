#pragma once
// The trailer director: in trailer mode only, it films its twenty shots one after another,
// each warmed up and then recorded frame by frame into ffmpeg, one MP4 a shot, and ends the
// run when the last is filmed. With trailer mode off the plugin registers nothing.
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.h"
#include "engine/expected.h"
#include "engine/os.h"
#include "engine/render.h"
#include "trailer_mode/trailer_mode.h"
#include "landmark_sites/landmark_sites.h"
#include "worldgen/layout.h"

namespace trailer {

// ---- the shots ----

struct ShotSpec {
    std::string_view name;
    float seconds = 0.0f;
    std::int32_t warmup = 0;  // frames before the first filmed one
    float time_of_day = 0.0f;
    float fog = 0.0f;
};

inline constexpr std::size_t kShotCount = 20;
const std::array<ShotSpec, kShotCount>& shot_table();
// The name of shot `shot` (0 to 19); "" past the table.
std::string_view shot_name(std::uint8_t shot);
// round(seconds × 30) in f32, halves away from zero, saturated; 0 for NaN.
std::int32_t filmed_frames(float seconds);
std::int32_t filmed_frames(const ShotSpec& spec);

// True for every shot when `wanted` is empty, else when a name matches exactly.
bool shot_wanted(std::string_view name, std::span<const std::string> wanted);
// The wanted shots' numbers in table order.
std::vector<std::uint8_t> select_shots(std::span<const std::string> wanted);
// ["dawn", "road"]: each name quoted, comma and blank between.
std::string shot_list_text(std::span<const std::uint8_t> shots);

// ---- the director ----

inline constexpr std::int32_t kNotStarted = std::numeric_limits<std::int32_t>::min();
inline constexpr std::uint32_t kMaxDrainWait = 240;

struct CastMember {
    eng::Entity entity;
    float a = 0.0f;
    float b = 0.0f;
};

// The director's state; the running ffmpeg itself sits in the process-wide slot below.
struct Director {
    std::vector<std::uint8_t> shots;
    std::vector<eng::Entity> spawned;
    std::vector<CastMember> cast;
    std::optional<glm::vec3> eye_smooth;
    std::optional<glm::vec3> look_smooth;
    std::size_t current = 0;
    std::optional<eng::Entity> hero;
    std::size_t road = 0;
    std::int32_t frame = kNotStarted;
    std::uint32_t filmed = 0;
    // Frames asked for again after one came back black (the requests beyond `filmed`).
    std::uint32_t retaken = 0;
    float time_scale = 1.0f;
    std::uint32_t drain_wait = 0;
    float road_s = 0.0f;
    float road_dir = 1.0f;
    glm::vec3 spot{0.0f};
    glm::vec3 heading{0.0f};
    glm::vec3 spot2{0.0f};
    std::uint32_t beat = 0;
    bool done = false;
    // A shot whose video could not be written whole (ffmpeg failed or refused frames): the run
    // then ends with code 1 instead of pretending all went well.
    bool failed = false;
};

// ---- frame capture and encoding ----

inline constexpr std::uint32_t kFrameWidth = 2560;
inline constexpr std::uint32_t kFrameHeight = 1440;
inline constexpr std::size_t kFrameBytes = std::size_t{kFrameWidth} * kFrameHeight * 4;

// Captures of the current shot that came back from the renderer.
inline std::atomic<std::uint32_t> FRAMES_BACK{0};

// "screenshots/trailer/shots/05_ramp.mp4".
std::string shot_video_path(std::uint8_t shot, std::string_view name);
// Appends ffmpeg's 22 arguments for the shot's video to `args`.
void encoder_args(std::vector<std::string>& args, const std::string& output);

// How frames are asked for and where ffmpeg comes from: the renderer and the real program
// in the game, stand-ins in tests.
struct CaptureSource {
    std::function<eng::Expected<eng::os::ChildProcess>(const std::vector<std::string>& args)> start_encoder;
    // Asks for a capture of filmed frame `frame` of the shot.
    std::function<void(eng::World&, std::uint32_t frame)> request_frame;
};

// Which filmed frame of the shot a capture request is for.
struct FilmedFrame {
    std::uint32_t index = 0;
};

// Whether a capture looks like a frame that came back whole: not black all over, and without a
// black band at its right edge where the frame before showed a picture (a read-back that took the
// image half drawn). `before` is the last frame written, empty for a shot's first.
bool frame_is_whole(std::span<const std::uint8_t> rgba, std::span<const std::uint8_t> before, std::uint32_t width,
                    std::uint32_t height);
// A frame to film again from: the first refused one since the last call, if any.
std::optional<std::uint32_t> take_retake();
// How often one frame is filmed again before it is written as it came back.
inline constexpr std::uint32_t kMaxRetakes = 3;
// ffmpeg from PATH and screenshots of the glass module's scene image.
CaptureSource real_capture_source();

// Starts ffmpeg for the shot and puts it in the slot; on failure logs the error, marks the
// director done and failed and asks for the exit (code 1). True when it runs.
bool start_encoder(eng::World& world, Director& director, std::uint8_t shot);
// What the observer does with one delivered capture of filmed frame `frame`: writes a whole
// frame into the running ffmpeg, and counts it in every case. A black one is refused and its
// frame asked for again (see take_retake); captures of the frames after it, asked for before
// the refusal was known, are dropped. Without `frame`, the one after the last written.
void deliver_frame(const eng::Screenshot& shot, std::optional<std::uint32_t> frame = std::nullopt);
// The observer on every capture request.
void on_frame_captured(eng::Trigger<eng::ScreenshotCaptured>& trigger, eng::World& world);
// Waits for the shot's captures (at most 240 frames), then closes ffmpeg's input, logs the
// frames line and waits for ffmpeg. False while still waiting.
bool finish_encoder(Director& director, std::string_view name);
// Whether an ffmpeg sits in the slot (tests).
bool encoder_running();
// Ends the run with `code` through the app's exit messages.
void ask_exit(eng::World& world, int code);

// ---- shared shot operations ----

struct DepthOfFieldRequest {
    bool enabled = false;
    float focus = 10.0f;
    float f_stops = 1.0f;
};
void set_depth_of_field(eng::World& world, const DepthOfFieldRequest& request);
void apply_shot_environment(eng::World& world, const ShotSpec& spec);
void reset_player_on_foot(eng::World& world);

// ---- the shots' own work ----

void stage_shot(eng::World& world, Director& director, std::uint8_t shot);
void direct_shot(eng::World& world, Director& director, std::uint8_t shot, float t);

// ---- the shots' camera and vehicle toolbox ----

// Smoothstep of s clamped to 0..1; NaN gives 0.
inline float ease(float s) {
    if (!(s > 0.0f)) return 0.0f;
    if (s > 1.0f) return 1.0f;
    return s * s * (3.0f - 2.0f * s);
}
// The right-hand side of a flat direction (x, z), of unit length; zero for a zero or
// non-finite one.
inline glm::vec2 flat_perp(glm::vec2 d) {
    const float len = std::hypot(d.x, d.y);
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec2(0.0f);
    return glm::vec2(-d.y, d.x) / len;
}
// A hand-held wobble of amplitude `a` at shot time `t`.
inline glm::vec3 shake(float t, float a) {
    const float k = 0.12f * a;
    return {k * (std::sin(71.0f * t) + 0.5f * std::cos(37.0f * t)), k * 0.7f * std::sin(53.0f * t),
            k * std::cos(61.0f * t)};
}

// Where an actor is and which way it faces on the ground.
struct Pose {
    glm::vec3 position{0.0f};
    glm::vec2 forward{0.0f, 1.0f};  // (x, z)
};

// The scripted view at `eye` (kept above the ground) looking at `look`, and the game
// cameras' vertical field of view.
void aim_camera(eng::World& world, glm::vec3 eye, glm::vec3 look, float fov_degrees);
// aim_camera after blending eye and look with the previous frame's by `weight`.
void aim_camera_smoothed(eng::World& world, Director& director, glm::vec3 eye, glm::vec3 look, float fov_degrees,
                         float weight);
// Puts a body at `position` facing the flat `direction`, moving along it at `speed`.
void place_vehicle(eng::World& world, eng::Entity vehicle, glm::vec3 position, glm::vec3 direction, float speed);
// Steers a vehicle along a road in the lane `lane` metres right of travel at about `target_speed`.
void drive_along_road(eng::World& world, eng::Entity vehicle, std::size_t road, float direction_sign, float lane,
                      float target_speed);
std::optional<Pose> ground_pose(eng::World& world, eng::Entity entity);
// The falling meteor's position, if one is in the air.
std::optional<glm::vec3> find_meteor(eng::World& world);

// ---- staging helpers ----

struct RoadSpot {
    std::size_t road = 0;
    float s = 0.0f;
};

using RoadFilter = std::function<bool(const worldgen::Road&)>;
using StretchScore = std::function<float(const worldgen::IslandLayout&, glm::vec3 point, glm::vec3 direction)>;

void teleport_player(eng::World& world, float x, float z);
std::optional<landmarks::LandmarkSite> find_landmark(eng::World& world, std::uint8_t kind);
glm::vec2 sun_direction(float time_of_day);
glm::vec2 sun_direction(eng::World& world);
bool line_of_sight_clear(eng::World& world, glm::vec3 from, glm::vec3 to, float margin);
eng::Entity spawn_shot_vehicle(eng::World& world, Director& director, std::uint8_t kind, glm::vec3 position,
                               glm::vec2 facing, std::optional<glm::vec4> paint);
eng::Entity spawn_shot_cow(eng::World& world, Director& director, float x, float z, glm::vec2 facing);

// The counters of the last road search, as its log line gives them.
struct StretchCounts {
    std::uint32_t roads = 0, straight = 0, level = 0, clear = 0;
};
std::optional<RoadSpot> find_road_stretch(const worldgen::IslandLayout& layout, std::span<const glm::vec3> stunt_sites,
                                          float length, float margin, bool allow_bridges, const RoadFilter& filter,
                                          const StretchScore& score, StretchCounts* counts = nullptr);
std::optional<RoadSpot> find_road_stretch(eng::World& world, float length, float margin, bool allow_bridges,
                                          const RoadFilter& filter, const StretchScore& score);
std::optional<RoadSpot> find_town_street(const worldgen::IslandLayout& layout, std::uint8_t culture, float length);
std::optional<RoadSpot> find_town_street(eng::World& world, std::uint8_t culture, float length);

bool closed_loop(const worldgen::Road& road);
bool island_road(const worldgen::Road& road);
bool wide_road(const worldgen::Road& road);
RoadFilter road_near_point(glm::vec2 p);
StretchScore closeness_score(glm::vec2 p);
float sea_view_score(const worldgen::IslandLayout& layout, glm::vec3 point, glm::vec3 direction);
float height_score(const worldgen::IslandLayout& layout, glm::vec3 point, glm::vec3 direction);

// ---- systems and plugin ----

void prepare_trailer_world(eng::World& world);
void direct_trailer(eng::World& world);
void sync_time_scale(eng::Res<Director> director, eng::ResMut<eng::VirtualTime> clock);

struct TrailerPlugin {
    // The shots to film by name; empty: all twenty.
    std::vector<std::string> wanted;
    void build(eng::App& app) const;
};

}  // namespace trailer
