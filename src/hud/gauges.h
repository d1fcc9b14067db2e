#pragma once
// The vehicle panel's rules: where the speed needle swings to, how it springs
// there and what the remarks under the bars say. They stand apart so they can
// be checked without an app.
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace hud {

// The needle's resting angle (degrees, 0 straight up) for a speed in km/h: -130
// standing, +130 at 240, at most +150.8; a speed that is no number rests it at
// -130.
float needle_target(float kmh);
// One spring step of the needle towards `target`; the step is kept in
// 0.0001..0.05 s, so a paused clock still creeps it on. A needle knocked to no
// number starts again at rest.
void step_needle(DialNeedle& needle, float target, float step);
// The remark lines for the vehicle; `ground` is the height under it (the sea
// counts as 0) and `elapsed` the game clock's seconds, for the fire's blink.
std::string vehicle_remarks(const vehicles::Vehicle& v, float altitude, double elapsed);
// The same written into `out`, in the room it has.
void write_vehicle_remarks(const vehicles::Vehicle& v, float altitude, double elapsed, std::string& out);
// Light blue while airborne (and not burning), else red; sRGB.
glm::vec4 remark_colour(const vehicles::Vehicle& v);

// The panel's texts as last written, so a frame formats into the room they had.
struct VehiclePanelMemory {
    std::string speed, remarks;
    // The name of the kind last driven: its record comes with a list of wheels each time.
    std::optional<vehicles::VehicleKind> name_for;
    std::string_view name;
};

void update_vehicle_panel(eng::Res<eng::Time> time, eng::Local<VehiclePanelMemory> memory, std::optional<eng::Res<player::PlayerState>> player,
                          std::optional<eng::Res<worldgen::IslandLayout>> layout,
                          eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity*> vehicles,
                          eng::Query<eng::Mut<eng::Visibility>, eng::With<VehiclePanel>> panels,
                          eng::Query<eng::Mut<eng::ui::Text>, eng::With<VehName>> names,
                          eng::Query<eng::Mut<eng::ui::Text>, eng::With<VehSpeed>, eng::Without<VehName>> speeds,
                          eng::Query<eng::Mut<eng::ui::Text>, eng::Mut<eng::ui::TextColor>, eng::With<VehExtra>,
                                     eng::Without<VehName>, eng::Without<VehSpeed>>
                              extras,
                          eng::Query<DialNeedle&, eng::ui::UiTransform&> needles,
                          eng::Query<const VehBar&, eng::Mut<eng::ui::Node>> bars);

}  // namespace hud
