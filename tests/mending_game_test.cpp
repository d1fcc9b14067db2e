// The mending and the fires in the whole game on seed 1337 with island memory SHORT: a crater
// dug on a road near the spawn gets its scorch; a day's tenth on, with the player 100 m off, a
// crew comes with its notice behind cones and signs, digs, leaves its patch, and the game's own
// save brings the patch back through the loader; a grove set alight burns, pays and hints, its
// lights flicker at night, a truck comes after 15 s and sprays, and the player's own fire truck
// puts a fire out. With QUILL_SHOT_DIR set the pictures are kept there: mending_crew.png,
// mending_patch.png, fires_grove_night.png and fires_truck.png; the spraying truck is kept under
// the build folder's scratch as well. Then the island puts itself right: a bench carried back
// to its ghost (mending_ghost.png), a wreck lifted behind its tow truck (mending_tow.png), a big
// crater with its sign and tourists (mending_sight.png) and a punched shop half renovated
// (mending_renovation.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "economy/economy.h"
#include "engine/input.h"
#include "hud/hud.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "fires/fires.h"
#include "menu_state/menu_state.h"
#include "mending/mending.h"
#include "mending/systems.h"
#include "repairs/repairs.h"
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
    // The fire's light is read off the world's picture: no HUD piece may stand over it.
    w.resource_mut<hud::HudState>()->hidden = true;
    struct ShowHud {
        eng::World& w;
        ~ShowHud() { w.resource_mut<hud::HudState>()->hidden = false; }
    } show_hud{w};
    game.draw_world(false);
    const glm::vec3 player = game.player_position();
    // The grove tree nearest 60 m from the player, and its neighbours: a tree with two others
    // within 12 m, not one of the town's street trees standing alone on the pavement.
    std::vector<glm::vec3> near;
    for (auto [tree, t] : w.query<const props::Tree&, const eng::GlobalTransform&>()) {
        const float d = glm::distance(t.translation(), player);
        if (!tree.fallen && d > 30.0f && d < 90.0f) near.push_back(t.translation());
    }
    std::optional<glm::vec3> grove;
    float best = 1e9f;
    for (const glm::vec3& p : near) {
        const auto neighbours = std::count_if(near.begin(), near.end(), [&](const glm::vec3& q) {
            return q != p && glm::distance(q, p) < 12.0f;
        });
        const float err = std::fabs(glm::distance(p, player) - 60.0f);
        if (neighbours >= 2 && err < best) best = err, grove = p;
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


TEST_F(MendingGameGl, BenchesWrecksCratersAndShopsPutThemselvesRight) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    Heard<common::Notify> notices;
    Heard<economy::Earn> earnings;
    game.each_frame = [&] { notices.take(w); earnings.take(w); };
    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.5f;
    clock.speed = 0.0f;
    game.seconds(7.0f);  // the homes are taken 6 s into play
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    const auto teleport = [&](glm::vec3 to) {
        w.get_mut<eng::Transform>(body)->translation = to;
        if (eng::Position* p = w.get_mut<eng::Position>(body)) p->value = to;
        if (eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    };
    const glm::vec3 start = game.player_position();
    const auto has = [](const auto& items, std::string_view head) {
        return std::any_of(items.begin(), items.end(), [&](const auto& n) { return n.text.starts_with(head); });
    };

    // A bench knocked 3 m off its spot, picked up: its ghost glows where it stood; dropped there it stands again.
    std::optional<eng::Entity> bench;
    mending::Home home;
    float best = 1e9f;
    for (auto [e, prop, h] : w.query<eng::Entity, const props::StreetProp&, const mending::Home&>()) {
        const float d = glm::distance(h.position, start);
        if (prop.kind == static_cast<std::uint8_t>(props::StreetKind::Bench) && d < best) best = d, bench = e, home = h;
    }
    ASSERT_TRUE(bench) << "no bench has a home";
    teleport(home.position + glm::vec3(3.0f, 1.2f, 3.0f));
    game.seconds(1.0f);  // its body wakes
    const glm::vec3 off = home.position + glm::vec3(3.0f, 0.2f, 0.0f);
    w.remove<common::Breakable, props::StreetBody>(*bench);
    w.insert(*bench, eng::RigidBody::Dynamic, eng::Mass{40.0f}, eng::Transform{off}, eng::Position{off},
             eng::Rotation{}, eng::LinearVelocity{}, eng::AngularVelocity{});
    // The crosshair sits on the point looked at: above the ghost, not on it.
    game.look(home.position + glm::vec3(-3.5f, 2.5f, -3.5f), home.position + glm::vec3(0.0f, 1.2f, 0.0f));
    game.frames(2);
    const std::optional<eng::Screenshot> bare = game.shot("mending_no_ghost");
    ASSERT_TRUE(bare);
    w.resource_mut<player::PlayerState>()->held = *bench;
    game.frames(3);
    std::size_t ghosts = 0;
    w.query<const mending::HomeGhost&>().each([&](const mending::HomeGhost&) { ++ghosts; });
    EXPECT_EQ(ghosts, 1u) << "the ghost where it stood";
    EXPECT_TRUE(has(notices.items, mending::kPutBackHint));
    const std::optional<eng::Screenshot> ghost = game.shot("mending_ghost");
    ASSERT_TRUE(ghost);
    const std::optional<glm::vec2> ghost_px = game.pixel_of(home.position + glm::vec3(0.0f, 0.45f, 0.0f));
    ASSERT_TRUE(ghost_px);
    const glm::ivec2 lo = glm::ivec2(*ghost_px) - glm::ivec2(3), hi = glm::ivec2(*ghost_px) + glm::ivec2(3);
    const glm::vec3 glow = test::mean_colour(*ghost, lo, hi), before = test::mean_colour(*bare, lo, hi);
    // Half see-through: whatever lies there turns a little greener.
    EXPECT_GT((glow.g - glow.r) - (before.g - before.r), 0.01f) << "green glow at the bench's home";
    const glm::vec3 drop = home.position + glm::vec3(0.8f, 0.3f, 0.0f);
    w.insert(*bench, eng::Transform{drop}, eng::Position{drop}, eng::LinearVelocity{});
    w.resource_mut<player::PlayerState>()->held.reset();
    game.frames(2);
    EXPECT_TRUE(earnings.any([](const economy::Earn& e) { return e.reason == "BENCH PUT BACK" && e.amount == 6; }));
    EXPECT_NEAR(glm::distance(w.get<eng::Transform>(*bench)->translation, home.position), 0.0f, 0.05f);
    teleport(start + glm::vec3(0.0f, 1.0f, 0.0f));
    game.frames(2);

    // A wreck 60 m off on a road: a tow truck comes, lifts it and drives off with it.
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const glm::vec3 road = road_point_off(layout, game.player_position(), 60.0f);
    const eng::Entity car = game.vehicle(vehicles::VehicleKind::BeigeSedan, road, road.y, 0.0f);
    game.frames(2);
    w.get_mut<vehicles::Vehicle>(car)->wrecked = true;
    game.seconds(2.5f);
    clock.time += 0.035f;
    game.seconds(2.5f);
    const mending::Towed* towed = w.get<mending::Towed>(car);
    ASSERT_TRUE(towed) << "a tow truck for the wreck";
    EXPECT_TRUE(has(notices.items, mending::kTowComing));
    const eng::Entity truck = towed->truck;
    game.seconds(3.2f);
    const glm::vec3 lifted = w.get<eng::Transform>(car)->translation;
    const glm::vec3 truck_at = w.get<eng::GlobalTransform>(truck)->translation();
    EXPECT_LT(glm::distance(glm::vec2(lifted.x, lifted.z), glm::vec2(truck_at.x, truck_at.z)), 8.0f) << "behind its truck";
    const glm::vec3 mid = 0.5f * (lifted + truck_at);
    const glm::vec3 across = glm::normalize(glm::cross(truck_at - lifted, glm::vec3(0, 1, 0)));
    game.look(mid + 11.0f * across + glm::vec3(0.0f, 4.0f, 0.0f), mid);
    game.frames(2);
    const std::optional<eng::Screenshot> tow = game.shot("mending_tow");
    ASSERT_TRUE(tow);
    // It has begun to pull away: where it stands now, the middle of its door.
    const std::optional<glm::vec2> truck_px =
        game.pixel_of(w.get<eng::GlobalTransform>(truck)->transform_point(glm::vec3(0.0f, 0.9f, 0.0f)));
    ASSERT_TRUE(truck_px);
    EXPECT_GT(orange(*tow, *truck_px, 2), 0.15f) << "the amber tow truck";
    EXPECT_GT(w.get<eng::Transform>(car)->translation.y, road.y + 0.3f) << "the wreck lifted";

    // A 10 m crater off the roads, left a while: its brown sign, and three tourists while the player is near.
    glm::vec3 hole = start;
    for (float a = 0.0f; a < 6.3f; a += 0.3f) {
        const glm::vec3 p = start + glm::vec3(140.0f * std::cos(a), 0.0f, 140.0f * std::sin(a));
        if (!worldgen::near_road(layout, p.x, p.z, 25.0f)) {
            hole = p;
            break;
        }
    }
    game.send(terrain::DeformTerrain{hole, 10.0f, 3.0f});
    game.frames(3);
    const std::size_t sights_before = w.resource<mending::Mending>()->sights.size();
    for (double& age : w.resource_mut<mending::Mending>()->crater_ages) age -= 0.2;
    game.seconds(2.5f);
    const mending::Mending& m = *w.resource<mending::Mending>();
    ASSERT_EQ(m.sights.size(), sights_before + 1) << "the crater is a sight";
    const mending::CraterSight sight = m.sights.back();
    EXPECT_EQ(sight.tourists.size(), 3u);
    std::optional<glm::vec3> sign;
    w.query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
        if (n.text == "Crater sight sign") sign = t.translation;
    });
    ASSERT_TRUE(sign);
    const glm::vec3 c = sight.crater.centre;
    const glm::vec3 to_sign = glm::normalize(glm::vec3(sign->x - c.x, 0.0f, sign->z - c.z));
    const glm::vec3 board = *sign + glm::vec3(0.0f, 2.0f, 0.0f);
    game.look(board - 9.0f * to_sign + glm::vec3(0.0f, 3.0f, 0.0f), board);
    game.frames(2);
    const std::optional<eng::Screenshot> sight_shot = game.shot("mending_sight");
    ASSERT_TRUE(sight_shot);
    const std::optional<glm::vec2> rim_px = game.pixel_of(board + glm::vec3(0.0f, 0.58f, 0.0f));
    ASSERT_TRUE(rim_px);
    const glm::vec3 rim = test::mean_colour(*sight_shot, glm::ivec2(*rim_px) - glm::ivec2(1), glm::ivec2(*rim_px) + glm::ivec2(1));
    EXPECT_GT(rim.r - rim.b, 0.05f) << "the brown board";
    // From over the far rim: the hole, the tourists round it and the sign's face beyond.
    const float radius = sight.crater.radius;
    game.look(c - 2.4f * radius * to_sign + glm::vec3(0.0f, 16.0f, 0.0f), c + 0.6f * radius * to_sign);
    game.frames(2);
    const std::optional<eng::Screenshot> tourists_shot = game.shot("mending_sight_tourists");
    ASSERT_TRUE(tourists_shot);
    int tourists_seen = 0;
    for (const eng::Entity t : sight.tourists) {
        const eng::GlobalTransform* g = w.get<eng::GlobalTransform>(t);
        if (!g) continue;
        const std::optional<glm::vec2> px = game.pixel_of(g->translation());
        tourists_seen += px && px->x > 0.0f && px->y > 0.0f && px->x < float(tourists_shot->width) &&
                         px->y < float(tourists_shot->height);
    }
    EXPECT_GE(tourists_seen, 2) << "the tourists stand about the crater";
    const std::optional<glm::vec2> far_board = game.pixel_of(board);
    ASSERT_TRUE(far_board);
    const glm::vec3 face = test::mean_colour(*tourists_shot, glm::ivec2(*far_board) - glm::ivec2(2), glm::ivec2(*far_board) + glm::ivec2(2));
    EXPECT_GT(face.r - face.b, 0.05f) << "the brown sign beyond the hole";

    // A shop punched and left alone: its crew, cones and sign, then whole again.
    std::optional<eng::Entity> shop;
    best = 1e9f;
    for (auto [e, b, lot, g] : w.query<eng::Entity, const voxel::VoxelBody&, const voxel::BuildingLot&, const eng::GlobalTransform&>()) {
        const float d = std::fabs(glm::distance(g.translation(), start) - 90.0f);
        if (voxel::regular_building(b) && b.removed.empty() && b.grid.sx >= 8 && d < best) best = d, shop = e;
    }
    ASSERT_TRUE(shop);
    voxel::VoxelBody& punched = *w.get_mut<voxel::VoxelBody>(*shop);
    for (std::int32_t y = 1; y <= 6; ++y)
        for (std::int32_t z = 0; z < 3; ++z)
            for (std::int32_t x = punched.grid.sx / 2 - 3; x < punched.grid.sx / 2 + 3; ++x)
                if (const std::size_t i = punched.grid.index(x, y, z); punched.grid.cells[i] != 0) {
                    punched.grid.cells[i] = 0;
                    punched.removed.push_back(std::uint32_t(i));
                }
    ASSERT_GE(punched.removed.size(), 30u);
    punched.dirty = true;
    if (std::optional<eng::Collider> collider = voxel::body_collider(punched.grid, punched.voxel_size, punched.offset))
        w.insert(*shop, std::move(*collider));
    w.resource_mut<voxel::StructureEdits>()->structures[std::uint32_t(punched.structure_id)] = punched.removed;
    const std::string place = punched.name;
    // Left alone 29 s already: the next check or two sends the crew.
    w.resource_mut<repairs::Renovations>()->idle[*shop] = {29.0f, punched.removed.size()};
    game.seconds(2.1f);
    const auto job = [&]() -> const repairs::RenovationJob* {
        for (const repairs::RenovationJob& j : w.resource<repairs::Renovations>()->jobs)
            if (j.building == *shop) return &j;
        return nullptr;
    };
    ASSERT_TRUE(job()) << "no crew came";
    EXPECT_EQ(job()->props.size(), 21u);
    EXPECT_TRUE(has(notices.items, "A renovation crew has turned up at " + place));
    const std::size_t queued = job()->queue.size();
    const eng::Entity reno_sign = job()->props.back();
    for (int i = 0; i < 120 && job() && job()->queue.size() > queued / 2; ++i) game.seconds(0.25f);
    ASSERT_TRUE(job());
    EXPECT_LT(job()->queue.size(), queued) << "half way";
    const glm::vec3 sign_at = w.get<eng::Transform>(reno_sign)->translation;
    const glm::vec3 front = w.get<eng::GlobalTransform>(*shop)->translation();
    const glm::vec3 out = glm::normalize(glm::vec3(sign_at.x - front.x, 0.0f, sign_at.z - front.z));
    game.look(sign_at + 9.0f * out + glm::vec3(0.0f, 4.0f, 0.0f), sign_at + glm::vec3(0.0f, 1.5f, 0.0f));
    game.frames(2);
    const std::optional<eng::Screenshot> reno = game.shot("mending_renovation");
    ASSERT_TRUE(reno);
    const std::optional<glm::vec2> board_px = game.pixel_of(sign_at + glm::vec3(0.0f, 2.03f, 0.0f));
    ASSERT_TRUE(board_px);
    EXPECT_GT(orange(*reno, *board_px, 1), 0.15f) << "the orange renovation sign";
    game.draw_world(false);
    game.seconds(12.0f);
    EXPECT_TRUE(has(notices.items, "RENOVATED: " + place));
    EXPECT_TRUE(w.get<voxel::VoxelBody>(*shop)->removed.empty());
    game.each_frame = nullptr;
}

}  // namespace
