#pragma once
// What the chase shows: the police chip in the HUD's column with its stars and note, the
// search circle and police dots on the minimap, and the dispatcher's jokes on the radio.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "chase_state/chase_state.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace chase {

// ---- the nodes ----

// The police chip's root in the HUD column.
struct WantedChip {};
// One of the chip's five stars, 0 on the left.
struct WantedStar {
    std::uint8_t index = 0;
};
// The status line beside the stars.
struct WantedNote {};
// The minimap's circle round where the police are looking.
struct SearchZone {};
// One of the minimap's twelve police dots.
struct PoliceDot {
    std::uint32_t index = 0;
};

inline constexpr std::uint32_t kStarSide = 48;
inline constexpr std::uint32_t kPoliceDots = 12;

// The star every chip shows: white inside a dark rim, soft at the edge, 48 px square.
eng::Image draw_wanted_star();

// Fills a HUD column with the police chip (hidden until the player is wanted).
void build_wanted_chip(eng::Commands& commands, eng::Entity panel, const eng::Handle<eng::Image>& star);
// Fills a map panel with the search circle and the twelve dots, all hidden.
void build_map_overlay(eng::Commands& commands, eng::Entity panel);

// The note under the stars for this moment of the chase, written into `out` (which keeps
// its room, so a note rebuilt every frame costs no allocation).
void write_wanted_note(const Wanted& wanted, std::string& out);

// A world point's place on map page `page`, in percent of the page.
glm::vec2 map_percent(float x, float z, std::uint32_t page);

void build_wanted_hud(eng::ResMut<eng::Assets<eng::Image>> images, eng::Commands commands,
                      eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns,
                      eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps, eng::Local<eng::Handle<eng::Image>> star);
void update_wanted_hud(eng::Res<eng::Time> time, eng::Res<Wanted> wanted,
                       eng::Query<eng::Mut<eng::ui::Node>, eng::With<WantedChip>> chips,
                       eng::Query<const WantedStar&, eng::Mut<eng::ui::ImageNode>, eng::ui::UiTransform&> stars,
                       eng::Query<eng::Mut<eng::ui::Text>, eng::With<WantedNote>> notes, eng::Local<std::string> note);
void update_map_search_zone(
    eng::Res<eng::Time> time, eng::Res<Wanted> wanted, eng::Query<const Chaser&, const eng::Transform&> chasers,
    eng::Query<eng::Mut<eng::ui::Node>, eng::Mut<eng::ui::BackgroundColor>, eng::With<SearchZone>,
               eng::Without<PoliceDot>>
        zones,
    eng::Query<const PoliceDot&, eng::Mut<eng::ui::Node>, eng::Without<SearchZone>> dots);

// ---- the radio ----

// "in Town" inside the town's radius, "near Town" outside it.
std::string town_phrase(std::span<const worldgen::Town> towns, std::size_t index, float distance);
// Where the suspect is on an island without towns.
std::string nowhere_phrase();
// The catalogue's name of a vehicle kind.
std::string vehicle_name(vehicles::VehicleKind kind);
// The compass word's index for a ground velocity: 0 north (−z), 2 west (−x), 4 south, 6 east.
std::uint32_t compass_index(float vx, float vz);
std::string_view compass_word(std::uint32_t index);

// What the radio knows when a line is due.
struct RadioScene {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    std::optional<std::string> vehicle;  // the catalogue name of what the suspect drives
    bool in_vehicle = false;             // driving something, named or not
    bool heli = false;                   // a police helicopter is up
};

// Every line the radio could say now, situation lines first.
std::vector<std::string> radio_candidates(const RadioScene& scene, const Wanted& wanted,
                                          std::span<const worldgen::Town> towns);
// The strings the lines are written in, kept from one line to the next so that writing them
// again allocates nothing once they are long enough.
struct RadioLines {
    std::vector<std::string> lines;  // the first `count` are the candidates
    std::size_t count = 0;
    std::string place;
};
// The same lines written over `out`'s strings.
void radio_candidates(const RadioScene& scene, const Wanted& wanted, std::span<const worldgen::Town> towns,
                      RadioLines& out);
// Which candidate the `count`-th line of the run takes, for a suspect at world x.
std::size_t radio_choice(float x, std::uint32_t count, std::size_t candidates);

// Seconds to the next line and lines sent so far, for the whole run.
struct RadioClock {
    float timer = 0.0f;
    std::uint32_t count = 0;
    // Kept from line to line: the only allocation a line makes is the notice's own text.
    RadioScene scene;
    std::optional<vehicles::VehicleKind> named;  // whose name the scene holds
    RadioLines lines;
};

void dispatch_radio(eng::Res<eng::Time> time, eng::Res<Wanted> wanted,
                    std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> bodies,
                    eng::Query<const vehicles::Vehicle&> cars, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Query<eng::Entity, eng::With<police::PoliceHeli>> helis,
                    eng::MessageWriter<common::Notify> notices, eng::Local<RadioClock> clock);

}  // namespace chase
