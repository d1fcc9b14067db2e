// The mending and the fires in the whole game on seed 1337 with island memory SHORT: a crater
// dug on a road near the spawn gets its scorch; a day's tenth on, with the player 100 m off, a
// crew comes with its notice behind cones and signs, digs, leaves its patch, and the game's own
// save brings the patch back through the loader; a grove set alight burns, pays and hints, its
// lights flicker at night, a truck comes after 15 s and sprays, and the player's own fire truck
// puts a fire out. With QUILL_SHOT_DIR set the pictures are kept there: mending_crew.png,
// mending_patch.png, fires_grove_night.png and fires_truck.png; the spraying truck is kept under
// the build folder's scratch as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "economy/economy.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "fires/fires.h"
#include "menu_state/menu_state.h"
#include "mending/mending.h"
#include "mending/systems.h"
#include "props/props.h"
#include "save/save.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/scratch.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"
#include "voxel/voxel.h"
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

using test::Heard;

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
    Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w); };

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
    notices.take(w);
    EXPECT_EQ(std::count_if(notices.items.begin(), notices.items.end(),
                            [](const common::Notify& n) { return n.text == mending::kCrewComing; }),
              1)
        << "A road crew is on its way...";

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
    // The ring of twelve cones: the workers, the truck and the mound hide a few at most.
    int cones_seen = 0;
    for (std::size_t k = 0; k < 12; ++k) {
        const eng::GlobalTransform* t = w.get<eng::GlobalTransform>(job.props[k]);
        if (!t) continue;
        const std::optional<glm::vec2> px = game.pixel_of(t->translation() + glm::vec3(0.0f, 0.2f, 0.0f));
        if (px && orange(*crew, *px, 1) > 0.15f) ++cones_seen;
    }
    EXPECT_GE(cones_seen, 6) << "cone orange where the cones stand";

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
    // Beside the middle: the crosshair's white dot sits on the point looked at.
    for (const float side : {-1.2f, 1.2f}) {
        const std::optional<glm::vec2> at = game.pixel_of(c + glm::vec3(side, 0.0f, 0.0f));
        ASSERT_TRUE(at);
        // Fresh asphalt reads about 1.0 here, the worn road round it 1.8 and its paint 2.9.
        EXPECT_LT(brightness(*patch, *at, 3), 1.4f) << "dark asphalt where the hole was, " << side << " m aside";
    }

    // The game saves; the next start's loader reads that file into a fresh island, and the
    // restore lays the patch again there.
    game.send(menu::SaveRequest{});
    game.frames(2);
    worldgen::IslandLayout island = *w.resource<worldgen::IslandLayout>();
    terrain::TerrainEdits edits;
    economy::Stats stats;
    sky::TimeOfDay clock_again;
    voxel::StructureEdits structures;
    std::optional<save::LoadedSave> loaded = save::apply_loaded_save(island, edits, stats, clock_again, structures);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->save.patches.size(), 1u);
    eng::App again;
    again.insert_resource(std::move(island));
    again.insert_resource(std::move(edits));
    again.insert_resource(clock_again);
    again.insert_resource(std::move(*loaded));
    again.init_resource<mending::Mending>();
    again.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    again.add_systems(eng::Update, eng::systems<mending::restore_crater_work>());
    again.update();
    EXPECT_EQ(again.world().resource<mending::Mending>()->patches, w.resource<mending::Mending>()->patches);
    std::size_t laid = 0;
    again.world().query<const eng::Name&, const eng::Mesh3d&>().each(
        [&](const eng::Name& n, const eng::Mesh3d&) { laid += n.text == "Asphalt patch"; });
    EXPECT_EQ(laid, 1u) << "the patch there again";
    // The slots are this game's again.
    mending::publish_for_save(*w.resource<mending::Mending>());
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
    // Chaos pays nobody who has stood idle for long, as the player has through the crew's work.
    w.resource_mut<economy::Idle>()->still_secs = 0.0f;
    w.resource_mut<fires::Fires>()->ignite_at.push_back(*grove);
    game.frames(3);
    EXPECT_GT(w.query<const fires::Burning&>().count(), 0u);
    EXPECT_TRUE(w.resource<fires::Fires>()->hint_shown);
    EXPECT_GT(w.resource<economy::Stats>()->money, money) << "WILDFIRE (OOPS) pays";

    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.0f;
    clock.speed = 0.0f;
    // From high up, over the signs, stands and lamps that may stand near the grove, and the
    // first of eight eyes round it whose line of sight is clear to within 6 m of it.
    const glm::vec3 flames = *grove + glm::vec3(0, 3, 0);
    glm::vec3 eye = *grove + glm::vec3(10.0f, 30.0f, 10.0f);
    for (int k = 0; k < 8; ++k) {
        const float a = 0.7853982f * float(k + 1);
        const glm::vec3 from = *grove + glm::vec3(14.14f * std::cos(a), 30.0f, 14.14f * std::sin(a));
        const float d = glm::distance(from, flames);
        if (!w.resource<eng::PhysicsWorld>()->raycast(from, (flames - from) / d, d - 6.0f)) {
            eye = from;
            break;
        }
    }
    game.look(eye, flames);
    game.frames(4);
    float lit = 0.0f;
    w.query<const fires::FireLight&, const eng::PointLight&>().each(
        [&](const fires::FireLight&, const eng::PointLight& l) { lit = std::max(lit, l.intensity); });
    EXPECT_GT(lit, 0.0f) << "the fire lights follow the fire";
    // The fires only grow now, so a light that dims from one frame to the next flickers.
    const auto light_levels = [&] {
        std::vector<float> out(4, 0.0f);
        w.query<const fires::FireLight&, const eng::PointLight&>().each(
            [&](const fires::FireLight& f, const eng::PointLight& l) { out.at(f.index) = l.intensity; });
        return out;
    };
    bool changed = false, dimmed = false;
    std::vector<float> before = light_levels();
    for (int i = 0; i < 8; ++i) {
        game.frames(1);
        const std::vector<float> now = light_levels();
        for (std::size_t k = 0; k < 4; ++k) {
            if (!(before[k] > 0.0f && now[k] > 0.0f)) continue;
            changed |= now[k] != before[k];
            dimmed |= now[k] < before[k];
        }
        before = now;
    }
    EXPECT_TRUE(changed);
    EXPECT_TRUE(dimmed) << "the fire lights flicker";
    const std::optional<eng::Screenshot> night = game.shot("fires_grove_night");
    ASSERT_TRUE(night);
    const std::optional<glm::vec2> fire_px = game.pixel_of(*grove + glm::vec3(0, 3, 0));
    ASSERT_TRUE(fire_px);
    EXPECT_GT(orange(*night, *fire_px, 10), 0.02f) << "warm light in the dark";

    game.draw_world(false);
    game.seconds(16.0f);
    ASSERT_GE(w.query<const fires::FireCrew&>().count(), 1u) << "a truck after 15 s";
    // It drives up and sprays: stopped within reach of its fire, the siren on, water flying.
    Heard<common::SpawnFx> fx;
    game.each_frame = [&] { fx.take(w); };
    std::optional<eng::Entity> sprayer;
    glm::vec3 truck_at{0.0f}, its_fire{0.0f};
    for (int i = 0; i < 60 && !sprayer; ++i) {
        game.seconds(1.0f);
        w.query<eng::Entity, const fires::FireCrew&, const vehicles::VehicleInput&, const vehicles::Vehicle&,
                const eng::GlobalTransform&>()
            .each([&](eng::Entity e, const fires::FireCrew& crew, const vehicles::VehicleInput& input,
                      const vehicles::Vehicle& v, const eng::GlobalTransform& t) {
                const glm::vec3 p = t.translation();
                if (glm::distance(glm::vec2(p.x, p.z), glm::vec2(crew.fire.x, crew.fire.z)) < 42.0f &&
                    input.handbrake && v.siren_on)
                    sprayer = e, truck_at = p, its_fire = crew.fire;
            });
    }
    ASSERT_TRUE(sprayer) << "no truck got to spraying";
    game.frames(2);
    const auto splashes = [&] {
        return std::count_if(fx.items.begin(), fx.items.end(), [&](const common::SpawnFx& f) {
            return f.kind == common::FxKind::Splash && glm::distance(f.at, truck_at) < 10.0f;
        });
    };
    EXPECT_GT(splashes(), 0) << "the hose sprays";
    clock.time = 0.5f;
    const glm::vec3 between = 0.5f * (truck_at + its_fire);
    const glm::vec3 side = glm::normalize(glm::cross(its_fire - truck_at, glm::vec3(0, 1, 0)));
    game.look(between + 28.0f * side + glm::vec3(0.0f, 12.0f, 0.0f), between);
    game.frames(2);
    const std::optional<eng::Screenshot> spraying = game.shot("fires_truck");
    ASSERT_TRUE(spraying);
    EXPECT_TRUE(eng::save_screenshot(*spraying, test::scratch_dir() / "fires_truck_spraying.png").ok());
    game.each_frame = nullptr;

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
