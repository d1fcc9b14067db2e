// Orders: each one becomes a vehicle put down on a road some way off, out of the player's
// sight where a spot allows, and marked for the delivery driver; the helicopter is simply set
// down beside the player.
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "delivery/systems.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "vehicles/spawn.h"

namespace delivery {
namespace {

constexpr float kSpotLift = 1.4f;   // m over the ground a vehicle is dropped from
constexpr float kEyeHeight = 1.5f;  // m over a spot where the player would see a driver
constexpr std::size_t kRoadsTried = 8;
constexpr std::array<float, 8> kRoadOffsets{170.0f, -170.0f, 130.0f, -130.0f, 230.0f, -230.0f, 100.0f, -100.0f};
constexpr float kCircleRadius = 130.0f;
constexpr int kCirclePoints = 24;
constexpr float kBehind = 60.0f;
constexpr std::uint64_t kHelicopterSeed = 19986;

// The horizontal part of `v`, unit length; none when it has none.
std::optional<glm::vec3> orders_flat_unit(glm::vec3 v) {
    const glm::vec3 flat{v.x, 0.0f, v.z};
    const float length = glm::length(flat);
    if (!(length > 0.0f) || !std::isfinite(length)) return std::nullopt;
    return flat / length;
}

// The yaw that turns a vehicle's front (-z) toward the horizontal direction `h`.
float facing(glm::vec3 h) { return std::atan2(-h.x, -h.z); }

bool level_enough(const worldgen::IslandLayout& layout, float x, float z) {
    const glm::vec3 n{worldgen::height_at(layout, x - 2.0f, z) - worldgen::height_at(layout, x + 2.0f, z), 4.0f,
                      worldgen::height_at(layout, x, z - 2.0f) - worldgen::height_at(layout, x, z + 2.0f)};
    return glm::normalize(n).y >= 0.9f;
}

Spot facing_player(glm::vec3 spot, glm::vec3 player) {
    const glm::vec3 h = orders_flat_unit(player - spot).value_or(glm::vec3(0.0f, 0.0f, 1.0f));
    return Spot{spot, facing(h), std::nullopt};
}

std::optional<Spot> road_spot(const worldgen::IslandLayout& layout, const std::vector<RoadCandidate>& candidates,
                              glm::vec3 player, const View& view, const eng::PhysicsWorld& physics,
                              const eng::QueryFilter& filter, bool unseen, float min_distance) {
    const std::size_t tried = std::min(candidates.size(), kRoadsTried);
    for (std::size_t c = 0; c < tried; ++c) {
        const RoadCandidate& candidate = candidates[c];
        const worldgen::Road& road = layout.roads[candidate.road];
        const float length = road.lengths.empty() ? 0.0f : road.lengths.back();
        if (length < 8.0f) continue;
        for (const float offset : kRoadOffsets) {
            const float s = std::clamp(candidate.along + offset, 4.0f, length - 4.0f);
            const worldgen::RoadPoint q = worldgen::road_point_at(road, s);
            if (glm::length(q.point - player) < min_distance) continue;
            if (worldgen::height_at(layout, q.point.x, q.point.z) < 0.4f) continue;  // the sea
            if (unseen && !out_of_sight(q.point, view, physics, filter)) continue;
            // Face along the road toward where it passes the player.
            const glm::vec3 h = candidate.along > s ? q.direction : -q.direction;
            return Spot{q.point + glm::vec3(0.0f, kSpotLift, 0.0f), facing(h), candidate.road};
        }
    }
    return std::nullopt;
}

std::string orders_upper(std::string_view text) {
    std::string out;
    upper_into(out, text);
    return out;
}

void serve(eng::Commands& commands, vehicles::VehicleKind kind, glm::vec3 player, const View& view,
           const worldgen::IslandLayout& layout, const eng::PhysicsWorld& physics, const eng::QueryFilter& filter,
           const vehicles::VehicleModelCache& cache, eng::Assets<eng::Mesh>& meshes,
           eng::Assets<eng::StandardMaterial>& materials, eng::MessageWriter<common::Notify>& notices) {
    const std::string_view name = vehicles::vehicle_spec(kind).name;
    if (kind == vehicles::VehicleKind::Helicopter) {
        const Spot spot = helicopter_spot(layout, player, view);
        vehicles::spawn_vehicle(commands, cache, meshes, materials, kind, spot.position, spot.yaw, std::nullopt,
                                vehicles::kNobody, kHelicopterSeed);
        notices.write(common::Notify{
            "Your helicopter's been set down beside you. By another helicopter. It's left now. Don't ask.", 2});
        eng::log_info("[delivery] the helicopter set down beside the player");
        return;
    }
    const Spot spot = find_spot(layout, player, view, physics, filter);
    const eng::Entity car = vehicles::spawn_vehicle(commands, cache, meshes, materials, kind, spot.position, spot.yaw,
                                                    std::nullopt, vehicles::kNonPlayer, spot_seed(spot.position));
    Delivering d;
    d.on_road = spot.road.has_value();
    d.road = spot.road.value_or(0);
    commands.entity(car).insert(d);
    notices.write(common::Notify{"Your " + std::string(name) + " is on its way. Look out for it.", 2});
    if (spot.road)
        eng::log_info("[delivery] {} put down {:.0f} m off on road {}", orders_upper(name),
                      glm::length(spot.position - player), *spot.road);
    else
        eng::log_info("[delivery] {} put down {:.0f} m off the road", orders_upper(name), glm::length(spot.position - player));
}

}  // namespace

void upper_into(std::string& out, std::string_view text) {
    out.assign(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

View view_from(const eng::GlobalTransform* camera, glm::vec3 player) {
    if (!camera) return View{player + glm::vec3(0.0f, 3.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f)};
    View v;
    v.eye = camera->translation();
    const glm::vec3 f = glm::vec3(camera->m * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
    const float length = glm::length(f);
    if (length > 0.0f && std::isfinite(length)) v.forward = f / length;
    return v;
}

bool out_of_sight(glm::vec3 x, const View& view, const eng::PhysicsWorld& physics, const eng::QueryFilter& filter) {
    const glm::vec3 v = x + glm::vec3(0.0f, kEyeHeight, 0.0f) - view.eye;
    const float d = glm::length(v);
    if (glm::dot(v / std::max(d, 0.01f), view.forward) < 0.25f) return true;  // off to the side or behind
    if (!(d > 0.0f) || !std::isfinite(d)) return false;
    return physics.raycast(view.eye, v / d, std::max(d - 2.0f, 0.0f), filter, true).has_value();
}

Spot find_spot(const worldgen::IslandLayout& layout, glm::vec3 player, const View& view,
               const eng::PhysicsWorld& physics, const eng::QueryFilter& filter) {
    std::vector<RoadCandidate> candidates = roads_near(layout.roads, player);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const RoadCandidate& a, const RoadCandidate& b) { return a.distance < b.distance; });
    // Out of sight first; failing that, far enough that nobody sees a car appear.
    if (const auto spot = road_spot(layout, candidates, player, view, physics, filter, true, 90.0f)) return *spot;
    if (const auto spot = road_spot(layout, candidates, player, view, physics, filter, false, 120.0f)) return *spot;

    for (int k = 0; k < kCirclePoints; ++k) {
        const float a = static_cast<float>(k) * glm::two_pi<float>() / static_cast<float>(kCirclePoints);
        const float x = player.x + kCircleRadius * std::cos(a);
        const float z = player.z + kCircleRadius * std::sin(a);
        const float h = worldgen::height_at(layout, x, z);
        if (h < 0.6f || !level_enough(layout, x, z) || !out_of_sight({x, h, z}, view, physics, filter)) continue;
        return facing_player({x, h + kSpotLift, z}, player);
    }

    const glm::vec3 back = orders_flat_unit(view.forward).value_or(glm::vec3(0.0f, 0.0f, 1.0f));
    glm::vec3 spot = player - kBehind * back;
    spot.y = worldgen::height_at(layout, spot.x, spot.z) + kSpotLift;
    return facing_player(spot, player);
}

Spot helicopter_spot(const worldgen::IslandLayout& layout, glm::vec3 player, const View& view) {
    const std::optional<glm::vec3> fh = orders_flat_unit(view.forward);
    const glm::vec3 right = fh ? glm::vec3(-fh->z, 0.0f, fh->x) : glm::vec3(1.0f, 0.0f, 0.0f);
    glm::vec3 spot = player + 20.0f * right;
    spot.y = worldgen::height_at(layout, spot.x, spot.z) + 2.2f;
    return Spot{spot, std::atan2(-view.forward.x, -view.forward.z), std::nullopt};
}

std::uint64_t spot_seed(glm::vec3 spot) {
    return eng::saturating_cast<std::uint64_t>(13.0f * std::abs(spot.x) + 7.0f * std::abs(spot.z));
}

std::optional<glm::vec3> player_position(const player::PlayerState& state,
                                         eng::Query<const eng::GlobalTransform&>& placed) {
    const std::optional<eng::Entity> body = state.vehicle ? state.vehicle : state.body;
    if (!body) return std::nullopt;
    const eng::GlobalTransform* at = placed.get(*body);
    if (!at) return std::nullopt;
    return at->translation();
}

const eng::GlobalTransform* game_camera(GameCameras& cameras) { return cameras.single(); }

void place_ordered_vehicles(eng::Commands commands, eng::MessageReader<OrderVehicle> orders,
                            eng::Res<player::PlayerState> state, Placed placed, GameCameras cameras, Layout layout,
                            Physics physics, std::optional<eng::Res<vehicles::VehicleModelCache>> cache, Meshes meshes,
                            Materials materials, eng::MessageWriter<common::Notify> notices,
                            eng::Local<std::vector<vehicles::VehicleKind>> waiting) {
    for (const OrderVehicle& order : orders.read()) {
        const std::optional<vehicles::VehicleKind> kind = vehicles::kind_from_byte(order.kind);
        if (!kind) {
            eng::log_warn("[delivery] an order for vehicle kind {} names no vehicle; dropped", order.kind);
            continue;
        }
        waiting->push_back(*kind);
    }
    if (waiting->empty()) return;
    // Paid for already: an order that finds the player nowhere (riding unseen, say) waits for
    // them to be somewhere again.
    const std::optional<glm::vec3> player = player_position(*state, placed);
    if (!player || !layout || !physics || !cache) return;
    const View view = view_from(game_camera(cameras), *player);
    eng::QueryFilter filter;
    if (const std::optional<eng::Entity> me = state->vehicle ? state->vehicle : state->body)
        filter.excluded.push_back(*me);
    for (const vehicles::VehicleKind kind : *waiting)
        serve(commands, kind, *player, view, **layout, **physics, filter, **cache, *meshes, *materials, notices);
    waiting->clear();
}

}  // namespace delivery
