// Pixels of a bridge over a channel, seen from the side under Xvfb (Mesa's software GL):
// the concrete deck edge and the orange rail band stand over open water, piers reach
// down to the channel floor and there is daylight between them.
#include "engine/render.h"
#include "islets/islets.h"
#include "support/channel.h"
#include "support/gl.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr std::uint32_t kSize = 256;
constexpr eng::MeshId kDeck = 1;
constexpr eng::MaterialId kPaint = 1;
const glm::vec4 kSky{0.1f, 0.2f, 0.6f, 1.0f};

struct Rgb {
    int r, g, b;
};

class IsletsBridgeGl : public test::RendererFixture {
protected:
    IsletsBridgeGl() : RendererFixture(kSize) {}
};

}  // namespace

TEST_F(IsletsBridgeGl, DeckRailsAndPiersOverTheChannel) {
    const worldgen::IslandLayout layout = test::channel_layout();
    const worldgen::Road road = test::channel_road();
    const islets::BridgeParts parts = islets::bridge_parts(layout, road);
    ASSERT_GT(parts.segments, 0);

    // Two neighbouring piers on the near (-z) side, well inside the channel.
    const float z = road.points.front().z;
    const float mid_x = (test::channel_x(test::kChannelFirstCol) + test::channel_x(test::kChannelLastCol)) / 2.0f;
    std::vector<glm::vec3> near_columns;
    for (const solids::SolidPiece& s : parts.solids)
        if (s.cylinder && s.position.z < z && std::fabs(s.position.x - mid_x) < 30.0f) near_columns.push_back(s.position);
    std::sort(near_columns.begin(), near_columns.end(), [](glm::vec3 a, glm::vec3 b) { return a.x < b.x; });
    ASSERT_GE(near_columns.size(), 2u);
    const glm::vec3 pier = near_columns[0];
    // Halfway between the piers stands a post or a lamp pole now and then: 1 m on is clear.
    const float between = (near_columns[0].x + near_columns[1].x) / 2.0f + 1.0f;

    eng::Mesh mesh;
    mesh.positions = parts.deck.positions;
    mesh.normals = parts.deck.normals;
    mesh.colors = parts.deck.colours;
    mesh.indices = parts.deck.indices;
    renderer->set_mesh(kDeck, mesh);
    eng::Material paint;
    paint.standard.base_color = glm::vec4(1);
    paint.standard.perceptual_roughness = 0.9f;
    renderer->set_material(kPaint, paint);

    eng::CameraView cam;
    cam.target = eng::RenderTarget::to_image(kTarget);
    const glm::vec3 eye{pier.x + 4.0f, 4.0f, z - 45.0f};
    cam.world_from_view = glm::inverse(glm::lookAt(eye, glm::vec3{pier.x + 4.0f, 3.0f, z}, glm::vec3(0, 1, 0)));
    cam.projection.fov_y = glm::radians(50.0f);
    cam.tonemapping = eng::Tonemapping::None;
    cam.clear = {eng::ClearKind::Custom, kSky};
    eng::FrameData f;
    f.cameras.push_back(cam);
    f.items.push_back(test::draw_item(kDeck, kPaint, glm::vec3(0)));
    eng::DirectionalLight sun;
    sun.direction = glm::normalize(glm::vec3(0.2f, -0.6f, 0.8f));
    sun.illuminance = 1500;
    f.directional_lights = {sun};
    f.ambient.brightness = 80;
    renderer->render(f);
    const std::vector<std::uint8_t> px = renderer->read_image(kTarget);
    ASSERT_EQ(px.size(), std::size_t{kSize} * kSize * 4);

    const auto at = [&](glm::vec3 world) {
        const std::optional<glm::vec2> v = eng::world_to_viewport(cam, {kSize, kSize}, world);
        EXPECT_TRUE(v.has_value());
        if (!v) return Rgb{0, 0, 0};
        const std::size_t i = (std::size_t(v->y) * kSize + std::size_t(v->x)) * 4;
        return Rgb{px[i], px[i + 1], px[i + 2]};
    };
    const float deck_y = road.points[road.points.size() / 2].y;
    const float w = road.half_width + 1.35f;
    const Rgb sky = at({between, -1.0f, pier.z});             // under the deck between two piers
    const Rgb column = at({pier.x, -1.0f, pier.z - 0.74f});   // a pier's near face
    const Rgb edge = at({between, deck_y - 0.5f, z - w});     // the deck's outer face
    const Rgb band = at({between, deck_y + 0.5f, z - road.half_width - 1.2f});  // the rail's orange band
    const Rgb above = at({between, deck_y + 4.0f, z - w});    // over the railing

    const auto is_sky = [](Rgb c) { return c.b > c.r + 60 && c.b > c.g + 30; };
    const auto is_grey = [](Rgb c) { return c.r + c.g + c.b > 90 && std::abs(c.r - c.b) < 30; };
    EXPECT_TRUE(is_sky(sky)) << sky.r << " " << sky.g << " " << sky.b;
    EXPECT_TRUE(is_sky(above)) << above.r << " " << above.g << " " << above.b;
    EXPECT_TRUE(is_grey(column)) << column.r << " " << column.g << " " << column.b;
    EXPECT_TRUE(is_grey(edge)) << edge.r << " " << edge.g << " " << edge.b;
    EXPECT_GT(band.r, band.g + 40) << band.r << " " << band.g << " " << band.b;
    EXPECT_GT(band.g, band.b) << "orange, not red";
}
