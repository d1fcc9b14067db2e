#pragma once
// The fair by the big wheel: the High Striker ($2, three swings against a meter, the bell wins a
// plush toy) and the Duck Gallery ($3, twenty seconds of tin ducks at $2 each), and the HUD chip
// that shows the game running.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "landmark_sites/landmark_sites.h"
#include "worldgen/layout.h"

namespace fair {

inline constexpr std::int64_t kStrikerPrice = 2;
inline constexpr std::int64_t kGalleryPrice = 3;
inline constexpr float kSpawnDelay = 5.0f;
inline constexpr float kStallReach = 3.6f;
// Either stall is a place to use G at, within the stall reach.
inline constexpr common::UsePlace kStallUse{kStallReach, "fair stall"};
inline constexpr float kGalleryLength = 20.0f;
inline constexpr std::uint64_t kSiteSalt = 0x9e3779b97f4a8607ull;

struct TinDuck {
    eng::Entity entity;
    std::uint64_t row = 0;  // 0 the upper rail, 1 the lower
    float phase = 0.0f;     // along the rail's cycle
    bool standing = true;
};

struct Fair {
    std::vector<TinDuck> ducks;
    std::optional<float> striker_clock;  // the meter swings while some
    std::optional<float> puck_height;    // the puck flies while some
    float puck_speed = 0.0f;
    float meter_value = 0.0f;
    std::optional<float> gallery_time_left;
    std::optional<eng::Entity> puck;
    std::optional<glm::vec3> striker_position;
    glm::vec3 striker_facing{0.0f, 0.0f, 1.0f};
    std::optional<glm::vec3> gallery_position;
    glm::vec3 gallery_facing{0.0f, 0.0f, 1.0f};
    float spawn_timer = 0.0f;
    std::uint32_t swings_left = 0;
    std::uint32_t ducks_hit = 0;
    bool spawned = false;
};

// Markers of the chip and its text.
struct FairChip {};
struct FairText {};

// ---- the site ----

// The big wheel, else the first town's centre; none without either.
std::optional<glm::vec2> search_centre(const worldgen::IslandLayout& layout, const landmarks::LandmarkSites& sites);
struct FairSite {
    glm::vec3 at{0.0f};     // on the highest of the four samples
    glm::vec3 facing{0.0f, 0.0f, 1.0f};  // towards the search centre
    glm::quat yaw{1.0f, 0.0f, 0.0f, 0.0f};
};
using Blocked = std::function<bool(glm::vec3 half, glm::vec3 centre, glm::quat rotation)>;
// 300 tries on a widening ring round the centre.
std::optional<FairSite> find_site(const worldgen::IslandLayout& layout, glm::vec2 centre, const Blocked& blocked);
glm::vec3 striker_base(const FairSite& s);
glm::vec3 gallery_base(const FairSite& s);

// ---- having a go ----

enum class Stall : std::uint8_t { None, Striker, Gallery };
// The stall within reach of `player`, the High Striker first; none while a game runs.
Stall stall_at(const Fair& f, glm::vec3 player);
bool game_running(const Fair& f);
enum class Go : std::uint8_t { Refused, Started };
// Takes the price and starts the stall's game (the ducks are the caller's), or refuses.
Go pay_for(Fair& f, economy::Stats& stats, Stall stall);

// ---- the High Striker ----

// The meter's triangle wave: 0 to 1 in 0.9 s and back.
float meter_at(float t);
struct SwingEnd {
    std::uint32_t score = 0;   // whole percent
    float percent = 0.0f;
    bool bell = false;
    bool closing = false;  // the game is over: the closing notice
    std::string stamp;
};
struct StrikerStep {
    bool swung = false;
    std::optional<SwingEnd> ended;
    float puck_rise = 0.0f;  // above the rest point, for the puck's placement
};
// One frame; `clicked` is the left button pressed this frame.
StrikerStep step_striker(Fair& f, economy::Stats& stats, float dt, bool clicked);
std::string swing_stamp(std::uint32_t score, float percent);

// ---- the Duck Gallery ----

// A duck's place at `elapsed` seconds into a game.
glm::vec3 duck_spot(glm::vec3 base, glm::vec3 facing, const TinDuck& duck, float elapsed);
// The standing duck nearest the ray in angle, and that angle; none when none stands.
std::optional<std::pair<std::size_t, float>> aimed_duck(const std::vector<TinDuck>& ducks,
                                                        const std::vector<glm::vec3>& centres, glm::vec3 from,
                                                        glm::vec3 direction);
struct GalleryEnd {
    std::uint32_t hit = 0;
    bool plush = false;
    std::string stamp;
    std::int64_t pay = 0;
};
struct GalleryStep {
    bool shot = false, hit = false;
    std::optional<GalleryEnd> ended;
};
// One frame: `spots` receives each duck's place; `aim` is the click's ray (origin, unit
// direction) when the left button was pressed this frame.
GalleryStep step_gallery(Fair& f, economy::Stats& stats, float dt,
                         const std::optional<std::pair<glm::vec3, glm::vec3>>& aim, std::vector<glm::vec3>& spots);

// ---- the chip ----

// The chip's line for the game running; false (and `out` untouched) when none runs.
bool chip_line(const Fair& f, const economy::Stats& stats, std::string& out);

struct FairPlugin {
    void build(eng::App& app) const;
};

}  // namespace fair
