#pragma once
// Activities: the things-to-do board rebuilt around the player, the waypoint the player has
// chosen, its notices when it is set and when the player gets there, and its purple dot on the
// HUD's map picture.
#include <optional>
#include <string>

#include "activities/board.h"
#include "activities/journal.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "waypoint/waypoint.h"
#include "worldgen/layout.h"

// The attractions only show the journal where they stand.
namespace coaster {
struct Coaster;
}
namespace cowrousel {
struct Cowrousel;
}
namespace dunk {
struct Dunk;
}
namespace fair {
struct Fair;
}
namespace fortune {
struct Fortune;
}
namespace garden {
struct Garden;
}
namespace glider {
struct Glider;
}
namespace golf {
struct Golf;
}
namespace heli {
struct Pad;
}
namespace hideseek {
struct HideSeek;
}
namespace kites {
struct Kite;
}
namespace prizewheel {
struct PrizeWheel;
}
namespace snails {
struct Derby;
}
namespace stargazing {
struct Telescope;
}
namespace trampolines {
struct Trampolines;
}
namespace treasure {
struct Treasure;
}

namespace activities {

// Seconds between two rebuilds of the board.
inline constexpr float kBoardRefreshSeconds = 0.5f;

// What a rebuild of the board works in, kept from one to the next so that it costs no heap.
struct BoardWork {
    std::vector<Helipad> pads;
    TreasureView treasure;
    std::vector<BoardEntry> journal;

    // Room for every pad and the beaches' bottles from the start.
    BoardWork() {
        pads.reserve(8);
        treasure.bottles.reserve(32);
        treasure.beaches.reserve(64);
    }
};

// Rebuilds the board from where the player is (or the start, without a player) twice a second.
void refresh_board(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                   eng::Query<const eng::GlobalTransform&> bodies,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   std::optional<eng::Res<economy::Stats>> stats, std::optional<eng::Res<tasks::Tasks>> tasks,
                   std::optional<eng::Res<landmarks::LandmarkSites>> landmarks,
                   std::optional<eng::Res<explore::Discoveries>> discoveries,
                   std::optional<eng::Res<careers::Careers>> careers, std::optional<eng::Res<homes::Homes>> homes,
                   std::optional<eng::Res<building::BuiltHouses>> built,
                   std::optional<eng::Res<coaster::Coaster>> coaster, std::optional<eng::Res<fair::Fair>> fair,
                   std::optional<eng::Res<golf::Golf>> golf, std::optional<eng::Res<races::Races>> races,
                   std::optional<eng::Res<stunts::StuntSites>> stunts, std::optional<eng::Res<soccer::Soccer>> soccer,
                   std::optional<eng::Res<bowling::Bowling>> bowling, std::optional<eng::Res<venues::Venues>> venues,
                   std::optional<eng::Res<pastimes::Pastimes>> pastimes,
                   std::optional<eng::Res<horizon::HorizonSites>> horizon,
                   std::optional<eng::Res<bounty::Bounty>> bounty, std::optional<eng::Res<desert::ArchSite>> arch,
                   eng::Query<const heli::Pad&> pads, std::optional<eng::Res<cowrousel::Cowrousel>> cowrousel,
                   std::optional<eng::Res<trampolines::Trampolines>> trampolines,
                   std::optional<eng::Res<snails::Derby>> derby, std::optional<eng::Res<garden::Garden>> garden,
                   std::optional<eng::Res<stargazing::Telescope>> telescope, std::optional<eng::Res<kites::Kite>> kites,
                   std::optional<eng::Res<glider::Glider>> glider, std::optional<eng::Res<hideseek::HideSeek>> hideseek,
                   std::optional<eng::Res<fortune::Fortune>> fortune, std::optional<eng::Res<dunk::Dunk>> dunk,
                   std::optional<eng::Res<prizewheel::PrizeWheel>> wheel,
                   std::optional<eng::Res<treasure::Treasure>> treasure, eng::ResMut<Board> board,
                   eng::Local<BoardWork> work);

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
