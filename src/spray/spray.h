#pragma once
// The paint shops: every gas station also paints. A wanted driver who stops under a
// station's canopy where no police can see holds still for a moment, gets a new coat and
// loses the chase. Attendants wave wanted drivers in and advertise to everyone else.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "say/say.h"
#include "spray_state/spray_state.h"
#include "vehicles/vehicle.h"
#include "voxel/voxel.h"
#include "wardrobe/wardrobe.h"
#include "worldgen/layout.h"

namespace spray {

struct Station {
    eng::Transform transform;  // plot centre on the ground, turned by minus the plot's yaw; −z is the front
    std::optional<eng::Entity> body;       // the "Gas Station" building, when one stands there
    std::optional<eng::Entity> attendant;  // there exactly when the body is
    std::int32_t width = 16;               // m across the frame's x axis
    std::int32_t depth = 12;               // m along its z axis; the back 6 m are the shop
    glm::vec3 front{0.0f};                 // 3 m in front of the centre
    std::uint8_t culture = 0;              // of the plot's town
};

struct Stations {
    std::vector<Station> list;  // in the order of the layout's plots
    bool built = false;
};

// The attendant of a station: stands by the shop front and watches the forecourt.
struct Attendant {
    glm::vec3 home{0.0f};
    glm::vec3 look_at{0.0f};
    float timer = 2.0f;  // s to the next shout
    std::uint8_t culture = 0;
};

// ---- the stations ---------------------------------------------------------------------------

// A plot's size in whole metres (halves away from zero, NaN as 0), clamped to 16..26 across
// and 12..20 deep.
std::int32_t station_width(float plot_width);
std::int32_t station_depth(float plot_depth);

// A station's record for plot `lot` of the layout, without its building.
Station station_of(const worldgen::IslandLayout& layout, const worldgen::Lot& lot);

// The body standing at a station: the first within 2 m of its centre (on the ground).
struct GasBody {
    eng::Entity entity;
    glm::vec3 position{0.0f};
};
std::optional<eng::Entity> body_at(std::span<const GasBody> bodies, glm::vec2 centre);

// Where the attendant stands and where it looks when idle.
struct AttendantSpot {
    glm::vec3 home{0.0f};
    glm::vec3 look_at{0.0f};
};
AttendantSpot attendant_spot(const Station& station);

// The six canopy lights of a station `width` across, as one mesh.
meshgen::MeshBuilder canopy_lights_mesh(std::int32_t width);

// ---- the repaint ----------------------------------------------------------------------------

// The price of a new coat: 20 + 15 a star, counting at most five.
std::int64_t paint_price(std::uint8_t stars);
// What the player pays: the price, or what they have (nothing when broke).
std::int64_t paint_charge(std::int64_t price, std::int64_t money);
// The colour of this repaint, by the clock; never the car's present one.
std::uint8_t pick_paint(float elapsed, std::optional<std::uint8_t> current);
// The account of the repaint, in the station's culture (else by the repaints so far).
std::string paint_account(std::uint8_t culture, std::uint64_t repaints, std::string_view paint,
                          std::int64_t charge);
// What the attendant says after a repaint.
std::string_view attendant_thanks(std::uint8_t culture);

// The car stands under the canopy's roof: over the forecourt (not the back 6 m), below 4.5 m
// and not more than 1.5 m under the floor, with the roof cell above still there.
bool under_canopy(const Station& station, const voxel::VoxelGrid& grid, glm::vec3 world);

// A police car that may spoil the stop.
struct Watcher {
    glm::vec3 at{0.0f};
    bool pursuing = false;
    bool burnt = false;
};
// Pursuing, whole police cars within 60 m and officers on foot within 30 m see the stop.
bool stop_watched(glm::vec3 car, std::span<const Watcher> cars, std::span<const glm::vec3> officers);

// What the repaint keeps for the whole run.
struct RepaintState {
    std::uint64_t repaints = 0;
    float hold = 0.0f;
    float spark = 0.0f;
    bool warned = false;
    bool tip_shown = false;
    std::vector<Watcher> watchers;       // this frame's, reused
    std::vector<glm::vec3> officer_spots;  // this frame's, reused
};

// ---- the attendants -------------------------------------------------------------------------

// The line an attendant shouts: to a wanted driver in its language, else the paint's advert.
std::string_view attendant_line(std::uint8_t culture, bool wanted_in_car, std::uint64_t entity_bits, float elapsed);

struct SprayPlugin {
    void build(eng::App& app) const;
};

}  // namespace spray
