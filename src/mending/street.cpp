// Street furniture going home: the homes recorded once play has settled, the mender that
// stands knocked-away props back while nobody looks (and replaces lost gas pumps), and the
// ghost that shows the player where a carried prop belongs.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/numeric.h"
#include "mending/systems.h"
#include "props/play.h"
#include "worldgen/queries.h"

namespace mending {
namespace {

constexpr double kRecordAfter = 6.0;  // s of play before the homes are taken
constexpr double kPassEvery = 3.0;
constexpr int kPassBudget = 24;
constexpr float kWatchRadius = 130.0f;
constexpr double kPostGap = 300.0;

struct FeedRow {
    std::uint8_t kind;
    std::string_view english, dutch;
};
constexpr std::array<FeedRow, 6> kFeedRows{{
    {5, "they've put a new pump in at the gas station. the old one's still up a tree somewhere",
     "er staat weer een nieuwe pomp bij het tankstation. de oude hangt nog ergens in een boom"},
    {1, "the fire hydrant's back up. I miss the fountain tbh", "de brandkraan staat er weer. ik mis de fontein eigenlijk wel"},
    {6, "mailbox back on its post like nothing happened. my letters are still all over the road",
     "de brievenbus staat er weer alsof er niks gebeurd is. mijn post ligt nog over de hele weg"},
    {0, "council put every lamp post on our street back up overnight. who ARE these people",
     "de gemeente heeft vannacht alle lantaarnpalen in onze straat weer rechtgezet. wie ZIJN die mensen"},
    {3, "somebody knocked the bench over AGAIN and the council put it back AGAIN. this is a war now",
     "iemand heeft het bankje WEER omvergereden en de gemeente heeft het WEER teruggezet. dit is oorlog"},
    {2, "the cones are back. the cones are always back", "de pionnen staan er weer. de pionnen staan er altijd weer"},
}};

struct KindRow {
    std::string_view name;
    std::int64_t fee;
};
constexpr std::array<KindRow, 7> kKinds{{{"LAMP POST", 15},
                                         {"HYDRANT", 10},
                                         {"CONE", 3},
                                         {"BENCH", 6},
                                         {"BIN", 4},
                                         {"GAS PUMP", 10},
                                         {"MAILBOX", 6}}};

float yaw_of(glm::quat q) {
    const glm::vec3 f = q * glm::vec3(0.0f, 0.0f, 1.0f);
    return std::atan2(f.x, f.z);
}

bool in_dutch_town(const worldgen::IslandLayout& layout, glm::vec3 at) {
    const std::optional<worldgen::TownDistance> town = worldgen::nearest_town(layout, at.x, at.z);
    if (!town) return false;
    const worldgen::Town& t = layout.towns[town->town];
    return town->distance < t.radius + 60.0f && t.culture == 3;
}

// Snaps the prop to its home pose, still and, when it was breakable, fixed again.
void stand_at_home(eng::Commands& commands, eng::Entity e, const Home& home) {
    eng::EntityCommands c = commands.entity(e);
    c.insert(eng::Transform{home.position, home.rotation, glm::vec3(1.0f)}, eng::Position{home.position},
             eng::Rotation{home.rotation}, eng::LinearVelocity{}, eng::AngularVelocity{});
    if (home.breakable) c.insert(eng::RigidBody::Static, *home.breakable);
}

}  // namespace

float turn_between(glm::quat q, glm::quat h) {
    const float d = std::min(std::fabs(glm::dot(q, h)), 1.0f);
    return 2.0f * std::acos(d);
}

bool away_for_mender(glm::vec3 at, glm::quat rotation, const Home& home) {
    return glm::distance(at, home.position) > 0.8f || turn_between(rotation, home.rotation) > 0.4f;
}

bool away_for_hand(glm::vec3 at, glm::quat rotation, const Home& home) {
    return glm::distance(at, home.position) > 1.5f || turn_between(rotation, home.rotation) > 0.5f;
}

bool close_enough_to_snap(glm::vec3 at, const Home& home) {
    const glm::vec2 d{at.x - home.position.x, at.z - home.position.z};
    return glm::length(d) < 1.6f && std::fabs(at.y - home.position.y) < 3.0f;
}

std::string_view put_back_name(std::uint8_t kind) { return kind < kKinds.size() ? kKinds[kind].name : "PROP"; }
std::int64_t put_back_fee(std::uint8_t kind) { return kind < kKinds.size() ? kKinds[kind].fee : 0; }

std::optional<double> prop_delay(std::uint8_t memory) {
    if (memory == kShort) return 0.05;
    if (memory == kMiddle) return 0.25;
    return std::nullopt;
}

std::optional<std::string_view> put_back_post(std::span<const std::uint8_t> kinds, bool dutch) {
    for (const FeedRow& row : kFeedRows)
        if (std::find(kinds.begin(), kinds.end(), row.kind) != kinds.end()) return dutch ? row.dutch : row.english;
    return std::nullopt;
}

eng::StandardMaterial ghost_material() {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(glm::vec4(0.10f, 0.35f, 0.28f, 1.0f));
    m.base_color.a = 0.45f;
    m.emissive = glm::vec4(0.22f, 1.0f, 0.62f, 1.0f);
    m.alpha_mode = eng::AlphaMode::Blend;
    return m;
}

bool spot_is_free(const eng::PhysicsWorld& physics, glm::vec3 at, std::optional<eng::Entity> ignore,
                  const std::function<bool(eng::Entity)>& ground) {
    eng::QueryFilter filter;
    std::vector<eng::OverlapHit> hits;
    physics.overlap_cylinder(0.6f, 3.0f, at + glm::vec3(0.0f, 1.5f, 0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), filter,
                             hits);
    for (const eng::OverlapHit& hit : hits) {
        if (ignore && (hit.entity == *ignore || hit.body == *ignore)) continue;
        if (ground && (ground(hit.entity) || ground(hit.body))) continue;
        return false;
    }
    return true;
}

void put_it_back(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                 eng::Query<const props::StreetProp&, const Home&, const eng::Position&, const eng::Rotation&,
                            const eng::Mesh3d&>
                     props_at,
                 eng::Query<eng::Transform&, eng::With<HomeGhost>> ghosts,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::ResMut<economy::Stats> stats,
                 eng::Commands commands, eng::MessageWriter<feedback::Stamp> stamps,
                 eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> fx,
                 eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
                 eng::Local<HandState> state) {
    HandState& s = *state;
    const std::optional<eng::Entity> held = player->held;
    bool same_ghost = false;
    if (s.ghost) {
        const auto [prop, ghost] = *s.ghost;
        if (held == prop) {
            same_ghost = true;
        } else {
            commands.entity(ghost).despawn();
            s.ghost.reset();
            if (auto found = props_at.get(prop)) {
                const auto [kind, home, position, rotation, mesh] = *found;
                (void)rotation, (void)mesh;
                if (close_enough_to_snap(position.value, home)) {
                    commands.entity(prop).remove<Displaced, props::Spilled, common::Lifetime>();
                    stand_at_home(commands, prop, home);
                    stats->putback += 1;
                    stamps.write({"CIVIC DUTY!", glm::vec4(0.32f, 0.93f, 0.64f, 1.0f)});
                    earnings.write({std::string(put_back_name(kind.kind)) + " PUT BACK", std::nullopt,
                                    put_back_fee(kind.kind), false});
                    fx.write({home.position + glm::vec3(0.0f, 1.2f, 0.0f), glm::vec3(0.0f), 14, 1.0f,
                              common::FxKind::Glitter});
                    sounds.write({home.position, 1.0f, 1.0f, common::Sfx::Blip});
                }
            }
        }
    }

    if (!held) {
        s.examined.reset();
    } else if (!s.examined || s.examined->first != *held) {
        bool away = false;
        if (auto found = props_at.get(*held)) {
            const auto [kind, home, position, rotation, mesh] = *found;
            (void)kind, (void)mesh;
            away = away_for_hand(position.value, rotation.value, home);
        }
        s.examined = std::pair{*held, away};
    }

    if (s.examined && s.examined->second && !same_ghost) {
        if (auto found = props_at.get(*held)) {
            const auto [kind, home, position, rotation, mesh] = *found;
            (void)kind, (void)position, (void)rotation;
            if (!s.material) s.material = materials->add(ghost_material());
            const eng::Entity ghost =
                commands
                    .spawn(HomeGhost{}, eng::Name{"Where it stood"}, eng::Mesh3d{mesh.mesh},
                           eng::MeshMaterial3d<eng::StandardMaterial>{*s.material},
                           eng::Transform{home.position, home.rotation, glm::vec3(1.0f)}, eng::NotShadowCaster{})
                    .id();
            s.ghost = std::pair{*held, ghost};
            if (!s.hint_shown) {
                s.hint_shown = true;
                notices.write({std::string(kPutBackHint), 1});
            }
        }
    }

    const float pulse = 1.0f + 0.04f * std::sin(4.0f * time->elapsed_secs());
    ghosts.each([&](eng::Transform& t) { t.scale = glm::vec3(pulse); });
}

void tend_street_props(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                       eng::Query<const eng::GlobalTransform&> positions,
                       std::optional<eng::Res<settings::Settings>> settings, eng::Res<Mending> mending,
                       eng::Res<sky::TimeOfDay> clock, eng::Res<worldgen::IslandLayout> layout,
                       eng::Res<terrain::TerrainEdits> edits,
                       eng::Query<eng::Entity, const props::StreetProp&, const eng::Transform&, const Home*,
                                  const Displaced*, const common::Breakable*, const common::Lifetime*,
                                  const eng::ChildOf*>
                           street,
                       std::optional<eng::Res<eng::PhysicsWorld>> physics,
                       eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>> ground,
                       eng::Query<eng::Entity, eng::With<terrain::RoadSurface>> road_surfaces,
                       std::optional<eng::Res<props::PropAssets>> prop_assets, eng::Query<eng::Entity> alive,
                       eng::ResMut<economy::Stats> stats, eng::Commands commands,
                       eng::MessageWriter<feed::Post> posts, eng::Local<PropMender> local) {
    PropMender& s = *local;
    const double dt = time->delta_secs_f64();
    s.timer += dt;
    if (!s.homes_recorded) {
        if (!(s.timer > kRecordAfter)) return;
        s.homes_recorded = true;
        street.each([&](eng::Entity e, const props::StreetProp& kind, const eng::Transform& t, const Home*,
                        const Displaced*, const common::Breakable* breakable, const common::Lifetime*,
                        const eng::ChildOf*) {
            Home home{t.rotation, breakable ? std::optional(*breakable) : std::nullopt, t.translation};
            if (kind.kind == static_cast<std::uint8_t>(props::StreetKind::GasPump))
                s.pumps.push_back({home, e, std::nullopt});
            commands.entity(e).insert(std::move(home));
        });
        return;
    }
    if (!(std::fmod(s.timer, kPassEvery) <= dt)) return;
    const std::optional<double> delay = prop_delay(island_memory(*mending, settings ? (*settings)->island_memory : 1));
    if (!delay) return;
    const std::optional<glm::vec3> at = player_position(*player, positions);
    const double now = game_days(clock->day, clock->time);
    int budget = kPassBudget;
    const auto is_ground = [&](eng::Entity e) { return ground.contains(e) || road_surfaces.contains(e); };
    const auto free_at = [&](glm::vec3 p, std::optional<eng::Entity> ignore) {
        return !physics || spot_is_free(**physics, p, ignore, is_ground);
    };
    const auto far_from_player = [&](glm::vec3 p) { return !at || glm::distance(*at, p) > kWatchRadius; };
    const auto log_put_back = [&](std::uint8_t kind, glm::vec3 home) {
        stats->tidied += 1;
        s.log.push_back(kind);
        if (in_dutch_town(*layout, home)) s.in_dutch_towns += 1;
        budget -= 1;
    };

    street.each([&](eng::Entity e, const props::StreetProp& kind, const eng::Transform& t, const Home* home,
                    const Displaced* displaced, const common::Breakable*, const common::Lifetime* lifetime,
                    const eng::ChildOf* parent) {
        if (!home) return;
        const bool away = away_for_mender(t.translation, t.rotation, *home);
        if (!away || parent || player->held == e) {
            if (!away && displaced) commands.entity(e).remove<Displaced>();
            return;
        }
        if (lifetime) commands.entity(e).remove<common::Lifetime>();
        if (!displaced) {
            commands.entity(e).insert(Displaced{now});
            return;
        }
        if (now - displaced->since < *delay || budget <= 0) return;
        if (!far_from_player(t.translation) || !far_from_player(home->position)) return;
        if (!free_at(home->position, e)) return;
        stand_at_home(commands, e, *home);
        log_put_back(kind.kind, home->position);
    });

    for (PumpRecord& pump : s.pumps) {
        if (alive.contains(pump.entity)) continue;
        if (!pump.missing_since) pump.missing_since = now;
        const glm::vec3 p = pump.home.position;
        if (!far_from_player(p)) continue;
        const bool in_crater = std::any_of(edits->craters.begin(), edits->craters.end(), [&](const Crater& c) {
            return glm::length(glm::vec2(p.x - c.centre.x, p.z - c.centre.z)) < c.radius + 1.0f;
        });
        if (in_crater || budget <= 0 || now - *pump.missing_since < *delay) continue;
        if (!prop_assets || !free_at(p, std::nullopt)) continue;
        pump.entity = props::spawn_street_prop(commands, **prop_assets, props::StreetKind::GasPump, p,
                                               yaw_of(pump.home.rotation))
                          .insert(pump.home)
                          .id();
        pump.missing_since.reset();
        log_put_back(static_cast<std::uint8_t>(props::StreetKind::GasPump), p);
    }

    if (s.log.size() > 3 && s.timer - s.last_post > kPostGap) {
        const bool dutch = s.log.size() < 2 * s.in_dutch_towns;
        if (const std::optional<std::string_view> line = put_back_post(s.log, dutch)) posts.write({std::string(*line)});
        s.log.clear();
        s.in_dutch_towns = 0;
        s.last_post = s.timer;
    }
}

}  // namespace mending
