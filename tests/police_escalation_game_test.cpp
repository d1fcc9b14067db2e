// The police's escalation and the paint-shop escape in the whole game on the default seed: a
// four-star driver at 20 m/s on a country road draws the helicopter and meets an obstacle
// ahead, the searchlight shines at night, and a gas station's canopy out of sight gives the
// car a fresh coat and ends the chase. The surplus tank by the hangar wears its turret beside
// its sign and fires on a click; at five stars the army comes, shells bring the helicopter
// down, and a street brawler is knocked out. In the first town a bag snatcher runs off with a
// bag and is run down on foot, and a traffic car that rear-ends the player's car pays or runs
// with its red dot on the minimap and a patrol car after it. With QUILL_SHOT_DIR set the
// pictures are kept there: police_heli.png, police_heli_gone.png, police_roadblock.png,
// police_roadblock_hidden.png, police_searchlight.png, police_searchlight_off.png,
// paint_sign.png, paint_sign_hidden.png, surplus_tank.png, surplus_tank_hidden.png,
// surplus_sign.png, surplus_sign_hidden.png, bag_snatcher.png, runner_dot.png and
// bounty_marker.png. A bounty set on a walker in the first town shows its red "!", its chip
// and its map dot, and knocking the walker over collects it.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chase_state/chase_state.h"
#include "common/common.h"
#include "crime/crime.h"
#include "bounty/bounty.h"
#include "brawl/brawl.h"
#include "camera/camera.h"
#include "characters/ragdoll.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "hitrun/hitrun.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police/police.h"
#include "police_state/police_state.h"
#include "sky/sky.h"
#include "spray/spray.h"
#include "tanks/tanks.h"
#include "support/game.h"
#include "support/gl.h"
#include "vehicles/vehicle.h"
#include "voxel/voxel.h"
#include "wardrobe/wardrobe.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

using test::Heard;

bool said(const Heard<common::Notify>& heard, const std::string& text) {
    return heard.any([&](const common::Notify& n) { return n.text == text; });
}

// How far two pictures differ around a pixel: the summed change of the mean linear colour.
float change_around(const eng::Screenshot& a, const eng::Screenshot& b, glm::vec2 at, int half) {
    const glm::ivec2 lo(std::max(int(at.x) - half, 0), std::max(int(at.y) - half, 0));
    const glm::ivec2 hi(std::min(int(at.x) + half, int(a.width) - 1), std::min(int(at.y) + half, int(a.height) - 1));
    const glm::vec3 d = test::mean_colour(a, lo, hi) - test::mean_colour(b, lo, hi);
    return std::abs(d.r) + std::abs(d.g) + std::abs(d.b);
}

float brightness_around(const eng::Screenshot& s, glm::vec2 at, int half) {
    const glm::vec3 c = test::mean_colour(s, glm::ivec2(at) - half, glm::ivec2(at) + half);
    return c.r + c.g + c.b;
}

void hide(eng::World& w, Entity e, bool hidden) {
    eng::Visibility v;
    v.mode = hidden ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    w.insert(e, v);
}

class PoliceGameGl : public test::GameSuite {
public:
    static void SetUpTestSuite() {
        log_ = std::make_unique<eng::LogCapture>();
        start();
        if (!started()) return;
        test::quiet_progress(shared_game().world());
    }
    static void TearDownTestSuite() {
        test::GameSuite::TearDownTestSuite();
        log_.reset();
    }

protected:
    void SetUp() override {
        test::GameSuite::SetUp();
        if (HasFatalFailure()) return;
        eng::World& w = shared_game().world();
        test::empty_streets(w);
        auto* clock = w.resource_mut<sky::TimeOfDay>();
        clock->time = 0.5f;
        clock->speed = 0.0f;
        w.resource_mut<sky::Weather>()->fog = 0.0f;
        w.resource_mut<sky::Weather>()->fog_target = 0.0f;
    }
    eng::World& w() { return shared_game().world(); }
    chase::Wanted& wanted() { return *w().resource_mut<chase::Wanted>(); }

    static std::unique_ptr<eng::LogCapture> log_;
};

std::unique_ptr<eng::LogCapture> PoliceGameGl::log_;

// A long country road and a point on it with room for an obstacle 190 m ahead.
struct CountryRoad {
    const worldgen::Road* road = nullptr;
    float along = 0.0f;
};

std::optional<CountryRoad> country_road(const worldgen::IslandLayout& layout) {
    for (const worldgen::Road& road : layout.roads) {
        if (road.has_pavement || worldgen::total_length(road) < 700.0f) continue;
        for (float s = 100.0f; s < worldgen::total_length(road) - 300.0f; s += 50.0f) {
            const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
            if (at.point.y < 2.0f || std::abs(at.direction.y) > 0.05f) continue;
            if (worldgen::height_at(layout, at.point.x, at.point.z) - at.point.y > 0.5f) continue;
            const auto site = police::find_obstacle_site(layout, at.point, 20.0f * at.direction);
            if (!site || &layout.roads[site->road] != &road) continue;
            return CountryRoad{&road, s};
        }
    }
    return std::nullopt;
}

// The surplus tank, first while it still stands where it was put: where the log says, with its
// turret and its sign in the picture, and a shell that bursts ahead of it on a click once the
// player is at the controls.
TEST_F(PoliceGameGl, TheSurplusTankByTheHangarWearsItsTurretBesideItsSignAndFiresOnAClick) {
    test::Game& game = shared_game();
    EXPECT_TRUE(log_->contains(eng::LogLevel::Info, "A tank stands by the hangar at ["));
    std::vector<Entity> surplus;
    w().query<Entity, const vehicles::Vehicle&, eng::Without<tanks::ArmyTank>>().each(
        [&](Entity e, const vehicles::Vehicle& v) {
            if (v.kind == VehicleKind::Tank) surplus.push_back(e);
        });
    ASSERT_EQ(surplus.size(), 1u);
    const Entity tank = surplus[0];
    const tanks::HasTurret* fitted = w().get<tanks::HasTurret>(tank);
    ASSERT_NE(fitted, nullptr);
    ASSERT_NE(w().get<tanks::Turret>(fitted->turret), nullptr);
    std::vector<Entity> sign;
    w().query<Entity, const eng::Name&>().each([&](Entity e, const eng::Name& n) {
        if (n.text == "Army surplus sign") sign.push_back(e);
    });
    ASSERT_EQ(sign.size(), 1u);

    const eng::GlobalTransform hull = *w().get<eng::GlobalTransform>(tank);
    const glm::vec3 at = hull.translation();
    EXPECT_NEAR(at.y, game.ground(at.x, at.z) + 1.0f, 2.0f) << "standing on the ground";
    const glm::vec3 sign_at = w().get<eng::GlobalTransform>(sign[0])->translation() + glm::vec3(0.0f, 1.5f, 0.0f);
    const glm::vec3 turret_at = w().get<eng::GlobalTransform>(fitted->turret)->translation();
    // Close, from the runway's side of the tank's line.
    const worldgen::IslandLayout& layout = *w().resource<worldgen::IslandLayout>();
    const glm::vec3 out{-layout.runway.axis.y, 0.0f, layout.runway.axis.x};
    const glm::vec3 ahead = glm::normalize(glm::vec3(-hull.m[2].x, 0.0f, -hull.m[2].z));
    const glm::vec3 eye = turret_at - 9.0f * out + 3.0f * ahead + glm::vec3(0.0f, 3.0f, 0.0f);
    std::string where = fmt::format("tank at ({:.1f}, {:.1f}, {:.1f}), sign at ({:.1f}, {:.1f}, {:.1f}), eye ({:.1f}, "
                                    "{:.1f}, {:.1f}), runway at ({:.0f}, {:.0f})",
                                    at.x, at.y, at.z, sign_at.x, sign_at.y, sign_at.z, eye.x, eye.y, eye.z,
                                    layout.runway.centre.x, layout.runway.centre.y);
    for (const worldgen::Lot& lot : layout.lots)
        if (lot.kind == worldgen::BuildingKind::Hangar)
            where += fmt::format("; hangar lot at ({:.0f}, {:.0f})", lot.centre.x, lot.centre.y);
    SCOPED_TRACE(where);
    game.look(eye, turret_at);
    game.draw_world(true);
    game.frames(3);
    const std::optional<glm::vec2> turret_pixel = game.pixel_of(turret_at + glm::vec3(0.0f, 0.3f, 0.0f));
    const std::optional<eng::Screenshot> shown = game.shot("surplus_tank");
    hide(w(), fitted->turret, true);
    const std::optional<eng::Screenshot> gone = game.shot("surplus_tank_hidden");
    hide(w(), fitted->turret, false);
    ASSERT_TRUE(shown && gone && turret_pixel);
    EXPECT_GT(change_around(*shown, *gone, *turret_pixel, 12), 0.05f) << "the turret";
    // The sign on its own, close, from the side its letters face.
    const glm::vec3 sign_foot = w().get<eng::GlobalTransform>(sign[0])->translation();
    EXPECT_NEAR(sign_foot.y, game.ground(sign_foot.x, sign_foot.z), 0.5f);
    const glm::vec3 board = sign_foot + glm::vec3(0.0f, 1.65f, 0.0f);
    const glm::vec3 letters_face =
        w().get<eng::GlobalTransform>(sign[0])->rotation() * glm::vec3(0.0f, 0.0f, -1.0f);
    game.look(board + 5.0f * letters_face + glm::vec3(0.0f, 0.8f, 0.0f), board);
    game.frames(2);
    const std::optional<glm::vec2> board_pixel = game.pixel_of(board);
    const std::optional<eng::Screenshot> sign_shown = game.shot("surplus_sign");
    hide(w(), sign[0], true);
    const std::optional<eng::Screenshot> sign_gone = game.shot("surplus_sign_hidden");
    hide(w(), sign[0], false);
    ASSERT_TRUE(sign_shown && sign_gone && board_pixel);
    EXPECT_GT(change_around(*sign_shown, *sign_gone, *board_pixel, 40), 0.05f) << "the sign";

    // At the controls, looking ahead along the hull: a click sends a shell that bursts ahead.
    game.draw_world(false);
    game.drive(tank);
    game.look(at - 8.0f * ahead + glm::vec3(0.0f, 3.0f, 0.0f), at + 60.0f * ahead + glm::vec3(0.0f, 2.0f, 0.0f));
    game.seconds(0.5f);  // the turret comes round to the camera
    test::Heard<common::Explosion> bursts;
    bursts.take(w());
    bursts.items.clear();
    game.click(eng::MouseButton::Left);
    const auto burst_ahead = [&] {
        bursts.take(w());
        return bursts.any([&](const common::Explosion& x) { return glm::dot(x.at - at, ahead) > 2.0f; });
    };
    game.each_frame = [&] { bursts.take(w()); };  // messages last two frames
    for (int i = 0; i < 20 && !burst_ahead(); ++i) game.frames(8);  // 4 s of flight at most
    game.each_frame = nullptr;
    EXPECT_EQ(w().resource<economy::Stats>()->shells, 1u);
    EXPECT_TRUE(burst_ahead()) << "a shell burst ahead of the tank";
    wanted().stars = 0.0f;
    wanted().grace = 0.0f;
}

TEST_F(PoliceGameGl, FourStarsAtSpeedBringTheHelicopterAnObstacleAheadAndTheSearchlightAtNight) {
    test::Game& game = shared_game();
    const worldgen::IslandLayout& layout = *w().resource<worldgen::IslandLayout>();
    const std::optional<CountryRoad> found = country_road(layout);
    ASSERT_TRUE(found) << "a country road on seed 1337";
    const worldgen::RoadPoint start = worldgen::road_point_at(*found->road, found->along);
    const glm::vec3 d = glm::normalize(glm::vec3(start.direction.x, 0.0f, start.direction.z));
    const Entity car = game.vehicle(VehicleKind::BeigeSedan, start.point + 2.0f * glm::vec3(-d.z, 0.0f, d.x),
                                    start.point.y, std::atan2(-d.x, -d.z));
    game.drive(car);
    Heard<common::Notify> notices;
    const worldgen::Road* road = found->road;
    game.each_frame = [&] {
        notices.take(w());
        chase::Wanted& level = wanted();
        level.stars = std::max(level.stars, 4.0f);
        level.max_stars = std::max<std::uint8_t>(level.max_stars, 4);
        // Along the road at 20 m/s.
        const glm::vec3 at = w().get<eng::GlobalTransform>(car)->translation();
        const worldgen::RoadDistance near = worldgen::road_nearest(*road, at.x, at.z);
        const glm::vec3 along = worldgen::road_point_at(*road, near.s).direction;
        eng::LinearVelocity* v = w().get_mut<eng::LinearVelocity>(car);
        if (v) v->value = glm::vec3(20.0f * along.x, v->value.y, 20.0f * along.z);
    };
    game.draw_world(false);
    game.seconds(2.0f);

    EXPECT_TRUE(said(notices, "POLICE HELICOPTER!"));
    EXPECT_TRUE(said(notices, "ROADBLOCK AHEAD!") || said(notices, "SPIKE STRIP AHEAD!"));
    std::vector<Entity> helis;
    w().query<Entity, const police::PoliceHeli&>().each([&](Entity e, const police::PoliceHeli&) { helis.push_back(e); });
    ASSERT_EQ(helis.size(), 1u);
    const Entity heli = helis[0];

    // The obstacle stands ahead of the car on its road.
    const glm::vec3 here = w().get<eng::GlobalTransform>(car)->translation();
    std::vector<Entity> obstacle;
    w().query<Entity, const police::Roadblock&>().each([&](Entity e, const police::Roadblock&) { obstacle.push_back(e); });
    w().query<Entity, const police::SpikeStrip&>().each([&](Entity e, const police::SpikeStrip&) { obstacle.push_back(e); });
    ASSERT_FALSE(obstacle.empty());
    for (const Entity e : obstacle) {
        const glm::vec3 at = w().get<eng::GlobalTransform>(e)->translation();
        EXPECT_GT(glm::dot(at - here, d), 100.0f);
        EXPECT_LT(glm::distance(at, here), 220.0f);
    }

    // Stop and look: the helicopter hovering beside the car.
    game.each_frame = [&] {
        notices.take(w());
        wanted().stars = std::max(wanted().stars, 4.0f);
        if (eng::LinearVelocity* v = w().get_mut<eng::LinearVelocity>(car)) v->value = glm::vec3(0.0f);
    };
    game.frames(20);
    const glm::vec3 stop = w().get<eng::GlobalTransform>(car)->translation();
    w().get_mut<eng::Transform>(heli)->translation = stop + glm::vec3(-d.z, 0.0f, d.x) * 24.0f + glm::vec3(0, 20, 0);
    const glm::vec3 eye = stop - 30.0f * d + glm::vec3(0.0f, 12.0f, 0.0f);
    game.look(eye, stop + glm::vec3(0.0f, 10.0f, 0.0f));
    game.draw_world(true);
    game.frames(2);
    const glm::vec3 heli_at = w().get<eng::GlobalTransform>(heli)->translation();
    const std::optional<glm::vec2> heli_pixel = game.pixel_of(heli_at);
    const std::optional<eng::Screenshot> with = game.shot("police_heli");
    const glm::vec3 kept = w().get<eng::Transform>(heli)->translation;
    w().get_mut<eng::Transform>(heli)->translation = kept + glm::vec3(0.0f, 2000.0f, 0.0f);
    const std::optional<eng::Screenshot> without = game.shot("police_heli_gone");
    w().get_mut<eng::Transform>(heli)->translation = kept;
    ASSERT_TRUE(with && without && heli_pixel);
    EXPECT_GT(change_around(*with, *without, *heli_pixel, 14), 0.05f);

    // The roadblock (or the strip and its cones) from behind the line of cones.
    const glm::vec3 block = w().get<eng::GlobalTransform>(obstacle[0])->translation();
    game.look(block - 22.0f * d + glm::vec3(0.0f, 7.0f, 0.0f), block);
    game.frames(2);
    const std::optional<glm::vec2> block_pixel = game.pixel_of(block);
    const std::optional<eng::Screenshot> standing = game.shot("police_roadblock");
    for (const Entity e : obstacle) hide(w(), e, true);
    const std::optional<eng::Screenshot> hidden = game.shot("police_roadblock_hidden");
    for (const Entity e : obstacle) hide(w(), e, false);
    ASSERT_TRUE(standing && hidden && block_pixel);
    EXPECT_GT(change_around(*standing, *hidden, *block_pixel, 20), 0.05f);

    // 22:00: the searchlight is lit and lights up the car beneath it.
    auto* clock = w().resource_mut<sky::TimeOfDay>();
    clock->time = 22.0f / 24.0f;
    glm::vec3 over = stop + glm::vec3(0.0f, 12.0f, 3.5f);
    game.each_frame = [&] {
        wanted().stars = std::max(wanted().stars, 4.0f);
        if (eng::LinearVelocity* v = w().get_mut<eng::LinearVelocity>(car)) v->value = glm::vec3(0.0f);
        eng::Transform& t = *w().get_mut<eng::Transform>(heli);
        t.translation = over;
        t.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        w().get_mut<police::PoliceHeli>(heli)->velocity = glm::vec3(0.0f);
    };
    game.look(stop + glm::vec3(14.0f, 9.0f, 14.0f), stop);
    game.frames(4);
    float intensity = 0.0f;
    w().query<const eng::SpotLight&, eng::With<police::HeliLight>>().each(
        [&](const eng::SpotLight& l) { intensity = l.intensity; });
    EXPECT_GT(intensity, 8.9e6f);
    const std::optional<glm::vec2> car_pixel = game.pixel_of(stop);
    const std::optional<eng::Screenshot> lit = game.shot("police_searchlight");
    over = stop + glm::vec3(0.0f, 12.0f, 600.0f);
    game.frames(2);
    const std::optional<eng::Screenshot> dark = game.shot("police_searchlight_off");
    ASSERT_TRUE(lit && dark && car_pixel);
    EXPECT_GT(brightness_around(*lit, *car_pixel, 30), brightness_around(*dark, *car_pixel, 30) + 0.02f);
    game.each_frame = nullptr;
    wanted().stars = 0.0f;
}

TEST_F(PoliceGameGl, AStationOutOfSightPaintsTheCarAndEndsTheChase) {
    test::Game& game = shared_game();
    game.draw_world(false);
    for (int i = 0; i < 200 && !w().resource<spray::Stations>()->built; ++i) game.frames(4);
    const spray::Stations& stations = *w().resource<spray::Stations>();
    ASSERT_TRUE(stations.built);
    ASSERT_FALSE(stations.list.empty());
    std::size_t attendants = 0;
    for (const spray::Station& s : stations.list) attendants += s.attendant ? 1 : 0;
    EXPECT_TRUE(log_->contains(eng::LogLevel::Info, fmt::format("Gas & Paint: {} gas stations do paint, {} attendants",
                                                                stations.list.size(), attendants)));

    // The station's frame is its building's: the grid is W × D and its canopy cell stands.
    const spray::Station* station = nullptr;
    for (const spray::Station& s : stations.list)
        if (s.body) {
            station = &s;
            break;
        }
    ASSERT_NE(station, nullptr);
    const voxel::VoxelBody& body = *w().get<voxel::VoxelBody>(*station->body);
    const eng::GlobalTransform& frame = *w().get<eng::GlobalTransform>(*station->body);
    EXPECT_NEAR(glm::distance(frame.translation(), station->transform.translation), 0.0f, 1e-3f);
    EXPECT_NEAR(std::abs(glm::dot(frame.rotation(), station->transform.rotation)), 1.0f, 1e-4f);
    EXPECT_EQ(body.grid.sx, station->width);
    EXPECT_EQ(body.grid.sz, station->depth);
    EXPECT_EQ(body.offset, glm::vec3(-0.5f * station->width, -1.0f, -0.5f * station->depth));
    EXPECT_TRUE(voxel::site_stands(body.grid, station->width, station->depth));

    // A wanted car stopped under the canopy, nobody watching.
    const glm::quat q = station->transform.rotation;
    const glm::vec3 spot = station->transform.translation + q * glm::vec3(0.0f, 0.0f, -3.0f);
    const glm::vec3 forward = q * glm::vec3(0.0f, 0.0f, -1.0f);
    const Entity car = game.vehicle(VehicleKind::BeigeSedan, spot, station->transform.translation.y,
                                    std::atan2(-forward.x, -forward.z));
    game.drive(car);
    w().resource_mut<economy::Stats>()->money = 500;
    Heard<common::Notify> notices;
    Heard<feedback::Stamp> stamps;
    game.each_frame = [&] {
        notices.take(w());
        stamps.take(w());
        test::empty_streets(w());
        if (eng::LinearVelocity* v = w().get_mut<eng::LinearVelocity>(car)) v->value = glm::vec3(0.0f);
    };
    game.frames(30);  // settled on its wheels
    wanted().stars = 4.0f;
    wanted().max_stars = 4;
    game.seconds(3.5f);
    EXPECT_TRUE(w().resource<spray::Escape>()->front || wanted().stars == 0.0f);
    EXPECT_TRUE(said(notices, "HOLD STILL: FRESH PAINT ($80)"));
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text == "FRESH PAINT!"; }));
    ASSERT_NE(w().get<wardrobe::Resprayed>(car), nullptr);
    EXPECT_EQ(wanted().level(), 0);
    EXPECT_EQ(w().resource<economy::Stats>()->money, 420);

    // The "PAINT" sign on the shop front, seen from the forecourt.
    std::vector<Entity> sign;
    w().query<Entity, const eng::Name&, const eng::ChildOf&>().each(
        [&](Entity e, const eng::Name& n, const eng::ChildOf& parent) {
            if (n.text == "Paint sign" && parent.parent == *station->body) sign.push_back(e);
        });
    ASSERT_FALSE(sign.empty());
    const glm::vec3 sign_at =
        station->transform.translation + q * glm::vec3(0.0f, 2.5f, 0.5f * float(station->depth) - 6.1f);
    game.each_frame = [&] { test::empty_streets(w()); };
    w().despawn(car);
    game.look(sign_at + q * glm::vec3(0.0f, 0.5f, -9.0f), sign_at);
    game.draw_world(true);
    game.frames(2);
    const std::optional<glm::vec2> sign_pixel = game.pixel_of(sign_at + q * glm::vec3(0.0f, 0.5f, 0.0f));
    const std::optional<eng::Screenshot> shown = game.shot("paint_sign");
    for (const Entity e : sign) hide(w(), e, true);
    const std::optional<eng::Screenshot> gone = game.shot("paint_sign_hidden");
    for (const Entity e : sign) hide(w(), e, false);
    ASSERT_TRUE(shown && gone && sign_pixel);
    EXPECT_GT(change_around(*shown, *gone, *sign_pixel, 24), 0.05f);
    game.each_frame = nullptr;
}

// Five stars: the army comes with turning turrets; shells by the police helicopter bring it
// down as a wreck that falls and blows; on foot in town a brawler goes down twice.
TEST_F(PoliceGameGl, AtFiveStarsTheArmyComesShellsDownTheHelicopterAndABrawlerIsKnockedOut) {
    test::Game& game = shared_game();
    game.draw_world(false);
    Heard<common::Notify> notices;
    Heard<feedback::Stamp> stamps;
    Heard<common::Explosion> bursts;
    game.each_frame = [&] {
        notices.take(w());
        stamps.take(w());
        bursts.take(w());
        wanted().stars = std::max(wanted().stars, 5.0f);
        wanted().max_stars = 5;
        wanted().unseen = 0.0f;
    };
    // Two tanks without the waits before and between them (the unit tests time those).
    for (int i = 0; i < 40 && w().query<const tanks::ArmyTank&>().count() < 2; ++i) {
        game.frames(2);
        w().resource_mut<tanks::Army>()->dispatch_timer = 0.0f;
    }
    EXPECT_TRUE(said(notices, "THEY'VE SENT THE ARMY"));
    std::vector<Entity> army;
    w().query<Entity, const tanks::ArmyTank&>().each([&](Entity e, const tanks::ArmyTank&) { army.push_back(e); });
    ASSERT_EQ(army.size(), 2u);
    game.frames(2);
    std::vector<float> yaws;
    for (const Entity t : army) {
        const tanks::HasTurret* fitted = w().get<tanks::HasTurret>(t);
        ASSERT_NE(fitted, nullptr);
        yaws.push_back(w().get<tanks::Turret>(fitted->turret)->yaw);
    }
    game.frames(8);
    for (std::size_t i = 0; i < army.size(); ++i)
        EXPECT_NE(w().get<tanks::Turret>(w().get<tanks::HasTurret>(army[i])->turret)->yaw, yaws[i]) << "turning";

    // The police helicopter, and two shells that pass it by.
    std::vector<Entity> helis;
    for (int i = 0; i < 20 && helis.empty(); ++i) {
        game.seconds(0.5f);
        w().query<Entity, const police::PoliceHeli&, eng::Without<police::HeliWreck>>().each(
            [&](Entity e, const police::PoliceHeli&) { helis.push_back(e); });
    }
    ASSERT_EQ(helis.size(), 1u);
    const Entity heli = helis[0];
    for (int k = 0; k < 2 && !w().get<police::HeliWreck>(heli); ++k) {
        const glm::vec3 h = w().get<eng::Transform>(heli)->translation;
        // Beside it: the fuse goes in the shell's next step.
        w().spawn(eng::Name{"Shell"}, tanks::Shell{army[0], {0.0f, 0.0f, -95.0f}, 4.0f, false}, tanks::ShellMarker{},
                  eng::Transform::from_translation(h + glm::vec3(3.0f, 0.0f, 0.0f)));
        game.frames(3);
    }
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text == "HELICOPTER DOWN!"; }));
    ASSERT_NE(w().get<police::HeliWreck>(heli), nullptr);
    const float fell_from = w().get<eng::Position>(heli)->value.y;
    bursts.items.clear();
    for (int i = 0; i < 40 && w().alive(heli); ++i) game.frames(8);
    EXPECT_FALSE(w().alive(heli)) << "the wreck blew up";
    bursts.take(w());
    EXPECT_TRUE(bursts.any([&](const common::Explosion& x) { return x.radius == 9.0f && x.at.y < fell_from; }));
    game.each_frame = nullptr;
    wanted().stars = 0.0f;
    game.frames(4);  // the army goes home

    // On foot in town, a pedestrian made a brawler goes down twice.
    const worldgen::IslandLayout& layout = *w().resource<worldgen::IslandLayout>();
    const worldgen::Town& town = layout.towns[0];
    const glm::vec3 centre{town.centre.x, game.ground(town.centre.x, town.centre.y), town.centre.y};
    game.reset();
    w().get_mut<eng::Transform>(*w().resource<player::PlayerState>()->body)->translation = centre + glm::vec3(0, 1, 0);
    const Entity fighter = game.person(centre + glm::vec3(4.0f, 0.0f, 0.0f), 0.0f);
    npc::Pedestrian walker;
    walker.home = walker.target = {centre.x + 4.0f, centre.z};
    w().insert(fighter, walker);
    w().insert(fighter, brawl::Brawler{});
    stamps.items.clear();
    game.each_frame = [&] { stamps.take(w()); };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
            common::Punch p;
            p.target = fighter;
            p.dir = {1.0f, 0.0f, 0.0f};
            game.send(p);
            game.frames(11);  // past the brawler's 0.3 s between punches
        }
        ASSERT_NE(w().get<characters::Ragdoll>(fighter), nullptr);
        // Up again at once: how long a body lies is the characters' business.
        w().remove<characters::Ragdoll>(fighter);
        game.frames(3);
    }
    game.each_frame = nullptr;
    EXPECT_EQ(w().get<brawl::Brawler>(fighter), nullptr);
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text == "K.O.!"; }));
}

TEST_F(PoliceGameGl, ABagSnatcherIsRunDownOnFootAndARearEnderPaysOrRunsWithItsRedDot) {
    test::Game& game = shared_game();
    const worldgen::IslandLayout& layout = *w().resource<worldgen::IslandLayout>();
    const worldgen::Town& town = layout.towns[0];
    const glm::vec3 centre{town.centre.x, game.ground(town.centre.x, town.centre.y), town.centre.y};
    const Entity body = *w().resource<player::PlayerState>()->body;
    const auto teleport = [&](glm::vec3 to) {
        w().get_mut<eng::Transform>(body)->translation = to;
        if (eng::Position* p = w().get_mut<eng::Position>(body)) p->value = to;
        if (eng::LinearVelocity* v = w().get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    };
    teleport(centre + glm::vec3(0.0f, 1.0f, 0.0f));
    wanted().stars = 0.0f;
    game.draw_world(false);
    // A passer-by 15 m off, and the next attempt due and drawn as a bag snatch.
    const Entity passer = game.person(centre + glm::vec3(15.0f, 0.0f, 0.0f), 0.0f);
    npc::Pedestrian walker;
    walker.home = walker.target = {centre.x + 15.0f, centre.z};
    walker.wander_timer = 60.0f;
    w().insert(passer, walker);
    game.frames(2);
    auto& director = *w().resource_mut<crime::CrimeDirector>();
    for (std::uint64_t k = 0;; ++k) {
        SplitMix64 rng = crime::attempt_stream(k + 1, layout.seed);
        rng.next_unit();
        if (rng.next_unit() < 0.4f) {
            director.crimes = k;
            break;
        }
    }
    director.next_in = 0.0f;
    Heard<common::Notify> notices;
    Heard<economy::Earn> earned;
    game.each_frame = [&] {
        notices.take(w());
        earned.take(w());
    };
    game.frames(3);
    EXPECT_TRUE(said(notices, "BAG SNATCHER! CATCH THEM"));
    std::optional<Entity> thief, bag;
    w().query<Entity, const crime::Thief&>().each([&](Entity e, const crime::Thief&) { thief = e; });
    w().query<Entity, const eng::ChildOf&, eng::With<crime::Bag>>().each(
        [&](Entity e, const eng::ChildOf&) { bag = e; });
    ASSERT_TRUE(thief && bag);
    EXPECT_EQ(w().get<eng::ChildOf>(*bag)->parent, *thief);

    // Off with the bag, away from the player: seen from a step beside the thief, pink in hand.
    game.seconds(0.6f);
    const glm::vec3 running = w().get<eng::GlobalTransform>(*thief)->translation();
    EXPECT_GT(glm::distance(running, centre), 17.0f) << "the thief runs";
    game.each_frame = [&] {
        notices.take(w());
        earned.take(w());
        const glm::vec3 held = w().get<eng::GlobalTransform>(*bag)->translation();
        const glm::vec3 t = w().get<eng::GlobalTransform>(*thief)->translation();
        glm::vec3 side = held - t;
        side.y = 0.0f;
        side = glm::length(side) > 0.01f ? glm::normalize(side) : glm::vec3(1.0f, 0.0f, 0.0f);
        game.look(held + 2.2f * side + glm::vec3(0.0f, 0.5f, 0.0f), held);
    };
    game.frames(2);
    const std::optional<eng::Screenshot> snatch = game.shot("bag_snatcher");
    ASSERT_TRUE(snatch);
    const std::optional<glm::vec2> bag_px = game.pixel_of(w().get<eng::GlobalTransform>(*bag)->translation());
    game.each_frame = nullptr;
    ASSERT_TRUE(bag_px);
    const glm::vec3 pink = test::mean_colour(*snatch, glm::ivec2(*bag_px) - 3, glm::ivec2(*bag_px) + 3);
    EXPECT_GT(pink.r, pink.g + 0.15f) << "the bag's colour at " << bag_px->x << ", " << bag_px->y;
    EXPECT_GT(pink.b, pink.g) << "pink, not brown";
    w().resource_mut<camera::CamRig>()->override_pose.reset();

    // Run down by key presses: sprinting after it, the camera turned its way each frame.
    game.each_frame = [&] {
        notices.take(w());
        earned.take(w());
        if (!w().alive(*thief)) return;
        const glm::vec3 d = w().get<eng::GlobalTransform>(*thief)->translation() - game.player_position();
        w().resource_mut<camera::CamRig>()->yaw = std::atan2(-d.x, -d.z);
    };
    game.key(eng::KeyCode::ShiftLeft, true);
    game.key(eng::KeyCode::KeyW, true);
    for (int i = 0; i < 40 * 32 && w().get<crime::Thief>(*thief); ++i) game.frames(1);
    game.key(eng::KeyCode::KeyW, false);
    game.key(eng::KeyCode::ShiftLeft, false);
    game.frames(2);
    EXPECT_FALSE(w().get<crime::Thief>(*thief)) << "caught";
    EXPECT_TRUE(earned.any([](const economy::Earn& e) { return e.reason == "STOPPED A THIEF" && e.amount == 45; }));
    EXPECT_TRUE(log_->contains(eng::LogLevel::Info, "[crime] the thief was caught (on foot)"));
    EXPECT_FALSE(w().alive(*bag)) << "the bag goes back";
    game.each_frame = nullptr;

    // At the wheel on a town road, stopped; a car held to 8 m/s drives into the back of it.
    const worldgen::Road* road = nullptr;
    for (const worldgen::Road& r : layout.roads)
        if (!r.has_pavement && worldgen::total_length(r) > 120.0f &&
            worldgen::road_nearest(r, centre.x, centre.z).d < town.radius) {
            road = &r;
            break;
        }
    ASSERT_NE(road, nullptr);
    const worldgen::RoadPoint spot = worldgen::road_point_at(*road, 60.0f);
    const float yaw = std::atan2(-spot.direction.x, -spot.direction.z);
    const Entity mine = game.vehicle(VehicleKind::Hatchback, spot.point, spot.point.y, yaw);
    const glm::vec3 behind = spot.point - 9.0f * spot.direction;
    const Entity rammer = game.vehicle(VehicleKind::BeigeSedan, behind, behind.y, yaw);
    const glm::vec3 beside = spot.point + 40.0f * spot.direction;
    const Entity patrol = game.vehicle(VehicleKind::PoliceCruiser, beside, beside.y, yaw);
    game.frames(1);
    game.drive(mine);
    // Its driver does not steer it: the test does, into the player's car.
    npc::TrafficAi held_still;
    held_still.halted = true;
    w().insert(rammer, held_still);
    w().get_mut<vehicles::Vehicle>(rammer)->controller = vehicles::kNonPlayer;
    w().insert(patrol, npc::TrafficAi{});
    w().get_mut<vehicles::Vehicle>(patrol)->controller = vehicles::kNonPlayer;
    const glm::vec3 push = 8.0f * glm::normalize(glm::vec3(spot.direction.x, 0.0f, spot.direction.z));
    game.each_frame = [&] {
        notices.take(w());
        earned.take(w());
        if (!w().get<hitrun::HitAndRun>(rammer) && !w().resource<hitrun::HitRunState>()->recent_hits.contains(rammer))
            w().get_mut<eng::LinearVelocity>(rammer)->value = push;
    };
    for (int i = 0; i < 96 && !w().resource<hitrun::HitRunState>()->recent_hits.contains(rammer); ++i) game.frames(1);
    ASSERT_TRUE(w().resource<hitrun::HitRunState>()->recent_hits.contains(rammer)) << "judged at fault";
    notices.take(w());
    earned.take(w());
    const bool ran = w().get<hitrun::HitAndRun>(rammer) != nullptr;
    if (ran) {
        EXPECT_TRUE(said(notices, "HIT AND RUN! CATCH THEM!"));
        EXPECT_TRUE(w().get<hitrun::PursueNpc>(patrol)) << "the patrol car goes after it";
    } else {
        EXPECT_TRUE(earned.any([](const economy::Earn& e) { return e.reason == "THEY SAID SORRY"; }));
        // The same dot for a culprit marked by hand.
        w().insert(rammer, hitrun::HitAndRun{});
    }
    game.each_frame = nullptr;

    // The red dot on the minimap, pulsing: a second holds a whole period and more.
    float smallest = 2.0f, largest = 0.0f;
    std::optional<Entity> dot;
    for (int i = 0; i < 32; ++i) {
        game.frames(1);
        w().query<Entity, const hitrun::RunnerDot&, const eng::ui::UiTransform&>().each(
            [&](Entity e, const hitrun::RunnerDot& d, const eng::ui::UiTransform& t) {
                if (d.slot != 0 || w().get<eng::ui::Node>(e)->display == eng::ui::Display::None) return;
                dot = e;
                smallest = std::min(smallest, t.scale.x);
                largest = std::max(largest, t.scale.x);
            });
    }
    ASSERT_TRUE(dot) << "a dot in slot 0";
    EXPECT_FLOAT_EQ(smallest, 1.0f);
    EXPECT_GT(largest, 1.2f);
    const std::optional<eng::Screenshot> map = game.shot("runner_dot");
    ASSERT_TRUE(map);
    const eng::ui::ComputedNode* box = w().get<eng::ui::ComputedNode>(*dot);
    ASSERT_NE(box, nullptr);
    // Its transform moves it up and left by half its size: its centre is the layout's corner.
    const glm::vec2 middle = box->position();
    const glm::vec3 red = test::mean_colour(*map, glm::ivec2(middle) - 2, glm::ivec2(middle) + 2);
    EXPECT_GT(red.r, red.g + 0.3f) << "the dot at " << middle.x << ", " << middle.y;
    EXPECT_GT(red.r, red.b + 0.3f);
    w().remove<hitrun::HitAndRun>(rammer);
    w().remove<hitrun::PursueNpc>(patrol);
}

TEST_F(PoliceGameGl, ABountyShowsItsMarkChipAndDotAndKnockingTheTargetOverCollectsIt) {
    test::Game& game = shared_game();
    const worldgen::IslandLayout& layout = *w().resource<worldgen::IslandLayout>();
    const worldgen::Town& town = layout.towns[0];
    const glm::vec3 centre{town.centre.x, game.ground(town.centre.x, town.centre.y), town.centre.y};
    const Entity body = *w().resource<player::PlayerState>()->body;
    w().get_mut<eng::Transform>(body)->translation = centre + glm::vec3(0.0f, 1.0f, 0.0f);
    if (eng::Position* p = w().get_mut<eng::Position>(body)) p->value = centre + glm::vec3(0.0f, 1.0f, 0.0f);
    wanted().stars = 0.0f;
    game.draw_world(false);
    // The only walker in the ring: 80 m off, standing still.
    const float x = centre.x + 80.0f;
    const glm::vec3 feet{x, game.ground(x, centre.z), centre.z};
    const Entity target = game.person(feet, 0.0f);
    npc::Pedestrian walker;
    walker.home = walker.target = {feet.x, feet.z};
    walker.wander_timer = 600.0f;
    w().insert(target, walker);
    game.frames(2);
    w().resource_mut<bounty::Bounty>()->timer = 0.0f;
    Heard<common::Notify> notices;
    Heard<feedback::Stamp> stamps;
    Heard<economy::Earn> earned;
    game.each_frame = [&] {
        notices.take(w());
        stamps.take(w());
        earned.take(w());
    };
    game.frames(2);
    const bounty::Bounty& running = *w().resource<bounty::Bounty>();
    ASSERT_EQ(running.target, target);
    EXPECT_TRUE(said(notices, "WANTED: The Guy Who Honked  ($" + std::to_string(running.reward) + ")"));
    ASSERT_TRUE(running.marker);
    const Entity marker = *running.marker;

    // The red "!" over the head, seen from a few steps off once it has popped in.
    game.each_frame = [&] {
        notices.take(w());
        game.look(feet + glm::vec3(5.0f, 3.0f, 5.0f), feet + glm::vec3(0.0f, 2.6f, 0.0f));
    };
    game.seconds(0.8f);
    const std::optional<eng::Screenshot> shot = game.shot("bounty_marker");
    ASSERT_TRUE(shot);
    const std::optional<glm::vec2> mark_px = game.pixel_of(w().get<eng::GlobalTransform>(marker)->translation() +
                                                            glm::vec3(0.0f, 0.6f, 0.0f));
    ASSERT_TRUE(mark_px);
    const glm::vec3 red = test::mean_colour(*shot, glm::ivec2(*mark_px) - 2, glm::ivec2(*mark_px) + 2);
    EXPECT_GT(red.r, red.g + 0.3f) << "the mark at " << mark_px->x << ", " << mark_px->y;
    EXPECT_GT(red.r, red.b + 0.3f);

    // The chip in the HUD column, in the bounty's red, and the dot on the map.
    std::optional<Entity> chip, dot;
    w().query<Entity, const eng::ui::Node&, eng::With<bounty::BountyChip>>().each(
        [&](Entity e, const eng::ui::Node& n) { if (n.display != eng::ui::Display::None) chip = e; });
    w().query<Entity, const eng::ui::Node&, eng::With<bounty::BountyDot>>().each(
        [&](Entity e, const eng::ui::Node& n) { if (n.display != eng::ui::Display::None) dot = e; });
    ASSERT_TRUE(chip) << "the chip shows";
    ASSERT_TRUE(dot) << "the dot shows";
    const eng::ui::ComputedNode* chip_box = w().get<eng::ui::ComputedNode>(*chip);
    const eng::ui::ComputedNode* dot_box = w().get<eng::ui::ComputedNode>(*dot);
    ASSERT_TRUE(chip_box && dot_box);
    const glm::vec2 chip_px = chip_box->position() + glm::vec2(4.0f, chip_box->size().y * 0.5f);
    const glm::vec3 chip_colour = test::mean_colour(*shot, glm::ivec2(chip_px) - 1, glm::ivec2(chip_px) + 1);
    EXPECT_GT(chip_colour.r, chip_colour.g + 0.2f) << "the chip at " << chip_px.x << ", " << chip_px.y;
    // Shifted by half its size, its drawn centre is its layout corner; a little left of the "!".
    const glm::vec2 dot_px = dot_box->position() + glm::vec2(-4.0f, 3.0f);
    const glm::vec3 dot_colour = test::mean_colour(*shot, glm::ivec2(dot_px) - 1, glm::ivec2(dot_px) + 1);
    EXPECT_GT(dot_colour.r, dot_colour.g + 0.2f) << "the dot at " << dot_px.x << ", " << dot_px.y;
    w().resource_mut<camera::CamRig>()->override_pose.reset();

    // Knocked flying: collected at once, the mark gone.
    w().insert(target, characters::Ragdoll{3.0f}, eng::LockedAxes::all_unlocked(),
               eng::LinearVelocity{glm::vec3(4.0f, 3.0f, 0.0f)});
    game.each_frame = [&] {
        stamps.take(w());
        earned.take(w());
    };
    game.frames(3);
    game.each_frame = nullptr;
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text == "BOUNTY COLLECTED!"; }));
    EXPECT_TRUE(earned.any([](const economy::Earn& e) { return e.reason == "BOUNTY"; }));
    EXPECT_FALSE(w().resource<bounty::Bounty>()->target);
    EXPECT_FALSE(w().alive(marker));
    w().despawn(target);
}

}  // namespace
