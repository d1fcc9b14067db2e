// Pictures of the planted props: an island grove whose crowns sway, an old oak near and far
// (its light stand-in takes over past 540 m), and the large rock. Kept under QUILL_SHOT_DIR.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/input.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "props/planting.h"
#include "support/gl.h"
#include "support/picture.h"
#include "wind/wind.h"

namespace {

struct GroveApp {
    eng::App app;
    eng::Handle<eng::Image> image;
    eng::Entity camera;

    GroveApp() {
        eng::Window window;
        window.title = "props pictures";
        window.resolution = {64, 64};
        app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::InputPlugin{}, eng::RenderPlugin{},
                        wind::WindPlugin{}, props::PropsPlugin{});
        app.update();  // the catalogue is built at start-up
        eng::World& w = app.world();
        eng::DirectionalLight sun;
        sun.illuminance = 9000.0f;
        w.spawn(sun, eng::Transform{}.looking_at(glm::vec3(0.3f, -1.0f, 0.25f)), eng::Visibility{});
        w.insert_resource(eng::AmbientLight{glm::vec3(1.0f), 300.0f});
        eng::StandardMaterial grass;
        grass.base_color = glm::vec4(0.12f, 0.3f, 0.08f, 1.0f);
        auto& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
        const auto ground = w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(grass);
        w.spawn(eng::Mesh3d{meshes.add(eng::Mesh::plane(glm::vec2(3000.0f)))},
                eng::MeshMaterial3d<eng::StandardMaterial>{ground}, eng::Transform{}, eng::Visibility{});
        const glm::vec4 sky{0.45f, 0.65f, 0.9f, 1.0f};
        camera = test::spawn_picture_camera(w, {320, 200}, sky, image, eng::Transform{});
        w.get_mut<eng::Camera>(camera)->is_active = true;
        w.get_mut<eng::Perspective>(camera)->far = 3000.0f;
    }
    const props::PropAssets& assets() { return *app.world().resource<props::PropAssets>(); }
    void plant(const props::TreePlan& plan) {
        eng::World& w = app.world();
        eng::CommandQueue queue;
        props::TreeEdits edits;
        {
            eng::Commands commands(w, queue);
            props::spawn_planted_trees(commands, plan, assets(), edits, *w.resource_mut<eng::Assets<eng::Mesh>>());
        }
        queue.apply(w);
    }
    std::optional<eng::Screenshot> look(glm::vec3 from, glm::vec3 at, const char* name) {
        *app.world().get_mut<eng::Transform>(camera) = eng::Transform::from_translation(from).looking_at(at);
        app.update();
        std::optional<eng::Screenshot> shot = test::capture_camera(app, camera);
        if (shot) test::keep_picture(*shot, name);
        return shot;
    }
    std::optional<glm::vec2> pixel_of(glm::vec3 p) {
        eng::World& w = app.world();
        return eng::world_to_viewport(*w.get<eng::Camera>(camera), *w.get<eng::GlobalTransform>(camera),
                                      *w.get<eng::Perspective>(camera), p);
    }
};

// Pixels near `p` that are not the sky's blue.
int not_sky(const eng::Screenshot& shot, glm::vec2 p, int half) {
    return test::pixels_where(test::Picture{shot}, p - glm::vec2(half), p + glm::vec2(half),
                              [](glm::vec3 c) { return !(c.b > c.r + 0.15f && c.b > c.g); });
}

props::TreePlant plant_at(const props::PropAssets& a, std::uint32_t id, std::uint8_t species, glm::vec3 at,
                          props::TreeRegion region, float core = 0.0f) {
    props::TreePlant t;
    t.id = id;
    t.at = at;
    for (std::size_t i = 0; i < a.tree_variants.size(); ++i)
        if (a.tree_variants[i].species == species) t.variant = static_cast<std::uint32_t>(i);
    t.yaw = 0.7f * static_cast<float>(id);
    t.species = species;
    t.region = region;
    t.core = core;
    return t;
}

TEST(PropsGroveGl, AGroveAtNoonSwaysAnOldOakHandsOverToItsStandInAndTheRockStands) {
    ASSERT_TRUE(test::has_gl());
    GroveApp g;
    ASSERT_FALSE(g.app.exit_requested()) << "no display: run the tests under xvfb-run";
    ASSERT_EQ(g.assets().tree_variants.size(), 33u);

    props::TreePlan plan;
    std::uint32_t id = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col, ++id)
            plan.island.push_back(plant_at(g.assets(), id, static_cast<std::uint8_t>(id % 5),
                                           {-24.0f + 12.0f * col, 0.0f, -12.0f * row}, props::TreeRegion::Island));
    plan.woods_ran = true;
    const glm::vec3 oak{0.0f, 0.0f, -400.0f};
    plan.woods.push_back(plant_at(g.assets(), 4'000'000, 9, oak, props::TreeRegion::Woods, 0.9f));
    g.plant(plan);
    const props::PropAssets& a = g.assets();
    const glm::vec3 rock{60.0f, 3.0f, -200.0f};
    g.app.world().spawn(eng::Mesh3d{a.boulder_variants[0].mesh},
                        eng::MeshMaterial3d<eng::StandardMaterial>{a.prop_material},
                        eng::Transform{rock, glm::quat(1, 0, 0, 0), {14.0f, 11.0f, 12.0f}}, eng::Visibility{});

    const glm::vec3 eye{0.0f, 9.0f, 28.0f}, centre{0.0f, 5.0f, -10.0f};
    const std::optional<eng::Screenshot> first = g.look(eye, centre, "props_grove_noon");
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    for (int i = 0; i < 3; ++i) g.app.update();
    const std::optional<eng::Screenshot> second = g.look(eye, centre, "props_grove_noon_later");
    ASSERT_TRUE(first && second);
    const std::optional<glm::vec2> crown = g.pixel_of({0.0f, 7.0f, 0.0f});
    ASSERT_TRUE(crown);
    EXPECT_GT(not_sky(*first, *crown, 20), 200) << "the grove stands";
    EXPECT_GT(test::changed_near(test::Picture{*first}, test::Picture{*second}, glm::vec2(160, 100), 160), 20u)
        << "the crowns sway in the wind";

    // The old oak near: the full tree; far: the giant is gone, the stand-in shows.
    const std::optional<eng::Screenshot> near = g.look(oak + glm::vec3(0.0f, 12.0f, 45.0f), oak + glm::vec3(0, 9, 0),
                                                       "props_old_oak_near");
    ASSERT_TRUE(near);
    EXPECT_GT(not_sky(*near, *g.pixel_of(oak + glm::vec3(0, 10, 0)), 30), 1000);
    const std::optional<eng::Screenshot> far = g.look(oak + glm::vec3(0.0f, 40.0f, 700.0f), oak + glm::vec3(0, 9, 0),
                                                      "props_old_oak_far");
    ASSERT_TRUE(far);
    EXPECT_GT(not_sky(*far, *g.pixel_of(oak + glm::vec3(0, 11, 0)), 4), 4) << "the far oak stands in";

    const std::optional<eng::Screenshot> big = g.look(rock + glm::vec3(-30.0f, 12.0f, 60.0f), rock, "props_large_rock");
    ASSERT_TRUE(big);
    EXPECT_GT(not_sky(*big, *g.pixel_of(rock + glm::vec3(0, 4, 0)), 20), 1200) << "the large rock fills the view";
}

}  // namespace
