#pragma once
// The Gran Marcha: the Caribbean village's carnival parade. Three dressed floats and seventeen
// revellers dance a stretch of road at 8 km/h, lit and pulsing after dark; a honk earns a tip,
// dancing along earns the feathers, and at the end the floats drive on as traffic. The
// happenings director asks for it through `Parade::request`; its plugin runs these systems.
#include <array>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "characters/characters.h"
#include "common/common.h"
#include "engine/app.h"
#include "happenings_state/happenings_state.h"
#include "noise/noise.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/layout.h"

namespace carnaval {

inline constexpr float kHeadStart = 52.0f;      // m along the route
inline constexpr float kMarchSpeed = 2.2f;      // m/s, the 8 km/h of the shouts
inline constexpr double kBeatPeriod = 0.48387095;  // s, 124 beats a minute
inline constexpr float kDuration = 420.0f;      // s the director gives a parade

// The running parade; an empty route means none runs.
struct Parade {
    std::vector<glm::vec3> route;
    std::vector<float> route_dist;  // m along `route`, from 0
    std::string town;
    std::optional<glm::vec3> request;  // the director's ask, taken by the start
    float head = kHeadStart;
    float dance_time = 0.0f;
    float shout_timer = 2.0f;
    bool night = false;
    bool danced = false;
    bool joined_told = false;
    bool keep_dancing_told = false;
    bool honk_answered = false;
    bool crashed = false;
};

// On the point light of each float; its colour follows the float's place in the line.
struct FloatLight {
    std::uint32_t float_index = 0;
};

// ---- the route ------------------------------------------------------------------------

struct RouteSample {
    glm::vec3 point{0.0f};
    glm::vec3 dir{0.0f, 0.0f, -1.0f};  // horizontal, unit
};

// The point `s` metres along the route (clamped to it) and the direction of its segment.
RouteSample route_sample(const Parade& parade, float s);
// The distance along the route of its point nearest (x, z), among the segments within 40 m of
// `hint`; the hint itself when none is.
float route_locate(const Parade& parade, float x, float z, float hint);

// Drops each point nearer than 0.5 m to the last one kept.
std::vector<glm::vec3> thin_route(const std::vector<glm::vec3>& points);
// 0 and then the running sum of the segment lengths.
std::vector<float> cumulative(const std::vector<glm::vec3>& points);
// 150 m up to (not including) 450 m, and passing within 20 m of the anchor.
bool route_fits(const std::vector<glm::vec3>& thinned, glm::vec3 anchor);

// A road route between two points, as the satnav's finder answers it.
using RouteFinder = std::function<std::optional<std::vector<glm::vec3>>(glm::vec3 from, glm::vec3 to)>;
// Tries the road's direction, a quarter turn, back and the other quarter, from 95 m behind the
// anchor to 130 m ahead; the first route that fits, thinned.
std::optional<std::vector<glm::vec3>> choose_route(glm::vec3 anchor, glm::vec3 dir, const RouteFinder& find);

// ---- the road searches ----------------------------------------------------------------

// Not a closed loop: fewer than three points, or the first and last differ (a coordinate that
// is no number differs).
bool open_road(const worldgen::Road& road);

struct RoadMatch {
    std::size_t road = 0;
    float along = 0.0f;     // m along the road
    float distance = 0.0f;  // m from the point, horizontal
};
// The nearest open road longer than 20 m over `roads` from index `from` on, starting from
// `best`; a later road wins only when strictly nearer.
std::optional<RoadMatch> nearest_road_step(std::span<const worldgen::Road> roads, std::size_t from, float x, float z,
                                           std::optional<RoadMatch> best);

struct RoadPointMatch {
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 dir{0.0f, 0.0f, 1.0f};
};
// As `nearest_road_step`, only roads within 60 m, answering the road's point and direction.
std::optional<RoadPointMatch> nearest_road_point_step(std::span<const worldgen::Road> roads, std::size_t from, float x,
                                                      float z, std::optional<RoadPointMatch> best);

// ---- the start ------------------------------------------------------------------------

// The parade after dark: the sun lower than 0.05 at the start.
bool night_at(float day_fraction);
// The parade's generator seed for a request place in a world.
std::uint64_t parade_seed(glm::vec3 request, std::uint64_t world_seed);
// The Caribbean village nearest the point; empty with none.
std::string parade_town(const std::vector<worldgen::Town>& towns, glm::vec3 at);
std::string announcement(bool night, std::string_view town);
std::string route_log_line(float length, std::string_view town, bool night);
inline constexpr const char* kHowToJoin = "Honk for them, or get out and dance along with them. (Tumba is not optional.)";

struct FloatSpec {
    std::string_view sign;
    vehicles::VehicleKind kind;
    glm::vec3 paint;  // sRGB
    float sign_voxel;
    glm::vec2 sign_at;  // height, lengthwise
    glm::vec3 light_at;
    float offset;  // m behind the head
};
extern const std::array<FloatSpec, 3> kFloats;

// Where the procession stands at the start, and the draws it took, in the generator's order.
struct FloatPlan {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    std::uint64_t seed = 0;
};
struct RevellerPlan {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    characters::Look look;
    Reveller mark;
};
struct Procession {
    std::array<FloatPlan, 3> floats;
    std::vector<RevellerPlan> revellers;
};
Procession plan_procession(const Parade& parade, SplitMix64& rng);

// ---- driving --------------------------------------------------------------------------

struct Drive {
    float throttle = 0.0f;
    bool handbrake = false;
};
// The pedal for the wanted speed against the forward speed.
Drive throttle_for(float wanted, float forward_speed);
// Steering toward `aim` with the float's horizontal forward `f`; `heading` is the error, positive
// when the aim lies to the left.
struct Steer {
    float steer = 0.0f;
    float heading = 0.0f;
};
Steer steer_toward(glm::vec2 f, glm::vec2 to_aim);

// One frame of the stuck watch: true when the float goes back on the route now.
bool watch_stuck(float& stuck_time, float lag, float speed, float dt, std::optional<float> player_distance);
// A hit hard enough, near enough to the player, to count as the parade's crash.
bool crash_counts(float impact, float player_distance, float half_length);

inline constexpr std::array<std::string_view, 4> kLeadShouts{"BON BINI NA KARNAVAL!", "MAKE SOME NOISE!",
                                                             "REI MOMO SAYS HI!", "THE GRAN MARCHA! AT 8 KM/H!"};
std::string_view lead_shout(double elapsed);

struct LightLook {
    glm::vec3 colour{1.0f};  // linear
    float intensity = 0.0f;  // lumens
};
LightLook float_light(std::uint32_t float_index, double elapsed, bool night);

// The music's nearness level for the player's nearest float.
float music_level(std::optional<float> nearest);

// ---- dancing --------------------------------------------------------------------------

// The player at `s` along the route, `off` metres from it, counts as in the procession.
bool in_the_march(float head, float s, float off);

inline constexpr std::array<std::string_view, 12> kRevellerShouts{
    "BAN GOZA!", "KARNAVAL A YEGA!", "TUR HENDE BAILA!", "DUSHI!", "AI, MI PIA! (MY FEET!)",
    "I'VE BEEN DANCING SINCE JANUARY!", "MY FEATHERS HAVE FEATHERS!", "THIS COSTUME TOOK 400 HOURS!",
    "TUMBA IS NOT OPTIONAL!", "AWE TA FIESTA!", "WHO INVITED THE COW?", "LEFT, RIGHT, WIGGLE!"};
std::string_view reveller_shout(double elapsed, std::uint64_t entity_bits);

// What one frame of dancing along earns: the notices, and whether the dance is complete.
struct DanceNews {
    bool joined = false;
    bool keep_dancing = false;
    bool done = false;
};
DanceNews dance_frame(Parade& parade, float dt);

}  // namespace carnaval
