// Every lot of the world as a voxel building when play begins: planned, damaged as the
// save left it, meshed and given its collider on the workers, then spawned in lot order
// on this thread so that the structure keys never depend on the thread count.
#include <cmath>

#include "engine/ecs.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "voxel/voxel.h"

namespace voxel {
namespace {

constexpr float kSignVoxel = 0.4f;
constexpr std::uint8_t kSnow = 41;

std::size_t town_workers() { return eng::machine_worker_count(); }

// Clears the listed cells that lie inside the grid.
void clear_cells(VoxelGrid& grid, const std::vector<std::uint32_t>& listed) {
    for (std::uint32_t i : listed)
        if (i < grid.cells.size()) grid.cells[i] = 0;
}

glm::vec3 apply(const eng::Transform& t, glm::vec3 p) { return t.translation + t.rotation * p; }

std::vector<std::uint64_t> sign_anchors(const VoxelGrid& building, glm::vec2 hang, std::int32_t sign_width) {
    const float half = 0.5f * float(building.sx), across = 0.2f * float(sign_width);
    // Centred on the sign wherever it hangs, so the motel's pole holds its sign up.
    const auto x0 = std::int32_t(std::floor(half - across + hang.x));
    const auto x1 = std::int32_t(std::ceil(half + across + hang.x));
    const std::int32_t y0 = std::int32_t(std::floor(hang.y + 1.0f)) - 2;
    const auto y1 = std::int32_t(std::ceil(hang.y + 3.8f));
    std::vector<std::uint64_t> anchors;
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t z = 0; z <= 2; ++z)
            for (std::int32_t x = x0; x <= x1; ++x)
                if (building.at(x, y, z) != 0) anchors.push_back(building.index(x, y, z));
    return anchors;
}

void find_chimneys(PlannedLot& lot) {
    const VoxelGrid& g = lot.building.grid;
    for (std::int32_t z = 0; z < g.sz; ++z)
        for (std::int32_t x = 0; x < g.sx; ++x) {
            std::int32_t y = g.sy - 1;
            while (y >= 0 && g.at(x, y, z) == 0) --y;
            if (y <= 0 || g.at(x, y, z) != kSnow) continue;
            const std::uint8_t below = g.at(x, y - 1, z);
            if (below != 17 && below != 3) continue;
            const glm::vec3 top{float(x) + 0.5f - 0.5f * float(g.sx), float(y), float(z) + 0.5f - 0.5f * float(g.sz)};
            lot.chimneys.push_back(apply(lot.building.transform, top));
        }
}

PlannedLot plan_lot(const worldgen::IslandLayout& layout, std::size_t i) {
    const worldgen::Lot& lot = layout.lots[i];
    PlannedLot p;
    p.lot = i;
    p.kind = lot.kind;
    p.culture = lot_culture(layout, lot);
    SplitMix64 rng = lot_stream(i, layout.seed);
    BuildingBlueprint blueprint = plan_lot_building(lot, p.culture, rng);

    const bool in_town = lot.town >= 0 && std::uint64_t(lot.town) < layout.towns.size();
    const float ground = worldgen::height_at(layout, lot.centre.x, lot.centre.y) + 0.3f;
    const float y = in_town ? std::min(layout.towns[std::size_t(lot.town)].base_height, ground) : ground;
    eng::Transform t;
    t.translation = {lot.centre.x, y, lot.centre.y};
    t.rotation = glm::quat(std::cos(-0.5f * lot.angle), 0.0f, std::sin(-0.5f * lot.angle), 0.0f);
    const VoxelGrid& g = blueprint.grid;
    p.building.offset = {-0.5f * float(g.sx), -1.0f, -0.5f * float(g.sz)};
    p.building.transform = t;
    p.building.name = blueprint.name;
    for (SignPiece& piece : blueprint.pieces) {
        PlannedBody sign;
        const glm::vec3 at{piece.x, piece.y, -0.5f * float(g.sz) + 0.1f * std::min(piece.z, 0.0f)};
        sign.transform.translation = apply(t, at);
        sign.transform.rotation = t.rotation;
        sign.voxel_size = kSignVoxel;
        sign.offset = {-0.2f * float(piece.grid.sx), 0.0f, -0.8f};
        sign.name = "Sign";
        sign.hang = {piece.x, piece.y};
        sign.grid = std::move(piece.grid);
        p.signs.push_back(std::move(sign));
    }
    p.building.grid = std::move(blueprint.grid);
    return p;
}

void replay_lot(PlannedLot& lot, const StructureEdits& saved) {
    PlannedBody& b = lot.building;
    if (auto found = saved.pending.find(lot.key); found != saved.pending.end()) {
        if (saved.design_changed && lot.culture == 0 && lot.kind == worldgen::BuildingKind::Shop &&
            !has_previous_shop_design(b.grid)) {
            lot.shop_redesigned = true;
        } else {
            VoxelGrid damaged = b.grid;
            clear_cells(damaged, found->second);
            const std::size_t before = b.grid.solid_count(), after = damaged.solid_count();
            // All but destroyed (a thirtieth or less left): it comes back whole.
            if (before < 30 * after) {
                b.grid = std::move(damaged);
                b.removed = found->second;
                b.keeps_edit = true;
            }
        }
    }
    std::uint32_t key = lot.key + 1;
    for (PlannedBody& sign : lot.signs) {
        if (auto found = saved.pending.find(key); found != saved.pending.end()) {
            clear_cells(sign.grid, found->second);
            sign.removed = found->second;
            sign.keeps_edit = true;
        }
        sign.anchors = sign_anchors(b.grid, sign.hang, sign.grid.sx);
        ++key;
    }
    if (lot.culture == 7) find_chimneys(lot);
}

template <typename F>
void each_body(std::vector<PlannedLot>& lots, std::size_t workers, F&& fn) {
    eng::for_each_task("town build", lots.size(), workers, [&](std::size_t i) {
        fn(lots[i].building);
        for (PlannedBody& sign : lots[i].signs) fn(sign);
    });
}

}  // namespace

void build_towns(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 eng::Res<VoxelMaterials> materials, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                 eng::ResMut<StructureEdits> edits) {
    if (!layout) return;
    const std::size_t workers = town_workers();
    StructureEdits saved;
    saved.pending = std::exchange(edits->pending, {});
    saved.design_changed = std::exchange(edits->design_changed, false);
    std::vector<PlannedLot> lots = plan_town_lots(**layout, workers);
    const std::size_t redesigned = replay_saved_damage(lots, saved, workers);
    prebuild_town_meshes(lots, workers);
    prebuild_town_colliders(lots, workers);
    Chimneys chimneys;
    std::uint32_t structures = 0;
    for (const PlannedLot& lot : lots) {
        chimneys.points.insert(chimneys.points.end(), lot.chimneys.begin(), lot.chimneys.end());
        structures += 1 + std::uint32_t(lot.signs.size());
    }
    spawn_town_lots(commands, *meshes, *materials, lots, *edits);
    eng::log_info("Spawned {} voxel structures ({} chimneys up North)", structures, chimneys.points.size());
    if (redesigned > 0)
        eng::log_info("{} damaged shops have a new shape now: rebuilt, their old damage dropped", redesigned);
    commands.insert_resource(std::move(chimneys));
}

bool has_previous_shop_design(const VoxelGrid& grid) {
    return grid.sy == 8 && grid.sx > 1 && grid.sz > 0 && grid.at(1, 2, 0) != 0 && grid.at(grid.sx / 2, 7, 0) != 30;
}

std::vector<PlannedLot> plan_town_lots(const worldgen::IslandLayout& layout, std::size_t workers) {
    std::vector<PlannedLot> lots(layout.lots.size());
    eng::for_each_task("town plan", lots.size(), workers, [&](std::size_t i) { lots[i] = plan_lot(layout, i); });
    return lots;
}

std::size_t replay_saved_damage(std::vector<PlannedLot>& lots, const StructureEdits& saved, std::size_t workers) {
    std::uint32_t key = 0;
    for (PlannedLot& lot : lots) {
        lot.key = key;
        key += 1 + std::uint32_t(lot.signs.size());
    }
    eng::for_each_task("town damage", lots.size(), workers, [&](std::size_t i) { replay_lot(lots[i], saved); });
    std::size_t redesigned = 0;
    for (const PlannedLot& lot : lots) redesigned += lot.shop_redesigned;
    return redesigned;
}

void prebuild_town_meshes(std::vector<PlannedLot>& lots, std::size_t workers) {
    each_body(lots, workers, [](PlannedBody& b) {
        if (!b.prebuilt) b.prebuilt.emplace();
        b.prebuilt->meshes = mesh_voxel_body(b.grid, b.voxel_size, b.offset);
    });
}

void prebuild_town_colliders(std::vector<PlannedLot>& lots, std::size_t workers) {
    each_body(lots, workers, [](PlannedBody& b) {
        if (!b.prebuilt) b.prebuilt.emplace();
        b.prebuilt->collider = body_collider(b.grid, b.voxel_size, b.offset);
    });
}

void spawn_town_lots(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const VoxelMaterials& materials,
                     std::vector<PlannedLot>& lots, StructureEdits& edits) {
    const auto spawn = [&](PlannedBody& b, std::uint32_t key) {
        if (b.keeps_edit) edits.structures[key] = b.removed;
        return spawn_voxel_body(commands, meshes, materials, std::move(b.grid), b.voxel_size, b.offset, b.transform, 0,
                                true, std::int32_t(key), std::move(b.name), glm::vec3(0.0f), std::move(b.removed),
                                std::move(b.prebuilt));
    };
    for (PlannedLot& lot : lots) {
        const std::optional<eng::Entity> building = spawn(lot.building, lot.key);
        std::uint32_t key = lot.key + 1;
        for (PlannedBody& sign : lot.signs) {
            std::vector<std::uint64_t> anchors = std::move(sign.anchors);
            const std::optional<eng::Entity> body = spawn(sign, key++);
            if (body && building) {
                const std::uint64_t total = anchors.size();
                commands.entity(*body).insert(SignOf{std::move(anchors), *building, total});
            }
        }
        if (building) commands.entity(*building).insert(BuildingLot{lot.lot});
    }
}

}  // namespace voxel
