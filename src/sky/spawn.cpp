// Building the sky once when play starts.
#include "sky/spawn.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <utility>

#include "noise/noise.h"
#include "sky/reflection.h"

namespace sky {
namespace {

constexpr float kDomeRadius = 6000.0f;
constexpr std::uint32_t kDomeRings = 32;
constexpr std::uint32_t kDomeSegments = 48;
constexpr float kStarDistance = 5600.0f;
constexpr float kSunRadius = 160.0f;
constexpr float kMoonRadius = 110.0f;
constexpr float kEnvironmentIntensity = 1300.0f;  // cd/m²

// The stars and clouds of a world draw from their own stream of its seed.
constexpr std::uint64_t kSkySalt = 0x9E3779B97F4A2B52ull;
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// Uniform in [-1, 1).
float signed_unit(SplitMix64& rng) { return 2.0f * rng.next_unit() - 1.0f; }

// A direction uniform over the sphere, by rejection, then lifted so that every star stands
// at least about 3° above the horizon.
glm::vec3 star_direction(SplitMix64& rng) {
    glm::vec3 p;
    float r2 = 0.0f;
    do {
        p.x = signed_unit(rng);
        p.y = signed_unit(rng);
        p.z = signed_unit(rng);
        r2 = glm::dot(p, p);
    } while (!(r2 > 0.0001f && r2 <= 1.0f));
    glm::vec3 d = p / std::sqrt(r2);
    d.y = 0.05f + 0.95f * std::abs(d.y);
    return glm::normalize(d);
}

void add_star(meshgen::MeshBuilder& stars, SplitMix64& rng) {
    const glm::vec3 dir = star_direction(rng);
    const glm::vec3 centre = dir * kStarDistance;
    const float half = 4.0f + 7.0f * rng.next_unit();
    const glm::vec3 first = glm::normalize(glm::cross(dir, glm::vec3(0.0f, 1.0f, 0.0f))) * half;
    const glm::vec3 second = glm::normalize(glm::cross(dir, first)) * half;
    const float c = 0.5f + 0.5f * rng.next_unit();
    meshgen::add_quad(stars, centre - first - second, centre + first - second, centre + first + second,
                      centre - first + second, glm::vec4(c, c, 1.05f * c, 1.0f));
}

// Somewhere in the 6400 m square round the origin, at a height in [low, low + span].
glm::vec3 draw_start(SplitMix64& rng, float low, float span) {
    const float x = 6400.0f * rng.next_unit() - 3200.0f;
    const float y = low + span * rng.next_unit();
    const float z = 6400.0f * rng.next_unit() - 3200.0f;
    return {x, y, z};
}

// Mostly along +x at [low, low + span] m/s, a little across.
glm::vec3 draw_wind(SplitMix64& rng, float low, float span) {
    const float x = low + span * rng.next_unit();
    const float z = 2.0f * rng.next_unit() - 1.0f;
    return {x, 0.0f, z};
}

CloudPlacement plan_cumulus(SplitMix64& rng) {
    CloudPlacement c;
    c.position = draw_start(rng, 330.0f, 230.0f);
    const float size = 0.8f + 1.2f * rng.next_unit();
    c.velocity = draw_wind(rng, 2.0f, 3.0f);
    c.mesh = static_cast<std::uint32_t>(rng.next_u64() % cloud_shape_count);
    c.yaw = glm::two_pi<float>() * rng.next_unit();
    const float height = 0.7f + 0.4f * rng.next_unit();
    c.scale = glm::vec3(size, size * height, size);
    return c;
}

// Wisps are broad, thin and high, and lean only a little off the wind.
CloudPlacement plan_wisp(SplitMix64& rng) {
    CloudPlacement c;
    c.position = draw_start(rng, 640.0f, 260.0f);
    const float size = 170.0f + 170.0f * rng.next_unit();
    c.velocity = draw_wind(rng, 3.0f, 3.0f);
    c.mesh = static_cast<std::uint32_t>(rng.next_u64() % wisp_mesh_count);
    c.yaw = 0.7f * rng.next_unit() - 0.35f;
    const float thickness = 6.0f + 4.0f * rng.next_unit();
    const float depth = 0.3f + 0.25f * rng.next_unit();
    c.scale = glm::vec3(size, thickness, size * depth);
    return c;
}

eng::Transform placed(const CloudPlacement& c) {
    eng::Transform t = eng::Transform::from_xyz(c.position.x, c.position.y, c.position.z);
    t.rotation = glm::angleAxis(c.yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    t.scale = c.scale;
    return t;
}

// Every sky material is unlit and painted by its vertex colours.
eng::StandardMaterial sky_material(glm::vec4 colour, eng::AlphaMode alpha, bool double_sided, bool fogged) {
    eng::StandardMaterial m;
    m.base_color = colour;
    m.alpha_mode = alpha;
    m.unlit = true;
    m.double_sided = double_sided;
    m.fog_enabled = fogged;
    return m;
}

eng::Image blank_reflection() {
    eng::Image image;
    image.width = reflection_side;
    image.height = reflection_side;
    image.format = eng::ImageFormat::Rgba8UnormSrgb;
    image.cube = true;
    image.data.assign(reflection_bytes, 0);
    return image;
}

eng::DirectionalLight sunlight(const SkyColours& colours) {
    eng::DirectionalLight light;
    light.color = colours.sun_colour;
    light.illuminance = colours.illuminance;
    light.shadows = true;
    light.shadow_depth_bias = 0.06f;
    light.shadow_normal_bias = 2.4f;
    return light;
}

eng::CascadeShadowConfig sun_cascades() {
    eng::CascadeShadowConfig c;
    c.num_cascades = 4;
    c.minimum_distance = 0.3f;
    c.maximum_distance = 420.0f;
    c.first_cascade_far_bound = 24.0f;
    c.overlap_proportion = 0.25f;
    return c;
}

}  // namespace

SkyPlan plan_sky(std::uint64_t world_seed) {
    SplitMix64 rng{world_seed ^ kSkySalt};
    SkyPlan plan;
    for (std::size_t i = 0; i < star_count; ++i) add_star(plan.stars, rng);
    plan.cumulus.reserve(cumulus_count);
    for (std::size_t i = 0; i < cumulus_count; ++i) plan.cumulus.push_back(plan_cumulus(rng));
    plan.wisps.reserve(wisp_count);
    for (std::size_t i = 0; i < wisp_count; ++i) plan.wisps.push_back(plan_wisp(rng));
    return plan;
}

std::vector<eng::Mesh> build_cloud_shapes(std::uint64_t world_seed) {
    const glm::vec4 top{1.0f};
    const glm::vec4 bottom = eng::srgb_to_linear(glm::vec4(0.7f, 0.74f, 0.82f, 1.0f));
    std::vector<eng::Mesh> shapes;
    shapes.reserve(cloud_shape_count);
    for (std::uint32_t shape = 0; shape < cloud_shape_count; ++shape) {
        SplitMix64 rng{(std::uint64_t{shape} + 49421u) ^ world_seed ^ kGolden};
        const std::uint64_t puffs = rng.next_u64() % 5 + 5;
        meshgen::MeshBuilder mesh;
        for (std::uint64_t p = 0; p < puffs; ++p) {
            glm::vec3 centre;
            centre.x = 76.0f * rng.next_unit() - 38.0f;
            centre.y = 11.0f * rng.next_unit() - 3.0f;
            centre.z = 40.0f * rng.next_unit() - 20.0f;
            const float r = 14.0f + 12.0f * rng.next_unit();
            meshgen::add_ellipsoid(mesh, centre, glm::vec3(1.3f * r, 0.7f * r, r), 8, 12, top, bottom, 0.18f,
                                   shape * 17 + 3);
        }
        shapes.push_back(meshgen::finish_mesh(mesh));
    }
    return shapes;
}

std::array<eng::Mesh, wisp_mesh_count> build_wisp_meshes() {
    std::array<eng::Mesh, wisp_mesh_count> wisps;
    for (std::uint32_t i = 0; i < wisp_mesh_count; ++i) {
        meshgen::MeshBuilder mesh;
        meshgen::add_ellipsoid(mesh, glm::vec3(0.0f), glm::vec3(1.0f), 6, 12, glm::vec4(1.0f), glm::vec4(1.0f), 0.3f,
                               49568 + 13 * i);
        for (std::size_t v = 0; v < mesh.positions.size(); ++v)
            mesh.colours[v].a = smoothstep((std::abs(mesh.positions[v].y) - 0.1f) / 0.85f);
        wisps[i] = meshgen::finish_mesh(mesh);
    }
    return wisps;
}

void paint_dome(std::vector<glm::vec4>& colours, const std::vector<glm::vec3>& positions, glm::vec3 sun_dir,
                const SkyPalette& palette) {
    colours.resize(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        colours[i] = sky_colour_toward(glm::normalize(positions[i]), sun_dir, palette);
}

eng::Mesh build_dome(glm::vec3 sun_dir, const SkyPalette& palette) {
    meshgen::MeshBuilder mesh;
    meshgen::add_ellipsoid(mesh, glm::vec3(0.0f), glm::vec3(kDomeRadius), kDomeRings, kDomeSegments,
                           glm::vec4(1.0f), glm::vec4(1.0f), 0.0f, 0);
    paint_dome(mesh.colours, mesh.positions, sun_dir, palette);
    return meshgen::finish_mesh(mesh);
}

void spawn_sky(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
               eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::ResMut<eng::Assets<eng::Image>> images,
               eng::Query<eng::Entity, eng::With<common::MainCamera>> cameras, eng::Res<TimeOfDay> clock,
               eng::Res<SkyTint> tint, eng::Res<worldgen::IslandLayout> layout) {
    glm::vec3 sun = sun_direction(clock->time);
    glm::vec3 light_dir = sun;
    const SkyColours colours = compute_sky_colours(light_dir, *tint, 0.0f);

    eng::Image reflection = blank_reflection();
    paint_reflection(reflection.data, sun, colours);
    eng::Handle<eng::Image> cube = images->add(std::move(reflection));
    cameras.each([&](eng::Entity camera) {
        commands.entity(camera).insert(eng::GeneratedEnvironmentMapLight{cube, kEnvironmentIntensity});
    });
    commands.insert_resource(SkyReflection{cube, 0.0f});

    eng::Handle<eng::Mesh> dome = meshes->add(build_dome(sun, colours.palette()));
    commands.spawn(eng::Name{"SkyDome"}, SkyDome{dome, 0.0f}, eng::Mesh3d{dome},
                   eng::MeshMaterial3d<eng::StandardMaterial>{
                       materials->add(sky_material(glm::vec4(1.0f), eng::AlphaMode::Opaque, true, false))},
                   eng::Transform{}, eng::Visibility{}, eng::NotShadowCaster{});

    eng::Handle<eng::Mesh> disk = meshes->add(eng::Mesh::icosphere(1.0f, 3));
    commands.spawn(SunDisk{}, eng::Mesh3d{disk},
                   eng::MeshMaterial3d<eng::StandardMaterial>{
                       materials->add(sky_material(glm::vec4(12.0f, 10.0f, 7.0f, 1.0f), eng::AlphaMode::Opaque,
                                                   false, false))},
                   eng::Transform{}.with_scale(glm::vec3(kSunRadius)), eng::Visibility{}, eng::NotShadowCaster{});
    commands.spawn(MoonDisk{}, eng::Mesh3d{disk},
                   eng::MeshMaterial3d<eng::StandardMaterial>{
                       materials->add(sky_material(glm::vec4(1.6f, 1.7f, 2.0f, 1.0f), eng::AlphaMode::Opaque,
                                                   false, false))},
                   eng::Transform{}.with_scale(glm::vec3(kMoonRadius)), eng::Visibility{}, eng::NotShadowCaster{});

    SkyPlan plan = plan_sky(layout->seed);
    commands.spawn(Stars{}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(plan.stars))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(
                       sky_material(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), eng::AlphaMode::Add, true, false))},
                   eng::Transform{}, eng::Visibility{}, eng::NotShadowCaster{});

    commands.spawn(eng::Name{"Sun"}, SunLight{}, sunlight(colours), sun_cascades(),
                   eng::Transform{}.with_rotation(look_rotation(-light_dir)));

    eng::Handle<eng::StandardMaterial> cumulus =
        materials->add(sky_material(glm::vec4(1.0f), eng::AlphaMode::Opaque, false, true));
    commands.insert_resource(CloudMaterial{cumulus});
    std::vector<eng::Handle<eng::Mesh>> shapes;
    for (eng::Mesh& shape : build_cloud_shapes(layout->seed)) shapes.push_back(meshes->add(std::move(shape)));
    for (const CloudPlacement& c : plan.cumulus)
        commands.spawn(Cloud{c.velocity}, eng::Mesh3d{shapes[c.mesh]}, eng::MeshMaterial3d<eng::StandardMaterial>{cumulus},
                       placed(c), eng::Visibility{}, eng::NotShadowCaster{});

    eng::Handle<eng::StandardMaterial> wisp = materials->add(
        sky_material(eng::srgb_to_linear(glm::vec4(1.0f, 1.0f, 1.0f, 0.5f)), eng::AlphaMode::Blend, false, true));
    commands.insert_resource(WispMaterial{wisp});
    std::vector<eng::Handle<eng::Mesh>> wisp_meshes;
    for (eng::Mesh& mesh : build_wisp_meshes()) wisp_meshes.push_back(meshes->add(std::move(mesh)));
    for (const CloudPlacement& c : plan.wisps)
        commands.spawn(eng::Name{"Wisp of cloud"}, Cloud{c.velocity}, eng::Mesh3d{wisp_meshes[c.mesh]},
                       eng::MeshMaterial3d<eng::StandardMaterial>{wisp}, placed(c), eng::Visibility{},
                       eng::NotShadowCaster{});
}

}  // namespace sky
