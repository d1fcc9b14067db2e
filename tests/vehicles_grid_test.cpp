// Every kind's model from the start-up cache, in a showroom-like grid drawn through the app:
// each vehicle framed on its own bounds in a cell, painted its colour, lamps glowing. With
// QUILL_SHOT_DIR set the picture is kept there as vehicle_grid.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "engine/app.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "meshgen/meshgen.h"
#include "support/colour.h"
#include "support/gl.h"
#include "support/picture.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"
#include "vehicles/vehicles.h"

namespace {

using vehicle_models::MaterialSlot;
using vehicles::VehicleKind;

constexpr glm::vec4 kBackground{0.02f, 0.02f, 0.03f, 1.0f};
constexpr int kColumns = 6;
constexpr int kRows = 5;
constexpr float kCell = 10.0f;  // metres between cell centres
constexpr float kFit = 7.5f;    // the longest side of every vehicle, scaled
// A paint for the kinds whose colour is chosen when they spawn.
constexpr std::uint32_t kTestPaint = 0x2f6fd0;

glm::vec3 srgb_of(std::uint32_t rgb) {
    return glm::vec3(float((rgb >> 16) & 0xff), float((rgb >> 8) & 0xff), float(rgb & 0xff)) / 255.0f;
}

// Hue in degrees, or nothing for greys, whites and near-black.
std::optional<float> hue(glm::vec3 c) { return test::hue(c, 0.35f); }

using test::hue_distance;

eng::Aabb bounds_of(const vehicle_models::VehicleModel& model) {
    eng::Aabb box{glm::vec3(1e9f), glm::vec3(-1e9f)};
    const auto grow = [&](const meshgen::MeshBuilder& m) {
        for (glm::vec3 p : m.positions) {
            box.min = glm::min(box.min, p);
            box.max = glm::max(box.max, p);
        }
    };
    grow(model.body);
    for (const auto& s : model.slot_meshes) grow(s.mesh);
    for (const auto& p : model.parts) grow(p.mesh);
    grow(model.glass);
    return box;
}

struct GridApp {
    eng::App app;

    GridApp() {
        eng::Window window;
        window.title = "vehicle grid";
        window.resolution = {64, 64};
        app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{},
                        vehicles::VehiclePlugin{});
        eng::DirectionalLight sun;
        sun.illuminance = 9000.0f;
        world().spawn(sun, eng::Transform{}.looking_at(glm::vec3(0.4f, -0.8f, 0.5f)), eng::Visibility{});
        world().insert_resource(eng::AmbientLight{glm::vec3(1.0f), 500.0f});
        app.update();  // the cache is built in the start-up pass
    }
    eng::World& world() { return app.world(); }
    const vehicles::VehicleModelCache& cache() { return *world().resource<vehicles::VehicleModelCache>(); }

    eng::Handle<eng::Mesh> mesh(const meshgen::MeshBuilder& b) {
        return world().resource_mut<eng::Assets<eng::Mesh>>()->add(meshgen::finish_mesh(b));
    }
    eng::Handle<eng::StandardMaterial> paint(std::uint32_t rgb) {
        eng::StandardMaterial m = vehicles::slot_material(MaterialSlot::Paint);
        m.base_color = eng::srgb_to_linear(glm::vec4(srgb_of(rgb), 1.0f));
        return world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(m);
    }
    void part(eng::Entity parent, eng::Handle<eng::Mesh> mesh, eng::Handle<eng::StandardMaterial> material,
              eng::Transform at = {}) {
        world().spawn(eng::Mesh3d{std::move(mesh)}, eng::MeshMaterial3d<eng::StandardMaterial>{std::move(material)},
                      at, eng::Visibility{}, eng::ChildOf{parent});
    }

    // A vehicle drawn from the cache the way a showroom would; returns its box in the world.
    eng::Aabb place(VehicleKind kind, glm::vec3 centre) {
        const vehicles::VehicleModelCache& c = cache();
        const vehicle_models::VehicleModel& model = c.model(kind);
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        const eng::Handle<eng::StandardMaterial> own_paint = paint(spec.fixed_colour.value_or(kTestPaint));
        const auto material = [&](MaterialSlot slot) { return slot == MaterialSlot::Paint ? own_paint : c.material(slot); };

        const eng::Aabb box = bounds_of(model);
        const glm::vec3 size = box.max - box.min;
        const float scale = kFit / std::max({size.x, size.y, size.z});
        // Turned to show the front and the left flank to a camera on the -z side.
        const glm::quat turn = glm::angleAxis(0.6f, glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::vec3 lift(0.0f, -box.min.y * scale, 0.0f);
        eng::Transform root = eng::Transform::from_translation(centre + lift - turn * (box.center() * glm::vec3(1, 0, 1) * scale));
        root.rotation = turn;
        root.scale = glm::vec3(scale);
        const eng::Entity vehicle = world().spawn(root, eng::Visibility{});

        part(vehicle, mesh(model.body), own_paint);
        for (const auto& s : c.slot_meshes_of(kind)) part(vehicle, s.mesh, material(s.slot));
        if (const auto& glass = c.glass_of(kind)) part(vehicle, *glass, c.material(MaterialSlot::Water));
        for (const auto& p : model.parts) part(vehicle, mesh(p.mesh), material(p.slot));
        for (const auto& s : c.spinners_of(kind))
            part(vehicle, s.mesh, material(s.slot), eng::Transform::from_translation(s.pivot));
        if (!spec.hide_wheels)
            for (const vehicles::WheelSpec& w : spec.wheels) {
                eng::Transform at = eng::Transform::from_translation(
                    w.mount - glm::vec3(0.0f, 0.6f * spec.handling.suspension_length, 0.0f));
                // The hub faces outward on both sides.
                if (w.mount.x < 0.0f) at.rotation = glm::angleAxis(std::numbers::pi_v<float>, glm::vec3(0, 1, 0));
                part(vehicle, c.wheels_of(kind).tyre, c.material(MaterialSlot::Rubber), at);
                part(vehicle, c.wheels_of(kind).rim, c.material(MaterialSlot::WheelMetal), at);
            }
        const float reach = 0.5f * kFit;
        return {centre - glm::vec3(reach, 0.0f, reach), centre + glm::vec3(reach, size.y * scale, reach)};
    }

    eng::Entity camera(glm::vec3 from, glm::vec3 at, glm::uvec2 size) {
        image = world().resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(size.x, size.y));
        eng::Camera cam;
        cam.target = eng::RenderTarget::to_image(image.id());
        cam.clear_color = {eng::ClearKind::Custom, kBackground};
        eng::Perspective lens;
        lens.fov_y = 0.75f;
        lens.near = 1.0f;
        lens.far = 400.0f;
        return world().spawn(cam, eng::Camera3d{}, lens, eng::Tonemapping::AcesFitted,
                             eng::Transform::from_translation(from).looking_at(at));
    }

    std::optional<eng::Screenshot> picture(eng::Entity cam) { return test::capture_camera(app, cam); }

    // The image rectangle a world box covers, kept inside the image.
    std::optional<glm::ivec4> rect_of(eng::Entity cam, const eng::Aabb& box, glm::uvec2 size) {
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 p((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                              (i & 4) ? box.max.z : box.min.z);
            const auto at = eng::world_to_viewport(*world().get<eng::Camera>(cam), *world().get<eng::GlobalTransform>(cam),
                                                   *world().get<eng::Perspective>(cam), p);
            if (!at) return std::nullopt;
            lo = glm::min(lo, *at);
            hi = glm::max(hi, *at);
        }
        lo = glm::clamp(lo, glm::vec2(0.0f), glm::vec2(size) - 1.0f);
        hi = glm::clamp(hi, glm::vec2(0.0f), glm::vec2(size) - 1.0f);
        return glm::ivec4(int(lo.x), int(lo.y), int(hi.x), int(hi.y));
    }

    eng::Handle<eng::Image> image;
};

TEST(VehiclesGridGl, EveryKindShowsPaintedAndLit) {
    ASSERT_TRUE(test::has_gl());
    GridApp grid;
    std::vector<eng::Aabb> cells;
    for (std::size_t k = 0; k < vehicles::kKindCount; ++k) {
        // Read like a page from the camera: the first kind at the far left.
        const float column = float(kColumns - 1 - int(k % kColumns)), row = float(kRows - 1 - int(k / kColumns));
        const glm::vec3 centre(column * kCell, 0.0f, row * kCell);
        cells.push_back(grid.place(vehicles::all_kinds[k], centre));
    }
    const glm::uvec2 size(1800, 1350);
    const glm::vec3 middle(0.5f * (kColumns - 1) * kCell, 0.0f, 2.0f * kCell);
    const eng::Entity cam = grid.camera(middle + glm::vec3(0.0f, 52.0f, -50.0f), middle, size);
    grid.app.update();
    const std::optional<eng::Screenshot> shot = grid.picture(cam);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, size.x);
    test::keep_picture(*shot, "vehicle_grid");

    const auto px = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * shot->width + std::size_t(x)) * 4;
        return glm::vec3(shot->rgba[i], shot->rgba[i + 1], shot->rgba[i + 2]) / 255.0f;
    };
    const glm::vec3 clear(eng::linear_to_srgb(kBackground.r), eng::linear_to_srgb(kBackground.g),
                          eng::linear_to_srgb(kBackground.b));
    for (std::size_t k = 0; k < vehicles::kKindCount; ++k) {
        const VehicleKind kind = vehicles::all_kinds[k];
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        const auto rect = grid.rect_of(cam, cells[k], size);
        ASSERT_TRUE(rect) << k;
        const glm::vec3 paint = srgb_of(spec.fixed_colour.value_or(kTestPaint));
        const std::optional<float> paint_hue = hue(paint);
        std::size_t drawn = 0, painted = 0, glowing = 0, total = 0;
        for (int y = rect->y; y <= rect->w; ++y)
            for (int x = rect->x; x <= rect->z; ++x, ++total) {
                const glm::vec3 c = px(x, y);
                if (glm::all(glm::lessThanEqual(glm::abs(c - clear), glm::vec3(3.0f / 255.0f)))) continue;
                ++drawn;
                const std::optional<float> h = hue(c);
                painted += paint_hue && h && hue_distance(*h, *paint_hue) < 20.0f;
                glowing += std::min({c.r, c.g, c.b}) > 0.97f;
            }
        EXPECT_GT(drawn, total / 20) << spec.name << ": the vehicle is in its cell";
        if (paint_hue) {
            EXPECT_GT(painted, 150u) << spec.name << ": its paint shows";
        }
        bool has_lamps = false;
        for (const auto& s : grid.cache().slot_meshes_of(kind)) has_lamps |= s.slot == MaterialSlot::Headlamp;
        if (has_lamps) {
            EXPECT_GT(glowing, 0u) << spec.name << ": its headlamps glow";
        }
    }
}

}  // namespace
