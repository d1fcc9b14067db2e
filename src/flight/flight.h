#pragma once
// Flying one of the two aircraft: the flight the game can talk about (instruments, the tower's
// calls, graded landings and their pay), the island strip's closed end with its X and sign and
// the PAPI lamps at the other, and the flight display with its warnings. Also what the airports
// ask: which runway lies under a touchdown.
#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace flight {

// ---- the flight -----------------------------------------------------------------------

struct Landing {
    std::string grade;
    float sink = 0.0f;  // m/s, downwards positive
    bool on_runway = false;
};

// The current flight's instruments and timers, and the last graded landing (kept for good).
struct Flight {
    std::optional<Landing> last_landing;
    // Graded landings so far: a reader that must not take an older landing for a new one (a
    // pilot's leg) notes it when it starts and looks again once it has grown.
    std::uint32_t landings = 0;
    float air_time = 0.0f;  // s aloft in this flight; 0 on the ground
    float last_vy = 0.0f;   // m/s of the last airborne frame: what the touchdown is graded on
    float pitch = 0.0f;     // degrees, nose up positive
    float roll = 0.0f;      // degrees, right wing down positive
    float heading = 0.0f;   // degrees 0..360 clockwise from -Z
    float speed_kmh = 0.0f;
    float altitude = 0.0f;    // m, world height
    float height_agl = 0.0f;  // m above the ground below, the sea counting as 0
    float vertical_speed = 0.0f;
    bool takeoff_called = false;
    bool landing_cleared = false;
    bool flying = false;  // airborne, or still on the touchdown frame
};

struct Grade {
    std::string_view text;
    glm::vec4 colour{1.0f};  // sRGB
    std::int64_t pay = 0;    // on a runway
};

// The grade of a touchdown at `last_vy` (a climb counts as 0).
Grade grade_for(float last_vy);
// 0 - min(last_vy, 0): never -0.
float sink_rate(float last_vy);

// "Dorvel Jet One", "Washing Machine One"; empty for anything that is not an aircraft.
std::string_view callsign(vehicles::VehicleKind kind);

// The attitude and heading read off an aircraft's axes (columns of its global transform);
// none when an axis has no length.
struct Attitude {
    float pitch = 0.0f;
    float roll = 0.0f;
    float heading = 0.0f;
    glm::vec2 forward{0.0f};  // the horizontal part of the unit forward (x, z)
};
std::optional<Attitude> attitude_of(const glm::mat4& m);

// Which end of the primary runway clears an aircraft at `at` heading along `forward` (x, z)
// for landing: 0, 1 or none.
std::optional<std::size_t> landing_end(const worldgen::IslandLayout& layout, glm::vec2 at, glm::vec2 forward);

// ---- runways --------------------------------------------------------------------------

// The airport index of the first runway (the island strip, then the terminal runways) whose
// rectangle, 2 m wider than the paving on each side, holds the ground point; both tests strict.
std::optional<std::size_t> runway_at(const worldgen::IslandLayout& layout, float x, float z);

// A runway's direction scaled to unit length; (0, 1) when it has no finite length.
glm::vec2 unit_direction(const worldgen::Footprint& runway);

// Compass heading of a horizontal vector (x, z): degrees clockwise from -Z, 0..360.
float heading_of(glm::vec2 v);
// A runway number from a landing heading in degrees: a tenth, rounded half away from zero,
// 1..36.
std::uint32_t designator(float heading_degrees);

struct RunwayEnd {
    glm::vec3 position{0.0f};     // on the centreline at the runway's elevation
    glm::vec2 inward{0.0f, 1.0f};  // the landing direction (x, z), unit
    std::uint32_t designator = 36;
};

// A runway as its two ends see it: end 0 at centre + d L/2 landing along -d, end 1 at
// centre - d L/2 landing along +d.
struct RunwayEnds {
    glm::vec2 centre{0.0f};
    glm::vec2 direction{0.0f, 1.0f};  // unit
    float length = 0.0f;
    float width = 0.0f;
    float elevation = 0.0f;
    std::array<RunwayEnd, 2> end;
};
RunwayEnds runway_ends(const worldgen::Footprint& runway);

// ---- runway furniture -----------------------------------------------------------------

// A lamp of the PAPI beside end 1's aim point; it turns white when seen from above its angle.
struct PapiLamp {
    eng::Handle<eng::StandardMaterial> material;  // its own
    std::uint32_t index = 0;  // 0..3, 0 farthest from the runway
    float glide = 0.0f;       // degrees: the glide path of the end it serves
    bool white = false;
};

inline constexpr float kShortestRunway = 50.0f;  // a primary runway shorter is no runway
inline constexpr float kMaxGlide = 14.0f;

// ceil(angle x 4) / 4, at most 14 degrees.
float quarter_up(float needed_degrees);
// The glide path of one end: 3 degrees, or the least angle that clears every sample beyond
// it by 15 m; logs the needed angle and the obstacle.
float glide_angle(const worldgen::IslandLayout& layout, const RunwayEnds& runway, std::size_t end);
// Both ends' glide paths, end 0 first.
std::array<float, 2> glide_slope_angles(const worldgen::IslandLayout& layout);
// "RUNWAY nn CLOSED".
std::string closed_sign_line(std::uint32_t designator);
// The angle in degrees at which `viewer` sees `lamp`, the horizontal distance at least 1 m.
float seen_angle(glm::vec3 viewer, glm::vec3 lamp);
// Whether a lamp of `index` shows white at a seen angle.
bool lamp_white(float seen_degrees, float glide, std::uint32_t index);

// ---- the flight display ---------------------------------------------------------------

// The flight display's root panel.
struct Pfd {};

// Which live value a text of the panel shows.
struct PfdText {
    std::uint8_t kind = 0;  // 0 speed, 1 altitude, 2 climb note, 3 heading, 4 (and above) warning
};

// One half of a horizon row: the sky cell's width sets where the horizon crosses the row.
struct HorizonCell {
    std::uint8_t row = 0;  // 0..48, top to bottom
    bool ground = false;   // the filler, which takes the rest of the row
};

inline constexpr std::uint8_t kHorizonRows = 49;

// Adds the speed column, the horizon frame and the altitude column under `root`.
void fill_pfd(eng::Commands& commands, eng::Entity root);

// What a horizon cell shows: the sky cell's width in px (the filler's is the rest) and
// whether the cell is ground.
struct HorizonPaint {
    float width = 0.0f;
    bool ground = false;
};
HorizonPaint horizon_cell(float pitch, float roll, std::uint8_t row, bool filler);

// PULL UP, STALL, BANK ANGLE or nothing, the first that holds.
std::string_view cockpit_warning(const Flight& flight);
// Writes a text of `kind` into `out`; `warning` is what the blinking line shows now.
void write_pfd_text(std::uint8_t kind, const Flight& flight, std::string_view warning, std::string& out);

// ---- systems --------------------------------------------------------------------------

// The strip's closed end (its X and sign) and end 1's lamps, with the glide paths' log lines;
// nothing for a primary runway shorter than 50 m.
void dress_runway(eng::Commands& commands, const worldgen::IslandLayout& layout, eng::Assets<eng::Mesh>& meshes,
                  eng::Assets<eng::StandardMaterial>& materials);

void track_flight(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                  eng::Res<player::PlayerState> player,
                  eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                  eng::ResMut<Flight> flight, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings);

void spawn_runway_furniture(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout,
                            eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                            eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

void update_papi_lamps(eng::Res<Flight> flight, eng::Res<player::PlayerState> player,
                       eng::Query<eng::Mut<PapiLamp>, const eng::GlobalTransform&> lamps,
                       eng::Query<const eng::GlobalTransform&> bodies,
                       eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

void spawn_pfd(eng::Commands commands, eng::Query<eng::Entity, eng::With<Pfd>> existing);

void update_pfd(eng::Res<eng::Time> time, eng::Res<Flight> flight, std::optional<eng::Res<common::UiFocus>> focus,
                std::optional<eng::Res<hud::HudState>> hud,
                eng::Query<eng::Mut<eng::ui::Node>, eng::With<Pfd>> roots,
                eng::Query<const HorizonCell&, eng::Mut<eng::ui::Node>, eng::Mut<eng::ui::BackgroundColor>,
                           eng::Without<Pfd>>
                    cells,
                eng::Query<const PfdText&, eng::Mut<eng::ui::Text>, eng::Mut<eng::ui::TextColor>> texts,
                eng::Local<std::string> scratch);

struct FlightPlugin {
    void build(eng::App& app) const;
};

}  // namespace flight
