// The road furniture under Xvfb (Mesa's software GL): a small world with one town edge and
// one dead end is dressed by the pass, and its pieces are drawn where the pass put them.
// With QUILL_SHOT_DIR set the pictures are kept there as roadside_edge_leaving.png,
// roadside_edge_arriving.png and roadside_dead_end.png.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "roadside/roadside.h"
#include "support/gl.h"
#include "support/layout.h"
#include "support/picture.h"
#include "support/roads.h"

namespace {

constexpr std::uint32_t kSize = 640;
const glm::vec4 kSky{0.55f, 0.7f, 0.9f, 1.0f};

worldgen::Town named_town(glm::vec2 centre, std::string name) {
    worldgen::Town t;
    t.name = std::move(name);
    t.centre = centre;
    t.radius = 20.0f;
    t.culture = 7;  // round speed signs and a blue town sign behind the arriving one
    return t;
}

// Ground at 1 m; a country road from Frostbottom to Chillwick along +x; elsewhere a town
// street crossed by a lane, its west end a dead end.
worldgen::IslandLayout fixture() {
    worldgen::IslandLayout l = test::flat_layout(16, 16, 1.0f);
    l.towns.push_back(named_town({0, 0}, "Frostbottom"));
    l.towns.push_back(named_town({2400, 0}, "Chillwick"));
    worldgen::Road road = test::road({{0, 1, 0}, {2400, 1, 0}});
    road.from = 0, road.to = 1;
    l.roads.push_back(road);
    worldgen::Road street = test::road({{0, 1, 200}, {60, 1, 200}}, 3.0f, true);
    street.from = street.to = 0;
    l.roads.push_back(street);
    l.roads.push_back(test::road({{40, 1, 150}, {40, 1, 250}}, 3.0f));
    l.island_road_count = l.roads.size();
    return l;
}

class RoadsideSceneGl : public test::RendererFixture {
protected:
    RoadsideSceneGl() : RendererFixture(kSize) {}

    // Grass, the carriageways as dark strips, and every dressed piece with its transform.
    eng::FrameData scene(const worldgen::IslandLayout& layout) {
        eng::World world;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        eng::Commands commands(world, queue);
        placed = roadside::dress_roads(commands, layout, {}, meshes, materials);
        queue.apply(world);
        for (auto [name, t] : world.query<const eng::Name&, const eng::Transform&>())
            pieces.push_back({name.text, t.translation});

        eng::Material paint;
        paint.standard.perceptual_roughness = 0.7f;
        renderer->set_material(1, paint);
        meshgen::MeshBuilder ground;
        const glm::vec4 grass = eng::srgb_to_linear(glm::vec4(0.3f, 0.5f, 0.25f, 1.0f));
        const glm::vec4 tarmac = eng::srgb_to_linear(glm::vec4(0.2f, 0.2f, 0.22f, 1.0f));
        meshgen::add_quad(ground, {-300, 1, -300}, {-300, 1, 300}, {300, 1, 300}, {300, 1, -300}, grass);
        for (const worldgen::Road& r : layout.roads) {
            const glm::vec3 a = r.points.front(), b = r.points.back();
            const glm::vec3 d = glm::normalize(b - a), side = glm::vec3{-d.z, 0, d.x} * r.half_width;
            const glm::vec3 up{0, 0.01f + (r.has_pavement ? 0.005f : 0.0f), 0};
            meshgen::add_quad(ground, a + side + up, b + side + up, b - side + up, a - side + up, tarmac);
        }
        eng::FrameData f;
        renderer->set_mesh(1, meshgen::finish_mesh(ground));
        f.items.push_back(test::draw_item(1, 1, glm::vec3(0.0f)));
        eng::MeshId next = 2;
        for (auto [mesh, t] : world.query<const eng::Mesh3d&, const eng::Transform&>()) {
            renderer->set_mesh(next, *meshes.get(mesh.mesh));
            eng::DrawItem d = test::draw_item(next++, 1, glm::vec3(0.0f));
            d.model = glm::translate(glm::mat4(1.0f), t.translation) * glm::mat4_cast(t.rotation);
            f.items.push_back(d);
        }
        eng::DirectionalLight sun;
        sun.direction = glm::normalize(glm::vec3(0.4f, -0.8f, 0.45f));
        sun.illuminance = 1500;
        f.directional_lights = {sun};
        f.ambient.brightness = 300;
        return f;
    }

    eng::CameraView camera(glm::vec3 eye, glm::vec3 target) {
        eng::CameraView cam;
        cam.target = eng::RenderTarget::to_image(kTarget);
        cam.world_from_view = glm::inverse(glm::lookAt(eye, target, glm::vec3(0, 1, 0)));
        cam.projection.fov_y = glm::radians(50.0f);
        cam.tonemapping = eng::Tonemapping::None;
        cam.clear = {eng::ClearKind::Custom, kSky};
        return cam;
    }

    // Draws the scene from the camera, keeps the picture and gives its pixels with the camera.
    std::vector<std::uint8_t> shoot(eng::FrameData f, const eng::CameraView& cam, const char* name) {
        f.cameras.push_back(cam);
        std::vector<std::uint8_t> px = draw(f);
        test::keep_picture(eng::Screenshot{0, cam.target, kSize, kSize, px}, name);
        return px;
    }

    struct Probe {
        const char* what;
        glm::vec3 at;
        bool (*looks_right)(glm::ivec3);
    };
    void expect_probes(const std::vector<std::uint8_t>& px, const eng::CameraView& cam,
                       const std::vector<Probe>& probes) {
        for (const Probe& p : probes) {
            const std::optional<glm::vec2> v = eng::world_to_viewport(cam, {kSize, kSize}, p.at);
            ASSERT_TRUE(v) << p.what;
            const std::size_t i = (std::size_t(v->y) * kSize + std::size_t(v->x)) * 4;
            const glm::ivec3 c{px[i], px[i + 1], px[i + 2]};
            EXPECT_TRUE(p.looks_right(c)) << p.what << " at " << v->x << ", " << v->y << ": " << c.r << " " << c.g
                                          << " " << c.b;
        }
    }

    // Where the first piece of that name stands.
    glm::vec3 first(const std::string& name) const {
        for (const auto& [n, at] : pieces)
            if (n == name) return at;
        ADD_FAILURE() << "no " << name;
        return glm::vec3(0.0f);
    }

    roadside::Furniture placed;
    std::vector<std::pair<std::string, glm::vec3>> pieces;
};

bool greenish(glm::ivec3 c) { return c.g > c.r + 15 && c.g > c.b; }
bool reddish(glm::ivec3 c) { return c.r > c.g + 50 && c.r > c.b + 50; }
bool bluish(glm::ivec3 c) { return c.b > c.r + 40 && c.b > c.g; }
// Lit white reads as a light grey.
bool whitish(glm::ivec3 c) { return c.r > 120 && c.g > 120 && c.b > 120 && std::abs(c.r - c.b) < 30; }
bool wooden(glm::ivec3 c) { return c.r > c.b + 15 && c.g > c.b; }

}  // namespace

TEST_F(RoadsideSceneGl, ATownEdgeHasItsSignsZebraAndPowerLine) {
    ASSERT_TRUE(test::has_gl());
    const worldgen::IslandLayout layout = fixture();
    const eng::FrameData f = scene(layout);
    ASSERT_EQ(placed.direction_signs, 1u + 1u);
    ASSERT_GE(placed.power_spans, 2u);

    // Leaving Frostbottom: the direction sign and the 80 sign face us; the zebra lies behind.
    const eng::CameraView leaving = camera({8, 6, -10}, {48, 2.5f, 4});
    const std::vector<std::uint8_t> out = shoot(f, leaving, "roadside_edge_leaving");
    expect_probes(out, leaving,
                  // Beside the lettering and past the edge lines: "CHILLWICK" makes the board 4.48 m wide.
                  {{"direction sign board", {56.0f - 0.045f, 0.95f + 3.2f, 6.4f + 2.19f}, greenish},
                   {"red rim of the 80 sign", {34.0f - 0.01f, 0.95f + 2.55f + 0.41f, 5.6f}, reddish},
                   {"zebra stripe", {25.0f, 1.075f, 0.85f}, whitish},
                   // Up against the sky, below the cross-arm.
                   {"pole of the power line", {68.0f, 1.0f + 6.9f, 10.0f}, wooden}});

    // Arriving: the 50 sign and the town sign behind it face the traffic into town.
    const eng::CameraView arriving = camera({54, 4, -15}, {36, 2.8f, -5});
    const std::vector<std::uint8_t> in = shoot(f, arriving, "roadside_edge_arriving");
    expect_probes(in, arriving,
                  {{"blue town sign", {38.0f + 0.05f, 0.95f + 2.3f + 0.2f, -5.6f}, bluish},
                   {"red rim of the 50 sign", {34.0f + 0.01f, 0.95f + 2.55f + 0.41f, -5.6f}, reddish}});
}

TEST_F(RoadsideSceneGl, ADeadEndHasItsBarrierAndSign) {
    ASSERT_TRUE(test::has_gl());
    const eng::FrameData f = scene(fixture());
    ASSERT_GE(placed.dead_end_barriers, 1u);
    ASSERT_GE(placed.dead_end_signs, 1u);
    // The barrier faces +x: its own x runs toward -z, so the first rail segment lies at +z.
    const glm::vec3 sign = first("Dead end sign");
    const eng::CameraView cam = camera({45, 3.5f, 190}, {0, 1.6f, 199});
    const std::vector<std::uint8_t> px = shoot(f, cam, "roadside_dead_end");
    expect_probes(px, cam, {{"barrier's first rail segment", {0.6f + 0.08f, 1.03f + 1.05f, 200.0f + 2.5f}, reddish},
                            {"barrier's END board", {0.6f + 0.1f, 1.03f + 1.55f + 0.12f, 200.0f - 2.65f}, whitish},
                            {"dead-end sign's blue face", sign + glm::vec3{0.02f, 2.35f, 0.18f}, bluish}});
}
