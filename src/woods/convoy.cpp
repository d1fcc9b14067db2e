// Now and then, while the camera is in the woods, six cars with caravans roll out of the tunnel
// in a line at 70 km/h, and nobody overtakes anybody.
#include <cmath>

#include "characters/look.h"
#include "npc/traffic.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"
#include "woods/systems.h"

namespace woods {
namespace {

constexpr float kFirstWait = 240.0f;
constexpr float kRetry = 20.0f;
constexpr float kNearest = 120.0f, kFarthest = 650.0f;
constexpr float kLead = 150.0f, kGap = 12.0f;
constexpr float kCruise = 19.0f;
constexpr std::uint8_t kHeadline = 0, kSentence = 2;
constexpr std::string_view kConvoyNotice =
    "Six caravans out of the tunnel in a line, 70 km/h, nobody overtaking anybody. It's the start of the school "
    "holidays somewhere.";

}  // namespace

std::optional<std::size_t> first_unpaved_road_near(const std::vector<worldgen::Road>& roads, float x, float z) {
    for (std::size_t i = 0; i < roads.size(); ++i)
        if (!roads[i].has_pavement && worldgen::road_nearest(roads[i], x, z).d < 3.0f) return i;
    return std::nullopt;
}

std::optional<ConvoyCall> convoy_due(ConvoyClock& state, const worldgen::IslandLayout& layout, glm::vec3 camera,
                                     float dt) {
    if (layout.tunnels.size() < 2 || !(camera.x > kWoodsLine)) return std::nullopt;
    state.countdown = (state.countdown == 0.0f ? kFirstWait : state.countdown) - dt;
    if (state.countdown > 0.0f) return std::nullopt;
    const glm::vec3 portal = layout.tunnels[1].end;
    const float d = glm::distance(glm::vec2{camera.x, camera.z}, glm::vec2{portal.x, portal.z});
    // Out of sight of the portal, or in a tunnel: try again shortly, without using up a convoy.
    if (d < kNearest || !(d < kFarthest) || worldgen::tunnel_at(layout, camera)) {
        state.countdown = kRetry;
        return std::nullopt;
    }
    ++state.convoys;
    SplitMix64 rng{(state.convoys * 0x1EEFull) ^ layout.seed ^ 0x9E3779B97F4AB63Full};
    state.countdown = 480.0f + 240.0f * rng.next_unit();
    const std::optional<std::size_t> road = first_unpaved_road_near(layout.roads, portal.x, portal.z);
    if (!road) return std::nullopt;
    return ConvoyCall{*road, worldgen::road_nearest(layout.roads[*road], portal.x, portal.z).s, rng};
}

ConvoyCar convoy_car(const worldgen::Road& road, float s0, std::size_t i) {
    const float s = std::max(s0 - kLead - kGap * static_cast<float>(i), 0.0f);
    const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
    const glm::vec3 dir = at.direction;
    const float len = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    const float inv = 1.0f / len;
    const glm::vec2 side =
        len > 0.0f && std::isfinite(inv) ? glm::vec2{-dir.z, dir.x} * (2.3f * inv) : glm::vec2{0.0f};
    return ConvoyCar{{at.point.x + side.x, at.point.y + 1.3f, at.point.z + side.y}, std::atan2(-dir.x, -dir.z), s};
}

void send_caravan_convoy(eng::Commands commands, eng::Res<eng::Time> clock,
                         std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                         std::optional<eng::Res<vehicles::VehicleModelCache>> cars,
                         eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                         eng::MessageWriter<common::Notify> notices, eng::Local<ConvoyClock> state) {
    const eng::GlobalTransform* camera = cameras.single();
    if (!layout || !camera || !cars) return;
    std::optional<ConvoyCall> call = convoy_due(*state, **layout, camera->translation(), clock->delta_secs());
    if (!call) return;
    const worldgen::Road& road = (*layout)->roads[call->road];
    for (std::size_t i = 0; i < kConvoyCars; ++i) {
        const ConvoyCar place = convoy_car(road, call->s0, i);
        const std::uint64_t seed = call->rng.next_u64();
        const eng::Entity car =
            vehicles::spawn_vehicle(commands, **cars, *meshes, *materials, vehicles::VehicleKind::CarCaravan,
                                    place.position, place.yaw, std::nullopt, vehicles::kNonPlayer, seed);
        npc::TrafficAi ai;
        ai.road = call->road;
        ai.honk_cooldown = 2.0f + 2.0f * call->rng.next_unit();
        ai.driver_look = characters::random_look(call->rng.state);
        ai.along = place.along;
        ai.direction = 1.0f;
        ai.cruise_speed = kCruise;
        ai.wait_time = 0.0f;
        commands.entity(car).insert(ai);
    }
    notices.write(common::Notify{std::string(kConvoyHeadline), kHeadline});
    notices.write(common::Notify{std::string(kConvoyNotice), kSentence});
}

}  // namespace woods
