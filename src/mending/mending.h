#pragma once
// The island mending itself at the pace of the player's "Island memory": road crews fill
// craters on the roads behind cones and signs and leave asphalt patches, craters off the
// roads close by themselves, and the works vehicles blink their beacons and drive off.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "common/common.h"
#include "meshgen/meshgen.h"
#include "planted/planted.h"
#include "terrain/terrain.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/layout.h"

namespace characters {
struct CharacterAssets;
}
namespace props {
struct PropAssets;
}
namespace vehicles {
struct VehicleModelCache;
}

namespace mending {

// A tow truck: the police never take it.
struct TowTruck {};

using Planted = planted::Planted;
using Worker = planted::Worker;

// A crater as every list of this module names it: equal only when all five numbers are.
using Crater = terrain::Crater;

// The maps key a crater by the bits of its x, z and radius.
struct CraterKey {
    std::uint32_t x = 0, z = 0, radius = 0;
    auto operator<=>(const CraterKey&) const = default;
};
CraterKey key_of(const Crater& crater);

struct RoadAnswer {
    bool on_road = false;
    std::size_t road = 0;
    bool operator==(const RoadAnswer&) const = default;
};

struct CrewJob {
    std::vector<eng::Entity> props;    // twelve cones, then the two signs
    std::vector<eng::Entity> workers;  // the two workers
    bool finished = false;
    float since_finished = 0.0f;
    eng::Entity truck;
    std::size_t road = 0;
    Crater crater;
    float elapsed = 0.0f;
    float progress = 0.0f;  // share of the crater filled
    float shout_cooldown = 0.0f;
    std::uint8_t culture = 0;  // 3 Dutch, 4 Caribbean, else 0: the language they speak
    // The crater left the list while the crew worked (requests filled it): it stops raising
    // and leaves without mending, patching or counting.
    bool crater_gone = false;
};

struct Scorch {
    Crater crater;
    std::optional<eng::Entity> mark;
};

struct Healing {
    Crater crater;
    float progress = 0.0f;
};

struct CraterSight {
    std::vector<eng::Entity> tourists;
    Crater crater;
    std::uint8_t culture = 0;  // 3 Dutch, 4 Papiamento, else English
};

struct ForesterJob {
    std::vector<std::pair<eng::Entity, bool>> trees;  // the fallen tree and whether a sapling follows
    std::vector<eng::Entity> workers;
    eng::Entity truck;
    float time = 0.0f;
    bool planted = false;
};

struct Mending {
    std::vector<double> crater_ages;  // by crater index: the game day each was first seen
    std::vector<Scorch> scorches;
    std::vector<CrewJob> crews;
    std::vector<Healing> healing;
    std::vector<std::array<float, 4>> patches;  // x, y, z, radius; saved
    std::optional<Crater> claimed;              // the player's road-crew job
    std::optional<eng::Handle<eng::StandardMaterial>> mark_material;
    std::map<CraterKey, RoadAnswer> road_cache;
    std::map<CraterKey, float> stored_fill;
    std::size_t scorch_cursor = 0;
    std::size_t restored_count = 0;
    std::int32_t patched_count = 0;
    std::int32_t healed_count = 0;
    float dispatch_timer = 0.0f;
    // Wrecked vehicles and fallen trees by entity, with the game day each was first seen.
    std::map<eng::Entity, double> wrecks;
    std::map<eng::Entity, double> fallen_trees;
    std::vector<ForesterJob> forester_jobs;  // at most one
    std::vector<CraterSight> sights;
    std::uint32_t tow_trucks_sent = 0;
    std::uint32_t replanted_count = 0;
    bool memory_overridden = false;
    std::uint8_t memory_override = 0;
    bool restored = false;
};

// A request to fill `amount` of a listed crater; one that is not listed does nothing.
struct FillCrater {
    Crater crater;
    float amount = 0.0f;
};

// On a works vehicle's beacon light; `lamp` is the glowing box beside it.
struct Beacon {
    eng::Entity lamp;
    double phase = 0.0;  // s blinking; double so that a long run keeps the blink even
};

// On a crew vehicle that is done and leaves with the traffic.
struct DriveOff {
    float time = 0.0f;
    bool started = false;
};

// ---- island memory and game days ----

inline constexpr std::uint8_t kShort = 0;
inline constexpr std::uint8_t kMiddle = 1;

// The memory in force: the override when set, else the setting.
std::uint8_t island_memory(const Mending& mending, std::uint8_t setting);
// The day number plus the time of day.
double game_days(std::uint32_t day, float time);
// How old a road crater must be for a crew or a far fill; none: never.
std::optional<double> crew_min_age(std::uint8_t memory);

// ---- the crater books ----

RoadAnswer crater_road(const worldgen::IslandLayout& layout, glm::vec3 centre, float radius);
RoadAnswer cached_crater_road(Mending& mending, const worldgen::IslandLayout& layout, const Crater& crater);
bool crater_needs_filling(Mending& mending, const worldgen::IslandLayout& layout, const Crater& crater);
float stored_fill(const Mending& mending, const Crater& crater);
void forget_crater(Mending& mending, terrain::TerrainEdits& edits, const Crater& crater);
// "patch x y z r" lines, shortest float forms.
std::string patch_text(std::span<const std::array<float, 4>> patches);
void publish_for_save(const Mending& mending);
// A saved patch worth laying again: finite, with a radius in (0, 100].
bool patch_is_sound(const std::array<float, 4>& patch);

// ---- lines ----

std::string_view shout_line(std::uint8_t culture, std::size_t index);
std::string_view work_line(std::uint8_t culture, std::size_t index);
std::string_view done_line(std::uint8_t culture);
extern const std::array<std::string_view, 5> kFeedPosts;
inline constexpr std::string_view kCrewComing = "A road crew is on its way to a crater. They're bringing cones.";
inline constexpr std::string_view kCrewDone = "A road crew has filled in a crater. You can still tell where it was.";

// ---- road marks and road works ----

// A point on the road at the crater: `across` from the centre line (squashed to 0.15 m inside
// its edge), `along` from the point nearest the crater; 0.075 m above the surface.
struct RoadFrame {
    const worldgen::Road* road = nullptr;
    float s0 = 0.0f;
    float length = 0.0f;
    float half_across = 0.0f;
    float centre_across = 0.0f;  // the crater centre's offset from the centre line
};
RoadFrame road_frame(const worldgen::Road& road, glm::vec3 centre);
glm::vec3 road_frame_point(const RoadFrame& frame, float across, float along);
void add_ground_triangle(meshgen::MeshBuilder& builder, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 ca,
                         glm::vec4 cb, glm::vec4 cc);
void add_road_strip(meshgen::MeshBuilder& builder, const RoadFrame& frame, std::size_t n, float a0, float a1, float b0,
                    float b1, float lift, glm::vec4 colour);
// The ragged rim factor of direction k, from the integer parts of x and z.
float scorch_rim(float x, float z, std::uint32_t k);
// The mesh of a mark; none for a patch whose usable width is under 0.6 m.
std::optional<meshgen::MeshBuilder> road_mark_mesh(const worldgen::Road& road, glm::vec3 centre, float size, bool patch);
std::optional<eng::Entity> spawn_road_mark(eng::Commands& commands, const std::vector<worldgen::Road>& roads,
                                           std::size_t road, eng::Assets<eng::Mesh>& meshes,
                                           eng::Assets<eng::StandardMaterial>& materials,
                                           std::optional<eng::Handle<eng::StandardMaterial>>& mark_material,
                                           glm::vec3 centre, float size, bool patch);
// The size of a scorch with `remaining` of its crater left: 0.3 to 1 of the radius.
float scorch_size(float radius, float remaining);
void shrink_scorch(eng::Commands& commands, const std::vector<worldgen::Road>& roads, eng::Assets<eng::Mesh>& meshes,
                   eng::Assets<eng::StandardMaterial>& materials, Mending& mending, const Crater& crater,
                   float remaining);

// Where a road works sign stands and which way it faces (yaw), s = 0 or 1.
struct SignSpot {
    glm::vec2 at{0.0f};  // x, z
    float yaw = 0.0f;
};
SignSpot sign_spot(glm::vec2 centre, float radius, glm::vec2 dir, float half_width, int s);
std::array<std::string, 2> sign_text(std::uint8_t culture);
std::vector<eng::Entity> put_up_road_works(eng::Commands& commands, const props::PropAssets& props,
                                           const worldgen::IslandLayout& layout, const Crater& crater,
                                           std::size_t road, glm::vec2 dir, std::uint8_t culture,
                                           eng::Assets<eng::Mesh>& meshes);

// ---- crews ----

std::uint8_t crater_culture(const worldgen::IslandLayout& layout, glm::vec2 at);

// What spawning a crew takes.
struct CrewKit {
    eng::Assets<eng::Mesh>& meshes;
    eng::Assets<eng::StandardMaterial>& materials;
    const vehicles::VehicleModelCache& cars;
    const props::PropAssets& props;
    const characters::CharacterAssets& people;
};
std::uint64_t crew_seed(float x, float z);
std::vector<eng::Entity> spawn_road_workers(eng::Commands& commands, const characters::CharacterAssets& people,
                                            const worldgen::IslandLayout& layout, const Crater& crater,
                                            std::size_t road, std::uint64_t seed);
CrewJob dispatch_road_crew(eng::Commands& commands, CrewKit& kit, const worldgen::IslandLayout& layout,
                           const Crater& crater, std::size_t road);

// ---- beacons ----

// Whether the sun is far enough down for the beacons to light up.
bool beacon_night(float time_of_day);
// The blink: lit for the first 0.45 of every half second.
bool beacon_on(double phase);
// The beacon's seat on a kind: on the cabin's top, else 0.9 m up; 0.25 m back.
glm::vec3 roof_point(vehicles::VehicleKind kind);
void add_beacon_light(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                      eng::Assets<eng::StandardMaterial>& materials, eng::Entity vehicle, vehicles::VehicleKind kind);
// Whether a leaving vehicle `t` s on and `d` m from the player goes.
bool drive_off_done(float t, float d);

// ---- street props going home ----

// Where a street prop stood when the homes were recorded; never changes.
struct Home {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::optional<common::Breakable> breakable;
    glm::vec3 position{0.0f};
};

// On a street prop found away from home: the game day it was found.
struct Displaced {
    double since = 0.0;
};

// The glowing copy at a carried prop's home.
struct HomeGhost {};

// The turn between two unit rotations, 2·acos(min(|q·h|, 1)).
float turn_between(glm::quat q, glm::quat h);
// The mender's test: more than 0.8 m off or turned more than 0.4 rad.
bool away_for_mender(glm::vec3 at, glm::quat rotation, const Home& home);
// The player's test: more than 1.5 m off or turned more than 0.5 rad.
bool away_for_hand(glm::vec3 at, glm::quat rotation, const Home& home);
// Dropped close enough to snap back: under 1.6 m across and 3 m up or down.
bool close_enough_to_snap(glm::vec3 at, const Home& home);
// "HYDRANT" … for the Earn reason, and the council's fee; kinds outside the table pay nothing.
std::string_view put_back_name(std::uint8_t kind);
std::int64_t put_back_fee(std::uint8_t kind);
// How long a displaced prop waits for the mender; none: never.
std::optional<double> prop_delay(std::uint8_t memory);
// The feed line for the kinds put back since the last post: the first row of the table whose
// kind was logged; none when no row matches.
std::optional<std::string_view> put_back_post(std::span<const std::uint8_t> kinds, bool dutch);
inline constexpr std::string_view kPutBackHint = "THE GLOWING ONE IS WHERE IT GOES. PUT IT BACK, CITIZEN.";
eng::StandardMaterial ghost_material();

// ---- tow trucks ----

// On a wreck being towed away.
struct Towed {
    eng::Entity truck;
    float time = 0.0f;  // s since the truck came
};
// Before a truck comes for a wreck (game days); none: never.
std::optional<double> tow_delay(std::uint8_t memory);
inline constexpr std::string_view kTowComing = "A tow truck has come for a wreck. It'll be a fridge by Tuesday.";
// Where a towed wreck goes behind its truck `t` s after it came.
struct TowPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
TowPose tow_target(glm::vec3 truck_at, glm::vec3 truck_forward, float wreck_half, float truck_half, float t);
// The spherical step from `from` to `to` by `f`; a normalised lerp when they nearly agree.
glm::quat tow_slerp(glm::quat from, glm::quat to, float f);

// ---- foresters and saplings ----

struct Sapling {
    double planted = 0.0;    // game days
    double grow_time = 0.0;  // game days to full size
    float full_scale = 1.0f;
};
// How long a tree lies before the foresters come, and how long a sapling grows; none: never.
std::optional<double> forester_wait(std::uint8_t memory);
std::optional<double> sapling_grow_time(std::uint8_t memory);
// The scale of a sapling `p` of its way grown (clamped), times its full scale.
float sapling_scale(double p, float full_scale);
inline constexpr std::string_view kForestersOut = "The foresters are out, replanting where the trees came down.";

// ---- crater sights ----

struct Tourist {
    float photo_timer = 0.0f;
};
// The sign's two lines for a crater first seen at game day `first_seen`.
std::array<std::string, 2> sight_sign_text(std::uint8_t culture, glm::vec3 centre, double first_seen);
std::string sight_post(glm::vec3 centre, double first_seen);
std::string_view tourist_remark(std::uint8_t culture, std::uint64_t draw);
// The day written on a sight's sign: day 1 is the world's first.
std::uint64_t sight_day(double first_seen);
meshgen::MeshBuilder sight_sign_mesh(const std::array<std::string, 2>& text);

struct MendingPlugin {
    void build(eng::App& app) const;
};

}  // namespace mending
