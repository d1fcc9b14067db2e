#include <gtest/gtest.h>

#include "engine/render.h"
#include "terrain/material.h"
#include "support/shader_scene.h"

namespace {

worldgen::Tunnel tunnel(glm::vec3 start, glm::vec3 end, float half_width, float clear_height) {
    worldgen::Tunnel t;
    t.start = start;
    t.end = end;
    t.half_width = half_width;
    t.clear_height = clear_height;
    return t;
}

TEST(TerrainMaterial, CutsOutTheFirstTwoTunnelsWithTheirMargins) {
    worldgen::IslandLayout l;
    EXPECT_EQ(terrain::tunnel_cutouts(l), (std::array<glm::vec4, 4>{}));
    l.tunnels.push_back(tunnel({1, 2, 3}, {4, 5, 6}, 3.5f, 5.0f));
    std::array<glm::vec4, 4> one = terrain::tunnel_cutouts(l);
    EXPECT_EQ(one[0], glm::vec4(1, 2, 3, 3.9f));
    EXPECT_EQ(one[1], glm::vec4(4, 5, 6, 5.3f));
    EXPECT_EQ(one[2], glm::vec4(0.0f));
    EXPECT_EQ(one[3], glm::vec4(0.0f));
    l.tunnels.push_back(tunnel({7, 8, 9}, {10, 11, 12}, 4.0f, 6.0f));
    l.tunnels.push_back(tunnel({99, 99, 99}, {99, 99, 99}, 9.0f, 9.0f));
    const std::array<glm::vec4, 4> three = terrain::tunnel_cutouts(l);
    EXPECT_EQ(three[2], glm::vec4(7, 8, 9, 4.4f));
    EXPECT_EQ(three[3], glm::vec4(10, 11, 12, 6.3f));

    eng::Assets<eng::Image> images;
    eng::Handle<eng::Image> ground = images.add(eng::Image::filled(2, 2, {255, 255, 255, 255}));
    const terrain::TerrainMaterial m = terrain::terrain_material(ground, l);
    EXPECT_EQ(m.base.base_color, glm::vec4(1.0f));
    EXPECT_FLOAT_EQ(m.base.perceptual_roughness, 0.93f);
    EXPECT_FLOAT_EQ(m.base.reflectance, 0.25f);
    EXPECT_EQ(m.base.alpha_mode, eng::AlphaMode::Opaque);
    EXPECT_EQ(m.extension.textures()[0], ground.id());
    EXPECT_EQ(m.extension.c, three[2]);
    eng::Std140Writer w;
    m.extension.write_uniforms(w);
    EXPECT_EQ(w.finish().size(), 64u);
    EXPECT_EQ(terrain::TerrainExt::fragment_shader(), terrain::kTerrainShader);
}

TEST(TerrainMaterial, TheShaderIsRegisteredBeforeStartUp) {
    eng::App app;
    app.init_resource<eng::Assets<eng::Shader>>();
    app.add_plugins(eng::MaterialPlugin<terrain::TerrainMaterial>{});
    app.add_systems(eng::PreStartup, eng::systems<terrain::register_terrain_shader>());
    app.update();
    const eng::Shader* s = app.world().resource<eng::Assets<eng::Shader>>()->get(terrain::kTerrainShader);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->path, "quillmoor/terrain.glsl");
    EXPECT_NE(s->source.find("material_fragment"), std::string::npos);
}

// A ground texture in which each texel covers 64 m: the column west of x = 0 is red,
// the one east of it blue. Seen from above, a tube along z at x = 20 is cut out.
TEST(TerrainMaterialGl, TheGroundShowsItsTextureAndATunnelCutsThrough) {
    test::ShaderScene scene;
    ASSERT_TRUE(scene.renderer);
    constexpr eng::ImageId kGround = 5;
    constexpr eng::MeshId kPlane = 1;
    eng::Image ground = eng::Image::filled(128, 32, {40, 160, 40, 255});
    ground.sampler.linear = false;
    for (std::uint32_t y = 0; y < 32; ++y) {
        std::uint8_t* row = ground.data.data() + std::size_t(y) * 128 * 4;
        row[15 * 4 + 0] = 200, row[15 * 4 + 1] = 30, row[15 * 4 + 2] = 30;
        row[16 * 4 + 0] = 30, row[16 * 4 + 1] = 30, row[16 * 4 + 2] = 200;
    }
    scene.renderer->set_image(kGround, ground);
    scene.renderer->set_mesh(kPlane, eng::Mesh::plane({120.0f, 120.0f}));

    worldgen::IslandLayout l;
    l.tunnels.push_back(tunnel({20, 0, -30}, {20, 0, 30}, 3.6f, 5.7f));
    // A second tube passing 5 m under the ground: more than 4 m below its road line, it cuts nothing.
    l.tunnels.push_back(tunnel({-20, 5, -30}, {-20, 5, 30}, 3.6f, 5.7f));
    terrain::TerrainMaterial m = terrain::terrain_material(eng::Handle<eng::Image>::weak(kGround), l);
    const eng::MaterialId mat =
        scene.material(m, test::shader_source(
                              [](eng::App& app) {
                                  app.add_systems(eng::PreStartup, eng::systems<terrain::register_terrain_shader>());
                              },
                              terrain::kTerrainShader));

    eng::FrameData f;
    f.cameras.push_back(scene.camera({0, 90, 0}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kPlane, mat, {0, 0, 0}));
    f.ambient.brightness = 0;
    eng::DirectionalLight sun;
    sun.direction = {0, -1, 0};
    sun.illuminance = 1500;
    f.directional_lights = {sun};
    const std::vector<std::uint8_t> px = scene.draw(f);

    const test::Rgba west = scene.at(f, px, {-35, 0, 5});
    const test::Rgba east = scene.at(f, px, {35, 0, 5});
    const test::Rgba tube = scene.at(f, px, {20, 0, 5});
    const test::Rgba past_start = scene.at(f, px, {20, 0, -40});
    const test::Rgba over_deep_tube = scene.at(f, px, {-20, 0, 5});
    EXPECT_GT(west.r, west.b + 60) << west.r << " " << west.g << " " << west.b;
    EXPECT_GT(west.r, west.g + 60);
    EXPECT_GT(east.b, east.r + 60) << east.r << " " << east.g << " " << east.b;
    EXPECT_EQ(tube.r + tube.g + tube.b, 0) << "the clear colour shows through the cut";
    EXPECT_GT(past_start.b, 40) << "beyond the tube's end the ground is drawn";
    EXPECT_GT(over_deep_tube.r, 40) << "ground more than 4 m above a tube is drawn";
}

// White ground seen from close by: on the snowfields (past x = 3160) a few tiny cells
// flash far brighter than the lit snow; west of x = 2980 none do.
TEST(TerrainMaterialGl, SnowGlittersOnlyInTheNorth) {
    test::ShaderScene scene;
    ASSERT_TRUE(scene.renderer);
    constexpr eng::ImageId kGround = 5;
    constexpr eng::MeshId kPlane = 1;
    scene.renderer->set_image(kGround, eng::Image::filled(64, 16, {235, 235, 235, 255}));
    scene.renderer->set_mesh(kPlane, eng::Mesh::plane({20.0f, 20.0f}));
    const terrain::TerrainMaterial m =
        terrain::terrain_material(eng::Handle<eng::Image>::weak(kGround), worldgen::IslandLayout{});
    const eng::MaterialId mat = scene.material(
        m, test::shader_source(
               [](eng::App& app) {
                   app.add_systems(eng::PreStartup, eng::systems<terrain::register_terrain_shader>());
               },
               terrain::kTerrainShader));
    auto sparkles_at = [&](float x) {
        eng::FrameData f;
        f.cameras.push_back(scene.camera({x, 6, 3}, {x, 0, 3}));
        f.items.push_back(test::draw_item(kPlane, mat, {x, 0, 3}));
        f.ambient.brightness = 0;
        eng::DirectionalLight sun;
        sun.direction = {0, -1, 0};
        sun.illuminance = 1500;
        f.directional_lights = {sun};
        const std::vector<std::uint8_t> px = scene.draw(f);
        int bright = 0, lit = 0;
        for (std::size_t i = 0; i < px.size(); i += 4) {
            if (px[i] >= 250 && px[i + 1] >= 250 && px[i + 2] >= 250) ++bright;
            if (px[i] > 100) ++lit;
        }
        EXPECT_GT(lit, int(px.size() / 4) * 9 / 10) << "the snow fills the view at x = " << x;
        return bright;
    };
    EXPECT_GT(sparkles_at(3500.0f), 0);
    EXPECT_EQ(sparkles_at(2900.0f), 0);
}

}  // namespace
