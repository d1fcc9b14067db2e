// Mystery crates: one parachutes in near the player every four minutes (and whenever an event
// or a phone call asks), shows a golden beam once down and hands out one reward when touched.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/ecs/name.h"
#include "engine/numeric.h"
#include "events/events.h"
#include "events/shared.h"
#include "vehicles/spawn.h"

namespace events {
namespace {

constexpr float kDropHeight = 90.0f;
constexpr float kRestSpeed = 0.5f;
constexpr float kReach = 4.5f;

struct Material {
    std::string_view stamp;
    std::uint8_t index;
    std::uint32_t amount;
};
constexpr std::array<Material, 4> kMaterials{
    {{"+4 GOLD", 3, 4}, {"+3 ALIEN GOO", 4, 3}, {"+8 IRON", 2, 8}, {"+15 STUFF", 5, 15}}};

struct Prize {
    std::string_view name;
    std::uint8_t kind;
};
constexpr std::array<Prize, 6> kVehicles{{{"MONSTER TRUCK", 7},
                                          {"SUPERCAR", 5},
                                          {"JET CART", 8},
                                          {"SCHOOL BUS", 6},
                                          {"BULLDOZER", 10},
                                          {"SOFA", 9}}};

std::uint64_t seconds_seed(float elapsed, float per_second) {
    return eng::saturating_cast<std::uint64_t>(std::floor(elapsed * per_second));
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

glm::vec3 player_or_origin(const Opt<player::PlayerState>& player,
                           eng::Query<const eng::GlobalTransform&, eng::Without<MysteryCrate>>& placed) {
    if (!player) return glm::vec3(0.0f);
    const std::optional<eng::Entity> e = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    if (!e) return glm::vec3(0.0f);
    const eng::GlobalTransform* g = placed.get(*e);
    return g ? g->translation() : glm::vec3(0.0f);
}

}  // namespace

void post_task(tasks::Tasks& tasks, eng::Commands& commands, std::uint8_t kind, std::string_view title,
               std::string_view description, float goal, std::int64_t reward, std::optional<glm::vec3> target,
               std::string_view label) {
    tasks::Task task;
    task.title = title;
    task.description = description;
    task.label = label;
    task.target = target;
    task.reward = reward;
    task.goal = goal;
    task.radius = 20.0f;
    task.kind = kind;
    tasks::post_task(tasks, std::move(task), commands, tasks::Room::AnyKind);
}

eng::Entity spawn_crate(eng::Commands& commands, const EventMeshes& meshes, const worldgen::IslandLayout& layout,
                        float x, float z, tasks::Tasks& tasks) {
    const float ground = std::max(worldgen::height_at(layout, x, z), 0.0f);
    const glm::vec3 p{x, ground + kDropHeight, z};
    const eng::Transform at{p, kNoTurn, glm::vec3(1.0f)};
    const eng::Entity parachute =
        commands
            .spawn(at, eng::Visibility{}, eng::Mesh3d{meshes.parachute_mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{meshes.plain_material}, eng::NotShadowCaster{})
            .id();
    const eng::Entity beam =
        commands
            .spawn(at, eng::Visibility{eng::Visibility::Hidden}, eng::Mesh3d{meshes.golden_beam_mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{meshes.golden_beam_material}, eng::NotShadowCaster{})
            .id();
    MysteryCrate crate;
    crate.parachute = parachute;
    crate.beam = beam;
    const eng::Entity e =
        commands
            .spawn(eng::Name{"Mystery Crate"}, at, eng::Visibility{}, eng::Mesh3d{meshes.crate_mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{meshes.plain_material}, crate, eng::RigidBody::Dynamic,
                   eng::Mass{150.0f}, eng::LinearDamping{1.3f}, eng::Collider::cuboid(1.6f, 1.6f, 1.6f),
                   eng::CollisionLayers{kCrateLayer, 0xFFFFFFFFu}, eng::LinearVelocity{})
            .id();
    post_task(tasks, commands, 13, kCrateTask, "A mystery crate is parachuting in. Touch it. What could go wrong?", 1.0f,
              150, glm::vec3(x, ground, z), "Crate");
    // Standing at the drop point never completes it: only the opening does.
    tasks.tasks.back().radius = 0.0f;
    return e;
}

glm::vec2 free_drop_point(const worldgen::IslandLayout& layout, glm::vec2 c, float elapsed_secs) {
    ::SplitMix64 rng{0x9E3779B97F46F66Bull ^ seconds_seed(elapsed_secs, 977.0f)};
    float a = kTau * rng.next_unit();
    float r = 35.0f * std::sqrt(rng.next_unit());
    glm::vec2 point{c.x + 15.0f + r * std::cos(a), c.y + 15.0f + r * std::sin(a)};
    for (int tries = 0; tries < 20 && worldgen::height_at(layout, point.x, point.y) <= 0.5f; ++tries) {
        a = kTau * rng.next_unit();
        r = 30.0f * std::sqrt(rng.next_unit());
        point = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
    }
    return point;
}

std::uint64_t crate_seed(std::uint32_t opened, float elapsed_secs) {
    return (std::uint64_t(opened) * 7919ull) ^ kGamma ^ seconds_seed(elapsed_secs, 1000.0f);
}

Reward::Row reward_row(float roll, std::uint32_t punch_power) {
    using Row = Reward::Row;
    if (roll < 28.0f) return Row::Cash;
    if (roll < 46.0f) return Row::Materials;
    if (roll < 58.0f) return Row::Cows;
    if (roll < 70.0f) return Row::DoubleMoney;
    if (roll < 80.0f) return Row::Vehicle;
    // Punch power stops at 5: past it the row is an empty crate.
    if (roll < 87.0f && punch_power < 5) return Row::PunchPower;
    if (roll < 94.0f) return Row::Empty;
    return Row::Jackpot;
}

Reward roll_reward(std::uint64_t seed, std::uint64_t rank, std::uint32_t punch_power) {
    ::SplitMix64 rng{seed};
    const float luck = 1.0f + 0.1f * static_cast<float>(std::min<std::uint64_t>(rank, 10));
    Reward r;
    r.row = reward_row(100.0f * rng.next_unit(), punch_power);
    switch (r.row) {
        case Reward::Row::Cash:
            r.dollars = eng::saturating_cast<std::int64_t>((300.0f + 500.0f * rng.next_unit()) * luck);
            r.reason = "MYSTERY CRATE: A SUITCASE OF CASH";
            r.stamp = "SUITCASE OF CASH  $" + format_thousands(r.dollars);
            r.colour = {0.32f, 0.93f, 0.64f};
            break;
        case Reward::Row::Materials: {
            const Material& m = kMaterials[rng.next_u64() & 3];
            r.stamp = m.stamp;
            r.material = m.index;
            r.amount = m.amount;
            r.colour = {0.38f, 0.82f, 1.0f};
            break;
        }
        case Reward::Row::Cows:
            r.stamp = "IT'S RAINING COWS";
            r.colour = {1.0f, 0.42f, 0.7f};
            break;
        case Reward::Row::DoubleMoney:
            r.stamp = "DOUBLE MONEY  60s";
            r.colour = {1.0f, 0.83f, 0.26f};
            break;
        case Reward::Row::Vehicle: {
            const Prize& v = kVehicles[rng.next_u64() % kVehicles.size()];
            const float dx = 2.0f * rng.next_unit() - 1.0f;
            const float dz = 2.0f * rng.next_unit() - 1.0f;
            const float l = std::sqrt(dx * dx + dz * dz);
            r.vehicle_dir = (l > 0.0f && std::isfinite(l)) ? glm::vec2(dx, dz) / l : glm::vec2(1.0f, 0.0f);
            r.vehicle_yaw = kTau * rng.next_unit();
            r.vehicle_seed = rng.next_u64();
            r.vehicle = v.kind;
            r.stamp = fmt::format("FREE {} (RENTAL)", v.name);
            r.colour = {0.7f, 0.48f, 1.0f};
            break;
        }
        case Reward::Row::PunchPower:
            r.stamp = "+1 PUNCH POWER";
            r.colour = {1.0f, 0.4f, 0.32f};
            break;
        case Reward::Row::Empty:
            r.dollars = 1;
            r.reason = "MYSTERY CRATE: A SINGLE DOLLAR";
            r.stamp = "IT'S EMPTY. ENJOY THE CRATE.";
            r.colour = {0.62f, 0.64f, 0.72f};
            break;
        case Reward::Row::Jackpot:
            r.dollars = eng::saturating_cast<std::int64_t>(1500.0f * luck);
            r.reason = "MYSTERY CRATE: JACKPOT";
            r.stamp = "JACKPOT!  $" + format_thousands(r.dollars);
            r.colour = {1.0f, 0.83f, 0.26f};
            break;
    }
    return r;
}

void free_crate_countdown(eng::Res<eng::Time> time, eng::ResMut<MysterySchedule> schedule,
                          eng::Query<const MysteryCrate&> crates, Opt<player::PlayerState> player,
                          eng::Query<const eng::GlobalTransform&> placed, Opt<EventMeshes> meshes,
                          Opt<worldgen::IslandLayout> layout, OptMut<tasks::Tasks> tasks,
                          eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                          eng::Commands commands) {
    MysterySchedule& s = *schedule;
    s.countdown -= time->delta_secs();
    if (s.countdown > 0.0f) return;
    // No free drop while any crate is about: half a minute later, then.
    if (crates.count() > 0) {
        s.countdown = 30.0f;
        return;
    }
    s.countdown = 240.0f;
    if (!meshes || !layout || !tasks) return;
    glm::vec2 centre(0.0f);
    if (player) {
        const std::optional<eng::Entity> e = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
        if (const eng::GlobalTransform* g = e ? placed.get(*e) : nullptr) centre = {g->translation().x, g->translation().z};
    }
    const glm::vec2 at = free_drop_point(**layout, centre, time->elapsed_secs());
    spawn_crate(commands, **meshes, **layout, at.x, at.y, **tasks);
    notices.write(common::Notify{"A MYSTERY CRATE IS FALLING FROM THE SKY", 0});
    notices.write(common::Notify{"Free mystery crate! A new one drops every few minutes. Follow the golden beam.", 2});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Whoosh});
}

void crate_lifecycle(eng::Res<eng::Time> time, eng::ResMut<MysterySchedule> schedule, Opt<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&, eng::Without<MysteryCrate>> placed, Crates crates,
                     CrateParts parts, OptMut<economy::Stats> stats, OptMut<economy::Buffs> buffs,
                     OptMut<tasks::Tasks> tasks, Opt<vehicles::VehicleModelCache> cache,
                     OptMut<eng::Assets<eng::Mesh>> mesh_store,
                     OptMut<eng::Assets<eng::StandardMaterial>> material_store,
                     eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::Notify> notices,
                     eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                     eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<TriggerEvent> requests,
                     eng::Commands commands) {
    const float dt = time->delta_secs();
    const glm::vec3 q = player_or_origin(player, placed);
    for (auto [e, crate, global, velocity] : crates) {
        const glm::vec3 x = global.translation();
        if (crate.parachute) {
            if (auto part = parts.get(*crate.parachute)) std::get<0>(*part).translation = x;
            const float speed = velocity ? glm::length(velocity->value) : 0.0f;
            // A crate hanging still at its spawn, 90 m up, has not landed: it must have fallen first.
            if (speed >= kRestSpeed) crate.moved = true;
            if (crate.moved && speed < kRestSpeed && x.y < 400.0f) {
                crate.landed = true;
                commands.entity(*crate.parachute).despawn();
                crate.parachute.reset();
                commands.entity(e).insert(eng::LinearDamping{0.1f});
            }
        }
        if (crate.beam) {
            if (auto part = parts.get(*crate.beam)) {
                auto& [at, shown] = *part;
                at.translation = x;
                shown.mode = crate.landed ? eng::Visibility::Inherited : eng::Visibility::Hidden;
            }
        }
        if (crate.landed && !crate.opened) {
            crate.sparkle -= dt;
            if (crate.sparkle <= 0.0f) {
                crate.sparkle = 0.5f;
                effects.write(common::SpawnFx{x + glm::vec3(0.0f, 1.2f, 0.0f), {0.0f, 2.0f, 0.0f}, 2, 0.6f,
                                              common::FxKind::Glitter});
            }
        }
        if (crate.opened) continue;
        if (glm::distance(x, q) > kReach) continue;

        crate.opened = true;
        if (crate.beam) {
            commands.entity(*crate.beam).despawn();
            crate.beam.reset();
        }
        schedule->opened += 1;
        const std::uint64_t rank = stats ? (*stats)->rank : 0;
        const std::uint32_t punch = stats ? (*stats)->upgrade_level : 0;
        const Reward r = roll_reward(crate_seed(schedule->opened, time->elapsed_secs()), rank, punch);
        switch (r.row) {
            case Reward::Row::Cash:
            case Reward::Row::Empty:
            case Reward::Row::Jackpot: earnings.write(economy::Earn{r.reason, x, r.dollars, false}); break;
            case Reward::Row::Materials:
                if (stats) {
                    std::uint32_t& count = (*stats)->resources[r.material];
                    count = count > std::numeric_limits<std::uint32_t>::max() - r.amount
                                ? std::numeric_limits<std::uint32_t>::max()
                                : count + r.amount;
                }
                break;
            case Reward::Row::Cows: requests.write(TriggerEvent{1}); break;
            case Reward::Row::DoubleMoney:
                if (buffs) (*buffs)->double_pay = 60.0f;
                break;
            case Reward::Row::Vehicle:
                if (cache && mesh_store && material_store)
                    vehicles::spawn_vehicle(commands, **cache, **mesh_store, **material_store,
                                            static_cast<vehicles::VehicleKind>(r.vehicle),
                                            x + glm::vec3(7.0f * r.vehicle_dir.x, 2.5f, 7.0f * r.vehicle_dir.y),
                                            r.vehicle_yaw, std::nullopt, vehicles::kNobody, r.vehicle_seed);
                break;
            case Reward::Row::PunchPower:
                if (stats) (*stats)->upgrade_level += 1;
                break;
        }
        notices.write(common::Notify{"Mystery crate: " + lower(r.stamp), 2});
        stamps.write(feedback::Stamp{r.stamp, glm::vec4(r.colour, 1.0f)});
        const glm::vec3 burst = x + glm::vec3(0.0f, 1.0f, 0.0f);
        effects.write(common::SpawnFx{burst, {0.0f, 6.0f, 0.0f}, 80, 1.0f, common::FxKind::Confetti});
        effects.write(common::SpawnFx{burst, {0.0f, 4.0f, 0.0f}, 12, 1.0f, common::FxKind::Glitter});
        sounds.write(common::PlaySfx{x, 1.0f, 0.8f, common::Sfx::Boing});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Success});
        if (tasks)
            for (tasks::Task& t : (*tasks)->tasks)
                if (t.title == kCrateTask) t.progress = t.goal;
        common::Lifetime life;
        life.secs = 20.0f;
        life.shrink = 1.0f;
        commands.entity(e).insert(life);
        // Opened in the air, it may still hang there when its time is up: its parachute goes with it.
        if (crate.parachute) commands.entity(*crate.parachute).insert(life);
    }
}

}  // namespace events
