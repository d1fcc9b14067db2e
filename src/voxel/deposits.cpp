// Ore deposits: the cells the props planned become small anchored bodies that punches
// break into Stone, Iron and Gold.
#include "voxel/voxel.h"

namespace voxel {

void spawn_ore_deposits(eng::Commands commands, eng::ResMut<props::OreDeposits> deposits,
                        eng::Res<VoxelMaterials> materials, eng::ResMut<eng::Assets<eng::Mesh>> meshes) {
    for (props::DepositPlant& d : deposits->pending) {
        VoxelGrid grid = VoxelGrid::sized(d.nx, d.ny, d.nz);
        grid.cells = std::move(d.cells);
        const float nx = static_cast<float>(d.nx), nz = static_cast<float>(d.nz);
        const eng::Transform at{d.at, glm::angleAxis(d.yaw, glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(1.0f)};
        spawn_voxel_body(commands, *meshes, *materials, std::move(grid), 0.6f, {-0.3f * nx, -0.6f, -0.3f * nz}, at, 2,
                         true, d.structure_key, "Ore Deposit", glm::vec3(0.0f), {});
    }
    deposits->pending.clear();
}

}  // namespace voxel
