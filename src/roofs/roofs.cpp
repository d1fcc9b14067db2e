// The rooftop dresser and the check that takes the props away from a battered building.
#include <cmath>

#include "common/common.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "props/props.h"
#include "roofs/roofs.h"
#include "voxel/voxel.h"

namespace roofs {
namespace {

constexpr float kHalfSizes[kPropKinds] = {1.2f, 1.2f, 1.2f, 1.2f, 2.2f, 2.2f, 2.2f, 4.2f};
constexpr std::uint8_t kWeighted[9] = {0, 0, 0, 1, 1, 2, 3, 4, 5};
constexpr std::uint8_t kWaterTower = 6;
constexpr std::uint8_t kHelipad = 7;
constexpr float kClearance = 1.4f;
constexpr int kTries = 12;
constexpr std::size_t kMaxProps = 7;
constexpr std::uint64_t kKeptPercent = 93;

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
glm::vec4 scaled(glm::vec4 c, float k) { return glm::vec4(glm::vec3(c) * k, c.a); }
glm::quat about_x(float a) { return glm::angleAxis(a, glm::vec3(1.0f, 0.0f, 0.0f)); }
glm::quat about_y(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 1.0f, 0.0f)); }
const glm::quat kNone(1.0f, 0.0f, 0.0f, 0.0f);

void box(meshgen::MeshBuilder& m, glm::vec3 centre, glm::vec3 size, glm::vec4 colour, glm::quat turn = kNone) {
    meshgen::add_box(m, centre, 0.5f * size, turn, colour, 1.0f);
}

void build_roof_props(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes) {
    RoofPropMeshes out;
    for (std::uint8_t k = 0; k < kPropKinds; ++k) out.meshes.emplace_back(k, meshes->add(meshgen::finish_mesh(roof_prop_mesh(k))));
    commands.insert_resource(std::move(out));
}

struct Roof {
    std::vector<std::int32_t> tops;
    std::int32_t level = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
};

std::optional<Roof> find_roof(const voxel::VoxelGrid& g) {
    Roof roof;
    roof.tops.assign(std::size_t(g.sx) * std::size_t(g.sz), -1);
    std::int32_t max_top = -1;
    for (std::int32_t z = 0; z < g.sz; ++z)
        for (std::int32_t x = 0; x < g.sx; ++x) {
            std::int32_t y = g.sy - 1;
            while (y >= 0 && g.cells[g.index(x, y, z)] == 0) --y;
            roof.tops[std::size_t(x + g.sx * z)] = y;
            max_top = std::max(max_top, y);
        }
    if (max_top < 2) return std::nullopt;
    std::vector<std::uint32_t> columns(std::size_t(max_top) + 1, 0);
    for (std::int32_t t : roof.tops)
        if (t >= 0) ++columns[std::size_t(t)];
    roof.level = 2;
    for (std::int32_t y = 2; y <= max_top; ++y)
        if (columns[std::size_t(y)] >= columns[std::size_t(roof.level)]) roof.level = y;
    for (std::int32_t z = 0; z < g.sz; ++z)
        for (std::int32_t x = 0; x < g.sx; ++x)
            if (is_interior_roof_cell(roof.tops, g.sx, g.sz, roof.level, x, z)) roof.cells.emplace_back(x, z);
    return roof;
}

bool dressable(const voxel::VoxelBody& body) {
    return body.anchored && body.kind == 0 && body.name != "Sign" && body.name.find("Gas Station") == std::string::npos &&
           body.grid.sx > 4 && body.grid.sz > 4;
}

std::uint8_t choose_kind(std::size_t i, bool big, float height, SplitMix64& rng) {
    if (i == 0) {
        if (big && rng.next_unit() < 0.35f) return kHelipad;
        if (height > 22.0f && rng.next_unit() < 0.55f) return kWaterTower;
    }
    return kWeighted[rng.next_u64() % 9];
}

// The props of one roof, spawned as children of the body; their ids in order.
std::vector<eng::Entity> dress(eng::Commands& commands, const RoofPropMeshes& meshes,
                               const eng::Handle<eng::StandardMaterial>& material, eng::Entity e,
                               const voxel::VoxelBody& body) {
    const voxel::VoxelGrid& g = body.grid;
    const std::optional<Roof> roof = find_roof(g);
    if (!roof) return {};
    const float s = body.voxel_size;
    const auto count = std::uint64_t(roof->cells.size());
    const float area = float(count) * s * s;
    if (area < 12.0f) return {};
    const std::size_t n = std::max<std::size_t>(std::min<std::size_t>(std::size_t(std::floor(area / 30.0f)), kMaxProps), 1);
    const float height = float(roof->level + 1) * s;
    const bool big = area > 90.0f && height > 38.0f;
    SplitMix64 rng{(std::uint64_t(std::uint32_t(body.structure_id)) * 7919ull) ^ 0x9E3779B97F4A5C12ull};
    const glm::vec3 o = body.offset;
    const auto top_at = [&](float px, float pz) {
        const auto x = std::int32_t(std::floor((px - o.x) / s)), z = std::int32_t(std::floor((pz - o.z) / s));
        if (x < 0 || z < 0 || x >= g.sx || z >= g.sz) return -2;
        return roof->tops[std::size_t(x + g.sx * z)];
    };
    std::vector<glm::vec3> placed;
    std::vector<eng::Entity> spawned;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t kind = choose_kind(i, big, height, rng);
        const float u = kHalfSizes[kind], r = u + kClearance;
        for (int t = 0; t < kTries; ++t) {
            const auto [cx, cz] = roof->cells[std::size_t(rng.next_u64() % count)];
            const glm::vec3 p{o.x + (float(cx) + 0.5f) * s, o.y + height, o.z + (float(cz) + 0.5f) * s};
            bool fits = true;
            for (const float dx : {-u, u})
                for (const float dz : {-u, u}) fits = fits && top_at(p.x + dx, p.z + dz) == roof->level;
            for (const glm::vec3& q : placed) fits = fits && glm::distance(p, q) > r;
            if (!fits) continue;
            placed.push_back(p);
            const float turn = std::floor(rng.next_unit() * 4.0f) * 1.5707964f;
            eng::Transform at;
            at.translation = p;
            at.rotation = about_y(turn);
            spawned.push_back(commands
                                  .spawn(eng::Mesh3d{meshes.meshes[kind].second},
                                         eng::MeshMaterial3d<eng::StandardMaterial>{material}, at, eng::Visibility{},
                                         eng::ChildOf{e})
                                  .id());
            break;
        }
    }
    return spawned;
}

void dress_rooftops(eng::Commands commands, std::optional<eng::Res<RoofPropMeshes>> meshes,
                    std::optional<eng::Res<props::PropAssets>> assets,
                    eng::Query<eng::Entity, const voxel::VoxelBody&, eng::Without<RoofDone>> bodies) {
    if (!meshes || !assets) return;
    std::size_t dressed = 0;
    bodies.each([&](eng::Entity e, const voxel::VoxelBody& body) {
        commands.entity(e).insert(RoofDone{});
        if (!dressable(body)) return;
        std::vector<eng::Entity> props = dress(commands, **meshes, (*assets)->prop_material, e, body);
        if (props.empty()) return;
        commands.entity(e).insert(RoofProps{std::move(props), body.grid.solid_count(), false});
        ++dressed;
    });
    if (dressed > 0) eng::log_info("Rooftops: dressed {} buildings", dressed);
}

// Grids are noted as changed every frame, so that the once-a-second count looks only at those.
void drop_roof_props(eng::Commands commands, eng::Res<eng::Time> time, eng::Local<float> timer,
                     eng::Query<eng::Entity, eng::Ref<voxel::VoxelBody>, eng::Mut<RoofProps>, const eng::GlobalTransform&>
                         bodies,
                     eng::Query<eng::Entity> living, eng::MessageWriter<common::SpawnFx> fx) {
    bodies.each([](eng::Entity, eng::Ref<voxel::VoxelBody> body, eng::Mut<RoofProps> roof, const eng::GlobalTransform&) {
        if (body.is_changed() && !roof->recount) roof.write().recount = true;
    });
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return;
    *timer = 1.0f;
    bodies.each([&](eng::Entity e, eng::Ref<voxel::VoxelBody> body, eng::Mut<RoofProps> roof,
                    const eng::GlobalTransform& world) {
        if (!roof->recount) return;
        roof.write().recount = false;
        const std::size_t now = body->grid.solid_count();
        // In whole numbers, so that exactly 7 % gone keeps the props.
        if (!(roof->voxels * kKeptPercent > std::uint64_t(now) * 100)) return;
        for (eng::Entity prop : roof->props)
            if (living.contains(prop)) commands.entity(prop).despawn();
        commands.entity(e).remove<RoofProps>();
        const glm::vec3 top = world.translation() + glm::vec3(0.0f, float(body->grid.sy) * body->voxel_size, 0.0f);
        fx.write(common::SpawnFx{top, glm::vec3(0.0f), 12, 1.5f, common::FxKind::Dust});
    });
}

}  // namespace

bool is_interior_roof_cell(const std::vector<std::int32_t>& tops, std::int32_t sx, std::int32_t sz,
                           std::int32_t level, std::int32_t x, std::int32_t z) {
    const auto top = [&](std::int32_t cx, std::int32_t cz) {
        return cx < 0 || cz < 0 || cx >= sx || cz >= sz ? std::optional<std::int32_t>{}
                                                        : std::optional<std::int32_t>{tops[std::size_t(cx + sx * cz)]};
    };
    for (const auto& [dx, dz] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        if (top(x + dx, z + dz) != level) return false;
    return true;
}

meshgen::MeshBuilder roof_prop_mesh(std::uint8_t kind) {
    meshgen::MeshBuilder m;
    const glm::vec4 light = srgb(0.72f, 0.73f, 0.74f), dark = srgb(0.20f, 0.21f, 0.23f);
    const glm::vec4 wood = srgb(0.5f, 0.33f, 0.18f), tank = srgb(0.55f, 0.38f, 0.24f);
    switch (kind) {
        case 0:
            box(m, {0.0f, 0.45f, 0.0f}, {1.3f, 0.9f, 1.1f}, light);
            meshgen::add_cylinder(m, {0.0f, 0.92f, 0.0f}, kNone, 0.42f, 0.42f, 0.03f, 14, dark, dark, true);
            for (int i = 0; i < 4; ++i)
                box(m, {0.66f, 0.2f + 0.18f * float(i), 0.0f}, {0.02f, 0.06f, 1.0f}, scaled(light, 0.7f));
            break;
        case 1:
            meshgen::add_cylinder(m, {0.0f, 0.5f, 0.0f}, kNone, 0.18f, 0.18f, 0.5f, 10, light, light, false);
            meshgen::add_cylinder(m, {0.0f, 1.08f, 0.0f}, kNone, 0.36f, 0.05f, 0.1f, 10, light, light, true);
            break;
        case 2:
            meshgen::add_cylinder(m, {0.0f, 2.2f, 0.0f}, kNone, 0.05f, 0.05f, 2.2f, 6, dark, dark, false);
            for (int i = 0; i < 3; ++i)
                box(m, {0.0f, 2.8f + 0.5f * float(i), 0.0f}, {1.0f - 0.24f * float(i), 0.04f, 0.04f}, dark);
            meshgen::add_ellipsoid(m, {0.0f, 4.45f, 0.0f}, glm::vec3(0.1f), 3, 6, srgb(1.0f, 0.1f, 0.1f),
                                   srgb(0.8f, 0.05f, 0.05f), 0.0f, 0);
            break;
        case 3: {
            box(m, {0.0f, 0.35f, 0.0f}, {0.12f, 0.7f, 0.12f}, dark);
            meshgen::MeshBuilder dish;
            meshgen::add_ellipsoid(dish, glm::vec3(0.0f), {0.55f, 0.14f, 0.55f}, 5, 10, srgb(0.92f, 0.92f, 0.9f),
                                   srgb(0.8f, 0.8f, 0.78f), 0.0f, 0);
            meshgen::append_transformed(m, dish, glm::mat3_cast(about_x(-0.6f)), {0.0f, 0.85f, 0.0f});
            break;
        }
        case 4:
            for (int i = 0; i < 3; ++i) {
                const float x = -1.1f + 1.1f * float(i);
                box(m, {x, 0.55f, 0.0f}, {1.04f, 0.06f, 1.6f}, srgb(0.1f, 0.16f, 0.36f), about_x(-0.5f));
                box(m, {x, 0.580715f, -0.0167799f}, {0.02f, 0.01f, 1.56f}, srgb(0.8f, 0.82f, 0.86f), about_x(-0.5f));
                box(m, {x, 0.25f, 0.25f}, {0.06f, 0.6f, 0.06f}, light);
            }
            break;
        case 5: {
            box(m, {0.0f, 0.25f, 0.0f}, {3.2f, 0.5f, 1.2f}, wood);
            const glm::vec4 tops[4] = {srgb(0.2f, 0.55f, 0.2f), srgb(0.3f, 0.62f, 0.22f), srgb(0.95f, 0.4f, 0.55f),
                                       srgb(0.25f, 0.5f, 0.18f)};
            for (std::uint32_t i = 0; i < 4; ++i)
                meshgen::add_ellipsoid(m, {-1.2f + 0.8f * float(i), 0.75f, 0.0f}, {0.38f, 0.32f, 0.38f}, 4, 7, tops[i],
                                       scaled(tops[i], 0.75f), 0.15f, i + 3);
            box(m, {0.0f, 0.25f, 1.3f}, {1.4f, 0.1f, 0.44f}, wood);
            break;
        }
        case 6:
            for (const auto& [x, z] : {std::pair{-0.9f, -0.9f}, {0.9f, -0.9f}, {-0.9f, 0.9f}, {0.9f, 0.9f}})
                box(m, {x, 0.9f, z}, {0.14f, 1.8f, 0.14f}, dark);
            box(m, {0.0f, 1.8f, 0.0f}, {2.4f, 0.12f, 2.4f}, dark);
            meshgen::add_cylinder(m, {0.0f, 2.95f, 0.0f}, kNone, 1.25f, 1.25f, 1.1f, 16, tank, tank, false);
            for (const float y : {2.2f, 3.0f, 3.8f})
                meshgen::add_cylinder(m, {0.0f, y, 0.0f}, kNone, 1.27f, 1.27f, 0.04f, 16, dark, dark, false);
            meshgen::add_cone(m, {0.0f, 4.05f, 0.0f}, kNone, 1.35f, 0.8f, 16, scaled(tank, 0.8f), scaled(tank, 0.6f));
            break;
        default: {
            const glm::vec4 yellow = srgb(1.0f, 0.82f, 0.1f);
            box(m, {0.0f, 0.05f, 0.0f}, {6.4f, 0.1f, 6.4f}, srgb(0.5f, 0.52f, 0.55f));
            box(m, {-1.0f, 0.11f, 0.0f}, {0.36f, 0.04f, 2.6f}, yellow);
            box(m, {1.0f, 0.11f, 0.0f}, {0.36f, 0.04f, 2.6f}, yellow);
            box(m, {0.0f, 0.11f, 0.0f}, {2.0f, 0.04f, 0.36f}, yellow);
            for (int k = 0; k < 24; ++k) {
                const float theta = 2.0f * 3.14159265f * float(k) / 24.0f;
                box(m, {2.6f * std::cos(theta), 0.11f, 2.6f * std::sin(theta)}, {0.24f, 0.04f, 0.6f},
                    srgb(0.95f, 0.95f, 0.95f), about_y(-theta));
            }
            break;
        }
    }
    return m;
}

void RoofsPlugin::build(eng::App& app) const {
    app.add_systems(eng::Update,
                    eng::systems<dress_rooftops, drop_roof_props>().run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<build_roof_props>());
}

}  // namespace roofs
