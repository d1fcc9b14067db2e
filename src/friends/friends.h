#pragma once
// Ten regulars of the island: each hangs about a spot of its own, greets a friend in passing,
// asks one favour a day on G, pays in money, hearts and gifts, and remembers a punch.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "economy/economy.h"
#include "engine/app.h"
#include "worldgen/layout.h"

namespace friends {

inline constexpr std::size_t kFriendCount = 10;

struct FriendDef {
    std::string_view name;
    bool item = false;            // paid in a resource rather than a counter's rise
    std::uint8_t resource = 0;    // for an item favour
    std::uint32_t target = 0;
    std::uint32_t (*progress)(const economy::Stats&) = nullptr;
    std::array<std::string_view, 3> greetings;  // 0-1, 2-3 and 4-5 hearts
    std::string_view request, done, gift, best;
    std::uint8_t look_kind = 0;
};
// The regulars, by friend index; the journal reads them too.
extern const std::array<FriendDef, kFriendCount> kFriends;

struct Friends {
    std::vector<eng::Entity> regulars;  // in friend-index order
    std::array<std::optional<std::uint32_t>, kFriendCount> open{};  // the progress when asked
    std::array<std::uint64_t, kFriendCount> last_talk_day{};
    std::array<float, kFriendCount> greet_cooldown{};
    float spawn_timer = 0.0f;
    bool spawned = false;
};

struct RegularTag {
    std::uint64_t index = 0;
};

struct Haunt {
    glm::vec3 home{0.0f};
    glm::vec3 goal{0.0f};
    float timer = 0.0f;
};

std::uint32_t& points_of(economy::Stats& stats, std::size_t i);
std::uint32_t points_of(const economy::Stats& stats, std::size_t i);
std::uint32_t hearts(std::uint32_t points);
// The favour's measure now: its resource's count, or its counter.
std::uint32_t progress_of(std::size_t i, const economy::Stats& stats);
bool favour_done(std::size_t i, std::uint32_t start, const economy::Stats& stats);

// What a greeting in passing says, if the regular greets at all.
std::optional<std::string> greeting(std::size_t i, std::uint32_t points, double elapsed);

// Everything one talk on G says and pays; the talk has already changed `friends` and `stats`.
struct Talk {
    std::string line;
    std::optional<std::string> notice;
    std::vector<economy::Earn> pay;
    std::vector<std::string> stamps;
    bool heart_up = false;
};
Talk talk(std::size_t i, Friends& friends, economy::Stats& stats, std::uint64_t today);

std::string label(std::size_t i, const Friends& friends, const economy::Stats& stats);
// The same written over `out`, which keeps its room from one frame to the next.
void write_label(std::string& out, std::size_t i, const Friends& friends, const economy::Stats& stats);
// "GARY WILL REMEMBER THAT."
std::string grudge_line(std::size_t i);

// A career site or venue the regulars may stand beside.
struct Site {
    glm::vec3 at{0.0f};
    std::uint8_t kind = 0;
};
struct Placement {
    glm::vec3 at{0.0f};  // on the ground
    float facing = 0.0f;
    bool operator==(const Placement&) const = default;
};
// Where the ten stand, from the world seed; absent lists send their regulars to town.
std::array<Placement, kFriendCount> place_friends(const worldgen::IslandLayout& layout,
                                                  std::optional<std::span<const Site>> careers,
                                                  std::optional<std::span<const Site>> venues);

// One frame of strolling: the new goal when the timer ran out, and the velocity and facing.
struct Stroll {
    glm::vec3 velocity{0.0f};
    std::optional<float> facing;
};
Stroll wander(std::size_t i, Haunt& haunt, glm::vec3 at, glm::vec3 velocity, float dt, double elapsed);

struct FriendsPlugin {
    void build(eng::App& app) const;
};

}  // namespace friends
