// The mending and the fires in the whole game on seed 1337 with island memory SHORT: a crater
// dug on a road near the spawn gets its scorch; a day's tenth on, with the player 100 m off, a
// crew comes behind cones and signs, digs, leaves its patch and the save carries it; a grove set
// alight burns, pays and hints, its lights flicker at night, a truck comes after 15 s, and the
// player's own fire truck puts a fire out. With QUILL_SHOT_DIR set the pictures are kept there:
// mending_crew.png, mending_patch.png, fires_grove_night.png and fires_truck.png.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "economy/economy.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "fires/fires.h"
#include "mending/mending.h"
#include "props/props.h"
#include "save/save.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "support/game.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"

namespace {

// How orange (the cones, the signs, the beacon) a patch of the picture is.
float orange(const eng::Screenshot& shot, glm::vec2 p, int half) {
    const glm::ivec2 c(p);
    const glm::vec3 m = test::mean_colour(shot, c - glm::ivec2(half), c + glm::ivec2(half));
    return m.r - m.b;
}

float brightness(const eng::Screenshot& shot, glm::vec2 p, int half) {
    const glm::ivec2 c(p);
    const glm::vec3 m = test::mean_colour(shot, c - glm::ivec2(half), c + glm::ivec2(half));
    return m.r + m.g + m.b;
}

class MendingGameGl : public test::GameSuite {
public:
    static void SetUpTestSuite() {
        start();
        if (!started()) return;
        test::Game& game = shared_game();
        test::quiet_progress(game.world());
        test::empty_streets(game.world());
        game.world().resource_mut<settings::Settings>()->island_memory = mending::kShort;
    }
};

// The point of a road nearest `distance` m from the player, on a straight stretch.
glm::vec3 road_point_off(const worldgen::IslandLayout& layout, glm::vec3 from, float distance) {
    glm::vec3 best{0.0f};
    float best_err = 1e9f;
    for (const worldgen::Road& r : layout.roads) {
        if (r.half_width < 3.0f) continue;
        const float length = worldgen::total_length(r);
        for (float s = 20.0f; s + 20.0f < length; s += 4.0f) {
            const glm::vec3 p = worldgen::road_point_at(r, s).point;
            const float err = std::fabs(glm::distance(glm::vec2(p.x, p.z), glm::vec2(from.x, from.z)) - distance);
            if (err < best_err) best_err = err, best = p;
        }
    }
    return best;
}

TEST_F(MendingGameGl, ARoadCraterGetsItsScorchItsCrewAndItsPatch) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    const glm::vec3 player = game.player_position();
    const glm::vec3 spot = road_point_off(*w.resource<worldgen::IslandLayout>(), player, 100.0f);
    game.send(terrain::DeformTerrain{spot, 3.0f, 1.2f});
    game.frames(3);
    ASSERT_FALSE(w.resource<terrain::TerrainEdits>()->craters.empty());
    const mending::Crater crater = w.resource<terrain::TerrainEdits>()->craters.back();
    ASSERT_EQ(w.resource<mending::Mending>()->scorches.size(), 1u) << "the scorch on the road";

    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.45f;
    clock.speed = 0.0f;
    game.frames(1);
    clock.time = 0.55f;  // a tenth of a day on
    game.seconds(2.5f);
    ASSERT_EQ(w.resource<mending::Mending>()->crews.size(), 1u) << "a crew on its way";
    const mending::CrewJob job = w.resource<mending::Mending>()->crews[0];
    EXPECT_EQ(job.props.size(), 14u);
    EXPECT_EQ(job.workers.size(), 2u);

    game.seconds(6.0f);  // digging, the first sixth in
    const glm::vec3 sign = w.get<eng::Transform>(job.props[12])->translation + glm::vec3(0, 1.4f, 0);
    const glm::vec3 c = crater.centre;
    game.look(c + glm::vec3(14.0f, 10.0f, 14.0f), c);
    game.frames(2);
    const std::optional<eng::Screenshot> crew = game.shot("mending_crew");
    ASSERT_TRUE(crew);
    const std::optional<glm::vec2> at_sign = game.pixel_of(sign);
    ASSERT_TRUE(at_sign);
    EXPECT_GT(orange(*crew, *at_sign, 4), 0.15f) << "the orange board of a road works sign";

    game.draw_world(false);
    game.seconds(36.0f);
    EXPECT_TRUE(w.resource<mending::Mending>()->crews.empty()) << "done and gone";
    ASSERT_EQ(w.resource<mending::Mending>()->patches.size(), 1u);
    EXPECT_EQ(w.resource<economy::Stats>()->mended, 1u);
    EXPECT_NE(save::context().mending.copy().find("patch "), std::string::npos) << "the save keeps the patch";
    game.look(c + glm::vec3(3.0f, 12.0f, 3.0f), c);
    game.frames(2);
    const std::optional<eng::Screenshot> patch = game.shot("mending_patch");
    ASSERT_TRUE(patch);
    const std::optional<glm::vec2> mid = game.pixel_of(c);
    ASSERT_TRUE(mid);
    EXPECT_LT(brightness(*patch, *mid, 3), 0.6f) << "dark asphalt where the hole was";
}

TEST_F(MendingGameGl, AGroveBurnsAtNightATruckComesAndTheJetPutsAFireOut) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    const glm::vec3 player = game.player_position();
    // The tree nearest 60 m from the player, and its neighbours.
    std::optional<glm::vec3> grove;
    float best = 1e9f;
    for (auto [tree, t] : w.query<const props::Tree&, const eng::GlobalTransform&>()) {
        if (tree.fallen) continue;
        const float err = std::fabs(glm::distance(t.translation(), player) - 60.0f);
        if (err < best) best = err, grove = t.translation();
    }
    ASSERT_TRUE(grove);
    const std::int64_t money = w.resource<economy::Stats>()->money;
    w.resource_mut<fires::Fires>()->ignite_at.push_back(*grove);
    game.frames(3);
    EXPECT_GT(w.query<const fires::Burning&>().count(), 0u);
    EXPECT_TRUE(w.resource<fires::Fires>()->hint_shown);
    EXPECT_GT(w.resource<economy::Stats>()->money, money) << "WILDFIRE (OOPS) pays";

    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.0f;
    clock.speed = 0.0f;
    game.look(*grove + glm::vec3(20.0f, 12.0f, 20.0f), *grove + glm::vec3(0, 3, 0));
    game.frames(4);
    float lit = 0.0f;
    w.query<const fires::FireLight&, const eng::PointLight&>().each(
        [&](const fires::FireLight&, const eng::PointLight& l) { lit = std::max(lit, l.intensity); });
    EXPECT_GT(lit, 0.0f) << "the fire lights follow the fire";
    const std::optional<eng::Screenshot> night = game.shot("fires_grove_night");
    ASSERT_TRUE(night);
    const std::optional<glm::vec2> fire_px = game.pixel_of(*grove + glm::vec3(0, 3, 0));
    ASSERT_TRUE(fire_px);
    EXPECT_GT(orange(*night, *fire_px, 10), 0.02f) << "warm light in the dark";

    game.draw_world(false);
    game.seconds(16.0f);
    ASSERT_GE(w.query<const fires::FireCrew&>().count(), 1u) << "a truck after 15 s";
    std::optional<glm::vec3> truck_at;
    w.query<const fires::FireCrew&, const eng::GlobalTransform&>().each(
        [&](const fires::FireCrew&, const eng::GlobalTransform& t) { truck_at = t.translation(); });
    clock.time = 0.5f;
    game.look(*truck_at + glm::vec3(10.0f, 8.0f, 10.0f), *truck_at);
    game.frames(2);
    EXPECT_TRUE(game.shot("fires_truck"));

    // The player's own truck facing a burning tree 10 m off, the right button held.
    w.resource_mut<fires::Fires>()->ignite_at.push_back(*grove);
    game.frames(2);
    std::optional<glm::vec3> target;
    w.query<const fires::Burning&, const eng::GlobalTransform&>().each(
        [&](const fires::Burning&, const eng::GlobalTransform& t) { if (!target) target = t.translation(); });
    ASSERT_TRUE(target);
    const std::uint32_t out_before = w.resource<economy::Stats>()->firesout;
    const glm::vec3 from = *target + glm::vec3(0.0f, 0.0f, 10.0f);
    const eng::Entity truck = game.vehicle(vehicles::VehicleKind::FireTruck, from, game.ground(from.x, from.z), 0.0f);
    game.frames(2);
    game.drive(truck);
    game.each_frame = [&w] { w.resource_mut<eng::ButtonInput<eng::MouseButton>>()->press(eng::MouseButton::Right); };
    game.seconds(8.0f);
    game.each_frame = nullptr;
    w.resource_mut<eng::ButtonInput<eng::MouseButton>>()->release(eng::MouseButton::Right);
    EXPECT_GT(w.resource<economy::Stats>()->firesout, out_before) << "FIRE PUT OUT";
}

}  // namespace
