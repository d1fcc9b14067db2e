// Putting the boards up beside the towns' roads once play has settled, and pinning fresh offers
// on them every game day.
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "contracts/contracts.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "sky/sky.h"
#include "site_search/site_search.h"
#include "worldgen/queries.h"

namespace contracts {
namespace {

constexpr float kPlaceDelay = 2.5f;
constexpr std::uint64_t kPlaceSalt = 0x9e3779b97f8a06d2ull;
constexpr std::uint32_t kAttempts = 160, kWideFrom = 80;
constexpr float kNearShare = 0.55f;
constexpr float kRoadEnds = 6.0f;       // m kept off each end of a road
constexpr float kSideGap = 3.4f;        // m beyond the road's edge
constexpr float kGentle = 0.93f;        // the ground's normal y at least
constexpr float kPadGap = 12.0f;        // m from a workplace's pad
constexpr float kBoardGap = 40.0f;      // m between boards
constexpr glm::vec3 kRoomHalf{1.6f, 1.3f, 1.2f};
constexpr float kRoomAbove = 1.5f;
constexpr std::uint32_t kBoardLayer = 0x1;

const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

float gentleness(const worldgen::IslandLayout& layout, float x, float z) {
    const auto h = [&](float px, float pz) { return worldgen::height_at(layout, px, pz); };
    const float dx = h(x - 2.0f, z) - h(x + 2.0f, z);
    const float dz = h(x, z - 2.0f) - h(x, z + 2.0f);
    return 4.0f / std::sqrt(dx * dx + dz * dz + 16.0f);
}

std::optional<BoardSpot> find_spot(const worldgen::IslandLayout& layout, std::size_t t,
                                   const std::vector<const worldgen::Road*>& roads,
                                   std::span<const careers::JobSite> sites, const std::vector<BoardSpot>& placed,
                                   const RoomCheck& blocked, SplitMix64& rng) {
    const worldgen::Town& town = layout.towns[t];
    for (std::uint32_t n = 0; n < kAttempts; ++n) {
        const worldgen::Road& road = *roads[rng.next_u64() % roads.size()];
        const float along = rng.next_unit() * (worldgen::total_length(road) - 2.0f * kRoadEnds) + kRoadEnds;
        const worldgen::RoadPoint rp = worldgen::road_point_at(road, along);
        const float reach = (n < kWideFrom ? kNearShare : 1.0f) * town.radius;
        if (!(glm::distance(glm::vec2(rp.point.x, rp.point.z), town.centre) <= reach)) continue;
        const float side = rng.next_unit() < 0.5f ? 1.0f : -1.0f;
        const glm::vec3 out = side * (road.half_width + kSideGap) * glm::vec3(-rp.direction.z, 0.0f, rp.direction.x);
        const glm::vec3 spot = rp.point + out;
        if (worldgen::ground_kind_at(layout, spot.x, spot.z) == worldgen::GroundKind::Road) continue;
        if (!(gentleness(layout, spot.x, spot.z) >= kGentle)) continue;
        if (worldgen::occupied_at(layout, spot.x, spot.z) != 0) continue;
        const float base = worldgen::pavement_height_at(layout, spot.x, spot.z)
                               .value_or(worldgen::height_at(layout, spot.x, spot.z));
        const glm::vec3 at{spot.x, base, spot.z};
        bool crowded = false;
        for (const careers::JobSite& s : sites) crowded = crowded || glm::distance(s.pad, at) < kPadGap;
        for (const BoardSpot& b : placed) crowded = crowded || glm::distance(b.position, at) < kBoardGap;
        if (crowded) continue;
        // The physics query is the dearest test, so it comes last.
        if (blocked && blocked(at + glm::vec3(0.0f, kRoomAbove, 0.0f))) continue;
        return BoardSpot{t, at, out};
    }
    return std::nullopt;
}

void card(meshgen::MeshBuilder& m, int j, float tilt, glm::vec4 paper) {
    const glm::vec3 centre{0.66f * float(j) - 0.66f, 1.42f, 0.074f};
    const glm::quat turn = glm::angleAxis(tilt, glm::vec3(0.0f, 0.0f, 1.0f));
    meshgen::add_box(m, centre, {0.27f, 0.36f, 0.004f}, turn, paper, 1.0f);
    const glm::vec4 ink = lin(0.25f, 0.25f, 0.3f);
    for (int k = 0; k < 4; ++k) {
        const glm::vec3 local{0.0f, 0.18f - 0.1f * float(k), 0.005f};
        meshgen::add_box(m, centre + turn * local, {0.19f, 0.008f, 0.002f}, turn, ink, 1.0f);
    }
    meshgen::add_ellipsoid(m, centre + turn * glm::vec3(0.0f, 0.3f, 0.02f), glm::vec3(0.035f), 4, 6,
                           lin(0.95f, 0.2f, 0.15f), lin(0.85f, 0.08f, 0.06f), 0.0f, 0);
}

}  // namespace

std::vector<BoardSpot> plan_boards(const worldgen::IslandLayout& layout, std::span<const careers::JobSite> sites,
                                   const RoomCheck& blocked) {
    std::vector<BoardSpot> placed;
    SplitMix64 rng{layout.seed ^ kPlaceSalt};
    std::vector<const worldgen::Road*> roads;
    for (std::size_t t = 0; t < layout.towns.size(); ++t) {
        roads.clear();
        for (const worldgen::Road& r : layout.roads)
            if (r.from == static_cast<std::int64_t>(t)) roads.push_back(&r);
        if (roads.empty()) continue;
        if (std::optional<BoardSpot> spot = find_spot(layout, t, roads, sites, placed, blocked, rng))
            placed.push_back(*spot);
    }
    return placed;
}

meshgen::MeshBuilder board_model() {
    meshgen::MeshBuilder m;
    const glm::vec4 wood = lin(0.42f, 0.27f, 0.16f);
    meshgen::add_box(m, {-1.05f, 1.2f, 0.0f}, {0.07f, 1.2f, 0.07f}, kNoTurn, wood, 0.8f);
    meshgen::add_box(m, {1.05f, 1.2f, 0.0f}, {0.07f, 1.2f, 0.07f}, kNoTurn, wood, 0.8f);
    meshgen::add_box(m, {0.0f, 1.5f, 0.0f}, {1.15f, 0.64f, 0.05f}, kNoTurn, wood, 0.9f);
    meshgen::add_box(m, {0.0f, 1.45f, 0.058f}, {1.03f, 0.5f, 0.012f}, kNoTurn, lin(0.74f, 0.55f, 0.34f), 1.0f);
    meshgen::add_box(m, {0.0f, 2.38f, -0.02f}, {1.32f, 0.05f, 0.34f}, glm::quat(0.994f, -0.1098f, 0.0f, 0.0f),
                     lin(0.62f, 0.16f, 0.12f), 0.8f);
    meshgen::add_box(m, {0.0f, 2.03f, 0.064f}, {0.9f, 0.08f, 0.012f}, kNoTurn, lin(0.97f, 0.95f, 0.88f), 1.0f);
    const std::vector<landmarks::SignLine> title = landmarks::layout_sign_lines({"CONTRACTS"}, 1.6f, 0.13f, 0.03f);
    landmarks::add_block_text(m, title, {0.0f, 2.03f, 0.08f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.006f,
                              {lin(0.62f, 0.16f, 0.12f)});
    card(m, 0, 0.05f, lin(0.97f, 0.97f, 0.94f));
    card(m, 1, -0.04f, lin(1.0f, 0.92f, 0.55f));
    card(m, 2, 0.07f, lin(1.0f, 0.78f, 0.84f));
    return m;
}

void place_boards(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::ResMut<Contracts> contracts, std::optional<eng::Res<careers::Careers>> jobs,
                  std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                  site_search::Furniture furniture, site_search::Trunks trunks,
                  std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                  std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                  std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials, eng::Commands commands) {
    if (contracts->placed || !layout || (*layout)->towns.empty()) return;
    contracts->since_start += time->delta_secs();
    if (contracts->since_start < kPlaceDelay) return;
    // The only attempt: a town that finds no room now gets no board this run.
    contracts->placed = true;
    const worldgen::IslandLayout& world = **layout;
    // The island as placed: the player's place must not move a board.
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const RoomCheck blocked = [&](glm::vec3 centre) { return room.blocked(kRoomHalf, centre, kNoTurn); };
    const std::span<const careers::JobSite> sites =
        jobs ? std::span<const careers::JobSite>((*jobs)->sites) : std::span<const careers::JobSite>();
    const std::vector<BoardSpot> spots = plan_boards(world, sites, blocked);

    std::optional<eng::Handle<eng::Mesh>> mesh;
    std::optional<eng::Handle<eng::StandardMaterial>> material;
    if (meshes && materials) {
        eng::StandardMaterial white;
        white.perceptual_roughness = 0.8f;
        material = (*materials)->add(white);
    }
    const eng::Collider plank = eng::Collider::cuboid(2.4f, 2.6f, 0.2f);
    for (const BoardSpot& s : spots) {
        const std::string& town = world.towns[s.town].name;
        const glm::quat turn = glm::angleAxis(std::atan2(-s.side.x, -s.side.z), glm::vec3(0.0f, 1.0f, 0.0f));
        eng::EntityCommands board =
            commands.spawn(eng::Name{"Contracts board (" + town + ")"}, ContractBoard{}, eng::Transform{s.position, turn},
                           eng::RigidBody::Static,
                           eng::Collider::compound({{{0.0f, 1.3f, 0.0f}, kNoTurn, plank}}),
                           eng::CollisionLayers{kBoardLayer, 0xFFFFFFFFu}, common::Interactable{}, kBoardUse,
                           common::Hint{"Contracts board: G to read it"});
        if (material) {
            // One mesh for every board: they differ only in where they stand.
            if (!mesh) mesh = (*meshes)->add(meshgen::finish_mesh(board_model()));
            board.insert(eng::Mesh3d{*mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{*material});
        }
        Board b;
        b.town = s.town;
        b.position = s.position;
        const float len = glm::length(s.side);
        b.facing = len > 0.0f ? -s.side / len : glm::vec3(0.0f, 0.0f, 1.0f);
        contracts->boards.push_back(std::move(b));
    }
    eng::log_info("[contracts] {} boards up, in {} towns", contracts->boards.size(), world.towns.size());
}

void refresh_offers(eng::ResMut<Contracts> contracts, std::optional<eng::Res<sky::TimeOfDay>> clock,
                    std::optional<eng::Res<economy::Stats>> stats,
                    std::optional<eng::Res<worldgen::IslandLayout>> layout) {
    if (!contracts->placed || !layout) return;
    const std::uint32_t day = clock ? (*clock)->day : 0;
    if (contracts->offers_made && day == contracts->offer_day) return;
    contracts->offers_made = true;
    contracts->offer_day = day;
    contracts->changes += 1;
    const economy::Stats none;
    for (Board& b : contracts->boards) b.offers = day_offers(**layout, b.town, day, stats ? **stats : none);
}

}  // namespace contracts
