#include <gtest/gtest.h>

#include <cmath>

#include "common/common.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "props/props.h"
#include "roofs/roofs.h"
#include "support/app.h"
#include "voxel/voxel.h"

namespace {

using voxel::VoxelGrid;

VoxelGrid solid(std::int32_t sx, std::int32_t sy, std::int32_t sz) {
    VoxelGrid g = VoxelGrid::sized(sx, sy, sz);
    std::fill(g.cells.begin(), g.cells.end(), std::uint8_t(1));
    return g;
}

// The rooftops in a playing headless app, the props module's white material in place.
struct RoofApp : test::HeadlessApp {
    RoofApp() {
        in_state(common::AppState::Playing).with_shared_messages();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(eng::TransformPlugin{}, roofs::RoofsPlugin{});
        collect<common::SpawnFx>();
        props::PropAssets assets;
        assets.prop_material = world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
        world().insert_resource(std::move(assets));
        materials = voxel::make_voxel_materials(*world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                *world().resource_mut<eng::Assets<eng::StandardMaterial>>());
        update();
    }

    eng::Entity spawn(VoxelGrid grid, std::string name = "Shop", std::int32_t structure = 4, float size = 1.0f) {
        eng::CommandQueue queue;
        eng::Commands commands{world(), queue};
        auto e = voxel::spawn_voxel_body(commands, *world().resource_mut<eng::Assets<eng::Mesh>>(), materials,
                                         std::move(grid), size, glm::vec3(0.0f), eng::Transform{}, 0, true, structure,
                                         std::move(name), glm::vec3(0.0f), {});
        queue.apply(world());
        EXPECT_TRUE(e.has_value());
        return *e;
    }
    std::size_t props_on(eng::Entity e) {
        const roofs::RoofProps* p = world().get<roofs::RoofProps>(e);
        return p ? p->props.size() : 0;
    }
    std::vector<glm::vec3> prop_places(eng::Entity e) {
        std::vector<glm::vec3> out;
        for (eng::Entity p : world().get<roofs::RoofProps>(e)->props) out.push_back(world().get<eng::Transform>(p)->translation);
        return out;
    }
    std::size_t puffs() {
        std::size_t n = 0;
        for (const common::SpawnFx& f : collected<common::SpawnFx>()) n += f.kind == common::FxKind::Dust;
        return n;
    }
    voxel::VoxelMaterials materials;
};

TEST(Roofs, PropsFollowTheRoofArea) {
    struct Case {
        std::int32_t nx, nz;  // interior roof cells
        float size;
        std::size_t props;
    };
    const Case cases[] = {
        {6, 6, std::sqrt(29.0f / 36.0f), 1},  // 29 m²
        {10, 6, 1.0f, 2},                     // 60 m²
        {20, 12, 1.0f, 7},                    // 240 m²: eight by area, seven at most
        {3, 4, 1.0f, 1},                      // exactly 12 m²
        {11, 1, 1.0f, 0},                     // 11 m²: too small
    };
    for (const Case& c : cases) {
        RoofApp app;
        const eng::Entity e = app.spawn(solid(c.nx + 2, 3, c.nz + 2), "Shop", 4, c.size);
        app.frames(2);
        EXPECT_NE(app.world().get<roofs::RoofDone>(e), nullptr);
        EXPECT_EQ(app.props_on(e), c.props) << c.nx << " x " << c.nz;
    }
}

TEST(Roofs, TheRoofLevelIsTheCommonestTopAndTiesGoUp) {
    RoofApp app;
    VoxelGrid g = solid(12, 5, 12);
    for (std::int32_t y = 3; y < 5; ++y)
        for (std::int32_t z = 0; z < 12; ++z)
            for (std::int32_t x = 0; x < 6; ++x) g.cells[g.index(x, y, z)] = 0;
    const eng::Entity e = app.spawn(std::move(g));
    app.frames(2);
    ASSERT_EQ(app.props_on(e), 1u);
    const glm::vec3 p = app.prop_places(e)[0];
    EXPECT_FLOAT_EQ(p.y, 5.0f);
    EXPECT_GT(p.x, 6.0f);
}

TEST(Roofs, SignsAndGasStationsAreLookedAtButNeverDressed) {
    for (const char* name : {"Sign", "Gas Station", "Old Gas Station Diner"}) {
        RoofApp app;
        const eng::Entity e = app.spawn(solid(12, 3, 12), name);
        app.frames(2);
        EXPECT_NE(app.world().get<roofs::RoofDone>(e), nullptr) << name;
        EXPECT_EQ(app.world().get<roofs::RoofProps>(e), nullptr) << name;
    }
}

TEST(Roofs, MoreThanSevenPercentGoneTakesThePropsWithOnePuff) {
    RoofApp app;
    const eng::Entity e = app.spawn(solid(10, 3, 10));  // 300 cells, 64 m² of roof
    app.frames(2);
    ASSERT_EQ(app.props_on(e), 2u);
    const std::vector<eng::Entity> props = app.world().get<roofs::RoofProps>(e)->props;
    const auto knock_out = [&](std::size_t n) {
        voxel::VoxelBody& b = *app.world().get_mut<voxel::VoxelBody>(e);
        std::size_t done = 0;
        for (std::size_t i = 0; i < b.grid.cells.size() && done < n; ++i)
            if (b.grid.cells[i] != 0) b.grid.cells[i] = 0, ++done;
    };
    knock_out(21);  // exactly 7 %
    app.frames(80);
    EXPECT_EQ(app.props_on(e), 2u);
    EXPECT_EQ(app.puffs(), 0u);

    // One prop already gone by other means is not despawned again; the other still goes.
    app.world().despawn(props[0]);
    knock_out(1);
    app.frames(80);
    EXPECT_EQ(app.world().get<roofs::RoofProps>(e), nullptr);
    EXPECT_NE(app.world().get<roofs::RoofDone>(e), nullptr);
    EXPECT_FALSE(app.world().alive(props[1]));
    EXPECT_EQ(app.puffs(), 1u);
    app.frames(80);
    EXPECT_EQ(app.puffs(), 1u);
}

TEST(Roofs, EveryKindHasAMeshStandingOnItsFoot) {
    for (std::uint8_t k = 0; k < roofs::kPropKinds; ++k) {
        const meshgen::MeshBuilder m = roofs::roof_prop_mesh(k);
        ASSERT_FALSE(m.indices.empty()) << int(k);
        float low = 1e9f;
        for (const glm::vec3& p : m.positions) low = std::min(low, p.y);
        EXPECT_NEAR(low, 0.0f, 0.06f) << int(k);
    }
}

}  // namespace
