#pragma once
// The studio where the garage and the wardrobe show their subject turning on a turntable:
// a stage 900 m below the island on a render layer of its own, lit by its own lights and
// drawn by its own camera into a picture that the menus put on their pages. The camera is
// off, and the studio costs no drawing, while nothing is asked for.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "characters/characters.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace vehicles {
struct VehicleModelCache;
}

namespace showroom {

// Only the studio's camera draws this layer, and everything of the studio is on it alone.
inline constexpr unsigned kLayer = 7;
inline constexpr float kStageY = -900.0f;  // the turntable's top
inline constexpr std::uint32_t kImageWidth = 760;
inline constexpr std::uint32_t kImageHeight = 400;
inline constexpr float kTurnRate = 0.45f;  // rad/s about +Y
// sRGB; the paint of a kind that has no colour of its own.
inline constexpr glm::vec4 kDefaultPaint{0.85f, 0.12f, 0.16f, 1.0f};

// The menu's screens that show a subject.
inline constexpr std::uint8_t kGarageScreen = 2;
inline constexpr std::uint8_t kWardrobeScreen = 6;
inline constexpr std::uint8_t kPaintShopScreen = 7;
// The garage's selection when nothing is selected.
inline constexpr std::uint8_t kNoneSelected = 255;

// A vehicle on the turntable; `styled` ones wear the player's paint finish (a row of
// `wardrobe::PAINTS`) and underglow (a row of `wardrobe::UNDERGLOWS`, 0 for none).
struct Ride {
    vehicles::VehicleKind kind = vehicles::VehicleKind::PickupTruck;
    bool styled = false;
    std::uint8_t finish = 0;
    std::uint8_t underglow = 0;
    bool operator==(const Ride&) const = default;
};

// The player's figure in a look.
struct Figure {
    characters::Look look;
    bool operator==(const Figure&) const = default;
};

using Showcase = std::variant<Ride, Figure>;

// What the menu's screen asks to see: the garage's selection (a byte naming no kind shows
// kind 0), the player's look in the wardrobe, on the paint shop's page the car the player
// drives or drove last (kind 0 when there is none) in their finish and underglow; nothing
// on every other screen.
std::optional<Showcase> wanted_subject(std::uint8_t screen, std::uint8_t selected_vehicle,
                                       std::optional<vehicles::VehicleKind> players_car, const economy::Stats& choices);

// Whether the turntable must be cleared and built again to go from `shown` to `wanted`. An
// unstyled vehicle ignores its finish: the garage shows every kind in its own colour.
bool needs_rebuild(const Showcase& shown, const Showcase& wanted);

// How far a kind is lifted so that its lowest resting wheel touches the deck.
float wheel_drop(const vehicles::VehicleSpec& spec);

struct Framing {
    glm::vec3 eye{0.0f};
    glm::vec3 target{0.0f};
};
// The camera on a vehicle of these half extents, and on the figure.
Framing frame_ride(glm::vec3 half_extents);
// The half size of the box about a vehicle's origin that holds all of its model (body, parts,
// lamps, glass, rotors): a plane's wings reach far past its body's half extents, and a camera
// placed by those alone stands inside the wing.
glm::vec3 model_reach(const vehicles::VehicleModelCache& cache, vehicles::VehicleKind kind);
Framing frame_figure();

// The studio, built at start-up.
struct Showroom {
    eng::Entity model_root;                // meaningful while `shown` is not empty
    std::optional<Showcase> shown;         // what is on the turntable
    // The shown vehicle's paint and the unpainted material it was made from.
    std::optional<std::pair<eng::Handle<eng::StandardMaterial>, eng::StandardMaterial>> paint;
    eng::Entity camera;
    eng::Handle<eng::Image> image;  // what the camera draws into
    float angle = 0.0f;             // of the turntable, radians; 0 at every rebuild
    bool environment_added = false;
};

// What the studio is asked to show: the menus write it from `wanted_subject`; until they do
// it stays empty and the camera off.
struct Subject {
    std::optional<Showcase> wanted;
};

struct ShowroomPlugin {
    void build(eng::App& app) const;
};

}  // namespace showroom
