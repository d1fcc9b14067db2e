// The landmarks in the whole game: a big wheel and a lighthouse, spawned by the game's own
// spawner on a deck raised over the spawn so that no hill hides them. By day both stand and
// the wheel turns; at night the lamp shines, the beam shows and the bulbs chase. Then the
// fairground on a second deck: the coaster's station and train, a ride round the circuit by the
// game's own keys, and the fair's two stalls played. A hidden gnome close up at its spot; a
// sandcastle on a beach at its first and last stage and a cast bobber. On a third deck the
// Cow-rousel ridden for a ring, Het Rad spun and the fair's lights at night. Last the open road
// and the cow bowling where the island put them: a barn shut and then found, a board beside its
// road and the rack of cows; a cow shoved over is counted, a car left in the first bay is graded
// and then read by a speed trap. On a fourth deck the rides: the human cannon, the zipline and
// a gondola of the big wheel; then a car into the sea and its rings. Where the island put them,
// the Mayor dunked from the white line, a bounce on the trampolines, the map's pins and a kite
// bought and flown. With QUILL_SHOT_DIR set
// the pictures are kept there:
// landmarks_day.png, landmarks_day_later.png, landmarks_night.png, landmarks_night_later.png,
// coaster_station.png, coaster_loop.png, fair_stalls.png, fair_striker.png, fair_gallery.png,
// gnome_spot.png, castle_stage_1.png, castle_stage_5.png, bobber.png, cowrousel.png,
// cowrousel_cowless.png, prizewheel.png, fairlights_night.png, open_road_barn.png,
// open_road_barn_found.png, open_road_board.png, cow_rack.png, cannon_loaded.png,
// cannon_launch.png, dizzy_stars.png, dizzy_stars_hidden.png, zipline_cable.png,
// zipline_trolley.png, wheel_view.png, splash_rings.png, dunk_seated.png, dunk_splash.png,
// trampolines.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include "bowling/bowling.h"
#include "dunk/dunk.h"
#include "golf/golf.h"
#include "hud/hud.h"
#include "kites/kites.h"
#include "trampolines/trampolines.h"
#include "cannon/cannon.h"
#include "characters/ragdoll.h"
#include "economy/economy.h"
#include "fun/fun.h"
#include "rides/rides.h"
#include "vehicles/vehicle.h"
#include "zipline/zipline.h"
#include "camera/camera.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "coaster/systems.h"
#include "cowrousel/systems.h"
#include "fair/systems.h"
#include "fairlights/fairlights.h"
#include "gnomes/gnomes.h"
#include "horizon/horizon.h"
#include "parking/parking.h"
#include "pastimes/pastimes.h"
#include "player_state/player_state.h"
#include "prizewheel/systems.h"
#include "feedback/feedback.h"
#include "landmarks/landmarks.h"
#include "sandcastles/sandcastles.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"
#include "treasure/treasure.h"
#include "worldgen/queries.h"

namespace {

constexpr float kDeckLift = 30.0f;

struct Scene {
    test::TempSaves saves;
    test::Game game;
    glm::vec3 wheel{0.0f}, lighthouse{0.0f}, eye{0.0f};

    Scene() {
        if (!game.playing()) return;
        const glm::vec3 spawn = game.player_position();
        const float deck_y = game.ground(spawn.x, spawn.z) + kDeckLift;
        const glm::vec3 deck{spawn.x + 80.0f, deck_y, spawn.z};
        game.box(deck - glm::vec3(0.0f, 0.5f, 0.0f), {70.0f, 1.0f, 90.0f}, {0.45f, 0.47f, 0.45f});
        wheel = deck + glm::vec3(0.0f, 0.0f, -14.0f);
        lighthouse = deck + glm::vec3(6.0f, 0.0f, 22.0f);
        eye = deck + glm::vec3(-52.0f, 14.0f, 4.0f);

        eng::World& w = game.world();
        auto& clock = *w.resource_mut<sky::TimeOfDay>();
        clock.speed = 0.0f;
        clock.time = 0.5f;
        landmarks::LandmarkSite a;
        a.kind = landmarks::LandmarkKind::FerrisWheel;
        a.position = wheel;
        a.yaw = -1.5707964f;  // its front toward the camera
        a.radius = 18.0f;
        landmarks::LandmarkSite b;
        b.kind = landmarks::LandmarkKind::Lighthouse;
        b.position = lighthouse;
        b.radius = 12.0f;
        w.resource_mut<landmarks::LandmarkSites>()->sites = {a, b};
        // The island's own wheel goes: with two wheels on the island neither turns.
        while (const auto planned = eng::find_by_name(w, "The Wheel of Mild Fun")) w.despawn(*planned);

        // The game's own spawner, run once more for the listed sites.
        const eng::ScheduleLabel fixture{0x4C414E44ull, "LandmarksFixture"};
        game.app.add_systems(fixture, eng::systems<landmarks::spawn_landmarks>());
        game.app.schedules().run(fixture, w);
        game.look(eye, deck + glm::vec3(0.0f, 13.0f, 2.0f));
        game.frames(3);
    }

    std::optional<glm::vec2> pixel(glm::vec3 p) { return game.pixel_of(p); }
};

// The mean linear colour of a square of half size `half` about a pixel.
glm::vec3 around(const eng::Screenshot& shot, glm::vec2 at, int half) {
    const glm::ivec2 c{int(at.x), int(at.y)};
    return test::mean_colour(shot, c - half, c + half);
}

// The mean change per pixel and channel (0 to 1, sRGB-encoded) in a square about a pixel.
float difference(const eng::Screenshot& a, const eng::Screenshot& b, glm::vec2 at, int half) {
    double sum = 0.0;
    std::size_t n = 0;
    for (int y = int(at.y) - half; y <= int(at.y) + half; ++y)
        for (int x = int(at.x) - half; x <= int(at.x) + half; ++x) {
            if (x < 0 || y < 0 || x >= int(a.width) || y >= int(a.height)) continue;
            const std::size_t i = (std::size_t(y) * a.width + std::size_t(x)) * 4;
            for (std::size_t c = 0; c < 3; ++c) sum += std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) / 255.0;
            n += 3;
        }
    return n ? float(sum / double(n)) : 0.0f;
}

float brightness(glm::vec3 c) { return c.r + c.g + c.b; }

// One game for the suite: a start takes minutes under the sanitizers.
class LandmarksPlayGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (test::has_gl()) scene_ = std::make_unique<Scene>();
    }
    static void TearDownTestSuite() { scene_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(test::has_gl());
        ASSERT_TRUE(scene_);
    }
    static std::unique_ptr<Scene> scene_;
};
std::unique_ptr<Scene> LandmarksPlayGl::scene_;

bool warm(glm::vec3 c) { return c.r > 1.5f * c.b && c.r > 0.05f; }

}  // namespace

TEST_F(LandmarksPlayGl, TheWheelTurnsByDayAndTheLightsComeOnAtNight) {
    Scene& s = *scene_;
    ASSERT_TRUE(s.game.playing());
    eng::World& w = s.game.world();
    ASSERT_NE(eng::find_by_name(w, "The Wheel of Mild Fun"), std::nullopt);
    ASSERT_NE(eng::find_by_name(w, "The Lighthouse"), std::nullopt);

    const auto hub = s.pixel(s.wheel + glm::vec3(0.0f, 14.5f, 0.0f));
    const auto rim = s.pixel(s.wheel + glm::vec3(0.0f, 25.0f, 0.0f));
    const auto tower = s.pixel(s.lighthouse + glm::vec3(0.0f, 9.0f, 0.0f));
    const auto lamp = s.pixel(s.lighthouse + glm::vec3(0.0f, 18.4f, 0.0f));
    ASSERT_TRUE(hub && rim && tower && lamp);

    // By day: both stand against the sky, and two seconds later the wheel has turned.
    s.game.draw_world(false);
    const auto day = s.game.shot("landmarks_day");
    ASSERT_TRUE(day);
    const glm::vec3 sky = around(*day, {float(day->width) / 2.0f, 8.0f}, 6);
    EXPECT_GT(brightness(glm::abs(around(*day, *tower, 4) - sky)), 0.05f) << "the tower stands out from the sky";
    s.game.seconds(2.0f);
    const auto later = s.game.shot("landmarks_day_later");
    ASSERT_TRUE(later);
    EXPECT_GT(difference(*day, *later, *hub, std::max(8, int(std::abs(rim->y - hub->y)))), 0.004f)
        << "spokes and gondolas have moved";
    EXPECT_LT(difference(*day, *later, *tower, 4), 0.02f) << "the tower stands still";

    // At night: the lamp glows and the bulbs chase each other half a second apart.
    w.resource_mut<sky::TimeOfDay>()->time = 0.95f;
    s.game.frames(4);
    const auto night = s.game.shot("landmarks_night");
    ASSERT_TRUE(night);
    const glm::vec3 glow = around(*night, *lamp, 3);
    EXPECT_GT(brightness(glow), 1.2f) << "the lamp room is lit";
    EXPECT_GT(brightness(glow), 3.0f * brightness(around(*night, *tower, 3))) << "brighter than the tower below it";
    bool shown = false;
    w.query<const eng::InheritedVisibility&, eng::With<landmarks::Beam>>().each(
        [&](const eng::InheritedVisibility& v) { shown = v.visible; });
    EXPECT_TRUE(shown) << "the beam shows in the dark";
    const auto& glows = *w.resource<landmarks::LandmarkMaterials>();
    const auto& materials = *w.resource<eng::Assets<eng::StandardMaterial>>();
    const float first_a = materials.get(glows.wheel_lights_a)->emissive.r;
    s.game.seconds(0.5f);
    EXPECT_NE(materials.get(glows.wheel_lights_a)->emissive.r, first_a) << "the first set has swapped";
    const auto night_later = s.game.shot("landmarks_night_later");
    ASSERT_TRUE(night_later);
    EXPECT_GT(difference(*night, *night_later, *hub, std::max(8, int(std::abs(rim->y - hub->y)))), 0.004f)
        << "the bulbs have swapped";
}

TEST_F(LandmarksPlayGl, TheCoasterRidesAndTheFairPlays) {
    Scene& s = *scene_;
    ASSERT_TRUE(s.game.playing());
    eng::World& w = s.game.world();
    w.resource_mut<sky::TimeOfDay>()->time = 0.5f;
    s.game.draw_world(false);
    // The island's own attempts come first, wherever they put things.
    for (int i = 0; i < 400 && !(w.resource<coaster::Coaster>()->spawned && w.resource<fair::Fair>()->spawned); ++i)
        s.game.frames(1);
    ASSERT_TRUE(w.resource<coaster::Coaster>()->spawned);
    ASSERT_TRUE(w.resource<fair::Fair>()->spawned);
    test::empty_streets(w);
    test::quiet_progress(w);

    // A second deck west of the spawn, the circuit along it and the fair beside it.
    const glm::vec3 spawn = s.game.player_position();
    const glm::vec3 deck{spawn.x - 140.0f, s.game.ground(spawn.x - 140.0f, spawn.z) + kDeckLift, spawn.z};
    s.game.box(deck - glm::vec3(0.0f, 0.5f, 0.0f), {120.0f, 1.0f, 80.0f}, {0.45f, 0.47f, 0.45f});
    const coaster::Site site{deck + glm::vec3(-40.0f, 0.0f, -20.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)};
    fair::FairSite stalls;
    stalls.at = deck + glm::vec3(10.0f, 0.0f, 26.0f);
    stalls.facing = {0.0f, 0.0f, 1.0f};
    {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        coaster::Coaster& c = *w.resource_mut<coaster::Coaster>();
        c.marker_posted = true;
        coaster::build_coaster(commands, c, site, *w.resource<worldgen::IslandLayout>(),
                               *w.resource_mut<eng::Assets<eng::Mesh>>(),
                               *w.resource_mut<eng::Assets<eng::StandardMaterial>>());
        fair::build_fair(commands, *w.resource_mut<fair::Fair>(), stalls, *w.resource_mut<eng::Assets<eng::Mesh>>(),
                         w.resource<props::PropAssets>()->prop_material);
        queue.apply(w);
    }
    w.resource_mut<economy::Stats>()->money = 500;
    test::Heard<feedback::Stamp> stamps;
    test::Heard<common::Notify> notices;
    test::Heard<economy::Earn> earnings;
    s.game.each_frame = [&] {
        stamps.take(w);
        notices.take(w);
        earnings.take(w);
    };
    const auto stamped = [&](std::string_view text) {
        return stamps.any([&](const feedback::Stamp& m) { return m.text.find(text) != std::string::npos; });
    };
    const auto put_player = [&](glm::vec3 feet) {
        const eng::Entity body = *w.resource<player::PlayerState>()->body;
        w.get_mut<eng::Position>(body)->value = feet + glm::vec3(0.0f, 1.0f, 0.0f);
        w.get_mut<eng::LinearVelocity>(body)->value = glm::vec3(0.0f);
        s.game.frames(4);
    };

    // The station and the train by day, seen from the sign's side.
    const coaster::Track& track = *w.resource<coaster::Coaster>()->track;
    const glm::vec3 o = site.origin;
    s.game.look(o + glm::vec3(4.0f, 6.0f, -22.0f), o + glm::vec3(4.0f, 2.5f, -2.0f));
    s.game.frames(3);
    const auto station = s.game.shot("coaster_station");
    ASSERT_TRUE(station);
    const auto board = s.pixel(o + glm::vec3(5.0f, 5.6f, -4.2f));
    const glm::vec3 train_at = w.get<eng::Transform>(*w.resource<coaster::Coaster>()->train)->translation;
    const auto car = s.pixel(train_at + glm::vec3(0.0f, 0.5f, 0.0f));
    ASSERT_TRUE(board && car);
    EXPECT_TRUE(warm(around(*station, *board, 4))) << "the yellow sign board";
    EXPECT_TRUE(warm(around(*station, *car, 2))) << "the red car";

    // The fair: both stalls from the front.
    s.game.look(stalls.at + glm::vec3(0.0f, 2.5f, 10.0f), stalls.at + glm::vec3(0.0f, 2.0f, 0.0f));
    s.game.frames(3);
    const auto fair_shot = s.game.shot("fair_stalls");
    ASSERT_TRUE(fair_shot);
    const fair::Fair& f = *w.resource<fair::Fair>();
    const auto wall = s.pixel(*f.gallery_position + glm::vec3(-1.93f, 2.9f, -0.94f));
    const auto scale = s.pixel(*f.striker_position + glm::vec3(0.0f, 2.65f, -0.03f));
    ASSERT_TRUE(wall && scale);
    const glm::vec3 blue = around(*fair_shot, *wall, 2);
    EXPECT_GT(blue.b, 1.5f * blue.r) << "the gallery's blue stripe";
    EXPECT_TRUE(warm(around(*fair_shot, *scale, 1))) << "the High Striker's red board";

    // The High Striker: G at the stall, a swing near the top of the meter, the puck flies.
    put_player(*f.striker_position + glm::vec3(0.0f, 0.0f, 2.0f));
    s.game.tap(eng::KeyCode::KeyG);
    ASSERT_TRUE(w.resource<fair::Fair>()->striker_clock.has_value()) << "$2 paid, the meter swings";
    for (int swing = 0; swing < 3 && w.resource<fair::Fair>()->striker_clock; ++swing) {
        for (int i = 0; i < 80; ++i) {
            const float t = w.resource<fair::Fair>()->striker_clock.value_or(0.0f);
            if (std::fmod(t, 1.8f) >= 0.9f - 1.5f * test::Game::kFrameSecs && std::fmod(t, 1.8f) < 0.9f) break;
            s.game.frames(1);
        }
        s.game.click(eng::MouseButton::Left);
        if (swing == 0) {
            const auto flying = s.game.shot("fair_striker");
            ASSERT_TRUE(flying);
        }
        s.game.seconds(0.8f);
    }
    EXPECT_FALSE(w.resource<fair::Fair>()->striker_clock.has_value());
    EXPECT_TRUE(stamped("DING DING DING") || stamped("%)")) << "each swing is stamped";
    EXPECT_TRUE(notices.any([](const common::Notify& n) { return n.text.starts_with("The High Striker: come back"); }));

    // The Duck Gallery: G, then clicks on the crosshair held on a standing duck.
    put_player(*f.gallery_position + glm::vec3(-1.0f, 0.0f, 2.0f));
    s.game.tap(eng::KeyCode::KeyG);
    ASSERT_TRUE(w.resource<fair::Fair>()->gallery_time_left.has_value()) << "$3 paid, the ducks run";
    const glm::vec3 eye = *f.gallery_position + glm::vec3(0.0f, 1.7f, 4.0f);
    s.game.each_frame = [&] {
        stamps.take(w);
        notices.take(w);
        earnings.take(w);
        const fair::Fair& now = *w.resource<fair::Fair>();
        if (!now.gallery_time_left) return;
        for (const fair::TinDuck& d : now.ducks)
            if (d.standing) {
                const glm::vec3 at = fair::duck_spot(*now.gallery_position, now.gallery_facing, d,
                                                     20.0f - *now.gallery_time_left + test::Game::kFrameSecs);
                s.game.look(eye, at + glm::vec3(0.0f, 0.2f, 0.0f));
                break;
            }
    };
    s.game.frames(2);
    for (int i = 0; i < 4; ++i) s.game.click(eng::MouseButton::Left);
    EXPECT_GE(w.resource<fair::Fair>()->ducks_hit, 2u);
    const auto gallery = s.game.shot("fair_gallery");
    ASSERT_TRUE(gallery);
    bool chip_shown = false;
    w.query<const eng::ui::Node&, eng::With<fair::FairChip>>().each(
        [&](const eng::ui::Node& n) { chip_shown = chip_shown || n.display == eng::ui::Display::Flex; });
    EXPECT_TRUE(chip_shown) << "the chip shows the game";
    w.resource_mut<fair::Fair>()->gallery_time_left = 0.05f;
    s.game.frames(3);
    EXPECT_FALSE(w.resource<fair::Fair>()->gallery_time_left.has_value());
    EXPECT_TRUE(earnings.any([](const economy::Earn& e) { return e.reason == "DUCK GALLERY" && e.amount >= 4; }));
    s.game.each_frame = [&] {
        stamps.take(w);
        notices.take(w);
    };
    w.resource_mut<camera::CamRig>()->override_pose.reset();

    // The ride: G at the station, the camera behind the train, round the circuit and set down.
    put_player(track.boarding_spot);
    s.game.tap(eng::KeyCode::KeyG);
    ASSERT_NE(w.resource<coaster::Coaster>()->ride_state, 2u) << "$10 paid, aboard";
    bool loop_shot = false;
    // Frames as long as the ride steps, for fewer of them.
    s.game.app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(50)));
    for (int i = 0; i < 1500 && w.resource<coaster::Coaster>()->ride_state != 2; ++i) {
        s.game.frames(1);
        coaster::Coaster& c = *w.resource_mut<coaster::Coaster>();
        // The whole lap is the unit tests'; to keep the suite short the train skips most of the
        // climb (its last metre still sets the height it coasts from) and, after the loop, the
        // turn and the hops.
        if (c.ride_time > 1.0f && c.distance < 39.0f) c.distance = 39.0f;
        if (loop_shot && c.distance < c.track->length - 8.0f) c.distance = c.track->length - 8.0f;
        if (!loop_shot && c.ride_state == 1 && c.distance > 99.0f) {
            loop_shot = true;
            ASSERT_TRUE(w.resource<camera::CamRig>()->override_pose.has_value()) << "the camera rides along";
            const auto loop = s.game.shot("coaster_loop");
            ASSERT_TRUE(loop);
            const coaster::Coaster& now = *w.resource<coaster::Coaster>();
            const coaster::TrackPose p = coaster::sample_track(*now.track, now.distance);
            EXPECT_LT(p.up.y, 0.0f) << "still upside down";
            const auto train = s.pixel(p.position + 0.5f * p.up);
            ASSERT_TRUE(train);
            const glm::vec3 sky = around(*loop, {float(loop->width) / 2.0f, 8.0f}, 6);
            EXPECT_GT(brightness(glm::abs(around(*loop, *train, 6) - sky)), 0.05f) << "the train fills the view";
        }
    }
    s.game.app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(
        std::chrono::duration_cast<eng::Duration>(std::chrono::duration<float>(test::Game::kFrameSecs))));
    EXPECT_TRUE(loop_shot);
    EXPECT_EQ(w.resource<coaster::Coaster>()->ride_state, 2u);
    stamps.take(w);
    notices.take(w);
    EXPECT_TRUE(stamped("KEEP YOUR HAT ON"));
    EXPECT_TRUE(stamped("UPSIDE DOWN!"));
    EXPECT_TRUE(stamped("THE ZOREREDUDA: ")) << "the top speed stamped";
    EXPECT_TRUE(notices.any([](const common::Notify& n) {
        return n.text.starts_with("Thank you for riding the Zorereduda. Top speed ") &&
               n.text.find(" km/h.") != std::string::npos;
    }));
    EXPECT_EQ(w.resource<economy::Stats>()->coaster_rides, 1u);
    s.game.frames(4);
    EXPECT_LT(glm::distance(s.game.player_position(), track.boarding_spot), 3.0f) << "set down on the platform";
    EXPECT_FALSE(w.resource<camera::CamRig>()->override_pose.has_value());
    s.game.each_frame = nullptr;
}

TEST_F(LandmarksPlayGl, AHiddenGnomeStandsAtItsSpotInItsRedHat) {
    Scene& s = *scene_;
    ASSERT_TRUE(s.game.playing());
    eng::World& w = s.game.world();
    w.resource_mut<sky::TimeOfDay>()->time = 0.5f;
    s.game.seconds(2.0f);  // the gnomes are placed 1.5 real seconds into play
    const gnomes::GnomeSpots& hunt = *w.resource<gnomes::GnomeSpots>();
    ASSERT_TRUE(hunt.spawned);
    ASSERT_FALSE(hunt.spots.empty());
    // The standing gnome nearest the player, by its spot in the list.
    const glm::vec3 player = s.game.player_position();
    std::optional<glm::vec3> at;
    std::size_t index = 0;
    for (auto [g, t] : w.query<const gnomes::Gnome&, const eng::Transform&>())
        if (!at || glm::length(t.translation - player) < glm::length(*at - player)) {
            at = t.translation;
            index = g.index;
        }
    ASSERT_TRUE(at);
    ASSERT_LT(index, hunt.spots.size());
    EXPECT_EQ(at->x, hunt.spots[index].x);
    EXPECT_EQ(at->z, hunt.spots[index].z);
    // Close up from above and aside, the figure scaled 1.6: its hat's middle is 1.35 m up.
    s.game.look(*at + glm::vec3(2.2f, 2.4f, 2.2f), *at + glm::vec3(0.0f, 0.9f, 0.0f));
    s.game.frames(3);
    const auto hat = s.pixel(*at + glm::vec3(0.0f, 1.35f, 0.0f));
    const auto coat = s.pixel(*at + glm::vec3(0.0f, 0.45f, 0.0f));
    ASSERT_TRUE(hat && coat);
    s.game.draw_world(false);
    const auto shot = s.game.shot("gnome_spot");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(warm(around(*shot, *hat, 2))) << "the red hat";
    const glm::vec3 blue = around(*shot, *coat, 2);
    EXPECT_GT(blue.b, blue.r) << "the blue coat";
}

TEST_F(LandmarksPlayGl, ACastleRisesOnTheBeachAndTheBobberFloatsOffIt) {
    Scene& s = *scene_;
    ASSERT_TRUE(s.game.playing());
    eng::World& w = s.game.world();
    w.resource_mut<sky::TimeOfDay>()->time = 0.5f;
    s.game.seconds(1.0f);
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const treasure::Treasure& beaches = *w.resource<treasure::Treasure>();
    ASSERT_TRUE(beaches.surveyed);
    // A sandy beach spot and the way to the water from it.
    std::optional<glm::vec3> beach;
    glm::vec2 to_sea{0.0f};
    for (const glm::vec3& b : beaches.spots) {
        if (worldgen::ground_kind_at(layout, b.x, b.z) != worldgen::GroundKind::Sand) continue;
        for (int k = 0; k < 16 && !beach; ++k) {
            const float a = 0.3926991f * float(k);
            const glm::vec2 d{std::cos(a), std::sin(a)};
            if (worldgen::height_at(layout, b.x + 9.0f * d.x, b.z + 9.0f * d.y) < -0.5f) {
                beach = b;
                to_sea = d;
            }
        }
        if (beach) break;
    }
    ASSERT_TRUE(beach);
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    const glm::vec3 stand = *beach + glm::vec3(0.0f, 1.0f, 0.0f);
    w.get_mut<eng::Transform>(body)->translation = stand;
    w.get_mut<eng::Position>(body)->value = stand;
    const float sea_yaw = std::atan2(-to_sea.x, -to_sea.y);
    w.resource_mut<camera::CamRig>()->yaw = sea_yaw + 3.14159265f;  // build inland of the player
    s.game.frames(20);

    s.game.tap(eng::KeyCode::KeyG);
    s.game.frames(2);
    const sandcastles::Sandcastles& castles = *w.resource<sandcastles::Sandcastles>();
    ASSERT_EQ(castles.castles.size(), 1u);
    EXPECT_EQ(castles.castles[0].stage, 1u);
    const glm::vec3 c = castles.castles[0].position;
    const glm::vec3 side{to_sea.y, 0.0f, -to_sea.x};
    s.game.look(c + 2.2f * side + glm::vec3(0.0f, 0.55f, 0.0f), c + glm::vec3(0.0f, 0.45f, 0.0f));
    s.game.frames(3);
    const auto keep = s.pixel(c + glm::vec3(0.0f, 0.7f, 0.0f));
    const auto mound = s.pixel(c + glm::vec3(0.0f, 0.12f, 0.0f));
    ASSERT_TRUE(keep && mound);
    s.game.draw_world(false);
    const auto first = s.game.shot("castle_stage_1");
    ASSERT_TRUE(first);
    for (int i = 0; i < 4; ++i) {
        s.game.tap(eng::KeyCode::KeyG);
        s.game.frames(2);
    }
    ASSERT_EQ(castles.castles.size(), 1u);
    EXPECT_EQ(castles.castles[0].stage, 5u);
    const auto last = s.game.shot("castle_stage_5");
    ASSERT_TRUE(last);
    const glm::vec3 sand = around(*first, *mound, 2);
    EXPECT_GT(sand.r, sand.b) << "the mound is sand";
    EXPECT_GT(difference(*first, *last, *keep, 2), 0.04f) << "the keep stands where there was nothing";
    const glm::vec3 tower = around(*last, *keep, 1);
    EXPECT_GT(tower.r, tower.b) << "the keep is sand";

    // Turned to the sea, G casts.
    w.resource_mut<camera::CamRig>()->override_pose.reset();
    s.game.draw_world(true);
    w.get_mut<eng::Transform>(body)->translation = stand;
    w.get_mut<eng::Position>(body)->value = stand;
    w.resource_mut<camera::CamRig>()->yaw = sea_yaw;
    s.game.frames(20);
    s.game.tap(eng::KeyCode::KeyG);
    s.game.frames(2);
    const pastimes::Pastimes& line = *w.resource<pastimes::Pastimes>();
    ASSERT_TRUE(line.fishing);
    const glm::vec3 b = line.bobber;
    s.game.look(b + glm::vec3(-1.8f * to_sea.x, 1.2f, -1.8f * to_sea.y), b);
    s.game.frames(3);
    // Beside the middle: the line comes down onto the bobber's top.
    const auto float_at = s.pixel(b + 0.12f * side);
    ASSERT_TRUE(float_at);
    s.game.draw_world(false);
    const auto bobber = s.game.shot("bobber");
    ASSERT_TRUE(bobber);
    EXPECT_TRUE(warm(around(*bobber, *float_at, 1))) << "the red bobber";
}

TEST_F(LandmarksPlayGl, TheCowrouselRidesTheWheelSpinsAndTheLightsGlow) {
    Scene& s = *scene_;
    ASSERT_TRUE(s.game.playing());
    eng::World& w = s.game.world();
    w.resource_mut<sky::TimeOfDay>()->time = 0.5f;
    s.game.draw_world(false);
    // The island's own attempts first, on long frames for fewer of them.
    s.game.app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(50)));
    for (int i = 0; i < 300 && !w.resource<fairlights::FairLights>()->spawned; ++i) s.game.frames(1);
    ASSERT_TRUE(w.resource<cowrousel::Cowrousel>()->spawned);
    ASSERT_TRUE(w.resource<prizewheel::PrizeWheel>()->spawned);
    ASSERT_TRUE(w.resource<fairlights::FairLights>()->spawned);
    s.game.app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(
        std::chrono::duration_cast<eng::Duration>(std::chrono::duration<float>(test::Game::kFrameSecs))));
    test::empty_streets(w);
    test::quiet_progress(w);

    // A third deck south of the spawn: the fair's stalls, the carousel behind them, the wheel beside.
    const glm::vec3 spawn = s.game.player_position();
    const glm::vec3 deck{spawn.x, s.game.ground(spawn.x, spawn.z - 160.0f) + kDeckLift, spawn.z - 160.0f};
    s.game.box(deck - glm::vec3(0.0f, 0.5f, 0.0f), {70.0f, 1.0f, 70.0f}, {0.45f, 0.47f, 0.45f});
    fair::FairSite stalls;
    stalls.at = deck + glm::vec3(0.0f, 0.0f, 12.0f);
    stalls.facing = {0.0f, 0.0f, 1.0f};
    const glm::vec3 centre = deck + glm::vec3(0.0f, 0.0f, -6.0f);
    const prizewheel::Site stand{deck + glm::vec3(16.0f, 0.0f, 10.0f), {0.0f, 0.0f, 1.0f}};
    {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        const eng::Handle<eng::StandardMaterial> paint = w.resource<props::PropAssets>()->prop_material;
        fair::build_fair(commands, *w.resource_mut<fair::Fair>(), stalls, *w.resource_mut<eng::Assets<eng::Mesh>>(),
                         paint);
        const fair::Fair& f = *w.resource<fair::Fair>();
        const glm::vec3 mid = 0.5f * (*f.striker_position + *f.gallery_position);
        cowrousel::build_cowrousel(commands, *w.resource_mut<cowrousel::Cowrousel>(), cowrousel::Site{centre},
                                   {mid.x, mid.z}, *w.resource_mut<eng::Assets<eng::Mesh>>(), paint);
        prizewheel::build_prize_wheel(commands, *w.resource_mut<prizewheel::PrizeWheel>(), stand,
                                      *w.resource_mut<eng::Assets<eng::Mesh>>(), paint);
        queue.apply(w);
    }
    // The wheel's lock on a day of the test's own.
    w.insert_resource(prizewheel::Clock{[] { return std::uint64_t{20000}; }, [] { return std::uint64_t{1'700'000'123}; }});
    w.resource_mut<economy::Stats>()->money = 500;
    w.resource_mut<economy::Stats>()->wheel_day = 0;
    test::Heard<feedback::Stamp> stamps;
    test::Heard<common::Notify> notices;
    s.game.each_frame = [&] {
        stamps.take(w);
        notices.take(w);
    };
    const auto put_player = [&](glm::vec3 feet) {
        const eng::Entity body = *w.resource<player::PlayerState>()->body;
        w.get_mut<eng::Position>(body)->value = feet + glm::vec3(0.0f, 1.0f, 0.0f);
        w.get_mut<eng::LinearVelocity>(body)->value = glm::vec3(0.0f);
        s.game.frames(4);
    };

    // The carousel and its cows from the fair's side, and once more with the cows hidden.
    s.game.look(centre + glm::vec3(0.0f, 5.0f, 17.0f), centre + glm::vec3(0.0f, 2.0f, 0.0f));
    s.game.frames(3);
    const auto carousel = s.game.shot("cowrousel");
    ASSERT_TRUE(carousel);
    const cowrousel::Cowrousel& c = *w.resource<cowrousel::Cowrousel>();
    ASSERT_EQ(c.cows.size(), 8u);
    glm::vec3 front_cow{0.0f, 0.0f, -1e9f};  // the cow nearest the camera
    for (const eng::Entity cow : c.cows) {
        const glm::vec3 at = w.get<eng::Transform>(cow)->translation;
        if (at.z > front_cow.z) front_cow = at;
    }
    const auto cow_px = s.pixel(front_cow + glm::vec3(0.0f, 0.1f, 0.0f));
    const auto canopy_px = s.pixel(centre + glm::vec3(0.0f, 4.6f, 2.0f));
    ASSERT_TRUE(cow_px && canopy_px);
    for (const eng::Entity cow : c.cows) w.get_mut<eng::Visibility>(cow)->mode = eng::Visibility::Hidden;
    s.game.frames(1);
    const auto cowless = s.game.shot("cowrousel_cowless");
    ASSERT_TRUE(cowless);
    EXPECT_GT(difference(*carousel, *cowless, *cow_px, 3), 0.05f) << "a cow stands there";
    for (const eng::Entity cow : w.resource<cowrousel::Cowrousel>()->cows)
        w.get_mut<eng::Visibility>(cow)->mode = eng::Visibility::Inherited;
    const glm::vec3 canopy = around(*carousel, *canopy_px, 3);
    EXPECT_GT(brightness(canopy), 0.3f) << "the striped canopy";

    // The ride: G at the boarding point, Space as cow 0 meets the arm, then the summary.
    put_player(w.resource<cowrousel::Cowrousel>()->boarding);
    s.game.tap(eng::KeyCode::KeyG);
    ASSERT_TRUE(w.resource<cowrousel::Cowrousel>()->ride.has_value()) << "$4 paid, aboard";
    EXPECT_EQ(w.resource<economy::Stats>()->money, 496);
    s.game.frames(2);
    ASSERT_TRUE(w.resource<camera::CamRig>()->override_pose.has_value()) << "the camera behind the cow";
    {
        cowrousel::Cowrousel& r = *w.resource_mut<cowrousel::Cowrousel>();
        r.spin = r.arm_angle - 0.02f;
        r.ring_kind = cowrousel::RingKind::Iron;
    }
    s.game.tap(eng::KeyCode::Space);
    EXPECT_EQ(w.resource<economy::Stats>()->carousel_rings, 1u) << "the ring grabbed";
    s.game.frames(1);
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& m) { return m.text == "A RING! (IT'S IRON)"; }));
    w.resource_mut<cowrousel::Cowrousel>()->ride->travelled = 6.0f * 3.14159265f;
    s.game.frames(3);
    EXPECT_FALSE(w.resource<cowrousel::Cowrousel>()->ride.has_value());
    EXPECT_TRUE(notices.any([](const common::Notify& n) {
        return n.text == "The Cow-rousel: 1 iron ring. The brass one's out there. Waiting.";
    }));
    EXPECT_FALSE(w.resource<camera::CamRig>()->override_pose.has_value());
    EXPECT_EQ(w.resource<economy::Stats>()->carousel_rides, 1u);

    // Het Rad: G in front of the stand, the wheel spins down and pays; its face from the front.
    put_player(stand.at + glm::vec3(0.0f, 0.0f, 2.5f));
    s.game.tap(eng::KeyCode::KeyG);
    ASSERT_TRUE(w.resource<prizewheel::PrizeWheel>()->spinning) << "the free spin";
    s.game.app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(50)));
    for (int i = 0; i < 200 && w.resource<prizewheel::PrizeWheel>()->spinning; ++i) s.game.frames(1);
    s.game.app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(
        std::chrono::duration_cast<eng::Duration>(std::chrono::duration<float>(test::Game::kFrameSecs))));
    ASSERT_FALSE(w.resource<prizewheel::PrizeWheel>()->spinning);
    EXPECT_EQ(w.resource<economy::Stats>()->wheel_spins, 1u);
    stamps.take(w);  // the stopping frame's own
    const prizewheel::PrizeWheel& pw = *w.resource<prizewheel::PrizeWheel>();
    const std::size_t won = prizewheel::segment_at(pw.angle);
    EXPECT_TRUE(stamps.any([&](const feedback::Stamp& m) {
        economy::Stats scratch;
        prizewheel::PrizeWheel copy = pw;
        return m.text == prizewheel::pay(copy, scratch, won).stamp;
    })) << "the segment under the pointer is stamped";
    // The player steps aside and the stamp goes, so neither hides the face.
    put_player(stand.at + glm::vec3(6.0f, 0.0f, 3.0f));
    s.game.seconds(1.8f);
    const glm::vec3 hub = stand.at + glm::vec3(0.0f, 2.2f, 0.0f);
    s.game.look(hub + glm::vec3(0.0f, 0.3f, 6.0f), hub);
    s.game.frames(3);
    const auto face = s.game.shot("prizewheel");
    ASSERT_TRUE(face);
    // Under the pointer, beside its label, the paint of the segment paid.
    const auto top_px = s.pixel(hub + glm::vec3(1.3f * std::sin(0.18f), 1.3f * std::cos(0.18f), 0.07f));
    ASSERT_TRUE(top_px);
    const glm::vec3 paint = around(*face, *top_px, 1);
    if (won == 11) {
        EXPECT_TRUE(paint.g > 2.0f * paint.b && paint.r > 2.0f * paint.b) << "the jackpot's gold";
    } else if (won % 4 == 0) {
        EXPECT_GT(paint.r, 2.0f * paint.b) << "segment " << won << " is red";
    } else if (won % 4 == 2) {
        EXPECT_GT(paint.b, 2.0f * paint.r) << "segment " << won << " is blue";
    } else {
        EXPECT_LT(std::max({paint.r, paint.g, paint.b}), 1.6f * std::min({paint.r, paint.g, paint.b}))
            << "segment " << won << " is white";
        EXPECT_GT(brightness(paint), 0.6f) << "segment " << won << " is white";
    }
    std::string prompt;
    w.query<const common::Hint&, eng::With<prizewheel::Stand>>().each([&](const common::Hint& h) { prompt = h.text; });
    EXPECT_EQ(prompt, prizewheel::SEGMENTS[won].prize.kind == prizewheel::PrizeKind::Again
                          ? "Het Rad: G for your free spin today"
                          : "Het Rad: you've had today's spin. Come back tomorrow");

    // The lights strung again over this deck's fairground, at 0.95 of the day.
    {
        fairlights::FairLights& l = *w.resource_mut<fairlights::FairLights>();
        for (const eng::Entity e : l.entities) w.despawn(e);
        l = fairlights::FairLights{};
        l.spawn_timer = fairlights::kSpawnDelay;
    }
    w.resource_mut<sky::TimeOfDay>()->time = 0.95f;
    s.game.frames(4);
    ASSERT_TRUE(w.resource<fairlights::FairLights>()->lit);
    const glm::vec3 bulb = centre + glm::vec3(0.0f, 3.7f, 5.55f);  // ring bulb 8, facing us
    s.game.look(centre + glm::vec3(0.0f, 5.0f, 17.0f), centre + glm::vec3(0.0f, 3.0f, 0.0f));
    s.game.frames(3);
    const auto night = s.game.shot("fairlights_night");
    ASSERT_TRUE(night);
    const auto bulb_px = s.pixel(bulb);
    ASSERT_TRUE(bulb_px);
    const glm::vec3 sky = around(*night, {float(night->width) / 2.0f, 8.0f}, 6);
    EXPECT_GT(brightness(around(*night, *bulb_px, 1)), brightness(sky) + 0.5f) << "the bulbs glow";
    w.resource_mut<sky::TimeOfDay>()->time = 0.5f;
    s.game.each_frame = nullptr;
}

TEST_F(LandmarksPlayGl, TheOpenRoadsBarnAndBoardAndTheCowRack) {
    Scene& s = *scene_;
    ASSERT_TRUE(s.game.playing());
    eng::World& w = s.game.world();
    w.resource_mut<sky::TimeOfDay>()->time = 0.5f;
    w.resource_mut<camera::CamRig>()->override_pose.reset();
    s.game.frames(2);
    const horizon::HorizonSites& sites = *w.resource<horizon::HorizonSites>();
    ASSERT_TRUE(sites.spawned);
    ASSERT_FALSE(sites.board_sites.empty());
    ASSERT_FALSE(sites.barn_sites.empty());
    EXPECT_FALSE(sites.traps.empty());
    test::Heard<feedback::Stamp> stamps;
    s.game.each_frame = [&] { stamps.take(w); };
    const auto stamped = [&](std::string_view text) {
        return stamps.any([&](const feedback::Stamp& m) { return m.text.find(text) != std::string::npos; });
    };
    const auto turned = [](const horizon::SitePose& p, glm::vec3 local) {
        const float c = std::cos(p.yaw), sn = std::sin(p.yaw);
        return glm::vec3(p.x + c * local.x + sn * local.z, p.y + local.y, p.z - sn * local.x + c * local.z);
    };

    // The first barn from in front of its doors: red leaves where the doors stand.
    const horizon::SitePose barn = sites.barn_sites[0];
    const glm::vec3 barn_eye = turned(barn, {0.0f, 6.0f, -24.0f});
    s.game.look(barn_eye, turned(barn, {0.0f, 3.0f, 0.0f}));
    s.game.frames(3);
    const auto shut = s.game.shot("open_road_barn");
    ASSERT_TRUE(shut);
    const auto leaf = s.pixel(turned(barn, {-2.4f, 2.0f, -6.15f}));
    ASSERT_TRUE(leaf);
    EXPECT_TRUE(warm(around(*shut, *leaf, 3))) << "the red door leaf";

    // The first board seen from its road, its orange face towards us.
    const horizon::SitePose board = sites.board_sites[0];
    s.game.look(turned(board, {0.0f, 3.0f, 14.0f}), turned(board, {0.0f, 2.0f, 0.0f}));
    s.game.frames(3);
    const auto front = s.game.shot("open_road_board");
    ASSERT_TRUE(front);
    const auto face = s.pixel(turned(board, {1.4f, 1.7f, 0.07f}));  // below the letters
    ASSERT_TRUE(face);
    const glm::vec3 orange = around(*front, *face, 2);
    EXPECT_TRUE(warm(orange) && orange.g > 1.5f * orange.b) << "the orange face";

    // A blow on it: off it flies, counted.
    std::optional<eng::Entity> hit;
    w.query<eng::Entity, const horizon::DorvelBoard&>().each([&](eng::Entity e, const horizon::DorvelBoard& d) {
        if (d.index == 0) hit = e;
    });
    ASSERT_TRUE(hit);
    s.game.send(common::Hit{*hit, std::nullopt, turned(board, {0.0f, 2.0f, 0.0f}), {1.0f, 0.0f, 0.0f}, 8.0f, 0.0f});
    s.game.frames(3);
    // Out of the boards the island placed: seed 1337's roads have room for 24.
    EXPECT_EQ(sites.board_sites.size(), 24u);
    EXPECT_TRUE(stamped("DORVEL BOARD 1/24"));
    EXPECT_EQ(w.resource<economy::Stats>()->boards & 1u, 1u);

    // Walking up to the barn's doors finds it: the doors go and something rusty stands inside.
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    const glm::vec3 feet = turned(barn, {0.0f, 0.0f, -12.0f});
    w.get_mut<eng::Position>(body)->value = {feet.x, s.game.ground(feet.x, feet.z) + 1.0f, feet.z};
    w.get_mut<eng::LinearVelocity>(body)->value = glm::vec3(0.0f);
    s.game.frames(40);
    EXPECT_TRUE(stamped("BARN FIND: "));
    EXPECT_EQ(w.resource<economy::Stats>()->barns & 1u, 1u);
    bool doors = false;
    w.query<const horizon::BarnDoors&>().each([&](const horizon::BarnDoors& d) { doors = doors || d.index == 0; });
    EXPECT_FALSE(doors);
    s.game.look(barn_eye, turned(barn, {0.0f, 3.0f, 0.0f}));
    s.game.frames(3);
    const auto open = s.game.shot("open_road_barn_found");
    ASSERT_TRUE(open);
    const auto inside = s.pixel(turned(barn, {-2.4f, 2.0f, -6.15f}));
    ASSERT_TRUE(inside);
    EXPECT_GT(difference(*shut, *open, *inside, 3), 0.05f) << "the doorway no longer shows the leaf";

    // The ten cows in their rack, from the approach.
    const bowling::Bowling& lane = *w.resource<bowling::Bowling>();
    ASSERT_EQ(lane.pins.size(), 10u);
    s.game.look(lane.lane - 16.0f * lane.dir + glm::vec3(0.0f, 4.0f, 0.0f), lane.lane + 4.0f * lane.dir);
    s.game.frames(3);
    const auto rack = s.game.shot("cow_rack");
    ASSERT_TRUE(rack);
    int cows = 0;
    w.query<const bowling::Pin&>().each([&](const bowling::Pin&) { ++cows; });
    EXPECT_EQ(cows, 10);
    const auto front_cow = s.pixel(lane.pins[0] + glm::vec3(0.0f, 1.0f, 0.0f));
    const auto beside = s.pixel(lane.pins[0] + glm::vec3(-lane.dir.z, 0.05f, lane.dir.x) * 6.0f);
    ASSERT_TRUE(front_cow && beside);
    EXPECT_GT(brightness(glm::abs(around(*rack, *front_cow, 3) - around(*rack, *beside, 3))), 0.05f)
        << "a cow, not the field";

    // With the player by the lane a cow shoved off its spot starts the count; six seconds on, the bowl.
    s.game.draw_world(false);
    const glm::vec3 by_lane = lane.lane - 20.0f * lane.dir;
    w.get_mut<eng::Position>(body)->value = {by_lane.x, s.game.ground(by_lane.x, by_lane.z) + 1.0f, by_lane.z};
    w.get_mut<eng::LinearVelocity>(body)->value = glm::vec3(0.0f);
    s.game.frames(3);
    std::optional<eng::Entity> front_pin;
    w.query<eng::Entity, const bowling::Pin&>().each([&](eng::Entity e, const bowling::Pin& p) {
        if (p.home == lane.pins[0]) front_pin = e;
    });
    ASSERT_TRUE(front_pin);
    w.get_mut<eng::Position>(*front_pin)->value += glm::vec3(-lane.dir.z, 0.5f, lane.dir.x) * 3.0f;
    s.game.frames(3);
    EXPECT_TRUE(w.resource<bowling::Bowling>()->count_timer.has_value()) << "counting cows";
    s.game.seconds(6.5f);
    EXPECT_GE(w.resource<bowling::Bowling>()->last.value_or(0), 1u);
    EXPECT_TRUE(stamped("COWS"));

    // A car left straight in the widest bay of the academy is a perfect parker.
    const parking::ParkingBay bay = w.resource<parking::Academy>()->bays.at(0);
    const eng::Entity car = s.game.vehicle(vehicles::VehicleKind::Hatchback, bay.centre, bay.centre.y,
                                           std::atan2(-bay.direction.x, -bay.direction.z));
    s.game.frames(2);
    s.game.drive(car);
    s.game.seconds(3.0f);
    EXPECT_TRUE(stamped("PERFECT PARKING")) << "last score " << w.resource<parking::Academy>()->last_score.value_or(0);

    // Then at speed past the first camera post, the driver's own car thrown along the road.
    const horizon::SpeedTrap trap = w.resource<horizon::HorizonSites>()->traps.at(0);
    w.get_mut<eng::Position>(car)->value = trap.position - 8.0f * trap.direction + glm::vec3(0.0f, 1.0f, 0.0f);
    w.get_mut<eng::Rotation>(car)->value =
        glm::angleAxis(std::atan2(-trap.direction.x, -trap.direction.z), glm::vec3(0.0f, 1.0f, 0.0f));
    w.get_mut<eng::LinearVelocity>(car)->value = 30.0f * trap.direction;
    s.game.frames(30);
    EXPECT_TRUE(stamped("SPEED TRAP  ")) << "the post reads the car";
    s.game.each_frame = nullptr;
    w.resource_mut<camera::CamRig>()->override_pose.reset();
}

// The rides on a fourth deck north of the spawn: loaded into the cannon by its mat, counted
// down and fired, stars over the fallen player; down the zipline under its trolley and flung
// off at the bottom; a gondola of the big wheel with its view, Space to get off; and a car
// dropped into the sea with the player at the wheel, rings spreading where it went in.
TEST_F(LandmarksPlayGl, TheCannonTheZiplineAndTheWheelTakeTheirRider) {
    Scene& s = *scene_;
    ASSERT_TRUE(s.game.playing());
    eng::World& w = s.game.world();
    // On foot again where play began, out of the car the open road left the player in; the
    // decks stay.
    s.game.keep();
    s.game.reset();
    s.game.frames(2);
    w.resource_mut<sky::TimeOfDay>()->time = 0.5f;
    test::empty_streets(w);
    test::quiet_progress(w);
    s.game.draw_world(false);
    const glm::vec3 north{s.wheel.x - 80.0f, 0.0f, s.wheel.z + 174.0f};
    const glm::vec3 deck{north.x, s.game.ground(north.x, north.z) + kDeckLift, north.z};
    s.game.box(deck - glm::vec3(0.0f, 0.5f, 0.0f), {60.0f, 1.0f, 100.0f}, {0.45f, 0.47f, 0.45f});
    landmarks::LandmarkSite gun;
    gun.kind = landmarks::LandmarkKind::Cannon;
    gun.position = deck + glm::vec3(-15.0f, 0.0f, 30.0f);
    landmarks::LandmarkSite top;
    top.kind = landmarks::LandmarkKind::ZiplineTop;
    top.position = deck + glm::vec3(15.0f, 0.0f, 42.0f);
    landmarks::LandmarkSite bottom;
    bottom.kind = landmarks::LandmarkKind::ZiplineBottom;
    bottom.position = deck + glm::vec3(15.0f, 0.0f, -42.0f);
    w.resource_mut<landmarks::LandmarkSites>()->sites = {gun, top, bottom};
    const eng::ScheduleLabel fixture{0x52494445ull, "RidesFixture"};
    s.game.app.add_systems(fixture, eng::systems<landmarks::spawn_landmarks>());
    s.game.app.schedules().run(fixture, w);
    s.game.frames(3);

    std::optional<cannon::Cannon> gun_at;
    w.query<const cannon::Cannon&>().each([&](const cannon::Cannon& c) {
        if (glm::distance(c.mat, gun.position) < 8.0f) gun_at = c;
    });
    std::optional<zipline::Zipline> line;
    w.query<const zipline::Zipline&>().each([&](const zipline::Zipline& z) {
        if (glm::distance(z.start, top.position) < 12.0f) line = z;
    });
    ASSERT_TRUE(gun_at && line);
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    const auto put_player = [&](glm::vec3 at) {
        w.get_mut<eng::Position>(body)->value = at;
        w.get_mut<eng::LinearVelocity>(body)->value = glm::vec3(0.0f);
    };
    const auto wait_for = [&](auto&& done, int most) {
        for (int i = 0; i < most && !done(); ++i) s.game.frames(1);
        return done();
    };
    test::Heard<feedback::Stamp> stamps;
    test::Heard<common::Notify> notices;
    s.game.each_frame = [&] {
        stamps.take(w);
        notices.take(w);
    };
    // The lie-down is the ragdoll's own business: to keep the suite short its time runs out at once.
    const auto get_up = [&] {
        if (characters::Ragdoll* r = w.get_mut<characters::Ragdoll>(body)) r->timer = -10.0f;
    };
    const auto noticed = [&](std::string_view text) {
        notices.take(w);
        return notices.any([&](const common::Notify& n) { return n.text == text; });
    };
    const auto stamped = [&](std::string_view text) {
        stamps.take(w);
        return stamps.any([&](const feedback::Stamp& st) { return st.text == text; });
    };

    // The cannon: onto the mat, into the breech, "3", "2", "1" and out of the muzzle.
    const cannon::Cannon& c = *gun_at;
    s.game.look(c.mat + glm::vec3(14.0f, 5.0f, -4.0f), c.muzzle + glm::vec3(0.0f, 1.0f, -3.0f));
    put_player(c.mat);
    ASSERT_TRUE(wait_for([&] { return w.resource<cannon::Loaded>()->loaded_cannon.has_value(); }, 8));
    EXPECT_TRUE(noticed("IN YOU GO. THIS IS FINE."));
    ASSERT_TRUE(wait_for([&] { return w.resource<cannon::Loaded>()->shown == 3; }, 100));
    EXPECT_TRUE(noticed("3") && noticed("2") && noticed("1"));
    const auto loaded = s.game.shot("cannon_loaded");
    ASSERT_TRUE(wait_for([&] { return !w.resource<cannon::Loaded>()->loaded_cannon.has_value(); }, 40));
    const auto launch = s.game.shot("cannon_launch");
    ASSERT_TRUE(loaded && launch);
    const auto mouth = s.pixel(c.muzzle + 3.0f * c.aim);
    ASSERT_TRUE(mouth);
    EXPECT_GT(difference(*loaded, *launch, *mouth, 24), 0.02f) << "smoke, flash and confetti at the muzzle";
    EXPECT_TRUE(stamped("HUMAN CANNONBALL!"));
    EXPECT_EQ(w.resource<economy::Stats>()->personal_records.cannon_shots, 1u);
    ASSERT_NE(w.get<characters::Ragdoll>(body), nullptr) << "flying as a ragdoll";
    EXPECT_NE(w.get<eng::CollisionLayers>(body)->memberships, 0u) << "solid again";

    // Down again, stars circle the head.
    wait_for(
        [&] {
            return w.get<characters::Ragdoll>(body) == nullptr ||
                   glm::length(w.get<eng::LinearVelocity>(body)->value) < 1.5f;
        },
        240);
    // A long slide may see the player up before the camera gets there: down once more.
    if (w.get<characters::Ragdoll>(body) == nullptr) w.insert(body, characters::Ragdoll{3.0f});
    s.game.frames(2);
    std::optional<eng::Entity> stars = eng::find_by_name(w, "Dizzy stars");
    ASSERT_TRUE(stars);
    const glm::vec3 ring = w.get<eng::GlobalTransform>(*stars)->translation();
    s.game.look(ring + glm::vec3(2.2f, 0.9f, 2.2f), ring);
    s.game.frames(2);
    const auto dizzy = s.game.shot("dizzy_stars");
    w.insert(*stars, eng::Visibility{eng::Visibility::Hidden});
    const auto plain = s.game.shot("dizzy_stars_hidden");
    ASSERT_TRUE(dizzy && plain);
    if (w.alive(*stars)) w.insert(*stars, eng::Visibility{eng::Visibility::Inherited});
    const auto over_head = s.pixel(ring);
    ASSERT_TRUE(over_head);
    EXPECT_GT(difference(*dizzy, *plain, *over_head, 60), 0.01f) << "the stars show round the head";

    // The zipline: the empty cable, then the trolley on it with the player hanging below.
    get_up();
    ASSERT_TRUE(wait_for([&] { return w.get<characters::Ragdoll>(body) == nullptr; }, 120)) << "up again";
    const float length = glm::distance(line->start, line->end);
    const glm::vec3 mid = 0.5f * (line->start + line->end);
    s.game.look(mid + glm::vec3(-24.0f, 1.0f, 0.0f), mid + glm::vec3(0.0f, -1.0f, 0.0f));
    s.game.frames(2);
    const auto cable = s.game.shot("zipline_cable");
    put_player(line->boarding);
    ASSERT_TRUE(wait_for([&] { return w.resource<zipline::Riding>()->ride.has_value(); }, 8));
    EXPECT_TRUE(stamped("WHEEEEE!"));
    EXPECT_EQ(w.get<characters::Ragdoll>(body), nullptr);
    ASSERT_TRUE(wait_for(
        [&] {
            const auto& r = w.resource<zipline::Riding>()->ride;
            return !r || r->distance > 0.45f * length;
        },
        400));
    ASSERT_TRUE(w.resource<zipline::Riding>()->ride);
    const eng::Entity trolley = w.resource<zipline::Riding>()->ride->trolley;
    EXPECT_EQ(w.get<eng::CollisionLayers>(body)->memberships, 0u);
    const auto riding = s.game.shot("zipline_trolley");
    ASSERT_TRUE(cable && riding);
    const auto cart = s.pixel(w.get<eng::Transform>(trolley)->translation - glm::vec3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(cart);
    EXPECT_GT(difference(*cable, *riding, *cart, 40), 0.01f) << "the trolley and its rider on the cable";
    ASSERT_TRUE(wait_for([&] { return !w.resource<zipline::Riding>()->ride.has_value(); }, 600));
    s.game.frames(2);
    EXPECT_FALSE(w.alive(trolley)) << "gone at the bottom";
    EXPECT_NE(w.get<characters::Ragdoll>(body), nullptr) << "flung off";
    EXPECT_NE(w.get<eng::CollisionLayers>(body)->memberships, 0u);
    EXPECT_LT(glm::distance(glm::vec2(s.game.player_position().x, s.game.player_position().z),
                            glm::vec2(line->end.x, line->end.z)),
              12.0f)
        << "near the bottom tower";

    // The big wheel: onto the boarding point, up in the lowest gondola with its view, Space off.
    get_up();
    ASSERT_TRUE(wait_for([&] { return w.get<characters::Ragdoll>(body) == nullptr; }, 120)) << "up again";
    std::optional<landmarks::Boarding> boarding;
    w.query<const landmarks::Boarding&>().each([&](const landmarks::Boarding& b) {
        if (glm::distance(b.at, s.wheel) < 10.0f) boarding = b;
    });
    ASSERT_TRUE(boarding);
    put_player(boarding->at);
    ASSERT_TRUE(wait_for([&] { return w.resource<rides::Aboard>()->ride.has_value(); }, 8));
    EXPECT_TRUE(stamped("ENJOY THE VIEW"));
    s.game.seconds(10.0f);
    ASSERT_TRUE(w.resource<rides::Aboard>()->ride) << "riding on";
    const auto& pose = w.resource<camera::CamRig>()->override_pose;
    ASSERT_TRUE(pose);
    EXPECT_GT(pose->first.y, s.wheel.y + 6.0f) << "up in the air";
    const auto view = s.game.shot("wheel_view");
    ASSERT_TRUE(view);
    const float wide = float(view->width), high = float(view->height);
    const glm::vec3 up = around(*view, {wide / 2.0f, 0.08f * high}, 10);
    const glm::vec3 down = around(*view, {wide / 2.0f, 0.92f * high}, 10);
    EXPECT_GT(brightness(glm::abs(up - down)), 0.05f) << "sky above, the island below";
    s.game.tap(eng::KeyCode::Space);
    s.game.frames(3);
    EXPECT_FALSE(w.resource<rides::Aboard>()->ride);
    EXPECT_TRUE(noticed("Thank you for riding the Wheel of Mild Fun. It was fine."));
    EXPECT_FALSE(w.resource<camera::CamRig>()->override_pose);
    EXPECT_LT(glm::distance(s.game.player_position(), boarding->approach), 2.0f) << "set down in front";

    // A car into the sea with the player at the wheel: three rings spread where it went in.
    const glm::vec3 home = s.game.player_position();
    std::optional<glm::vec3> sea;
    for (float r = 100.0f; r < 1400.0f && !sea; r += 25.0f)
        for (int k = 0; k < 16 && !sea; ++k) {
            const float a = float(k) * 0.3926991f;
            const float x = home.x + r * std::cos(a), z = home.z + r * std::sin(a);
            if (s.game.ground(x, z) < -8.0f) sea = glm::vec3(x, 0.0f, z);
        }
    ASSERT_TRUE(sea) << "no sea near the spawn";
    const eng::Entity car = s.game.vehicle(vehicles::VehicleKind::BeigeSedan, *sea + glm::vec3(0.0f, 9.0f, 0.0f), 9.0f, 0.0f);
    s.game.frames(2);
    s.game.drive(car);
    s.game.look(*sea + glm::vec3(9.0f, 11.0f, 9.0f), *sea);
    ASSERT_TRUE(wait_for([&] { return w.query<const fun::Ring&>().count() > 0; }, 200));
    EXPECT_EQ(w.query<const fun::Ring&>().count() % 3, 0u);
    s.game.seconds(0.6f);
    const auto rings = s.game.shot("splash_rings");
    ASSERT_TRUE(rings);
    float widest = 0.0f;
    glm::vec3 centre{0.0f};
    w.query<const fun::Ring&, const eng::Transform&>().each([&](const fun::Ring&, const eng::Transform& t) {
        if (t.scale.x > widest) {
            widest = t.scale.x;
            centre = t.translation;
        }
    });
    ASSERT_GT(widest, 1.5f);
    float on = 0.0f, off = 0.0f;
    for (int k = 0; k < 8; ++k) {
        const float a = float(k) * 0.785398f + 0.39f;
        const glm::vec3 d{std::cos(a), 0.0f, std::sin(a)};
        const auto p = s.pixel(centre + 0.93f * widest * d);
        const auto q = s.pixel(centre + 1.5f * widest * d);
        if (!p || !q) continue;
        on += brightness(around(*rings, *p, 1));
        off += brightness(around(*rings, *q, 1));
    }
    EXPECT_GT(on, off) << "pale rings on the darker sea";
    s.game.each_frame = nullptr;
}

// The dunk tank, the trampolines and the kite stall where the island put them: the Mayor on his
// plank, a click at the target from the white line and, half a second after the SPLOSH, the
// Mayor in the water; the striped rims; a drop onto the middle mat that climbs with Space held;
// the map's G and B pins; a kite bought at the stall, let out with K and read on its chip.
TEST_F(LandmarksPlayGl, TheMayorGoesInTheMatsThrowUpAndTheKiteFlies) {
    Scene& s = *scene_;
    ASSERT_TRUE(s.game.playing());
    // On foot again (the rides before may have left the player at a wheel in the sea); the
    // decks stay.
    s.game.keep();
    s.game.reset();
    s.game.frames(3);  // the body takes its physics parts back with a fixed step
    eng::World& w = s.game.world();
    w.resource_mut<sky::TimeOfDay>()->time = 0.5f;
    w.resource_mut<economy::Stats>()->money = 500;
    for (int i = 0; i < 100 && !(w.resource<dunk::Dunk>()->spawned && w.resource<trampolines::Trampolines>()->spawned);
         ++i)
        s.game.frames(10);
    const dunk::Dunk tank = *w.resource<dunk::Dunk>();
    ASSERT_TRUE(tank.pos) << "the dunk tank stands";
    test::Heard<feedback::Stamp> stamps;
    s.game.each_frame = [&] { stamps.take(w); };
    ASSERT_TRUE(w.resource<player::PlayerState>()->body);
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    ASSERT_TRUE(w.get<eng::Position>(body) && w.get<eng::LinearVelocity>(body)) << "on foot";
    const auto put = [&](glm::vec3 feet) {
        w.get_mut<eng::Position>(body)->value = {feet.x, s.game.ground(feet.x, feet.z) + 1.0f, feet.z};
        w.get_mut<eng::LinearVelocity>(body)->value = glm::vec3(0.0f);
    };

    // The Mayor seated, from beside the white line.
    const glm::vec3 f = tank.facing;
    const glm::vec3 side{f.z, 0.0f, -f.x};
    const glm::vec3 torso = *tank.pos - 0.35f * f + glm::vec3(0.0f, 2.1f + 0.45f, 0.0f);
    const glm::vec3 watch = *tank.pos + 6.0f * f - 3.0f * side + glm::vec3(0.0f, 2.5f, 0.0f);
    s.game.look(watch, torso);
    put(tank.line + 1.5f * side);
    s.game.frames(3);
    const auto seated = s.game.shot("dunk_seated");
    ASSERT_TRUE(seated);
    const auto mayor_px = s.pixel(torso);
    ASSERT_TRUE(mayor_px);
    const glm::vec3 suit = around(*seated, *mayor_px, 2);
    EXPECT_GT(suit.b, suit.r) << "the Mayor's dark blue suit on the plank";

    // G at the line, then a click along a sight line through the target.
    s.game.tap(eng::KeyCode::KeyG);
    s.game.frames(1);
    ASSERT_TRUE(w.resource<dunk::Dunk>()->balls) << "a game on";
    const glm::vec3 thrower = tank.line + 1.5f * side + glm::vec3(0.0f, 1.8f, 0.0f);
    s.game.look(thrower, tank.target_pos);
    s.game.frames(2);
    s.game.click(eng::MouseButton::Left);
    for (int i = 0; i < 40 && !w.resource<dunk::Dunk>()->splash; ++i) s.game.frames(1);
    ASSERT_TRUE(w.resource<dunk::Dunk>()->splash) << "SPLOSH";
    s.game.look(watch, torso);
    s.game.seconds(0.5f);
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& m) { return m.text == "SPLOSH!"; }));
    const auto wet = s.game.shot("dunk_splash");
    ASSERT_TRUE(wet);
    const float sunk = w.get<eng::Transform>(*tank.mayor)->translation.y;
    EXPECT_LT(sunk, tank.pos->y + 2.1f - 1.0f) << "in the water";
    // Where his suit was, the tank's blue water now shows: a change, if not a large one.
    EXPECT_GT(difference(*seated, *wet, *mayor_px, 2), 0.01f) << "the plank is empty";

    // The rims of the middle trampoline from beside the row: a yellow stripe and an off-white one.
    const trampolines::Trampolines& tramps = *w.resource<trampolines::Trampolines>();
    ASSERT_EQ(tramps.pads.size(), 5u) << "the trampolines stand";
    const glm::vec3 row = glm::normalize(tramps.pads[4].centre - tramps.pads[0].centre);
    const glm::vec3 town{-row.z, 0.0f, row.x};
    const glm::vec3 middle = tramps.pads[2].centre;
    s.game.look(middle + 5.0f * town + glm::vec3(0.0f, 3.0f, 0.0f), middle);
    s.game.frames(3);
    const auto rims = s.game.shot("trampolines");
    ASSERT_TRUE(rims);
    const float r = tramps.pads[2].radius;
    const auto yellow_px = s.pixel(middle + r * (0.966f * row + 0.259f * town));   // 15 degrees: stripe 0
    const auto white_px = s.pixel(middle + r * (0.707f * row + 0.707f * town));    // 45 degrees: stripe 1
    ASSERT_TRUE(yellow_px && white_px);
    const glm::vec3 yellow = around(*rims, *yellow_px, 1), white = around(*rims, *white_px, 1);
    EXPECT_GT(yellow.r, 1.5f * yellow.b) << "the yellow stripe";
    EXPECT_GT(white.b, 0.6f * white.r) << "the off-white stripe";
    EXPECT_GT(brightness(white), 0.6f);

    // Dropped onto the middle mat it throws the player up, and with Space held higher each time.
    s.game.draw_world(false);
    const std::uint32_t bounces = w.resource<economy::Stats>()->tramp_bounces;
    w.get_mut<eng::Position>(body)->value = middle + glm::vec3(0.0f, 4.0f, 0.0f);
    w.get_mut<eng::LinearVelocity>(body)->value = glm::vec3(0.0f, -8.0f, 0.0f);
    s.game.key(eng::KeyCode::Space, true);
    float top = 0.0f;
    for (int i = 0; i < 150; ++i) {
        s.game.frames(1);
        top = std::max(top, w.get<eng::Position>(body)->value.y - middle.y);
    }
    s.game.key(eng::KeyCode::Space, false);
    EXPECT_GE(w.resource<economy::Stats>()->tramp_bounces, bounces + 2);
    EXPECT_GT(top, 8.0f) << "climbing with Space held";
    s.game.draw_world(true);

    // The map's pins for the course and the trampolines.
    bool golf_pin = false, tramp_pin = false;
    w.query<const hud::MapLabel&, const hud::MapPin&>().each([&](const hud::MapLabel& l, const hud::MapPin&) {
        golf_pin = golf_pin || l.name == "Mini golf";
        tramp_pin = tramp_pin || l.name == "Trampolines (boing!)";
    });
    EXPECT_TRUE(tramp_pin);
    EXPECT_EQ(golf_pin, w.resource<golf::Golf>()->course.has_value());

    // A kite bought at the stall, let out with K, and its chip.
    const kites::Kite& kite = *w.resource<kites::Kite>();
    if (kite.stall) {
        put(*kite.stall + glm::vec3(0.0f, 0.0f, 0.0f) + 1.5f * glm::vec3(1.0f, 0.0f, 0.0f));
        s.game.frames(30);
        s.game.tap(eng::KeyCode::KeyG);
        s.game.frames(1);
        EXPECT_EQ(w.resource<economy::Stats>()->kite, 1u);
        s.game.tap(eng::KeyCode::KeyK);
        s.game.frames(20);
        EXPECT_TRUE(w.resource<kites::Kite>()->flying);
        std::string chip;
        w.query<const eng::ui::Text&, eng::With<kites::KiteText>>().each(
            [&](const eng::ui::Text& t) { chip = t.text; });
        EXPECT_EQ(chip.rfind("KITE  ", 0), 0u) << chip;
        s.game.tap(eng::KeyCode::KeyK);
        s.game.frames(2);
        EXPECT_FALSE(w.resource<kites::Kite>()->flying);
    }
    s.game.each_frame = nullptr;
    w.resource_mut<camera::CamRig>()->override_pose.reset();
}
