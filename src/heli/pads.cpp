// Where the landing pads and the home helipad go, what they look like, and their spawn.
#include <cmath>

#include <fmt/format.h>

#include "engine/log.h"
#include "heli/heli.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"
#include "worldgen/pristine.h"

namespace heli {
namespace {

constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr std::uint64_t kHelicopterSeed = 19985;
constexpr float kPadSpacing = 350.0f;
constexpr std::size_t kSitesPerLand = 2;
constexpr std::size_t kLands = 4;
constexpr int kSamplesPerAxis = 48;
constexpr float kSampleStep = 40.0f;
constexpr float kPadHalfHeight = 0.21f;
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }

void disc(meshgen::MeshBuilder& m, float y, float radius, float half, glm::vec4 c) {
    meshgen::add_cylinder(m, {0.0f, y, 0.0f}, kNoTurn, radius, radius, half, 24, c, c, true);
}

eng::Entity spawn_pad(eng::Commands& commands, std::string name, const eng::Handle<eng::Mesh>& mesh,
                      const props::PropAssets& props, glm::vec3 at, float radius) {
    return commands
        .spawn(eng::Name{std::move(name)}, eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{props.prop_material},
               eng::Transform::from_translation(at), eng::RigidBody::Static,
               eng::Collider::cylinder(radius, 2.0f * kPadHalfHeight), eng::CollisionLayers{1, kAllLayers})
        .id();
}

}  // namespace

std::string pad_reason(std::uint32_t visited) { return fmt::format("LANDING PAD {}/{}", visited, kPadCount); }

meshgen::MeshBuilder build_pad_mesh(float radius) {
    meshgen::MeshBuilder m;
    const glm::vec4 yellow = srgb(0.95f, 0.75f, 0.1f);
    const glm::vec4 white = srgb(0.96f, 0.96f, 0.94f);
    const glm::vec4 dark = srgb(0.12f, 0.12f, 0.14f);
    disc(m, 0.1f, radius, 0.1f, dark);
    disc(m, 0.205f, 0.86f * radius, 0.005f, white);
    disc(m, 0.21f, 0.78f * radius, 0.005f, yellow);
    const float s = 0.45f * radius;
    for (const float side : {-1.0f, 1.0f})
        meshgen::add_box(m, {0.55f * s * side, 0.22f, 0.0f}, {0.12f * s, 0.006f, 0.7f * s}, kNoTurn, white, 1.0f);
    meshgen::add_box(m, {0.0f, 0.22f, 0.0f}, {0.5f * s, 0.006f, 0.11f * s}, kNoTurn, white, 1.0f);
    return m;
}

std::size_t land_of(float x) {
    if (x <= 1024.0f) return 0;
    if (x <= 3072.0f) return 1;
    if (x <= 5120.0f) return 2;
    return 3;
}

std::vector<Site> helipad_sites(const worldgen::IslandLayout& layout) {
    std::vector<Site> sites;
    std::vector<glm::vec2> samples;
    samples.reserve(kSamplesPerAxis * kSamplesPerAxis);
    for (std::size_t k = 0; k < kLands; ++k) {
        samples.clear();
        const float x0 = 2000.0f * static_cast<float>(k) - 950.0f;
        for (int j = 0; j < kSamplesPerAxis; ++j) {
            const float z = -950.0f + kSampleStep * static_cast<float>(j);
            for (int i = 0; i < kSamplesPerAxis; ++i) {
                const float x = x0 + kSampleStep * static_cast<float>(i);
                // The sample grid overlaps the neighbouring lands; each keeps its own.
                if (land_of(x) == k) samples.push_back({x, z});
            }
        }
        worldgen::sort_by_height(layout, samples);
        std::size_t taken = 0;
        for (const glm::vec2 s : samples) {
            if (taken == kSitesPerLand) break;
            bool crowded = false;
            for (const Site& other : sites) crowded = crowded || glm::distance(other.xz, s) < kPadSpacing;
            if (crowded || worldgen::ground_kind_at(layout, s.x, s.y) == worldgen::GroundKind::Road) continue;
            sites.push_back({s, worldgen::height_at(layout, s.x, s.y)});
            ++taken;
        }
    }
    return sites;
}

std::vector<Site> kept_helipad_sites(const worldgen::IslandLayout& layout, const worldgen::PristineCells* pristine) {
    if (!pristine || pristine->cells.empty()) return helipad_sites(layout);
    // The visited pads are saved as bits by pad number and the sites go highest first: a
    // save's crater on a hilltop must not renumber them. They stand on the ground as it is.
    std::vector<Site> sites = helipad_sites(worldgen::undug(layout, *pristine));
    for (Site& s : sites) s.ground = worldgen::height_at(layout, s.xz.x, s.xz.y);
    return sites;
}

HomePad home_helipad(const worldgen::Footprint& footprint) {
    glm::vec2 a{1.0f, 0.0f};
    const float len = glm::length(footprint.axis);
    if (std::isfinite(len) && len > 0.0f) a = footprint.axis / len;
    const glm::vec2 n{-a.y, a.x};
    // The footprint's length runs along its axis and its width across.
    const glm::vec2 p = footprint.centre + a * (footprint.length / 4.0f) + n * (footprint.width / 2.0f + 45.0f);
    return {p, std::atan2(-a.x, -a.y)};
}

void place_helipads(eng::Commands& commands, const worldgen::IslandLayout& layout,
                    const worldgen::PristineCells* pristine, const props::PropAssets& props,
                    const vehicles::VehicleModelCache& models, eng::Assets<eng::Mesh>& meshes,
                    eng::Assets<eng::StandardMaterial>& materials) {
    const std::vector<Site> sites = kept_helipad_sites(layout, pristine);
    const eng::Handle<eng::Mesh> pad_mesh = meshes.add(meshgen::finish_mesh(build_pad_mesh(kLandingPadRadius)));
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const Site& s = sites[i];
        const eng::Entity pad = spawn_pad(commands, fmt::format("Landing pad {}", i + 1), pad_mesh, props,
                                          {s.xz.x, s.ground + 0.2f, s.xz.y}, kLandingPadRadius);
        commands.entity(pad).insert(Pad{static_cast<std::uint32_t>(i), {s.xz.x, s.ground + 0.4f, s.xz.y}});
    }

    const HomePad home = home_helipad(layout.runway);
    const float h = worldgen::height_at(layout, home.xz.x, home.xz.y);
    const eng::Handle<eng::Mesh> home_mesh = meshes.add(meshgen::finish_mesh(build_pad_mesh(kHomePadRadius)));
    spawn_pad(commands, "Kestrove Air helipad", home_mesh, props, {home.xz.x, h + 0.05f, home.xz.y}, kHomePadRadius);
    vehicles::spawn_vehicle(commands, models, meshes, materials, vehicles::VehicleKind::Helicopter,
                            {home.xz.x, h + 2.2f, home.xz.y}, home.yaw, std::nullopt, vehicles::kNobody,
                            kHelicopterSeed);
    eng::log_info("Helicopter: the helipad at [{:.1f}, {:.1f}], {} landing pads", home.xz.x, home.xz.y, kPadCount);
}

void spawn_helipads(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout,
                    std::optional<eng::Res<worldgen::PristineCells>> pristine, eng::Res<props::PropAssets> props,
                    eng::Res<vehicles::VehicleModelCache> models, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    place_helipads(commands, *layout, pristine ? &**pristine : nullptr, *props, *models, *meshes, *materials);
}

}  // namespace heli
