// The open road in play: drift runs scored for going sideways, camera posts that read the
// speed, boards that fly off when hit and barns that hand over their rusty contents.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "attractions/attractions.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "horizon/road.h"
#include "horizon/sites.h"
#include "landmarks/landmarks.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"
#include "worldgen/pristine.h"

namespace horizon {
namespace {

namespace ui = eng::ui;

constexpr std::uint32_t kDriftStars[3] = {3000, 8000, 15000};
constexpr std::uint32_t kTrapStars[3] = {90, 120, 150};
constexpr std::int64_t kStarMoney[3] = {150, 300, 600};
constexpr std::size_t kZonesWatched = 4, kTrapsWatched = 8;
constexpr float kBarnCheck = 0.4f, kBarnReach = 11.0f;
constexpr float kBoardBlow = 9.0f;
// Past this a board is drawn with its far mesh.
constexpr float kBoardFarFrom = 60.0f;
constexpr float kBoardFarMargin = 6.0f;

std::uint32_t stars(std::uint32_t value, const std::uint32_t (&thresholds)[3]) {
    std::uint32_t n = 0;
    for (std::uint32_t t : thresholds) n += value >= t ? 1u : 0u;
    return n;
}

void pay_stars(std::uint32_t from, std::uint32_t to, const char* reason, RoadOutput& out) {
    for (std::uint32_t k = from; k < to; ++k) out.earnings.push_back({reason, std::nullopt, kStarMoney[k], false});
}

float degrees_between(glm::vec2 a, glm::vec2 b) {
    return std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f)) * (180.0f / std::numbers::pi_v<float>);
}

}  // namespace

void RoadOutput::clear() {
    stamps.clear();
    notices.clear();
    earnings.clear();
    effects.clear();
    sounds.clear();
}

// ---- drift zones -------------------------------------------------------------------------

void step_drift(HorizonSites& sites, economy::Stats& stats, const worldgen::IslandLayout& island,
                const std::optional<DriftCar>& car, float dt, RoadOutput& out) {
    if (!car) {
        sites.drift.reset();
        return;
    }
    const glm::vec3 pos = car->position, vel = car->velocity;
    if (!sites.drift) {
        for (std::size_t i = 0; i < sites.zones.size() && i < kZonesWatched; ++i) {
            const DriftZone& z = sites.zones[i];
            if (z.road >= island.roads.size()) continue;
            const worldgen::Road& road = island.roads[z.road];
            const worldgen::RoadDistance near = worldgen::road_nearest(road, pos.x, pos.z);
            const float v = glm::dot(vel, worldgen::road_point_at(road, near.s).direction);
            if (!(std::abs(near.d) < road.half_width + 3.0f)) continue;
            if (!((std::abs(near.s - z.start) < 4.0f && v > 3.0f) || (std::abs(near.s - z.end) < 4.0f && v < -3.0f)))
                continue;
            sites.drift = DriftRun{static_cast<std::uint32_t>(i), 0.0f, v > 0.0f ? 1.0f : -1.0f};
            out.stamps.push_back({"DRIFT ZONE: " + z.name, attractions::opaque(attractions::kPink)});
            return;
        }
        return;
    }
    DriftRun& run = *sites.drift;
    const DriftZone& z = sites.zones[run.zone];
    const worldgen::Road& road = island.roads[z.road];
    const worldgen::RoadDistance near = worldgen::road_nearest(road, pos.x, pos.z);
    const glm::vec2 flat{vel.x, vel.z};
    const float speed = glm::length(flat);
    if (speed > 8.0f) {
        glm::vec2 heading{car->forward.x, car->forward.z};
        const float hl = glm::length(heading);
        heading = hl > 0.0f ? heading / hl : glm::vec2(0.0f);
        const float angle = degrees_between(flat / speed, heading);
        if (angle >= 12.0f && angle < 95.0f)
            run.score += dt * std::sin(angle * (std::numbers::pi_v<float> / 180.0f)) * speed * 18.0f;
    }
    const bool finished = run.direction > 0.0f ? near.s > z.end : near.s < z.start;
    if (!finished) {
        if (std::abs(near.d) > road.half_width + 25.0f || near.s < z.start - 30.0f || near.s > z.end + 30.0f) {
            sites.drift.reset();
            out.notices.push_back({"Drift zone: you left the road. The judges saw.", 2});
        }
        return;
    }
    const auto points = eng::saturating_cast<std::uint32_t>(run.score);
    const std::uint32_t zone = run.zone;
    sites.drift.reset();
    std::uint32_t& best = stats.drifts[zone];
    const std::uint32_t old = best;
    const std::uint32_t now_stars = stars(points, kDriftStars), old_stars = stars(old, kDriftStars);
    if (old < points) best = points;
    const std::string shown = format_thousands(points);
    out.stamps.push_back({"DRIFT ZONE  " + shown + "  " + star_bar(now_stars),
                          attractions::opaque(now_stars == 3 ? attractions::kGold : attractions::kPink)});
    out.notices.push_back({"Drift zone, " + z.name + ": " + shown + " points " + star_bar(now_stars) +
                               (old > 0 && old < points ? " (new record)" : ""),
                           2});
    pay_stars(old_stars, now_stars, "DRIFT ZONE STAR", out);
}

bool drift_line(const HorizonSites& sites, std::string& out) {
    if (!sites.drift || sites.drift->zone >= sites.zones.size()) return false;
    out = "DRIFT: ";
    out += format_thousands(eng::saturating_cast<std::int64_t>(sites.drift->score));
    out += "  ";
    out += sites.zones[sites.drift->zone].name;
    return true;
}

// ---- speed traps -------------------------------------------------------------------------

void step_traps(HorizonSites& sites, economy::Stats& stats, const std::optional<TrapCar>& car, RoadOutput& out) {
    if (!car) {
        sites.last_pos.reset();
        return;
    }
    const glm::vec3 p = car->position;
    const std::optional<glm::vec3> prev = sites.last_pos;
    sites.last_pos = p;
    if (!prev) return;
    for (std::size_t i = 0; i < sites.traps.size() && i < kTrapsWatched; ++i) {
        const SpeedTrap& t = sites.traps[i];
        const glm::vec3 T = t.position, D = t.direction;
        if (std::abs(p.y - T.y) > 8.0f) continue;
        const bool before = !std::signbit(glm::dot(*prev - T, D));
        const bool after = !std::signbit(glm::dot(p - T, D));
        if (before == after) continue;
        if (std::abs((p.z - T.z) * D.x - (p.x - T.x) * D.z) > 12.0f) continue;
        const auto speed = static_cast<std::uint16_t>(
            std::min<std::int64_t>(eng::round_to<std::int64_t>(std::abs(car->forward_speed) * 3.6f), 999));
        std::uint16_t& best = stats.traps[i];
        const std::uint16_t old = best;
        const std::uint32_t now_stars = stars(speed, kTrapStars), old_stars = stars(old, kTrapStars);
        if (old < speed) best = speed;
        const std::string bar = star_bar(now_stars);
        std::string record;
        if (old < speed) {
            if (old > 0) record = " (new record, was " + std::to_string(old) + ")";
        } else {
            record = " (record " + std::to_string(old) + ")";
        }
        out.stamps.push_back({"SPEED TRAP  " + std::to_string(speed) + " KM/H  " + bar,
                              attractions::opaque(now_stars == 3 ? attractions::kGold : attractions::kBlue)});
        out.notices.push_back(
            {"Speed trap, " + t.name + ": " + std::to_string(speed) + " km/h " + bar + record, 2});
        pay_stars(old_stars, now_stars, "SPEED TRAP STAR", out);
        out.sounds.push_back({std::nullopt, 1.0f, 1.6f, common::Sfx::Click});
    }
}

// ---- boards ------------------------------------------------------------------------------

bool smash_board(economy::Stats& stats, std::uint32_t index, std::uint32_t placed, glm::vec3 at, RoadOutput& out) {
    if (index >= 32) return false;
    const std::uint32_t bit = 1u << index;
    if (stats.boards & bit) return false;
    stats.boards |= bit;
    const auto count = static_cast<std::uint32_t>(std::popcount(stats.boards));
    out.earnings.push_back({"DORVEL BOARD", std::nullopt, 100, false});
    out.stamps.push_back({"DORVEL BOARD " + std::to_string(count) + "/" + std::to_string(placed),
                          attractions::opaque(attractions::kGold)});
    out.effects.push_back({at + glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f), 50, 1.0f, common::FxKind::Confetti});
    out.effects.push_back({at + glm::vec3(0.0f, 1.5f, 0.0f), glm::vec3(0.0f), 12, 1.0f, common::FxKind::Dust});
    out.sounds.push_back({at, 1.0f, 1.0f, common::Sfx::Crash});
    // Out of those the island placed: a seed with room for fewer than 25 still pays it.
    if (count == placed) out.earnings.push_back({"EVERY DORVEL BOARD", std::nullopt, 2500, false});
    return true;
}

// ---- barns -------------------------------------------------------------------------------

vehicles::VehicleKind barn_kind(const std::vector<std::uint8_t>& owned) {
    using vehicles::VehicleKind;
    for (VehicleKind k : {VehicleKind::Supercar, VehicleKind::Limo, VehicleKind::MonsterTruck, VehicleKind::IceCreamVan})
        if (std::find(owned.begin(), owned.end(), eng::code_of(k)) == owned.end()) return k;
    return VehicleKind::Hatchback;
}

void step_barns(HorizonSites& sites, economy::Stats& stats, std::optional<glm::vec3> player, float dt, RoadOutput& out,
                std::vector<BarnFind>& finds) {
    sites.barn_timer -= dt;
    if (sites.barn_timer > 0.0f) return;
    sites.barn_timer = kBarnCheck;
    if (!player || sites.barn_sites.empty()) return;
    for (std::size_t i = 0; i < sites.barn_sites.size() && i < 32; ++i) {
        const std::uint32_t bit = 1u << i;
        if (stats.barns & bit) continue;
        const SitePose& b = sites.barn_sites[i];
        const glm::vec3 door{b.x - 8.0f * std::sin(b.yaw), b.y, b.z - 8.0f * std::cos(b.yaw)};
        if (!(glm::length(*player - door) <= kBarnReach)) continue;
        stats.barns |= bit;
        const vehicles::VehicleKind kind = barn_kind(stats.owned);
        const std::uint8_t code = eng::code_of(kind);
        if (std::find(stats.owned.begin(), stats.owned.end(), code) == stats.owned.end()) stats.owned.push_back(code);
        finds.push_back({static_cast<std::uint32_t>(i), kind});
        const std::string name(vehicles::vehicle_spec(kind).name);
        out.stamps.push_back({"BARN FIND: " + name, attractions::opaque(attractions::kGold)});
        out.notices.push_back({"Barn find! A rusty " + name + ", and it's yours (it's in the Garage now too). Barn finds: " +
                                   std::to_string(std::popcount(stats.barns)) + "/" + std::to_string(kBarnsAnnounced) + ".",
                               2});
        out.sounds.push_back({std::nullopt, 1.0f, 1.0f, common::Sfx::Fanfare});
    }
}

// ---- systems -----------------------------------------------------------------------------

namespace {

void send(RoadOutput& out, eng::MessageWriter<feedback::Stamp>& stamps, eng::MessageWriter<common::Notify>& notices,
          eng::MessageWriter<economy::Earn>& earnings) {
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
}


void spawn_site_objects(eng::Commands commands, eng::ResMut<HorizonSites> sites, eng::Res<economy::Stats> stats,
                        std::optional<eng::Res<worldgen::IslandOnly>> island, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                        eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (!island) return;
    const ObjectPlan plan = plan_objects(*sites, stats->boards, stats->barns);
    if (!plan.build) return;
    HorizonSites& h = *sites;
    h.spawned = true;
    const worldgen::IslandLayout& l = **island;
    eng::StandardMaterial look;
    look.perceptual_roughness = 0.6f;
    look.metallic = 0.0f;
    const auto material = eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(std::move(look))};
    const auto up = glm::vec3(0.0f, 1.0f, 0.0f);
    const auto pose = [&](glm::vec3 at, float yaw) {
        eng::Transform t = eng::Transform::from_translation(at);
        t.rotation = glm::angleAxis(yaw, up);
        return t;
    };
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};

    const auto trap = meshes->add(meshgen::finish_mesh(trap_mesh()));
    for (const SpeedTrap& t : h.traps) {
        const glm::vec3 d = t.direction;
        commands.spawn(eng::Name{"Speed trap: " + t.name}, eng::Mesh3d{trap}, material,
                       pose(t.position + 7.5f * glm::vec3(-d.z, 0.0f, d.x), std::atan2(d.x, d.z)), eng::RigidBody::Static,
                       eng::Collider::compound({{{0.0f, 2.5f, 0.0f}, level, eng::Collider::cylinder(0.12f, 5.0f)}}));
    }
    const auto start_flag = meshes->add(meshgen::finish_mesh(build_flag_mesh(false)));
    const auto finish_flag = meshes->add(meshgen::finish_mesh(build_flag_mesh(true)));
    for (const DriftZone& z : h.zones) {
        if (z.road >= l.roads.size()) continue;
        for (const float s : {z.start, z.end})
            for (const float side : {-1.0f, 1.0f}) {
                const FlagPose f = flag_pose(l, l.roads[z.road], s, side);
                commands.spawn(eng::Name{"Drift zone flag"}, eng::Mesh3d{s == z.start ? start_flag : finish_flag},
                               material, pose(f.at, f.yaw));
            }
    }
    const auto board = meshes->add(meshgen::finish_mesh(board_mesh()));
    const eng::FarMesh far_board{meshes->add(meshgen::finish_mesh(board_mesh(meshgen::Detail::Far))), kBoardFarFrom,
                                 kBoardFarMargin};
    for (std::uint32_t i : plan.boards) {
        const SitePose& b = h.board_sites[i];
        commands.spawn(eng::Name{"Dorvel Board"}, eng::Mesh3d{board}, far_board, material,
                       pose({b.x, b.y, b.z}, b.yaw), eng::RigidBody::Static,
                       eng::Collider::compound({{{0.0f, 1.6f, 0.0f}, level, eng::Collider::cuboid(3.2f, 3.2f, 0.3f)}}),
                       DorvelBoard{i});
    }
    const auto barn = meshes->add(meshgen::finish_mesh(barn_mesh()));
    const auto doors = meshes->add(meshgen::finish_mesh(door_mesh()));
    for (std::size_t i = 0; i < h.barn_sites.size(); ++i) {
        const SitePose& b = h.barn_sites[i];
        std::vector<eng::ColliderPart> walls;
        walls.push_back({{0.0f, 3.0f, 5.9f}, level, eng::Collider::cuboid(10.0f, 6.0f, 0.3f)});
        for (float x : {-4.9f, 4.9f}) walls.push_back({{x, 3.0f, 0.0f}, level, eng::Collider::cuboid(0.3f, 6.0f, 12.0f)});
        const eng::Entity body = commands
                                     .spawn(eng::Name{"Old barn"}, eng::Mesh3d{barn}, material,
                                            pose({b.x, b.y, b.z}, b.yaw), eng::RigidBody::Static,
                                            eng::Collider::compound(std::move(walls)))
                                     .id();
        if (!plan.doors[i]) continue;
        // A part of the barn's body; its collider sits at the leaves, not mid-barn.
        commands.spawn(eng::Mesh3d{doors}, material, eng::Transform{},
                       eng::Collider::compound({{{0.0f, 2.9f, -6.0f}, level, eng::Collider::cuboid(9.6f, 5.8f, 0.2f)}}),
                       BarnDoors{static_cast<std::uint32_t>(i)}, eng::ChildOf{body});
    }
}

std::optional<eng::Entity> driven(const player::PlayerState& p) { return p.vehicle; }

void speed_traps(eng::ResMut<HorizonSites> sites, eng::ResMut<economy::Stats> stats, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&, const vehicles::Vehicle&> cars, eng::Local<RoadOutput> scratch,
                 eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds) {
    std::optional<TrapCar> car;
    if (const auto v = driven(*player))
        if (auto found = cars.get(*v)) {
            const auto& [g, vehicle] = *found;
            car = TrapCar{g.translation(), vehicle.forward_speed};
        }
    RoadOutput& out = *scratch;
    out.clear();
    step_traps(*sites, *stats, car, out);
    send(out, stamps, notices, earnings);
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
}

void drift_zones(eng::Res<eng::Time> time, eng::ResMut<HorizonSites> sites, eng::ResMut<economy::Stats> stats,
                 std::optional<eng::Res<worldgen::IslandOnly>> island, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> cars, eng::Local<RoadOutput> scratch,
                 eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<economy::Earn> earnings) {
    if (!island || sites.read().zones.empty()) return;
    std::optional<DriftCar> car;
    if (const auto v = driven(*player))
        if (auto found = cars.get(*v)) {
            const auto& [g, vel] = *found;
            car = DriftCar{g.translation(), vel.value, -glm::vec3(g.m[2])};
        }
    RoadOutput& out = *scratch;
    out.clear();
    step_drift(*sites, *stats, **island, car, time->delta_secs(), out);
    send(out, stamps, notices, earnings);
}

void barn_finds(eng::Commands commands, eng::Res<eng::Time> time, eng::ResMut<HorizonSites> sites,
                eng::ResMut<economy::Stats> stats, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, eng::Query<eng::Entity, const BarnDoors&> doors,
                std::optional<eng::Res<vehicles::VehicleModelCache>> cars, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<RoadOutput> scratch,
                eng::Local<std::vector<BarnFind>> found, eng::MessageWriter<feedback::Stamp> stamps,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings,
                eng::MessageWriter<common::PlaySfx> sounds) {
    if (sites.read().barn_sites.empty()) return;
    RoadOutput& out = *scratch;
    out.clear();
    found->clear();
    step_barns(*sites, *stats, player::driven_or_body_position(*player, placed), time->delta_secs(), out, *found);
    for (const BarnFind& f : *found) {
        doors.each([&](eng::Entity e, const BarnDoors& d) {
            if (d.index == f.barn) commands.entity(e).despawn();
        });
        const SitePose& b = sites.read().barn_sites[f.barn];
        if (cars)
            vehicles::spawn_vehicle(commands, **cars, *meshes, *materials, f.kind, {b.x, b.y + 1.5f, b.z},
                                    b.yaw + std::numbers::pi_v<float>,
                                    eng::srgb_to_linear(glm::vec4(0.55f, 0.32f, 0.18f, 1.0f)), vehicles::kNobody,
                                    47655u + f.barn);
    }
    send(out, stamps, notices, earnings);
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
}

void drift_panel(eng::Res<HorizonSites> sites, eng::Query<eng::Mut<ui::Node>, eng::With<DriftChip>> chips,
                 eng::Query<eng::Mut<ui::Text>, eng::With<DriftText>> texts, eng::Local<std::string> line) {
    const bool on = drift_line(*sites, *line);
    attractions::show_line<DriftChip, DriftText>(on ? std::optional<std::string_view>(*line) : std::nullopt, chips, texts);
}

// The open-road chip alone carries a UI transform, at rest.
void build_added_ui(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) {
        attractions::spawn_chip<DriftChip, DriftText>(commands, column, attractions::kPink, ui::UiTransform{});
    });
}

}  // namespace

void place_sites(eng::Res<worldgen::IslandOnly> island, std::optional<eng::Res<worldgen::PristineIsland>> pristine,
                 std::optional<eng::Res<landmarks::LandmarkSites>> landmarks, eng::ResMut<HorizonSites> sites) {
    std::vector<worldgen::SiteCircle> rooms;
    if (landmarks)
        for (const landmarks::LandmarkSite& s : (*landmarks)->sites) rooms.push_back({{s.position.x, s.position.z}, s.radius});
    HorizonSites& h = *sites;
    // The boards and barns are saved as bits by list position: a save's crater on a flat spot
    // must not drop one, so they are drawn on the island as generated.
    plan_sites(pristine ? static_cast<const worldgen::IslandLayout&>(**pristine) : *island, rooms, h);
    eng::log_info("Horizon: {} speed traps, {} drift zones, {} boards, {} barns", h.traps.size(), h.zones.size(),
                  h.board_sites.size(), h.barn_sites.size());
}

void smash_boards(eng::Commands commands, eng::MessageReader<common::Hit> hits, eng::MessageReader<common::Punch> punches,
                  eng::Query<const DorvelBoard&, const eng::GlobalTransform&> boards, eng::ResMut<economy::Stats> stats,
                  std::optional<eng::Res<HorizonSites>> sites,
                  eng::Local<RoadOutput> scratch, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds) {
    RoadOutput& out = *scratch;
    out.clear();
    const auto placed = static_cast<std::uint32_t>(sites ? (*sites)->board_sites.size() : 0);
    const auto blow = [&](eng::Entity target, glm::vec3 d) {
        auto found = boards.get(target);
        if (!found) return;
        const auto& [board, g] = *found;
        if (!smash_board(*stats, board.index, placed, g.translation(), out)) return;
        const float s = 0.8f * kBoardBlow;
        commands.entity(target)
            .remove<DorvelBoard>()
            .insert(eng::RigidBody::Dynamic, eng::Mass{80.0f}, eng::LinearVelocity{s * d + glm::vec3(0.0f, 5.0f, 0.0f)},
                    eng::AngularVelocity{{5.0f * d.z, 2.5f, -5.0f * d.x}}, common::Lifetime{40.0f, 2.0f, glm::vec3(1.0f), false});
    };
    for (const common::Hit& h : hits.read()) blow(h.target, h.dir);
    for (const common::Punch& p : punches.read()) blow(p.target, p.dir);
    if (out.stamps.empty()) return;
    send(out, stamps, notices, earnings);
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
}

void HorizonPlugin::build(eng::App& app) const {
    app.init_resource<HorizonSites>()
        .add_systems(eng::OnEnter(common::AppState::Playing),
                     eng::systems<place_sites>().after<landmarks::plan_landmark_sites>())
        .add_systems(eng::Update, eng::systems<spawn_site_objects, speed_traps, drift_zones, smash_boards, barn_finds,
                                               build_added_ui, drift_panel>()
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace horizon
