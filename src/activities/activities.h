#pragma once
// Activities: the waypoint the player has chosen, its notices when it is set and when the
// player gets there, and its purple dot on the HUD's map picture.
#include <optional>
#include <string>

#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "waypoint/waypoint.h"

namespace activities {

// The waypoint's dot on a map picture.
struct WaypointDot {};

// The dot's place on the shown region's map, in percent of the picture; none without
// a target. A target off the region lies below 0 or above 100.
std::optional<glm::vec2> waypoint_dot_spot(const Waypoint& waypoint, std::uint32_t region);

// How far a place is, for a notice: whole metres below 1000 m, else kilometres.
std::string distance_text(float metres);
// Closer than this, on the ground plane, the player has arrived.
inline constexpr float kArrivalRadius = 20.0f;

// "OFF TO ..." once for every target set, measured from where the board last stood.
void announce_waypoint(eng::Res<Waypoint> waypoint, eng::Res<Board> board,
                       eng::Local<std::optional<glm::vec3>> last_announced, eng::MessageWriter<common::Notify> notices);
// Clears the target once the player (or the vehicle they drive) is there.
void announce_arrival(eng::ResMut<Waypoint> waypoint, std::optional<eng::Res<player::PlayerState>> player,
                      eng::Query<const eng::GlobalTransform&> bodies, eng::MessageWriter<common::Notify> notices,
                      eng::MessageWriter<common::PlaySfx> sounds);

// Queues one hidden dot under `map`.
void build_added_ui(eng::Commands& commands, eng::Entity map);

void attach_waypoint_dot(eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps, eng::Commands commands);
void place_waypoint_dot(eng::Res<Waypoint> waypoint, eng::Query<eng::Mut<eng::ui::Node>, eng::With<WaypointDot>> dots);

struct ActivitiesPlugin {
    void build(eng::App& app) const;
};

}  // namespace activities
