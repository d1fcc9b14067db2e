// Hitchhikers: while the player drives, now and then somebody waits by the road some way
// ahead, waves, and calls for a lift when the player comes near.
#include <cmath>

#include "characters/look.h"
#include "characters/spawn.h"
#include "chatter/chatter.h"
#include "encounters/systems.h"
#include "worldgen/queries.h"

namespace encounters {
namespace {

constexpr float kHailReach = 45.0f;    // m
constexpr float kLetGoReach = 450.0f;  // m
constexpr float kHitchhikersPatience = 150.0f;    // s
constexpr float kWave = 0.5f;          // s, renewed every frame
constexpr float kLookAhead = 150.0f;   // m
constexpr float kHitchhikersTownMargin = 40.0f;
constexpr float kRoadReach = 70.0f;   // m from the look-ahead point
constexpr float kTooClose = 60.0f;    // m from the vehicle
constexpr float kStandHeight = 0.83f + 0.3f;
constexpr std::uint64_t kHitchStep = 7907;
constexpr float kStandForever = 9999.0f;

bool never_picks_up(vehicles::VehicleKind kind) {
    using vehicles::VehicleKind;
    return kind == VehicleKind::ShoppingCart || kind == VehicleKind::WashingMachine || kind == VehicleKind::Bathtub;
}

bool near_any_town(const std::vector<worldgen::Town>& towns, glm::vec2 point) {
    for (const worldgen::Town& t : towns)
        if (glm::distance(t.centre, point) < t.radius + kHitchhikersTownMargin) return true;
    return false;
}

std::vector<LandmarkSite> destination_sites(const std::optional<eng::Res<landmarks::LandmarkSites>>& sites) {
    std::vector<LandmarkSite> out;
    if (!sites) return out;
    for (const landmarks::LandmarkSite& site : (*sites)->sites) {
        const auto kind = eng::code_of(site.kind);
        if (kind <= 4) out.emplace_back(kind, glm::vec2(site.position.x, site.position.z));
    }
    return out;
}

}  // namespace

void spawn_hitchhikers(
    eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
    std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<landmarks::LandmarkSites>> sites,
    std::optional<eng::Res<characters::CharacterAssets>> people, std::optional<eng::Res<tasks::Tasks>> task_list,
    eng::ResMut<EncounterState> state, eng::Query<const eng::GlobalTransform&> places,
    eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&> vehicles,
    eng::Query<eng::Entity, Hitchhiker&, eng::Mut<characters::Character>, npc::PedNav*, const eng::GlobalTransform&>
        waiting,
    eng::Query<eng::Entity, eng::With<Hitchhiker>> all_waiting, eng::MessageWriter<npc::Say> says,
    eng::Commands commands) {
    const float dt = time->delta_secs();
    EncounterState& s = *state;
    const std::optional<glm::vec3> me = player ? player_position(**player, places) : std::nullopt;

    std::size_t let_go = 0;
    for (auto [e, hiker, character, nav, at] : waiting) {
        hiker.age += dt;
        character.write().wave = kWave;
        if (me) {
            const float d = glm::distance(at.translation(), *me);
            if (d < kHailReach && !hiker.hailed) {
                hiker.hailed = true;
                says.write(chatter::say_line_ref(e, chatter::code(chatter::SpeakerKind::Hitchhiker),
                                                 chatter::code(chatter::Topic::Hail), kBubbleHeight));
            }
            if (d <= kLetGoReach && hiker.age <= kHitchhikersPatience) continue;
        }
        // Let go, it walks on as anybody else.
        commands.entity(e).remove<Hitchhiker>();
        if (nav) nav->chat_timer = 0.0f;
        ++let_go;
    }
    // Counted apart from the upkeep: a new one has no global transform before its first frame.
    const bool any_waiting = all_waiting.count() > let_go;

    // Nowhere to write a fare down, nobody to dress or no island: nobody waits.
    if (!player || !layout || !task_list || !people) return;
    if (s.fare || any_waiting || !(*player)->vehicle) return;
    auto car = vehicles.get(*(*player)->vehicle);
    if (!car) return;
    auto& [vehicle, car_at] = *car;
    if (never_picks_up(vehicle.kind)) return;
    const bool taxi = vehicle.kind == vehicles::VehicleKind::NotATaxi;

    s.hitch_timer -= dt * (taxi ? 2.5f : 1.0f);
    if (s.hitch_timer > 0.0f) return;
    s.roll_count += 1;
    const worldgen::IslandLayout& world = **layout;
    SplitMix64 rng{roll_seed(s.roll_count, kHitchStep, world.seed)};
    s.hitch_timer = 140.0f + 120.0f * rng.next_unit();

    const glm::vec3 from = car_at.translation();
    const glm::vec2 heading = ground_heading(car_at.m * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
    const glm::vec2 ahead = glm::vec2(from.x, from.z) + kLookAhead * heading;
    const glm::vec3 point(ahead.x, from.y, ahead.y);
    const std::optional<NearRoad> road = nearest_hitch_road(world.roads, taxi, near_any_town(world.towns, ahead), point);
    if (!road) return;
    if (road->nearest.d > kRoadReach) {
        s.hitch_timer = 15.0f;
        return;
    }
    const float along = clamp_from_five(road->nearest.s, worldgen::total_length(*road->road) - 5.0f);
    const worldgen::RoadPoint on = worldgen::road_point_at(*road->road, along);
    const float side = rng.next_unit() < 0.5f ? 1.0f : -1.0f;
    const glm::vec2 offset = roadside_offset(on.direction, road->road->half_width, side);
    const glm::vec2 ground = glm::vec2(on.point.x, on.point.z) + offset;
    const glm::vec3 spot(ground.x, worldgen::height_at(world, ground.x, ground.y) + kStandHeight, ground.y);
    if (glm::distance(spot, from) < kTooClose) {
        s.hitch_timer = 10.0f;
        return;
    }

    const std::vector<LandmarkSite> landmarks = destination_sites(sites);
    const std::optional<Destination> where = pick_destination(world.towns, landmarks, spot, rng);
    if (!where) return;
    const characters::Look look = characters::random_look(rng.state);
    const eng::Entity hiker =
        characters::spawn_character(commands, **people, spot, std::atan2(offset.x, offset.y), look);

    npc::Pedestrian ped;
    ped.home = ground;
    ped.target = ground;
    ped.roam_radius = 2.0f;
    ped.dodge_timer = 0.0f;
    ped.remark_cooldown = kStandForever;
    npc::PedNav nav;
    nav.chat_timer = kStandForever;
    const glm::vec3 destination(where->position.x, worldgen::height_at(world, where->position.x, where->position.y),
                                where->position.y);
    commands.entity(hiker).insert(ped, nav, Hitchhiker{where->name, look, destination, 0.0f, false});
}

}  // namespace encounters
