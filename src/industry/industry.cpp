#include "industry/industry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs.h"
#include "engine/numeric.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "props/props.h"
#include "sky/sky.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace industry {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kOreReach = 35.0f;  // m from a boulder counts as real ore
constexpr std::uint8_t kRockBody = 2;
constexpr float kDroneSpeed = 28.0f;  // m/s
constexpr float kDroneRate = 1.5f;    // the drones sell above the list price
constexpr std::uint8_t kReportNotice = 2;
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

glm::vec3 hub_of(const worldgen::IslandLayout& layout) {
    for (const worldgen::Town& t : layout.towns)
        if (t.kind == worldgen::TownKind::Factory) return {t.centre.x, t.base_height, t.centre.y};
    return layout.spawn_point;
}

meshgen::MeshBuilder drone_model() {
    meshgen::MeshBuilder m;
    const glm::vec4 body = lin(0.2f, 0.22f, 0.25f);
    meshgen::add_rounded_box(m, glm::vec3(0.0f), {0.35f, 0.12f, 0.35f}, kNoTurn, 0.06f, 2, body, 1.0f, glm::vec3(0.0f));
    for (const glm::vec2 e : {glm::vec2(-0.45f, -0.45f), glm::vec2(0.45f, -0.45f), glm::vec2(-0.45f, 0.45f),
                              glm::vec2(0.45f, 0.45f)}) {
        const float turn = e.x * e.y > 0.0f ? 0.78f : -0.78f;
        meshgen::add_box(m, {0.6f * e.x, 0.0f, 0.6f * e.y}, {0.04f, 0.03f, 0.3f},
                         glm::angleAxis(turn, glm::vec3(0.0f, 1.0f, 0.0f)), body, 1.0f);
        const glm::vec4 rotor{0.8f, 0.8f, 0.85f, 1.0f};
        meshgen::add_cylinder(m, {e.x, 0.1f, e.y}, kNoTurn, 0.22f, 0.22f, 0.01f, 10, rotor, rotor, false);
    }
    meshgen::add_box(m, {0.0f, -0.35f, 0.0f}, {0.25f, 0.2f, 0.25f}, kNoTurn, lin(0.62f, 0.45f, 0.25f), 1.0f);
    // Brighter than white, so it glows.
    meshgen::add_box(m, {0.0f, 0.13f, -0.36f}, {0.06f, 0.03f, 0.01f}, kNoTurn, {4.0f, 0.3f, 0.2f, 1.0f}, 1.0f);
    return m;
}

void build_drone_assets(eng::Commands commands, std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                        std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials) {
    if (!meshes || !materials) return;
    commands.insert_resource(
        DroneAssets{(*meshes)->add(meshgen::finish_mesh(drone_model())), (*materials)->add(eng::StandardMaterial{})});
}

void count_miners(eng::Query<const props::AutoMiner&> miners, eng::ResMut<Industry> industry) {
    std::uint32_t all = 0, on_ore = 0;
    miners.each([&](const props::AutoMiner& m) {
        ++all;
        if (m.flag) ++on_ore;
    });
    industry->miners = all;
    industry->miners_on_ore = on_ore;
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

void run_miners(eng::Res<eng::Time> time, std::optional<eng::Res<sky::TimeOfDay>> clock,
                std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<DroneAssets>> looks,
                eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&> bodies,
                eng::Query<props::AutoMiner&, eng::Transform&> miners, eng::Query<const Drone&> drones,
                eng::ResMut<Industry> industry, std::optional<eng::ResMut<economy::Stats>> stats,
                eng::Local<std::vector<glm::vec3>> ores, eng::Local<std::uint64_t> made, eng::Commands commands,
                eng::MessageWriter<common::SpawnFx> fx) {
    if (miners.count() == 0) return;
    const float dt = time->delta_secs();
    const float elapsed = time->elapsed_secs();
    Industry& ind = *industry;
    const glm::vec3 hub = layout ? hub_of(**layout) : glm::vec3(0.0f);
    const float m = pace(ind.night_shift, clock ? (*clock)->time : 0.34f);
    const float period = miner_period(ind.efficiency);
    // The boulders once a frame, not once a unit.
    ores->clear();
    bool ores_listed = false;
    std::uint32_t flying = static_cast<std::uint32_t>(drones.count());
    miners.each([&](props::AutoMiner& miner, eng::Transform& tf) {
        const float a = static_cast<float>(miner.number) + elapsed;
        tf.scale = {1.0f + 0.015f * std::sin(9.0f * a), 1.0f + 0.02f * std::cos(11.0f * a), 1.0f};
        miner.timer += dt * m;
        if (!(miner.timer >= period)) return;
        miner.timer = 0.0f;
        const glm::vec3 at = tf.translation;
        if (!ores_listed) {
            bodies.each([&](const voxel::VoxelBody& b, const eng::GlobalTransform& g) {
                if (b.kind == kRockBody) ores->push_back(g.translation());
            });
            ores_listed = true;
        }
        miner.flag = std::any_of(ores->begin(), ores->end(),
                                 [&](const glm::vec3& o) { return glm::distance(o, at) < kOreReach; });
        *made += 1;
        const std::uint8_t kind = roll_material(miner.number, *made, miner.flag);
        ind.produced += 1;
        if (ind.logistics) {
            ind.pending[kind] = saturating_add(ind.pending[kind], 1);
            if (flying < kMaxDrones) {
                ++flying;
                const Drone d = drone_for(at, hub);
                eng::EntityCommands e = commands.spawn(eng::Name{"Drone"}, eng::Transform::from_translation(d.from), d);
                if (looks)
                    e.insert(eng::Mesh3d{(*looks)->mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{(*looks)->material});
            }
        } else if (stats) {
            (*stats)->resources[kind] = saturating_add((*stats)->resources[kind], 1);
        }
        fx.write(common::SpawnFx{at + glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(0.0f), 5, 0.8f, common::FxKind::Dust});
        fx.write(common::SpawnFx{at + glm::vec3(0.0f, 0.3f, -1.4f), glm::vec3(0.0f), 4, 1.0f, common::FxKind::Sparks});
    });
}

void report_and_sell(eng::Res<eng::Time> time, eng::ResMut<Industry> industry,
                     eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::Notify> notices) {
    Industry& ind = *industry;
    ind.report_timer += time->delta_secs();
    if (!(ind.report_timer >= kReportSecs) || ind.miners == 0) return;
    ind.report_timer = 0.0f;
    if (!ind.logistics) {
        notices.write(common::Notify{report_text(ind.miners, ind.miners_on_ore), kReportNotice});
        return;
    }
    Sale sale = sell_pending(ind.pending);
    if (sale.total <= 0) return;
    ind.earned = ind.earned > std::numeric_limits<std::int64_t>::max() - sale.total
                     ? std::numeric_limits<std::int64_t>::max()
                     : ind.earned + sale.total;
    earnings.write(economy::Earn{"DRONE LOGISTICS", std::nullopt, sale.total, false});
    notices.write(common::Notify{std::move(sale.text), kReportNotice});
}

void fly_drones(eng::Res<eng::Time> time, eng::Query<eng::Entity, Drone&, eng::Transform&> drones,
                eng::Commands commands) {
    const float dt = time->delta_secs();
    const float elapsed = time->elapsed_secs();
    drones.each([&](eng::Entity e, Drone& d, eng::Transform& tf) {
        d.progress += dt / d.duration;
        if (d.progress >= 1.0f) {
            commands.entity(e).despawn();
            return;
        }
        const eng::Transform pose = drone_pose(d, elapsed);
        tf.translation = pose.translation;
        tf.rotation = pose.rotation;
    });
}

}  // namespace

float miner_period(std::uint32_t efficiency) {
    return 9.0f / (1.0f + 0.4f * static_cast<float>(std::min(efficiency, kTopEfficiency)));
}

float pace(bool night_shift, float day_fraction) {
    return night_shift && sky::sun_direction(day_fraction).y < -0.05f ? 2.0f : 1.0f;
}

std::uint8_t roll_material(std::uint32_t seed, std::uint64_t n, bool on_ore) {
    SplitMix64 rng{(static_cast<std::uint64_t>(seed) + 7 * n) ^ kGolden};
    const float r = rng.next_unit();
    if (on_ore) return r < 0.12f ? kGold : r < 0.62f ? kIron : kStone;
    return r < 0.5f ? kStone : kStuff;
}

Sale sell_pending(std::array<std::uint32_t, kMaterials>& pending) {
    Sale sale;
    std::string pieces;
    for (std::size_t k = 0; k < kMaterials; ++k) {
        const std::uint32_t c = pending[k];
        if (c == 0) continue;
        const std::int64_t value = eng::saturating_cast<std::int64_t>(
            static_cast<float>(c) * static_cast<float>(kMaterialPrices[k]) * kDroneRate);
        sale.total = sale.total > std::numeric_limits<std::int64_t>::max() - value
                         ? std::numeric_limits<std::int64_t>::max()
                         : sale.total + value;
        if (!pieces.empty()) pieces += ", ";
        pieces += std::to_string(c) + " " + std::string(kMaterialNames[k]);
    }
    pending.fill(0);
    if (sale.total > 0) sale.text = "Your drones sold " + pieces + " for $" + format_thousands(sale.total) + ".";
    return sale;
}

std::string report_text(std::uint32_t miners, std::uint32_t on_ore) {
    return "Industrial report: " + std::to_string(miners) + " Auto-Miner(s) running (" + std::to_string(on_ore) +
           " on real ore). The empire grows.";
}

Drone drone_for(glm::vec3 miner, glm::vec3 hub) {
    Drone d;
    d.from = miner + glm::vec3(0.0f, 2.5f, 0.0f);
    d.to = hub + glm::vec3(0.0f, 8.0f, 0.0f);
    d.progress = 0.0f;
    d.duration = std::clamp(glm::distance(miner, hub) / kDroneSpeed, 6.0f, 60.0f);
    return d;
}

eng::Transform drone_pose(const Drone& d, float elapsed) {
    const float t = d.progress;
    const glm::vec3 span = d.to - d.from;
    const float lift = 6.0f + (40.0f + 0.05f * glm::length(span)) * std::sin(kPi * t);
    eng::Transform tf;
    tf.translation = d.from + span * t + glm::vec3(0.0f, lift, 0.0f);
    const bool level = span.x == 0.0f && span.z == 0.0f;
    const float yaw = level ? std::atan2(-1.0f, 0.0f) : std::atan2(-span.x, -span.z);
    tf.rotation = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) *
                  glm::angleAxis(-0.25f, glm::vec3(1.0f, 0.0f, 0.0f)) *
                  glm::angleAxis(0.08f * std::sin(3.0f * elapsed), glm::vec3(0.0f, 0.0f, 1.0f));
    return tf;
}

void IndustryPlugin::build(eng::App& app) const {
    app.init_resource<Industry>()
        .add_systems(eng::Startup, eng::systems<build_drone_assets>())
        .add_systems(eng::Update, eng::systems<count_miners, run_miners, report_and_sell, fly_drones>()
                                      .chain()
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace industry
