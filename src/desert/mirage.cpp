// The mirage: on clear desert afternoons a shimmering sheet of "water" lies on the road 140 m
// ahead of a car along a straight stretch, never reached. One sighting in ten is a real puddle
// that stays put and splashes.
#include <array>
#include <cmath>

#include "desert/shared.h"
#include "desert/systems.h"
#include "engine/log.h"
#include "worldgen/queries.h"

namespace desert {
namespace {

constexpr float kAhead = 140.0f;
constexpr float kFade = 1.5f;          // s for a full fade either way
constexpr float kPuddleKept = 420.0f;  // m: an unsplashed puddle dries once the car is farther
constexpr float kSplashReach = 7.0f;

eng::Mesh sheet_mesh() {
    constexpr std::array<float, 5> xs{-1.0f, -0.55f, 0.0f, 0.55f, 1.0f};
    constexpr std::array<float, 5> zs{-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec4> colours;
    std::vector<std::uint32_t> indices;
    for (const float z : zs)
        for (const float x : xs) {
            positions.push_back({x, 0.0f, z});
            normals.push_back(kUp);
            colours.push_back({1.0f, 1.0f, 1.0f, std::sqrt(std::max(1.0f - x * x, 0.0f) * std::max(1.0f - z * z, 0.0f))});
        }
    for (std::uint32_t j = 0; j < 4; ++j)
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint32_t w = 5 * j + k;
            indices.insert(indices.end(), {w, w + 5, w + 6, w, w + 6, w + 1});
        }
    return meshgen::into_mesh(positions, normals, colours, indices);
}

eng::StandardMaterial sheet_material() {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(glm::vec4{0.75f, 0.86f, 0.97f, 0.0f});
    m.unlit = true;
    m.alpha_mode = eng::AlphaMode::Blend;
    m.double_sided = true;
    m.fog_enabled = true;
    m.emissive = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

struct Sight {
    float half_width = 0.0f;
    glm::vec3 ahead{0.0f};      // M, the road point 140 m ahead
    glm::vec3 direction{0.0f};  // E, the road's direction there
};

std::optional<Sight> look_ahead(const worldgen::IslandLayout& world, const MirageState& m, const Driver& driver,
                                float hour, const sky::SkyTint& tint, const sky::Weather& weather) {
    const glm::vec3 x = driver.at;
    if (!in_band(x.x)) return std::nullopt;
    if (!(hour >= 10.5f && hour < 17.0f)) return std::nullopt;
    if (!(tint.sandstorm < 0.05f && weather.rain < 0.05f)) return std::nullopt;
    if (!(driver.speed > 8.0f)) return std::nullopt;
    const std::optional<RoadHit> hit = mirage_road_under(world, *m.roads, x, &m.boxes);
    if (!hit) return std::nullopt;
    const worldgen::Road& road = world.roads[hit->road];
    const worldgen::RoadPoint here = worldgen::road_point_at(road, hit->along);
    const float sign = glm::dot(driver.velocity, here.direction) >= 0.0f ? 1.0f : -1.0f;
    const float u = hit->along + kAhead * sign;
    if (!(u > 20.0f && u < worldgen::total_length(road) - 20.0f)) return std::nullopt;
    const worldgen::RoadPoint ahead = worldgen::road_point_at(road, u);
    glm::vec3 toward{ahead.point.x - x.x, 0.0f, ahead.point.z - x.z};
    const float len = glm::length(toward);
    toward = std::isfinite(1.0f / len) && len > 0.0f ? toward / len : glm::vec3{0.0f};
    const float lined_up = glm::dot(toward, sign * glm::vec3{here.direction.x, 0.0f, here.direction.z});
    if (!(lined_up > (m.strength > 0.0f ? 0.8f : 0.9f))) return std::nullopt;
    if (!(std::abs(ahead.point.y - x.y) < 10.0f)) return std::nullopt;
    return Sight{road.half_width, ahead.point, ahead.direction};
}

float horizontal_distance(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

std::optional<RoadHit> mirage_road_under(const worldgen::IslandLayout& layout, std::span<const std::uint64_t> roads,
                                         glm::vec3 point, const RoadBoxes* boxes) {
    return nearest_listed_road(roads, layout.roads, point, std::nullopt, boxes);
}

std::vector<std::uint64_t> mirage_roads(const worldgen::IslandLayout& layout) {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& road = layout.roads[i];
        if (road.has_pavement) continue;
        if (std::any_of(road.points.begin(), road.points.end(), [](const glm::vec3& p) { return in_band(p.x); }))
            out.push_back(i);
    }
    return out;
}

void run_mirage(eng::Commands commands, eng::Res<eng::Time> clock, eng::Res<sky::TimeOfDay> day,
                eng::Res<sky::SkyTint> tint, eng::Res<sky::Weather> weather,
                std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                eng::Query<eng::Transform&, eng::Visibility&, eng::With<Mirage>> sheet,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::SpawnFx> effects,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<economy::Earn> earnings, eng::Local<MirageState> state) {
    if (!layout) return;
    const worldgen::IslandLayout& world = **layout;
    MirageState& m = *state;
    const float dt = clock->delta_secs();
    const float t = clock->elapsed_secs();

    if (!m.material) {
        m.material = materials->add(sheet_material());
        m.entity = commands
                       .spawn(eng::Name{"Mirage"}, Mirage{}, eng::Mesh3d{meshes->add(sheet_mesh())},
                              eng::MeshMaterial3d<eng::StandardMaterial>{*m.material},
                              eng::Transform::from_xyz(0.0f, -500.0f, 0.0f), eng::Visibility{eng::Visibility::Hidden},
                              eng::NotShadowCaster{})
                       .id();
    }
    if (!m.roads) {
        m.roads = mirage_roads(world);
        m.boxes = road_boxes(world.roads);
    }

    const std::optional<Driver> driver = driver_of(*player, vehicles);
    const std::optional<Sight> sight =
        driver ? look_ahead(world, m, *driver, day->time * 24.0f, *tint, *weather) : std::nullopt;

    if (!m.real) {
        m.strength = ease_toward(m.strength, sight ? 1.0f : 0.0f, dt / kFade);
        if (m.strength <= 0.0f) m.shown = false;
        if (sight && m.strength > 0.5f && !m.shown) {
            m.shown = true;
            ++m.count;
            if (!(stats.read().desert & kMirageExplained)) {
                stats->desert |= kMirageExplained;
                notices.write({"There's water on the road ahead. There isn't: it's a mirage (the hot air over the road "
                               "bends the sky down onto it). Probably.",
                               2});
            }
            SplitMix64 draw{(m.count * 7919u) ^ world.seed ^ 0x9E3779B97F7B587Bull ^
                            eng::saturating_cast<std::uint64_t>(t)};
            if (draw.next_unit() < 0.1f) {
                m.real = true;
                m.real_pos = sight->ahead;
                m.life = 1.0f;
            }
            eng::log_info("[mirage] one on the road ahead at {} ({})", whole_triple(sight->ahead),
                          m.real ? "real" : "not really there");
        }
    } else {
        if (driver) {
            if (!m.splashed && horizontal_distance(driver->at, m.real_pos) < kSplashReach) {
                m.splashed = true;
                const glm::vec3 x = driver->at;
                const glm::vec3 v = driver->velocity;
                eng::log_info("[mirage] splash at {}", whole_triple(x));
                effects.write({x, {0.4f * v.x, 0.4f * v.y + 2.0f, 0.4f * v.z}, 60, 1.4f, common::FxKind::Splash});
                sounds.write({x, 1.4f, 1.0f, common::Sfx::Splash});
                notices.write({"THE MIRAGE WAS REAL", 0});
                notices.write({"A puddle. In the desert. On the road. Nobody knows where it came from and by tomorrow "
                               "nobody will believe you.",
                               2});
                earnings.write(economy::Earn{"IT WAS REAL", std::nullopt, 25, true});
                stats->desert |= kMirageSplashed;
            }
            if (glm::distance(driver->at, m.real_pos) > kPuddleKept || m.splashed)
                m.life -= dt / (m.splashed ? 12.0f : 3.0f);
        } else {
            m.life -= dt / (m.splashed ? 12.0f : 3.0f);
        }
        if (m.life <= 0.0f) {
            m.real = m.shown = m.splashed = false;
            m.strength = 0.0f;
        }
    }

    if (!m.entity) return;
    const auto found = sheet.get(*m.entity);
    if (!found) return;
    auto& [transform, visibility] = *found;
    glm::vec4 colour;
    bool visible = false;
    if (m.real) {
        transform.translation = m.real_pos + glm::vec3{0.0f, 0.09f, 0.0f};
        const glm::vec3 along = transform.rotation * glm::vec3{0.0f, 0.0f, 1.0f};
        glm::vec3 level{along.x, 0.0f, along.z};
        const float len = glm::length(level);
        level = std::isfinite(1.0f / len) && len > 0.0f ? level / len : glm::vec3{0.0f, 0.0f, 1.0f};
        transform.rotation = arc_from_z(level);
        transform.scale.z = 9.0f;
        colour = eng::srgb_to_linear(glm::vec4{0.36f, 0.55f, 0.72f, 0.8f * std::clamp(m.life, 0.0f, 1.0f)});
        visible = true;
    } else {
        if (sight) {
            glm::vec3 h{sight->direction.x, 0.0f, sight->direction.z};
            const float len = glm::length(h);
            h = std::isfinite(1.0f / len) && len > 0.0f ? h / len : glm::vec3{0.0f, 0.0f, 1.0f};
            const glm::vec3 toward = sight->ahead - driver->at;
            if (h.x * toward.x + h.z * toward.z < 0.0f) h = -h;
            transform.translation = sight->ahead + glm::vec3{0.0f, 0.25f, 0.0f};
            transform.rotation = arc_from_z(h) * glm::angleAxis(-0.04f, glm::vec3{1.0f, 0.0f, 0.0f});
            transform.scale = {1.1f * sight->half_width, 1.0f, 30.0f};
        }
        const float shimmer = 0.82f + 0.12f * std::sin(7.0f * t) + 0.06f * std::sin(12.7f * t);
        colour = eng::srgb_to_linear(glm::vec4{0.8f, 0.9f, 1.0f, shimmer * 0.7f * m.strength});
        visible = m.strength > 0.0f;
    }
    // Written only when it changes, so that a sheet out of sight costs the renderer nothing.
    const eng::StandardMaterial* current = materials.read().get(*m.material);
    if (current && current->base_color != colour)
        if (eng::StandardMaterial* material = materials->get_mut(*m.material)) material->base_color = colour;
    const eng::Visibility::Mode mode = visible ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    if (visibility.mode != mode) visibility.mode = mode;
}

}  // namespace desert
