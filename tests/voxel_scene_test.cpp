// Voxel bodies in the whole game, on a concrete deck raised over the spawn: a small
// building of concrete with both glasses, a bright strip, a gas tank, a sign and an
// overhang on a one-cell column. A punched cell leaves a hole that shows the red board
// behind it; at midnight the lighter panes glow and the darker ones do not; punching the
// gas tank tears a gash and throws cubes that settle; cutting the column drops the overhang
// as "Fixture (chunk)", and the sign falls once its wall is gone. With QUILL_SHOT_DIR set
// the pictures are kept there: voxel_wall.png, voxel_hole.png, voxel_noon.png,
// voxel_midnight.png, voxel_blast.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "voxel/voxel.h"

namespace {

constexpr float kDeckLift = 25.0f;
constexpr std::uint8_t kConcrete = 1;

// Walls x 0..9, z 0..4, layers 1..6 on a foundation, with a roof; beside them an overhang
// held only by the column at x 12, z 2.
voxel::VoxelGrid fixture_grid() {
    voxel::VoxelGrid g = voxel::VoxelGrid::sized(14, 8, 5);
    voxel::fill_box(g, 0, 0, 0, 9, 0, 4, kConcrete);
    voxel::fill_box(g, 0, 1, 0, 9, 6, 0, kConcrete);
    voxel::fill_box(g, 0, 1, 4, 9, 6, 4, kConcrete);
    voxel::fill_box(g, 0, 1, 0, 0, 6, 4, kConcrete);
    voxel::fill_box(g, 9, 1, 0, 9, 6, 4, kConcrete);
    voxel::fill_box(g, 0, 7, 0, 9, 7, 4, kConcrete);
    voxel::fill_box(g, 1, 6, 0, 8, 6, 0, 16);  // the bright strip
    g.cells[g.index(2, 3, 0)] = voxel::kDarkGlass;
    g.cells[g.index(7, 3, 0)] = voxel::kLightGlass;
    voxel::fill_box(g, 9, 1, 1, 9, 2, 2, voxel::kGasTank);
    voxel::fill_box(g, 12, 0, 2, 12, 3, 2, kConcrete);
    voxel::fill_box(g, 11, 4, 1, 13, 4, 3, kConcrete);
    return g;
}

// The fixture on the deck: the building and its sign, made afresh for each test.
struct VoxelScene {
    test::Game& game;
    glm::vec3 origin{0.0f};  // the grid's corner (0, 0, 0) in the world
    eng::Entity building{};
    eng::Entity sign{};

    VoxelScene(test::Game& played, glm::vec3 corner) : game(played), origin(corner) {
        game.world().resource_mut<sky::TimeOfDay>()->speed = 0.0f;
        game.world().resource_mut<sky::TimeOfDay>()->time = 0.5f;

        eng::World& w = game.world();
        eng::CommandQueue queue;
        eng::Commands commands{w, queue};
        auto& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
        const voxel::VoxelMaterials& materials = *w.resource<voxel::VoxelMaterials>();
        building = *voxel::spawn_voxel_body(commands, meshes, materials, fixture_grid(), 1.0f, glm::vec3(0.0f),
                                            eng::Transform{origin}, 0, true, 0, "Fixture", glm::vec3(0.0f), {});
        voxel::VoxelGrid text = voxel::voxel_text_sign("DELI", 16, 25);
        const float width = 0.4f * float(text.sx);
        sign = *voxel::spawn_voxel_body(commands, meshes, materials, std::move(text), 0.4f, glm::vec3(0.0f),
                                        eng::Transform{origin + glm::vec3(5.0f - 0.5f * width, 4.2f, -0.9f)}, 0, true, 1,
                                        "Sign", glm::vec3(0.0f), {});
        queue.apply(w);
        voxel::SignOf of;
        const voxel::VoxelGrid& g = body().grid;
        for (std::int32_t y = 4; y <= 5; ++y)
            for (std::int32_t x = 2; x <= 7; ++x) of.support.push_back(g.index(x, y, 0));
        of.building = building;
        of.support_total = of.support.size();
        w.insert(sign, std::move(of));
        game.frames(4);
    }

    // The building, its sign, the chunks that broke off it and the thrown cubes, gone.
    void clear() {
        eng::World& w = game.world();
        std::vector<eng::Entity> gone{building, sign};
        for (auto [e, b] : w.query<eng::Entity, const voxel::VoxelBody&>())
            if (b.name.starts_with("Fixture") || b.name.starts_with("Sign")) gone.push_back(e);
        auto& debris = w.resource_mut<voxel::DebrisQueue>()->entities;
        gone.insert(gone.end(), debris.begin(), debris.end());
        debris.clear();
        for (const eng::Entity e : gone)
            if (w.alive(e)) w.despawn(e);
    }

    voxel::VoxelBody& body() { return *game.world().get_mut<voxel::VoxelBody>(building); }
    glm::vec3 front_of(glm::ivec3 cell) const { return origin + glm::vec3(cell) + glm::vec3(0.5f, 0.5f, 0.0f); }
    void punch(glm::ivec3 cell, float damage) {
        game.send(common::Punch{building, front_of(cell), glm::vec3(0, 0, -1), glm::vec3(0, 0, 1), damage});
        game.frames(3);
    }
    // The picture of a cell's front face seen square on from `distance` metres.
    std::optional<eng::Screenshot> look_at(glm::ivec3 cell, float distance, std::string_view name) {
        const glm::vec3 face = front_of(cell);
        game.look(face - glm::vec3(0.0f, 0.0f, distance), face);
        game.frames(2);
        return game.shot(name);
    }
};

glm::vec3 centre_of(const eng::Screenshot& shot, int half) {
    const glm::ivec2 c{int(shot.width) / 2, int(shot.height) / 2};
    return test::mean_colour(shot, c - half, c + half);
}

// One game for the suite, on a concrete deck raised over the spawn with a glowing red board
// where the building's front wall will stand in front of it, in its shade.
class VoxelSceneGl : public test::GameSuite {
public:
    static void SetUpTestSuite() {
        start();
        if (!started()) return;
        test::Game& game = shared_game();
        const glm::vec3 spawn = game.player_position();
        const glm::vec3 deck{spawn.x + 30.0f, game.ground(spawn.x, spawn.z) + kDeckLift, spawn.z};
        game.box(deck - glm::vec3(0.0f, 0.5f, 0.0f), {40.0f, 1.0f, 40.0f}, {0.5f, 0.5f, 0.52f});
        game.keep();
        corner_ = deck - glm::vec3(5.0f, 0.0f, 2.5f);
        eng::World& world = game.world();
        eng::StandardMaterial red;
        red.base_color = eng::srgb_to_linear(glm::vec4(0.9f, 0.1f, 0.1f, 1.0f));
        red.emissive = glm::vec4(0.8f, 0.02f, 0.02f, 1.0f);
        world.spawn(eng::Mesh3d{world.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid({8.0f, 5.0f, 0.4f}))},
                    eng::MeshMaterial3d<eng::StandardMaterial>{world.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(red)},
                    eng::Transform{corner_ + glm::vec3(5.0f, 3.5f, 3.6f)}, eng::Visibility{});
    }

protected:
    void SetUp() override {
        test::GameSuite::SetUp();
        if (HasFatalFailure()) return;
        scene_.emplace(shared_game(), corner_);
    }
    void TearDown() override {
        if (scene_) scene_->clear();
    }

    std::optional<VoxelScene> scene_;
    static glm::vec3 corner_;
};

glm::vec3 VoxelSceneGl::corner_{0.0f};

TEST_F(VoxelSceneGl, APunchedHoleShowsWhatLiesBehindAndTheLighterPanesGlowAtNight) {
    VoxelScene& s = *scene_;
    const glm::ivec3 cell{4, 3, 0};
    const auto wall = s.look_at(cell, 5.0f, "voxel_wall");
    ASSERT_TRUE(wall);
    const glm::vec3 before = centre_of(*wall, 12);
    EXPECT_LT(before.r, before.g * 1.3f) << "concrete is grey";

    s.punch(cell, 40.0f);
    EXPECT_EQ(s.body().grid.at(cell.x, cell.y, cell.z), 0);
    // The punch puffs dust and chips right where the camera looks; let them clear first.
    s.game.seconds(1.0f);
    const auto hole = s.look_at(cell, 5.0f, "voxel_hole");
    ASSERT_TRUE(hole);
    const glm::vec3 after = centre_of(*hole, 12);
    EXPECT_GT(after.r, 2.0f * after.g) << "the red board behind shows through";

    // The two panes beside each other: by day alike, at midnight the lighter one glows.
    const auto panes = [&](float time, std::string_view name) {
        s.game.world().resource_mut<sky::TimeOfDay>()->time = time;
        const auto shot = s.look_at({4, 3, 0}, 9.0f, name);
        EXPECT_TRUE(shot);
        if (!shot) return std::pair{glm::vec3(0.0f), glm::vec3(0.0f)};
        // At 9 m the panes at x 2 and x 7 stand left and right of the centre.
        const int cx = int(shot->width) / 2, cy = int(shot->height) / 2;
        float fov = 1.2f;
        s.game.world().query<const eng::Perspective&, eng::With<common::MainCamera>>().each(
            [&](const eng::Perspective& p) { fov = p.fov_y; });
        const int step = int(float(shot->height) / (2.0f * 9.0f * std::tan(0.5f * fov)));  // pixels per metre
        const glm::vec3 light = test::mean_colour(*shot, {cx - 3 * step - 6, cy - 6}, {cx - 3 * step + 6, cy + 6});
        const glm::vec3 dark = test::mean_colour(*shot, {cx + 2 * step - 6, cy - 6}, {cx + 2 * step + 6, cy + 6});
        return std::pair{light, dark};
    };
    const auto [noon_light, noon_dark] = panes(0.5f, "voxel_noon");
    const auto [night_light, night_dark] = panes(0.0f, "voxel_midnight");
    EXPECT_GT(night_light.r, night_dark.r + 0.3f) << "the lit pane glows warm";
    EXPECT_GT(night_light.r, noon_light.r + 0.2f);
    EXPECT_LT(std::abs(noon_light.r - noon_dark.r), 0.25f);
}

TEST_F(VoxelSceneGl, TheOverhangDropsAsAChunkTheSignFallsAndAGasTankTearsAGash) {
    VoxelScene& s = *scene_;
    // The column: cut, what it held goes as one loose body.
    s.punch({12, 2, 2}, 40.0f);
    std::vector<eng::Entity> chunks;
    for (auto [e, b] : s.game.world().query<eng::Entity, const voxel::VoxelBody&>())
        if (b.name == "Fixture (chunk)") chunks.push_back(e);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_FALSE(s.game.world().get<voxel::VoxelBody>(chunks[0])->anchored);

    // The sign: once most of its wall is gone it comes loose.
    for (std::int32_t y = 4; y <= 5; ++y)
        for (std::int32_t x = 2; x <= 7; ++x) s.punch({x, y, 0}, 40.0f);
    s.game.frames(3);
    EXPECT_FALSE(s.game.world().get<voxel::SignOf>(s.sign));
    const eng::RigidBody* sign_kind = s.game.world().get<eng::RigidBody>(s.sign);
    ASSERT_TRUE(sign_kind);
    EXPECT_EQ(*sign_kind, eng::RigidBody::Dynamic);

    // The tank: a punch sets it off, the blast tears into the walls.
    const std::size_t standing = s.body().grid.solid_count();
    s.game.look(s.origin + glm::vec3(5.0f, 4.0f, -16.0f), s.origin + glm::vec3(5.0f, 3.0f, 2.0f));
    s.punch({9, 1, 1}, 10.0f);
    s.game.seconds(0.5f);
    EXPECT_LT(s.body().grid.solid_count() + 20, standing) << "a gash";
    const auto& debris = s.game.world().resource<voxel::DebrisQueue>()->entities;
    EXPECT_FALSE(debris.empty());
    s.game.shot("voxel_blast");

    // The cubes that landed on the deck come to rest there.
    s.game.seconds(5.0f);
    int moving = 0, resting = 0;
    for (eng::Entity e : debris) {
        const auto* v = s.game.world().get<eng::LinearVelocity>(e);
        const auto* t = s.game.world().get<eng::GlobalTransform>(e);
        if (!v || !t) continue;
        const glm::vec3 off = t->translation() - (s.origin + glm::vec3(5.0f, 0.0f, 2.5f));
        if (std::abs(off.x) > 19.0f || std::abs(off.z) > 19.0f || off.y < -0.5f || off.y > 3.0f) continue;
        ++(glm::length(v->value) > 0.5f ? moving : resting);
    }
    EXPECT_GT(resting, 0);
    EXPECT_LE(moving, resting / 5);
}

}  // namespace
