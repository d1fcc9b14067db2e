// Far twins hand over where a thing shows as small as on the picture they were fitted to (a
// software GL's FAST: the 900-row window at half scale): a sedan and a walker seen by the game's
// camera on a full 1920 x 1080 picture keep their near meshes, eyes, pupils and whole rims
// among them, well past the distances FAST keeps, which stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "characters/assets.h"
#include "characters/spawn.h"
#include "common/common.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "settings/settings.h"
#include "support/gl.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"
#include "vehicles/spawn.h"

namespace {

using eng::Entity;

constexpr float kFovY = 70.0f * 3.14159265f / 180.0f;  // the game's default field of view

struct Scene : eng::App {
    Scene() {
        eng::Window window;
        window.title = "far hand-over";
        window.resolution = {64, 64};
        add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{});
        // The lists and the triangles sent are what is read.
        insert_resource(eng::RenderOptions{false});
        insert_resource(settings::fitted_handover_view());
        add_systems(eng::Startup, eng::systems<vehicles::build_model_cache, characters::build_character_assets>());
        update();
    }

    // The camera at the origin, 1.5 m up, looking down -z, drawing `size` at `render_scale`.
    void look(glm::uvec2 size, float render_scale) {
        if (!camera.is_null()) world().despawn(camera);
        target = world().resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(size.x, size.y));
        eng::Camera cam;
        cam.target = eng::RenderTarget::to_image(target.id());
        eng::Perspective lens;
        lens.fov_y = kFovY;
        lens.far = 1000.0f;
        camera = world().spawn(cam, eng::Camera3d{}, lens, eng::RenderScale{render_scale},
                               eng::Transform::from_xyz(0.0f, 1.5f, 0.0f).looking_at(glm::vec3(0.0f, 1.5f, -1.0f)));
    }

    // A sedan and a walker side by side `distance` metres ahead.
    void place(float distance) {
        for (const Entity e : {car, walker})
            if (!e.is_null()) world().despawn(e);
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        car = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                      *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                      *world().resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                      vehicles::VehicleKind::BeigeSedan, glm::vec3(-2.5f, 0.8f, -distance), 0.5f,
                                      std::nullopt, vehicles::kNobody, 5);
        walker = characters::spawn_character(commands, *world().resource<characters::CharacterAssets>(),
                                             glm::vec3(2.0f, 0.83f, -distance), 0.0f, characters::Look{});
        queue.apply(world());
    }

    Entity root_of(Entity e) {
        while (const eng::ChildOf* up = world().get<eng::ChildOf>(e)) e = up->parent;
        return e;
    }

    // Every drawn part with a far twin (or a cut-off), by its root.
    std::vector<std::pair<Entity, eng::FarMesh>> twinned() {
        std::vector<std::pair<Entity, eng::FarMesh>> out;
        world().query<Entity, const eng::FarMesh&>().each(
            [&](Entity e, const eng::FarMesh& far) { out.emplace_back(e, far); });
        return out;
    }

    // One frame: the meshes its list holds and the triangles its camera sent.
    std::pair<std::multiset<eng::AssetId>, std::uint64_t> frame() {
        update();
        std::multiset<eng::AssetId> listed;
        for (const eng::DrawItem& d : eng::last_extracted_frame(world())->items) listed.insert(d.mesh);
        return {listed, eng::app_renderer(world())->last_frame_stats().triangles};
    }

    Entity camera = eng::null_entity, car = eng::null_entity, walker = eng::null_entity;
    eng::Handle<eng::Image> target;
};

TEST(FarHandoverGl, ACarAndAWalkerKeepTheirNearMeshesAsFarOutAsTheyShowAsBigAsOnFast) {
    ASSERT_TRUE(test::has_gl());
    Scene app;
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";
    const auto& people = *app.world().resource<characters::CharacterAssets>();
    const auto& cache = *app.world().resource<vehicles::VehicleModelCache>();
    const eng::AssetId rim = cache.wheels_of(vehicles::VehicleKind::BeigeSedan).rim.id();
    const eng::AssetId far_rim = cache.far_of(vehicles::VehicleKind::BeigeSedan).wheels.rim.id();

    struct Case {
        const char* what;
        glm::uvec2 size;
        float render_scale;
        float distance;
        bool car_near, walker_near;  // else drawn far (or, for the eyes, not at all)
    };
    // FAST's switches stand at 45 to 50 m for the car and 30 to 34 m for a person; on the
    // full picture they lie some 2.3 times as far out.
    // Cases at one distance follow one another with the scene and the eye where they were: only
    // the picture changes, and what a frame kept of the last one's list must not stand.
    const Case cases[] = {
        {"GORGEOUS, 1920 x 1080, at 40 m", {1920, 1080}, 1.0f, 40.0f, true, true},
        {"FAST on a software GL, at 40 m", {1600, 900}, 0.5f, 40.0f, true, false},
        {"a small window at full scale, at 40 m", {800, 450}, 1.0f, 40.0f, true, false},
        {"GORGEOUS again, at 40 m", {1920, 1080}, 1.0f, 40.0f, true, true},
        {"GORGEOUS, 1920 x 1080, at 60 m", {1920, 1080}, 1.0f, 60.0f, true, true},
        {"FAST on a software GL, at 60 m", {1600, 900}, 0.5f, 60.0f, false, false},
        {"GORGEOUS, 1920 x 1080, at 150 m", {1920, 1080}, 1.0f, 150.0f, false, false},
    };
    float placed_at = -1.0f;
    for (const Case& c : cases) {
        app.look(c.size, c.render_scale);
        if (c.distance != placed_at) {
            app.place(c.distance);
            placed_at = c.distance;
        }
        app.update();  // the parts stand where they belong
        const auto [listed, triangles] = app.frame();
        const std::vector<std::pair<Entity, eng::FarMesh>> twins = app.twinned();
        ASSERT_FALSE(twins.empty()) << c.what;
        for (const auto& [e, far] : twins) {
            const bool of_car = app.root_of(e) == app.car;
            const bool near = of_car ? c.car_near : c.walker_near;
            const eng::AssetId own = app.world().get<eng::Mesh3d>(e)->mesh.id();
            EXPECT_EQ(listed.count(own) > 0, near) << c.what << ": the near mesh of the " << (of_car ? "car" : "walker");
            if (far.mesh) {
                EXPECT_EQ(listed.count(far.mesh.id()) > 0, !near)
                    << c.what << ": the far twin of the " << (of_car ? "car" : "walker");
            }
        }
        EXPECT_EQ(listed.count(people.eye_mesh.id()) == 2 && listed.count(people.pupil_mesh.id()) == 2, c.walker_near)
            << c.what << ": both eyes and pupils";
        EXPECT_EQ(listed.count(rim) == 4 && listed.count(far_rim) == 0, c.car_near) << c.what << ": the four whole rims";

        // The camera draws what the list holds: with no twin at all, it would send the same.
        for (const auto& [e, far] : twins) app.world().remove<eng::FarMesh>(e);
        const std::uint64_t near_only = app.frame().second;
        for (const auto& [e, far] : twins) app.world().insert(e, far);
        ASSERT_GT(triangles, 0u) << c.what;
        if (c.car_near && c.walker_near)
            EXPECT_EQ(triangles, near_only) << c.what << ": the near meshes' drawing";
        else
            EXPECT_LT(triangles, near_only) << c.what << ": fewer triangles from the far twins";
    }
}

}  // namespace
