#pragma once
// The glitch layer: bugs staged as a joke. People freeze in a T pose or fly on their arms,
// wheels come alive, cows split in two, the player flops at will; each first sighting is a
// "known issue" with a card, and hotfixes bend one rule for a minute. The kraken grabs what is
// near and flings it skyward, and digging down or landing too hard falls out of the game into
// the rooms below the island. A developer console summons the glitches by name, and walls
// give way to a player who keeps walking into them.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "glitches_state/glitches_state.h"
#include "glitches_state/swirl.h"
#include "noise/noise.h"

namespace characters {
struct CharacterAssets;
}

namespace glitches {

// The features, by the number each has in the known-issue list.
enum Feature : std::uint8_t {
    kFlopFeature = 0,
    kNoclipFeature = 1,
    kKrakenFeature = 2,
    kTPoseFeature = 3,
    kHelicopterFeature = 4,
    kNoodleFeature = 5,
    kCowFeature = 6,
    kWheelFeature = 7,
    kOutOfBoundsFeature = 8,
    kBigHeadFeature = 9,
    kConsoleFeature = 10,
};
inline constexpr std::uint32_t kFeatureCount = 11;
inline constexpr std::uint32_t kAllFeatures = (1u << kFeatureCount) - 1u;
inline constexpr std::uint8_t kNoHotfix = 255;

// The player's tumble being measured.
struct FlopRecord {
    eng::Entity body;
    glm::vec3 last_position{0.0f};
    float distance = 0.0f;
    float seconds = 0.0f;
};

// The layer's shared state; it starts afresh every run (what is found lives in `Stats`).
struct Glitches {
    std::deque<std::uint8_t> issue_queue;  // cards still to show, oldest first
    std::string console_input;
    std::deque<std::string> console_log{"Welcome, developer. (You are not a developer.)"};  // newest last, 40 kept
    std::uint8_t active_hotfix = kNoHotfix;
    float hotfix_time_left = 0.0f;
    std::optional<FlopRecord> flop;
    std::uint64_t rng_counter = 1;  // bumped before every draw of the layer
    float tpose_tick_timer = 0.0f;
    float issue_card_time = 0.0f;
    float glitch_flash = 0.0f;  // the bars' intensity; runs down on real time
    std::uint32_t hotfix_build = 2;
    float kraken_timer = 45.0f;
    float noclip_push_time = 0.0f;
    std::int32_t noclip_trial_uses = 99;  // runs below 0 once extended out of pity
    float last_vertical_speed = 0.0f;
    glm::vec2 dig_column{1000000.0f, 1000000.0f};
    std::uint32_t dig_count = 0;
    float wheel_cooldown = 0.0f;
    std::uint32_t dev_room_trips = 0;
    glm::vec3 return_point{0.0f};
    bool kraken_requested = false;
    bool dev_room_built = false;
    bool noodle_mode = false;
    std::uint8_t last_destination = 255;
    std::uint8_t last_hotfix = kNoHotfix;
    std::uint8_t levels_built = 0;
};

// The saved glitch sets by the names the layer uses for them.
inline std::uint32_t& features_seen(economy::Stats& s) { return s.features[0]; }
inline std::uint32_t features_seen(const economy::Stats& s) { return s.features[0]; }
inline std::uint32_t& feature_toggles(economy::Stats& s) { return s.features[1]; }
inline std::uint32_t feature_toggles(const economy::Stats& s) { return s.features[1]; }
inline bool dev_lunch_taken(const economy::Stats& s) { return s.feature_flags != 0; }
// A set bit switches the feature off.
inline bool switched_off(const economy::Stats& s, std::uint8_t feature) { return (feature_toggles(s) >> feature) & 1u; }

// ---- components ----

// On a person once the player was credited with seeing it glitch.
struct SeenT {};
struct SeenH {};
struct SeenN {};
// The developer console's panel and its one text.
struct ConsoleRoot {};
struct ConsoleText {};

// A living wheel.
struct Sentient {
    float age = 0.0f;
    float life = 0.0f;
    glm::vec3 heading{1.0f, 0.0f, 0.0f};
    float spin = 0.0f;  // roll about the axle, radians
    float spin_sign = 1.0f;  // the side it circles the player on
    bool awake = false;
    bool found_player = false;
};

// In the kraken's grip: seconds since it took hold.
struct KrakenGrip {
    float held = 0.0f;
};

// The known-issue card, its lines and the bars that flicker over the screen.
struct ToastRoot {};
struct ToastLine {
    std::uint8_t role = 0;  // 0 header, 1 title, 2 description, 3 status
};
struct GlitchBar {
    std::uint8_t index = 0;
};

struct GlitchAssets {
    eng::Handle<eng::Mesh> wheel_mesh;
    eng::Handle<eng::Mesh> portal_ring_mesh;
    eng::Handle<eng::Mesh> portal_disc_mesh;
    eng::Handle<eng::Mesh> lunch_mesh;
    eng::Handle<eng::Mesh> test_cube_mesh;
    eng::Handle<eng::StandardMaterial> surface_material;
    eng::Handle<eng::StandardMaterial> glow_material;
    eng::Handle<eng::StandardMaterial> portal_material;
    eng::Handle<eng::StandardMaterial> placeholder_material;
};

// ---- rules ----

// The layer's draws: the counter (already bumped) spread by the golden ratio, with the
// system's own salt.
inline std::uint64_t layer_seed(std::uint64_t counter, std::uint64_t salt) {
    return (counter * 0x9E3779B97F4A7C15ull) ^ salt;
}
// A seed from the game clock: elapsed milliseconds, saturating, with the system's salt.
std::uint64_t clock_seed(double elapsed_secs, std::uint64_t salt);
// A random direction, by rejection from the unit cube.
glm::vec3 random_unit(::SplitMix64& rng);

// "007" for feature 6.
std::string issue_number(std::uint8_t id);
// A known-issue card's first and last lines, written over `out` in the room it has.
void write_card_header(std::string& out, std::uint8_t id, std::uint32_t found);
void write_card_status(std::string& out, std::uint8_t id);
// The card's size at `t` of `duration` seconds: pops in with an overshoot, shrinks away at the end.
float card_scale(float t, float duration);
// The texts' alpha: fades out over the last 0.4 s.
float card_alpha(float t, float duration);

struct BarLook {
    bool shown = false;
    float top_percent = 0.0f;
    float height_px = 0.0f;
    float left_px = 0.0f;
    glm::vec4 colour{0.0f};  // sRGB
};
// Bar `index` on frame `k` while the screen glitches.
BarLook glitch_bar(std::uint32_t index, std::uint32_t k);

// What the player says as he flops at `x`.
std::string_view flop_caption(float x);

// The joke of a hotfix kind; none for kinds that have no note.
std::optional<std::string_view> patch_note(std::uint8_t kind);
float hotfix_duration(std::uint8_t kind);
// A random kind other than `last`.
std::uint8_t random_hotfix(::SplitMix64& rng, std::uint8_t last);

// The player's heading on whirling arms: the move keys turned by the camera's yaw, unit length.
glm::vec2 helicopter_direction(glm::vec2 move, float yaw);

// ---- shared spawns ----

// Googly eyes on both faces of a wheel of radius `r`; without the people's eye meshes, none.
void add_googly_eyes(eng::Commands& commands, const characters::CharacterAssets* people, eng::Entity wheel, float r);
// A wheel that is alive from the start; draws twice from `rng`.
void spawn_free_range_wheel(eng::Commands& commands, const GlitchAssets* assets,
                            const characters::CharacterAssets* people, glm::vec3 at, ::SplitMix64& rng);

// Builds the layer's meshes and materials.
GlitchAssets make_glitch_assets(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);

struct GlitchesPlugin {
    void build(eng::App& app) const;
};

}  // namespace glitches
