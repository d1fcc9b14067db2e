#pragma once
// Activities: the waypoint the player has chosen, and its purple dot on the HUD's map
// picture.
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "waypoint/waypoint.h"

namespace activities {

// The waypoint's dot on a map picture.
struct WaypointDot {};

// The dot's place on the shown region's map, in percent of the picture; none without
// a target. A target off the region lies below 0 or above 100.
std::optional<glm::vec2> waypoint_dot_spot(const Waypoint& waypoint, std::uint32_t region);

// Queues one hidden dot under `map`.
void build_added_ui(eng::Commands& commands, eng::Entity map);

void attach_waypoint_dot(eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps, eng::Commands commands);
void place_waypoint_dot(eng::Res<Waypoint> waypoint, eng::Query<eng::Mut<eng::ui::Node>, eng::With<WaypointDot>> dots);

struct ActivitiesPlugin {
    void build(eng::App& app) const;
};

}  // namespace activities
