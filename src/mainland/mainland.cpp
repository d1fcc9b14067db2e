#include "mainland/mainland.h"

#include "desert/desert.h"
#include "desert/shared.h"
#include "engine/log.h"
#include "islets/islets.h"
#include "landmark_sites/landmark_sites.h"
#include "mainland/systems.h"

namespace mainland {
namespace {

constexpr std::uint32_t kLooseLayer = 0x10;
constexpr std::uint32_t kCactusVariants = 4;
// Small things far off are a pixel or two: hundreds of cacti drawn from across the strait cost
// more than they show. Scrub chunks are measured to their middles.
const eng::VisibilityRange kCactusFade{0.0f, 0.0f, 400.0f, 500.0f};
const eng::VisibilityRange kTumbleweedFade{0.0f, 0.0f, 250.0f, 300.0f};
const eng::VisibilityRange kScrubFade{0.0f, 0.0f, 700.0f, 900.0f, true};

}  // namespace

SceneryCounts spawn_scenery(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                            eng::Assets<eng::StandardMaterial>& materials, const props::PropAssets& assets,
                            const worldgen::IslandLayout& layout) {
    SceneryPlan plan = plan_mainland_scenery(layout);
    SceneryCounts counts;
    const eng::MeshMaterial3d<eng::StandardMaterial> look{assets.prop_material};
    const eng::Handle<eng::StandardMaterial> lamps = islets::lamp_material(materials);
    for (const auto& [road, name] : plan.bridges) {
        islets::build_bridges(commands, meshes, assets.prop_material, lamps, layout, layout.roads[road], name);
        ++counts.bridges;
    }

    std::vector<eng::Handle<eng::Mesh>> cactus_meshes;
    cactus_variants(meshes, layout.seed, 0, kCactusVariants, cactus_meshes);
    const eng::Collider trunk = eng::Collider::compound(
        {eng::ColliderPart{{0.0f, 1.6f, 0.0f}, desert::kNoTurn, eng::Collider::cylinder(0.32f, 3.2f)}});
    for (const CactusSpot& c : plan.cacti)
        commands.spawn(eng::Name{"Cactus"}, eng::Mesh3d{cactus_meshes[c.variant]}, look,
                       eng::Transform{c.at, desert::about_y(c.yaw), glm::vec3{c.scale}}, kCactusFade,
                       eng::RigidBody::Static, trunk, eng::CollisionLayers{kLooseLayer, desert::kAllLayers},
                       props::StreetProp{4}, common::Breakable{3.5f, 0.9f});
    counts.cacti = static_cast<std::uint32_t>(plan.cacti.size());

    std::size_t next = 0;
    while (std::optional<meshgen::MeshBuilder> chunk = desert::skip_empty_builders(plan.scrub, next)) {
        eng::Mesh mesh = meshgen::finish_mesh(*chunk);
        mesh.cpu_copy = eng::CpuCopy::DropAfterUpload;  // only drawn, never read back
        commands.spawn(eng::Name{"Scrub"}, eng::Mesh3d{meshes.add(std::move(mesh))}, look, eng::Transform{},
                       kScrubFade);
        ++counts.scrub_meshes;
    }

    const eng::Handle<eng::Mesh> tumbleweed =
        meshes.add(meshgen::finish_mesh(culture::build_tumbleweed_mesh(layout.seed ^ 0x7B2ull)));
    for (const glm::vec3& at : plan.tumbleweeds)
        commands.spawn(eng::Name{"tumbleweed"}, eng::Mesh3d{tumbleweed}, look, eng::Transform::from_translation(at),
                       kTumbleweedFade, eng::RigidBody::Dynamic, eng::Collider::sphere(0.55f), eng::Mass{2.0f},
                       eng::CollisionLayers{kLooseLayer, desert::kAllLayers}, eng::LinearVelocity{},
                       eng::AngularVelocity{}, common::Grabbable{"tumbleweed"}, culture::Tumbleweed{});
    counts.tumbleweeds = static_cast<std::uint32_t>(plan.tumbleweeds.size());

    if (!plan.pumpjacks.empty()) {
        const eng::Handle<eng::Mesh> base = meshes.add(meshgen::finish_mesh(build_pumpjack_base()));
        const eng::Handle<eng::Mesh> beam = meshes.add(meshgen::finish_mesh(build_pumpjack_beam()));
        const eng::Collider body = eng::Collider::compound(
            {eng::ColliderPart{{0.0f, 1.5f, 0.0f}, desert::kNoTurn, eng::Collider::cuboid(2.2f, 3.0f, 5.0f)}});
        for (const PumpjackSpot& p : plan.pumpjacks) {
            const eng::Entity root =
                commands
                    .spawn(eng::Name{"Pumpjack"}, eng::Mesh3d{base}, look,
                           eng::Transform{p.at, desert::about_y(p.yaw), glm::vec3{1.0f}}, eng::RigidBody::Static, body,
                           eng::CollisionLayers{1, desert::kAllLayers})
                    .id();
            commands.spawn(Pumpjack{p.phase}, eng::Mesh3d{beam}, look,
                           eng::Transform::from_translation({0.0f, 4.3f, 0.0f}), eng::ChildOf{root});
        }
    }
    counts.pumpjacks = static_cast<std::uint32_t>(plan.pumpjacks.size());

    const eng::Collider tower = eng::Collider::compound(
        {eng::ColliderPart{{0.0f, 6.0f, 0.0f}, desert::kNoTurn, eng::Collider::cuboid(4.4f, 12.0f, 4.4f)},
         eng::ColliderPart{{0.0f, 14.0f, 0.0f}, desert::kNoTurn, eng::Collider::cylinder(3.2f, 4.4f)}});
    for (const WaterTowerSpot& t : plan.towers)
        commands.spawn(eng::Name{"Water tower"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(t.mesh))}, look,
                       eng::Transform::from_translation(t.at), eng::RigidBody::Static, tower,
                       eng::CollisionLayers{1, desert::kAllLayers});
    counts.towers = static_cast<std::uint32_t>(plan.towers.size());

    eng::Mesh signs = meshgen::finish_mesh(plan.signs);
    signs.cpu_copy = eng::CpuCopy::DropAfterUpload;
    commands.spawn(eng::Name{"Mainland signs"}, eng::Mesh3d{meshes.add(std::move(signs))}, look, eng::Transform{});
    counts.sign_boxes = static_cast<std::uint32_t>(plan.sign_solids.size());
    if (std::optional<eng::Collider> posts = solids::compound_of(plan.sign_solids))
        commands.spawn(eng::Name{"Mainland sign posts"}, eng::RigidBody::Static, std::move(*posts),
                       eng::CollisionLayers{1, desert::kAllLayers}, eng::Transform{});

    eng::log_info("The Mainland: {} cacti, {} tumbleweeds out in the desert", counts.cacti, counts.tumbleweeds);
    return counts;
}

void spawn_mainland_scenery(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                            eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                            eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<bool> done) {
    // Without region roads there is nothing to dress yet; a later entry tries again.
    if (*done || !layout || (*layout)->island_road_count >= (*layout)->roads.size()) return;
    *done = true;
    spawn_scenery(commands, *meshes, *materials, *assets, **layout);
}

void track_region(eng::Res<eng::Time> clock, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> transforms,
                  eng::ResMut<sky::SkyTint> tint, eng::MessageWriter<common::Notify> notices,
                  eng::Local<std::optional<Region>> region) {
    if (!layout) return;
    const std::optional<glm::vec3> at = player_position(*player, transforms);
    if (!at) return;
    const float dt = clock->delta_secs();
    const RegionWeights goal = region_targets(**layout, *at);
    sky::SkyTint& t = *tint;
    t.mainland = ease_toward(t.mainland, goal.mainland, kRegionRate * dt);
    t.north = ease_toward(t.north, goal.north, kRegionRate * dt);
    t.woods = ease_toward(t.woods, goal.woods, kRegionRate * dt);
    t.desert = ease_toward(t.desert, goal.forest, kForestRate * dt);

    std::optional<Region>& known = *region;
    const Region now = region_at(known, at->x);
    if (known && now != *known)
        for (common::Notify& card : region_cards(*known, now)) notices.write(std::move(card));
    known = now;
}

void roll_tumbleweeds(eng::Res<eng::Time> clock, std::optional<eng::Res<snow::Snowfall>> snowfall,
                      eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> transforms,
                      eng::Query<eng::Entity, const eng::GlobalTransform&, eng::LinearVelocity&, eng::AngularVelocity&,
                                 eng::With<culture::Tumbleweed>>
                          tumbleweeds) {
    const std::optional<glm::vec3> at = player_position(*player, transforms);
    if (!at) return;
    const float t = clock->elapsed_secs();
    const float dt = clock->delta_secs();
    const float wind = tumbleweed_wind(snowfall ? (*snowfall)->sand : 0.0f, t);
    const glm::vec3 centre = *at;
    tumbleweeds.each([&](eng::Entity e, const eng::GlobalTransform& where, eng::LinearVelocity& velocity,
                         eng::AngularVelocity& spin) {
        if (!(glm::distance(where.translation(), centre) <= kTumbleweedReach)) return;
        push_tumbleweed(velocity.value, spin.value, e.bits(), wind, t, dt);
    });
}

void rock_pumpjacks(eng::Res<eng::Time> clock, eng::Query<const Pumpjack&, eng::Transform&> pumpjacks) {
    const float t = clock->elapsed_secs();
    pumpjacks.each([&](const Pumpjack& p, eng::Transform& pose) {
        pose.rotation = glm::angleAxis(pumpjack_angle(p.phase, t), glm::vec3{1.0f, 0.0f, 0.0f});
    });
}

void MainlandPlugin::build(eng::App& app) const {
    // After the landmarks, as the north's and the woods' populations go.
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<spawn_mainland_scenery>().after(landmarks::LandmarkSet));
    app.add_systems(eng::Update, eng::systems<track_region, roll_tumbleweeds, rock_pumpjacks>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace mainland
