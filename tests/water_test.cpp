#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "sky/sky.h"
#include "support/allocations.h"
#include "support/app.h"
#include "support/gl.h"
#include "support/layout.h"
#include "support/shader_scene.h"
#include "terrain/terrain.h"
#include "water/water.h"

namespace {

constexpr float kHalfCircle = std::numbers::pi_v<float>;

void set_height(worldgen::IslandLayout& l, std::size_t c, std::size_t r, float h) { l.heights[r * l.grid_width + c] = h; }

// How thick the sea's fog is at a distance.
float fog_at(const water::WaterUniform& u, float distance) {
    eng::DistanceFog fog;
    fog.falloff = eng::FogFalloffKind::ExponentialSquared;
    fog.density = u.params.x;
    return fog.amount(distance);
}

// A plain noon sky for the pixel tests.
sky::SkyColours test_sky() {
    sky::SkyColours c;
    c.zenith = {0.15f, 0.3f, 0.6f};
    c.horizon = {0.5f, 0.6f, 0.7f};
    c.glow = {0.3f, 0.2f, 0.1f};
    c.sun_colour = {1.0f, 0.9f, 0.8f};
    c.day = 1.0f;
    return c;
}

TEST(Water, ShoreFieldIsSignedAndMeetsHalfwayAtTheCoast) {
    // Land in columns 0..2 of a 12 x 3 grid; water beyond.
    worldgen::IslandLayout l = test::flat_layout(12, 3, -4.0f);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) set_height(l, c, r, 5.0f);
    const std::vector<float> shore = water::shore_field(l);
    ASSERT_EQ(shore.size(), 36u);
    EXPECT_FLOAT_EQ(shore[1 * 12 + 3], 1.0f);    // the water next to land
    EXPECT_FLOAT_EQ(shore[1 * 12 + 2], -1.0f);   // the land next to water
    EXPECT_FLOAT_EQ(shore[1 * 12 + 0], -5.0f);   // three cells in: 6 m, less the half cell
    EXPECT_FLOAT_EQ(shore[1 * 12 + 11], 17.0f);  // nine cells out
}

TEST(Water, ChamferStepsAreOneAndTheSquareRootOfTwo) {
    std::vector<float> f(5 * 5, 1000000.0f);
    f[2 * 5 + 2] = 0.0f;
    water::chamfer_distance(f, 5, 5);
    EXPECT_FLOAT_EQ(f[2 * 5 + 3], 2.0f);
    EXPECT_FLOAT_EQ(f[3 * 5 + 3], 2.0f * std::numbers::sqrt2_v<float>);
    EXPECT_FLOAT_EQ(f[0 * 5 + 4], 4.0f * std::numbers::sqrt2_v<float>);
    EXPECT_FLOAT_EQ(f[0 * 5 + 3], 2.0f * (1.0f + std::numbers::sqrt2_v<float>));

    // shore_distances only covers its range, and a range past the lists stops at their end.
    const std::vector<float> to_land{0.0f, 4.0f, 6.0f}, to_water{4.0f, 0.0f, 0.0f};
    EXPECT_EQ(water::shore_distances(to_land, to_water, 0, 3), (std::vector<float>{-3.0f, 3.0f, 5.0f}));
    EXPECT_EQ(water::shore_distances(to_land, to_water, 1, 9), (std::vector<float>{3.0f, 5.0f}));
    EXPECT_TRUE(water::shore_distances(to_land, to_water, 2, 1).empty());
}

std::size_t grid_index_count(const eng::Mesh& m, std::size_t strips) { return m.indices.size() - strips * 6; }

TEST(Water, CellsHighAboveTheSeaAreLeftOutAndOneLowCornerKeepsACell) {
    // 9 x 9 cells of 2 m: sea vertices every 8 m at columns 0, 4, 8: 2 x 2 cells.
    worldgen::IslandLayout l = test::flat_layout(9, 9, 3.0f);
    set_height(l, 8, 8, 1.9f);
    const eng::Mesh m = water::sea_mesh(l);
    EXPECT_EQ(m.positions.size(), 9u + 16u);
    ASSERT_EQ(grid_index_count(m, 4), 6u) << "only the cell with the 1.9 m corner";
    // Its corners are (1, 1), (2, 1), (1, 2), (2, 2) in (A, C, B), (B, C, D) order.
    EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin(), m.indices.begin() + 6),
              (std::vector<std::uint32_t>{4, 7, 5, 5, 7, 8}));
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                        c = m.positions[m.indices[t + 2]];
        EXPECT_GT(glm::cross(b - a, c - a).y, 0.0f) << "triangle " << t / 3 << " faces up";
    }
    EXPECT_NEAR(m.uv0[8].x, -1.9f, 1e-3f);  // the grid's far corner, read just inside it
    EXPECT_FLOAT_EQ(m.uv0[0].x, -3.0f);
    EXPECT_FLOAT_EQ(m.uv0[0].y, -60.0f) << "a grid of land only: the shore clamps at -60";
    for (const glm::vec3& n : m.normals) EXPECT_EQ(n, glm::vec3(0, 1, 0));

    set_height(l, 8, 8, 2.1f);
    EXPECT_EQ(grid_index_count(water::sea_mesh(l), 4), 0u);
}

TEST(Water, OuterStripsReachSevenKilometresAndOpenSeaClampsAt200) {
    // No grid: the south and north strips meet at z = -1024 and cover everything; the
    // west and east ones have no depth left.
    worldgen::IslandLayout empty;
    empty.grid_width = 0;
    empty.grid_rows = 0;
    const eng::Mesh m = water::sea_mesh(empty);
    EXPECT_EQ(m.positions.size(), 8u);
    EXPECT_EQ(m.indices.size(), 12u);
    for (const glm::vec2& uv : m.uv0) EXPECT_EQ(uv, glm::vec2(60.0f, 200.0f));
    const std::optional<eng::Aabb> box = m.aabb();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->min, glm::vec3(-7000.0f, 0.0f, -7000.0f));
    EXPECT_EQ(box->max, glm::vec3(7000.0f, 0.0f, 7000.0f));

    // Deep water everywhere: the shore field never reaches land and clamps at 200.
    const eng::Mesh deep = water::sea_mesh(test::flat_layout(9, 9, -50.0f));
    EXPECT_FLOAT_EQ(deep.uv0[4].y, 200.0f);
    EXPECT_FLOAT_EQ(deep.uv0[4].x, 50.0f);

    // The widened world's grid ends at x = 7168, past the strips' reach: no east strip
    // (it would face down under the grid's own water).
    const eng::Mesh wide = water::sea_mesh(test::flat_layout(4097, 2, -5.0f));
    EXPECT_EQ(wide.positions.size(), 1025u + 12u);
    EXPECT_EQ(wide.indices.size(), 18u);
    EXPECT_FLOAT_EQ(wide.positions[1024].x, 7168.0f);
}

TEST(Water, SpawnSeaLaysTheSeaInTilesOfOneZeroedMaterialWithNoShadow) {
    eng::App app;
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<water::WaterMaterial>>();
    const worldgen::IslandLayout l = test::flat_layout(9, 9, -10.0f);
    eng::World& w = app.world();
    {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        water::spawn_sea(commands, *w.resource_mut<eng::Assets<eng::Mesh>>(),
                         *w.resource_mut<eng::Assets<water::WaterMaterial>>(), l);
        queue.apply(w);
    }
    auto q = w.query<const eng::Name&, const eng::Mesh3d&, const eng::MeshMaterial3d<water::WaterMaterial>&,
                     eng::With<water::Sea>, eng::With<common::Water>, eng::With<eng::NotShadowCaster>,
                     eng::With<eng::Transform>>();
    EXPECT_GT(q.count(), 1u) << "the open sea's strips lie in tiles of their own";
    std::size_t indices = 0;
    std::set<eng::AssetId> materials;
    q.each([&](const eng::Name& name, const eng::Mesh3d& mesh, const eng::MeshMaterial3d<water::WaterMaterial>& mat) {
        EXPECT_EQ(name.text, "Sea");
        const eng::Mesh* tile = w.resource<eng::Assets<eng::Mesh>>()->get(mesh.mesh);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->uv0.size(), tile->positions.size());
        indices += tile->indices.size();
        materials.insert(mat.material.id());
        const water::WaterMaterial* m = w.resource<eng::Assets<water::WaterMaterial>>()->get(mat.material);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->extension.params, glm::vec4(0.0f));
        EXPECT_EQ(m->extension.zenith, glm::vec4(0.0f));
        EXPECT_EQ(m->base.alpha_mode, eng::AlphaMode::Blend);
    });
    EXPECT_EQ(indices, water::sea_mesh(l).indices.size()) << "every triangle of the sea, once";
    EXPECT_EQ(materials.size(), 1u) << "one material, so the sky's colours reach every tile";
}

TEST(Water, GlintFollowsTheSunAndTheNight) {
    EXPECT_FLOAT_EQ(water::glint_strength({0, 1, 0}, 0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(water::glint_strength({0, 0.1f, 0}, 0.5f, 0.0f), 0.6f * 0.6f);
    EXPECT_FLOAT_EQ(water::glint_strength({0, -0.03f, 0}, 0.0f, 1.0f), 0.0f) << "just below the horizon: no moon yet";
    EXPECT_FLOAT_EQ(water::glint_strength({0, -0.5f, 0}, 0.0f, 1.0f), 0.08f);
    EXPECT_FLOAT_EQ(water::glint_strength({0, -0.5f, 0}, 1.0f, 0.5f), 0.2f * 0.04f);

    sky::SkyColours colours;
    colours.zenith = {0.1f, 0.2f, 0.3f};
    colours.horizon = {0.4f, 0.5f, 0.6f};
    colours.glow = {0.7f, 0.8f, 0.9f};
    colours.sun_colour = {1.0f, 0.9f, 0.8f};
    colours.day = 0.75f;
    const water::WaterUniform u = water::water_uniform({0, 1, 0}, colours, 1.0f, 800.0f);
    EXPECT_EQ(u.zenith, glm::vec4(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(u.horizon, glm::vec4(0.4f, 0.5f, 0.6f, 1.0f));
    EXPECT_EQ(u.glow, glm::vec4(0.7f, 0.8f, 0.9f, 1.0f));
    EXPECT_EQ(u.sun_color, glm::vec4(1.0f, 0.9f, 0.8f, 1.0f));
    EXPECT_EQ(glm::vec3(u.sun), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(u.sun.w, 0.2f);
    EXPECT_EQ(glm::vec3(u.params.y, u.params.z, u.params.w), glm::vec3(0.75f, 1.0f, 0.0f));
    // The fog reaches 95 % at the fog distance.
    EXPECT_NEAR(fog_at(u, 800.0f), 0.95f, 1e-5f);
}

TEST(Water, TintDeepensBelowTheSurfaceButNotInTheLevelBelowTheIsland) {
    EXPECT_FALSE(water::underwater_tint({0, -0.04f, 0}).under);
    EXPECT_FALSE(water::underwater_tint({0, 5.0f, 0}).under);
    const water::Tint one = water::underwater_tint({10, -1.0f, 10});
    EXPECT_TRUE(one.under);
    EXPECT_NEAR(one.colour.g, 0.3286f, 1e-5f);
    EXPECT_NEAR(one.colour.a, 0.5285f, 1e-5f);
    EXPECT_EQ(one.colour.r, 0.0f);
    EXPECT_FLOAT_EQ(one.colour.b, 0.48f);
    const water::Tint deep = water::underwater_tint({10, -40.0f, 10});
    EXPECT_NEAR(deep.colour.g, 0.18f, 1e-6f);
    EXPECT_FLOAT_EQ(deep.colour.a, 0.75f);
    EXPECT_NEAR(water::underwater_tint({10, -8.38333f, 10}).colour.a, 0.75f, 1e-4f);

    struct Case {
        glm::vec3 p;
        bool dry;
    };
    for (const Case& c : {Case{{0, -400, 0}, true}, Case{{300, -300, 50}, true}, Case{{-300, -470, -65}, true},
                          Case{{90, -400, 420}, true}, Case{{-110, -290, -460}, true}, Case{{0, -481, 0}, false},
                          Case{{0, -289, 0}, false}, Case{{200, -400, 0}, false}, Case{{0, -400, 200}, false}}) {
        EXPECT_EQ(water::underwater_tint(c.p).under, !c.dry) << c.p.x << "," << c.p.y << "," << c.p.z;
    }
}

// A headless app with the plugin, playing, and the sky's resources without its clock, so
// that the sky stays what a test sets.
struct WaterApp : test::HeadlessApp {
    WaterApp() {
        add_plugins(eng::TransformPlugin{}, eng::ui::UiPlugin{}, water::WaterPlugin{});
        init_resource<sky::TimeOfDay>().init_resource<sky::Weather>().init_resource<sky::SkyTint>();
        in_state(common::AppState::Playing);
    }
    eng::Entity tint() {
        auto q = world().query<eng::Entity, eng::With<water::Underwater>>();
        EXPECT_EQ(q.count(), 1u);
        auto e = q.single();
        return e ? *e : eng::null_entity;
    }
};

TEST(Water, ThePluginRegistersItsShaderAndShowsTheTintOnlyUnderWater) {
    eng::LogCapture cap;
    WaterApp app;
    eng::World& w = app.world();
    app.update();
    const eng::Shader* shader = w.resource<eng::Assets<eng::Shader>>()->get(water::kWaterShader);
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->path, "quillmoor/water.glsl");
    EXPECT_NE(shader->source.find("material_fragment"), std::string::npos);

    const eng::Entity tint = app.tint();
    ASSERT_FALSE(tint.is_null());
    EXPECT_EQ(w.get<eng::Name>(tint)->text, "Underwater tint");
    EXPECT_EQ(w.get<eng::ui::GlobalZIndex>(tint)->value, 1);
    EXPECT_EQ(w.get<eng::Visibility>(tint)->mode, eng::Visibility::Hidden);
    EXPECT_EQ(w.get<eng::ui::Pickable>(tint)->should_block_lower, false);
    EXPECT_EQ(w.get<eng::ui::BackgroundColor>(tint)->color, glm::vec4(0.05f, 0.30f, 0.40f, 0.0f));
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "main camera")) << "no camera yet: the update fails";

    const eng::Entity cam = w.spawn(common::MainCamera{}, eng::Transform::from_xyz(0, -1, 0));
    app.update();
    EXPECT_EQ(w.get<eng::Visibility>(tint)->mode, eng::Visibility::Inherited);
    EXPECT_NEAR(w.get<eng::ui::BackgroundColor>(tint)->color.a, 0.5285f, 1e-5f);
    const std::vector<eng::ui::UiShape> shapes = eng::ui::collect_shapes(w);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].entity, tint);
    EXPECT_TRUE(eng::ui::pick_nodes(w, {10, 10}).empty()) << "the tint never takes the pointer";

    w.get_mut<eng::Transform>(cam)->translation = {0, -400, 0};
    app.update();  // the move reaches the global transform after this frame's update
    app.update();
    EXPECT_EQ(w.get<eng::Visibility>(tint)->mode, eng::Visibility::Hidden);
    EXPECT_TRUE(eng::ui::collect_shapes(w).empty());

    // Two main cameras: an error, and the tint keeps what it had.
    w.get_mut<eng::Transform>(cam)->translation = {0, -3, 0};
    w.spawn(common::MainCamera{}, eng::Transform::from_xyz(0, -1, 0));
    cap.clear();
    app.update();
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "found 2"));
    EXPECT_EQ(w.get<eng::Visibility>(tint)->mode, eng::Visibility::Hidden);

    // Entering play again spawns no second tint.
    w.resource_mut<eng::NextState<common::AppState>>()->set(common::AppState::Loading);
    app.update();
    w.resource_mut<eng::NextState<common::AppState>>()->set(common::AppState::Playing);
    app.update();
    app.tint();
}

TEST(Water, MaterialsInUseTakeTheUniformAndLostHandlesArePassedOver) {
    eng::App app;
    app.init_resource<eng::Assets<water::WaterMaterial>>();
    eng::World& w = app.world();
    auto& mats = *w.resource_mut<eng::Assets<water::WaterMaterial>>();
    eng::Handle<water::WaterMaterial> used = mats.add({}), unused = mats.add({});
    w.spawn(eng::MeshMaterial3d<water::WaterMaterial>{used});
    w.spawn(eng::MeshMaterial3d<water::WaterMaterial>{eng::Handle<water::WaterMaterial>::weak(12345)});
    water::WaterUniform u;
    u.params = {0.001f, 1.0f, 0.0f, 0.0f};
    auto q = w.query<const eng::MeshMaterial3d<water::WaterMaterial>&>();
    water::write_water_materials(q, mats, u);
    EXPECT_EQ(mats.get(used)->extension.params, u.params);
    EXPECT_EQ(mats.get(unused)->extension.params, glm::vec4(0.0f));
}

// The sea's material after a frame under the sky the case sets.
struct SeaApp : WaterApp {
    eng::Handle<water::WaterMaterial> material;
    SeaApp() {
        material = world().resource_mut<eng::Assets<water::WaterMaterial>>()->add({});
        world().spawn(water::Sea{}, eng::MeshMaterial3d<water::WaterMaterial>{material});
        world().spawn(common::MainCamera{}, eng::Transform::from_xyz(0, 10, 0));
    }
    water::WaterUniform frame(float time, sky::Weather weather = {}, sky::SkyTint tint = {}) {
        world().resource_mut<sky::TimeOfDay>()->time = time;
        *world().resource_mut<sky::Weather>() = weather;
        *world().resource_mut<sky::SkyTint>() = tint;
        update();
        return world().resource<eng::Assets<water::WaterMaterial>>()->get(material)->extension;
    }
};

TEST(Water, ThePluginPaintsTheSeaInTheSkysColoursAndFog) {
    SeaApp app;
    const water::WaterUniform dry = app.frame(0.5f);
    EXPECT_GT(dry.sun.y, 0.9f) << "the noon sun is up";
    EXPECT_NEAR(fog_at(dry, 2600.0f), 0.95f, 1e-5f);
    EXPECT_FLOAT_EQ(dry.params.y, 1.0f) << "full daylight";
    EXPECT_FLOAT_EQ(dry.sun.w, 1.0f);
    glm::vec3 light = sky::sun_direction(0.5f);
    const sky::SkyColours noon = sky::compute_sky_colours(light, {}, 0.0f);
    EXPECT_EQ(dry.zenith, glm::vec4(noon.zenith, 1.0f));
    EXPECT_EQ(dry.horizon, glm::vec4(noon.horizon, 1.0f));
    EXPECT_EQ(dry.glow, glm::vec4(noon.glow, 1.0f));
    EXPECT_EQ(dry.sun_color, glm::vec4(noon.sun_colour, 1.0f));

    const water::WaterUniform wet = app.frame(0.5f, {.rain = 1.0f, .rain_target = 1.0f});
    EXPECT_NEAR(fog_at(wet, 800.0f), 0.95f, 1e-5f);
    EXPECT_FLOAT_EQ(wet.sun.w, 0.2f * dry.sun.w);
    EXPECT_FLOAT_EQ(wet.params.z, 1.0f);

    // The sea's fog is the land's: fog, woods and desert close it in too.
    struct Case {
        const char* what;
        sky::Weather weather;
        sky::SkyTint tint;
        float distance;
    };
    const Case cases[] = {
        {"full fog", {.fog = 1.0f, .fog_target = 1.0f}, {}, 80.0f},
        {"the desert", {}, {.desert = 1.0f}, 260.0f},
        {"the woods", {}, {.woods = 1.0f}, 1970.0f},
        {"the north in a blizzard", {}, {.north = 1.0f, .blizzard = 1.0f}, 260.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fog_at(app.frame(0.5f, c.weather, c.tint), c.distance), 0.95f, 1e-5f) << c.what;
}

TEST(Water, TheSeaGlintsTowardTheSunsOwnPathByNightToo) {
    // Angles of the sun round its path, from sunrise; the moon stands elsewhere.
    struct Case {
        float time, angle, glint;
    };
    const Case cases[] = {
        {0.5f, 0.5f * kHalfCircle, 1.0f},
        {0.9f, 1.25f * kHalfCircle, 0.08f},    // the moon's faint glint
        {0.0f, 1.5f * kHalfCircle, 0.08f},     // midnight
        {0.1999f, 2.0f * kHalfCircle, 0.0f},   // just before sunrise: no moon any more, no sun yet
    };
    SeaApp app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const water::WaterUniform u = app.frame(c.time);
        const glm::vec3 want = glm::normalize(glm::vec3(0.9f * std::cos(c.angle), std::sin(c.angle), 0.42f));
        EXPECT_NEAR(glm::distance(glm::vec3(u.sun), want), 0.0f, 1e-3f);
        EXPECT_NEAR(u.sun.w, c.glint, 1e-5f);
    }
}

// A synthetic coast: land in the west, a shallow shelf 1 m deep, then 30 m of water,
// all over a light floor. The shelf shows the floor through a turquoise veil; the deep
// is blue-green and hides it; the land has no water at all.
TEST(WaterGl, DeepWaterIsBlueGreenAndTheShallowsLighter) {
    test::ShaderScene scene;
    ASSERT_TRUE(scene.renderer);
    constexpr eng::MeshId kSea = 1, kFloor = 2;
    worldgen::IslandLayout l = test::flat_layout(65, 65, -30.0f);
    for (std::size_t r = 0; r < 65; ++r)
        for (std::size_t c = 0; c < 40; ++c) set_height(l, c, r, c <= 7 ? 3.0f : -1.0f);
    scene.renderer->set_mesh(kSea, water::sea_mesh(l));
    scene.renderer->set_mesh(kFloor, eng::Mesh::plane({400.0f, 400.0f}));

    water::WaterMaterial m;
    m.extension = water::water_uniform(sky::sun_direction(0.5f), test_sky(), 0.0f, 2600.0f);
    const std::string source = test::shader_source(
        [](eng::App& app) {
            app.add_plugins(water::WaterPlugin{});
            app.init_state(common::AppState::Loading);
        },
        water::kWaterShader);
    ASSERT_FALSE(source.empty());
    const eng::MaterialId water_mat = scene.material(m, source);
    const glm::vec4 floor_colour{0.5f, 0.45f, 0.35f, 1.0f};
    const eng::MaterialId floor = scene.plain(floor_colour);

    eng::FrameData f;
    f.cameras.push_back(scene.camera({-960, 120, -960}, {-960, 0, -960}));
    f.items.push_back(test::draw_item(kFloor, floor, {-960, -1.2f, -960}));
    f.items.push_back(test::draw_item(kSea, water_mat, {0, 0, 0}));
    const std::vector<std::uint8_t> px = scene.draw(f);

    const test::Rgba land = scene.at(f, px, {-1020, 0, -960});
    const test::Rgba shallow = scene.at(f, px, {-964, 0, -960});
    const test::Rgba deep = scene.at(f, px, {-910, 0, -960});
    const int floor_r = int(std::lround(eng::linear_to_srgb(floor_colour.r) * 255.0f));
    EXPECT_NEAR(land.r, floor_r, 2) << "no water over land";
    EXPECT_GT(deep.b, deep.r + 20) << deep.r << " " << deep.g << " " << deep.b;
    EXPECT_GT(deep.g, deep.r + 10);
    EXPECT_GT(shallow.r + shallow.g + shallow.b, deep.r + deep.g + deep.b + 150)
        << shallow.r << " " << shallow.g << " " << shallow.b;
    EXPECT_GT(shallow.g - shallow.r, land.g - land.r + 20) << "a turquoise veil over the floor";
    EXPECT_LT(shallow.r, land.r - 10);
}

// The whole path of the game: the plugin's material type and shader, the sea spawned
// by spawn_sea, its uniform written from the sky through the asset store, drawn by a camera.
TEST(WaterGl, TheSpawnedSeaIsDrawnThroughThePlugin) {
    ASSERT_TRUE(test::has_gl());
    constexpr eng::AssetId kShot = 0x5EA0001;
    test::HeadlessApp app;
    eng::Window win;
    win.resolution = {32, 32};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::RenderPlugin{}, water::WaterPlugin{});
    app.in_state(common::AppState::Playing);
    eng::World& w = app.world();
    w.resource_mut<eng::Assets<eng::Image>>()->insert_pinned(kShot, eng::Image::target(48, 48));
    eng::Camera cam;
    cam.target = eng::RenderTarget::to_image(kShot);
    cam.clear_color = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
    eng::Perspective proj;
    proj.far = 3000.0f;
    w.spawn(cam, eng::Camera3d{}, proj, eng::Tonemapping::None, eng::Msaa{1}, common::MainCamera{},
            eng::Transform::from_xyz(0, 60, 0).looking_at({0, 0, -1}, {0, 0, -1}));
    {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        water::spawn_sea(commands, *w.resource_mut<eng::Assets<eng::Mesh>>(),
                         *w.resource_mut<eng::Assets<water::WaterMaterial>>(), test::flat_layout(65, 65, -30.0f));
        queue.apply(w);
    }
    // A clear noon.
    w.insert_resource(sky::TimeOfDay{.time = 0.5f});
    w.insert_resource(sky::Weather{});
    w.insert_resource(sky::SkyTint{});
    for (int i = 0; i < 3; ++i) app.update();
    eng::Renderer* r = eng::app_renderer(w);
    ASSERT_TRUE(r);
    const std::vector<std::uint8_t> px = r->read_image(kShot);
    ASSERT_EQ(px.size(), 48u * 48u * 4u);
    const std::size_t mid = (24 * 48 + 24) * 4;
    // Deep open water over black: dark blue-green, not the clear colour and not the
    // standard material's white.
    EXPECT_GT(px[mid + 2], px[mid + 0] + 20) << int(px[mid]) << " " << int(px[mid + 1]) << " " << int(px[mid + 2]);
    EXPECT_GT(px[mid + 1], px[mid + 0] + 10);
    EXPECT_LT(px[mid + 0], 60);

    // The sky moves on every frame and the sea's colours with it: its material is written
    // again in the memory it has, and the frame makes no heap allocation for it.
    const auto later = [&](int i) {
        w.resource_mut<sky::TimeOfDay>()->time = 0.5f + 0.002f * float(i);
        app.update();
    };
    for (int i = 0; i < 4; ++i) later(i);
    const std::uint64_t before = test::heap_allocations();
    for (int i = 4; i < 24; ++i) later(i);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
}

}  // namespace
