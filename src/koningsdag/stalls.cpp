// The market in the world: the director's request taken, the blankets with their sellers,
// goods and balloons, the bunting, the shoppers, the announcement and the log line.
#include <algorithm>
#include <map>

#include "characters/spawn.h"
#include "engine/log.h"
#include "koningsdag/helpers.h"
#include "koningsdag/koningsdag.h"
#include "koningsdag/market.h"
#include "npc/traffic.h"
#include "site_search/site_search.h"
#include "worldgen/queries.h"

namespace koningsdag {
namespace {

constexpr float kCancelWait = 30.0f;  // s until the director tries again
constexpr float kRayDown = 3.0f;
constexpr float kSellerBack = 1.3f;  // m beyond the blanket, away from the road
constexpr float kSellerRise = 1.13f;
constexpr const char* kBlanketName = "Vrijmarkt blanket";

void cancel(happenings::Happenings& director) {
    director.current = happenings::kNone;
    director.time_left = 0.0f;
    director.wait = kCancelWait;
}

}  // namespace

void spawn_market(eng::ResMut<Market> market, eng::ResMut<happenings::Happenings> director,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<characters::CharacterAssets>> people,
                  std::optional<eng::Res<props::PropAssets>> shared,
                  std::optional<eng::Res<eng::PhysicsWorld>> physics,
                  site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                  std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                  std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                  std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials, eng::Commands commands,
                  eng::MessageWriter<common::Notify> notices) {
    if (!market.read().request) return;
    Market& m = *market;
    const glm::vec3 request = *m.request;
    m.request.reset();
    // Without the island, the people or the assets there is nothing to build a market of.
    if (!layout || !people || !meshes || !materials) {
        cancel(*director);
        return;
    }
    const worldgen::IslandLayout& island = **layout;
    const std::optional<MarketRoad> road = market_road(island.roads, request.x, request.z);
    if (!road) {
        cancel(*director);
        return;
    }
    const worldgen::Road& r = island.roads[road->road];
    const float length = worldgen::total_length(r);
    const std::string town = market_town(island.towns, request);
    SplitMix64 rng{market_seed(request, island.seed)};
    eng::Assets<eng::Mesh>& mesh_assets = **meshes;
    if (m.goods.empty())
        for (const meshgen::MeshBuilder& g : goods_meshes()) m.goods.push_back(mesh_assets.add(meshgen::finish_mesh(g)));
    const glm::vec3 anchor = worldgen::road_point_at(r, std::clamp(road->along, 4.0f, length - 4.0f)).point;

    const eng::PhysicsWorld* world = physics ? &**physics : nullptr;
    const site_search::Clearance room = site_search::clearance(world, ground, furniture, trunks,
                                                               kept ? &**kept : nullptr);
    const std::vector<Spot> spots = blanket_spots(
        island, r, road->along, [&](glm::vec3 centre, glm::quat turn) { return room.blocked(kSpotHalf, centre, turn); },
        [&](glm::vec3 from) -> std::optional<float> {
            if (!world) return std::nullopt;
            const std::optional<eng::RayHit> hit =
                world->raycast(from, glm::vec3(0.0f, -1.0f, 0.0f), kRayDown, eng::QueryFilter{}, true);
            return hit ? std::optional<float>(hit->distance) : std::nullopt;
        });
    if (spots.empty()) {
        cancel(*director);
        return;
    }
    const std::vector<Stall> stalls = dress_stalls(spots, m.goods.size(), rng);

    const eng::Handle<eng::StandardMaterial> material =
        shared ? (*shared)->prop_material : (*materials)->add(eng::StandardMaterial{});
    const eng::MeshMaterial3d<eng::StandardMaterial> paint{material};
    std::map<std::size_t, eng::Handle<eng::Mesh>> cloths;  // by colour pair
    const eng::Handle<eng::Mesh> balloons = mesh_assets.add(meshgen::finish_mesh(balloon_mesh()));
    const eng::Collider cloth_body = eng::Collider::compound(
        {eng::ColliderPart{{0.0f, 0.03f, 0.0f}, {1, 0, 0, 0}, eng::Collider::cuboid(1.6f, 0.06f, 1.2f)}});
    for (const Stall& stall : stalls) {
        const Spot& s = stall.spot;
        const glm::vec3 stand{s.at.x + kSellerBack * s.side.x, s.at.y + kSellerRise, s.at.z + kSellerBack * s.side.y};
        const eng::Entity seller = characters::spawn_character(commands, **people, stand,
                                                               std::atan2(s.side.x, s.side.y), stall.seller_look);
        const glm::vec2 own{stand.x, stand.z};
        commands.entity(seller).insert(happenings::Part{}, Seller{stall.shout_timer},
                                       npc::Pedestrian{own, own, 1.0f, 9999.0f, 0.0f, 9999.0f, 0.0f});
        const std::size_t pair = s.slot % 4;
        if (!cloths.contains(pair)) cloths[pair] = mesh_assets.add(meshgen::finish_mesh(blanket_mesh(pair)));
        const eng::Entity blanket =
            commands
                .spawn(happenings::Part{}, eng::Name{kBlanketName}, Blanket{seller, 0}, common::Interactable{},
                       kBlanketUse, common::Hint{kBlanketHint}, eng::Mesh3d{cloths[pair]}, paint,
                       eng::Transform{s.at, glm::angleAxis(s.yaw, glm::vec3(0.0f, 1.0f, 0.0f))},
                       eng::RigidBody::Static, cloth_body, eng::CollisionLayers{kPropsLayer, 0xFFFFFFFFu})
                .id();
        for (const Item& item : stall.goods)
            commands.spawn(happenings::Part{}, eng::Mesh3d{m.goods[item.mesh]}, paint,
                           eng::Transform{item.at, glm::angleAxis(item.yaw, glm::vec3(0.0f, 1.0f, 0.0f))},
                           eng::ChildOf{blanket});
        commands.spawn(happenings::Part{}, eng::Mesh3d{balloons}, paint, eng::Transform{}, eng::ChildOf{blanket});
    }
    for (const float s : bunting_spots(road->along, length))
        commands.spawn(happenings::Part{}, eng::Mesh3d{mesh_assets.add(meshgen::finish_mesh(bunting_mesh(r, s)))}, paint,
                       eng::Transform{});
    for (const ShopperPlan& s : plan_shoppers(island, anchor, rng)) {
        const eng::Entity shopper = characters::spawn_character(commands, **people, s.at, s.yaw, s.look);
        commands.entity(shopper).insert(
            happenings::Part{}, Shopper{s.shout_timer},
            npc::Pedestrian{{anchor.x, anchor.z}, {s.at.x, s.at.z}, 28.0f, s.wander, 0.0f, 9999.0f, 0.0f});
    }
    m.town = town;
    notices.write(common::Notify{headline(town), 0});
    notices.write(common::Notify{kHowToBuy, 2});
    eng::log_info("{}", log_line(stalls.size(), road->road, town));
}

}  // namespace koningsdag
