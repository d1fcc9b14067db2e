// The task list in pictures: a beam of light standing over a task's target, and a delivery's crate
// dropped beside the red truck. With QUILL_SHOT_DIR set the pictures are kept there as
// task_beam.png and task_crate.png.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "entry/entry.h"
#include "meshgen/meshgen.h"
#include "player_state/player_state.h"
#include "support/gl.h"
#include "support/picture.h"
#include "tasks/rules.h"
#include "tasks/tasks.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicles.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;

constexpr eng::Duration kStep{15'625'000};  // 1/64 s a frame
constexpr glm::uvec2 kShotSize{320, 240};
constexpr glm::vec4 kSky{0.3f, 0.3f, 0.34f, 1.0f};

worldgen::IslandLayout two_towns() {
    worldgen::IslandLayout l;
    l.seed = 1337;
    worldgen::Town a, b;
    a.name = "Puddleby";
    b.name = "Muckton";
    b.centre = {700.0f, 0.0f};
    l.towns = {a, b};
    l.places = {worldgen::Place{"The Quarry", {0.0f, 900.0f}, worldgen::PlaceKind::Quarry}};
    return l;
}

// The player on foot at the origin beside the red truck, on a flat grey ground, with the task list
// running and a camera over them.
struct TaskScene : eng::App {
    TaskScene() {
        insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kStep));
        init_state(common::AppState::Playing);
        common::add_shared_messages(*this);
        add_message<economy::Earn>();
        init_resource<economy::Stats>();
        init_resource<common::UiFocus>();
        init_resource<player::PlayerState>();
        init_resource<eng::ButtonInput<eng::KeyCode>>();
        insert_resource(two_towns());
        eng::Window window;
        window.title = "task list";
        window.resolution = {64, 64};
        add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{});
        entry::add_game_physics(*this);
        add_plugins(vehicles::VehiclePlugin{}, tasks::TasksPlugin{});
        eng::Assets<eng::Mesh>& meshes = *world().resource_mut<eng::Assets<eng::Mesh>>();
        eng::Assets<eng::StandardMaterial>& materials = *world().resource_mut<eng::Assets<eng::StandardMaterial>>();
        eng::StandardMaterial ground;
        ground.base_color = eng::srgb_to_linear(glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
        meshgen::MeshBuilder plane;
        meshgen::add_box(plane, glm::vec3(0.0f), glm::vec3(300.0f, 0.5f, 300.0f), glm::quat(1, 0, 0, 0),
                         glm::vec4(1.0f), 1.0f);
        world().spawn(eng::Collider::cuboid(600.0f, 1.0f, 600.0f), eng::RigidBody::Static,
                      eng::Transform::from_xyz(0.0f, -0.5f, 0.0f), eng::Mesh3d{meshes.add(meshgen::finish_mesh(plane))},
                      eng::MeshMaterial3d<eng::StandardMaterial>{materials.add(ground)}, eng::Visibility{});
        eng::DirectionalLight sun;
        sun.illuminance = 10000.0f;
        world().spawn(sun, eng::Transform{}.looking_at(glm::vec3(0.3f, -0.8f, 0.4f)), eng::Visibility{});
        world().insert_resource(eng::AmbientLight{glm::vec3(1.0f), 500.0f});
        update();  // the start-up pass builds the models and the task meshes

        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        truck = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                        *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                        *world().resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                        vehicles::VehicleKind::PickupTruck, glm::vec3(5.0f, 1.2f, 0.0f), 0.0f,
                                        eng::srgb_to_linear(glm::vec4(0.8f, 0.1f, 0.1f, 1.0f)), vehicles::kNobody, 1);
        queue.apply(world());
        body = world().spawn(eng::Transform::from_xyz(0.0f, 1.0f, 0.0f));
        world().resource_mut<player::PlayerState>()->body = body;
    }

    std::optional<eng::Screenshot> picture(const eng::Transform& from) {
        if (!camera) camera = test::spawn_picture_camera(world(), kShotSize, kSky, image, from);
        *world().get_mut<eng::Transform>(*camera) = from;
        world().get_mut<eng::Camera>(*camera)->is_active = true;
        std::optional<eng::Screenshot> shot = test::capture_camera(*this, *camera);
        world().get_mut<eng::Camera>(*camera)->is_active = false;
        return shot;
    }

    tasks::Tasks& list() { return *world().resource_mut<tasks::Tasks>(); }

    Entity truck, body;
    std::optional<Entity> camera;
    eng::Handle<eng::Image> image;
};

// Warm pixels: the crate's wood.
std::size_t warm_pixels(const eng::Screenshot& shot, float least_red) {
    const test::Picture p{shot};
    std::size_t n = 0;
    for (int y = 0; y < int(kShotSize.y); ++y)
        for (int x = 0; x < int(kShotSize.x); ++x) {
            const glm::vec3 c = p.at(x, y);
            n += c.r > least_red && c.r - c.g > 0.05f && c.g - c.b > 0.05f;
        }
    return n;
}

// The beam's glow: bright and yellow, which neither the grey sky, the pale ground nor the red
// truck is.
std::size_t gold_pixels(const eng::Screenshot& shot) {
    const test::Picture p{shot};
    std::size_t n = 0;
    for (int y = 0; y < int(kShotSize.y); ++y)
        for (int x = 0; x < int(kShotSize.x); ++x) {
            const glm::vec3 c = p.at(x, y);
            n += c.r > 0.6f && c.g > 0.5f && c.r - c.b > 0.1f && c.g - c.b > 0.1f;
        }
    return n;
}

TEST(TasksSceneGl, ABeamOfLightStandsOverTheTarget) {
    ASSERT_TRUE(test::has_gl());
    TaskScene scene;
    scene.list().offer_timer = 1.0e6f;
    const eng::Transform view = eng::Transform::from_xyz(0.0f, 4.0f, 30.0f).looking_at(glm::vec3(0.0f, 20.0f, -40.0f));
    const std::optional<eng::Screenshot> before = scene.picture(view);
    ASSERT_TRUE(before);
    tasks::Task visit;
    visit.kind = tasks::code(tasks::TaskKind::Visit);
    visit.title = "Sightseeing";
    visit.target = glm::vec3(0.0f, 0.0f, -40.0f);
    visit.radius = 12.0f;
    visit.id = 40;
    scene.list().tasks.push_back(visit);
    scene.update();
    const std::optional<eng::Screenshot> after = scene.picture(view);
    ASSERT_TRUE(after);
    test::keep_picture(*after, "task_beam");
    // The truck's amber lamps are the only gold before.
    EXPECT_LT(gold_pixels(*before), 100u);
    EXPECT_GT(gold_pixels(*after), gold_pixels(*before) + 1500u) << "a tall gold column";
}

TEST(TasksSceneGl, ADeliveryDropsItsCrateBesideTheTruck) {
    ASSERT_TRUE(test::has_gl());
    TaskScene scene;
    economy::Stats& stats = *scene.world().resource_mut<economy::Stats>();
    stats.tasks = 10;  // past the starters
    // The first offer number that draws a delivery for the player at the origin.
    tasks::OfferContext c;
    const worldgen::IslandLayout island = two_towns();
    c.layout = &island;
    c.player = glm::vec3(0.0f, 1.0f, 0.0f);
    c.seed = island.seed;
    c.tasks_done = 10;
    for (c.n = 3; tasks::random_task(c).task.kind != tasks::code(tasks::TaskKind::Delivery); ++c.n) {
    }
    scene.list().next_id = c.n;
    const eng::Transform view = eng::Transform::from_xyz(0.0f, 14.0f, 9.0f).looking_at(glm::vec3(1.5f, 0.0f, 0.0f));
    const std::optional<eng::Screenshot> before = scene.picture(view);
    ASSERT_TRUE(before);
    for (int i = 0; i < 200 && scene.list().tasks.empty(); ++i) scene.update();
    ASSERT_FALSE(scene.list().tasks.empty());
    ASSERT_TRUE(scene.list().tasks[0].crate);
    for (int i = 0; i < 90; ++i) scene.update();  // it lands
    const std::optional<eng::Screenshot> after = scene.picture(view);
    ASSERT_TRUE(after);
    test::keep_picture(*after, "task_crate");
    const glm::vec3 at = scene.world().get<eng::GlobalTransform>(*scene.list().tasks[0].crate)->translation();
    EXPECT_LT(at.y, 1.5f) << "the crate fell to the ground";
    EXPECT_GT(warm_pixels(*after, 0.2f), warm_pixels(*before, 0.2f) + 300u) << "the crate's wood shows";
}

}  // namespace
