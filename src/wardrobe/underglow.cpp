// Neon under the player's cars: a thin glowing outline below the body and a light under it,
// sized from the car kind, replaced whenever the choice or the list of cars changes.
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "meshgen/meshgen.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "wardrobe/systems.h"

namespace wardrobe {
namespace {

constexpr float kGlowStrength = 9.0f;
constexpr float kBarHalfThickness = 0.03f;
constexpr float kDiscoDegreesPerSecond = 90.0f;
constexpr float kDiscoSaturation = 1.0f;
constexpr float kDiscoLightness = 0.6f;

glm::vec4 row_colour(std::uint8_t choice) {
    if (choice >= kDisco) return eng::hsl_to_srgb(0.0f, kDiscoSaturation, kDiscoLightness);
    const std::uint32_t rgb = UNDERGLOWS[choice].colour;
    return glm::vec4(static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
                     static_cast<float>(rgb & 0xff) / 255.0f, 1.0f);
}

glm::vec4 glow(glm::vec4 srgb) {
    const glm::vec4 linear = eng::srgb_to_linear(srgb);
    return glm::vec4(glm::vec3(linear) * kGlowStrength, linear.a * kGlowStrength);
}

}  // namespace

UnderglowFootprint underglow_footprint(const meshgen::MeshBuilder& body, std::uint8_t kind) {
    return underglow_footprint(body, vehicles::vehicle_spec(static_cast<vehicles::VehicleKind>(kind)));
}

UnderglowFootprint underglow_footprint(const meshgen::MeshBuilder& body, const vehicles::VehicleSpec& spec) {
    const float depth = spec.half_extents.y;
    const float half_width = spec.half_extents.x;
    const float half_length = spec.half_extents.z;
    UnderglowFootprint f;
    f.bottom = std::numeric_limits<float>::infinity();
    for (const glm::vec3& p : body.positions) f.bottom = std::min(f.bottom, p.y);
    if (!std::isfinite(f.bottom)) f.bottom = -depth;
    float inner = half_width;
    if (!spec.wheels.empty()) {
        float z_lo = std::numeric_limits<float>::infinity(), z_hi = -z_lo, x_in = z_lo;
        for (const vehicles::WheelSpec& w : spec.wheels) {
            z_lo = std::min(z_lo, w.mount.z);
            z_hi = std::max(z_hi, w.mount.z);
            x_in = std::min(x_in, std::abs(w.mount.x));
        }
        f.z_min = z_lo + spec.wheel_radius + 0.1f;
        f.z_max = z_hi - spec.wheel_radius - 0.1f;
        inner = x_in - 0.25f;
    } else {
        f.z_min = -0.6f * half_length;
        f.z_max = 0.6f * half_length;
    }
    f.half_width = std::clamp(inner, 0.25f, std::max(0.25f, half_width));
    if (f.z_max - f.z_min < 0.4f) f.z_min = -0.3f, f.z_max = 0.3f;
    return f;
}

namespace detail {

GlowParts glow_parts(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials,
                     std::uint8_t choice, const UnderglowFootprint& footprint) {
    const glm::vec4 colour = row_colour(choice);
    const float y0 = footprint.bottom - kBarHalfThickness;
    const float zc = 0.5f * (footprint.z_min + footprint.z_max);
    const float hz = 0.5f * (footprint.z_max - footprint.z_min);
    const float w = footprint.half_width;
    const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
    meshgen::MeshBuilder b;
    for (const float s : {-1.0f, 1.0f}) {
        meshgen::add_box(b, {s * w, y0, zc}, {kBarHalfThickness, kBarHalfThickness, hz}, none, glm::vec4(1.0f), 1.0f);
        meshgen::add_box(b, {0.0f, y0, zc + s * hz}, {w, kBarHalfThickness, kBarHalfThickness}, none, glm::vec4(1.0f),
                         1.0f);
    }
    eng::StandardMaterial material;
    material.base_color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    material.emissive = glow(colour);
    eng::PointLight light;
    light.color = glm::vec3(eng::srgb_to_linear(colour));
    light.intensity = 2'500'000.0f;
    light.range = hz + 4.0f;
    light.radius = 0.8f * w;
    return GlowParts{meshes.add(meshgen::finish_mesh(b)), materials.add(material), light,
                     eng::Transform::from_xyz(0.0f, y0 - 0.08f, zc)};
}

}  // namespace detail

void apply_underglow(eng::Commands commands, eng::Res<economy::Stats> stats, eng::Res<player::PlayerState> state,
                     DeliveringCars delivering, eng::Query<const vehicles::Vehicle&> cars,
                     eng::Query<eng::Entity, const Underglow&, const eng::ChildOf&, eng::PointLight*,
                                const eng::MeshMaterial3d<eng::StandardMaterial>*>
                         glows,
                     std::optional<eng::Res<vehicles::VehicleModelCache>> models,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Res<eng::RealTime> clock) {
    const std::uint8_t choice = stats->underglow;
    const std::vector<eng::Entity> listed =
        choice == 0 ? std::vector<eng::Entity>{} : player_cars(*state, delivering);
    const float hue = std::fmod(kDiscoDegreesPerSecond * clock->elapsed_secs(), 360.0f);
    const glm::vec4 disco = eng::hsl_to_srgb(hue, kDiscoSaturation, kDiscoLightness);
    std::vector<eng::Entity> fitted;
    glows.each([&](eng::Entity e, const Underglow& u, const eng::ChildOf& parent, eng::PointLight* light,
                   const eng::MeshMaterial3d<eng::StandardMaterial>* material) {
        if (u.live) {
            if (u.choice != choice || std::find(listed.begin(), listed.end(), parent.parent) == listed.end()) {
                commands.entity(e).despawn();
                return;
            }
            fitted.push_back(parent.parent);
        }
        // Only the disco row moves; rows past the table keep the colour they were made with.
        if (u.choice != kDisco) return;
        if (light) light->color = glm::vec3(eng::srgb_to_linear(disco));
        if (material)
            if (eng::StandardMaterial* m = materials->get_mut(material->material)) m->emissive = glow(disco);
    });
    if (!models) return;
    for (const eng::Entity car : listed) {
        if (std::find(fitted.begin(), fitted.end(), car) != fitted.end()) continue;
        const vehicles::Vehicle* vehicle = cars.get(car);
        if (!vehicle) continue;
        const auto kind = static_cast<std::uint8_t>(vehicle->kind);
        const UnderglowFootprint footprint = underglow_footprint((*models)->model(vehicle->kind).body, kind);
        set_underglow(commands, *meshes, *materials, choice, footprint, car);
    }
}

}  // namespace wardrobe
