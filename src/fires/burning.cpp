// Trees catching fire, burning, spreading it and going out or burning down.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/numeric.h"
#include "fires/systems.h"
#include "noise/noise.h"

namespace fires {
namespace {

constexpr std::array<float, 10> kIgnition{1.0f, 0.9f, 0.9f, 0.6f, 1.0f, 0.9f, 0.9f, 0.5f, 1.0f, 0.4f};
constexpr std::array<float, 10> kSpread{1.15f, 0.9f, 0.9f, 0.6f, 1.4f, 0.9f, 0.9f, 0.5f, 1.2f, 0.4f};
constexpr float kAskedRadius = 7.0f;
constexpr float kMeteorRadius = 26.0f;
constexpr float kHardHit = 15.0f;
constexpr float kSpreadReach = 11.0f;
constexpr float kPutOutEarly = 8.0f;  // s of fuel left: the tree is unharmed

SplitMix64 clock_stream(double elapsed, double scale, std::uint64_t salt) {
    return SplitMix64{eng::saturating_cast<std::uint64_t>(elapsed * scale) ^ salt};
}

struct Sphere {
    glm::vec3 centre;
    float radius;
    float chance;
};

wind::WindMaterial fire_material(glm::vec4 base, glm::vec3 emissive, float reflectance, glm::vec4 sway) {
    wind::WindMaterial m;
    m.base.base_color = eng::srgb_to_linear(base);
    m.base.emissive = glm::vec4(emissive, 1.0f);
    m.base.perceptual_roughness = 1.0f;
    m.base.reflectance = reflectance;
    m.extension.params = sway;
    return m;
}

void ignite(eng::Commands& commands, eng::Entity tree, float size, const std::optional<FireMaterials>& materials,
            SplitMix64& rng) {
    const float u1 = rng.next_unit();
    const float u2 = rng.next_unit();
    eng::EntityCommands e = commands.entity(tree);
    e.insert(Burning{0.3f, fuel_for(size, u1), 1.5f + 1.5f * u2, 0.0f, 99.0f});
    if (materials) e.insert(eng::MeshMaterial3d<wind::WindMaterial>{materials->burning_material});
}

}  // namespace

Cell cell_of(float x, float z) {
    return {eng::saturating_cast<std::int32_t>(std::floor(x / kCellSize)),
            eng::saturating_cast<std::int32_t>(std::floor(z / kCellSize))};
}

void trees_near(const TreeGrid& grid, float x, float z, float radius, std::vector<eng::Entity>& out) {
    const std::int64_t n = eng::saturating_cast<std::int32_t>(std::ceil(radius / kCellSize));
    const Cell c = cell_of(x, z);
    for (std::int64_t dz = -n; dz <= n; ++dz) {
        for (std::int64_t dx = -n; dx <= n; ++dx) {
            const std::int64_t cx = c.first + dx, cz = c.second + dz;
            if (cx < INT32_MIN || cx > INT32_MAX || cz < INT32_MIN || cz > INT32_MAX) continue;
            const auto it = grid.find({static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz)});
            if (it != grid.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        }
    }
}

std::vector<eng::Entity> trees_near(const TreeGrid& grid, float x, float z, float radius) {
    std::vector<eng::Entity> out;
    trees_near(grid, x, z, radius, out);
    return out;
}

float ignition_flammability(std::uint8_t kind) { return kind < kIgnition.size() ? kIgnition[kind] : 1.0f; }
float spread_flammability(std::uint8_t kind) { return kind < kSpread.size() ? kSpread[kind] : 1.0f; }

float fuel_for(float size, float u) { return (20.0f + 12.0f * u) * std::clamp(size, 0.8f, 1.3f); }

bool jet_reaches(glm::vec3 origin, glm::vec3 dir, glm::vec3 tree) {
    const glm::vec3 p = tree + glm::vec3(0.0f, 3.0f, 0.0f);
    const float t = std::clamp(glm::dot(p - origin, dir), 0.0f, 30.0f);
    return t > 1.0f && glm::distance(origin + t * dir, p) < 6.0f;
}

void ignite_trees(eng::Res<eng::Time> time, eng::ResMut<Fires> fires, std::optional<eng::Res<sky::Weather>> weather,
                  eng::MessageReader<common::Explosion> explosions, eng::MessageReader<common::Hit> hits,
                  eng::MessageReader<common::GameEvent> events, UnburntTrees unburnt, AllTrees all,
                  NewTrees planted, eng::ResMut<eng::Assets<wind::WindMaterial>> materials,
                  std::optional<eng::Res<props::PropAssets>> props, eng::Commands commands,
                  eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::Notify> notices,
                  eng::Local<std::vector<eng::Entity>> scratch) {
    Fires& f = *fires;
    // Trees come after the first frame too (the towns' street trees, a few frames into play)
    // and some go: the grid follows the set of trees, not just their count, as one felled and
    // another planted in the same frame leave the count alone. Cells keep their room, so a
    // rebuild is cheap.
    if (const std::size_t trees = all.count(); trees != f.grid_trees || !planted.empty()) {
        for (auto& [cell, listed] : f.tree_grid) listed.clear();
        all.each([&](eng::Entity e, const eng::GlobalTransform& at) {
            const glm::vec3 p = at.translation();
            f.tree_grid[cell_of(p.x, p.z)].push_back(e);
        });
        f.grid_trees = trees;
    }
    if (!f.materials) {
        // The trees' own sway, so that a burning tree moves as it did.
        glm::vec4 sway{0.35f, 1.6f, 1.0f, 0.0f};
        if (props) {
            if (const wind::WindMaterial* tree = materials->get((*props)->tree_material)) sway = tree->extension.params;
        }
        f.materials = FireMaterials{
            materials->add(fire_material({0.62f, 0.34f, 0.24f, 1.0f}, {1.2f, 0.3f, 0.035f}, 0.5f, sway)),
            materials->add(fire_material({0.15f, 0.13f, 0.12f, 1.0f}, glm::vec3(0.0f), 0.05f, sway))};
    }
    f.wildfire_cooldown -= time->delta_secs();
    const float rain = weather ? (*weather)->rain : 0.0f;
    const float g = std::max(0.0f, 1.0f - 1.2f * rain);
    SplitMix64 rng = clock_stream(time->elapsed_secs_f64(), 5953.0, 0x9e3779b97f4a8d3bull);

    std::vector<Sphere> spheres;
    for (const glm::vec3& p : f.ignite_at) spheres.push_back({p, kAskedRadius, 1.0f});
    f.ignite_at.clear();
    for (const common::Explosion& x : explosions.read())
        spheres.push_back({x.at, std::max(8.0f, 1.3f * x.radius), 0.8f * g});
    for (const common::GameEvent& ev : events.read())
        if (const auto* meteor = std::get_if<common::event::MeteorLanded>(&ev))
            spheres.push_back({meteor->at, kMeteorRadius, 0.9f * g});

    std::uint64_t count = 0;
    std::optional<glm::vec3> first;
    const auto lit = [&](eng::Entity e, glm::vec3 at) {
        ++count;
        if (!first) first = at;
        f.lit.push_back(e);
    };
    for (const common::Hit& hit : hits.read()) {
        if (!(hit.strength > kHardHit)) continue;
        const auto tree = unburnt.get(hit.target);
        if (!tree) continue;
        const auto& [e, t, at] = *tree;
        if (rng.next_unit() < 0.25f * g) {
            ignite(commands, e, t.scale, f.materials, rng);
            lit(e, at.translation());
        }
    }
    for (const Sphere& s : spheres) {
        scratch->clear();
        trees_near(f.tree_grid, s.centre.x, s.centre.z, s.radius, *scratch);
        for (const eng::Entity e : *scratch) {
            const auto tree = unburnt.get(e);
            if (!tree) continue;
            const auto& [_, t, at] = *tree;
            const glm::vec3 p = at.translation();
            if (!(glm::distance(p, s.centre) < s.radius)) continue;
            if (rng.next_unit() < ignition_flammability(t.species) * s.chance) {
                ignite(commands, e, t.scale, f.materials, rng);
                lit(e, p);
            }
        }
    }
    if (count == 0) return;
    if (f.burning == 0) f.started_at = first;
    if (!f.lit_at) f.lit_at = first;
    if (f.wildfire_cooldown <= 0.0f) {
        f.wildfire_cooldown = 1.0f;
        earnings.write({"WILDFIRE (OOPS)", std::nullopt, 20 + 5 * static_cast<std::int64_t>(count), true});
    }
    if (!f.hint_shown) {
        f.hint_shown = true;
        notices.write({std::string(kHint), 2});
    }
}

void burn_trees(eng::Res<eng::Time> time, eng::ResMut<Fires> fires, std::optional<eng::Res<sky::Weather>> weather,
                BurningTrees burning, UnburntTrees unburnt, std::optional<eng::Res<props::PropAssets>> props,
                eng::ResMut<economy::Stats> stats, eng::Commands commands, eng::MessageWriter<common::SpawnFx> fx,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::GameEvent> events,
                eng::MessageWriter<economy::Earn> earnings, eng::Local<std::vector<eng::Entity>> spread,
                eng::Local<std::vector<eng::Entity>> scratch) {
    Fires& f = *fires;
    const float dt = time->delta_secs();
    const float r = weather ? (*weather)->rain : 0.0f;
    const float h = std::max(0.0f, 1.0f - 1.4f * r);
    SplitMix64 rng = clock_stream(time->elapsed_secs_f64(), 3181.0, 0x9e3779b97f4accb2ull);
    spread->clear();
    std::uint64_t counted = 0, kept = 0;
    const auto by_bits = [](eng::Entity a, eng::Entity b) { return a.bits() < b.bits(); };
    std::sort(f.lit.begin(), f.lit.end(), by_bits);

    burning.each([&](eng::Entity e, Burning& b, const eng::GlobalTransform& at, props::Tree& tree) {
        const glm::vec3 p = at.translation();
        const float s = tree.scale;
        b.fuel -= dt;
        b.since_water += dt;
        if (b.fuel > 6.0f) {
            b.intensity = std::min(1.0f, b.intensity + 0.22f * dt);
        } else {
            b.intensity = std::min(b.intensity, std::max(0.0f, b.fuel / 6.0f));
        }
        b.intensity -= 0.12f * r * r * dt;

        if (b.intensity <= 0.02f || b.fuel <= 0.0f) {
            eng::EntityCommands out = commands.entity(e);
            out.remove<Burning>();
            if (b.fuel >= kPutOutEarly) {
                if (props) out.insert(eng::MeshMaterial3d<wind::WindMaterial>{(*props)->tree_material});
            } else {
                out.insert(Charred{});
                if (f.materials) out.insert(eng::MeshMaterial3d<wind::WindMaterial>{f.materials->charred_material});
                if (!tree.fallen && rng.next_unit() < 0.45f) {
                    const float u1 = rng.next_unit(), u2 = rng.next_unit();
                    props::launch_prop(commands, e, tree, at, {2.0f * u1 - 1.0f, 0.0f, 2.0f * u2 - 1.0f}, 3.0f);
                    sounds.write({p, 1.0f, 0.8f, common::Sfx::Crackle});
                }
            }
            fx.write({p + glm::vec3(0.0f, 4.0f * s, 0.0f), glm::vec3(0.0f), 6, 1.5f, common::FxKind::Smoke});
            if (b.intensity <= 0.02f && b.since_water < 1.0f) {
                earnings.write({"FIRE PUT OUT", p, 15, false});
                stats->firesout += 1;
                events.write(common::event::FireOut{p});
            }
            return;
        }

        ++counted;
        if (!std::binary_search(f.lit.begin(), f.lit.end(), e, by_bits)) ++kept;
        b.fx_timer -= dt;
        if (b.fx_timer <= 0.0f) {
            b.fx_timer = 0.09f / std::max(b.intensity, 0.25f);
            const float u1 = rng.next_unit(), u2 = rng.next_unit(), u3 = rng.next_unit();
            fx.write({p + s * glm::vec3(2.4f * u1 - 1.2f, 4.5f * u2 + 1.5f, 2.4f * u3 - 1.2f), glm::vec3(0.0f),
                      static_cast<std::uint32_t>(std::floor(3.0f * b.intensity)) + 2, 0.9f * b.intensity + 0.8f,
                      common::FxKind::Fire});
            if (rng.next_unit() < 0.25f)
                fx.write({p + glm::vec3(0.0f, 7.5f * s, 0.0f), {1.0f, 1.5f, 0.4f}, 1, 0.7f * b.intensity + 0.6f,
                          common::FxKind::BlackSmoke});
            if (rng.next_unit() < 0.05f * b.intensity)
                sounds.write({p, 0.25f, 1.6f + 0.6f * rng.next_unit(), common::Sfx::Crackle});
        }
        b.spread_timer -= dt;
        if (b.spread_timer <= 0.0f && b.intensity > 0.45f) {
            b.spread_timer = 1.2f + 1.2f * rng.next_unit();
            scratch->clear();
            trees_near(f.tree_grid, p.x, p.z, kSpreadReach, *scratch);
            for (const eng::Entity n : *scratch) {
                const auto other = unburnt.get(n);
                if (!other) continue;
                const auto& [_, t, there] = *other;
                const float d = glm::distance(there.translation(), p);
                if (!(d < kSpreadReach)) continue;
                if (rng.next_unit() < (1.2f - d / kSpreadReach) * b.intensity * 0.24f * h * spread_flammability(t.species))
                    spread->push_back(n);
            }
        }
    });

    std::sort(spread->begin(), spread->end(), by_bits);
    spread->erase(std::unique(spread->begin(), spread->end()), spread->end());
    for (const eng::Entity n : *spread) {
        const auto other = unburnt.get(n);
        if (!other) continue;
        ignite(commands, n, std::get<1>(*other).scale, f.materials, rng);
    }

    f.burning = counted;
    f.burn_time = counted == 0 ? 0.0f : f.burn_time + dt;
    // With nothing from before burning on, the fire is the one lit since the last count (or
    // none): a tree lit as the last of another fire goes out starts a fire of its own there.
    if (kept == 0 || !f.fire_point) f.fire_point = f.lit_at;
    f.lit.clear();
    f.lit_at.reset();
    if (f.started_at) {
        events.write(common::event::ForestFire{*f.started_at});
        f.started_at.reset();
    }
    stats->firerecord = std::max<std::uint32_t>(stats->firerecord, static_cast<std::uint32_t>(std::min<std::uint64_t>(counted, UINT32_MAX)));
}

void douse_with_water_jet(eng::Res<eng::Time> time, std::optional<eng::Res<vehicle_toys::WaterJet>> jet,
                          eng::Query<Burning&, const eng::GlobalTransform&> burning) {
    if (!jet || !(*jet)->active) return;
    const glm::vec3 o = (*jet)->origin, u = (*jet)->direction;
    const float dt = time->delta_secs();
    burning.each([&](Burning& b, const eng::GlobalTransform& at) {
        if (!jet_reaches(o, u, at.translation())) return;
        b.intensity -= 1.4f * dt;
        b.since_water = 0.0f;
    });
}

}  // namespace fires
