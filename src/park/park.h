#pragma once
// The City's park: paths, flower beds, trees, benches and a fountain with a statue of a very
// average citizen, laid out once when play begins; its pigeons, visitors, busker and the
// afternoon brass band, and sitting down on any bench of the island.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

#include "culture/culture.h"
#include "economy/economy.h"

namespace props {
struct PropAssets;
}

namespace park {

// ---- components -------------------------------------------------------------------------

// The fountain; its water bursts gather time here.
struct ParkFountain {
    float emit_timer = 0.0f;
};

// The stand the vendor sells from.
struct IceCreamStand {
    std::uint8_t state = 0;
};
inline constexpr common::UsePlace kIceCreamUse{2.8f, "ice cream"};

// One of the park's pigeons: where it lives, where it goes, and whether it is up in the air.
struct Pigeon {
    glm::vec3 home{0.0f};
    glm::vec3 target{0.0f};
    float flight = 0.0f;  // > 0 circling (seconds left), < 0 coming down, 0 on the ground
    glm::vec3 velocity{0.0f};
    float wander = 0.0f;      // s to the next stroll
    float seed = 0.0f;        // 1.7 x its number: staggers phases and draws
    float crumb_time = 0.0f;  // s it still follows the player's crumbs
};

// A pigeon's wing child; -1 left, +1 right.
struct Wing {
    float side = 1.0f;
};

// One of the park's people and the part it plays.
struct Parkgoer {
    std::uint32_t kind = 0;  // 0 jogger, 1 chatter, 2 vendor, 3 customer, 4 sitter, 5 busker
    float dir = 1.0f;        // a jogger's way round
    glm::vec3 home{0.0f};
    glm::vec3 target{0.0f};  // what it looks at
    float timer = 0.0f;      // s to its next action
};

struct BuskerGuitar {
    eng::Entity busker;
};

struct BuskerHat {
    eng::Entity busker;
    float cooldown = 0.0f;
};
inline constexpr common::UsePlace kBuskerHatUse{2.6f, "busker's hat"};

// On the player's body while it sits on a bench.
struct Seated {
    eng::Entity bench;
    glm::vec3 seat{0.0f};
    float yaw = 0.0f;
    float time = 0.0f;
};

// A member of the brass band.
struct Bandsman {
    glm::vec3 home{0.0f};
    std::uint8_t instrument = 3;  // 3 trumpet, 4 tuba, 5 bass drum, 6 trombone
};

// The dog on its lead; it looks along its local -z.
struct Dog {
    std::array<eng::Entity, 4> legs;  // front left, front right, back left, back right
    eng::Entity tail;
    float phase = 0.0f;  // the gait, radians
    float yaw = 0.0f;
};

// The person walking the dog round the park.
struct DogWalker {
    eng::Entity dog;
    eng::Entity lead;
    float route = 51.9f;  // metres along the round, walked downward
    float pause = 0.0f;   // s left of this stop
    float next_stop = 9.0f;
    float bark_cooldown = 0.0f;
};

// ---- the layout -------------------------------------------------------------------------

// The brightness of segment k of path arm a: within 3 % of 1, the same in every world.
float arm_brightness(std::uint32_t arm, std::uint32_t segment);

// Four corners (s, t) along an arm of direction (dx, dz) as world points 0.035 m above the ground.
std::array<glm::vec3, 4> project_path_quad(const worldgen::IslandLayout& layout, const worldgen::ParkFrame& park,
                                           const std::array<glm::vec2, 4>& corners, glm::vec2 dir);

// n flat triangles of a disc facing up; n = 0 adds nothing.
void add_disc(meshgen::MeshBuilder& mesh, glm::vec3 centre, float radius, std::uint32_t n, glm::vec4 colour);

// The i-th of the sixteen boxes of the fountain's wall collider.
eng::ColliderPart fountain_wall_part(std::uint32_t i);

meshgen::MeshBuilder build_fountain_mesh();
meshgen::MeshBuilder build_statue_mesh();
meshgen::MeshBuilder build_water_mesh();
meshgen::MeshBuilder build_plaque_mesh();
meshgen::MeshBuilder build_pigeon_body_mesh();
meshgen::MeshBuilder build_wing_mesh(float side);

// Everything the park puts down and draws, in the order of the layout's draws; none without a
// city first town. Built without commands so a test can read it.
struct ParkTree {
    std::size_t variant = 0;
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    float scale = 1.0f;
    std::uint32_t id = 0;
};
struct ParkFurniture {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};
struct PigeonSpot {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    float wander = 0.0f;
};
struct ParkPlan {
    worldgen::ParkFrame frame;
    float centre_height = 0.0f;
    meshgen::MeshBuilder paths;
    std::vector<ParkTree> trees;
    std::vector<ParkFurniture> benches;
    std::vector<ParkFurniture> bins;
    std::vector<ParkFurniture> lamps;
    ParkFurniture plaque;
    ParkFurniture stand;
    std::vector<PigeonSpot> pigeons;
};
std::optional<ParkPlan> plan_park(const worldgen::IslandLayout& layout, const std::vector<std::uint8_t>& tree_kinds);

// "The City's park: a fountain, 12 trees, 8 benches and 12 pigeons at [x, y, z]".
std::string park_log_line(glm::vec3 centre);

// Spawns the whole park; false when the island has no city first.
bool lay_out(eng::Commands& commands, const worldgen::IslandLayout& layout, const props::PropAssets& assets,
             eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);

// ---- rules shared by the systems -------------------------------------------------------

// The yaw that looks along (dx, dz); atan2(-0, -1) when the direction has no length.
float look_yaw(glm::vec2 d);
// Street music heard from a source: 1 within `near`, 0 from `near` + `span` on.
float music_loudness(float d, float near, float span);
// The level raised to at least `loudness`; a level that is not a number stays.
float raise_level(float level, float loudness);
// The speaker kind a person of this entity always speaks as.
std::uint8_t random_speaker(std::uint32_t low_bits);
// The unit draw (lowbias32(y) >> 8) / 2^24.
float unit_draw(std::uint32_t y);
// Whether the band plays at `time` of day (0..1) on `day`.
bool band_plays(float time, std::uint32_t day);
// The park point of the band member with offset o.
glm::vec2 band_place(float offset);
// The band's time draws: t·97 hashed with the salt.
float band_draw(float t, std::uint32_t salt);
// The pose byte a member plays with (the trombone borrows the trumpet's).
std::uint8_t band_pose(std::uint8_t instrument);
meshgen::MeshBuilder build_instrument_mesh(std::uint8_t instrument);

// The sit-down line for the elapsed game time.
std::string_view sit_line(float elapsed);
// The two seat points T + 0.58 f + a r and T + 0.58 f + b r.
std::array<glm::vec3, 2> offset_point(const eng::GlobalTransform& bench, glm::vec3 forward, glm::vec3 right, float a,
                                      float b);
// The first seat no occupant stands within 0.8 m of (horizontally).
std::optional<glm::vec3> free_seat(const std::vector<glm::vec3>& seats, const std::vector<glm::vec3>& occupants);
// A bench's local x axis, of unit length.
glm::vec3 bench_right(const eng::GlobalTransform& bench);
// Whether a bench's up axis still points up enough to sit on.
bool bench_upright(const eng::GlobalTransform& bench);

// One jogger's or standing person's wanted velocity (x, z) and look-at point.
struct PersonStep {
    glm::vec2 wanted{0.0f};
    glm::vec3 look_at{0.0f};
};
PersonStep person_step(const Parkgoer& p, glm::vec3 at, glm::vec2 centre);
// The velocity (x, z) moved toward `wanted` by at most 14·dt.
glm::vec2 ease_velocity(glm::vec2 velocity, glm::vec2 wanted, float dt);

// One pigeon's frame of the flock, without the world.
struct PigeonWorld {
    glm::vec3 player{0.0f};
    bool in_vehicle = false;
    bool crowded = false;
    float dt = 0.0f;  // already capped
    float t = 0.0f;
};
// Moves the pigeon and its transform; returns the wing amplitude.
float step_pigeon(Pigeon& p, eng::Transform& transform, const PigeonWorld& w, const worldgen::IslandLayout& layout);
// A wing's angle for amplitude A on the side of local x `x`.
float wing_angle(float amplitude, float seed, float t, float x);

// ---- tips, crumbs, ice cream and the dog ----------------------------------------------

// The ice cream's price roll from the bits of the time played.
float ice_cream_roll(float playtime);
struct IceCreamSale {
    bool paid = false;
    std::vector<std::string> notices;  // in order
};
// One G at the stand: the line of `sold` in turn with the price written in, then any remark;
// or the refusal naming the price and the money held (never below $0).
IceCreamSale sell_one_ice_cream(economy::Stats& stats, std::uint64_t& sold, float roll,
                                culture::PriceReaction react);

// The park point (u, v) of circuit coordinate q on the dog walker's square round.
glm::vec2 circuit_point(float q);
// Runs the walker's timers down, starting a stop when one is due; true while stopped.
bool tick_walker(DogWalker& walker, float dt, float t);
// The lead from the hand to the collar: turned from +y onto it, stretched to its length.
struct LeadPose {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};
LeadPose lead_pose(glm::vec3 hand, glm::vec3 collar);

// ---- street greenery --------------------------------------------------------------------

struct GreenSpot {
    bool tub = false;
    glm::vec3 at{0.0f};  // the ground or the pavement's top, whichever is higher
    float yaw = 0.0f;
    float pit_yaw = 0.0f;       // a pit looks along the road
    std::size_t variant = 0;    // of the kind-1 trees
    float scale = 1.0f;
    std::uint32_t id = 0;
};
struct StreetGreenery {
    std::vector<GreenSpot> spots;  // in placement order
    std::uint32_t trees = 0;
    std::uint32_t tubs = 0;
};
// The greenery of the plain towns' streets with `variants` kind-1 trees to choose from;
// nothing without any.
StreetGreenery plan_street_greenery(const worldgen::IslandLayout& layout, std::size_t variants);
meshgen::MeshBuilder build_tree_pits(const StreetGreenery& plan);
// "Street trees: 40 trees and 9 tubs of flowers along the plain towns' streets".
std::string street_trees_line(const StreetGreenery& plan);

struct ParkPlugin {
    void build(eng::App& app) const;
};

}  // namespace park
