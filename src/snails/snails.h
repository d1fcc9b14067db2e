#pragma once
// The Slakkenrace: a racing table by a town (a Dutch village when there is one), five snails
// with odds, $5 bets at their posts, slow races with naps and second winds, and the chip.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attractions/attractions.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs/entity.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace snails {

inline constexpr std::size_t kRacers = 5;
inline constexpr std::int64_t kStake = 5;
inline constexpr float kTrack = 5.0f;
inline constexpr float kBetReach = 8.0f;

struct Racer {
    std::string_view name;
    glm::vec4 colour{1.0f};  // linear, straight into the vertex colours
};
extern const std::array<Racer, kRacers> RACERS;

struct DerbySnail {
    eng::Entity snail;
    eng::Entity post;
    std::int64_t odds = 3;
    float progress = 0.0f;  // metres from the start line
    float base_speed = 1.0f;
    float speed = 1.0f;
    float nap = 0.0f;  // seconds left asleep
};

struct Derby {
    bool placed = false;
    float spawn_wait = 0.0f;
    std::uint64_t rng = 0x9e3779b97f4a2db4ull;
    std::optional<glm::vec3> table;  // the base centre
    glm::vec3 track_dir{1.0f, 0.0f, 0.0f};
    glm::vec3 front_dir{0.0f, 0.0f, 1.0f};
    std::vector<DerbySnail> snails;
    std::array<std::int64_t, kRacers> bets{};
    std::optional<float> countdown;
    std::optional<float> race_clock;
    std::uint32_t lines_said = 0;
    std::optional<float> carry_back;
    std::optional<std::size_t> last_winner;
};

struct DerbyChip {};
struct DerbyText {};

// ---- the rules, without an app -------------------------------------------------------------

// The towns in the order the search visits them: Dutch villages first, each group as listed.
std::vector<std::size_t> town_order(const worldgen::IslandLayout& layout);
inline constexpr int kTries = 900;
// The town (an index into `order`'s values) try `t` goes to.
std::size_t town_for_try(const std::vector<std::size_t>& order, int t);

// The table's frame at a candidate: front towards the town centre, the track across it.
struct Frame {
    glm::vec3 track{1.0f, 0.0f, 0.0f};
    glm::vec3 front{0.0f, 0.0f, 1.0f};
};
Frame frame_towards(glm::vec2 candidate, glm::vec2 town_centre);
glm::quat table_rotation(const Frame& f);

// The ground under the table's nine samples: the base height when it is fit for a table.
std::optional<float> table_ground(const worldgen::IslandLayout& layout, glm::vec2 candidate, const Frame& f);

struct Site {
    glm::vec3 base{0.0f};
    Frame frame;
};
// The first of the 900 tries that fits, or none. `tries_used` counts the tries made.
std::optional<Site> find_site(const worldgen::IslandLayout& layout, const attractions::BoxFree& box_free,
                              int* tries_used = nullptr);

// Odds by rank from the five paces and one draw per rank.
std::array<std::int64_t, kRacers> quote_odds(const std::array<float, kRacers>& paces,
                                             const std::array<float, kRacers>& draws);
void reset_race(Derby& d);

struct DerbyOutput {
    std::vector<common::Notify> notices;
    std::vector<common::PlaySfx> sounds;
    std::vector<feedback::Stamp> stamps;
    std::vector<economy::Earn> earnings;
    std::vector<common::SpawnFx> effects;
    bool moved = false;  // put the snails where their progress says
    void clear();
};

// A G press at racer `i`'s post (the reach and the aim are the caller's).
void place_bet(Derby& d, economy::Stats& stats, std::size_t i, DerbyOutput& out);
// Whether a snail falls asleep at draw `e` this frame: never near either end of the track.
bool dozes_off(float e, float c, float progress);
// One frame of the derby with the game clock's step `dt`.
void run_derby(Derby& d, economy::Stats& stats, float dt, DerbyOutput& out);
// The racer that wins among those past the line: the furthest, the later one on a tie.
std::optional<std::size_t> race_winner(const Derby& d);

std::string post_hint(const Derby& d, std::size_t i);
// The same into `out`, which keeps its room: no allocation once it has grown.
void write_post_hint(std::string& out, const Derby& d, std::size_t i);
// The chip's line; none while it is to be hidden.
std::optional<std::string> chip_line(const Derby& d);
// The same into `out`; false while the chip is hidden.
bool write_chip_line(std::string& out, const Derby& d);

// Where racer `i` sits on the table at its progress.
glm::vec3 snail_position(const Derby& d, std::size_t i);

meshgen::MeshBuilder table_mesh();
meshgen::MeshBuilder snail_mesh(std::size_t i);
meshgen::MeshBuilder post_mesh(std::size_t i);
// A torus in cream around the local z axis, as the snails' shells carry.
void add_shell_ring(meshgen::MeshBuilder& b, glm::vec3 centre, glm::quat rotation, float ring_radius,
                    float tube_radius, std::uint32_t ring_segments, std::uint32_t tube_segments);

struct SnailsPlugin {
    void build(eng::App& app) const;
};

}  // namespace snails
