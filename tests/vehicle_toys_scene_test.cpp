// A police cruiser with its siren on, drawn from above, ahead of it, at two moments of the game
// clock a fifth of a second apart: its light bar shows red, then blue. With QUILL_SHOT_DIR set
// the pictures are kept there as cruiser_lamps_a.png and _b.png.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "entry/entry.h"
#include "support/gl.h"
#include "support/picture.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicle_toys/vehicle_toys.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;

constexpr eng::Duration kStep{15'625'000};  // 1/64 s a frame
constexpr glm::uvec2 kSize{320, 240};
constexpr glm::vec4 kGrey{0.45f, 0.45f, 0.45f, 1.0f};  // no hue, so every red or blue is a lamp's
constexpr glm::vec4 kPaint{0.2f, 0.2f, 0.2f, 1.0f};

struct CruiserScene : eng::App {
    CruiserScene() {
        insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kStep));
        init_state(common::AppState::Playing);
        common::add_shared_messages(*this);
        add_message<npc::Say>();
        add_message<economy::Earn>();
        init_resource<eng::ButtonInput<eng::MouseButton>>();
        init_resource<common::UiFocus>();
        eng::Window window;
        window.title = "cruiser lamps";
        window.resolution = {64, 64};
        add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{});
        entry::add_game_physics(*this);
        add_plugins(vehicles::VehiclePlugin{}, vehicle_toys::VehicleToysPlugin{});
        world().spawn(eng::Collider::cuboid(200.0f, 1.0f, 200.0f), eng::RigidBody::Static,
                      eng::Transform::from_xyz(0.0f, -0.5f, 0.0f));
        eng::DirectionalLight sun;
        sun.illuminance = 10000.0f;
        world().spawn(sun, eng::Transform{}.looking_at(glm::vec3(0.3f, -0.8f, 0.4f)), eng::Visibility{});
        world().insert_resource(eng::AmbientLight{glm::vec3(1.0f), 500.0f});
        update();  // the start-up pass builds the model cache

        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        car = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                      *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                      *world().resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                      vehicles::VehicleKind::PoliceCruiser, glm::vec3(0.0f, 1.2f, 0.0f), 0.0f,
                                      eng::srgb_to_linear(kPaint), vehicles::kNobody, 7);
        queue.apply(world());
        world().get_mut<vehicles::Vehicle>(car)->siren_on = true;
        camera = test::spawn_picture_camera(
            world(), kSize, kGrey, image,
            eng::Transform::from_xyz(0.0f, 6.0f, -3.5f).looking_at(glm::vec3(0.0f, 1.2f, 0.3f)));
    }

    // The picture at the first frame past `t` seconds of game time, the clock held still
    // while it is drawn.
    std::optional<eng::Screenshot> picture_at(double t) {
        while (world().resource<eng::Time>()->elapsed_secs_f64() <= t) update();
        world().resource_mut<eng::VirtualTime>()->pause();
        world().get_mut<eng::Camera>(camera)->is_active = true;
        std::optional<eng::Screenshot> shot = test::capture_camera(*this, camera);
        world().get_mut<eng::Camera>(camera)->is_active = false;
        world().resource_mut<eng::VirtualTime>()->unpause();
        return shot;
    }

    Entity car, camera;
    eng::Handle<eng::Image> image;
};

struct Lamps {
    std::size_t red = 0, blue = 0;
};

// A lit lamp glows near white, tinted its colour.
Lamps lamp_pixels(const eng::Screenshot& shot) {
    const test::Picture p{shot};
    Lamps lamps;
    for (int y = 0; y < int(kSize.y); ++y)
        for (int x = 0; x < int(kSize.x); ++x) {
            const glm::vec3 c = p.at(x, y);
            lamps.red += c.r > 0.75f && c.r - c.g > 0.08f && c.r - c.b > 0.08f;
            lamps.blue += c.b > 0.75f && c.b - c.r > 0.08f;
        }
    return lamps;
}

TEST(VehicleToysSceneGl, ACruisersLightBarShowsRedThenBlue) {
    ASSERT_TRUE(test::has_gl());
    CruiserScene scene;
    const std::optional<eng::Screenshot> first = scene.picture_at(1.25);   // 1.2 to 1.4 s: red
    ASSERT_TRUE(first) << "the camera's picture arrives";
    const std::optional<eng::Screenshot> second = scene.picture_at(1.45);  // 1.4 to 1.6 s: blue
    ASSERT_TRUE(second);
    ASSERT_EQ(first->width, kSize.x);
    test::keep_picture(*first, "cruiser_lamps_a");
    test::keep_picture(*second, "cruiser_lamps_b");

    const Lamps a = lamp_pixels(*first), b = lamp_pixels(*second);
    EXPECT_GT(a.red, 60u);
    EXPECT_LT(a.blue, 10u);
    EXPECT_GT(b.blue, 60u);
    EXPECT_LT(b.red * 4, a.red) << "the red half is dark once the blue one is lit";
}

}  // namespace
