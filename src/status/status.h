#pragma once
// What the island thinks of the player: fame and standing earned by deeds and fading with
// time, the title they make with its chip on the HUD, fans who shout in their town's
// language, and a photographer who circles anyone famous enough to be worth a picture.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "economy/economy.h"
#include "engine/app.h"
#include "noise/noise.h"

namespace status {

inline constexpr std::uint8_t kNoDeed = 255;
inline constexpr std::size_t kDeedKinds = 32;
inline constexpr std::size_t kDeedCounters = 28;
inline constexpr std::size_t kRememberedDeeds = 8;

// The kinds of deed, good (0..11 and 31) and bad (12..30).
enum class Deed : std::uint8_t {
    FireOut = 0,
    ThiefCaught = 1,
    HelpedOut = 2,
    Favour = 3,
    Lift = 4,
    Delivery = 5,
    HardWork = 6,
    Carnival = 7,
    StreetParty = 8,
    WeddingHonk = 9,
    MarketShopping = 10,
    Tips = 11,
    StreetRace = 12,
    Escape = 13,
    PoliceCarWrecked = 14,
    Arrested = 15,
    WeddingCrashed = 16,
    RanOver = 17,
    Punching = 18,
    CarTheft = 19,
    Explosions = 20,
    BuildingDown = 21,
    Stampede = 22,
    CowLaunch = 23,
    PoliceChase = 24,
    Fights = 25,
    TreeFelling = 26,
    CarAlarms = 27,
    ThrownOut = 28,
    Crashes = 29,
    NearMisses = 30,
    TidyingUp = 31,
};

struct DeedDef {
    float fame = 0.0f;
    float standing = 0.0f;
    std::string_view fan_phrase;
    std::string_view feed_phrase;  // empty for deeds the feed does not hear of
};
const DeedDef& deed_def(std::uint8_t kind);
bool good_deed(std::uint8_t kind);
bool feed_deed(std::uint8_t kind);

// The deed kinds of the counters, in the order they are read and applied.
extern const std::array<std::uint8_t, kDeedCounters> kCounterKinds;
// The counters' totals in that order; "voxels" as a real hundredth.
std::array<double, kDeedCounters> counter_totals(const economy::Stats& stats);

struct RememberedDeed {
    std::uint8_t kind = kNoDeed;
    float age = 0.0f;
};

// The counters as last read: "voxels" whole, the others 32-bit, in `kCounterKinds` order.
struct CounterReading {
    std::uint64_t voxels = 0;
    std::array<std::uint32_t, kDeedCounters> counts{};
};

struct Status {
    std::optional<CounterReading> counter_snapshot;
    std::vector<RememberedDeed> deeds;  // oldest first, each kind once, at most 8
    std::string last_shout;
    std::unordered_map<eng::Entity, float> hit_cooldowns;
    std::unordered_map<eng::Entity, float> fan_cooldowns;
    float snapshot_timer = 0.0f;
    float feed_cooldown = 0.0f;
    float photographer_timer = 0.0f;
    float fan_cooldown = 0.0f;
    float fan_check_timer = 0.0f;
    std::uint8_t pending_deed = kNoDeed;
    std::uint8_t wanted_stars = 0;

    // Room for the eight deeds kept and the one coming in.
    Status() { deeds.reserve(9); }
};

// The deed rule: fame and standing move by the kind's amounts times `n`, slowing near their
// ends, and the deed becomes the newest remembered.
void apply_deed(economy::Stats& stats, std::vector<RememberedDeed>& deeds, std::uint8_t kind, float n);

// ---- titles --------------------------------------------------------------------------------

enum class Side : std::uint8_t { Good, Neutral, Bad };
Side standing_side(float standing);
// How many of 6, 20, 45 and 75 fame reaches; NaN reaches none.
std::uint8_t fame_tier(float fame);

struct Title {
    std::string_view text;     // "LOCAL HERO"
    std::string_view article;  // "the ", "a " or none
    glm::vec4 colour;          // sRGB
    std::uint8_t tier = 0;
};
Title title_for(float fame, float standing);
Title title_of(const economy::Stats& stats);

// "THE LOCAL HERO" from fame 20 on; none below.
std::optional<std::string> fame_title(const economy::Stats& stats);
struct Headline {
    float weight = 0.0f;
    std::string text;
};
// A headline when the title changed since (fame, standing) and the player is known at all.
std::optional<Headline> fame_headline(float previous_fame, float previous_standing, const economy::Stats& stats);
// "the local hero", "a familiar face", "that driver".
std::string title_with_article(std::string_view title);
// "THE LOCAL HERO", "A FAMILIAR FACE", "THAT DRIVER".
std::string chip_text(const Title& title);
// What wakes the chip: the text, fame by fives and standing by tens.
std::uint64_t chip_key(std::string_view text, float fame, float standing);

// ---- fans ----------------------------------------------------------------------------------

struct VendorAnswer {
    std::uint64_t price = 0;
    std::optional<std::string> line;
};
// What a street vendor charges a famous player: free now and then for the liked, double for
// the disliked.
VendorAnswer vendor_fame_reaction(std::uint64_t price, const economy::Stats& stats, float roll);

// The deed a fan of `good` mind brings up: a recent one, else the life's biggest; 255 for none.
std::uint8_t pick_deed(const std::vector<RememberedDeed>& deeds, const economy::Stats& stats, bool good,
                       SplitMix64& rng);
std::string compose_shout(const std::vector<RememberedDeed>& deeds, const economy::Stats& stats,
                          std::uint8_t culture, SplitMix64& rng);
// A shout that is not the last one, unless five tries keep making it.
std::string fan_shout(const Status& status, const economy::Stats& stats, std::uint8_t culture, SplitMix64& rng);

// ---- the chip and the photographer --------------------------------------------------------

struct StatusChip {};
struct StatusDot {};
struct StatusTitle {};

struct Paparazzo {
    float age = 0.0f;
    float shot_timer = 1.5f;
    float side = 1.0f;
};

struct StatusPlugin {
    void build(eng::App& app) const;
};

}  // namespace status
