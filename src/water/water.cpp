#include "water/water.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <fmt/format.h>

#include "common/common.h"
#include "meshgen/tiles.h"
#include "sky/fog.h"
#include "worldgen/rooms.h"

extern const unsigned char quill_water_glsl[];
extern const std::size_t quill_water_glsl_size;

namespace water {
namespace {

namespace ui = eng::ui;

constexpr float kSqrt2 = std::numbers::sqrt2_v<float>;
constexpr float kUnreached = 1000000.0f;
constexpr float kShoreMin = -60.0f;
constexpr float kShoreMax = 200.0f;
constexpr float kSeaStep = 8.0f;
constexpr float kSeaReach = 7000.0f;

// Two triangles facing up over the rectangle; nothing when it has no area (the grid
// already reaches past the strip's far side).
void add_flat_quad(eng::Mesh& m, glm::vec2 lo, glm::vec2 hi, glm::vec2 uv) {
    if (!(hi.x > lo.x && hi.y > lo.y)) return;
    const auto first = static_cast<std::uint32_t>(m.positions.size());
    for (const glm::vec2 p : {lo, glm::vec2(hi.x, lo.y), glm::vec2(lo.x, hi.y), hi}) {
        m.positions.emplace_back(p.x, 0.0f, p.y);
        m.normals.emplace_back(0.0f, 1.0f, 0.0f);
        m.uv0.push_back(uv);
    }
    // Corners A, B, C, D as in the grid: (A, C, B) and (B, C, D) face up.
    m.indices.insert(m.indices.end(), {first, first + 2, first + 1, first + 1, first + 2, first + 3});
}

std::size_t grid_cell(float v, std::size_t count) {
    const float c = std::round((v + 1024.0f) * 0.5f);
    if (!(c > 0.0f)) return 0;
    return std::min(static_cast<std::size_t>(c), count - 1);
}

std::string water_source() {
    return std::string(reinterpret_cast<const char*>(quill_water_glsl), quill_water_glsl_size);
}

void register_water_shader(eng::ResMut<eng::Assets<eng::Shader>> shaders) {
    shaders->insert_pinned(kWaterShader, eng::Shader{kWaterShaderPath, water_source()});
}

// The sea in this moment's sky: its colours, its fog, and the sun's glint.
void update_water_material(eng::Res<sky::TimeOfDay> clock, eng::Res<sky::SkyTint> tint, eng::Res<sky::Weather> weather,
                           eng::Query<const eng::MeshMaterial3d<WaterMaterial>&> seas,
                           eng::ResMut<eng::Assets<WaterMaterial>> materials) {
    const glm::vec3 sun = sky::sun_direction(clock->time);
    // The sky turns its copy toward the moon at night; the sea glints toward the sun's.
    glm::vec3 light = sun;
    const sky::SkyColours colours = sky::compute_sky_colours(light, *tint, weather->rain);
    write_water_materials(seas, *materials,
                          water_uniform(sun, colours, weather->rain, sky::fog_distance(*weather, *tint)));
}

}  // namespace

void chamfer_distance(std::vector<float>& f, std::size_t cols, std::size_t rows) {
    if (cols == 0 || rows == 0 || f.size() < cols * rows) return;
    // Row pointers and the edge columns apart keep the inner loops free of branches: the
    // field covers the whole widened world.
    for (std::size_t r = 0; r < rows; ++r) {
        float* cur = f.data() + r * cols;
        const float* up = r > 0 ? cur - cols : nullptr;
        for (std::size_t c = 0; c < cols; ++c) {
            float v = cur[c];
            if (c > 0) v = std::min(v, cur[c - 1] + 1.0f);
            if (up) {
                v = std::min(v, up[c] + 1.0f);
                if (c > 0) v = std::min(v, up[c - 1] + kSqrt2);
                if (c + 1 < cols) v = std::min(v, up[c + 1] + kSqrt2);
            }
            cur[c] = v;
        }
    }
    for (std::size_t r = rows; r-- > 0;) {
        float* cur = f.data() + r * cols;
        const float* down = r + 1 < rows ? cur + cols : nullptr;
        for (std::size_t c = cols; c-- > 0;) {
            float v = cur[c];
            if (c + 1 < cols) v = std::min(v, cur[c + 1] + 1.0f);
            if (down) {
                v = std::min(v, down[c] + 1.0f);
                if (c + 1 < cols) v = std::min(v, down[c + 1] + kSqrt2);
                if (c > 0) v = std::min(v, down[c - 1] + kSqrt2);
            }
            cur[c] = v;
        }
    }
    // Cells are 2 m apart.
    for (std::size_t i = 0; i < cols * rows; ++i) f[i] *= 2.0f;
}

std::vector<float> shore_distances(const std::vector<float>& to_land, const std::vector<float>& to_water,
                                   std::size_t begin, std::size_t end) {
    std::vector<float> out;
    end = std::min({end, to_land.size(), to_water.size()});
    if (begin >= end) return out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i)
        out.push_back(to_land[i] > 0.0f ? to_land[i] - 1.0f : -(to_water[i] - 1.0f));
    return out;
}

std::vector<float> shore_field(const worldgen::IslandLayout& layout) {
    const std::size_t cols = layout.grid_width, rows = layout.grid_rows;
    const std::size_t n = cols * rows;
    if (n == 0 || layout.heights.size() < n) return {};
    std::vector<float> to_land(n, kUnreached), to_water(n, kUnreached);
    for (std::size_t i = 0; i < n; ++i) (layout.heights[i] > 0.0f ? to_land : to_water)[i] = 0.0f;
    chamfer_distance(to_land, cols, rows);
    chamfer_distance(to_water, cols, rows);
    return shore_distances(to_land, to_water, 0, n);
}

eng::Mesh sea_mesh(const worldgen::IslandLayout& layout) {
    eng::Mesh m;
    const std::size_t cols = layout.grid_width, rows = layout.grid_rows;
    const std::vector<float> shore = shore_field(layout);
    const bool has_grid = !shore.empty();
    const std::size_t nc = has_grid ? 2 * (cols - 1) / 8 + 1 : 0;
    const std::size_t nr = has_grid ? 2 * (rows - 1) / 8 + 1 : 0;
    m.positions.reserve(nc * nr + 16);
    m.normals.reserve(nc * nr + 16);
    m.uv0.reserve(nc * nr + 16);
    std::vector<float> depths;
    depths.reserve(nc * nr);
    for (std::size_t j = 0; j < nr; ++j) {
        for (std::size_t k = 0; k < nc; ++k) {
            const float x = kSeaStep * static_cast<float>(k) - 1024.0f;
            const float z = kSeaStep * static_cast<float>(j) - 1024.0f;
            const float depth = -worldgen::height_at(layout, x, z);
            const float s = shore[grid_cell(z, rows) * cols + grid_cell(x, cols)];
            m.positions.emplace_back(x, 0.0f, z);
            m.normals.emplace_back(0.0f, 1.0f, 0.0f);
            m.uv0.emplace_back(depth, std::clamp(s, kShoreMin, kShoreMax));
            depths.push_back(depth);
        }
    }
    for (std::size_t j = 0; j + 1 < nr; ++j) {
        for (std::size_t k = 0; k + 1 < nc; ++k) {
            const auto a = static_cast<std::uint32_t>(j * nc + k);
            const auto b = a + 1;
            const auto c = static_cast<std::uint32_t>(a + nc);
            const auto d = c + 1;
            // Ground more than 2 m above the sea at every corner: no water there.
            if (depths[a] < -2.0f && depths[b] < -2.0f && depths[c] < -2.0f && depths[d] < -2.0f) continue;
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    }
    const float north = 2.0f * static_cast<float>(std::max<std::size_t>(rows, 1) - 1) - 1024.0f;
    const float east = 2.0f * static_cast<float>(std::max<std::size_t>(cols, 1) - 1) - 1024.0f;
    const glm::vec2 open_sea{60.0f, kShoreMax};  // deep, far from any coast
    add_flat_quad(m, {-kSeaReach, -kSeaReach}, {kSeaReach, -1024.0f}, open_sea);
    add_flat_quad(m, {-kSeaReach, north}, {kSeaReach, kSeaReach}, open_sea);
    add_flat_quad(m, {-kSeaReach, -1024.0f}, {-1024.0f, north}, open_sea);
    add_flat_quad(m, {east, -1024.0f}, {kSeaReach, north}, open_sea);
    return m;
}

std::vector<eng::Mesh> sea_tiles(const worldgen::IslandLayout& layout) {
    eng::Mesh surface = sea_mesh(layout);
    surface.cpu_copy = eng::CpuCopy::DropAfterUpload;  // only drawn, never read back
    // In tiles, so that the camera draws only the water it sees; the open sea is plain enough
    // for bigger ones than the roads'.
    return meshgen::split_into_tiles(surface, 2.0f * meshgen::kSurfaceTile);
}

void spawn_sea_tiles(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, eng::Assets<WaterMaterial>& materials,
                     std::vector<eng::Mesh> tiles) {
    eng::Handle<WaterMaterial> material = materials.add(WaterMaterial{});
    for (eng::Mesh& tile : tiles)
        commands.spawn(eng::Name{"Sea"}, Sea{}, common::Water{}, eng::Mesh3d{meshes.add(std::move(tile))},
                       eng::MeshMaterial3d<WaterMaterial>{material}, eng::Transform{}, eng::NotShadowCaster{});
}

void spawn_sea(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, eng::Assets<WaterMaterial>& materials,
               const worldgen::IslandLayout& layout) {
    spawn_sea_tiles(commands, meshes, materials, sea_tiles(layout));
}

float glint_strength(glm::vec3 sun, float rain, float night) {
    const float m = sun.y > -0.04f ? std::clamp(6.0f * sun.y, 0.0f, 1.0f) : 0.08f * night;
    return (1.0f - 0.8f * rain) * m;
}

WaterUniform water_uniform(glm::vec3 sun, const sky::SkyColours& colours, float rain, float fog_distance) {
    WaterUniform u;
    u.zenith = glm::vec4(colours.zenith, 1.0f);
    u.horizon = glm::vec4(colours.horizon, 1.0f);
    u.sun = glm::vec4(sun, glint_strength(sun, rain, colours.night));
    u.sun_color = glm::vec4(colours.sun_colour, 1.0f);
    u.params = glm::vec4(sky::fog_density(fog_distance), colours.day, rain, 0.0f);
    u.glow = glm::vec4(colours.glow, 1.0f);
    return u;
}

void write_water_materials(eng::Query<const eng::MeshMaterial3d<WaterMaterial>&>& seas,
                           eng::Assets<WaterMaterial>& materials, const WaterUniform& uniform) {
    // The sea's tiles share one material: each is written once.
    eng::AssetId last = 0;
    seas.each([&](const eng::MeshMaterial3d<WaterMaterial>& m) {
        if (m.material.id() == last) return;
        last = m.material.id();
        // A handle that no longer resolves is passed over.
        if (WaterMaterial* w = materials.get_mut(m.material)) w->extension = uniform;
    });
}

Tint underwater_tint(glm::vec3 camera) {
    const float d = -0.05f - camera.y;
    Tint t;
    // The rooms below the island are dry though far below the sea.
    t.under = d > 0.0f && !worldgen::in_rooms_volume(camera);
    t.colour = glm::vec4(0.0f, 0.34f - std::min(0.012f * d, 0.16f), 0.48f, std::min(0.5f + 0.03f * d, 0.75f));
    return t;
}

void spawn_underwater_tint(eng::Query<eng::Entity, eng::With<Underwater>> tints, eng::Commands commands) {
    if (!tints.empty()) return;
    ui::Node node;
    node.width = ui::Val::percent(100.0f);
    node.height = ui::Val::percent(100.0f);
    commands.spawn(eng::Name{"Underwater tint"}, Underwater{}, node,
                   ui::BackgroundColor{glm::vec4(0.05f, 0.30f, 0.40f, 0.0f)}, ui::GlobalZIndex{1},
                   eng::Visibility{eng::Visibility::Hidden}, ui::Pickable::ignore());
}

eng::Result update_underwater_tint(
    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
    eng::Query<eng::Mut<eng::Visibility>, eng::Mut<ui::BackgroundColor>, eng::With<Underwater>> tints) {
    const eng::GlobalTransform* cam = cameras.single();
    if (!cam) return eng::make_error(fmt::format("[water] expected one main camera, found {}", cameras.count()));
    const Tint tint = underwater_tint(cam->translation());
    const eng::Visibility::Mode mode = tint.under ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    tints.each([&](eng::Mut<eng::Visibility> vis, eng::Mut<ui::BackgroundColor> bg) {
        if (vis->mode != mode) vis.write().mode = mode;
        bg.write().color = tint.colour;
    });
    return {};
}

void WaterPlugin::build(eng::App& app) const {
    app.add_plugins(eng::MaterialPlugin<WaterMaterial>{});
    app.init_resource<eng::Assets<eng::Shader>>();
    app.add_systems(eng::Startup, eng::systems<register_water_shader>())
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_underwater_tint>())
        .add_systems(eng::Update, eng::systems<update_underwater_tint, update_water_material>().run_if(
                                      eng::in_state(common::AppState::Playing)));
}

}  // namespace water
