#include "nightlights/nightlights.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "common/common.h"
#include "engine/numeric.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "props/props.h"
#include "sky/sky.h"
#include "vehicles/vehicle.h"

namespace nightlights {
namespace {

constexpr float kUpdateInterval = 0.25f;   // game seconds between visibility passes
constexpr float kPoolDarkness = 0.35f;     // pools show once it is darker than this
constexpr float kUprightY = 0.95f;         // a lamp leaning more than about 18° has no pool
constexpr float kHeadlightsOn = 10000.0f;  // the vehicles drive their spot lights above this when on
constexpr float kSingleLamp = 0.05f;       // spacings below this are one central lamp
constexpr std::uint32_t kSegments = 24;

glm::vec4 linear(glm::vec3 srgb) { return eng::srgb_to_linear(glm::vec4(srgb, 1.0f)); }
glm::vec4 pool_colour(float b) { return linear({b, 0.85f * b, 0.6f * b}); }
glm::vec4 beam_colour(float b) { return linear({b, 0.95f * b, 0.85f * b}); }

eng::StandardMaterial glow_material(glm::vec3 base) {
    eng::StandardMaterial m;
    m.base_color = glm::vec4(base, 1.0f);
    m.unlit = true;
    m.fog_enabled = false;
    m.alpha_mode = eng::AlphaMode::Add;
    return m;
}

// One cone of a headlight along −z from `x`: a narrow bright neck widening into a long fade.
void add_cone(meshgen::MeshBuilder& mesh, float x) {
    const glm::quat toward_ahead = glm::angleAxis(-glm::half_pi<float>(), glm::vec3(1, 0, 0));
    struct Stretch {
        float from, to, r0, r1, b0, b1;
    };
    for (const Stretch& s :
         {Stretch{0.0f, -6.0f, 0.12f, 1.1f, 1.0f, 0.4f}, Stretch{-6.0f, -18.0f, 1.1f, 2.8f, 0.4f, 0.0f}}) {
        const float half = 0.5f * (s.from - s.to);
        meshgen::add_cylinder(mesh, {x, 0.0f, 0.5f * (s.from + s.to)}, toward_ahead, s.r0, s.r1, half, 12,
                              beam_colour(s.b0), beam_colour(s.b1), false);
    }
}

const LightCache::Shared& shared_assets(LightCache& cache, eng::Assets<eng::Mesh>& meshes,
                                        eng::Assets<eng::StandardMaterial>& materials) {
    if (!cache.shared)
        cache.shared =
            LightCache::Shared{meshes.add(build_pool_mesh()), materials.add(glow_material({0.32f, 0.30f, 0.26f})),
                               materials.add(glow_material({0.10f, 0.095f, 0.085f}))};
    return *cache.shared;
}

// Each vehicle's headlight gets its beam once, sized by its lamps' spacing, and each street
// prop is looked at once: the lamps get their pools.
void attach_lights(eng::Commands commands, eng::Local<LightCache> cache, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                   eng::Query<eng::Entity, const vehicles::Headlight&, eng::Without<HasBeam>> headlights,
                   eng::Query<eng::Entity, const props::StreetProp&, eng::Without<HasPool>> props) {
    headlights.each([&](eng::Entity e, const vehicles::Headlight& headlight) {
        attach_beam(commands, *cache, *meshes, *materials, e, headlight.spacing);
    });
    props.each([&](eng::Entity e, const props::StreetProp& prop) {
        attach_pool(commands, *cache, *meshes, *materials, e, prop.kind);
    });
}

void update_night_lights(
    eng::Res<eng::Time> time, eng::Res<sky::TimeOfDay> clock, eng::Res<sky::Weather> weather, eng::Local<float> timer,
    eng::Query<eng::Mut<eng::Visibility>, const eng::ChildOf&, eng::With<Pool>, eng::Without<Beam>> pools,
    eng::Query<eng::Mut<eng::Visibility>, const eng::ChildOf&, eng::With<Beam>, eng::Without<Pool>> beams,
    eng::Query<const eng::GlobalTransform&> parents, eng::Query<const eng::SpotLight&> lights) {
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return;
    *timer = kUpdateInterval;

    const auto show = [](eng::Mut<eng::Visibility>& vis, bool shown) {
        const eng::Visibility::Mode mode = shown ? eng::Visibility::Inherited : eng::Visibility::Hidden;
        if (vis->mode != mode) vis.write().mode = mode;
    };
    const bool dark = darkness(clock->time, weather->fog) > kPoolDarkness;
    pools.each([&](eng::Mut<eng::Visibility> vis, const eng::ChildOf& link) {
        const eng::GlobalTransform* lamp = parents.get(link.parent);
        const bool upright = lamp && glm::normalize(glm::vec3(lamp->m[1])).y > kUprightY;
        show(vis, upright && dark);
    });
    beams.each([&](eng::Mut<eng::Visibility> vis, const eng::ChildOf& link) {
        const eng::SpotLight* light = lights.get(link.parent);
        show(vis, light && light->intensity > kHeadlightsOn);
    });
}

}  // namespace

eng::Mesh build_pool_mesh() {
    struct Ring {
        float radius, brightness;
    };
    constexpr Ring kRings[] = {{2.2f, 0.55f}, {4.0f, 0.18f}, {5.6f, 0.0f}};
    constexpr std::uint32_t kRingSize = kSegments + 1;  // the seam vertex is repeated at 2π

    meshgen::MeshBuilder mesh;
    const auto add_vertex = [&](glm::vec3 p, float b) {
        mesh.positions.push_back(p);
        mesh.normals.push_back({0.0f, 1.0f, 0.0f});
        mesh.colours.push_back(pool_colour(b));
    };
    add_vertex({0.0f, 0.0f, 0.0f}, 1.0f);
    for (const Ring& ring : kRings)
        for (std::uint32_t k = 0; k < kRingSize; ++k) {
            const float a = glm::two_pi<float>() * static_cast<float>(k) / static_cast<float>(kSegments);
            add_vertex({ring.radius * std::cos(a), 0.0f, ring.radius * std::sin(a)}, ring.brightness);
        }

    const auto ring_vertex = [&](std::uint32_t ring, std::uint32_t k) { return 1 + ring * kRingSize + k; };
    for (std::uint32_t k = 0; k < kSegments; ++k)
        mesh.indices.insert(mesh.indices.end(), {0, ring_vertex(0, k + 1), ring_vertex(0, k)});
    for (std::uint32_t ring = 1; ring < std::size(kRings); ++ring)
        for (std::uint32_t k = 0; k < kSegments; ++k) {
            const std::uint32_t in = ring_vertex(ring - 1, k), in_next = ring_vertex(ring - 1, k + 1);
            const std::uint32_t out = ring_vertex(ring, k), out_next = ring_vertex(ring, k + 1);
            mesh.indices.insert(mesh.indices.end(), {in, in_next, out_next, in, out_next, out});
        }
    return meshgen::finish_mesh(mesh);
}

eng::Mesh build_beam_mesh(float spacing) {
    meshgen::MeshBuilder mesh;
    if (spacing < kSingleLamp) {
        add_cone(mesh, 0.0f);
    } else {
        add_cone(mesh, -0.5f * spacing);
        add_cone(mesh, 0.5f * spacing);
    }
    return meshgen::finish_mesh(mesh);
}

std::uint32_t beam_key(float spacing) { return eng::round_to<std::uint32_t>(10.0f * spacing); }

void attach_pool(eng::Commands& commands, LightCache& cache, eng::Assets<eng::Mesh>& meshes,
                 eng::Assets<eng::StandardMaterial>& materials, eng::Entity prop, std::uint8_t kind) {
    const LightCache::Shared& shared = shared_assets(cache, meshes, materials);
    commands.entity(prop).insert(HasPool{});
    if (kind != kStreetLamp) return;
    // Flat on the ground, a little above the foot so it does not fight the pavement.
    commands.spawn(
        Pool{}, eng::Mesh3d{shared.pool_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{shared.pool_material},
        eng::Transform::from_xyz(0.0f, 0.07f, -1.5f), eng::Visibility{}, eng::NotShadowCaster{}, eng::ChildOf{prop});
}

void attach_beam(eng::Commands& commands, LightCache& cache, eng::Assets<eng::Mesh>& meshes,
                 eng::Assets<eng::StandardMaterial>& materials, eng::Entity headlight, float spacing) {
    const LightCache::Shared& shared = shared_assets(cache, meshes, materials);
    const std::uint32_t key = beam_key(spacing);
    auto cached = std::find_if(cache.beams.begin(), cache.beams.end(), [&](const auto& b) { return b.first == key; });
    if (cached == cache.beams.end()) {
        cache.beams.emplace_back(key, meshes.add(build_beam_mesh(static_cast<float>(key) / 10.0f)));
        cached = std::prev(cache.beams.end());
    }
    commands.entity(headlight).insert(HasBeam{});
    commands.spawn(Beam{}, eng::Mesh3d{cached->second},
                   eng::MeshMaterial3d<eng::StandardMaterial>{shared.beam_material}, eng::Transform{},
                   eng::Visibility{}, eng::NotShadowCaster{}, eng::ChildOf{headlight});
}

float darkness(float time_of_day, float fog) {
    const float elevation = sky::sun_direction(time_of_day).y;
    return std::max(smoothstep((elevation - 0.1f) / -0.2f), fog);
}

void NightLightsPlugin::build(eng::App& app) const {
    app.add_systems(eng::Update, eng::systems<attach_lights, update_night_lights>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace nightlights
