#pragma once
// Members-only venues: five fenced circles by the towns, each with a bouncer at the gap, five
// members in its hat, a dress code, a suspicion meter, a perk at the centre display and a pin.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs/entity.h"
#include "feedback/feedback.h"
#include "landmarks/landmarks.h"
#include "meshgen/meshgen.h"
#include "say/say.h"
#include "worldgen/layout.h"

namespace venues {

enum class VenueKind : std::uint8_t { ConstructionSite = 0, CountryClub, Kitchen, GnomeConvention, RoyalGardenParty };
inline constexpr std::size_t kKinds = 5;

inline constexpr std::array<std::string_view, kKinds> VENUE_NAMES{
    "The Construction Site", "The Country Club", "The Kitchen at Chez Dorvel", "The Gnome Convention",
    "The Royal Garden Party"};
inline constexpr std::array<std::uint8_t, kKinds> REQUIRED_HATS{0, 2, 7, 12, 5};
inline constexpr std::array<std::uint32_t, kKinds> VENUE_COLOURS{0xffa000, 0x2e7d32, 0xeceff1, 0xd32f2f, 0x7b1fa2};
inline constexpr std::array<std::string_view, kKinds> ROLE_WORDS{"A BUILDER", "A MEMBER", "A CHEF", "A GNOME",
                                                                 "ROYALTY"};
inline constexpr std::array<std::string_view, kKinds> PIN_LETTERS{"B", "C", "K", "G", "R"};
inline constexpr std::array<std::string_view, kKinds> CENTRE_NAMES{
    "the materials pile", "the champagne table", "the kitchen counter", "the statue of the Founding Gnome",
    "the throne"};
// What members say; the first is the bouncer's greeting.
inline constexpr std::array<std::array<std::string_view, 4>, kKinds> CHATTER{{
    {"ALRIGHT?", "MIND THE HOLE.", "TEA BREAK'S AT ELEVEN. AND TWELVE.", "YOU NEW? DOESN'T MATTER."},
    {"WHAT HO!", "SPLENDID HAT, OLD BEAN.", "HAVE YOU TRIED THE TINY SANDWICHES?", "FRIGHTFULLY DORVEL WEATHER."},
    {"YES CHEF!", "BEHIND!", "WHO SEASONED THIS? MORE!", "TABLE SIX WANTS IT WELL DONE. MONSTERS."},
    {"HELLO, COUSIN.", "STAND STILL. WE STAND STILL. THAT'S OUR WHOLE THING.", "HAVE YOU BEEN FOUND YET?",
     "THE GARDENS ARE LISTENING."},
    {"YOUR MAJESTY.", "*curtsies*", "SCONE, YOUR HIGHNESS?", "LOVELY WEATHER WE'RE HAVING. BY ROYAL DECREE."},
}};
inline constexpr std::array<std::string_view, kKinds> RUMBLED_LINES{
    "WAIT A MINUTE... YOU'RE NOT A BUILDER! BUILDERS DON'T RUN!",
    "I SAY! THAT'S NO MEMBER! THAT'S A... A PERSON!",
    "YOU'RE NOT A CHEF! CHEFS DON'T DO THAT! SECURITY!",
    "GNOMES DON'T MOVE! IMPOSTOR! IMPOSTOR!",
    "THAT'S NOT THE QUEEN! OR THE KING! OR ANY OF THEM!"};

inline std::size_t index_of(VenueKind k) { return static_cast<std::size_t>(k); }
// The kind's colour as sRGB.
glm::vec3 kind_srgb(VenueKind k);

struct Venue {
    std::optional<eng::Entity> bouncer;
    glm::vec3 centre{0.0f};
    glm::vec3 door{0.0f};
    float barred_for = 0.0f;
    float perk_cooldown = 0.0f;
    VenueKind kind = VenueKind::ConstructionSite;
};

struct Venues {
    std::optional<std::size_t> inside;
    std::vector<Venue> list;  // an index here is the venue's identity: members, `inside`, pins
    float suspicion = 0.0f;   // 0..100
    float wait = 0.0f;
    float shout_cooldown = 0.0f;
    bool placed = false;
    bool pins_made = false;
};

// On every member and on every bouncer.
struct Member {
    std::uint32_t venue = 0;
    glm::vec3 home{0.0f};
    float timer = 0.0f;
};
struct Bouncer {};

struct MeterChip {};
struct MeterText {};
struct MeterFill {};

// ---- the rules, without an app -------------------------------------------------------------

inline constexpr float kRadius = 9.0f;
inline constexpr float kDoorDistance = 9.8f;
inline constexpr float kBarredFor = 90.0f;
inline constexpr float kPerkCooldown = 480.0f;

std::string_view hat_name(VenueKind kind);
// The player's hat number for a stored wardrobe row, read as the wardrobe shows it.
std::uint8_t player_hat(std::uint8_t row);
std::string upper(std::string_view s);
std::string_view compass_word(float dx, float dz);

// What the venues' physics tests ask: whether the ground box is taken, whether the path from
// the door to the road is blocked (a ball cast of radius 0.6).
struct PlacementQueries {
    std::function<bool(glm::vec3 centre, glm::vec3 half_extents)> box_taken;
    std::function<bool(glm::vec3 from, glm::vec3 direction, float distance)> path_blocked;
};

struct PlannedMember {
    glm::vec3 home{0.0f};
    float yaw = 0.0f;
    characters::Look look;
    float timer = 0.0f;
};
struct PlannedVenue {
    VenueKind kind = VenueKind::ConstructionSite;
    glm::vec3 centre{0.0f};
    float yaw = 0.0f;
    glm::vec3 door{0.0f};
    characters::Look bouncer_look;
    std::array<PlannedMember, 5> members;
};
struct VenuePlan {
    std::vector<PlannedVenue> venues;
    std::vector<std::string> warnings;
};

// Where the five venues go, from the seed, the layout and the answers of `queries`; kept clear
// of the careers' places.
VenuePlan plan_venues(const worldgen::IslandLayout& layout, const landmarks::RoadGrid& roads,
                      std::span<const glm::vec3> keep_clear, const PlacementQueries& queries);

// The fenced circle with its centre display, in the venue's frame (+Z to the entrance).
meshgen::MeshBuilder build_grounds_mesh(VenueKind kind);

// Everything a venue step asks of the world; the systems send it on.
struct VenueOutput {
    std::vector<npc::Say> says;
    std::vector<feedback::Stamp> stamps;
    std::vector<common::Notify> notices;
    std::vector<common::PlaySfx> sounds;
    std::vector<economy::Earn> earnings;
    std::optional<glm::vec3> player_push;  // a ragdoll push of the player
    std::optional<glm::vec3> vehicle_kick;  // added to the driven vehicle's velocity
    void clear();
};

// The bouncer shows the player out: a tumble away from the centre and a ban of 90 s.
void throw_out(Venues& venues, std::size_t venue, economy::Stats& stats, glm::vec3 player,
               std::optional<eng::Entity> speaker, std::string line, VenueOutput& out);

// What the door sees this frame.
struct DoorSense {
    std::optional<glm::vec3> at;  // the vehicle driven, else the body
    bool driving = false;
    bool flopping = false;
    bool shoveable = true;  // the vehicle driven has a velocity to push
};
// Cooldowns, then admission or a throw-out.
void check_door(Venues& venues, economy::Stats& stats, const DoorSense& sense, float dt, VenueOutput& out);

struct Conduct {
    bool running = false;
    bool rising = false;
    bool punching = false;
    bool carrying = false;
    bool flopping = false;
};
float suspicion_rate(const Conduct& c);

struct MemberAt {
    eng::Entity entity;
    std::uint32_t venue = 0;
    glm::vec3 at{0.0f};
};
// One frame of the members' suspicion; `last` is the value the step saw last frame.
void update_suspicion(Venues& venues, economy::Stats& stats, float& last, float dt, const Conduct& conduct,
                      glm::vec3 player, std::span<const MemberAt> members, VenueOutput& out);

// G at the centre display; `gnome` is the nearest gnome still hidden.
void help_yourself(Venues& venues, economy::Stats& stats, economy::Buffs& buffs, glm::vec3 player,
                   std::optional<glm::vec3> gnome, VenueOutput& out);
// $150 more a tenth per rank up to ten.
std::int64_t insider_tip(std::uint64_t rank);
std::uint64_t minutes_left(float seconds);

struct Verdict {
    std::string_view words;
    glm::vec3 srgb{1.0f};
};
const Verdict& verdict(float suspicion);
std::string meter_text(VenueKind kind, float suspicion);
// The same into `out`, which keeps its room.
void write_meter_text(std::string& out, VenueKind kind, float suspicion);

struct VenuesPlugin {
    void build(eng::App& app) const;
};

}  // namespace venues
