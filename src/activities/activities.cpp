#include "activities/activities.h"

#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "activities/helpers.h"
#include "activities/journal.h"
#include "coaster/coaster.h"
#include "common/common.h"
#include "cowrousel/cowrousel.h"
#include "daily/daily.h"
#include "dunk/dunk.h"
#include "fair/fair.h"
#include "fortune/fortune.h"
#include "garden/garden.h"
#include "glider/glider.h"
#include "golf/golf.h"
#include "heli/heli.h"
#include "hideseek/hideseek.h"
#include "kites/kites.h"
#include "menu/menu.h"
#include "prizewheel/prizewheel.h"
#include "snails/snails.h"
#include "stargazing/stargazing.h"
#include "trampolines/trampolines.h"
#include "treasure/treasure.h"
#include "worldgen/queries.h"

namespace activities {
namespace {

namespace ui = eng::ui;

constexpr float kSquare = 2048.0f;
constexpr float kDotSide = 14.0f;
constexpr std::uint8_t kNoticeStyle = 1;
constexpr float kArrivalVolume = 0.6f;

}  // namespace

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
                   eng::Local<BoardWork> work) {
    Board& b = *board;
    b.refresh_timer -= time->delta_secs();
    if ((b.refresh_timer > 0.0f && !b.entries.empty()) || !layout || !stats) return;
    glm::vec3 origin = (*layout)->spawn_point;
    if (player) {
        const std::optional<eng::Entity> who = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
        if (const eng::GlobalTransform* placed = who ? bodies.get(*who) : nullptr) origin = placed->translation();
    }
    const auto source = [](const auto& res) { return res ? &**res : nullptr; };
    // The poster is only worth a place while its person is still about to be found.
    std::optional<glm::vec3> wanted_at;
    if (bounty && (*bounty)->target)
        if (const eng::GlobalTransform* placed = bodies.get(*(*bounty)->target)) wanted_at = placed->translation();
    const BoardSources sources{.layout = **layout,
                               .stats = **stats,
                               .tasks = source(tasks),
                               .landmarks = source(landmarks),
                               .discoveries = source(discoveries),
                               .careers = source(careers),
                               .homes = source(homes),
                               .built = source(built),
                               .races = source(races),
                               .stunts = source(stunts),
                               .soccer = source(soccer),
                               .bowling = source(bowling),
                               .venues = source(venues),
                               .pastimes = source(pastimes),
                               .horizon = source(horizon),
                               .bounty = source(bounty),
                               .wanted_at = wanted_at,
                               .arch = source(arch)};
    // Each attraction shows the journal where it stands once it has been placed.
    JournalViews views;
    BoardWork& kept = *work;
    std::vector<Helipad>& helipads = kept.pads;
    helipads.clear();
    pads.each([&](const heli::Pad& pad) {
        if (pad.index < 8) helipads.push_back({std::uint8_t(pad.index), pad.point});
    });
    views.pads = helipads;
    if (!helipads.empty()) {
        // It waits on the home pad, which stands with the others.
        const heli::HomePad home = heli::home_helipad((*layout)->runway);
        views.helicopter = glm::vec3(home.xz.x, worldgen::height_at(**layout, home.xz.x, home.xz.y), home.xz.y);
    }
    const auto at = [](const auto& res, const auto& where) -> std::optional<glm::vec3> {
        return res ? where(**res) : std::nullopt;
    };
    if (coaster && (*coaster)->track) views.coaster = (*coaster)->track->boarding_spot;
    if (fair) views.fair = (*fair)->striker_position;
    if (golf && (*golf)->course) views.golf = GolfCourse{(*golf)->course->rotation, (*golf)->course->origin};
    views.cowrousel = at(cowrousel, [](const cowrousel::Cowrousel& c) { return c.position; });
    views.trampolines = at(trampolines, [](const trampolines::Trampolines& t) { return t.site; });
    views.derby = at(derby, [](const snails::Derby& d) { return d.table; });
    views.garden = at(garden, [](const garden::Garden& g) {
        return g.site ? std::optional<glm::vec3>(g.site->entrance) : std::nullopt;
    });
    views.telescope = at(telescope, [](const stargazing::Telescope& t) { return t.site; });
    views.kites = at(kites, [](const kites::Kite& k) { return k.stall; });
    views.glider = at(glider, [](const glider::Glider& g) { return g.stand; });
    views.hideseek = at(hideseek, [](const hideseek::HideSeek& h) { return h.sign; });
    views.fortune = at(fortune, [](const fortune::Fortune& f) { return f.tent; });
    views.dunk = at(dunk, [](const dunk::Dunk& d) { return d.pos; });
    views.wheel = at(wheel, [](const prizewheel::PrizeWheel& w) { return w.position; });
    TreasureView& beachcombing = kept.treasure;
    beachcombing.bottles.clear();
    beachcombing.map_chest.reset();
    beachcombing.beaches.clear();
    if (treasure) {
        const treasure::Treasure& t = **treasure;
        for (const treasure::WashedUp& bottle : t.washed_up) beachcombing.bottles.push_back(bottle.at);
        if (t.current) beachcombing.map_chest = t.current->position;
        beachcombing.beaches.assign(t.spots.begin(), t.spots.end());
        views.treasure = &beachcombing;
    }
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::uint64_t minutes = now > 0 ? std::uint64_t(now) / 60 : 0;
    // The rows are written over the last ones: a line is formatted into the room it had.
    write_journal_rows(kept.journal, origin, views, **stats, daily::day_number_at(now), minutes);
    write_board_rows(b.entries, b.room, origin, sources, kept.journal);
    b.refresh_timer = kBoardRefreshSeconds;
    b.origin = origin;
}

std::string distance_text(float metres) {
    if (metres < 1000.0f) return fmt::format("{:.0f} m", metres);
    return fmt::format("{:.1f} km", metres / 1000.0f);
}

void announce_waypoint(eng::Res<Waypoint> waypoint, eng::Res<Board> board,
                       eng::Local<std::optional<glm::vec3>> last_announced,
                       eng::MessageWriter<common::Notify> notices) {
    std::optional<glm::vec3>& last = *last_announced;
    if (!waypoint->target) {
        // Forgotten, so that the same place set again is announced again.
        last.reset();
        return;
    }
    if (last && *last == *waypoint->target) return;
    last = waypoint->target;
    const float d = glm::length(*waypoint->target - board->origin);
    notices.write(common::Notify{
        fmt::format("OFF TO {} ({}): FOLLOW THE PURPLE ARROWS", waypoint->name, distance_text(d)), kNoticeStyle});
}

void announce_arrival(eng::ResMut<Waypoint> waypoint, std::optional<eng::Res<player::PlayerState>> player,
                      eng::Query<const eng::GlobalTransform&> bodies, eng::MessageWriter<common::Notify> notices,
                      eng::MessageWriter<common::PlaySfx> sounds) {
    const Waypoint& now = waypoint.read();
    if (!now.target || !player) return;
    const std::optional<eng::Entity> who = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    if (!who) return;
    const eng::GlobalTransform* placed = bodies.get(*who);
    if (!placed) return;
    // Only the ground plane: a target on a bridge overhead is reached from below it.
    const glm::vec3 at = placed->translation();
    const glm::vec2 off(at.x - now.target->x, at.z - now.target->z);
    if (!(glm::length(off) < kArrivalRadius)) return;
    Waypoint& w = *waypoint;
    notices.write(common::Notify{"YOU'RE HERE: " + w.name, kNoticeStyle});
    sounds.write(common::PlaySfx{std::nullopt, kArrivalVolume, 1.0f, common::Sfx::Coin});
    w.target.reset();
}

std::optional<glm::vec2> waypoint_dot_spot(const Waypoint& waypoint, std::uint32_t region) {
    if (!waypoint.target) return std::nullopt;
    const float west = kSquare * float(region) - kSquare * 0.5f;
    return glm::vec2((waypoint.target->x - west) / kSquare, (waypoint.target->z + kSquare * 0.5f) / kSquare) * 100.0f;
}

void build_added_ui(eng::Commands& commands, eng::Entity map) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.width = n.height = ui::Val::px(kDotSide);
    n.border = ui::UiRect::all(ui::Val::px(2.0f));
    n.display = ui::Display::None;
    // Centred on its left and top point.
    commands.spawn(n, WaypointDot{}, ui::BorderRadius::all(ui::Val::px(std::numeric_limits<float>::max())),
                   ui::UiTransform{ui::Val::px(-kDotSide / 2.0f), ui::Val::px(-kDotSide / 2.0f), glm::vec2(1.0f), 0.0f},
                   ui::BackgroundColor{kLavender}, ui::BorderColor::all(glm::vec4(1.0f)), eng::ChildOf{map});
}

void attach_waypoint_dot(eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps, eng::Commands commands) {
    maps.each([&](eng::Entity map) { build_added_ui(commands, map); });
}

void place_waypoint_dot(eng::Res<Waypoint> waypoint, eng::Query<eng::Mut<eng::ui::Node>, eng::With<WaypointDot>> dots) {
    const std::optional<glm::vec2> spot = waypoint_dot_spot(*waypoint, hud::MAP_REGION.load(std::memory_order_relaxed));
    dots.each([&](eng::Mut<ui::Node> node) {
        if (!spot) {
            if (node->display != ui::Display::None) node.write().display = ui::Display::None;
            return;
        }
        ui::Node& n = node.write();
        n.display = ui::Display::Flex;
        n.left = ui::Val::percent(spot->x);
        n.top = ui::Val::percent(spot->y);
    });
}

void ActivitiesPlugin::build(eng::App& app) const {
    app.init_resource<Waypoint>().init_resource<Board>();
    // Before the menus, which show what it holds.
    app.add_systems(
        eng::Update,
        eng::systems<refresh_board>().before(menu::MenuSet).run_if(eng::in_state(common::AppState::Playing)));
    // The waypoint's four, in no order among them.
    app.add_systems(eng::Update,
                    eng::systems<announce_waypoint, announce_arrival, attach_waypoint_dot, place_waypoint_dot>().run_if(
                        eng::in_state(common::AppState::Playing)));
}

}  // namespace activities
