// Pixels of painted roads: a country road and a town street with a crossing, drawn from
// above under Xvfb (Mesa's software GL) with vertex colours on a white material.
#include "engine/render.h"
#include "engine/window.h"
#include "support/gl.h"
#include "terrain/roads.h"
#include "worldgen/generator.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>


namespace {

constexpr std::uint32_t kRoadsShot = 256;
constexpr eng::MeshId kRoads = 1;
constexpr eng::MaterialId kPaint = 1;

struct Rgb {
    int r, g, b;
    int sum() const { return r + g + b; }
};

worldgen::Road road_of(std::vector<glm::vec3> points, float half_width, bool street, std::int64_t from) {
    worldgen::Road r;
    r.points = std::move(points);
    r.lengths = worldgen::running_lengths(r.points);
    r.half_width = half_width;
    r.has_pavement = street ? 1 : 0;
    r.from = from;
    return r;
}

class TerrainRoadsGl : public test::RendererFixture {
protected:
    TerrainRoadsGl() : RendererFixture(kRoadsShot) {}
};

}  // namespace

TEST_F(TerrainRoadsGl, MarkingsShowOnDarkAsphaltFromAbove) {
    // A country road along z = -5 (right of travel is +z) and a culture-5 town street along
    // z = 5, crossed at x = 0 by another street.
    worldgen::IslandLayout layout;
    layout.grid_width = layout.grid_rows = 0;
    layout.runway.centre = {-90000.0f, -90000.0f};
    worldgen::Town town;
    town.centre = {0.0f, -3000.0f};
    town.radius = 50.0f;
    town.culture = 5;
    layout.towns.push_back(town);
    layout.roads = {road_of({{-30, 0, -5}, {30, 0, -5}}, 3.0f, false, worldgen::no_town),
                    road_of({{-30, 0, 5}, {30, 0, 5}}, 4.0f, true, 0), road_of({{0, 0, 3}, {0, 0, 40}}, 4.0f, true, 0)};
    const terrain::RoadSegmentIndex index = terrain::road_segment_index(layout.roads);
    meshgen::MeshBuilder b;
    terrain::add_road_and_markings(b, layout.roads[0], 0, layout, index);
    terrain::add_road_and_markings(b, layout.roads[1], 1, layout, index);

    eng::Mesh mesh;
    mesh.positions = b.positions;
    mesh.normals = b.normals;
    mesh.colors = b.colours;
    mesh.indices = b.indices;
    renderer->set_mesh(kRoads, mesh);
    eng::Material paint;
    paint.standard.base_color = glm::vec4(1);
    paint.standard.perceptual_roughness = 0.8f;
    renderer->set_material(kPaint, paint);

    eng::CameraView cam;
    cam.target = eng::RenderTarget::to_image(kTarget);
    cam.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 24, 0), glm::vec3(0), glm::vec3(0, 0, -1)));
    cam.projection.fov_y = glm::radians(50.0f);
    cam.tonemapping = eng::Tonemapping::None;
    cam.clear = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
    eng::FrameData f;
    f.cameras.push_back(cam);
    eng::DrawItem item;
    item.mesh = kRoads;
    item.material = kPaint;
    f.items.push_back(item);
    eng::DirectionalLight sun;
    sun.direction = glm::vec3(0, -1, 0);
    sun.illuminance = 1500;
    f.directional_lights = {sun};
    f.ambient.brightness = 50;
    renderer->render(f);
    const std::vector<std::uint8_t> px = renderer->read_image(kTarget);
    ASSERT_EQ(px.size(), std::size_t{kRoadsShot} * kRoadsShot * 4);

    const auto at = [&](glm::vec3 world) {
        const std::optional<glm::vec2> v = eng::world_to_viewport(cam, {kRoadsShot, kRoadsShot}, world);
        EXPECT_TRUE(v.has_value());
        const std::size_t i = (std::size_t(v->y) * kRoadsShot + std::size_t(v->x)) * 4;
        return Rgb{px[i], px[i + 1], px[i + 2]};
    };
    const Rgb asphalt = at({0, 0, -4.0f});
    const Rgb right_edge = at({10, 0, -2.45f});
    const Rgb left_edge = at({10, 0, -7.55f});
    const Rgb dash = at({-4.5f, 0, -5});  // the third dash: 24 .. 27 m along
    const Rgb gap = at({0, 0, -5});
    const Rgb stripe = at({-6, 0, 5.9f});    // a zebra stripe, 0.65 .. 1.15 right of the street's centre
    const Rgb between = at({-6, 0, 5.4f});   // between two stripes
    const Rgb stop_line = at({-8.67f, 0, 7});  // 0.45 m deep, 4.7 m before the crossing
    const Rgb ground = at({0, 0, -10});

    EXPECT_GT(asphalt.sum(), 0) << "the lit asphalt";
    EXPECT_LT(asphalt.sum(), 200);
    EXPECT_EQ(ground.sum(), 0) << "no road there";
    for (const Rgb& white : {right_edge, left_edge, stripe, stop_line}) {
        EXPECT_GT(white.sum(), asphalt.sum() * 3) << white.r << " " << white.g << " " << white.b;
        EXPECT_LT(std::abs(white.r - white.b), 30) << "white is grey, not tinted";
    }
    EXPECT_GT(dash.r, asphalt.r * 3) << "yellow centre dash";
    EXPECT_LT(dash.b * 2, dash.r);
    EXPECT_LT(std::abs(gap.sum() - asphalt.sum()), 15) << "asphalt between dashes";
    EXPECT_LT(std::abs(between.sum() - asphalt.sum()), 15) << "asphalt between stripes";
}
