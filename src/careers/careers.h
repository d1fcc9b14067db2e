#pragma once
// The careers: the eleven jobs with their workplaces, letters and colours, the workplaces as
// placed, the shift under way, the searches the shifts pick their targets with, the waiting
// bus passengers, the workplaces' map pins and the ON SHIFT chip.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "characters/characters.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "terrain/terrain.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace careers {

// One job of the catalogue; the index in `CAREERS` is the career number.
struct CareerRow {
    std::string_view name;
    std::string_view workplace;
    std::string_view letter;   // on its map pin
    std::uint32_t colour = 0;  // 0xRRGGBB, sRGB
};

inline constexpr std::size_t kCareerCount = 11;
inline constexpr std::uint8_t kBusDriver = 5, kDemolitionWorker = 8, kRoadCrew = 10;

inline constexpr std::array<CareerRow, kCareerCount> CAREERS{{
    {"Paramedic", "St. Dorvel's Hospital", "+", 0xE53935},
    {"Ice Cream Vendor", "Mr. Freezy's Ice Cream Depot", "I", 0xF06292},
    {"Taxi Driver", "The Taxi Rank", "T", 0xFDD835},
    {"Firefighter", "Fire Station No. 1", "F", 0xFB8C00},
    {"Traffic Cop", "Dorvel Police Department", "P", 0x1E88E5},
    {"Bus Driver", "Dorvel Transit Depot", "B", 0x43A047},
    {"Pizza Delivery", "Pizza Dorvele", "Z", 0xFF7043},
    {"Farmer", "Old McDorvel's Farm", "W", 0x8D6E63},
    {"Demolition Worker", "Wreck & Build Co.", "D", 0xFFB300},
    {"Airline Pilot", "Dorvel Air Crew Room", "A", 0x29B6F6},
    {"Road Crew", "Council Roads Depot", "R", 0xFF6D00},
}};

// The row of a career number, or none for a number that is no career (255 is clock-out).
const CareerRow* career_row(std::uint8_t career);
// 0xRRGGBB as sRGB with alpha 1.
glm::vec4 hex_colour(std::uint32_t rgb);
// A label's colour on a coloured element: the same hue, much darker.
glm::vec4 dark_shade(glm::vec4 colour);

// One workplace as placed.
struct JobSite {
    glm::vec3 pad{0.0f};  // the clock-in pad
    glm::vec3 vehicle_spot{0.0f};
    float vehicle_yaw = 0.0f;
    std::uint8_t career = 0;
};

// Present exactly while the player is on shift.
struct Shift {
    std::uint8_t career = 0;
};

struct Careers {
    std::vector<JobSite> sites;  // in career order; a workplace that found no room is missing
    std::optional<Shift> shift;
    bool sites_built = false;   // the workplaces stand in the world
    bool sites_mapped = false;  // their map pins are made
};

// A passenger waiting at a bus stop.
struct Rider {};

// The ON SHIFT chip and its text.
struct ShiftChip {};
struct ShiftText {};

// ---- map pins, shared by the workplaces, the homes for sale and the contract boards ----

struct PinLook {
    float side = 14.0f;  // px
    eng::ui::BorderRadius corners;
    glm::vec4 background{1.0f};  // sRGB
    glm::vec4 border{1.0f};
    std::string letter;
    glm::vec4 letter_colour{1.0f};
};

// A pin centred on `at` under the map picture `map`, named `label` for the map's tooltip and
// placed for the map region shown now; the map's region tracker moves it from then on.
eng::Entity spawn_map_pin(eng::Commands& commands, eng::Entity map, glm::vec3 at, const PinLook& look,
                          std::string label);

std::string job_pin_label(const CareerRow& row);
PinLook job_pin_look(const CareerRow& row);

// Pins every workplace on the map once, as soon as the workplaces stand and the map exists.
void add_job_pins(eng::ResMut<Careers> careers, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                  eng::Commands commands);

// ---- the shifts' searches ----

// The first crater, in list order, between 120 m (included) and 900 m from the player that
// `needs_filling` accepts. The predicate is asked only about craters in range.
template <typename NeedsFilling>
std::optional<terrain::Crater> find_pothole_job(std::span<const terrain::Crater> craters, glm::vec3 player,
                                                NeedsFilling&& needs_filling) {
    for (const terrain::Crater& crater : craters) {
        const float d = glm::distance(crater.centre, player);
        if (d >= 120.0f && d < 900.0f && needs_filling(crater)) return crater;
    }
    return std::nullopt;
}

// The towns whose centre lies 200 m (included) to 1800 m from the point in the ground plane,
// in increasing index order, without `skip`.
std::vector<std::size_t> towns_in_reach(const worldgen::IslandLayout& layout, glm::vec3 point,
                                        std::optional<std::size_t> skip);

// A building worth knocking down.
struct DemolitionCandidate {
    eng::Entity entity;
    std::uint64_t cells = 0;  // solid ones
    glm::vec3 position{0.0f};
    std::string name;
};

// One voxel body judged: a regular building 150 m (included) to 800 m away with 150 to 39999
// solid cells.
std::optional<DemolitionCandidate> as_demolition_candidate(eng::Entity entity, const voxel::VoxelBody& body,
                                                           const eng::GlobalTransform& at, glm::vec3 player);

// The next candidate from `it` on (items of entity, body and transform, as a query yields
// them), leaving `it` past it; none at the end.
template <typename It, typename End>
std::optional<DemolitionCandidate> demolition_candidate(It& it, const End& end, glm::vec3 player) {
    for (; it != end; ++it) {
        auto&& [entity, body, at] = *it;
        if (auto found = as_demolition_candidate(entity, body, at, player)) {
            ++it;
            return found;
        }
    }
    return std::nullopt;
}

// `count` passengers in a line along the road at a stop, facing the road; their entities are
// appended to `out` in spawn order. `side` points away from the road, `along` is its
// direction (any length).
void spawn_riders(glm::vec3 stop, glm::vec3 side, glm::vec3 along, std::size_t count, eng::Commands& commands,
                  const characters::CharacterAssets& assets, std::uint64_t& rng, std::vector<eng::Entity>& out);

// Builds the ON SHIFT chip, hidden and empty, under the HUD's root `anchor`.
void build_added_ui(eng::Commands& commands, eng::Entity anchor);

struct CareersPlugin {
    void build(eng::App& app) const;
};

}  // namespace careers
