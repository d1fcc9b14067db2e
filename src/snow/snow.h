#pragma once
// Snow and sand: the snow spells and sandstorms that come on their own timers, the field of
// falling flakes round the camera, frost on the screen's edges in the cold, and the northern
// lights on northern nights.
#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "economy/economy.h"
#include "sky/sky.h"

namespace snow {

// The snow and sand now; the audio, the north and the mainland read it. Not saved.
struct Snowfall {
    float amount = 0.0f;     // snow falling where the camera is: `intensity` weighed by the north and the tunnel
    float intensity = 0.4f;  // the island-wide level, eased toward the spell's
    float aurora = 0.0f;     // the northern lights' strength now
    float snow_target = 0.4f;
    float snow_timer = 60.0f;  // s to the next spell
    float sand = 0.0f;         // eased toward `sand_target`
    float sand_target = 0.0f;  // 1 while a sandstorm blows
    float sand_timer = 150.0f;  // s to the next sandstorm roll
};

// Fixed shader asset ids, below the generated range. Each source holds both hooks.
inline constexpr eng::AssetId kSnowShader = 0x5A0F1A01;
inline constexpr eng::AssetId kAuroraShader = 0x5A0F1A02;
inline constexpr const char* kSnowShaderPath = "quillmoor/snow.glsl";
inline constexpr const char* kAuroraShaderPath = "quillmoor/aurora.glsl";

// The flakes' block: what the vertex and fragment hooks read.
struct SnowParams {
    glm::vec4 params{0.0f};  // amount shown, fall speed (m/s), box size (m), disc size factor
    glm::vec4 wind{0.0f};    // drift x (m/s), flutter, drift z (m/s), fog density (1/m)
    glm::vec4 color{0.0f};   // linear disc colour, opacity
    glm::vec4 fog{0.0f};     // linear fog colour, 1

    static eng::AssetId vertex_shader() { return kSnowShader; }
    static eng::AssetId fragment_shader() { return kSnowShader; }
    void write_uniforms(eng::Std140Writer& w) const { w.vec4(params).vec4(wind).vec4(color).vec4(fog); }
};
using SnowMaterial = eng::ExtendedMaterial<SnowParams>;

// The curtains' block: x the strength, y 1, z and w 0.
struct AuroraParams {
    glm::vec4 params{0.0f};

    static eng::AssetId vertex_shader() { return kAuroraShader; }
    static eng::AssetId fragment_shader() { return kAuroraShader; }
    void write_uniforms(eng::Std140Writer& w) const { w.vec4(params); }
};
using AuroraMaterial = eng::ExtendedMaterial<AuroraParams>;

// On the one entity of the falling flakes, the frost overlay and the curtains.
struct Flakes {};
struct Frost {};
struct Aurora {};

inline constexpr std::uint32_t kFlakeCount = 30'000;
inline constexpr float kSnowBox = 56.0f;  // m: the box the flakes wrap in round the camera
inline constexpr std::uint32_t kFrostWidth = 480;
inline constexpr std::uint32_t kFrostHeight = 270;
inline constexpr float kRoot20 = 1.7308184f;  // sqrt(ln 20): the fog reaches 0.95 at the distance given
inline constexpr std::uint32_t kSeenNorthernLights = 4;  // the north flag of `Stats`

// ---- spells and sandstorms ----

inline constexpr std::uint64_t kSnowSalt = 0x9E3779B97F4A79A5ull;
inline constexpr std::uint64_t kSandSalt = 0x9E3779B97F4A2668ull;

// The generator state of a roll at `elapsed` game seconds: the milliseconds, saturating, xor the salt.
std::uint64_t roll_state(float elapsed, std::uint64_t salt);
// A spell's snow level from its second and third draws.
float spell_level(float d2, float d3);

inline constexpr std::string_view kBlizzardWarning = "A blizzard is coming in. Headlights on. Or don't, it's your car.";
inline constexpr std::string_view kSandstormHeadline = "SANDSTORM (VISIBILITY: SAND)";
inline constexpr std::string_view kSandstormWarning =
    "A sandstorm's coming in off the desert. Headlights on, windows up, mouth shut.";

// The notices one frame's rolls send, in order; no frame sends more than three.
struct SnowNotices {
    struct Line {
        std::string_view text;
        std::uint8_t kind = 0;
    };
    std::array<Line, 3> lines{};
    std::size_t count = 0;
};

// One frame of the spells and the sandstorm: timers, rolls, easing, and the tint's `blizzard` and
// `sandstorm`. Returns the sandstorm as seen here.
float advance_snowfall(Snowfall& snow, float dt, float elapsed, float rain, sky::SkyTint& tint, SnowNotices& notices);

// ---- flakes ----

// 30,000 camera-facing discs, four vertices each at the flake's seed point; the same every start.
eng::Mesh build_flake_mesh();
// The flakes' block for snow `amount` and sandstorm `sand`, at `t` game seconds, under the
// horizon colour, the sky's day weight, the fog and the sky's `blizzard`.
SnowParams flake_params(float amount, float sand, float t, glm::vec3 horizon, float day, float fog, float blizzard);

// ---- frost ----

// The frost's alpha at pixel (x, y) of the 480 x 270 image.
std::uint8_t frost_alpha(std::uint32_t x, std::uint32_t y);
eng::Image build_frost_image();
// The strength the frost grows or melts toward.
float frost_target(const sky::SkyTint& tint, float amount);
// The strength after a frame of `dt` s: it grows at 0.12 a second and melts at 0.3.
float ease_frost(float strength, float target, float dt);

// ---- northern lights ----

eng::Mesh build_curtain_mesh();
// How strong the curtains are at `time` of day.
float aurora_strength(float time, const sky::SkyTint& tint, float intensity);

// ---- systems ----

void register_shaders(eng::ResMut<eng::Assets<eng::Shader>> shaders);
void spawn_snow(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::ResMut<eng::Assets<SnowMaterial>> materials);
void spawn_northern_lights(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                           eng::ResMut<eng::Assets<AuroraMaterial>> materials);
void spawn_frost(eng::Commands commands, eng::ResMut<eng::Assets<eng::Image>> images,
                 eng::Local<eng::Handle<eng::Image>> kept);

void update_snowfall(eng::Res<eng::Time> clock, eng::Res<sky::TimeOfDay> day, eng::Res<sky::Weather> weather,
                     eng::ResMut<sky::SkyTint> tint, eng::ResMut<Snowfall> snow,
                     eng::Query<eng::Mut<eng::Visibility>, const eng::MeshMaterial3d<SnowMaterial>&, eng::With<Flakes>>
                         flakes,
                     eng::ResMut<eng::Assets<SnowMaterial>> materials, eng::MessageWriter<common::Notify> notices);
void update_frost(eng::Res<eng::Time> clock, eng::Res<sky::SkyTint> tint, eng::Res<Snowfall> snow,
                  eng::Query<eng::Mut<eng::ui::ImageNode>, eng::Mut<eng::Visibility>, eng::With<Frost>> frost,
                  eng::Local<float> strength);
void update_northern_lights(
    eng::Res<eng::Time> clock, eng::Res<sky::TimeOfDay> day, eng::Res<sky::SkyTint> tint, eng::ResMut<Snowfall> snow,
    eng::ResMut<economy::Stats> stats,
    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
    eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Visibility>, const eng::MeshMaterial3d<AuroraMaterial>*,
               eng::With<Aurora>>
        curtains,
    eng::ResMut<eng::Assets<AuroraMaterial>> materials);

struct SnowPlugin {
    void build(eng::App& app) const;
};

}  // namespace snow
