// The spawner: every planned site built as bodies, glows, lights and turning parts.
#include "landmarks/spawn.h"

#include <cmath>

#include "landmarks/helpers.h"

namespace landmarks {
namespace {

constexpr float kSpawnTau = 6.2831855f;

eng::ColliderPart part(glm::vec3 at, eng::Collider shape, glm::quat turn = kNoTurn) {
    return eng::ColliderPart{at, turn, std::move(shape)};
}

// A dark point light that the night lights switch on; point lights cast no shadow here.
void spawn_lantern(SpawnRun& run, eng::Entity parent, glm::vec3 at, glm::vec3 srgb, float range) {
    eng::PointLight light;
    light.color = glm::vec3(linear_colour(srgb.r, srgb.g, srgb.b));
    light.intensity = 0.0f;
    light.range = range;
    light.radius = 0.0f;
    run.commands.spawn(light, LanternLight{}, eng::Transform::from_translation(at), eng::ChildOf{parent});
}

eng::Handle<eng::StandardMaterial> beam_material(eng::Assets<eng::StandardMaterial>& materials) {
    eng::StandardMaterial m;
    m.alpha_mode = eng::AlphaMode::Add;
    m.unlit = true;
    m.fog_enabled = false;
    m.double_sided = true;
    m.base_color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    m.emissive = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    m.perceptual_roughness = 0.5f;
    return materials.add(m);
}

}  // namespace

glm::vec4 linear_colour(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

MeshHandles kind_meshes(SpawnRun& run, LandmarkKind kind) {
    return build_landmark_meshes(run.cache, static_cast<std::uint8_t>(kind), run.meshes);
}

eng::Entity spawn_landmark_body(SpawnRun& run, std::string name, const eng::Handle<eng::Mesh>& mesh,
                                const eng::Handle<eng::StandardMaterial>& material, const LandmarkSite& site,
                                std::vector<eng::ColliderPart> parts) {
    return spawn_static_landmark(run.commands, std::move(name), mesh, material, site.position, site_rotation(site.yaw),
                                 eng::Collider::compound(std::move(parts)));
}

eng::Entity spawn_part(SpawnRun& run, eng::Entity parent, const eng::Handle<eng::Mesh>& mesh,
                       const eng::Handle<eng::StandardMaterial>& material, eng::Transform at) {
    return run.commands
        .spawn(eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material}, at, eng::ChildOf{parent})
        .id();
}

void spawn_lighthouse(SpawnRun& run, const LandmarkSite& site) {
    const MeshHandles m = kind_meshes(run, LandmarkKind::Lighthouse);
    const eng::Entity body = spawn_landmark_body(run, "The Lighthouse", m[0], run.white, site,
                                                 {part({0.0f, 9.5f, 0.0f}, eng::Collider::cylinder(3.0f, 22.0f))});
    const eng::Entity lamp = spawn_part(run, body, m[1], run.glows.lamp, eng::Transform{});
    run.commands.entity(lamp).insert(eng::NotShadowCaster{});
    // Hidden until the light fails; the night lights show it.
    const eng::Entity beam =
        spawn_part(run, body, m[2], run.glows.beam, eng::Transform::from_translation({0.0f, 18.4f, 0.0f}));
    run.commands.entity(beam).insert(Spin{{0.0f, 0.8f, 0.0f}}, eng::NotShadowCaster{},
                                     eng::Visibility{eng::Visibility::Hidden}, Beam{});
    spawn_lantern(run, body, {0.0f, 18.4f, 0.0f}, {1.0f, 0.85f, 0.55f}, 40.0f);
}

void spawn_turbine(SpawnRun& run, const LandmarkSite& site, std::size_t index) {
    const MeshHandles m = kind_meshes(run, LandmarkKind::Turbine);
    const eng::Entity body = spawn_landmark_body(run, "Wind Turbine", m[0], run.white, site,
                                                 {part({0.0f, 15.0f, 0.0f}, eng::Collider::cylinder(1.0f, 32.0f))});
    // Each turbine of the farm starts at its own blade angle and turns at one of three rates.
    const float start = static_cast<float>(index);
    const float rate = 0.55f + 0.08f * static_cast<float>(index % 3);
    const eng::Entity rotor =
        spawn_part(run, body, m[1], run.white,
                   eng::Transform{{0.0f, 30.6f, -1.75f}, glm::angleAxis(start, glm::vec3(0.0f, 0.0f, 1.0f))});
    run.commands.entity(rotor).insert(Spin{{0.0f, 0.0f, rate}});
    const eng::Entity light = spawn_part(run, body, m[2], run.glows.warning_light,
                                         eng::Transform::from_translation({0.0f, 31.6f, 1.8f}));
    run.commands.entity(light).insert(eng::NotShadowCaster{});
}

void spawn_windmill(SpawnRun& run, const LandmarkSite& site) {
    const MeshHandles m = kind_meshes(run, LandmarkKind::Windmill);
    const eng::Entity body = spawn_landmark_body(run, "The Old Windmill", m[0], run.white, site,
                                                 {part({0.0f, 6.0f, 0.0f}, eng::Collider::cylinder(3.5f, 14.0f))});
    const eng::Entity sails =
        spawn_part(run, body, m[1], run.white, eng::Transform::from_translation({0.0f, 10.2f, 3.35f}));
    run.commands.entity(sails).insert(Spin{{0.0f, 0.0f, -0.45f}});
}

void spawn_big_wheel(SpawnRun& run, const LandmarkSite& site) {
    const MeshHandles m = kind_meshes(run, LandmarkKind::FerrisWheel);
    // Two A-frames, one each side of the wheel, from the feet up to the axle.
    const float leg = std::sqrt(7.0f * 7.0f + 15.3f * 15.3f);
    std::vector<eng::ColliderPart> parts;
    for (const auto& [sx, sz] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}})
        parts.push_back(part({3.5f * sx, 6.85f, 2.6f * sz}, eng::Collider::cuboid(0.5f, leg, 0.5f),
                             rotation_onto_y(glm::normalize(glm::vec3(-7.0f * sx, 15.3f, 0.0f)))));
    parts.push_back(part({0.0f, 0.0f, 0.0f}, eng::Collider::cuboid(4.8f, 1.4f, 4.0f)));
    parts.push_back(part({5.2f, 1.1f, 5.0f}, eng::Collider::cuboid(2.0f, 2.8f, 1.8f)));

    const glm::quat q = site_rotation(site.yaw);
    const Boarding boarding{q * glm::vec3(0.0f, 1.0f, 2.6f) + site.position,
                            q * glm::vec3(0.0f, 1.0f, 4.2f) + site.position, q * glm::vec3(0.0f, 0.0f, -1.0f)};
    const eng::Entity base = spawn_landmark_body(run, "The Wheel of Mild Fun", m[0], run.white, site, std::move(parts));
    run.commands.entity(base).insert(boarding);

    const eng::Entity wheel =
        spawn_part(run, base, m[1], run.white, eng::Transform::from_translation({0.0f, kHubHeight, 0.0f}));
    run.commands.entity(wheel).insert(Wheel{0.0f});
    for (const auto& [mesh, glow] : {std::pair{m[2], run.glows.wheel_lights_a}, std::pair{m[3], run.glows.wheel_lights_b}}) {
        const eng::Entity lights = spawn_part(run, base, mesh, glow, eng::Transform{});
        run.commands.entity(lights).insert(eng::NotShadowCaster{});
    }
    spawn_lantern(run, base, {0.0f, 11.5f, 4.0f}, {1.0f, 0.7f, 0.6f}, 45.0f);
    // Children of the base, not of the wheel, so that they hang upright as it turns.
    for (int k = 0; k < 12; ++k) {
        const float a = static_cast<float>(k) / 12.0f * kSpawnTau;
        const eng::Entity gondola =
            spawn_part(run, base, m[4 + static_cast<std::size_t>(k % 6)], run.white,
                       eng::Transform::from_translation(
                           {kGondolaCircle * std::cos(a), kGondolaCircle * std::sin(a) + kHubHeight, 0.0f}));
        run.commands.entity(gondola).insert(Gondola{a});
    }
}

LandmarkMaterials spawn_sites(eng::Commands& commands, const LandmarkSites& sites,
                              const eng::Handle<eng::StandardMaterial>& white, eng::Assets<eng::Mesh>& meshes,
                              eng::Assets<eng::StandardMaterial>& materials) {
    SpawnRun run{commands, meshes, materials, white, {}, {}};
    run.glows.lamp = glow_material(materials, {0.4f, 0.35f, 0.2f, 1.0f});
    run.glows.wheel_lights_a = glow_material(materials, {0.3f, 0.25f, 0.15f, 1.0f});
    run.glows.wheel_lights_b = glow_material(materials, {0.3f, 0.25f, 0.15f, 1.0f});
    run.glows.warning_light = glow_material(materials, {0.3f, 0.02f, 0.01f, 1.0f});
    run.glows.beam = beam_material(materials);

    for (std::size_t i = 0; i < sites.sites.size(); ++i) {
        const LandmarkSite& site = sites.sites[i];
        const std::optional<LandmarkKind> kind = landmark_kind(static_cast<std::uint8_t>(site.kind));
        if (!kind) continue;
        switch (*kind) {
            case LandmarkKind::Lighthouse: spawn_lighthouse(run, site); break;
            case LandmarkKind::Turbine: spawn_turbine(run, site, i); break;
            case LandmarkKind::Windmill: spawn_windmill(run, site); break;
            case LandmarkKind::FerrisWheel: spawn_big_wheel(run, site); break;
            case LandmarkKind::Donut: spawn_donut(run, site, i); break;
            case LandmarkKind::Billboard: spawn_billboard(commands, meshes, white, site, i); break;
            case LandmarkKind::Welcome: spawn_welcome_sign(commands, meshes, white, site, i); break;
            case LandmarkKind::Cannon: spawn_cannon(commands, meshes, run.cache, white, site); break;
            case LandmarkKind::ZiplineTop:
                spawn_zipline(commands, meshes, run.cache, white, site,
                              i + 1 < sites.sites.size() ? &sites.sites[i + 1] : nullptr);
                break;
            case LandmarkKind::ZiplineBottom:  // built with its top
            case LandmarkKind::Clearance: break;  // claims room only
        }
    }
    commands.insert_resource(run.glows);
    return run.glows;
}

void spawn_landmarks(eng::Commands commands, eng::Res<LandmarkSites> sites, eng::Res<props::PropAssets> props,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    spawn_sites(commands, *sites, props->prop_material, *meshes, *materials);
}

}  // namespace landmarks
