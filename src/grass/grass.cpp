#include "grass/grass.h"

#include <cmath>
#include <numbers>

#include "common/common.h"
#include "noise/noise.h"

namespace grass {
namespace {

// Cells built per frame: bounds the frame's work, the ring order puts the nearest first.
constexpr std::size_t kBuildBudget = 8;
// Dropped cells whose entries wait for new ones: more than the cells round the player.
constexpr std::size_t kSpareCells = 256;
// Cells are kept this much beyond the radius, so the edge does not flicker in and out.
constexpr float kDropMargin = 18.0f;
constexpr int kAttempts = 57;
constexpr glm::vec4 kFallbackColour{0.3f, 0.5f, 0.16f, 1.0f};
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

SplitMix64 cell_stream(std::uint64_t seed, Cell c) {
    const auto seed32 = static_cast<std::uint32_t>(seed);
    const auto i = static_cast<std::uint32_t>(c.i);
    const auto k = static_cast<std::uint32_t>(c.k);
    const std::uint32_t h = mix32(mix32(k + (seed32 ^ 0x6A55u) * 0x9E3779B9u) ^ (i * 668265261u));
    return SplitMix64{static_cast<std::uint64_t>(h) ^ 0x9E3779B97F4A7C15ull};
}

bool in_any_zone(const NoGrass& no_grass, float x, float z) {
    for (const NoGrassZone& zone : no_grass.zones)
        if (in_zone(zone, x, z)) return true;
    return false;
}

void add_tuft(meshgen::MeshBuilder& mesh, SplitMix64& rng, float x, float y, float z, glm::vec4 c) {
    const glm::vec4 base{0.85f * c.r, 0.85f * c.g, 0.85f * c.b, 0.0f};
    const glm::vec4 tip{std::min(1.5f * c.r + 0.03f, 1.0f), std::min(1.45f * c.g + 0.04f, 1.0f),
                        std::min(1.2f * c.b, 1.0f), 1.0f};
    const std::uint32_t count = 3 + static_cast<std::uint32_t>(rng.next_u64() & 1);
    const float s = 0.35f + 0.4f * rng.next_unit();
    const float beta = kTwoPi * rng.next_unit();
    const float w = y - 0.02f;
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    for (std::uint32_t j = 0; j < count; ++j) {
        const float theta = beta + kTwoPi * static_cast<float>(j) / static_cast<float>(count);
        const float lean = 0.08f + 0.14f * rng.next_unit();
        const float height = (0.7f + 0.40000004f * rng.next_unit()) * s;
        const float sn = std::sin(theta), cs = std::cos(theta);
        const auto first = static_cast<std::uint32_t>(mesh.positions.size());
        // 9 cm wide at the root, across the way the blade leans.
        mesh.positions.insert(mesh.positions.end(), {{x + 0.045f * sn, w, z - 0.045f * cs},
                                                     {x - 0.045f * sn, w, z + 0.045f * cs},
                                                     {x + lean * cs, w + height, z + lean * sn}});
        mesh.normals.insert(mesh.normals.end(), {up, up, up});
        mesh.colours.insert(mesh.colours.end(), {base, base, tip});
        mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
    }
    if (rng.next_unit() < 0.04f) {
        // White, yellow, pink, lavender.
        static const glm::vec4 flowers[4] = {
            eng::srgb_to_linear(glm::vec4(1.0f, 1.0f, 1.0f, 1.0f)),
            eng::srgb_to_linear(glm::vec4(1.0f, 0.85f, 0.2f, 1.0f)),
            eng::srgb_to_linear(glm::vec4(1.0f, 0.5f, 0.75f, 1.0f)),
            eng::srgb_to_linear(glm::vec4(0.6f, 0.55f, 1.0f, 1.0f)),
        };
        const glm::vec4 colour = flowers[rng.next_u64() & 3];
        const float b = w + s + 0.08f - 0.05f;
        const float t = w + s + 0.08f + 0.05f;
        for (int card = 0; card < 2; ++card) {
            const float phi = beta + static_cast<float>(card) * std::numbers::pi_v<float> / 2.0f;
            const float dx = 0.09f * std::cos(phi), dz = 0.09f * std::sin(phi);
            meshgen::add_quad(mesh, {x - dx, b, z - dz}, {x + dx, b, z + dz}, {x + dx, t, z + dz},
                              {x - dx, t, z - dz}, colour);
        }
    }
}

wind::WindMaterial grass_material() {
    wind::WindMaterial m;
    m.base.double_sided = true;  // both sides of every blade
    m.base.perceptual_roughness = 0.95f;
    m.base.reflectance = 0.2f;
    m.extension.params = glm::vec4(0.16f, 3.5f, 0.0f, 0.0f);
    return m;
}

}  // namespace

glm::vec2 cell_centre(Cell c) {
    return {cell_size * (static_cast<float>(c.i) + 0.5f), cell_size * (static_cast<float>(c.k) + 0.5f)};
}

bool in_zone(const NoGrassZone& zone, float px, float pz) {
    const float dx = px - zone.x;
    const float dz = pz - zone.z;
    const float ca = std::cos(zone.angle), sa = std::sin(zone.angle);
    return std::abs(ca * dx - sa * dz) < zone.half_x && std::abs(sa * dx + ca * dz) < zone.half_z;
}

float grass_radius(std::uint8_t graphics_level) {
    // GORGEOUS grows no further than PRETTY.
    constexpr float kRadii[4] = {40.0f, 60.0f, 75.0f, 95.0f};
    return std::min(kRadii[std::min<std::uint8_t>(graphics_level, 3)], 75.0f);
}

std::vector<Cell> cells_to_build(glm::vec2 focus, float radius, const CellMap& built, std::size_t budget) {
    std::vector<Cell> out;
    cells_to_build(focus, radius, built, budget, out);
    return out;
}

void cells_to_build(glm::vec2 focus, float radius, const CellMap& built, std::size_t budget, std::vector<Cell>& out) {
    out.clear();
    // A focus off the map (a camera gone NaN) grows nothing: its cell has no integer number.
    if (budget == 0 || !std::isfinite(focus.x) || !std::isfinite(focus.y) || !std::isfinite(radius)) return;
    const auto ci = static_cast<std::int32_t>(std::floor(focus.x / cell_size));
    const auto ck = static_cast<std::int32_t>(std::floor(focus.y / cell_size));
    const auto rings = static_cast<std::int32_t>(std::ceil(radius / cell_size));
    for (std::int32_t u = 0; u <= rings; ++u) {
        for (std::int32_t b = -u; b <= u; ++b) {
            for (std::int32_t a = -u; a <= u; ++a) {
                if (std::abs(a) != u && std::abs(b) != u) continue;
                const Cell c{ci + a, ck + b};
                if (glm::distance(focus, cell_centre(c)) > radius || built.contains(c)) continue;
                out.push_back(c);
                if (out.size() == budget) return;
            }
        }
    }
}

bool cell_is_far(Cell cell, glm::vec2 focus, float radius) {
    return glm::distance(focus, cell_centre(cell)) >= radius + kDropMargin;
}

meshgen::MeshBuilder grow_cell(const worldgen::IslandLayout& layout, const std::vector<glm::u8vec4>& colours,
                               const NoGrass& no_grass, Cell cell) {
    meshgen::MeshBuilder mesh;
    SplitMix64 rng = cell_stream(layout.seed, cell);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const float x = (static_cast<float>(cell.i) + rng.next_unit()) * cell_size;
        const float z = (static_cast<float>(cell.k) + rng.next_unit()) * cell_size;
        const std::size_t index = worldgen::nearest_cell(z, layout.grid_rows) * layout.grid_width +
                                  worldgen::nearest_cell(x, layout.grid_width);
        if (index >= layout.ground_kinds.size()) continue;
        const worldgen::GroundKind kind = layout.ground_kinds[index];
        if (kind != worldgen::GroundKind::Grass && kind != worldgen::GroundKind::Field) continue;
        if (in_any_zone(no_grass, x, z)) continue;
        const float y = worldgen::height_at(layout, x, z);
        if (y < 0.4f) continue;
        add_tuft(mesh, rng, x, y, z, index < colours.size() ? terrain::linear_ground_colour(colours[index]) : kFallbackColour);
    }
    return mesh;
}

void update_grass(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<terrain::GroundColours>> colours, eng::ResMut<GrassCells> grass,
                  eng::Res<NoGrass> no_grass, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<wind::WindMaterial>> materials, eng::Commands commands,
                  std::optional<eng::Res<settings::Settings>> settings) {
    const auto camera = cameras.single();
    if (!camera || !colours || !layout) return;
    GrassCells& state = *grass;
    if (no_grass.is_changed() && !no_grass.is_added()) {
        for (const auto& [cell, entity] : state.cells)
            if (entity) commands.entity(*entity).despawn();
        state.cells.clear();
    }
    if (!state.material) state.material = materials->add(grass_material());
    // The entries and buckets a walk's cells take, made before the first: cells over bare ground
    // are filed in frames that bring nothing new, and each would take a heap block early in a walk.
    if (state.cells.empty() && state.spare.empty()) {
        state.cells.reserve(kSpareCells);
        state.spare.reserve(kSpareCells);
        for (std::size_t i = 0; i < kSpareCells; ++i)
            state.spare.push_back(state.cells.extract(state.cells.emplace(Cell{std::int32_t(i), 0}, std::nullopt).first));
    }

    const glm::vec3 eye = camera->translation();
    const glm::vec2 focus{eye.x, eye.z};
    const float radius = grass_radius(settings ? (*settings)->graphics : settings::Settings{}.graphics);
    // A dropped cell's entry is kept for the next new one.
    const auto file = [&](Cell cell, std::optional<eng::Entity> e) {
        if (state.spare.empty()) {
            state.cells.emplace(cell, e);
            return;
        }
        CellMap::node_type node = std::move(state.spare.back());
        state.spare.pop_back();
        node.key() = cell;
        node.mapped() = e;
        state.cells.insert(std::move(node));
    };
    if (state.to_build.capacity() < kBuildBudget) state.to_build.reserve(kBuildBudget);
    cells_to_build(focus, radius, state.cells, kBuildBudget, state.to_build);
    for (const Cell cell : state.to_build) {
        const meshgen::MeshBuilder mesh = grow_cell(**layout, (*colours)->colours, *no_grass, cell);
        if (mesh.indices.empty()) {
            file(cell, std::nullopt);
            continue;
        }
        eng::Mesh tufts = meshgen::finish_mesh(mesh);
        tufts.cpu_copy = eng::CpuCopy::DropAfterUpload;  // a cell is grown again, never edited
        const eng::Entity e = commands
                                  .spawn(eng::Name{"Grass"}, eng::Mesh3d{meshes->add(std::move(tufts))},
                                         eng::MeshMaterial3d<wind::WindMaterial>{*state.material}, eng::Transform{})
                                  .id();
        file(cell, e);
    }
    if (state.spare.capacity() < kSpareCells) state.spare.reserve(kSpareCells);
    for (auto it = state.cells.begin(); it != state.cells.end();) {
        if (!cell_is_far(it->first, focus, radius)) {
            ++it;
            continue;
        }
        if (it->second) commands.entity(*it->second).despawn();
        auto node = state.cells.extract(it++);
        if (state.spare.size() < kSpareCells) state.spare.push_back(std::move(node));
    }
}

void GrassPlugin::build(eng::App& app) const {
    app.init_resource<GrassCells>()
        .init_resource<NoGrass>()
        .add_systems(eng::Update, eng::systems<update_grass>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace grass
