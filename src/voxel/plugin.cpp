// The voxel module's systems: punches and hits break cells, loose bodies chip, gashes
// crumble, gas tanks go off, signs fall, meshes follow their grids and panes glow at night.
#include <chrono>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "engine/ecs.h"
#include "engine/log.h"
#include "sky/sky.h"
#include "vehicles/vehicles.h"
#include "voxel/voxel.h"

namespace voxel {
namespace {

using Bodies = eng::Query<eng::Entity, eng::Mut<VoxelBody>, const eng::GlobalTransform&>;

constexpr std::uint64_t kPunchSalt = 0x9E3779B97F4A7300ull;
constexpr std::uint64_t kHitSalt = 0x9E3779B97F4A7715ull;
constexpr std::uint64_t kChipSalt = 0x9E3779B97F4A7CD1ull;
constexpr std::uint64_t kCrumbleSalt = 0x9E3779B97F4A703Eull;
constexpr std::size_t kRemeshPerFrame = 6;
constexpr std::size_t kBlastsPerFrame = 3;
constexpr float kBlastNoticeSecs = 6.0f;
constexpr std::size_t kCrumbleQueueLimit = 900;
constexpr std::size_t kCrumbleSeedCells = 60;
constexpr std::uint8_t kShortNotice = 1;
constexpr std::uint8_t kLongNotice = 2;

constexpr glm::ivec3 kSides[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

struct Yield {
    std::uint8_t kind;
    std::string_view name;
    bool one_or_two;
};

// What breaking a cell by hand gives; none for glass, gas tanks, ice and crimson.
std::optional<Yield> yield_of(std::uint8_t m) {
    switch (m) {
        case 11: case 22: case 24: case 36: case 39: case 40: case 42: return Yield{0, "Wood", true};
        case 17: case 21: return Yield{1, "Stone", true};
        case 12: case 18: case 29: case 37: case 44: return Yield{2, "Iron", true};
        case 19: return Yield{3, "Gold", false};
        case 20: return Yield{4, "Alien Goo", false};
        case 13: case 14: case 38: case 41: case 43: return std::nullopt;
        default: return Yield{5, "Stuff", true};
    }
}

// Saturating, NaN to 0.
std::int32_t floor_cell(float v) {
    const float f = std::floor(v);
    if (!(f == f)) return 0;
    if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    if (f >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(f);
}

glm::vec3 to_local(const eng::GlobalTransform& world, glm::vec3 p) { return glm::vec3(glm::inverse(world.m) * glm::vec4(p, 1.0f)); }

glm::vec3 unit_or_zero(glm::vec3 v) {
    const float l = glm::length(v);
    return l > 1e-6f && std::isfinite(l) ? v / l : glm::vec3(0.0f);
}

// The world's up in the body's frame.
glm::vec3 local_up(const eng::GlobalTransform& world) {
    const glm::vec3 up = unit_or_zero(glm::inverse(world.decompose().rotation) * glm::vec3(0.0f, 1.0f, 0.0f));
    return up == glm::vec3(0.0f) ? glm::vec3(0.0f, 1.0f, 0.0f) : up;
}

void break_blocks(eng::Commands commands, eng::MessageReader<common::Punch> punches, Bodies bodies,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Res<VoxelMaterials> materials,
                  eng::ResMut<DebrisQueue> debris, eng::ResMut<StructureEdits> edits, eng::Res<PendingBlasts> blasts,
                  eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::GameEvent> events,
                  eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
                  eng::Res<eng::Time> time) {
    std::uint64_t rng = clock_seed(time->elapsed_secs(), 1000.0f, kPunchSalt);
    DamageContext ctx{commands, *meshes, *materials, *debris, *edits, *blasts, fx, events, sounds};
    for (const common::Punch& punch : punches.read()) {
        auto found = bodies.get(punch.target);
        if (!found) continue;
        auto& [entity, body_ref, world] = *found;
        const float s = body_ref->voxel_size;
        const glm::vec3 p = to_local(world, punch.at - punch.surface_dir * 0.05f * s);
        const glm::vec3 g = (p - body_ref->offset) / s;
        const glm::ivec3 cell{floor_cell(g.x), floor_cell(g.y), floor_cell(g.z)};
        const std::uint8_t m = body_ref->grid.at(cell.x, cell.y, cell.z);
        fx.write(common::SpawnFx{punch.at, glm::vec3(0.0f), 4, 0.5f, common::FxKind::Dust});
        if (m == 0) continue;
        if (cell.y == 0 && body_ref->anchored) {
            notices.write(common::Notify{"FOUNDATION: TOO DORVEL TO BREAK", kShortNotice});
            continue;
        }
        VoxelBody& body = body_ref.write();
        const std::size_t i = body.grid.index(cell.x, cell.y, cell.z);
        float& damage = body.damage[i];
        damage += punch.strength;
        const float toughness = material_strength(m);
        sounds.write(common::PlaySfx{punch.at, 1.0f, 0.8f + 0.5f * (damage / toughness), common::Sfx::Clank});
        if (damage < toughness) continue;

        body.damage.erase(i);
        body.grid.cells[i] = 0;
        body.removed.push_back(std::uint32_t(i));
        if (const std::optional<Yield> y = yield_of(m)) {
            const std::uint32_t count = y->one_or_two ? 1 + std::uint32_t(next_draw(rng) & 1) : 1;
            events.write(common::event::Mined{count, punch.at, y->kind});
            notices.write(common::Notify{fmt::format("+{} {}", count, y->name), kShortNotice});
        }
        sounds.write(common::PlaySfx{punch.at, 1.0f, 1.0f, common::Sfx::Pop});
        fx.write(common::SpawnFx{punch.at, glm::vec3(0.0f), 10, s, m == 20 ? common::FxKind::Slime : common::FxKind::Debris});
        if (is_glass(m)) {
            sounds.write(common::PlaySfx{punch.at, 0.5f, 1.0f, common::Sfx::Shatter});
            fx.write(common::SpawnFx{punch.at, glm::vec3(0.0f), 12, 1.0f, common::FxKind::Glass});
        }
        events.write(common::event::Demolished{1, punch.at, body.kind, body.kind != 0});
        if (m == kGasTank) queue_gas_tank_blast(*blasts, punch.at);
        body.dirty = true;
        remove_and_split(ctx, entity, body, world, 2.0f * punch.dir, punch.at, &cell, 1);
    }
}

void carve_on_hit(eng::Commands commands, eng::ResMut<Crumble> crumble, eng::MessageReader<common::Hit> hits,
                  Bodies bodies, eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Res<VoxelMaterials> materials,
                  eng::ResMut<DebrisQueue> debris, eng::ResMut<StructureEdits> edits, eng::Res<PendingBlasts> blasts,
                  eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::GameEvent> events,
                  eng::MessageWriter<common::PlaySfx> sounds, eng::Res<eng::Time> time) {
    const float now = time->elapsed_secs();
    std::uint64_t rng = clock_seed(now, 1000.0f, kHitSalt);
    DamageContext ctx{commands, *meshes, *materials, *debris, *edits, *blasts, fx, events, sounds};
    for (const common::Hit& hit : hits.read()) {
        if (!(hit.strength >= 4.0f)) continue;
        auto found = bodies.get(hit.target);
        if (!found) continue;
        auto& [entity, body_ref, world] = *found;
        const auto started = std::chrono::steady_clock::now();
        VoxelBody& body = body_ref.write();
        const float speed = hit.strength;
        const float size = std::clamp(std::sqrt(hit.impulse / 1500.0f), 0.4f, 3.0f);
        const glm::vec3 p = to_local(world, hit.at);
        const glm::vec3 n = unit_or_zero(glm::inverse(world.decompose().rotation) * hit.dir);
        const glm::vec3 a = p - 0.3f * n, b = p + std::min(speed * 0.1f * size, 5.5f) * n;
        const float radius = std::clamp(std::sqrt(size) * (speed * 0.07f + 0.7f), 0.7f, 4.2f);
        const float strength = speed / 12.0f * size;
        std::vector<RemovedVoxel> removed = carve_segment(body, a, b, radius, strength, rng);
        if (hit.by && hit.impulse > 300.0f && speed > 9.0f) {
            // A heavy, fast blow also tears the cells just above.
            const glm::vec3 lift = (size * 0.4f + 0.9f) * local_up(world);
            std::vector<RemovedVoxel> more = carve_segment(body, a + lift, b + lift, 0.9f * radius, strength, rng);
            removed.insert(removed.end(), more.begin(), more.end());
        }
        if (body.anchored && crumble->entries.size() <= kCrumbleQueueLimit) {
            const float w = std::min(std::max(0.25f, strength * 0.5f), 1.0f);
            for (std::size_t k = 0; k < removed.size() && k < kCrumbleSeedCells; ++k)
                for (const glm::ivec3& side : kSides) {
                    const glm::ivec3 q = glm::ivec3(removed[k].x, removed[k].y, removed[k].z) + side;
                    if (q.y <= 0 || body.grid.at(q.x, q.y, q.z) == 0) continue;
                    if (!(w * 0.4f > unit_draw(rng))) continue;
                    crumble->entries.push_back(
                        CrumbleEntry{entity, q.x, q.y, q.z, now + 0.05f + 0.29999998f * unit_draw(rng), w * 0.7f});
                }
        }
        const std::size_t cells = body.grid.cells.size();
        crumble_into_debris(ctx, entity, body, world, std::move(removed), hit.dir * speed, rng);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (ms > 4.0) eng::log_info("[voxel] a hit on {} ({} voxels) took {:.1f} ms", entity, cells, ms);
    }
}

void chip_on_impact(eng::Commands commands, eng::MessageWriter<common::Hit> hits, eng::Res<eng::Time> time,
                    eng::Res<eng::PhysicsWorld> physics,
                    eng::Query<eng::Entity, eng::Mut<VoxelBody>, const eng::GlobalTransform&, const eng::LinearVelocity*>
                        bodies,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Res<VoxelMaterials> materials,
                    eng::ResMut<DebrisQueue> debris, eng::ResMut<StructureEdits> edits, eng::Res<PendingBlasts> blasts,
                    eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::GameEvent> events,
                    eng::MessageWriter<common::PlaySfx> sounds) {
    const float dt = time->delta_secs();
    std::uint64_t rng = clock_seed(time->elapsed_secs(), 3000.0f, kChipSalt);
    DamageContext ctx{commands, *meshes, *materials, *debris, *edits, *blasts, fx, events, sounds};
    const eng::PhysicsWorld& pw = *physics;
    const std::vector<eng::ContactPair>& pairs = pw.contacts();
    bodies.each([&](eng::Entity e, eng::Mut<VoxelBody> body_ref, const eng::GlobalTransform& world,
                    const eng::LinearVelocity* velocity) {
        if (body_ref->anchored) return;
        VoxelBody& body = body_ref.write();
        body.impact_cooldown -= dt;
        if (body.impact_cooldown > 0.0f) return;
        const eng::BodyId id = pw.find(e);
        if (!id.valid()) return;
        const float inverse_mass = pw.mass_properties(id).inverse_mass;
        float best = 7.0f;
        std::optional<glm::vec3> at;
        glm::vec3 normal{0.0f};
        eng::Entity other{};
        for (std::uint32_t pi : pw.contacts_of(e)) {
            const eng::ContactPair& pair = pairs[pi];
            if (pair.sensor) continue;
            const bool first = pair.first == e;
            // Points come grouped by manifold: sum each group's impulses before weighing its points.
            for (std::size_t k = 0; k < pair.points.size();) {
                std::size_t end = k;
                float total = 0.0f;
                while (end < pair.points.size() && pair.points[end].manifold == pair.points[k].manifold)
                    total += pair.points[end++].normal_impulse;
                const float limit = total * inverse_mass * 1.25f;
                for (; k < end; ++k) {
                    const eng::ContactPoint& c = pair.points[k];
                    const float strength = std::min(c.approach_speed, limit);
                    if (strength > best) {
                        best = strength;
                        at = c.point;
                        // Our pair normal runs from the second body into the first.
                        normal = first ? c.normal : -c.normal;
                        other = first ? pair.second : pair.first;
                    }
                }
            }
        }
        if (!at) return;
        const float k = best;
        body.impact_cooldown = 0.25f;
        sounds.write(common::PlaySfx{*at, std::min(k / 15.0f, 1.2f), 0.7f, common::Sfx::Thud});
        const glm::vec3 c = to_local(world, *at);
        const glm::vec3 m = unit_or_zero(glm::inverse(world.decompose().rotation) * normal);
        std::vector<RemovedVoxel> removed =
            carve_segment(body, c - 0.5f * m, c + 0.8f * m, std::clamp(k * 0.06f + 0.4f, 0.5f, 2.5f), k / 14.0f, rng);
        const glm::vec3 v = velocity ? velocity->value : glm::vec3(0.0f);
        crumble_into_debris(ctx, e, body, world, std::move(removed), 0.5f * v, rng);
        hits.write(common::Hit{other, e, *at, -normal, 0.8f * k, std::min(1.0f / std::max(inverse_mass, 0.000001f), 8000.0f)});
    });
}

void crumble_cells(eng::Commands commands, eng::Res<eng::Time> time, eng::ResMut<Crumble> crumble, Bodies bodies,
                   eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Res<VoxelMaterials> materials,
                   eng::ResMut<DebrisQueue> debris, eng::ResMut<StructureEdits> edits, eng::Res<PendingBlasts> blasts,
                   eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::GameEvent> events,
                   eng::MessageWriter<common::PlaySfx> sounds) {
    if (crumble.read().entries.empty()) return;
    const float t = time->elapsed_secs();
    std::uint64_t rng = clock_seed(t, 1000.0f, kCrumbleSalt);
    std::vector<CrumbleEntry>& queue = crumble->entries;
    std::map<eng::Entity, std::vector<CrumbleEntry>> due;
    std::vector<CrumbleEntry> waiting;
    for (const CrumbleEntry& entry : queue) {
        if (entry.due <= t) due[entry.body].push_back(entry);
        else waiting.push_back(entry);
    }
    queue = std::move(waiting);
    DamageContext ctx{commands, *meshes, *materials, *debris, *edits, *blasts, fx, events, sounds};
    for (auto& [e, entries] : due) {
        auto found = bodies.get(e);
        if (!found) continue;
        auto& [entity, body_ref, world] = *found;
        VoxelBody& body = body_ref.write();
        VoxelGrid& g = body.grid;
        std::vector<RemovedVoxel> fell;
        for (const CrumbleEntry& entry : entries) {
            const std::uint8_t m = g.at(entry.x, entry.y, entry.z);
            if (m == 0) continue;
            const float chance = std::min(1.0f, std::max(0.35f, 18.0f / material_strength(m)));
            if (!(chance > unit_draw(rng))) continue;
            const std::size_t i = g.index(entry.x, entry.y, entry.z);
            g.cells[i] = 0;
            body.removed.push_back(std::uint32_t(i));
            fell.push_back(RemovedVoxel{entry.x, entry.y, entry.z, m});
            if (!(entry.strength > 0.2f) || queue.size() > 899) continue;
            for (const glm::ivec3& side : kSides) {
                const glm::ivec3 q = glm::ivec3(entry.x, entry.y, entry.z) + side;
                if (q.y <= 0 || g.at(q.x, q.y, q.z) == 0) continue;
                if (!(entry.strength * 0.35f > unit_draw(rng))) continue;
                queue.push_back(CrumbleEntry{entity, q.x, q.y, q.z, t + 0.05f + 0.25f * unit_draw(rng), entry.strength * 0.65f});
            }
        }
        if (fell.empty()) continue;
        body.dirty = true;
        crumble_into_debris(ctx, entity, body, world, std::move(fell), glm::vec3(0.0f, -2.0f, 0.0f), rng);
    }
}

void blow_gas_tanks(eng::MessageWriter<common::Explosion> explosions, eng::MessageWriter<common::Notify> notices,
                    eng::Res<eng::Time> time, eng::Res<PendingBlasts> blasts, eng::Local<float> last_notice) {
    const std::vector<Blast> taken = blasts->take();
    const float t = time->elapsed_secs();
    for (std::size_t k = 0; k < taken.size() && k < kBlastsPerFrame; ++k) {
        explosions.write(common::Explosion{taken[k].at, taken[k].radius, 1.3f, false});
        if (t - *last_notice > kBlastNoticeSecs) {
            *last_notice = t;
            notices.write(common::Notify{"That was a gas tank. That WAS a gas tank.", kLongNotice});
        }
    }
}

void drop_signs(eng::Commands commands, eng::Query<eng::Entity, const SignOf&, const VoxelBody&> signs,
                eng::Query<eng::Ref<VoxelBody>> buildings, eng::Query<eng::Entity> entities) {
    signs.each([&](eng::Entity sign, const SignOf& of, const VoxelBody& body) {
        if (!body.anchored) return;
        bool loose = false;
        if (auto building = buildings.get(of.building)) {
            const eng::Ref<VoxelBody>& b = *building;
            if (!b.is_changed()) return;
            std::uint64_t standing = 0;
            for (std::uint64_t i : of.support)
                if (i < b->grid.cells.size() && b->grid.cells[std::size_t(i)] != 0) ++standing;
            loose = of.support_total != 0 && 0.35 * double(of.support_total) > double(standing);
        } else {
            loose = !entities.contains(of.building);
        }
        if (!loose) return;
        const float n = float(body.grid.solid_count());
        commands.entity(sign)
            .remove<SignOf>()
            .insert(eng::RigidBody::Dynamic, eng::Mass{std::max(20.0f * n, 30.0f)},
                    eng::CollisionLayers{8, 0xFFFFFFFFu}, common::Lifetime{240.0f, 2.0f, glm::vec3(1.0f), false});
    });
}

void free_dynamic_bodies(eng::Query<eng::Mut<VoxelBody>, const eng::RigidBody&, eng::Changed<eng::RigidBody>> bodies) {
    bodies.each([](eng::Mut<VoxelBody> body, const eng::RigidBody& kind) {
        if (kind == eng::RigidBody::Dynamic && body->anchored) body.write().anchored = false;
    });
}

void remesh_bodies(eng::Commands commands, eng::Query<eng::Entity, eng::Mut<VoxelBody>> bodies,
                   eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Res<VoxelMaterials> materials) {
    std::size_t done = 0;
    bodies.each([&](eng::Entity e, eng::Mut<VoxelBody> body) {
        if (done >= kRemeshPerFrame || !body->dirty) return;
        refresh_body_meshes(commands, *meshes, *materials, e, body.write());
        ++done;
    });
}

void light_windows(std::optional<eng::Res<sky::TimeOfDay>> clock, eng::Res<VoxelMaterials> materials,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> store, eng::Local<float> last) {
    if (!clock) return;
    const float f = night_factor((*clock)->time);
    if (std::abs(f - *last) < 0.02f) return;
    eng::StandardMaterial* glass = store->get_mut(materials->night_glass);
    if (!glass) return;
    *last = f;
    glass->emissive = glm::vec4(glm::vec3(2.2f, 1.6f, 0.7f) * f, 1.0f);
}

}  // namespace

float night_factor(float a) {
    constexpr float pi = 3.14159265358979f;
    float theta = 0.0f;
    if (a >= 0.2f && a < 0.8f) theta = (a - 0.2f) / 0.6f * pi;
    else if (a >= 0.8f) theta = (a - 0.8f) / 0.4f * pi + pi;
    else theta = (a + 0.2f) / 0.4f * pi + pi;
    const float sn = std::sin(theta), cs = std::cos(theta);
    const float h = sn / std::sqrt(sn * sn + (0.9f * cs) * (0.9f * cs) + 0.1764f);
    const float f = std::clamp((h - 0.05f) * -4.0f, 0.0f, 1.0f);
    return f * f * (3.0f - 2.0f * f);
}

void VoxelPlugin::build(eng::App& app) const {
    app.init_resource<DebrisQueue>();
    app.init_resource<StructureEdits>();
    app.init_resource<Crumble>();
    app.init_resource<PendingBlasts>();
    app.add_systems(eng::Startup, eng::systems<load_voxel_assets>());
    app.init_resource<props::OreDeposits>();
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<build_towns>());
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_ore_deposits>().after(props::PlantSet));
    app.add_systems(eng::FixedUpdate, eng::systems<carve_on_hit, chip_on_impact>()
                                          .chain()
                                          .after(vehicles::VehicleSet::Impacts)
                                          .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<break_blocks, drop_signs, free_dynamic_bodies, remesh_bodies, light_windows,
                                              crumble_cells, blow_gas_tanks, drain_debris_queue>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace voxel
