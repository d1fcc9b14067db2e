#include "happenings/happenings.h"

#include <algorithm>
#include <compare>

#include "carnaval/systems.h"
#include "happenings/road_systems.h"
#include "koningsdag/koningsdag.h"
#include "koningsdag/market.h"
#include "site_search/site_search.h"
#include "terrain_parts/terrain_parts.h"
#include "characters/characters.h"
#include "common/common.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"

namespace happenings {
namespace {

constexpr float kLongRoad = 80.0f;
constexpr float kRoadReach = 150.0f;   // m from the player
constexpr float kRetry = 30.0f;        // s after a road too far away
constexpr float kFirstVisitWait = 15.0f;
constexpr float kVisitInside = 0.8f;   // of a town's radius
constexpr float kInTown = 30.0f;       // m beyond a town's radius
constexpr float kNextToTown = 40.0f;
constexpr std::uint8_t kCaribbean = 4;
constexpr std::uint8_t kDutch = 3;
constexpr std::uint64_t kPickSalt = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kPickStride = 6007;
constexpr float kTrafficSpeed = 13.0f;  // m/s, ordinary traffic

float town_distance(const worldgen::Town& t, glm::vec3 p) { return glm::length(t.centre - glm::vec2(p.x, p.z)); }

bool road_kind(std::uint8_t kind) { return kind == kWeddingConvoy || kind == kMarathon || kind == kTractorParade; }

void direct_happenings(eng::Res<eng::Time> time, eng::ResMut<Happenings> h, eng::Res<player::PlayerState> player,
                       eng::Query<const eng::GlobalTransform&> places,
                       std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<carnaval::Parade> parade,
                       eng::ResMut<koningsdag::Market> market, eng::Commands commands,
                       std::optional<eng::Res<vehicles::VehicleModelCache>> cars,
                       std::optional<eng::Res<characters::CharacterAssets>> people,
                       std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                       std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials,
                       eng::MessageWriter<common::Notify> notices, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                       site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                       std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                       std::optional<eng::Res<HeldBack>> held) {
    if (h.read().current != kNone || !layout) return;
    const std::optional<glm::vec3> at = player::driven_or_body_position(*player, places);
    if (!at) return;
    std::optional<Pick> pick = direct(*h, at, time->delta_secs(), **layout, held.has_value());
    if (!pick) return;
    RoadStart w{commands,      cars ? &**cars : nullptr,           people ? &**people : nullptr,
                meshes ? &**meshes : nullptr, materials ? &**materials : nullptr, notices};
    if (pick->kind == kStreetParty) {
        const site_search::Clearance room =
            site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks, kept ? &**kept : nullptr);
        if (!start_party(w, **layout, *at, pick->rng, physics ? &**physics : nullptr, room)) return;
        h->current = kStreetParty;
        h->time_left = kDurations[kStreetParty];
        h->wished = false;
        h->partied = false;
        return;
    }
    std::optional<RoadMatch> road;
    if (!start_pick(*h, *pick, *at, **layout, Requests{&parade->request, &market->request, &road}) || !road) return;
    const worldgen::Road& r = (*layout)->roads[road->road];
    if (pick->kind == kWeddingConvoy) start_wedding(w, r, road->road, road->along, pick->rng);
    if (pick->kind == kTractorParade) start_tractors(w, r, road->road, road->along, pick->rng);
    if (pick->kind == kMarathon) start_marathon(w, r, road->road, road->along, pick->rng);
}

using Marked = eng::Query<eng::Entity, const carnaval::Float*, const vehicles::Vehicle*, const characters::Character*,
                          const eng::ChildOf*, eng::With<Part>>;

void end_happenings(eng::Res<eng::Time> time, eng::ResMut<Happenings> h, Marked marked,
                    eng::Query<eng::Entity, eng::With<Part>> parts, eng::Query<npc::TrafficAi&, eng::With<Part>> traffic,
                    eng::Query<npc::Pedestrian&, eng::With<Part>> walkers, eng::Commands commands) {
    if (h.read().current == kNone) return;
    h->time_left -= time->delta_secs();
    if (h->time_left > 0.0f) return;
    h->current = kNone;
    h->time_left = 0.0f;
    marked.each([&](eng::Entity e, const carnaval::Float* f, const vehicles::Vehicle* car,
                    const characters::Character* person, const eng::ChildOf* parent) {
        if (f) {
            commands.entity(e).despawn();
        } else if (car) {
            if (npc::TrafficAi* ai = traffic.get(e)) ai->cruise_speed = kTrafficSpeed;
            commands.entity(e).remove<Part, Convoy>();
        } else if (person) {
            if (npc::Pedestrian* walk = walkers.get(e)) walk->wander_timer = 0.0f;
            commands.entity(e).remove<Part, Runner, Dancer, carnaval::Reveller, koningsdag::Seller, koningsdag::Shopper>();
        } else if (!(parent && parts.get(parent->parent))) {
            // A child of another marked thing goes with its parent.
            commands.entity(e).despawn();
        }
    });
}

}  // namespace

std::optional<RoadMatch> nearest_road_step(std::span<const worldgen::Road> roads, std::size_t from, float x, float z,
                                           bool any_road, std::optional<RoadMatch> best) {
    for (std::size_t i = from; i < roads.size(); ++i) {
        const worldgen::Road& road = roads[i];
        if (!(worldgen::total_length(road) > kLongRoad) || (!any_road && road.has_pavement)) continue;
        const worldgen::RoadDistance m = worldgen::road_nearest(road, x, z);
        if (!best || std::strong_order(m.d, best->distance) == std::strong_ordering::less)
            best = RoadMatch{i, m.s, m.d};
    }
    return best;
}

std::optional<RoadMatch> nearest_road(std::span<const worldgen::Road> roads, float x, float z, bool any_road) {
    return nearest_road_step(roads, 0, x, z, any_road, std::nullopt);
}

SplitMix64 pick_generator(std::uint64_t n, std::uint64_t world_seed) {
    return SplitMix64{(n * kPickStride) ^ world_seed ^ kPickSalt};
}

std::vector<std::uint8_t> pick_list(bool in_town, bool near_caribbean, bool near_dutch) {
    std::vector<std::uint8_t> list = in_town ? std::vector<std::uint8_t>{kWeddingConvoy, kStreetParty, kMarathon}
                                             : std::vector<std::uint8_t>{kWeddingConvoy, kMarathon, kTractorParade};
    if (near_caribbean) list.insert(list.end(), 3, kCarnival);
    if (near_dutch) list.insert(list.end(), 3, kKingsDay);
    return list;
}

std::optional<Pick> direct(Happenings& h, std::optional<glm::vec3> player, float dt,
                           const worldgen::IslandLayout& layout, bool held) {
    if (h.current != kNone || !player) return std::nullopt;
    if (held && h.forced == kNone) return std::nullopt;
    const glm::vec3 p = *player;
    const auto first_visit = [&](std::uint8_t bit, std::uint8_t culture, std::uint8_t kind) {
        if (h.visited & bit) return;
        for (const worldgen::Town& t : layout.towns)
            if (t.culture == culture && town_distance(t, p) < kVisitInside * t.radius) {
                h.visited |= bit;
                h.first_visit = kind;
                h.wait = std::min(h.wait, kFirstVisitWait);
                return;
            }
    };
    first_visit(1, kCaribbean, kCarnival);
    first_visit(2, kDutch, kKingsDay);

    h.wait -= dt;
    if (h.wait > 0.0f && h.forced == kNone) return std::nullopt;
    h.picks += 1;
    Pick pick{kNone, pick_generator(h.picks, layout.seed), std::nullopt};
    h.wait = 280.0f + 240.0f * pick.rng.next_unit();

    bool near_caribbean = false, near_dutch = false;
    for (std::size_t i = 0; i < layout.towns.size(); ++i) {
        const worldgen::Town& t = layout.towns[i];
        const float d = town_distance(t, p);
        if (!pick.party_town && d < t.radius + kInTown) pick.party_town = i;
        near_caribbean = near_caribbean || (t.culture == kCaribbean && d < t.radius + kNextToTown);
        near_dutch = near_dutch || (t.culture == kDutch && d < t.radius + kNextToTown);
    }
    std::uint8_t queued = h.first_visit;
    h.first_visit = kNone;
    if ((queued == kCarnival && !near_caribbean) || (queued == kKingsDay && !near_dutch)) queued = kNone;
    const std::uint8_t forced = h.forced;
    h.forced = kNone;
    if (forced != kNone) {
        pick.kind = forced;
    } else if (queued != kNone) {
        pick.kind = queued;
    } else {
        const std::vector<std::uint8_t> list = pick_list(pick.party_town.has_value(), near_caribbean, near_dutch);
        pick.kind = list[pick.rng.next_u64() % std::uint64_t(list.size())];
    }
    return pick;
}

bool start_pick(Happenings& h, const Pick& pick, glm::vec3 player, const worldgen::IslandLayout& layout,
                Requests requests) {
    if (road_kind(pick.kind)) {
        const std::optional<RoadMatch> road =
            nearest_road(layout.roads, player.x, player.z, pick.kind == kWeddingConvoy);
        if (!road) return false;
        if (road->distance > kRoadReach) {
            h.wait = kRetry;
            return false;
        }
        if (requests.road) *requests.road = road;
        h.current = pick.kind;
        h.time_left = kDurations[pick.kind];
        h.wished = false;
        h.partied = false;
        return true;
    }
    // The street party starts in the director's system, which has the physics for its spot; the
    // festivities' requests wait for their own start systems, which may cancel them.
    std::optional<glm::vec3>* request =
        pick.kind == kCarnival ? requests.parade : pick.kind == kKingsDay ? requests.market : nullptr;
    if (!request) return false;
    *request = player;
    h.current = pick.kind;
    h.time_left = kDurations[pick.kind];
    h.wished = false;
    h.partied = false;
    return true;
}

void HappeningsPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Happenings>().init_resource<carnaval::Parade>().init_resource<koningsdag::Market>();
    app.add_systems(eng::Update, eng::systems<direct_happenings, carnaval::start_parade, koningsdag::spawn_market,
                                              convoy_reactions, run_marathon, party_stage, carnaval::drive_parade,
                                              carnaval::dance_along, koningsdag::run_market, end_happenings>()
                                     .in_set(common::UseThings)
                                     .chain()
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<koningsdag::offer_blanket>()
                                     .in_set(common::UseOffer)
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace happenings
